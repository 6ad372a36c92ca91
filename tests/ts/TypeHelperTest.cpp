#include "ts/TypeHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "parser/ast/variables/NameIdentifier.h"
#include "platform/math/BigDecimal.h"
#include "parser/messages/Diagnostics.h"
#include "ts/MemberCoverIndex.h"
#include "ts/ReferenceTypes.h"
#include "ts/SystemCorvTypes.h"
#include "ts/TypeCoercer.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeFixture.h"
#include "ts/printer/CorvTypeEmitter.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

enum class Mode { Assign, Substitute, Erasure };

struct Outcome {
  bool result;
  std::vector<std::string> messages;
};

Outcome run(const TypeHelper& helper, const CorvType& actual, const CorvType& expected, Mode mode,
            parser::MessageCollector& collector, const NoImplicitBounds* bounds = nullptr) {
  bool result = false;
  switch (mode) {
    case Mode::Assign: result = helper.canBeAssignedTo(actual, expected, &collector, nullptr, false, bounds); break;
    case Mode::Substitute: result = helper.canBeSubstituted(actual, expected, &collector, nullptr, bounds); break;
    case Mode::Erasure: result = helper.canBeSubstitutedWithErasure(actual, expected, &collector); break;
  }
  Outcome outcome{result, {}};
  for (const auto& entry : collector.errorMessages()) outcome.messages.push_back(entry.message->message());
  return outcome;
}

// Relations as data: the header declares A (actual) and E (expected).
TEST(TypeHelperTest, AWholeNumbersLiteralKeyIsItsStrippedDecimal) {
  // Written as a whole number, with or without trailing zeros, the key is what any other form of
  // the same value keys to.
  for (const std::string written : {"10", "-10", "1200", "-1200", "100000000000000000000000000000", "7", "0", "-0"}) {
    std::string made;
    const NumberLiteralKey key = numberLiteralKey(written, made);
    EXPECT_EQ(key.tag, 'n') << written;
    EXPECT_EQ(std::string(key.text), platform::BigDecimal::parse(written).stripTrailingZeros().toString()) << written;
    std::string other;
    EXPECT_EQ(std::string(numberLiteralKey(written + ".00", other).text), std::string(key.text)) << written;
  }
}

TEST(TypeHelperTest, AssignabilityAnswersWithOrderedLocatedMessages) {
  struct Case {
    const char* header;
    Mode mode;
    bool result;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"type A = Number\ntype E = String", Mode::Assign, false, {"Expecting Type: `String`, but got: `Number`."}},
      {"type A = \"a\"\ntype E = String", Mode::Assign, true, {}},
      {"type A = String\ntype E = \"a\"", Mode::Assign, false, {"Expecting Type: `\"a\"`, but got: `String`."}},
      {"type A = 1.0\ntype E = 1", Mode::Assign, false, {"Expecting Type: `1`, but got: `1.0`."}},
      {"type A = Nothing\ntype E = {| a: String |}", Mode::Assign, true, {}},
      {"type A = {a: String}\ntype E = Any", Mode::Assign, true, {}},
      {"type A = Array<String>\ntype E = Array<Number>", Mode::Assign, false,
       {"Expecting Type: `Number`, but got: `String` at `[*]`.\n\t|-- From: `Array<Number>`"}},
      {"type A = Array<String>\ntype E = Array<Number>", Mode::Erasure, true, {}},
      {"type A = String | Number\ntype E = String", Mode::Assign, false,
       {"Expecting Type: `String`, but got: `Number`."}},
      {"type A = String | Number\ntype E = String", Mode::Erasure, true, {}},
      {"type A = String\ntype E = String | Number", Mode::Assign, true, {}},
      {"type A = Boolean\ntype E = String | Number", Mode::Assign, false,
       {"Expecting Type: `String | Number`, but got: `Boolean`."}},
      {"type A = {b: String}\ntype E = {a: String}", Mode::Assign, false,
       {"Missing required property: `a` required by `{ a: String }`."}},
      {"type A = {b: String}\ntype E = {a?: String}", Mode::Assign, true, {}},
      {"type A = {a: String}\ntype E = {| a: String |}", Mode::Assign, false,
       {"Closed object (``{| a: String |}``) does not allow assignment of open object (``{ a: String }``)"}},
      {"type A = {| a: String, b: Number |}\ntype E = {| a: String |}", Mode::Assign, false,
       {"Property: `b: Number` was not defined in: `{| a: String |}`. No additional properties is allowed."}},
      {"type A = {| a: String, b: Number |}\ntype E = {a: String}", Mode::Assign, true, {}},
      // An optional property of an empty type is never present, so no extra one.
      {"type A = {| a: String, b?: Nothing |}\ntype E = {| a: String |}", Mode::Assign, true, {}},
      {"type A = {a?: String}\ntype E = {a: String}", Mode::Assign, false,
       {"Optional field: `a?: String` is not assignable to: `a: String`."}},
      {"type A = {a: String}\ntype E = {a?: String}", Mode::Assign, true, {}},
      {"type A = {a*: String}\ntype E = {a: String}", Mode::Assign, false,
       {"Repeated field: `a` is not supported by: `{ a: String }`."}},
      {"type A = {a: Number}\ntype E = {a: String}", Mode::Assign, false,
       {"Expecting Type: `String`, but got: `Number` at `a`."}},
      {"type A = {user: Array<{id: String}>}\ntype E = {user: Array<{id: Number}>}", Mode::Assign, false,
       {"Expecting Type: `Number`, but got: `String` at `user[*].id`.\n\t|-- From: `Array<{ id: Number }>`"}},
      {"type A = {a: String} | {b: String}\ntype E = {c: String} | {d: String}", Mode::Assign, false,
       {"Missing required property: `c` required by `{ c: String }`.\n\t|-- From: `{ c: String } | { d: String }`",
        "Missing required property: `d` required by `{ d: String }`.\n\t|-- From: `{ c: String } | { d: String }`"}},
      {"type A = { a @(x: String): Number }\ntype E = { a @(x: String, y: String): Number }", Mode::Assign, false,
       {"Missing required property: `a.@QName(y,None)` required by `Key`."}},
      {"type A = { a @(x: String, z: Number): Number }\ntype E = { a @(x?: String): Number }", Mode::Assign, true,
       {}},
      {"type A = (x: Any) -> Number\ntype E = (y: String) -> Number", Mode::Assign, true, {}},
      {"type A = (x: String) -> Number\ntype E = (y: Any) -> Number", Mode::Assign, false,
       {"Expecting Type: `Any`, but got: `String` at `(x: String)`. Hint: Function parameters are contravariant."}},
      // A call drops the arguments past the last parameter; a function without any refuses them.
      {"type A = (x: String) -> Number\ntype E = (y: String, z: Number) -> Number", Mode::Assign, true, {}},
      {"type A = (x: Number) -> Number\ntype E = (y: String, z: Number) -> Number", Mode::Assign, false,
       {"Expecting Type: `String`, but got: `Number` at `(x: Number)`. Hint: Function parameters are contravariant."}},
      {"type A = () -> Number\ntype E = (y: String, z: Number) -> Number", Mode::Assign, false,
       {"Expects `2` argument but got `0`. Expecting: (String, Number), but got: ()."}},
      {"type A = (x: String, y: Number) -> Number\ntype E = (y: String) -> Number", Mode::Assign, false,
       {"Expects `1` argument but got `2`. Expecting: (String), but got: (String, Number)."}},
      {"type A = (x: String, y?: Number) -> Number\ntype E = (y: String) -> Number", Mode::Assign, true, {}},
      {"type A = (x?: Number, y: String) -> Number\ntype E = (y: String) -> Number", Mode::Assign, true, {}},
      {"type A = (x: String) -> String\ntype E = (y: String) -> Number", Mode::Assign, false,
       {"Expecting Type: `Number`, but got: `String` at `(_) -> String`."}},
      {"type A = (x: String) -> Number\ntype E = (y: Any) -> Number", Mode::Erasure, true, {}},
      {"type L = {next?: L, v: String}\ntype M = {next?: M, v: String}\ntype A = L\ntype E = M", Mode::Assign, true,
       {}},
      {"type X = Y\ntype Y = X\ntype A = X\ntype E = String", Mode::Assign, true, {}},
  };
  for (const auto& c : cases) {
    TypeScript script(c.header);
    TypeHelper helper(script.resolver->typeArena());
    parser::MessageCollector collector;
    // Unlabelled copies, so that the messages show the structure.
    TypeArena& arena = script.resolver->typeArena();
    Outcome outcome = run(helper, *script.declared("A").cloneType(arena), *script.declared("E").cloneType(arena),
                          c.mode, collector);
    EXPECT_EQ(outcome.result, c.result) << c.header;
    EXPECT_EQ(outcome.messages, c.messages) << c.header;
  }
}

