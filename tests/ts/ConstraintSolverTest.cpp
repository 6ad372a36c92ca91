#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ts/TypeHelper.h"
#include "ts/solver/ConstraintSet.h"

namespace corvane::ts {
namespace {

// Types built by hand in one arena, with the solver's context over them.
struct Solver {
  TypeArena arena;
  TypeHelper helper{arena};
  // The parameters of the signature being called: no implicit bound.
  NoImplicitBounds called;
  SolverContext ctx{helper, nullptr, nullptr, &called};

  const TypeParameter* param(const char* name, const CorvType* top = nullptr) {
    return arena.make<TypeParameter>(name, top);
  }
  const CorvType* string() { return arena.make<StringType>(); }
  const CorvType* number() { return arena.make<NumberType>(); }
  const CorvType* array(const CorvType* of) { return arena.make<ArrayType>(of); }
  const CorvType* either(Types members) { return arena.make<UnionType>(std::move(members)); }
  const CorvType* both(Types members) { return arena.make<IntersectionType>(std::move(members)); }
  const CorvType* function(std::vector<const CorvType*> params, const CorvType* result) {
    std::vector<FunctionTypeParameter> list;
    int i = 0;
    for (const auto* p : params) list.push_back(FunctionTypeParameter{"p" + std::to_string(i++), p});
    return arena.make<FunctionType>(std::vector<const TypeParameter*>{}, std::move(list), result);
  }

