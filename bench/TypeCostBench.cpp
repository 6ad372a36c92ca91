// The cost of type checks that grow with the script, each script run as a whole process through
// corvane-run (compile and run), so that the figures show whether time and memory grow with the
// size alone. The families, each at 100, 1,000, 3,000 and 10,000:
//   SelectionChain       type B0 = {x: String}, type S = B0.x.x...x (N selections): one refusal
//   AliasChainMismatch   type Ai = A(i-1), N of them, and a value that does not fit: one refusal
//   IntersectionWidth    N one-property objects intersected, and a value of them all
//   UnionWidth           a union of N String literals, and a value of it
//   SameShapeChains      Di = {l: D(i-1)}, Ei = {l: E(i-1)}, N levels each, D(N-1) returned as E(N-1)
//   OverloadsOnLiterals  N overloads on String literals called with the union of all
//   OverloadsMissOne     the same with one member more that no overload takes: one refusal
//   TwoUnionArguments    N overloads g("vi", q: Number) called with a union of N literals and one of N
//                        numbers, at 1,000 to 20,000: N * N combinations, the numbers alike for every
//                        overload, so each literal's is chosen once (TwoUnionArgumentsSwapped:
//                        g(q: Number, p: "vi") called as g(y, x); ThreeOverloadsPerLiteral: g("vi", q)
//                        with q a String, a Boolean and a Number, in that order; TwoUnionArgumentsMiss:
//                        x with one literal "zz" more, refused: its N combinations, N reasons each)
//   ObjectWidthParameter O, an object type of N members (every third optional), a value of its
//                        required members as a variable of it, passed to fun f(p: O), and tested
//                        with `is O`
//   ObjectWidthClosed    the same type closed, and an object literal of its required members
//                        passed to the parameter and tested
//   OverloadsOnAliases   N overloads on String literals called with a union of N / 10 aliases,
//                        each a union of 10 of the literals
//   GenericAliasChain    type Ci<T> = C(i-1)<Array<T>>, N of them, the last used once in a
//                        parameter's type (each declaration expands its chain to the 32 levels of
//                        type arguments an instance may take: about 50 KB a declaration, linear)
//   FunctionsCalledOnce  var v0 = 1, then fun gi() = v(i-1) and var vi = gi() for i up to N, at 1,000
//                        to 20,000, the body 1: each call's frame holds the one name its function reads
//                        (it held every name of the script: 2.35 GB at 10,000); FunctionsWithBlocks:
//                        the same with fun gi() = do { var ai = v(i-1) --- ai } (each block's header
//                        held a copy of the script's names: 3.4 GB at 5,000)
//   AliasChainFunctions  type Ti = T(i-1) with fun fi(x: Ti): Ti = f(i-1)(x), N of each: every call
//                        and result checks an alias against the one before it
//   DoublingDefaults     type Ti<A <: T(i-1), B <: T(i-1)> = A, N directives (10, 20, 30) and a
//                        value of the last: its defaults would double with every directive, so the
//                        reference is refused at its 512th default
//   UntypedCalls         fun g(x) = x called N times, g(1) to g(N), at 1,000 to 20,000: each call
//                        types the body for its own literal, and finds its arguments' entry among
//                        those of the earlier calls (TypedCalls: the same with g(x: Number): Number)
//   ObjectsOfOwnKeys     [{k0: 0}, {k1: 1}, ...][0], N objects each of its own key, at 1,000 to 20,000:
//                        the literal's item type is the union of the objects, none covering another
//   RecordTable          [{k: 0, name: "n0"}, ...][0], N records of one shape with their own literals
//   RecordsSelected      the same table as a variable, a typed variable of it and sum(rows.k): the
//                        selection merges the N records into one, each property's values one union
//   UnionOfAliases       type Mi = "vi" for i < N, type U = M0 | ... , a variable of the N literals written
//                        out and var y: U = x, at 1,000 to 20,000 (UnionOfGenericInstances: the members
//                        G<"vi"> of type G<T> = {k: T}, the value's objects written out)
//   ObjectAliasesToUnionParameter  type Mi = {k: "vi", n: Number}, fun f(p: U) = p called with a variable
//                        of the N objects written out (OverloadPerObjectAlias: one overload fun g(p: Mi) a
//                        member, called with x: U)
//   UnionArgumentToUnionParameter  type U of N literals, fun f(p: U) = p, var x: U, f(x): each of the N
//                        alternatives checked against U (ObjectUnionArgumentToUnionParameter: N objects
//                        {k: "vi", n: Number})
//   UnionArgumentCalls   the same U and f(p: U): U = p, sizeOf([f(x), f(x), ...]), N calls, at 1,000 to
//                        20,000: each call takes its union argument whole (ObjectUnionArgumentCalls: the N
//                        objects; WrittenUnionArgumentCalls: x's union written out, equal but not U's list)
//   IsOverNestedUnionAliases  type Gj = 64 literals each, type N = G0 | ..., var x: N, x is N
//                        (NestedUnionAliasesAssigned: var y: N = x)
//   ArrayOfObjectsAgainstUnion  type U = {k: "v0", n: Number} | ... (N members), var a: Array<U> = [{k: "v0",
//                        n: 0}, ...] (N object literals, closed, against the open members), at 1,000 to
//                        20,000: each item is checked against the members of its own properties and literals
//   InfixCallChain       [1, 2] map ((x) -> x + 1) map ... (N calls, each taking the one before);
//                        MixedInfixCallChain: the same with map, flatMap, distinctBy and groupBy ... pluck
//                        in turn; 1,000 to 20,000 calls
//   MatchOfTypeCases     the same union U and x match { case y is {k: "v0", n: Number} -> 0 ... }, one
//                        type case per member, at 1,000 to 20,000: each case meets the members that share
//                        its literal;
//                        MatchOfTypeCasesInPlace: the union written in x's type, not an alias;
//                        MatchOfTypeCasesOverAliases: U = M0 | ... of type Mi = {k: "vi", n: Number}
//   SelectionsOverUnion  the same union U, var x: U and sizeOf([x.k, x.k, ...]), N selections, at 1,000 to
//                        20,000: each visits the members that may hold its name, the answer kept per name;
//                        SelectionsOverUnionOfOneValue: x.n (Number in every member);
//                        SelectionsOfEachKeyOverUnion: U = {k0: "v0"} | ... and x.k0, x.k1, ...
//   AppendChainOfObjects sizeOf({a0: 0} ++ {a1: 1} ++ ...), N links, each adding a property to the
//                        intersection of the ones before (AppendChainOfArrays: [0] ++ [1] ++ ..., each
//                        adding a member to the union of items; AppendChainOfTexts: ["s0"] ++ ...)
// And in the process, not through corvane-run:
//   NestedArgumentLabel  the label of a reference nested N deep in its own argument (T<T<...>>):
//                        label_chars is its length, at most 10 levels of arguments
// Each iteration writes nothing but the script: the process reads it, answers or refuses it, and
// its exit status is checked (0, or 5 for a script that does not compile).
//   ms (manual time)  the process's wall time
//   peak_MiB          the process's peak resident set (the largest of the iterations)
// corvane-run is the one beside this program's build (CORVANE_RUN overrides it).
// Target: time and peak about linear in N; at 10,000 a few seconds and under 150 MiB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "ts/ReferenceTypes.h"