TEST(TypeHelperTest, AFilledCollectorGetsNoClosingMismatch) {
  TypeScript script("type A = Number\ntype E = String");
  TypeHelper helper(script.resolver->typeArena());
  parser::MessageCollector collector;
  collector.error(TypeMismatch::make(&script.declared("E"), &script.declared("E"), nullptr), parser::UnknownLocation::ref());
  Outcome outcome = run(helper, script.declared("A"), script.declared("E"), Mode::Assign, collector);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.messages.size(), 1u);
}

TEST(TypeHelperTest, TypeParametersFitByTheirBoundsOrByThePerCheckSet) {
  TypeArena arena;
  TypeHelper helper(arena);
  const auto* string = arena.make<StringType>();
  const auto* number = arena.make<NumberType>();
  const auto* bounded = arena.make<TypeParameter>("T", string);
  const auto* free = arena.make<TypeParameter>("U");
  parser::MessageCollector c1;
  EXPECT_TRUE(run(helper, *bounded, *string, Mode::Assign, c1).result);
  parser::MessageCollector c2;
  EXPECT_EQ(run(helper, *bounded, *number, Mode::Assign, c2).messages,
            (std::vector<std::string>{"Expecting Type: `Number`, but got: `String`.",
                                      "Expecting Type: `Number`, but got: `T`."}));
  parser::MessageCollector c3;
  EXPECT_EQ(run(helper, *free, *string, Mode::Assign, c3).messages,
            std::vector<std::string>{"Expecting Type: `String`, but got: `U`."});
  parser::MessageCollector c4;
  NoImplicitBounds unbounded{free};
  EXPECT_TRUE(run(helper, *free, *string, Mode::Assign, c4, &unbounded).result);
  parser::MessageCollector c5;
  EXPECT_FALSE(run(helper, *free, *bounded, Mode::Assign, c5, &unbounded).result);
  parser::MessageCollector c6;
  EXPECT_TRUE(run(helper, *string, *bounded, Mode::Substitute, c6).result);
  parser::MessageCollector c7;
  EXPECT_FALSE(run(helper, *number, *bounded, Mode::Substitute, c7).result);
}

TEST(TypeHelperTest, StructuralEqualityAndDeduplication) {
  TypeScript script(
      "type O1 = {a: String, b: Number}\ntype O2 = {b: Number, a: String}\ntype O3 = {| a: String, b: Number |}\n"
      "type U1 = String | Number\ntype U2 = Number | String\ntype L = \"x\"\ntype S = String\n"
      "type N1 = 1\ntype N2 = 1.0\ntype R1 = {n?: R1}\ntype R2 = {n?: R2}");
  TypeHelper helper(script.resolver->typeArena());
  auto eq = [&](const char* l, const char* r, bool lenient = false) {
    return helper.areEqualStructurally(script.declared(l), script.declared(r), lenient);
  };
  EXPECT_TRUE(eq("O1", "O2"));
  EXPECT_FALSE(eq("O1", "O3"));
  EXPECT_TRUE(eq("U1", "U2"));
  EXPECT_FALSE(eq("L", "S"));
  EXPECT_FALSE(eq("S", "L"));
  EXPECT_TRUE(eq("L", "S", true));
  EXPECT_FALSE(eq("S", "L", true));
  EXPECT_TRUE(eq("N1", "N2"));
  EXPECT_TRUE(eq("R1", "R2"));

  const Types deduped = helper.dedupTypes({&script.declared("L"), &script.declared("L"), &script.declared("S")});
  ASSERT_EQ(deduped.size(), 1u);
  EXPECT_EQ(deduped[0], &script.declared("S"));
  TypeArena& arena = script.resolver->typeArena();
  const Types withAny = helper.dedupTypes({&script.declared("S"), arena.make<AnyType>(), arena.make<AnyType>()});
  ASSERT_EQ(withAny.size(), 1u);
  EXPECT_TRUE(withAny[0]->is<AnyType>());
  EXPECT_TRUE(helper.dedupTypes({}).empty());
}