  std::string collect(const CorvType* expected, const CorvType* actual) {
    return collectConstrains(*expected, *actual, ctx)->toString();
  }
  std::string solve(const CorvType* expected, const CorvType* actual, std::vector<const TypeParameter*> params = {}) {
    return collectConstrains(*expected, *actual, ctx)->resolve(ctx, false, params).toString();
  }
};

std::vector<std::string> texts(const ConstraintSetRef& set) {
  std::vector<std::string> result;
  if (const auto* failed = set->asNoSolution()) {
    for (const auto& entry : failed->problems()) result.push_back(entry.message->message());
  }
  return result;
}

TEST(ConstraintSolverTest, CollectionAndSolvingTables) {
  Solver s;
  const auto* t = s.param("T");
  s.called.insert(t);
  // A union actual groups into one constraint over the unified members.
  EXPECT_EQ(s.collect(t, s.either({s.string(), s.number()})), "ConstrainProblem{\n\tT = String | Number\n})");
  EXPECT_EQ(s.solve(s.array(t), s.array(s.string())), "SolutionResult(Substitution(Map(T -> String)),List())");
  EXPECT_EQ(s.collect(s.either({s.string(), s.array(t)}), s.array(s.number())),
            "ConstrainProblem{\n\tT = Number\n})");
  EXPECT_EQ(s.solve(t, s.either({s.string(), t})), "SolutionResult(Substitution(Map(T -> String)),List())");
  EXPECT_EQ(s.solve(t, t), "SolutionResult(Substitution(Map()),List())");
  EXPECT_EQ(s.solve(s.string(), t), "SolutionResult(Substitution(Map(T -> String)),List())");
  // (T) -> T against (String) -> String: the return type, then the parameter (swapped sides).
  EXPECT_EQ(s.collect(s.function({t}, t), s.function({s.string()}, s.string())),
            "ConstrainProblem{\n\tT = String,\n\tString = T\n})");
  EXPECT_EQ(s.solve(s.function({t}, t), s.function({s.string()}, s.string())),
            "SolutionResult(Substitution(Map(T -> String)),List())");
}

// The one-constraint answer the call typing takes without the walk: where it answers, the walk
// answers that problem with as many progress reports; where it declines, it reports nothing.
TEST(ConstraintSolverTest, APlainParameterConstraintIsTheWalksOneConstraint) {
  TypeArena arena;
  int reports = 0;
  TypeHelper helper(arena, [&reports] { ++reports; });
  NoImplicitBounds called;
  SolverContext ctx{helper, nullptr, nullptr, &called};
  const auto* t = arena.make<TypeParameter>("T");
  const auto* bounded = arena.make<TypeParameter>("B", arena.make<StringType>());
  const auto* other = arena.make<TypeParameter>("U");
  const CorvType* text = arena.make<StringType>(std::string("a"));
  const CorvType* number = arena.make<NumberType>(std::string("1"));
  const CorvType* array = arena.make<ArrayType>(number);
  const CorvType* either = arena.make<UnionType>(Types{text, number});
  const CorvType* both = arena.make<IntersectionType>(Types{text, number});
  const CorvType* dynamic = arena.make<DynamicReturnType>(std::vector<FunctionTypeParameter>{}, nullptr);
  struct Case {
    const CorvType* expected;
    const CorvType* actual;
    bool plain;
  };
  const Case cases[] = {
      {t, text, true},        {t, number, true},     {t, array, true},   {t, either, false},
      {t, both, false},       {t, dynamic, false},   {t, other, false},  {bounded, text, false},
      {text, number, false},  {array, array, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected->toString() + " <- " + c.actual->toString());
    reports = 0;
    const auto plain = plainParameterConstraint(*c.expected, *c.actual, ctx);
    const int plainReports = reports;
    reports = 0;
    const ConstraintSetRef walked = collectConstrains(*c.expected, *c.actual, ctx);
    ASSERT_EQ(plain.has_value(), c.plain);
    if (!plain) {
      EXPECT_EQ(plainReports, 0);
      continue;
    }
    EXPECT_EQ(plainReports, reports);
    EXPECT_EQ(ConstrainProblem::make({*plain})->toString(), walked->toString());
    ASSERT_TRUE(walked->asProblem());
    ASSERT_EQ(walked->asProblem()->constraints().size(), 1u);
    EXPECT_EQ(walked->asProblem()->constraints()[0].expectedType, plain->expectedType);
    EXPECT_EQ(walked->asProblem()->constraints()[0].actualType, plain->actualType);
  }
}

TEST(ConstraintSolverTest, FailuresAreValuesWithTracedMessages) {
  Solver s;
  const auto* t = s.param("T");
  auto nested = collectConstrains(*t, *s.array(t), s.ctx)->resolve(s.ctx, false, {});
  ASSERT_FALSE(nested.solved);
  ASSERT_EQ(nested.problems.size(), 1u);
  EXPECT_EQ(nested.problems[0].message->kind(), "NestedTypeMessage");
  EXPECT_EQ(nested.problems[0].message->message(), "Type: T. Is nested inside: Array<T>");

  const auto* bounded = s.param("T", s.string());
  auto failed = collectConstrains(*bounded, *s.number(), s.ctx);
  ASSERT_TRUE(failed->asNoSolution());
  EXPECT_EQ(texts(failed), std::vector<std::string>{
                               "Expecting Type: `String`, but got: `Number`.\n\t|-- From: `String`\n\t|---- From: `T`"});

  // Null's failure adds nothing; the String member's carries the whole union.
  auto either = collectConstrains(*s.either({s.arena.make<NullType>(), s.string()}), *s.number(), s.ctx);
  EXPECT_EQ(texts(either), std::vector<std::string>{"Expecting Type: `String`, but got: `Number`.\n\t|-- From: "
                                                    "`String`\n\t|---- From: `Null | String`"});

  // A function of fewer parameters pairs its own (a call drops the rest); one of none refuses them.
  auto fewer = collectConstrains(*s.function({s.string(), s.number()}, s.string()),
                                 *s.function({s.string()}, s.string()), s.ctx);
  EXPECT_TRUE(fewer->resolve(s.ctx, false, {}).solved) << ::testing::PrintToString(texts(fewer));
  auto arity = collectConstrains(*s.function({t, t}, t), *s.function({}, s.string()), s.ctx);
  ASSERT_EQ(texts(arity).size(), 1u);
  EXPECT_EQ(texts(arity)[0].rfind("Expects `2` argument but got `0`.", 0), 0u) << texts(arity)[0];
}

TEST(ConstraintSolverTest, IntersectionWindowsAreLazyOptions) {
  Solver s;
  const auto* a1 = s.param("A1");
  const auto* a2 = s.param("A2");
  const CorvType* actual = s.both({a1, a2});
  ASSERT_TRUE(s.helper.resolveIntersection(actual->as<IntersectionType>()->of())->is<IntersectionType>());
  auto set = collectConstrains(*s.both({s.param("E1"), s.param("E2"), s.param("E3")}), *actual, s.ctx);
  ASSERT_TRUE(set->asMultiOption());
  EXPECT_EQ(set->asMultiOption()->options().size(), 5u);
  EXPECT_EQ(set->asMultiOption()->options()[0]->get()->toString(),
            "ConstrainProblem{\n\tE1 = A1,\n\tE2 = A1\n})");
}

TEST(ConstraintSolverTest, MergesDistributeOverOptionsAndFailuresAbsorb) {
  Solver s;
  auto c = [&](const char* name) { return ConstrainProblem::make({Constraint{s.param(name), s.string()}}); };
  auto single = c("a")->merge(MultiOptionConstrainProblem::of({c("b"), c("c")}), s.ctx);
  ASSERT_TRUE(single->asMultiOption());
  EXPECT_EQ(single->toString(),
            "MultiOptionConstrainProblem(\n\t- ConstrainProblem{\n\tb = String,\n\ta = String\n})\n\t- "
            "ConstrainProblem{\n\tc = String,\n\ta = String\n})\n)");
  auto product =
      MultiOptionConstrainProblem::of({c("a"), c("b")})->merge(MultiOptionConstrainProblem::of({c("c"), c("d")}), s.ctx);
  ASSERT_EQ(product->asMultiOption()->options().size(), 4u);
  EXPECT_EQ(product->asMultiOption()->options()[1]->get()->toString(), "ConstrainProblem{\n\ta = String,\n\td = String\n})");
  auto none = NoSolutionSet::make({});
  EXPECT_TRUE(c("a")->merge(none, s.ctx)->asNoSolution());
  EXPECT_TRUE(none->merge(c("a"), s.ctx)->asNoSolution());
  EXPECT_EQ(none->toString(), "NoSolutionSet - ");
  EXPECT_FALSE(MultiOptionConstrainProblem::of({})->resolve(s.ctx, false, {}).solved);
  // The first option that solves wins.
  const auto* t = s.param("T");
  auto first = MultiOptionConstrainProblem::of({ConstrainProblem::make({Constraint{t, s.string()}}),
                                                ConstrainProblem::make({Constraint{t, s.number()}})});
  EXPECT_EQ(first->resolve(s.ctx, false, {}).toString(), "SolutionResult(Substitution(Map(T -> String)),List())");
}

TEST(ConstraintSolverTest, ABlowUpStopsAtTheCap) {
  Solver s;
  std::vector<ConstraintSetRef> options;
  for (int i = 0; i < 30; ++i) options.push_back(ConstrainProblem::make({Constraint{s.param("T"), s.string()}}));
  auto wide = MultiOptionConstrainProblem::of(options);
  auto merged = wide->merge(wide, s.ctx);
  ASSERT_TRUE(merged->asMultiOption());
  EXPECT_EQ(merged->asMultiOption()->options().size(), 900u);
  // 27000 alternatives: left unsolved instead of multiplied out.
  auto capped = merged->merge(wide, s.ctx);
  ASSERT_TRUE(capped->asNoSolution());
  EXPECT_FALSE(capped->resolve(s.ctx, false, {}).solved);
}

// A union member that fits without binding a parameter ends the choice there: alternatives that bind
// nothing multiply no options, however many of them a walk meets.
TEST(ConstraintSolverTest, AnAlternativeThatBindsNothingEndsTheChoice) {
  Solver s;
  const auto* t = s.param("T");
  s.called.insert(t);
  const CorvType* any = s.arena.make<AnyType>();
  EXPECT_EQ(s.collect(s.either({s.string(), any}), s.string()), "ConstrainProblem{\n\t\n})");
  EXPECT_EQ(s.collect(s.either({s.string(), t, any}), s.string()), "ConstrainProblem{\n\t\n})");
  auto first = collectConstrains(*s.either({t, s.string(), any}), *s.string(), s.ctx);
  ASSERT_TRUE(first->asMultiOption());
  EXPECT_EQ(first->asMultiOption()->options().size(), 2u);
  EXPECT_EQ(first->resolve(s.ctx, false, {t}).toString(), "SolutionResult(Substitution(Map(T -> String)),List())");
  // Each of the members of String | Number | Any fits two members of the same union, or one: four
  // ways a parameter fits itself, 4^6 for six parameters, past the cap were each weighed.
  const CorvType* wide = s.either({s.string(), s.number(), any});
  const CorvType* six = s.function({wide, wide, wide, wide, wide, wide}, s.string());
  EXPECT_EQ(s.solve(six, six), "SolutionResult(Substitution(Map()),List())");
}

TEST(ConstraintSolverTest, OneProblemOnFreshObjectsHasOneAnswer) {
  std::string answer;
  for (int run = 0; run < 100; ++run) {
    Solver s;
    const auto* t = s.param("T");
    const auto* u = s.param("U");
    // T = U with U to be resolved gives the pair of solutions; the look-ahead then meets T again.
    auto set = ConstrainProblem::make(
        {Constraint{t, u}, Constraint{t, s.string()}, Constraint{u, s.number()}, Constraint{t, s.either({s.string(), s.number()})}});
    std::string result = set->resolve(s.ctx, false, {t, u}).toString();
    if (run == 0) answer = result;
    ASSERT_EQ(result, answer) << "run " << run;
  }
  EXPECT_NE(answer.find("SolutionResult"), std::string::npos) << answer;
}

// A coerced solve answers the warnings it was given; the coercions it accepted come apart, each
// pair once, and only with coercion allowed.
TEST(ConstraintSolverTest, ACoercedSolveKeepsItsCoercionsApart) {
  Solver s;
  const auto* t = s.param("T");
  s.called.insert(t);
  const auto* number = s.number();
  const auto* text = s.string();
  auto set = ConstrainProblem::make({Constraint{t, number}, Constraint{t, text}, Constraint{number, text}});
  EXPECT_FALSE(set->resolve(s.ctx, false, {t}).solved);
  ConstraintResult coerced = set->resolve(s.ctx, true, {t});
  ASSERT_TRUE(coerced.solved);
  EXPECT_TRUE(coerced.warnings.empty());
  ASSERT_EQ(coerced.coercions.size(), 1u);
  EXPECT_EQ(coerced.coercions.front()->message(), "Auto-Coercing type from: `String` to: `Number`.");
  EXPECT_TRUE(ConstrainProblem::make({Constraint{number, number}})->resolve(s.ctx, true, {}).coercions.empty());
}

// A problem for `ConstrainProblem::resolve`: its constraints, the known solutions, the parameters
// to resolve.
struct Problem {
  std::vector<Constraint> constraints;
  Substitution known;
  std::vector<const TypeParameter*> toResolve;
};

// Twenty parameters P0..P19 bound to String and Number in turn, every third one from above; with
// `repeatLast` the last constraint binds P0 again.
Problem twentyParameters(Solver& s, bool repeatLast) {
  Problem problem;
  std::vector<const TypeParameter*> parameters;
  for (int i = 0; i < 20; ++i) parameters.push_back(s.param(("P" + std::to_string(i)).c_str()));
  if (repeatLast) parameters.back() = parameters.front();
  for (int i = 0; i < 20; ++i) {
    const CorvType* actual = i % 2 ? s.number() : s.string();
    problem.constraints.push_back(
        Constraint{parameters[i], actual, i % 3 == 0 ? ConstraintKind::Top : ConstraintKind::Assignment});
  }
  return problem;
}

// Problems whose constraints each bind a parameter of their own are answered in one pass; the
// neighbours of that form (a parameter bound twice or known already, an actual holding a parameter,
// a parameter solved to another) go through the rounds. Both answer in the rounds' order: each
// round's solution before the earlier ones, the known solutions last.
TEST(ConstraintSolverTest, ParametersBoundOnceAndTheirNeighboursSolveInRoundOrder) {
  struct Case {
    const char* name;
    Problem (*make)(Solver&);
    std::string answer;
  };
  // The answer of a failed solve: the mismatch of the pair, at no place.
  auto mismatch = [](const char* expected, const char* actual) {
    return "ErrorResult(List((CorvLocation([index: 0, line: 0, column: 0],[index: 0, line: 0, column: 0],anonymous),"
           "TypeMismatch(" + std::string(expected) + "," + actual + ",))))";
  };
  const Case cases[] = {
      {"each its own, kinds and Nothing sorting them",
       [](Solver& s) {
         return Problem{{Constraint{s.param("T"), s.string(), ConstraintKind::Top},
                         Constraint{s.param("U"), s.arena.make<NothingType>()},
                         Constraint{s.param("V"), s.array(s.number())},
                         Constraint{s.param("W"), s.number(), ConstraintKind::Bottom}},
                        {},
                        {}};
       },
       "SolutionResult(Substitution(Map(W -> Number, T -> String, U -> Nothing, V -> Array<Number>)),List())"},
      {"each its own after known solutions",
       [](Solver& s) {
         const auto* known = s.param("K");
         return Problem{{Constraint{s.param("T"), s.string()}, Constraint{s.param("U"), s.number()}},
                        Substitution({{known, s.arena.make<BooleanType>()}}),
                        {}};
       },
       "SolutionResult(Substitution(Map(U -> Number, T -> String, K -> Boolean)),List())"},
      {"twenty of their own", [](Solver& s) { return twentyParameters(s, false); },
       "SolutionResult(Substitution(Map(P18 -> String, P15 -> Number, P12 -> String, P9 -> Number, P6 -> String, "
       "P3 -> Number, P0 -> String, P19 -> Number, P17 -> Number, P16 -> String, P14 -> String, P13 -> Number, "
       "P11 -> Number, P10 -> String, P8 -> String, P7 -> Number, P5 -> Number, P4 -> String, P2 -> String, "
       "P1 -> Number)),List())"},
      {"twenty, the first bound again last", [](Solver& s) { return twentyParameters(s, true); },
       mismatch("Number", "String")},
      {"one parameter bound twice",
       [](Solver& s) {
         const auto* t = s.param("T");
         return Problem{{Constraint{t, s.string()}, Constraint{t, s.number()}}, {}, {}};
       },
       mismatch("String", "Number")},
      {"a parameter known already",
       [](Solver& s) {
         const auto* t = s.param("T");
         return Problem{{Constraint{t, s.string()}, Constraint{s.param("U"), s.number()}},
                        Substitution({{t, s.number()}}),
                        {}};
       },
       mismatch("Number", "String")},
      {"an actual holding another's parameter",
       [](Solver& s) {
         const auto* u = s.param("U");
         return Problem{{Constraint{s.param("T"), s.array(u)}, Constraint{u, s.string()}}, {}, {}};
       },
       "SolutionResult(Substitution(Map(T -> Array<String>, U -> String)),List())"},
      {"a parameter solved to another to be resolved",
       [](Solver& s) {
         const auto* t = s.param("T");
         const auto* u = s.param("U");
         return Problem{{Constraint{t, u}, Constraint{s.param("V"), s.string()}}, {}, {u}};
       },
       "SolutionResult(Substitution(Map(U -> T, T -> U, V -> String)),List())"},
  };
  for (const auto& c : cases) {
    Solver s;
    Problem problem = c.make(s);
    ConstraintResult result =
        ConstrainProblem::make(problem.constraints)->resolve(s.ctx, false, problem.toResolve, problem.known);
    EXPECT_EQ(result.toString(), c.answer) << c.name;
  }
}

// A substitution answers each parameter's first entry, whether it searches its list (a few
// entries) or its copy sorted by parameter (many); a parameter without entry has none.
TEST(ConstraintSolverTest, ASubstitutionOfFewOrManyEntriesAnswersEachParametersFirst) {
  for (const int size : {3, 16, 17, 40}) {
    Solver s;
    std::vector<const TypeParameter*> parameters;
    std::vector<Substitution::Entry> entries;
    for (int i = 0; i < size; ++i) {
      parameters.push_back(s.param(("T" + std::to_string(i)).c_str()));
      entries.emplace_back(parameters.back(), i % 2 ? s.number() : s.string());
    }
    // The first parameter again, last: its first entry still answers.
    entries.emplace_back(parameters.front(), s.array(s.string()));
    const Substitution substitution(entries);
    for (int i = 0; i < size; ++i) {
      EXPECT_EQ(substitution.solutionFor(*parameters[i]), entries[i].second) << size << " T" << i;
    }
    EXPECT_EQ(substitution.solutionFor(*s.param("T0")), nullptr) << size;
    EXPECT_EQ(substitution.solutions().size(), entries.size());
    EXPECT_EQ(substitution.apply(s.ctx, *s.array(parameters.back()))->toString(false, false),
              size % 2 ? "Array<String>" : "Array<Number>")
        << size;
  }
}

TEST(ConstraintSolverTest, SubstitutionsApplyComposeAndUpdate) {
  Solver s;
  const auto* t = s.param("T");
  const auto* u = s.param("U");
  Substitution chain({{t, u}, {u, s.string()}});
  EXPECT_EQ(chain.apply(s.ctx, *t), u);
  Substitution swap({{t, u}, {u, t}});
  EXPECT_EQ(swap.apply(s.ctx, *t), u);
  EXPECT_EQ(swap.apply(s.ctx, *u), t);
  Substitution nested({{t, s.array(u)}, {u, s.string()}});
  EXPECT_EQ(nested.apply(s.ctx, *t)->toString(false, false), "Array<String>");
  const CorvType* plain = s.array(s.string());
  EXPECT_EQ(nested.apply(s.ctx, *plain), plain);
  // A parameter equal in name but another object is not replaced.
  const auto* other = s.param("T");
  EXPECT_EQ(chain.apply(s.ctx, *other), other);

  Substitution mine({{t, s.number()}, {u, t}});
  Substitution theirs({{t, s.string()}});
  EXPECT_EQ(mine.compose(s.ctx, theirs).toString(), "Substitution(Map(U -> String, T -> String))");
  auto updated = Substitution({{u, s.string()}}).update(s.ctx, {Constraint{t, u, ConstraintKind::Top}});
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].toString(), "T < String");
  EXPECT_EQ(Substitution().toString(), "Substitution(Map())");