namespace {

std::string header() { return "%cv 2.0\noutput application/json\n"; }

std::string n(std::int64_t i) { return std::to_string(i); }

std::string selectionChain(std::int64_t size) {
  std::string chain = "B0";
  for (std::int64_t i = 0; i < size; ++i) chain += ".x";
  return header() + "type B0 = {x: String}\ntype S = " + chain + "\nvar v: S = 1\n---\nv\n";
}

std::string aliasChainMismatch(std::int64_t size) {
  std::string text = header() + "type A0 = String\n";
  for (std::int64_t i = 1; i < size; ++i) text += "type A" + n(i) + " = A" + n(i - 1) + "\n";
  return text + "var x: A" + n(size - 1) + " = 1\n---\nx\n";
}

std::string intersectionWidth(std::int64_t size) {
  std::string type;
  std::string value;
  for (std::int64_t i = 0; i < size; ++i) {
    type += (i ? " & {a" : "{a") + n(i) + ": Number}";
    value += (i ? ", a" : "a") + n(i) + ": " + n(i);
  }
  return header() + "type I = " + type + "\nvar x: I = {" + value + "}\n---\n[sizeOf(x), x is I]\n";
}

std::string literals(std::int64_t size) {
  std::string text;
  for (std::int64_t i = 0; i < size; ++i) text += (i ? " | \"v" : "\"v") + n(i) + "\"";
  return text;
}

std::string unionWidth(std::int64_t size) {
  return header() + "type U = " + literals(size) + "\nvar x: U = \"v" + n(size - 1) + "\"\n---\n[x, \"zz\" is U]\n";
}

std::string sameShapeChains(std::int64_t size) {
  std::string text = header();
  for (const char* family : {"D", "E"}) {
    text += std::string("type ") + family + "0 = String\n";
    for (std::int64_t i = 1; i < size; ++i) {
      text += std::string("type ") + family + n(i) + " = {l: " + family + n(i - 1) + "}\n";
    }
  }
  return text + "fun f(p: D" + n(size - 1) + "): E" + n(size - 1) + " = p\n---\n\"ok\"\n";
}

std::string overloads(std::int64_t size) {
  std::string text = header();
  for (std::int64_t i = 0; i < size; ++i) text += "fun g(p: \"v" + n(i) + "\") = " + n(i) + "\n";
  return text;
}

std::string overloadsOnLiterals(std::int64_t size) {
  return overloads(size) + "var x: " + literals(size) + " = \"v0\"\n---\ng(x)\n";
}

std::string overloadsMissOne(std::int64_t size) {
  return overloads(size) + "var x: " + literals(size) + " | \"zz\" = \"v0\"\n---\ng(x)\n";
}

// N overloads of two parameters, a literal "vi" and one of `kinds` (each kind an overload of its
// own, the literal first unless `swapped`), and the call of them with x of the N literals (and
// "zz", which none takes, when `miss`) and y of N numbers.
std::string twoUnionArguments(std::int64_t size, bool swapped, std::initializer_list<const char*> kinds,
                              bool miss = false) {
  std::string text = header();
  for (std::int64_t i = 0; i < size; ++i) {
    for (const char* kind : kinds) {
      const std::string literal = "p: \"v" + n(i) + "\"";
      const std::string other = std::string("q: ") + kind;
      text += "fun g(" + (swapped ? other + ", " + literal : literal + ", " + other) + ") = " + n(i) + "\n";
    }
  }
  std::string numbers;
  for (std::int64_t i = 0; i < size; ++i) numbers += (i > 0 ? " | " : "") + n(i);
  return text + "var x: " + literals(size) + (miss ? " | \"zz\"" : "") + " = \"v0\"\nvar y: " + numbers + " = 0\n---\n" +
         (swapped ? "g(y, x)\n" : "g(x, y)\n");
}


// An object type's members, a0 to a(N-1), every third optional, and an object of its required ones.
std::string objectMembers(std::int64_t size) {
  std::string members;
  for (std::int64_t i = 0; i < size; ++i) members += (i ? ", a" : "a") + n(i) + (i % 3 == 0 ? "?" : "") + ": Number";
  return members;
}

std::string requiredObject(std::int64_t size) {
  std::string object;
  for (std::int64_t i = 0; i < size; ++i) {
    if (i % 3 != 0) object += (object.empty() ? "a" : ", a") + n(i) + ": " + n(i);
  }
  return "{" + object + "}";
}

std::string objectWidthParameter(std::int64_t size) {
  return header() + "type O = {" + objectMembers(size) + "}\nvar x: O = " + requiredObject(size) +
         "\nfun f(p: O) = sizeOf(p)\n---\n[f(x), x is O]\n";
}

std::string objectWidthClosed(std::int64_t size) {
  const std::string object = requiredObject(size);
  return header() + "type O = {| " + objectMembers(size) + " |}\nfun f(p: O) = sizeOf(p)\n---\n[f(" + object + "), " +
         object + " is O]\n";
}

std::string overloadsOnAliases(std::int64_t size) {
  std::string text = overloads(size);
  std::string members;
  for (std::int64_t j = 0; j * 10 < size; ++j) {
    text += "type U" + n(j) + " = ";
    for (std::int64_t i = j * 10; i < std::min(size, j * 10 + 10); ++i) text += (i > j * 10 ? " | \"v" : "\"v") + n(i) + "\"";
    text += "\n";
    members += (j ? " | U" : "U") + n(j);
  }
  return text + "var x: " + members + " = \"v0\"\n---\ng(x)\n";
}

std::string genericAliasChain(std::int64_t size) {
  std::string text = header() + "type C0<T> = T\n";
  for (std::int64_t i = 1; i < size; ++i) text += "type C" + n(i) + "<T> = C" + n(i - 1) + "<Array<T>>\n";
  return text + "fun f(x: C" + n(size - 1) + "<String>) = x\n---\n\"ok\"\n";
}

std::string aliasChainFunctions(std::int64_t size) {
  std::string text = header() + "type T0 = String\nfun f0(x: T0): T0 = x\n";
  for (std::int64_t i = 1; i < size; ++i) {
    text += "type T" + n(i) + " = T" + n(i - 1) + "\n";
    text += "fun f" + n(i) + "(x: T" + n(i) + "): T" + n(i) + " = f" + n(i - 1) + "(x)\n";
  }
  return text + "---\n\"ok\"\n";
}

std::string doublingDefaults(std::int64_t size) {
  std::string text = header() + "type T0 = String\n";
  for (std::int64_t i = 1; i <= size; ++i) {
    text += "type T" + n(i) + "<A <: T" + n(i - 1) + ", B <: T" + n(i - 1) + "> = A\n";
  }
  return text + "var v: T" + n(size) + " = \"x\"\n---\nv\n";
}

std::string functionsCalledOnce(std::int64_t size, bool blocks) {
  std::string text = header() + "var v0 = 1\n";
  for (std::int64_t i = 1; i <= size; ++i) {
    const std::string read = "v" + n(i - 1);
    const std::string body = blocks ? "do { var a" + n(i) + " = " + read + " --- a" + n(i) + " }" : read;
    text += "fun g" + n(i) + "() = " + body + "\nvar v" + n(i) + " = g" + n(i) + "()\n";
  }
  return text + "---\n1\n";
}

// Runs the script through corvane-run in a child process; the wall seconds and the child's peak
// resident set in KiB, or an error text.
using Outcome = corvane::bench::ChildOutcome;
using corvane::bench::awaitChild;
using corvane::bench::corvaneRun;

Outcome runScript(const std::string& path, int expectedStatus) {
  const std::string program = corvaneRun();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return {0, 0, "fork failed"};
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return awaitChild(child, start, expectedStatus);
}

void runFamily(benchmark::State& state, const std::function<std::string(std::int64_t)>& make, int expectedStatus) {
  const std::int64_t size = state.range(0);
  const std::string path = "/tmp/corvane_type_cost_" + std::to_string(getpid()) + ".cvl";
  const std::string script = make(size);
  std::ofstream(path, std::ios::binary) << script;
  long peakKiB = 0;
  for (auto _ : state) {
    const Outcome outcome = runScript(path, expectedStatus);
    if (!outcome.error.empty()) {
      state.SkipWithError(outcome.error.c_str());
      break;
    }
    state.SetIterationTime(outcome.seconds);
    peakKiB = std::max(peakKiB, outcome.peakKiB);
  }
  std::remove(path.c_str());
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  state.counters["script_KB"] = static_cast<double>(script.size()) / 1024.0;
}

constexpr int kAnswers = 0;
constexpr int kRefused = 5;

void SelectionChain(benchmark::State& state) { runFamily(state, selectionChain, kRefused); }
void AliasChainMismatch(benchmark::State& state) { runFamily(state, aliasChainMismatch, kRefused); }
void IntersectionWidth(benchmark::State& state) { runFamily(state, intersectionWidth, kAnswers); }
void UnionWidth(benchmark::State& state) { runFamily(state, unionWidth, kAnswers); }
void SameShapeChains(benchmark::State& state) { runFamily(state, sameShapeChains, kAnswers); }
void OverloadsOnLiterals(benchmark::State& state) { runFamily(state, overloadsOnLiterals, kAnswers); }
void OverloadsMissOne(benchmark::State& state) { runFamily(state, overloadsMissOne, kRefused); }
void TwoUnionArguments(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return twoUnionArguments(size, false, {"Number"}); }, kAnswers);
}
void TwoUnionArgumentsSwapped(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return twoUnionArguments(size, true, {"Number"}); }, kAnswers);
}
void ThreeOverloadsPerLiteral(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return twoUnionArguments(size, false, {"String", "Boolean", "Number"}); },
            kAnswers);
}
void TwoUnionArgumentsMiss(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return twoUnionArguments(size, false, {"Number"}, true); }, kRefused);
}
void ObjectWidthParameter(benchmark::State& state) { runFamily(state, objectWidthParameter, kAnswers); }
void ObjectWidthClosed(benchmark::State& state) { runFamily(state, objectWidthClosed, kAnswers); }
void OverloadsOnAliases(benchmark::State& state) { runFamily(state, overloadsOnAliases, kAnswers); }
void GenericAliasChain(benchmark::State& state) { runFamily(state, genericAliasChain, kAnswers); }
void FunctionsCalledOnce(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return functionsCalledOnce(size, false); }, kAnswers);
}
void FunctionsWithBlocks(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return functionsCalledOnce(size, true); }, kAnswers);
}