// Two unions are equal when each member of one pairs with the first member of the other not yet
// paired that equals it (lists of one length; else any member), both ways: over lists in the same
// order, in others, with repeats, and over the very list (a union and its copies, sharing a long one),
// whatever the members.
TEST(TypeHelperTest, UnionsCompareAsTheirMembersPairedOneByOne) {
  TypeArena arena;
  TypeHelper helper(arena);
  std::mt19937 random(136);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const Types pool = {arena.make<StringType>("v0"), arena.make<StringType>("v1"), arena.make<StringType>("v1"),
                      arena.make<StringType>(),     arena.make<NumberType>("1"),  arena.make<NumberType>("1.0"),
                      arena.make<NumberType>(),     arena.make<BooleanType>(true), arena.make<NothingType>(),
                      arena.make<AnyType>(),        arena.make<ObjectType>(),
                      // Equal to nothing, not even itself.
                      arena.make<DynamicReturnType>(std::vector<FunctionTypeParameter>{}, nullptr)};
  auto pairs = [&](const Types& left, const Types& right, bool lenient) {
    Types remaining = left;
    for (const CorvType* member : right) {
      auto found = std::find_if(remaining.begin(), remaining.end(),
                                [&](const CorvType* l) { return helper.areEqualStructurally(*l, *member, lenient); });
      if (found == remaining.end()) return false;
      if (left.size() == right.size()) remaining.erase(found);
    }
    return true;
  };
  for (int round = 0; round < 300; ++round) {
    // Literals alone (about one list in three), or any member of the pool.
    const std::size_t kinds = round % 3 == 0 ? 3 : pool.size();
    Types left;
    for (std::size_t i = 1 + pick(40); i > 0; --i) left.push_back(pool[pick(kinds)]);
    Types right = left;
    switch (pick(3)) {
      case 0: std::shuffle(right.begin(), right.end(), random); break;
      case 1: right[pick(right.size())] = pool[pick(kinds)]; break;
      default: right.push_back(pool[pick(kinds)]); break;
    }
    const CorvType* l = arena.make<UnionType>(left);
    const CorvType* r = arena.make<UnionType>(right);
    const CorvType* copy = CorvTypeCloneHelper::copy(arena, *l);
    const CorvType* again = arena.make<UnionType>(left);
    for (bool lenient : {false, true}) {
      const bool expected = pairs(left, right, lenient) && (left.size() == right.size() || pairs(right, left, lenient));
      EXPECT_EQ(helper.areEqualStructurally(*l, *r, lenient), expected) << round << (lenient ? " (lenient)" : "");
      const bool itself = pairs(left, left, lenient);
      EXPECT_EQ(helper.areEqualStructurally(*l, *l, lenient), itself) << round;
      EXPECT_EQ(helper.areEqualStructurally(*l, *copy, lenient), itself) << round;
      EXPECT_EQ(helper.areEqualStructurally(*copy, *again, lenient), itself) << round;
    }
  }
}

// Texts, numbers and booleans dedup by their literals: each kind with a base member keeps its last
// base member, every other kind the last member of each literal, in their order; lists of a few
// members and of many give the same answers.
// Types of different kinds: unequal at once for plain kinds, while unions, references, Any and
// Nothing still answer by their own rules (lenient: the right side covers the left).
TEST(TypeHelperTest, StructuralEqualityAcrossKinds) {
  TypeScript script(
      "type S = String\ntype N = Number\ntype A = Array<String>\ntype O = {a: String}\ntype F = (a: String) -> Number\n"
      "type U = String | Number\ntype Y = Any\ntype Z = Nothing\ntype RS = {v: S}\ntype RN = {v: String}\n"
      "type RO = {v: O}\ntype RA = {v: A}\nns p http://p.example\ntype KA = {a: String}\ntype KA2 = {a: String}\n"
      "type KB = {b: String}\ntype KP = {p#a: String}\ntype KX = { a @(x: String): String }\n"
      "type KX2 = { a @(x: String): String }\ntype KY = { a @(y: String): String }\ntype KO = {a?: String}\n"
      "type AB = {a: String, b: Number}\ntype BA = {b: Number, a: String}\ntype AX = {a: \"x\", b: Number}\n"
      "type N1 = {a: 1, b: String}\ntype N10 = {a: 1.0, b: String}\ntype N2 = {a: 2, b: String}\n"
      "type NN = {a: Number, b: String}\ntype NU = {a: 1 | 2, b: String}\ntype BN = {b: String, a: 1}\n"
      "type NS = {a: \"1\", b: String}");
  TypeHelper helper(script.resolver->typeArena());
  struct Case {
    const char* left;
    const char* right;
    bool lenient;
    bool equal;
  };
  const Case cases[] = {
      {"S", "N", false, false}, {"S", "N", true, false},  {"A", "O", true, false},   {"O", "F", false, false},
      {"S", "U", false, false}, {"S", "U", true, true},   {"U", "S", true, true},    {"N", "U", true, true},
      {"A", "U", true, false},  {"S", "Y", true, true},   {"S", "Y", false, false},  {"Y", "Y", false, true},
      {"Z", "S", true, true},   {"Z", "S", false, false}, {"RS", "RN", false, true}, {"RO", "RA", true, false},
      // Keys: by name and namespace, with attributes compared too.
      {"KA", "KA2", false, true}, {"KA", "KB", true, false}, {"KA", "KP", true, false}, {"KP", "KP", false, true},
      {"KA", "KX", true, false},  {"KX", "KA", true, false}, {"KX", "KX2", false, true}, {"KX", "KY", true, false},
      // Properties: matched by key in any order, their flags compared, the values as the mode compares them.
      {"AB", "BA", false, true}, {"KA", "KO", true, false}, {"KO", "KA", true, false}, {"AX", "AB", true, true},
      {"AB", "AX", true, false}, {"AX", "AB", false, false},
      // Objects told apart by their first property's literal, or not: numbers by value, a value
      // without literal covering one with, a union value and another order taking the whole way.
      {"N1", "N10", false, true}, {"N1", "N2", true, false}, {"N1", "NN", true, true}, {"NN", "N1", true, false},
      {"NU", "N1", true, true},   {"BN", "N1", false, true}, {"NS", "N1", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(helper.areEqualStructurally(script.declared(c.left), script.declared(c.right), c.lenient), c.equal)
        << c.left << " vs " << c.right << (c.lenient ? " (lenient)" : "");
  }
  // The dedup of a mixed list keeps one member of each kind that nothing else covers.
  const Types kept = helper.dedupTypes({&script.declared("S"), &script.declared("O"), &script.declared("N"),
                                        &script.declared("O"), &script.declared("A")});
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0], &script.declared("S"));
  EXPECT_EQ(kept[1], &script.declared("N"));
  EXPECT_EQ(kept[2], &script.declared("O"));
  EXPECT_EQ(kept[3], &script.declared("A"));
}