  auto grouped = groupByExpected(ConstrainProblem::make({Constraint{t, s.string()}, Constraint{u, s.number()},
                                                         Constraint{t, s.arena.make<BooleanType>()},
                                                         Constraint{t, s.number(), ConstraintKind::Top}}),
                                 s.ctx);
  EXPECT_EQ(grouped->toString(), "ConstrainProblem{\n\tT = String | Boolean,\n\tU = Number,\n\tT < Number\n})");
}

// A key pattern's solution is put in as a key: one that names keys stays as it is, one that names
// none (Any, an object, a union with null) makes the keys any key; a written key of such a type is
// left as written, and so is a value of it.
TEST(ConstraintSolverTest, AKeyPatternsSolutionIsAKey) {
  Solver s;
  const auto* r = s.param("R");
  auto pattern = [&](const CorvType* key, const CorvType* value) -> const CorvType* {
    return s.arena.make<ObjectType>(Properties{KeyValuePairType::make(s.arena, key, value)}, true, false);
  };
  struct Case {
    const CorvType* solution;
    const char* answer;
  };
  const Case cases[] = {
      {s.string(), "{| String: Array<Any> |}"},
      {s.arena.make<StringType>("a"), "{| \"a\": Array<Any> |}"},
      {s.number(), "{| Number: Array<Any> |}"},
      {s.param("U"), "{| U: Array<Any> |}"},
      {s.arena.make<AnyType>(), "{| _: Array<Any> |}"},
      {s.arena.make<ObjectType>(), "{| _: Array<Any> |}"},
      {s.either({s.string(), s.arena.make<NullType>()}), "{| _: Array<Any> |}"},
  };
  for (const auto& c : cases) {
    Substitution solved({{r, c.solution}});
    EXPECT_EQ(solved.apply(s.ctx, *pattern(r, s.array(s.arena.make<AnyType>())))->toString(false, false), c.answer)
        << c.solution->toString();
  }
  Substitution any({{r, s.arena.make<AnyType>()}});
  const CorvType* written = pattern(s.arena.make<AnyType>(), r);
  EXPECT_EQ(any.apply(s.ctx, *written)->toString(false, false), "{| Any: Any |}");
  EXPECT_EQ(any.apply(s.ctx, *s.array(r))->toString(false, false), "Array<Any>");
}