void AliasChainFunctions(benchmark::State& state) { runFamily(state, aliasChainFunctions, kAnswers); }
void DoublingDefaults(benchmark::State& state) { runFamily(state, doublingDefaults, kRefused); }

std::string functionCalls(const std::string& function, std::int64_t size) {
  std::string calls;
  for (std::int64_t i = 1; i <= size; ++i) calls += (i > 1 ? ", g(" : "g(") + n(i) + ")";
  return header() + function + "\n---\n[" + calls + "]\n";
}

void UntypedCalls(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return functionCalls("fun g(x) = x", size); }, kAnswers);
}
void TypedCalls(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return functionCalls("fun g(x: Number): Number = x", size); }, kAnswers);
}

std::string objectsOfOwnKeys(std::int64_t size) {
  std::string items;
  for (std::int64_t i = 0; i < size; ++i) items += (i > 0 ? ", {k" : "{k") + n(i) + ": " + n(i) + "}";
  return header() + "---\n[" + items + "][0]\n";
}

std::string records(std::int64_t size) {
  std::string items;
  for (std::int64_t i = 0; i < size; ++i) items += (i > 0 ? ",\n  {k: " : "  {k: ") + n(i) + ", name: \"n" + n(i) + "\"}";
  return "[\n" + items + "\n]";
}