TEST(TypeHelperTest, SimpleLiteralsDedupToTheLastOfEachLiteralOrTheBase) {
  struct Case {
    std::vector<std::string> members;  // "s:a" text literal, "S" Text; "n:1", "N"; "b:t", "b:f", "B"
    std::vector<std::size_t> kept;     // indices into members
  };
  std::vector<Case> cases = {
      {{"n:1", "n:2", "n:1"}, {1, 2}},
      {{"n:1", "N", "n:2"}, {1}},
      {{"s:a", "n:1.0", "s:a", "n:1"}, {2, 3}},
      {{"B", "b:t", "N", "n:3", "N"}, {0, 4}},
      {{"b:t", "b:f", "b:t", "s:", "s:"}, {1, 2, 4}},
      {{"n:1", "n:2", "n:3", "n:4", "n:5", "n:6", "n:7", "n:8", "n:9", "n:1.00"}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{"s:a", "s:b", "s:c", "s:d", "s:e", "s:f", "s:g", "s:h", "S", "n:1"}, {8, 9}},
      {{"s:a", "s:b", "s:a", "s:b", "s:a", "s:b", "s:a", "s:b", "s:a"}, {7, 8}},
      // A number that is no decimal matches its own text alone, never a text's; long values match
      // by value past the texts' in-place room.
      {{"n:abc", "s:abc", "n:abc", "b:t", "s:t"}, {1, 2, 3, 4}},
      {{"n:1.000000000000000000001", "n:1.0000000000000000000010", "n:12345678901234567890", "n:2",
        "n:12345678901234567890.00"},
       {1, 3, 4}},
  };
  // Sixteen members, the most the work lists hold on the stack; a number's literal by its value
  // ("-0" as "0", "1e0" as "1", "10" as "1E1"), a text's as written.
  cases.push_back({{"n:0", "n:-0", "n:0.0", "n:1", "n:1e0", "n:10", "n:1E1", "n:-1", "n:-1.0", "n:2", "s:a", "s:-0",
                    "s:0", "b:t", "b:f", "b:t"},
                   {2, 4, 6, 8, 9, 10, 11, 12, 14, 15}});
  // Past sixteen members the work lists are on the heap: the same rule.
  Case many;
  for (int i = 1; i <= 17; ++i) many.members.push_back("n:" + std::to_string(i));
  for (const char* written : {"n:1.0", "s:a", "S"}) many.members.push_back(written);
  for (std::size_t i = 1; i <= 17; ++i) many.kept.push_back(i);
  many.kept.push_back(19);
  cases.push_back(many);
  TypeArena arena;
  TypeHelper helper(arena);
  for (const Case& c : cases) {
    Types members;
    for (const std::string& written : c.members) {
      const std::optional<std::string> literal =
          written.size() > 1 ? std::optional<std::string>(written.substr(2)) : std::nullopt;
      switch (written[0]) {
        case 's': members.push_back(arena.make<StringType>(literal)); break;
        case 'S': members.push_back(arena.make<StringType>()); break;
        case 'n': members.push_back(arena.make<NumberType>(literal)); break;
        case 'N': members.push_back(arena.make<NumberType>()); break;
        case 'b': members.push_back(arena.make<BooleanType>(std::optional<bool>(*literal == "t"))); break;
        default: members.push_back(arena.make<BooleanType>()); break;
      }
    }
    Types expected;
    for (std::size_t index : c.kept) expected.push_back(members[index]);
    std::string text;
    for (const std::string& written : c.members) text += written + " ";
    EXPECT_EQ(helper.dedupTypes(members), expected) << text;
  }
}

// Nothing goes unless nothing else remains (then the first member stays), Any wins, and a member
// covered by a later or kept one goes; a list of the caller's is deduplicated in place to the same
// answer as a copy of it.
TEST(TypeHelperTest, DedupOfAnOwnListAndOfACopyAgree) {
  TypeArena arena;
  TypeHelper helper(arena);
  const CorvType* z1 = arena.make<NothingType>();
  const CorvType* z2 = arena.make<NothingType>();
  const CorvType* s = arena.make<StringType>();
  const CorvType* n = arena.make<NumberType>();
  const CorvType* o1 = arena.make<ObjectType>();
  const CorvType* o2 = arena.make<ObjectType>();
  const CorvType* a1 = arena.make<ArrayType>(s);
  const CorvType* a2 = arena.make<ArrayType>(arena.make<StringType>());
  const CorvType* any = arena.make<AnyType>();
  struct Case {
    Types members;
    Types kept;
  };
  const Case cases[] = {
      {{z1, s, z2, n}, {s, n}},
      {{z1, z2}, {z1}},
      {{z2}, {z2}},
      {{z1, a1, o1, z2, a2, n}, {o1, a2, n}},
      {{o1, z1, o2, a1}, {o2, a1}},
      {{a1, o1, a2, o2, a1}, {o2, a1}},
      {{o1, any, z1, any}, {any}},
  };
  for (const Case& c : cases) {
    const Types before = c.members;
    EXPECT_EQ(helper.dedupTypes(c.members), c.kept);
    EXPECT_EQ(c.members, before);
    EXPECT_EQ(helper.dedupTypes(Types(c.members)), c.kept);
  }
}

// Seeded lists of many members made of variants of a few objects (each leaf kept, without its
// literal, another literal, Any, Nothing or a union; properties in another order, optional, a
// name twice, a namespace, a closed object), keys and names.
struct ManyMembers {
  TypeArena arena;
  std::mt19937 random{131};