// Each property of an actual object pairs with the first expected property it fits, in the
// expected list's order, however long the lists: a property of another name never takes it, a
// pattern or default property before its named one does.
TEST(ConstraintSolverTest, AnObjectsPropertiesPairWithTheFirstExpectedPropertyTheyFit) {
  Solver s;
  auto named = [&](const std::string& name, const CorvType* value) {
    return KeyValuePairType::make(s.arena, s.arena.make<KeyType>(s.arena.make<NameType>(parser::QName{name})), value);
  };
  const TypeParameter* a = s.param("A");
  const TypeParameter* b = s.param("B");
  const TypeParameter* d = s.param("D");
  const TypeParameter* k = s.param("K");
  const TypeParameter* v = s.param("V");
  for (const TypeParameter* parameter : {a, b, d, k, v}) s.called.insert(parameter);
  for (const int pads : {0, 20}) {
    Properties expected{named("x", a)};
    Properties actual;
    for (int i = 0; i < pads; ++i) {
      expected.push_back(named("p" + std::to_string(i), s.number()));
      actual.push_back(named("p" + std::to_string(i), s.number()));
    }
    // A second x, a pattern, then a y: x fits the first x, y and z the pattern.
    expected.push_back(named("x", d));
    expected.push_back(KeyValuePairType::make(s.arena, k, v));
    expected.push_back(named("y", b));
    actual.push_back(named("z", s.arena.make<BooleanType>()));
    actual.push_back(named("x", s.string()));
    actual.push_back(named("y", s.arena.make<BooleanType>()));
    const auto* wanted = s.arena.make<ObjectType>(expected);
    EXPECT_EQ(s.solve(wanted, s.arena.make<ObjectType>(actual), {a, b, d, k, v}),
              "SolutionResult(Substitution(Map(A -> String, V -> Boolean, K -> Key | Key)),List())")
        << pads << " more properties";
  }
}

}  // namespace
}  // namespace corvane::ts