void ObjectsOfOwnKeys(benchmark::State& state) { runFamily(state, objectsOfOwnKeys, kAnswers); }
void RecordTable(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return header() + "---\n" + records(size) + "[0]\n"; }, kAnswers);
}
void RecordsSelected(benchmark::State& state) {
  runFamily(
      state,
      [](std::int64_t size) {
        return header() + "var rows = " + records(size) + "\nvar typed: Array<{k: Number, name: String}> = rows\n---\n" +
               "{count: sizeOf(typed), total: sum(rows.k)}\n";
      },
      kAnswers);
}

std::string aliasesOf(std::int64_t size, const std::function<std::string(std::int64_t)>& member) {
  std::string text;
  std::string names;
  for (std::int64_t i = 0; i < size; ++i) {
    text += "type M" + n(i) + " = " + member(i) + "\n";
    names += (i ? " | M" : "M") + n(i);
  }
  return text + "type U = " + names + "\n";
}

std::string objectLiteral(std::int64_t i) { return "{k: \"v" + n(i) + "\", n: Number}"; }

std::string unionOf(std::int64_t size, const std::function<std::string(std::int64_t)>& member) {
  std::string text;
  for (std::int64_t i = 0; i < size; ++i) text += (i ? " | " : "") + member(i);
  return text;
}