  bool chance(int percent) { return static_cast<int>(random() % 100) < percent; }
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random() % n); }

  const CorvType* literalLeaf() {
    static const char* const texts[] = {"a", "b"};
    static const char* const numbers[] = {"1", "1.0", "2", "-0", "0"};
    switch (pick(3)) {
      case 0: return arena.make<StringType>(std::optional<std::string>(texts[pick(2)]));
      case 1: return arena.make<NumberType>(std::optional<std::string>(numbers[pick(5)]));
      default: return arena.make<BooleanType>(std::optional<bool>(chance(50)));
    }
  }

  const CorvType* key(const std::string& name, bool namespaced) {
    std::optional<std::string> ns = namespaced ? std::optional<std::string>("http://p.example") : std::nullopt;
    return arena.make<KeyType>(arena.make<NameType>(parser::QName{name, ns}));
  }

  // A variant of a part: the same shape with some leaves changed.
  const CorvType* vary(const CorvType* part, int rate) {
    if (const auto* object = part->as<ObjectType>()) {
      Properties properties;
      for (const KeyValuePairType* property : object->properties()) {
        properties.push_back(arena.make<KeyValuePairType>(property->key(), vary(property->value(), rate),
                                                          property->optional() != chance(rate / 4),
                                                          property->repeated()));
      }
      if (chance(50)) std::shuffle(properties.begin(), properties.end(), random);
      return arena.make<ObjectType>(std::move(properties), object->close() != chance(rate / 4));
    }
    if (const auto* array = part->as<ArrayType>()) return arena.make<ArrayType>(vary(array->of(), rate));
    if (!chance(rate)) return part;
    switch (pick(8)) {
      case 0:
      case 1:
        if (part->is<StringType>()) return arena.make<StringType>();
        if (part->is<NumberType>()) return arena.make<NumberType>();
        if (part->is<BooleanType>()) return arena.make<BooleanType>();
        return part;
      case 2:
      case 3: return literalLeaf();
      case 4: return arena.make<AnyType>();
      case 5: return arena.make<NothingType>();
      case 6: return arena.make<UnionType>(Types{part, literalLeaf()});
      default: return arena.make<NullType>();
    }
  }

  const CorvType* shape(int depth) {
    if (depth > 1 || chance(55)) return literalLeaf();
    if (chance(15)) return arena.make<ArrayType>(shape(depth + 1));
    static const char* const names[] = {"a", "b", "c"};
    Properties properties;
    const std::size_t count = 1 + pick(3);
    for (std::size_t i = 0; i < count; ++i) {
      // Mostly distinct names; now and then one twice, or in a namespace.
      const char* name = names[chance(10) ? pick(3) : i % 3];
      properties.push_back(arena.make<KeyValuePairType>(key(name, chance(10)), shape(depth + 1), chance(10)));
    }
    return arena.make<ObjectType>(std::move(properties), chance(15));
  }

  Types list() {
    std::vector<const CorvType*> templates;
    while (templates.size() < 1 + pick(3)) {
      const CorvType* made = shape(0);
      if (made->is<ObjectType>()) templates.push_back(made);
    }
    Types members;
    const std::size_t count = 17 + pick(40);
    const int rate = 10 + static_cast<int>(pick(50));
    while (members.size() < count) {
      if (chance(5) && !members.empty()) {
        members.push_back(members[pick(members.size())]);  // the same member again
      } else if (chance(6)) {
        // A key or a name, as the keys of an object's properties gather in one union.
        const std::string name(1, static_cast<char>('a' + pick(3)));
        const CorvType* made = key(name, chance(20));
        if (chance(30)) made = arena.make<NameType>(parser::QName{name});
        if (chance(15)) made = arena.make<NameType>();
        if (chance(10)) {
          made = arena.make<KeyType>(arena.make<NameType>(parser::QName{name}),
                                     std::vector<const NameValuePairType*>{arena.make<NameValuePairType>(
                                         arena.make<NameType>(parser::QName{"x"}), literalLeaf())});
        }
        members.push_back(made);
      } else if (chance(10)) {
        members.push_back(shape(1));
      } else {
        members.push_back(vary(templates[pick(templates.size())], rate));
      }
    }
    return members;
  }
};

// What dedupTypes answers by comparing a member with every later and every kept one.
Types dedupedPairwise(const TypeHelper& helper, const Types& members) {
  Types kept;
  for (std::size_t i = 0; i < members.size(); ++i) {
    auto covers = [&](const CorvType* u) { return helper.areEqualStructurally(*members[i], *u, true); };
    if (std::any_of(members.begin() + static_cast<std::ptrdiff_t>(i) + 1, members.end(), covers)) continue;
    if (std::any_of(kept.begin(), kept.end(), covers)) continue;
    kept.push_back(members[i]);
  }
  return kept;
}

// Such lists keep exactly the members that comparing every pair keeps.
TEST(TypeHelperTest, DedupOfManyMembersKeepsWhatComparingEveryPairKeeps) {
  ManyMembers made;
  TypeHelper helper(made.arena);
  std::size_t dropped = 0;
  for (int list = 0; list < 400; ++list) {
    const Types members = made.list();
    const Types expected = dedupedPairwise(helper, members);
    dropped += members.size() - expected.size();
    ASSERT_EQ(helper.dedupTypes(members), expected) << "list " << list;
  }
  // The lists hold members that cover others.
  EXPECT_GT(dropped, 2000u);
}

// A value of such a list fits the union of another exactly when it fits one of its members (and is
// refused with messages when it fits none); a union of such values fits when each does.
TEST(TypeHelperTest, AValueFitsALongUnionAsItFitsOneOfItsMembers) {
  ManyMembers made;
  TypeHelper helper(made.arena);
  std::size_t fitted = 0;
  for (int list = 0; list < 120; ++list) {
    const Types members = made.list();
    const auto* expected = made.arena.make<UnionType>(members);
    const Types values = made.list();
    for (const CorvType* value : values) {
      bool fitsOne = false;
      for (const CorvType* member : members) fitsOne = fitsOne || helper.canBeAssignedTo(*value, *member);
      parser::MessageCollector collector;
      ASSERT_EQ(helper.canBeAssignedTo(*value, *expected, &collector), fitsOne) << "list " << list;
      ASSERT_EQ(collector.hasErrors(), !fitsOne) << "list " << list;
      bool substitutesOne = false;
      for (const CorvType* member : members) substitutesOne = substitutesOne || helper.canBeSubstituted(*value, *member);
      ASSERT_EQ(helper.canBeSubstituted(*value, *expected), substitutesOne) << "list " << list;
      fitted += fitsOne;
    }
    bool allFit = true;
    for (const CorvType* value : values) allFit = allFit && helper.canBeAssignedTo(*value, *expected);
    ASSERT_EQ(helper.canBeAssignedTo(*made.arena.make<UnionType>(values), *expected), allFit) << "list " << list;
  }
  EXPECT_GT(fitted, 1000u);
}

// A closed object (a literal's) is offered the open members of its properties with its literals
// there, which cover it in no form; the members of its own form as before.
TEST(TypeHelperTest, AClosedObjectIsOfferedTheOpenMembersOfItsProperties) {
  TypeArena arena;
  const auto object = [&](const char* k, const CorvType* n, bool closed) -> const CorvType* {
    const auto property = [&](const char* name, const CorvType* value) {
      return arena.make<KeyValuePairType>(arena.make<KeyType>(arena.make<NameType>(parser::QName{name})), value);
    };
    return arena.make<ObjectType>(
        Properties{property("k", arena.make<StringType>(std::optional<std::string>(k))), property("n", n)}, closed);
  };
  const CorvType* number = arena.make<NumberType>();
  const CorvType* one = arena.make<NumberType>(std::optional<std::string>("1"));
  const Types members{object("a", number, false), object("b", number, false), object("a", number, true),
                      object("a", one, false), arena.make<StringType>()};
  MemberCoverIndex index(members);
  const auto offered = [&](const CorvType& value, bool asOpen) {
    std::vector<std::size_t> found;
    const auto note = [&](std::size_t at) {
      found.push_back(at);
      return false;
    };
    if (asOpen) {
      index.mayTakeAsOpen(value, note);
    } else {
      index.mayCover(value, note);
    }
    return found;
  };
  const CorvType& closedA1 = *object("a", one, true);
  EXPECT_EQ(offered(closedA1, false), (std::vector<std::size_t>{2}));
  EXPECT_EQ(offered(closedA1, true), (std::vector<std::size_t>{0, 3}));
  const CorvType& openB1 = *object("b", one, false);
  EXPECT_EQ(offered(openB1, false), (std::vector<std::size_t>{1}));
  EXPECT_EQ(offered(openB1, true), (std::vector<std::size_t>{1}));
}

