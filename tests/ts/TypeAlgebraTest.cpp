/*
 * Exercises TypeHelper, the algebra of types: intersection under two rule sets, union,
 * subtraction, widening, simplification and property selection. Types come from small headers
 * parsed by the fixture or are built straight in an arena, and results are mostly compared as
 * printed text, or by address where identity matters. Fixed cases state the rules row by row; the
 * randomized tests hold a fast path against the same answer worked out one member at a time; a
 * last group feeds recursive aliases and mostly asks that each operation ends. Results point into
 * the arena their helper was given, so that arena must outlive them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ts/TypeCoercer.h"
#include "ts/TypeFixture.h"
#include "ts/MemberCoverIndex.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

// The intersection and union tables: the header declares L and R (intersection) or the members
// M1, M2, M3 (unify).
TEST(TypeAlgebraTest, IntersectionsFollowTheRulesInOrder) {
  struct Case {
    const char* left;
    const char* right;
    const char* expected;
  };
  // Some rows show how a result is chosen. 1.0 and 1 meet by value, not by spelling, and print as
  // 1. Arrays meet by element and stay arrays: String and Number elements give Array<Nothing>, not
  // Nothing. Of String | Number with Number | Boolean, one of the four pairs survives, Number.
  // Functions with matching parameters keep the narrower one and join their results, so Any
  // narrows to String and the result is Number | String.
  const Case cases[] = {
      {"String", "Any", "String"},
      {"Nothing", "Any", "Nothing"},
      {"Any", "Number", "Number"},
      {"\"a\"", "\"a\"", "\"a\""},
      {"\"a\"", "\"b\"", "Nothing"},
      {"\"a\"", "String", "\"a\""},
      {"1.0", "1", "1"},
      {"true", "false", "Nothing"},
      {"String", "Number", "Nothing"},
      {"Array<String>", "Array<Number>", "Array<Nothing>"},
      {"{a: String}", "{b: Number}", "{a: String, b: Number}"},
      {"{b: String}", "{a: Number, b: String}", "{a: Number, b*: String}"},
      {"{| a: String |}", "{a: String}", "{ a*: String }"},
      {"String | Number", "Number | Boolean", "Number"},
      {"(a: String) -> Number", "(b: Any) -> String", "(a: String) -> Number | String"},
      {"(a: String) -> Number", "(a: Number) -> Number", "Nothing"},
      {"Date", "Date", "Date"},
      {"Date", "Time", "Nothing"},
  };
  for (const auto& c : cases) {
    TypeScript script(std::string("type L = ") + c.left + "\ntype R = " + c.right);
    TypeHelper helper(script.resolver->typeArena());
    TypeArena& arena = script.resolver->typeArena();
    // Both sides are cloned into the arena the helper works in, so the operation gets copies and
    // not the declared types themselves.
    const CorvType* result =
        helper.resolveIntersection(Types{script.declared("L").cloneType(arena), script.declared("R").cloneType(arena)});
    EXPECT_EQ(result->toString(false, false), c.expected) << c.left << " & " << c.right;
  }
}

// A long union (of literals, of aliases of literals and of their unions, of other members) meets a
// type as its members met it one by one, and is subtracted as they are one after another: the
// pairs of literals alone that differ, which meet in Nothing and subtract nothing, are left out.
TEST(TypeAlgebraTest, ALongUnionOfLiteralsMeetsAndIsSubtractedAsItsMembersOneByOne) {
  // The seed is fixed, so a failing round comes back on the next run; the generated header is
  // printed with the failure.
  std::mt19937 random(136);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // The order matters, as the callers pick from a prefix: the first eight are literals, the ninth
  // is String, then Number and Nothing. pick(8) gives a literal, pick(9) may also give String,
  // pick(11) anything.
  const char* const leaves[] = {"\"a\"", "\"b\"", "\"c\"", "1", "1.0", "2", "true", "false", "String", "Number", "Nothing"};
  // A quarter of the members are aliases, a quarter unions of two literals, and half single
  // leaves. Those leaves are literals three times out of four and otherwise drawn from the whole
  // list, so covering types such as String appear but do not swallow each round.
  auto member = [&](int aliases) -> std::string {
    switch (pick(4)) {
      case 0: return "A" + std::to_string(pick(static_cast<std::size_t>(aliases)));
      case 1: return std::string("(") + leaves[pick(8)] + " | " + leaves[pick(8)] + ")";
      default: return leaves[pick(pick(4) == 0 ? 11 : 8)];
    }
  };
  for (int round = 0; round < 60; ++round) {
    constexpr int kAliases = 12;
    std::string text;
    for (int i = 0; i < kAliases; ++i) {
      // Each alias is a literal or String, and about a third are a union of two such leaves, so a
      // reference may hide one member or several.
      text += "type A" + std::to_string(i) + " = " + leaves[pick(9)];
      if (pick(3) == 0) text += std::string(" | ") + leaves[pick(9)];
      text += "\n";
    }
    for (const char* name : {"R", "L"}) {
      // R has 17 to 46 written members and L has 1 to 30. R must be long enough to remain a union,
      // which the assertion below needs, while L may be a single member.
      const std::size_t count = std::string(name) == "R" ? 17 + pick(30) : 1 + pick(30);
      text += std::string("type ") + name + " = " + member(kAliases);
      for (std::size_t i = 1; i < count; ++i) text += " | " + member(kAliases);
      text += "\n";
    }
    TypeScript script(text);
    TypeHelper helper(script.resolver->typeArena());
    const CorvType& left = script.declared("L");
    const auto* right = script.declared("R").as<UnionType>();
    ASSERT_TRUE(right) << text;
    // Runs the same comparison under both rule sets, since each has its own entry point.
    for (bool algebraic : {true, false}) {
      Types pairs;
      // An L of one member is not a union, so it is wrapped in a list to let the loops treat both
      // shapes alike.
      const Types ls = left.is<UnionType>() ? left.as<UnionType>()->of() : Types{&left};
      // The reference answer: each member of L meets each member of R, L in the outer loop. The
      // order has to be kept, because unify keeps the order of its members and the texts are
      // compared.
      for (const CorvType* a : ls) {
        for (const CorvType* b : right->of()) {
          pairs.push_back(algebraic ? helper.resolveAlgebraicIntersection(*a, *b) : helper.resolveIntersection(*a, *b));
        }
      }
      const CorvType* expected = helper.unify(pairs);
      const CorvType* met = algebraic ? helper.resolveAlgebraicIntersection(left, *right) : helper.resolveIntersection(left, *right);
      EXPECT_EQ(met->toString(false, false), expected->toString(false, false)) << text;
      // Two types are disjoint exactly when their pairs come to Nothing, so the quick test must
      // agree with the full intersection.
      EXPECT_EQ(helper.areDisjointTypes(left, *right), expected->is<NothingType>()) << text;
    }
    // Subtracting a union means subtracting its members in turn from what is left. For String |
    // Null | Number minus String | Null, the first two left members end as Nothing, which unify
    // drops, and Number remains.
    Types rest;
    for (const CorvType* from : left.is<UnionType>() ? left.as<UnionType>()->of() : Types{&left}) {
      const CorvType* running = from;
      for (const CorvType* member : right->of()) running = helper.subtractType(*running, *member);
      rest.push_back(running);
    }
    EXPECT_EQ(helper.subtractType(left, *right)->toString(false, false), helper.unify(rest)->toString(false, false))
        << text;
  }
}

TEST(TypeAlgebraTest, RecursiveReferencesIntersectOncePerPair) {
  TypeScript script("type A = {n?: A, v: String}\ntype B = {n?: B, w: Number}\ntype X = Y\ntype Y = X");
  TypeHelper helper(script.resolver->typeArena());
  // The value of n is A & B again, so the operation has to recognise a pair it is already working
  // on. The three properties are n, v and w, with n merged from both sides.
  const CorvType* both = helper.resolveIntersection(Types{&script.declared("A"), &script.declared("B")});
  ASSERT_TRUE(both->is<ObjectType>());
  EXPECT_EQ(both->as<ObjectType>()->properties().size(), 3u);
  // X and Y only name each other and never reach a type, so there is nothing to intersect and the
  // pair stays an unresolved intersection.
  const CorvType* cyclic = helper.resolveIntersection(Types{&script.declared("X"), &script.declared("X")});
  EXPECT_TRUE(cyclic->is<IntersectionType>());
}

TEST(TypeAlgebraTest, UnifyFlattensAndKeepsTheLastOfCoveringMembers) {
  TypeArena arena;
  TypeHelper helper(arena);
  const auto* string = arena.make<StringType>();
  const auto* number = arena.make<NumberType>();
  // An empty list gives Any. Nothing is dropped from a list, and a sole survivor is returned as
  // the same object, not wrapped in a union. A single Any absorbs the others.
  EXPECT_TRUE(helper.unify({})->is<AnyType>());
  EXPECT_EQ(helper.unify({string, arena.make<NothingType>()}), string);
  EXPECT_TRUE(helper.unify({string, arena.make<AnyType>(), number})->is<AnyType>());
  // The nested union is flattened to "a", Number, String. The later String covers "a", which goes,
  // and the order of the rest is kept.
  EXPECT_EQ(helper.unify({arena.make<StringType>("a"), arena.make<UnionType>(Types{number, string})})->toString(false, false),
            "Number | String");
  EXPECT_EQ(helper.simplify(*arena.make<ArrayType>(arena.make<UnionType>(Types{string, arena.make<UnionType>(Types{number})})))
                ->toString(false, false),
            "Array<String | Number>");
}

// A union unify made, or a copy of one, is its own unification and simplification while nothing
// marks it; a marked one unifies to a new union of its members; a union made otherwise goes
// through the flattening and the deduplication again.
TEST(TypeAlgebraTest, AUnionUnifyMadeStandsForItsOwnUnificationUntilMarked) {
  TypeArena arena;
  TypeHelper helper(arena);
  const auto* string = arena.make<StringType>();
  const auto* number = arena.make<NumberType>();
  // The literal is covered by String, so two members are left and the result is a real union, as
  // the checks below need.
  const CorvType* unified = helper.unify({arena.make<StringType>("a"), number, string});
  ASSERT_TRUE(unified->is<UnionType>());
  // The checks compare addresses: no new union may be made for one that has already been through
  // unify, and the copy below is likewise returned as itself.
  EXPECT_EQ(helper.unify({unified}), unified);
  EXPECT_EQ(helper.simplifyUnions(*unified), unified);
  const CorvType* copy = CorvTypeCloneHelper::copy(arena, *unified);
  EXPECT_EQ(helper.unify({copy}), copy);

  // Made directly, so nobody has removed covered members yet; if it were taken as finished, "a"
  // would survive beside String.
  const auto* written = arena.make<UnionType>(Types{arena.make<StringType>("a"), string});
  EXPECT_EQ(helper.unify({written}), string);

  // The cast lets the test put a label on a result that unify hands out as const; the object
  // itself was made in the arena.
  CorvType* marked = const_cast<CorvType*>(helper.unify({number, string}));
  marked->label(std::string("Named"));
  // Returning the labelled union itself would carry the name "Named" over to a result that is only
  // its members joined. The new union must come without the label and be its own unification in
  // turn.
  for (const CorvType* again : {helper.unify({marked}), helper.simplifyUnions(*marked)}) {
    EXPECT_NE(again, marked);
    EXPECT_FALSE(again->storedLabel());
    EXPECT_EQ(again->toString(false, false), "Number | String");
    EXPECT_EQ(helper.unify({again}), again);
  }
}

// A list that holds a unified union again later (itself or a copy placed elsewhere), among other
// members, unifies to what the deduplication of all the members inlined keeps, member by member.
TEST(TypeAlgebraTest, AUnionRepeatedInAUnifyCountsOnceAsTheDeduplicationWould) {
  TypeArena arena;
  TypeHelper helper(arena);
  std::mt19937 random(136);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // One short and one long union, as a repeated union may be handled differently from its members
  // taken one by one.
  for (std::size_t width : {3u, 40u}) {
    Types literals;
    for (std::size_t i = 0; i < width; ++i) literals.push_back(arena.make<StringType>("v" + std::to_string(i)));
    const CorvType* unified = helper.unify(literals);
    ASSERT_TRUE(unified->as<UnionType>() && unified->as<UnionType>()->unified());
    // The extra members are an object taken from the union itself, an equal literal in a separate
    // object, a plain String that covers the literals, and a Number unrelated to them. "v1" is in
    // both widths, which start from "v0".
    const CorvType* others[] = {literals[pick(width)], arena.make<StringType>("v1"), arena.make<StringType>(),
                                arena.make<NumberType>()};
    for (int round = 0; round < 40; ++round) {
      Types list;
      // Two to seven items, so the unified union often occurs more than once, as itself or as a
      // copy.
      const std::size_t items = 2 + pick(6);
      for (std::size_t i = 0; i < items; ++i) {
        switch (pick(3)) {
          case 0: list.push_back(unified); break;
          case 1: list.push_back(CorvTypeCloneHelper::copy(arena, *unified)); break;
          default: list.push_back(others[pick(4)]);
        }
      }
      // The reference answer flattens the list first and removes covered members afterwards, with
      // no knowledge of repeated unions.
      const Types expected = helper.dedupTypes(TypeHelper::inlineUnionTypes(list));
      const CorvType* answer = helper.unify(list);
      const auto* members = answer->as<UnionType>();
      // When one member is left, unify returns it bare, so it is wrapped for the comparison. The
      // lists hold pointers: among equal literals the same object must survive, not merely the
      // same text.
      EXPECT_EQ(members ? members->of() : Types{answer}, expected) << round;
    }
  }
}

TEST(TypeAlgebraTest, MergedPropertiesSortByLocaleFreeLowerCase) {
  TypeScript script("type L = {b: String, \"İx\": Number, A: Boolean}\ntype R = {a: String}");
  TypeHelper helper(script.resolver->typeArena());
  const auto* l = script.declared("L").as<ObjectType>();
  const auto* r = script.declared("R").as<ObjectType>();
  std::string keys;
  // Case is ignored for the order but not for identity: A and a are different keys and stay two
  // properties, next to each other and before b.
  for (const auto* property : helper.intersectProperties(l->properties(), r->properties())) {
    keys += property->getKeyName() + ",";
  }
  EXPECT_EQ(keys, "A,a,b,İx,");
}

// Two declared types of a header, each a copy owned by the test's arena.
struct Pair {
  // The script is declared first because members are initialized in this order and both copies are
  // made in its arena. The pointers stay usable only as long as the Pair lives.
  TypeScript script;
  const CorvType* l;
  const CorvType* r;
  Pair(const std::string& left, const std::string& right)
      : script("type L = " + left + "\ntype R = " + right),
        l(script.declared("L").cloneType(script.resolver->typeArena())),
        r(script.declared("R").cloneType(script.resolver->typeArena())) {}
  TypeArena& arena() { return script.resolver->typeArena(); }
};

// Accepts null and prints it as "none", so a lookup that found nothing shows up as a readable
// mismatch.
std::string text(const CorvType* type) { return type ? type->toString(false, false) : "none"; }

TEST(TypeAlgebraTest, AlgebraicIntersectionPairsPropertiesWithTheOtherSidesDefault) {
  struct Case {
    const char* left;
    const char* right;
    const char* expected;
  };
  // A property missing on one side meets that side's default: Any for an open object, Nothing for
  // a closed one. So {| a: String |} with a required b gives Nothing as a whole, while an optional
  // b stays as b?: Nothing, since the property may simply be absent. The same split decides {a:
  // String} & {a: Number} against the version with a? on both sides. Attributes follow the pattern
  // in the last rows.
  const Case cases[] = {
      {"{| a: String |}", "{| a: String |}", "{| a: String |}"},
      {"{| a: String |}", "{a: String}", "{| a: String |}"},
      {"{a: String}", "{b: Number}", "{a: String, b: Number}"},
      {"{| a: String |}", "{b: Number}", "Nothing"},
      {"{| a: String |}", "{b?: Number}", "{|a: String, b?: Nothing|}"},
      {"{a: String}", "{a: Number}", "Nothing"},
      {"{a?: String}", "{a?: Number}", "{ a?: Nothing }"},
      {"{a: \"x\" | Number}", "{a: String}", "{ a: \"x\" }"},
      {"Array<{a: String}>", "Array<{| b: Number |}>", "Array<Nothing>"},
      {"String", "Any", "String"},
      {"{ a @(x: String): Number }", "{ a @(x: \"v\"): Number }", "{ a @(x: \"v\"): Number }"},
      {"{ a @(x: String): Number }", "{ a @(x: Number): Number }", "Nothing"},
      {"{ a @(x: String): Number }", "{ a @(y?: Number): Number }", "{ a @(x: String, y?: Number): Number }"},
  };
  for (const auto& c : cases) {
    Pair pair(c.left, c.right);
    TypeHelper helper(pair.arena());
    EXPECT_EQ(text(helper.resolveAlgebraicIntersection(*pair.l, *pair.r)), c.expected) << c.left << " & " << c.right;
  }
}

// A run of objects in an intersection is intersected at once; the pairs of the fold, one member
// after the other, are what it must come to (L & M1 & M2 & M3, both rule sets).
TEST(TypeAlgebraTest, AnObjectRunIntersectsAsTheFoldPairByPair) {
  // The three members become M1, M2 and M3. Their order is part of the case.
  struct Case {
    const char* left;
    const char* members[3];
  };
  // In the third row the closed object meets a required b at the first step, which gives Nothing
  // under the algebraic rules and has to carry through the rest. Rows four and five hold the same
  // objects with the closed one at a different position.
  const Case cases[] = {
      {"{a: String}", {"{b: Number}", "{c: Boolean}", "{a: \"x\"}"}},
      {"{| a: String |}", {"{b?: Number}", "{a: String}", "{c?: String}"}},
      {"{| a: String |}", {"{b: Number}", "{a: String}", "{c?: String}"}},
      {"{a: String}", {"{| a: String, b: Number |}", "{b: Number}", "{c?: Number}"}},
      {"{a: String}", {"{b: Number}", "{| a: String, b: Number |}", "{c?: Number}"}},
      {"{a?: String}", {"{a?: Number}", "{b: String}", "{c: String}"}},
      {"{a: String}", {"{a: Number}", "{b: String}", "{c: String}"}},
      {"{a: {x: String}}", {"{b: Number}", "{a: {y: Number}}", "{c: String}"}},
      {"{a: String | Number, b?: String}", {"{b: String}", "{a: Number}", "{b: \"k\"}"}},
      {"{a: String}", {"{b: Number}", "{ c @(x: String): Number }", "{d: String}"}},
  };
  for (const auto& c : cases) {
    TypeScript script(std::string("type L = ") + c.left + "\ntype M1 = " + c.members[0] + "\ntype M2 = " +
                      c.members[1] + "\ntype M3 = " + c.members[2]);
    TypeArena& arena = script.resolver->typeArena();
    TypeHelper helper(arena);
    Types all{script.declared("L").cloneType(arena)};
    for (const char* name : {"M1", "M2", "M3"}) all.push_back(script.declared(name).cloneType(arena));
    // The algebraic call takes L against one intersection holding the other three, whereas the
    // plain call below takes all four as a list, so the two runs are reached through different
    // inputs.
    const auto* members = arena.make<IntersectionType>(Types(all.begin() + 1, all.end()));
    const CorvType* algebraic = all.front();
    const CorvType* plain = all.front();
    // The fold goes from left to right and keeps one running result for each rule set.
    for (std::size_t i = 1; i < all.size(); ++i) {
      algebraic = helper.resolveAlgebraicIntersection(*algebraic, *all[i]);
      plain = helper.resolveIntersection(*plain, *all[i]);
    }
    EXPECT_EQ(text(helper.resolveAlgebraicIntersection(*all.front(), *members)), text(algebraic)) << c.left;
    EXPECT_EQ(text(helper.resolveIntersection(all)), text(plain)) << c.left;
  }
}

// The structure of a type: each part's text, label and optional mark, a union's members as one
// list however its unions nest.
std::string structure(const CorvType& type) {
  // A part without a label prints "-", so a missing label and a changed one both alter the text.
  std::string made = type.toString(false, false) + "|" + type.label().value_or("-") + "|" +
                     std::to_string(type.isOptional());
  if (const auto* union_ = type.as<UnionType>()) {
    // Union members are walked through the flattened list and the function returns before the
    // general walk, which would otherwise record how the unions nest.
    for (const CorvType* member : TypeHelper::inlineUnionTypes(union_->of())) made += "(" + structure(*member) + ")";
    return made;
  }
  // The recursion has no guard against cycles. It fits the types of the test below, which are
  // built from the leaves up and hold no references.
  forEachChild(type, [&](const CorvType& child) { made += "(" + structure(child) + ")"; });
  return made;
}

// A union of many objects whose properties take literals, values without literal, Any, Nothing, a
// union, an object or a property another member lacks merges its objects as unifying each with the
// merge of those before it does, each property's values in one union (no union of values nested in
// another, one a step).
TEST(TypeAlgebraTest, AUnionsObjectsMergeAsTheFoldOneByOne) {
  TypeArena arena;
  TypeHelper helper(arena);
  std::mt19937 random(131);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Seven of the twelve outcomes are literals drawn from a small set, so the same value often
  // returns in another object and has to be recognised as a duplicate. The other five are types
  // without a literal, Any and Nothing among them.
  auto leaf = [&]() -> const CorvType* {
    switch (pick(12)) {
      case 0: return arena.make<StringType>();
      case 1: return arena.make<NumberType>();
      case 2: return arena.make<AnyType>();
      case 3: return arena.make<NothingType>();
      case 4: return arena.make<NullType>();
      case 5: return arena.make<BooleanType>(std::optional<bool>(pick(2) == 0));
      case 6:
      case 7: return arena.make<StringType>(std::optional<std::string>(pick(2) ? "a" : "b"));
      default: return arena.make<NumberType>(std::optional<std::string>(std::to_string(pick(6))));
    }
  };
  const std::vector<std::string> names = {"a", "b", "c"};
  auto object = [&]() {
    Properties properties;
    const std::size_t count = 1 + pick(3);
    for (std::size_t i = 0; i < count; ++i) {
      const CorvType* value = leaf();
      // One value in ten becomes a union, and one in ten is then replaced by an object with a
      // property x, which makes the merge go down a level.
      if (pick(10) == 0) value = arena.make<UnionType>(Types{leaf(), leaf()});
      if (pick(10) == 0) {
        const CorvType* inner = pick(3) == 0 ? arena.make<UnionType>(Types{leaf(), leaf()}) : leaf();
        value = arena.make<ObjectType>(
            Properties{arena.make<KeyValuePairType>(arena.make<KeyType>(arena.make<NameType>(parser::QName{"x"})), inner)});
      }
      // Names normally follow the position, so two properties are a and b. One time in eight the
      // name is drawn freely, which can give the same name twice in an object or a different
      // order.
      const std::string& name = names[pick(8) == 0 ? pick(names.size()) : i];
      properties.push_back(arena.make<KeyValuePairType>(arena.make<KeyType>(arena.make<NameType>(parser::QName{name})),
                                                        value, pick(10) == 0));
    }
    return arena.make<ObjectType>(std::move(properties), pick(10) == 0);
  };
  for (int list = 0; list < 200; ++list) {
    Types members;
    // Lists run from 2 to 61 objects, so both short and long unions of values come up.
    const std::size_t count = 2 + pick(60);
    while (members.size() < count) members.push_back(object());
    // One recursion guard serves the whole fold of a list, and each list starts with a fresh one.
    auto guard = helper.createRecursionDetector();
    const ObjectType* folded = members.front()->as<ObjectType>();
    for (std::size_t k = 1; k < members.size(); ++k) {
      // The new member is passed first and the result so far second. This order shows in the
      // outcome: {a: String} | {a: Number} becomes { a: Number | String }.
      folded = helper.unifyProperties(*members[k]->as<ObjectType>(), *folded, guard);
    }
    const CorvType* merged = helper.resolveUnion(*arena.make<UnionType>(members));
    // Compares structure and not text alone, so labels and optional marks lost in the merge are
    // noticed. The assertion also protects the loop below, which takes the result to be an object.
    ASSERT_EQ(structure(*merged), structure(*folded)) << "list " << list;
    for (const KeyValuePairType* property : merged->as<ObjectType>()->properties()) {
      // A long union of values is one flat union; a short one stays as the fold makes it.
      const auto* values = property->value()->as<UnionType>();
      // Beyond kComparedPairwise values, flattening the union must change nothing, which means no
      // member is itself a union. At or below that number nesting is accepted.
      if (values && TypeHelper::inlineUnionTypes(values->of()).size() > kComparedPairwise) {
        EXPECT_EQ(TypeHelper::inlineUnionTypes(values->of()), values->of()) << "list " << list;
      }
    }
  }
}

TEST(TypeAlgebraTest, TypeParametersIntersectAsTheUnresolvedPairUnlessTheirBoundsCannotMeet) {
  TypeArena arena;
  TypeHelper helper(arena);
  const auto* string = arena.make<StringType>();
  // Three kinds of parameter: bounded by Number, bounded by Any, and without a bound. Only a bound
  // that cannot meet the other side settles the result; N <: Number with String is Nothing, while
  // the other two stay as written pairs.
  const auto* number = arena.make<TypeParameter>("N", arena.make<NumberType>());
  const auto* any = arena.make<TypeParameter>("A", arena.make<AnyType>());
  const auto* free = arena.make<TypeParameter>("F");
  EXPECT_TRUE(helper.resolveIntersection(*number, *string)->is<NothingType>());
  EXPECT_EQ(text(helper.resolveIntersection(*any, *string)), "A <: Any & String");
  EXPECT_EQ(text(helper.resolveIntersection(*free, *string)), "F & String");
  EXPECT_EQ(text(helper.resolveIntersection(*free, *number)), "F & N <: Number");
  EXPECT_TRUE(helper.resolveIntersection(*arena.make<TypeParameter>("S", string), *number)->is<NothingType>());
  // The inner String & String is flattened into the outer list and its repeated member counted
  // once.
  EXPECT_EQ(text(helper.resolveIntersection(Types{any, arena.make<IntersectionType>(Types{string, string})})),
            "A <: Any & String");
}

TEST(TypeAlgebraTest, MatchAllPropertiesMarksNoDefaultOfAnArgument) {
  TypeScript script("type L = {a: String, _: Number}\ntype R = {b: Boolean}\ntype C = {| a: String |}");
  TypeHelper helper(script.resolver->typeArena());
  const auto& l = *script.declared("L").as<ObjectType>();
  const auto& r = *script.declared("R").as<ObjectType>();
  // Remembered before the call, as the test later asks whether the helper changed this very
  // object. Its declaration makes it required.
  const KeyValuePairType* leftDefault = l.properties()[1];
  ASSERT_FALSE(leftDefault->optional());
  // Three pairs result: a with the right side's implied default, L's own default with b, and the
  // pair of defaults. A default stands for properties that may be absent, so it appears as
  // optional, and since L stays in use afterwards that mark has to go on a copy.
  auto pairs = ObjectTypeHelper::matchAllProperties(helper, l.properties(), r.properties(), false, false);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].first, l.properties()[0]);
  EXPECT_EQ(text(pairs[0].second), "_?: Any");
  EXPECT_EQ(text(pairs[1].first), "_?: Number");
  EXPECT_EQ(pairs[1].second, r.properties()[0]);
  EXPECT_EQ(pairs[2].first, pairs[1].first);  // one optional copy stands for the default everywhere
  EXPECT_FALSE(leftDefault->optional());      // the object keeps its own required default
  EXPECT_NE(pairs[1].first, leftDefault);

  const auto& closed = *script.declared("C").as<ObjectType>();
  // The last two arguments tell whether the left and the right object are closed. With only the
  // right one closed, b meets Nothing, and a meets the Any of the open left side.
  auto open = ObjectTypeHelper::matchAllProperties(helper, r.properties(), closed.properties(), false, true);
  ASSERT_EQ(open.size(), 2u);  // neither side has a default of its own: no defaults pair
  EXPECT_EQ(text(open[0].second), "_?: Nothing");
  EXPECT_EQ(text(open[1].first), "_?: Any");
}

// Subtraction, top types and union resolution as data: (left, right) and the expected text.
TEST(TypeAlgebraTest, SubtractionTopTypesAndUnionResolution) {
  struct Case {
    const char* left;
    const char* right;
    const char* subtracted;  // L - R
  };
  // Boolean counts as true and false, so taking true away leaves false. An object shrinks only if
  // the removed values can be described by its one differing property: {a: String | Number} minus
  // {a: String} is { a: Number }. If the right side is closed against a property of the left, asks
  // for one the left lacks, or the left property may repeat, the left side is kept whole.
  const Case cases[] = {
      {"String | Number", "String", "Number"},
      {"String | Null | Number", "String | Null", "Number"},
      {"Boolean", "true", "false"},
      {"true", "true", "Nothing"},
      {"false", "true", "false"},
      {"Number", "true", "Number"},
      {"Boolean", "Boolean", "Nothing"},
      {"String", "Boolean", "String"},
      {"String", "Any", "Nothing"},
      {"{a: String | Number}", "{a: String}", "{ a: Number }"},
      {"{a: String}", "{a: String}", "Nothing"},
      {"{a: String | Number, b: Boolean}", "{| a: String |}", "{a: String | Number, b: Boolean}"},
      {"{a: String | Number}", "{a: String, b: Number}", "{ a: String | Number }"},
      {"{a*: String | Number}", "{a: String}", "{ a*: String | Number }"},
  };
  for (const auto& c : cases) {
    Pair pair(c.left, c.right);
    TypeHelper helper(pair.arena());
    EXPECT_EQ(text(helper.subtractType(*pair.l, *pair.r)), c.subtracted) << c.left << " - " << c.right;
  }

  struct Widening {
    const char* type;
    const char* top;
  };
  // Widening drops literals but does not tidy up: "a" | "b" becomes String | String, with both
  // members kept. A closed object turns open, yet the literal inside its property stays, whereas
  // the element of an array is widened.
  const Widening widenings[] = {
      {"{| a: \"x\" |}", "{ a: \"x\" }"},
      {"Array<1>", "Array<Number>"},
      {"\"a\" | \"b\"", "String | String"},
      {"true & Boolean", "Boolean & Boolean"},
  };
  for (const auto& w : widenings) {
    // The right type merely fills the second place of the Pair and takes no part.
    Pair pair(w.type, "Any");
    TypeHelper helper(pair.arena());
    EXPECT_EQ(text(helper.toTopType(*pair.l)), w.top) << w.type;
  }

  struct Union {
    const char* type;
    const char* resolved;
  };
  // Objects of a union merge into one even with other members between them, and the merged object
  // takes the place of the last: {a: String} | Number | {| a: Boolean |} gives Number first. A
  // property some of the objects lack becomes optional, as in {a?: String, b?: Number}, and the
  // merge reaches into array elements.
  const Union unions[] = {
      {"{a: String} | {b: Number}", "{a?: String, b?: Number}"},
      {"{a: String} | {a: Number}", "{ a: Number | String }"},  // later objects first
      {"{a: String} | Number", "{ a: String } | Number"},
      {"{a: String} | Number | {| a: Boolean |}", "Number | { a: Boolean | String }"},
      {"Array<{a: String} | {b?: Number}>", "Array<{a?: String, b?: Number}>"},
  };
  for (const auto& u : unions) {
    Pair pair(u.type, "Any");
    TypeHelper helper(pair.arena());
    EXPECT_EQ(text(helper.resolveUnion(*pair.l)), u.resolved) << u.type;
  }
}

TEST(TypeAlgebraTest, SimplifyingWalksAndPropertySelection) {
  TypeScript script(
      "type U = Array<String | String | Number>\ntype I = {a: String & Any}\n"
      "type O = {a: String, x#a: Number, b: Boolean} | {a: Null}\ntype X = Y\ntype Y = X | {a: String}\n"
      "ns x urn:x");
  TypeHelper helper(script.resolver->typeArena());
  EXPECT_EQ(text(helper.simplifyUnions(script.declared("U"))), "Array<String | Number>");
  EXPECT_EQ(text(helper.simplifyIntersections(script.declared("I"))), "{ a: String }");
  auto* bound = script.resolver->typeArena().make<TypeParameter>("T", script.resolver->typeArena().make<StringType>());
  auto* free = script.resolver->typeArena().make<TypeParameter>("U");
  // A bounded parameter is replaced by its bound and an unbounded one by Any, also inside another
  // type.
  EXPECT_EQ(text(helper.removeTypeParameters(*script.resolver->typeArena().make<ArrayType>(bound))), "Array<String>");
  EXPECT_EQ(text(helper.removeTypeParameters(*free)), "Any");

  // With the last flag of the name set, the namespace is ignored: a and x#a from the first object
  // and a from the second make three. With the flag off, x#a no longer matches and two remain.
  // Matches follow the order of the union's members, so the third is Null.
  const Properties all = helper.selectPropertyPairs(script.declared("O"), parser::QName{"a", std::nullopt, true});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(text(all[2]->value()), "Null");
  EXPECT_EQ(helper.selectPropertyPairs(script.declared("O"), parser::QName{"a", std::nullopt, false}).size(), 2u);
  // b exists in one member of the union and is still found, while a name that no member has gives
  // null.
  EXPECT_EQ(text(helper.selectProperty(script.declared("O"), "b")), "Boolean");
  EXPECT_EQ(helper.selectProperty(script.declared("O"), "c"), nullptr);
  // The bound of T is String, which has no properties, so the selection is empty rather than an
  // error.
  EXPECT_EQ(helper.selectPropertyPairs(*bound, parser::QName{"a", std::nullopt, true}).size(), 0u);
  // A cycle of references that meets an object on one branch selects from it and ends.
  EXPECT_FALSE(helper.selectPropertyPairs(script.declared("X"), parser::QName{"a", std::nullopt, true}).empty());
}

// Every walk of the algebra over a cycle of aliases and over recursive objects ends.
TEST(TypeAlgebraTest, RecursiveAliasesEndEveryWalk) {
  TypeScript script(
      "type X = Y\ntype Y = X\ntype L = {next: L | Null, v: String | Number}\ntype R = {next: R}\n"
      "type T = {children: Array<T>} | String");
  TypeHelper helper(script.resolver->typeArena());
  const CorvType& x = script.declared("X");
  const CorvType& l = script.declared("L");
  const CorvType& r = script.declared("R");
  const CorvType& t = script.declared("T");
  // The results are dropped on purpose: the point is that each call returns. A walk that failed to
  // notice a repeated reference would recurse without end instead of failing a comparison.
  for (const CorvType* type : {&x, &l, &t}) {
    helper.resolveUnion(*type);
    helper.simplifyUnions(*type);
    helper.simplifyIntersections(*type);
    helper.removeTypeParameters(*type);
    helper.toTopType(*type);
    // Subtraction and its reverse are both run, because the recursive alias may stand on either
    // side.
    helper.subtractType(*type, x);
    helper.subtractType(x, *type);
    helper.selectPropertyPairs(*type, parser::QName{"a", std::nullopt, true});
    helper.resolveAlgebraicIntersection(*type, *type);
    helper.resolveIntersection(*type, x);
  }
  // Subtracting a recursive object from another meets their pair again: it keeps the left side.
  const CorvType* rest = helper.subtractType(l, r);
  ASSERT_TRUE(rest->is<ObjectType>());
  // Both properties, next and v, are still there: R says nothing about v, and next leads back to
  // the pair being subtracted.
  EXPECT_EQ(rest->as<ObjectType>()->properties().size(), 2u);
  EXPECT_TRUE(helper.resolveAlgebraicIntersection(l, l)->is<ObjectType>());
}

// Aliases that stand for themselves through a selection or through an alias that gives its
// parameter back (the scope checks refuse them in a script): the intersections, the comparisons
// and the checks over them end.
TEST(TypeAlgebraTest, CyclesThroughSelectionsAndIdentityAliasesEndEveryRelation) {
  TypeScript script(
      "type A = B.x\ntype B = {x: A | String}\ntype Id<T> = T\ntype C = Id<C> | String\n"
      "type D = Id<E>\ntype E = Id<D> & String");
  TypeHelper helper(script.resolver->typeArena());
  const CorvType& string = *script.resolver->typeArena().make<StringType>();
  // Each name leads back to itself: A through the property x of B, C through Id, and D and E
  // through one another. B is an object and is reached through A.
  for (const char* name : {"A", "C", "D", "E"}) {
    SCOPED_TRACE(name);
    const CorvType& type = script.declared(name);
    EXPECT_FALSE(helper.areDisjointTypes(string, type));
    // For D this goes round: D is E, E is D & String, so the question comes back to String against
    // D. A pair met again has to count as holding, otherwise the answer would be false.
    EXPECT_TRUE(helper.canBeAssignedTo(string, type));
    EXPECT_TRUE(helper.areEqualStructurally(type, type, false));
    // The results of these two calls are not checked; they only have to end.
    helper.resolveIntersection(type, type);
    helper.unify(Types{&type, &string});
  }
  // The reference of C to itself adds no values, so what is left of the intersection is String.
  EXPECT_EQ(text(helper.resolveIntersection(script.declared("C"), script.declared("C"))), "String");
}

// Recursive types through functions, arrays and objects intersected with themselves and others:
// the relations meet their pairs again, also under the fresh guards of the operations nested in
// one another, and end with what the recursion answers.
TEST(TypeAlgebraTest, RecursiveFunctionsArraysAndObjectsIntersectAndCompare) {
  TypeScript script(
      "type F = (x: F) -> F\ntype G = (x: G) -> G\ntype R = Array<R | String> & Array<R>\n"
      "type O = {n?: O} & {m?: O}\ntype E = Array<Nothing>\ntype Empty = {}");
  TypeHelper helper(script.resolver->typeArena());
  const CorvType& f = script.declared("F");
  const CorvType& r = script.declared("R");
  const CorvType& o = script.declared("O");
  const CorvType& e = script.declared("E");
  const CorvType& empty = script.declared("Empty");
  EXPECT_TRUE(helper.resolveIntersection(f, f)->is<FunctionType>());
  // F and G have the same shape under different names, so comparing their parameters and results
  // leads back to F against G. The relation holds only if that repeated pair is accepted.
  EXPECT_TRUE(helper.canBeAssignedTo(f, *helper.intersec(f, script.declared("G"))));
  // The element Nothing meets whatever R holds in Nothing, but the array around it remains. That
  // is why E and R are not disjoint in the next check.
  EXPECT_EQ(text(helper.resolveAlgebraicIntersection(e, r)), "Array<Nothing>");
  EXPECT_FALSE(helper.areDisjointTypes(e, r));
  EXPECT_TRUE(helper.resolveIntersection(r, r)->is<ArrayType>());
  EXPECT_TRUE(helper.canBeAssignedTo(r, r));
  EXPECT_TRUE(helper.canBeAssignedTo(e, r));
  // Both properties of O are optional and lead back to O. The empty object lacks them without
  // conflict, so the result is an object and the two are not disjoint.
  EXPECT_TRUE(helper.resolveAlgebraicIntersection(empty, o)->is<ObjectType>());
  EXPECT_FALSE(helper.areDisjointTypes(empty, o));
}

// Threads with helpers of their own race the first resolution of a published unit's references
// through the algebra: every thread sees the same answers.
TEST(TypeAlgebraTest, ThreadsRacingFirstUsesAgree) {
  TypeScript script(
      "type A = {a: B | Null, v: String} | {w: Number}\ntype B = {b: A}\ntype C = A\ntype S = C.a");
  // The declared types are looked up before the threads start. Using the helper on them here would
  // resolve their references early and take away the race the test is about.
  const CorvType& c = script.declared("C");
  const CorvType& b = script.declared("B");
  const CorvType& s = script.declared("S");
  // One slot for each thread, sized in advance, so the writes need no lock; they are read after
  // the join.
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Arena and helper belong to the thread, which leaves the script's declared types as the
      // shared state.
      TypeArena arena;
      TypeHelper helper(arena);
      // The cast relies on C being declared as a plain alias of A, and so being a reference. The
      // answer strings together five operations, so a difference in any one of them shows.
      answers[i] = text(helper.resolveUnion(*static_cast<const ReferenceType&>(c).resolveType())) + "|" +
                   text(helper.subtractType(c, b)) + "|" + text(helper.resolveAlgebraicIntersection(c, c)) + "|" +
                   text(TypeCoercer::coerce(helper, *arena.make<StringType>(), s)) + "|" +
                   std::to_string(helper.selectPropertyPairs(c, parser::QName{"a", std::nullopt, true}).size());
    });
  }
  for (auto& thread : threads) thread.join();
  // The test asks for agreement alone: the answers are compared with the first thread's, not with
  // a fixed text.
  for (const auto& answer : answers) EXPECT_EQ(answer, answers[0]);
}

}  // namespace
}  // namespace corvane::ts