std::string unionOfAliases(std::int64_t size) {
  return header() + aliasesOf(size, [](std::int64_t i) { return "\"v" + n(i) + "\""; }) + "var x: " + literals(size) +
         " = \"v0\"\nvar y: U = x\n---\ny\n";
}

std::string unionOfGenericInstances(std::int64_t size) {
  return header() + "type G<T> = {k: T}\ntype U = " +
         unionOf(size, [](std::int64_t i) { return "G<\"v" + n(i) + "\">"; }) + "\nvar x: " +
         unionOf(size, [](std::int64_t i) { return "{k: \"v" + n(i) + "\"}"; }) +
         " = {k: \"v0\"}\nvar y: U = x\n---\ny\n";
}

std::string objectAliasesToUnionParameter(std::int64_t size) {
  return header() + aliasesOf(size, objectLiteral) + "fun f(p: U) = p\nvar x: " + unionOf(size, objectLiteral) +
         " = {k: \"v0\", n: 1}\n---\nf(x)\n";
}

std::string overloadPerObjectAlias(std::int64_t size) {
  std::string overloads;
  for (std::int64_t i = 0; i < size; ++i) overloads += "fun g(p: M" + n(i) + ") = " + n(i) + "\n";
  return header() + aliasesOf(size, objectLiteral) + overloads + "var x: U = {k: \"v0\", n: 1}\n---\ng(x)\n";
}