// Number literals are equal by value, whatever way each is written.
TEST(TypeHelperTest, NumberLiteralsCompareByValue) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {
      {"1", "1", true},          {"1", "2", false},        {"-1", "1", false},
      {"0", "-0", true},         {"-0", "0", true},        {"007", "7", true},
      {"12", "12.0", true},      {"12.50", "12.5", true},  {"-3", "-3.000", true},
      {"123456789012345678901234567890", "123456789012345678901234567891", false},
      {"123456789012345678901234567890", "123456789012345678901234567890.0", true},
  };
  TypeArena arena;
  TypeHelper helper(arena);
  for (const Case& c : cases) {
    const CorvType& left = *arena.make<NumberType>(std::optional<std::string>(c.left));
    const CorvType& right = *arena.make<NumberType>(std::optional<std::string>(c.right));
    EXPECT_EQ(helper.areEqualStructurally(left, right), c.equal) << c.left << " vs " << c.right;
    EXPECT_EQ(helper.areEqualStructurally(right, left), c.equal) << c.right << " vs " << c.left;
  }
}

TEST(TypeHelperTest, PredicatesFollowReferencesUnderAGuard) {
  TypeScript script(
      "type AA = Array<String> | Array<Number>\ntype AN = Array<String> | Null\n"
      "type X = Y\ntype Y = X\ntype F = (a: String) -> Number\ntype G = F\ntype C = {| a: 1, b?: Nothing |}");
  TypeHelper helper(script.resolver->typeArena());
  EXPECT_TRUE(TypeHelper::isOfType(&script.declared("AA"), TypeKind::Array));
  EXPECT_FALSE(TypeHelper::isOfType(&script.declared("AN"), TypeKind::Array));
  EXPECT_FALSE(TypeHelper::isOfType(&script.declared("X"), TypeKind::Array));
  EXPECT_FALSE(TypeHelper::isTypeParameter(script.declared("X")));
  EXPECT_FALSE(helper.getArrayType(script.declared("X")));
  EXPECT_FALSE(helper.asFunctionType(script.declared("X")));
  EXPECT_EQ(helper.getArrayType(script.declared("AA"))->toString(false, false), "String | Number");
  EXPECT_TRUE(helper.asFunctionType(script.declared("G")));
  EXPECT_TRUE(TypeHelper::isSingletonType(script.declared("C")));
  EXPECT_TRUE(helper.isEmptyType(*SystemCorvTypes::typeByName("Nothing")));
}

// A holder whose answer is settled, counting how often it is asked.
class CountingTarget final : public TypeRef {
 public:
  const CorvType* ref() const override {
    ++asked;
    return target;
  }
  bool answerSettled() const override { return true; }
  const CorvType* target = nullptr;
  mutable std::size_t asked = 0;
};

// Each alias of a chain checked against the one before it: the chain is followed once for all the
// checks, not once a check (which grows with the square of the chain, and with the cube where each
// step of a check also scans the pairs on its path).
TEST(TypeHelperTest, AChainOfAliasesIsFollowedOnceForAllItsChecks) {
  constexpr std::size_t kLength = 2000;
  TypeArena arena;
  std::vector<CountingTarget> holders(kLength);
  auto* name = arena.make<parser::NameIdentifier>("T");
  std::vector<const CorvType*> aliases{arena.make<StringType>()};
  for (CountingTarget& holder : holders) {
    holder.target = aliases.back();
    aliases.push_back(arena.make<SimpleReferenceType>(name, std::nullopt, &holder));
  }
  TypeHelper helper(arena);
  std::size_t refused = 0;
  for (std::size_t i = 2; i < aliases.size(); ++i) {
    if (!helper.canBeAssignedTo(*aliases[i], *aliases[i - 1])) ++refused;
    if (!helper.areEqualStructurally(*aliases[i - 1], *aliases[i])) ++refused;
  }
  EXPECT_EQ(refused, 0u);
  std::size_t asked = 0;
  for (const CountingTarget& holder : holders) asked += holder.asked;
  EXPECT_LE(asked, 2 * kLength);
  EXPECT_FALSE(helper.canBeAssignedTo(*aliases.back(), *arena.make<NumberType>()));
}

// Aliases of types, each a reference through a holder of its own.
struct Aliases {
  explicit Aliases(TypeArena& arena) : arena(arena), name(arena.make<parser::NameIdentifier>("M")) {}
  const CorvType* operator()(const CorvType* target) {
    holders.emplace_back().target = target;
    return arena.make<SimpleReferenceType>(name, std::nullopt, &holders.back());
  }
  TypeArena& arena;
  const parser::NameIdentifier* name;
  std::deque<CountingTarget> holders;
};

// Puts some of the members behind an alias, or two, and some runs of them in a union behind one;
// now and then an empty union behind one stands before a member.
void aliasSome(ManyMembers& made, Aliases& alias, Types& members) {
  Types aliased;
  for (std::size_t at = 0; at < members.size(); ++at) {
    if (made.chance(2)) aliased.push_back(alias(made.arena.make<UnionType>(Types{})));
    switch (made.pick(8)) {
      case 0: aliased.push_back(alias(members[at])); break;
      case 1: aliased.push_back(alias(alias(members[at]))); break;
      case 2:
        if (at + 1 < members.size()) {
          aliased.push_back(alias(made.arena.make<UnionType>(Types{members[at], members[at + 1]})));
          ++at;
          break;
        }
        [[fallthrough]];
      default: aliased.push_back(members[at]);
    }
  }
  members = std::move(aliased);
}

// An object or a literal meets a long union (of members, of aliases of members, of aliases of unions
// of them) as it meets each member, the members met in order and their intersections unified,
// either side first, when the union's index leaves out the members whose literal of a name differs
// from the object's required one there, or the other literals (and the second time, which reads the
// index made the first time). Those intersections take fewer steps than meeting the members one by
// one.
TEST(TypeHelperTest, AnObjectOrALiteralMeetsALongUnionAsItMeetsEachMember) {
  ManyMembers made;
  std::size_t steps = 0;
  TypeHelper helper(made.arena, [&] { ++steps; });
  Aliases alias(made.arena);
  std::size_t memberSteps = 0;
  std::size_t unionSteps = 0;
  std::size_t compared = 0;
  for (int list = 0; list < 150; ++list) {
    Types members;
    // Names and keys have no intersection rule on the left.
    for (const CorvType* member : made.list()) {
      if (!member->is<NameType>() && !member->is<KeyType>()) members.push_back(member);
    }
    aliasSome(made, alias, members);
    const auto* union_ = made.arena.make<UnionType>(members);
    for (const CorvType* value : made.list()) {
      if (!value->is<ObjectType>() && !TypeHelper::isSingletonType(*value)) continue;
      Types left;
      Types right;
      std::size_t before = steps;
      for (const CorvType* member : members) {
        left.push_back(helper.resolveAlgebraicIntersection(*member, *value));
        right.push_back(helper.resolveAlgebraicIntersection(*value, *member));
      }
      memberSteps += steps - before;
      const std::string expectedLeft = helper.unify(left)->toString();
      const std::string expectedRight = helper.unify(right)->toString();
      for (int round = 0; round < 2; ++round) {
        before = steps;
        ASSERT_EQ(helper.resolveAlgebraicIntersection(*union_, *value)->toString(), expectedLeft) << "list " << list;
        ASSERT_EQ(helper.resolveAlgebraicIntersection(*value, *union_)->toString(), expectedRight) << "list " << list;
        if (round == 1) unionSteps += steps - before;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000u);
  EXPECT_LT(unionSteps, memberSteps) << unionSteps << " " << memberSteps;
}

// What is left of a long deduplicated union (of members and aliases, as above) without an object or a
// literal is what is left of each member, unified: the members the union's index leaves out stay as
// the subtraction reaches them, and those left as they are or Nothing are the union's own,
// deduplicated as they stand.
TEST(TypeHelperTest, AnObjectOrALiteralLeavesOfALongUnionWhatItLeavesOfEachMember) {
  ManyMembers made;
  TypeHelper helper(made.arena);
  Aliases alias(made.arena);
  std::size_t compared = 0;
  for (int list = 0; list < 150; ++list) {
    Types members = made.list();
    aliasSome(made, alias, members);
    const auto* union_ = helper.unify(members)->as<UnionType>();
    if (!union_ || union_->of().size() <= 16) continue;
    for (const CorvType* value : made.list()) {
      if (!value->is<ObjectType>() && !TypeHelper::isSingletonType(*value)) continue;
      Types left;
      for (const CorvType* member : union_->of()) left.push_back(helper.subtractType(*member, *value));
      const std::string expected = helper.unify(left)->toString();
      for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(helper.subtractType(*union_, *value)->toString(), expected) << "list " << list;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000u);
}

// A value fits a long union of aliases (of members, of aliases, of unions of members, one union
// behind two aliases, a chain closing on itself) exactly when it fits one of the union's members,
// and is refused with messages when it fits none; a union holding the value twice meets the union's
// index the second time.
TEST(TypeHelperTest, AValueFitsALongUnionOfAliasesAsItFitsOneOfItsMembers) {
  ManyMembers made;
  TypeArena& arena = made.arena;
  TypeHelper helper(arena);
  Aliases alias(arena);
  // A chain closing on itself.
  CountingTarget closing;
  const CorvType* cycle = arena.make<SimpleReferenceType>(alias.name, std::nullopt, &closing);
  closing.target = alias(cycle);
  std::size_t fitted = 0;
  std::size_t refused = 0;
  for (int list = 0; list < 120; ++list) {
    const Types leaves = made.list();
    Types members;
    const CorvType* shared = nullptr;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      switch (made.pick(6)) {
        case 0: members.push_back(leaves[i]); break;
        case 1: members.push_back(alias(alias(leaves[i]))); break;
        case 2: {
          Types group;
          for (std::size_t end = std::min(leaves.size(), i + 1 + made.pick(4)); i < end; ++i) group.push_back(leaves[i]);
          --i;
          shared = arena.make<UnionType>(std::move(group));
          members.push_back(alias(shared));
          break;
        }
        case 3:
          if (shared) {
            members.push_back(alias(shared));
            break;
          }
          [[fallthrough]];
        default: members.push_back(alias(leaves[i]));
      }
    }
    if (made.chance(20)) members.push_back(cycle);
    while (members.size() <= kComparedPairwise) members.push_back(alias(leaves[made.pick(leaves.size())]));
    const auto* expected = arena.make<UnionType>(members);
    for (const CorvType* value : made.list()) {
      bool fitsOne = false;
      bool substitutesOne = false;
      for (const CorvType* member : members) {
        fitsOne = fitsOne || helper.canBeAssignedTo(*value, *member);
        substitutesOne = substitutesOne || helper.canBeSubstituted(*value, *member);
      }
      const auto* twice = arena.make<UnionType>(Types{value, value});
      parser::MessageCollector collector;
      ASSERT_EQ(helper.canBeAssignedTo(*twice, *expected, &collector), fitsOne) << "list " << list;
      ASSERT_EQ(collector.hasErrors(), !fitsOne) << "list " << list;
      ASSERT_EQ(helper.canBeSubstituted(*twice, *expected), substitutesOne) << "list " << list;
      ASSERT_EQ(helper.canBeAssignedTo(*alias(twice), *alias(expected)), fitsOne) << "list " << list;
      (fitsOne ? fitted : refused) += 1;
    }
  }
  EXPECT_GT(fitted, 1000u);
  EXPECT_GT(refused, 300u);
}

// Members behind aliases are deduplicated as their targets are: such lists keep exactly the members
// that comparing every pair keeps.
TEST(TypeHelperTest, DedupOfManyAliasedMembersKeepsWhatComparingEveryPairKeeps) {
  ManyMembers made;
  TypeHelper helper(made.arena);
  Aliases alias(made.arena);
  std::size_t dropped = 0;
  for (int list = 0; list < 200; ++list) {
    Types members = made.list();
    for (const CorvType*& member : members) {
      if (made.chance(50)) member = made.chance(20) ? alias(alias(member)) : alias(member);
    }
    const Types kept = dedupedPairwise(helper, members);
    dropped += members.size() - kept.size();
    ASSERT_EQ(helper.dedupTypes(members), kept) << "list " << list;
  }
  EXPECT_GT(dropped, 1000u);
}

// The members a value's literals tell apart surely refuse it: every member (as it stands or behind
// an alias) that takes a value, in a check, a substitution or one with erasure, is offered for it.
TEST(TypeHelperTest, MembersToldApartByALiteralRefuseTheValue) {
  ManyMembers made;
  TypeHelper helper(made.arena);
  Aliases alias(made.arena);
  std::size_t told = 0;
  std::size_t refused = 0;
  for (int list = 0; list < 150; ++list) {
    Types members = made.list();
    for (const CorvType*& member : members) {
      if (made.chance(30)) member = alias(member);
      if (made.chance(15)) member = made.literalLeaf();
    }
    LiteralRefusals index(members);
    Types values = made.list();
    for (std::size_t i = 0; i < 10; ++i) values.push_back(made.literalLeaf());
    for (const CorvType* value : values) {
      if (made.chance(20)) value = alias(value);
      const std::vector<std::uint32_t>* may = index.mayTake(*value);
      if (!may) continue;
      ++told;
      for (std::size_t at = 0; at < members.size(); ++at) {
        if (std::binary_search(may->begin(), may->end(), static_cast<std::uint32_t>(at))) continue;
        ++refused;
        const CorvType& member = *members[at];
        ASSERT_FALSE(helper.canBeAssignedTo(*value, member)) << "list " << list << " member " << at;
        ASSERT_FALSE(helper.canBeSubstituted(*value, member)) << "list " << list << " member " << at;
        ASSERT_FALSE(helper.canBeSubstitutedWithErasure(*value, member)) << "list " << list << " member " << at;
      }
    }
  }
  EXPECT_GT(told, 2000u);
  EXPECT_GT(refused, 10000u);
}

// A deep text of a type and the common state of every part.
std::string snapshot(const CorvType& type) {
  CorvTypeEmitterConfig all;
  all.followReference = false;
  std::string text = CorvTypeEmitter(all).toString(type) + "|" + type.label().value_or("-") + "|" +
                     std::to_string(type.isOptional()) + "|" + std::to_string(reinterpret_cast<std::uintptr_t>(type.parentKey()));
  forEachChild(type, [&](const CorvType& child) { text += "(" + snapshot(child) + ")"; });
  return text;
}

TEST(TypeHelperTest, RelationsLeavePublishedTypesUnchanged) {
  TypeScript script(
      "type O = {a: String, b?: {c: Number}}\ntype P = {| a: String |}\ntype U = String | Number\n"
      "type F = (x: String) -> O\ntype L = {n?: L}\ntype D = {a: String, _: Number}\ntype K = {| b: Boolean |}");
  const char* names[] = {"O", "P", "U", "F", "L", "D", "K"};
  std::vector<std::string> before;
  for (const char* name : names) before.push_back(snapshot(script.declared(name)));
  const char* builtIns[] = {"String", "Array", "Object", "Key", "Boolean"};
  std::vector<std::string> builtInsBefore;
  for (const char* name : builtIns) builtInsBefore.push_back(snapshot(*SystemCorvTypes::typeByName(name)));

  TypeHelper helper(script.resolver->typeArena());
  for (const char* a : names) {
    for (const char* e : names) {
      parser::MessageCollector collector;
      helper.canBeAssignedTo(script.declared(a), script.declared(e), &collector);
      helper.canBeSubstituted(script.declared(a), script.declared(e));
      helper.areEqualStructurally(script.declared(a), script.declared(e));
      helper.resolveAlgebraicIntersection(script.declared(a), script.declared(e));
      helper.resolveIntersection(script.declared(a), script.declared(e));
      helper.subtractType(script.declared(a), script.declared(e));
      TypeCoercer::coerce(helper, script.declared(e), script.declared(a));
      const auto* l = script.declared(a).as<ObjectType>();
      const auto* r = script.declared(e).as<ObjectType>();
      if (l && r) ObjectTypeHelper::matchAllProperties(helper, l->properties(), r->properties(), l->close(), r->close());
    }
    helper.resolveUnion(script.declared(a));
    helper.simplifyUnions(script.declared(a));
    helper.toTopType(script.declared(a));
    for (const char* builtIn : builtIns) helper.canBeAssignedTo(script.declared(a), *SystemCorvTypes::typeByName(builtIn));
  }
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(snapshot(script.declared(names[i])), before[i]);
  for (std::size_t i = 0; i < std::size(builtIns); ++i) {
    EXPECT_EQ(snapshot(*SystemCorvTypes::typeByName(builtIns[i])), builtInsBefore[i]);
  }
}

TEST(TypeHelperTest, ATimeOutFromProgressLeavesTheGuardsClean) {
  TypeScript script("type A = {n?: A} | String\ntype E = {n?: E} | Number");
  int calls = 0;
  TypeHelper helper(script.resolver->typeArena(), [&] {
    if (++calls == 2) throw std::runtime_error("time out");
  });
  EXPECT_THROW(helper.canBeAssignedTo(script.declared("A"), script.declared("E")), std::runtime_error);
  TypeHelper calm(script.resolver->typeArena());
  EXPECT_FALSE(calm.canBeAssignedTo(script.declared("A"), script.declared("E")));
}

}  // namespace
}  // namespace corvane::ts