std::string unionArgumentToUnionParameter(const std::string& members, const std::string& value) {
  return header() + "type U = " + members + "\nfun f(p: U) = p\nvar x: U = " + value + "\n---\nf(x)\n";
}

std::string nestedUnionAliases(std::int64_t size, const std::string& body) {
  std::string text = header();
  std::string groups;
  for (std::int64_t group = 0; group * 64 < size; ++group) {
    std::string members;
    for (std::int64_t i = group * 64; i < std::min(size, group * 64 + 64); ++i) members += (i > group * 64 ? " | \"v" : "\"v") + n(i) + "\"";
    text += "type G" + n(group) + " = " + members + "\n";
    groups += (group ? " | G" : "G") + n(group);
  }
  return text + "type N = " + groups + "\nvar x: N = \"v0\"\n" + body;
}

void UnionOfAliases(benchmark::State& state) { runFamily(state, unionOfAliases, kAnswers); }
void UnionOfGenericInstances(benchmark::State& state) { runFamily(state, unionOfGenericInstances, kAnswers); }
void ObjectAliasesToUnionParameter(benchmark::State& state) {
  runFamily(state, objectAliasesToUnionParameter, kAnswers);
}
void OverloadPerObjectAlias(benchmark::State& state) { runFamily(state, overloadPerObjectAlias, kAnswers); }
void UnionArgumentToUnionParameter(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return unionArgumentToUnionParameter(literals(size), "\"v0\""); },
            kAnswers);
}
void ObjectUnionArgumentToUnionParameter(benchmark::State& state) {
  runFamily(
      state,
      [](std::int64_t size) {
        return unionArgumentToUnionParameter(unionOf(size, objectLiteral), "{k: \"v0\", n: 1}");
      },
      kAnswers);
}
// N calls f(x) of fun f(p: U): U = p, x a variable of `type` (U, or the members written out).
std::string unionArgumentCalls(const std::string& members, const std::string& type, const std::string& value,
                               std::int64_t size) {
  std::string calls;
  for (std::int64_t i = 0; i < size; ++i) calls += i ? ", f(x)" : "f(x)";
  return header() + "type U = " + members + "\nfun f(p: U): U = p\nvar x: " + type + " = " + value + "\n---\nsizeOf([" +
         calls + "])\n";
}

void UnionArgumentCalls(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return unionArgumentCalls(literals(size), "U", "\"v0\"", size); }, kAnswers);
}
void ObjectUnionArgumentCalls(benchmark::State& state) {
  runFamily(
      state,
      [](std::int64_t size) {
        return unionArgumentCalls(unionOf(size, objectLiteral), "U", "{k: \"v0\", n: 1}", size);
      },
      kAnswers);
}
void WrittenUnionArgumentCalls(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return unionArgumentCalls(literals(size), literals(size), "\"v0\"", size); },
            kAnswers);
}
void IsOverNestedUnionAliases(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return nestedUnionAliases(size, "---\nx is N\n"); }, kAnswers);
}
void NestedUnionAliasesAssigned(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return nestedUnionAliases(size, "var y: N = x\n---\ny\n"); }, kAnswers);
}

// A union of N object types, each of its own literal `k`.
std::string objectUnion(std::int64_t size) { return "type U = " + unionOf(size, objectLiteral) + "\n"; }

void ArrayOfObjectsAgainstUnion(benchmark::State& state) {
  runFamily(
      state,
      [](std::int64_t size) {
        std::string items;
        for (std::int64_t i = 0; i < size; ++i) items += (i > 0 ? ", {k: \"v" : "{k: \"v") + n(i) + "\", n: " + n(i) + "}";
        return header() + objectUnion(size) + "var a: Array<U> = [" + items + "]\n---\nsizeOf(a)\n";
      },
      kAnswers);
}

std::string infixCallChain(std::int64_t size, bool mixed) {
  static const char* const links[] = {" map ((x) -> x + 1)", " flatMap ((x) -> [x])", " distinctBy ((x) -> x)",
                                      " groupBy ((x) -> x) pluck ((v, k) -> v[0])"};
  std::string chain = "[1, 2]";
  for (std::int64_t i = 0; i < size; ++i) chain += links[mixed ? i % 4 : 0];
  return header() + "---\n" + chain + "\n";
}

void InfixCallChain(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return infixCallChain(size, false); }, kAnswers);
}
void MixedInfixCallChain(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return infixCallChain(size, true); }, kAnswers);
}

// sizeOf(l0 ++ l1 ++ ...), N links made by `link`.
std::string appendChain(std::int64_t size, std::string (*link)(std::int64_t)) {
  std::string chain;
  for (std::int64_t i = 0; i < size; ++i) chain += (i > 0 ? " ++ " : "") + link(i);
  return header() + "---\nsizeOf(" + chain + ")\n";
}

std::string objectLink(std::int64_t i) { return "{a" + n(i) + ": " + n(i) + "}"; }
std::string arrayLink(std::int64_t i) { return "[" + n(i) + "]"; }
std::string textLink(std::int64_t i) { return "[\"s" + n(i) + "\"]"; }

void AppendChainOfObjects(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return appendChain(size, objectLink); }, kAnswers);
}
void AppendChainOfArrays(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return appendChain(size, arrayLink); }, kAnswers);
}
void AppendChainOfTexts(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return appendChain(size, textLink); }, kAnswers);
}

// x match { case y is {k: "v0", n: Number} -> 0 ... } over a variable of the type, after the types
// defined.
std::string matchOfTypeCases(std::int64_t size, const std::string& defined, const std::string& type) {
  std::string cases;
  for (std::int64_t i = 0; i < size; ++i) cases += "  case y is " + objectLiteral(i) + " -> " + n(i) + "\n";
  return header() + defined + "var x: " + type + " = {k: \"v" + n(size - 1) + "\", n: 1}\n---\nx match {\n" + cases +
         "}\n";
}

void MatchOfTypeCases(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return matchOfTypeCases(size, objectUnion(size), "U"); }, kAnswers);
}
void MatchOfTypeCasesInPlace(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return matchOfTypeCases(size, "", unionOf(size, objectLiteral)); }, kAnswers);
}
void MatchOfTypeCasesOverAliases(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return matchOfTypeCases(size, aliasesOf(size, objectLiteral), "U"); },
            kAnswers);
}

// N selections of one name over x: U, in an array literal: sizeOf([x.k, x.k, ...]).
std::string selectionsOverUnion(const std::string& defined, const std::string& value,
                                const std::function<std::string(std::int64_t)>& selection, std::int64_t size) {
  std::string items;
  for (std::int64_t i = 0; i < size; ++i) items += (i ? ", x." : "x.") + selection(i);
  return header() + defined + "var x: U = " + value + "\n---\nsizeOf([" + items + "])\n";
}

void SelectionsOverUnion(benchmark::State& state) {
  runFamily(
      state,
      [](std::int64_t size) {
        return selectionsOverUnion(objectUnion(size), "{k: \"v0\", n: 1}", [](std::int64_t) { return "k"; }, size);
      },
      kAnswers);
}
void SelectionsOverUnionOfOneValue(benchmark::State& state) {
  runFamily(
      state,
      [](std::int64_t size) {
        return selectionsOverUnion(objectUnion(size), "{k: \"v0\", n: 1}", [](std::int64_t) { return "n"; }, size);
      },
      kAnswers);
}
void SelectionsOfEachKeyOverUnion(benchmark::State& state) {
  runFamily(
      state,
      [](std::int64_t size) {
        auto member = [](std::int64_t i) { return "{k" + n(i) + ": \"v" + n(i) + "\"}"; };
        return selectionsOverUnion("type U = " + unionOf(size, member) + "\n", "{k0: \"v0\"}",
                                   [](std::int64_t i) { return "k" + n(i); }, size);
      },
      kAnswers);
}

// N uses of x: U, a union of N literals, in an array literal: sizeOf([x, x, ...]), each use alone or
// through an if/else.
std::string usesOfUnionVariable(std::int64_t size, const std::string& use) {
  std::string items;
  for (std::int64_t i = 0; i < size; ++i) items += (i ? ", " : "") + use;
  return header() + "type U = " + literals(size) + "\nvar x: U = \"v0\"\n---\nsizeOf([" + items + "])\n";
}

void UsesOfUnionVariable(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return usesOfUnionVariable(size, "x"); }, kAnswers);
}
void UsesOfUnionVariableThroughIf(benchmark::State& state) {
  runFamily(state, [](std::int64_t size) { return usesOfUnionVariable(size, "(if (true) x else x)"); }, kAnswers);
}