namespace corvane::ts {
namespace {

TEST(TypeHelperTest, UnionCleanUpDropsListedUnboundedParametersOutsideFunctions) {
  TypeArena arena;
  TypeHelper helper(arena);
  const auto* string = arena.make<StringType>();
  const auto* t = arena.make<TypeParameter>("T");
  const auto* bounded = arena.make<TypeParameter>("B", string);
  const auto* other = arena.make<TypeParameter>("O");
  const std::vector<const TypeParameter*> listed{t, bounded};
  auto clean = [&](const CorvType& type) { return helper.cleanupUnionTypeWithParameters(type, listed)->toString(false, false); };
  EXPECT_EQ(clean(*arena.make<UnionType>(Types{t, string})), "String");
  EXPECT_EQ(clean(*arena.make<UnionType>(Types{t, bounded, other})), "B <: String | O");
  EXPECT_EQ(clean(*arena.make<UnionType>(Types{t})), "T");
  EXPECT_EQ(clean(*arena.make<ArrayType>(arena.make<UnionType>(Types{t, string}))), "Array<String>");
  const auto* function = arena.make<FunctionType>(std::vector<const TypeParameter*>{},
                                                  std::vector<FunctionTypeParameter>{},
                                                  arena.make<UnionType>(Types{t, string}));
  EXPECT_EQ(helper.cleanupUnionTypeWithParameters(*function, listed), function);
  // A member changed below a union that drops nothing rebuilds it; a union with nothing to drop
  // anywhere below it is answered as it is.
  const auto* number = arena.make<NumberType>();
  EXPECT_EQ(clean(*arena.make<UnionType>(Types{arena.make<ArrayType>(arena.make<UnionType>(Types{t, string})), number})),
            "Array<String> | Number");
  const auto* unchanged = arena.make<ArrayType>(arena.make<UnionType>(Types{other, arena.make<UnionType>(Types{string, number})}));
  EXPECT_EQ(helper.cleanupUnionTypeWithParameters(*unchanged, listed), unchanged);
  EXPECT_EQ(TypeHelper::collectTypeParameters(*arena.make<UnionType>(Types{t, string, t})).size(), 2u);
}

}  // namespace
}  // namespace corvane::ts