void wideUnions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(4000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

// A holder answering one fixed type.
class FixedTarget final : public corvane::ts::TypeRef {
 public:
  explicit FixedTarget(const corvane::ts::CorvType* target) : target_(target) {}
  const corvane::ts::CorvType* ref() const override { return target_; }

 private:
  const corvane::ts::CorvType* target_;
};

void NestedArgumentLabel(benchmark::State& state) {
  using namespace corvane::ts;
  TypeArena arena;
  auto* name = arena.make<corvane::parser::NameIdentifier>("T");
  FixedTarget holder(arena.make<NumberType>());
  const CorvType* type = arena.make<SimpleReferenceType>(name, std::nullopt, &holder);
  for (std::int64_t i = 0; i < state.range(0); ++i) type = arena.make<SimpleReferenceType>(name, Types{type}, &holder);
  std::size_t length = 0;
  for (auto _ : state) {
    std::optional<std::string> label = type->label();
    length = label ? label->size() : 0;
    benchmark::DoNotOptimize(label);
  }
  state.counters["label_chars"] = static_cast<double>(length);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(SelectionChain)->Apply(sizes);
BENCHMARK(AliasChainMismatch)->Apply(sizes);
BENCHMARK(IntersectionWidth)->Apply(sizes);
BENCHMARK(UnionWidth)->Apply(sizes);
BENCHMARK(SameShapeChains)->Apply(sizes);
BENCHMARK(OverloadsOnLiterals)->Apply(sizes);
BENCHMARK(OverloadsMissOne)->Apply(sizes);
BENCHMARK(ObjectWidthParameter)->Apply(sizes);
BENCHMARK(ObjectWidthClosed)->Apply(sizes);
BENCHMARK(OverloadsOnAliases)->Apply(sizes);
BENCHMARK(GenericAliasChain)->Apply(sizes);
BENCHMARK(FunctionsCalledOnce)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FunctionsWithBlocks)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AliasChainFunctions)->Apply(sizes);
BENCHMARK(DoublingDefaults)->Arg(10)->Arg(20)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NestedArgumentLabel)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(UntypedCalls)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TypedCalls)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ObjectsOfOwnKeys)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RecordTable)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RecordsSelected)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(UnionOfAliases)->Apply(wideUnions);
BENCHMARK(UnionOfGenericInstances)->Apply(wideUnions);
BENCHMARK(ObjectAliasesToUnionParameter)->Apply(wideUnions);
BENCHMARK(OverloadPerObjectAlias)->Apply(wideUnions);
BENCHMARK(UnionArgumentToUnionParameter)->Apply(wideUnions);
BENCHMARK(ObjectUnionArgumentToUnionParameter)->Apply(wideUnions);
BENCHMARK(UnionArgumentCalls)->Apply(wideUnions);
BENCHMARK(ObjectUnionArgumentCalls)->Apply(wideUnions);
BENCHMARK(WrittenUnionArgumentCalls)->Apply(wideUnions);
BENCHMARK(IsOverNestedUnionAliases)->Apply(wideUnions);
BENCHMARK(NestedUnionAliasesAssigned)->Apply(wideUnions);
BENCHMARK(ArrayOfObjectsAgainstUnion)->Apply(wideUnions);
BENCHMARK(InfixCallChain)->Apply(wideUnions);
BENCHMARK(MixedInfixCallChain)->Apply(wideUnions);
BENCHMARK(MatchOfTypeCases)->Apply(wideUnions);
BENCHMARK(MatchOfTypeCasesInPlace)->Apply(wideUnions);
BENCHMARK(MatchOfTypeCasesOverAliases)->Apply(wideUnions);
BENCHMARK(SelectionsOverUnion)->Apply(wideUnions);
BENCHMARK(SelectionsOverUnionOfOneValue)->Apply(wideUnions);
BENCHMARK(SelectionsOfEachKeyOverUnion)->Apply(wideUnions);
BENCHMARK(UsesOfUnionVariable)->Apply(wideUnions);
BENCHMARK(UsesOfUnionVariableThroughIf)->Apply(wideUnions);
BENCHMARK(AppendChainOfObjects)->Apply(wideUnions);
BENCHMARK(AppendChainOfArrays)->Apply(wideUnions);
BENCHMARK(AppendChainOfTexts)->Apply(wideUnions);
BENCHMARK(TwoUnionArguments)->Apply(wideUnions);
BENCHMARK(TwoUnionArgumentsSwapped)->Apply(wideUnions);
BENCHMARK(ThreeOverloadsPerLiteral)->Apply(wideUnions);
BENCHMARK(TwoUnionArgumentsMiss)->Apply(wideUnions);

}  // namespace
