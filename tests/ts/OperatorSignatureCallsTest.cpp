/*
 * Types calls of built-in operator signatures, and of one signature made by hand, with fixed
 * argument types in place of parsed operands. Calls::call wraps a signature and its arguments in a
 * SignatureCall, hangs that on the single node of a graph, runs an executor over it and returns
 * the printed result with the collected messages. The tests are tables of such calls. They fix
 * which overload is chosen, which coercions are reported, and that the quick answer for plain
 * operands matches the full search. Types are shared between calls through one arena, so the first
 * table also checks that a call leaves them unchanged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ScopeEngine.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/graph/TypeNode.h"
#include "ts/narrowing/VariableConstraints.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"
#include "ts/resolvers/SystemFunctionDefinitions.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

// A graph node typed as a call of one signature with fixed argument types.
class SignatureCall final : public CorvTypeResolver {
 public:
  // Keeps a reference to the signature, which must outlive this rule, but owns its list of
  // arguments.
  SignatureCall(const FunctionType& function, Types arguments)
      : function_(function), arguments_(std::move(arguments)) {}
  // The argument types come from the rule itself and not from other nodes, so a graph of one node
  // is enough.
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override {
    return FunctionCallNodeResolver::resolveReturnType(function_, arguments_, {}, node, context);
  }
  std::string toString() const override { return "SignatureCall"; }

 private:
  const FunctionType& function_;
  Types arguments_;
};

// Plain texts, because the engine, the graph and the collected messages end with the call that
// produced them.
struct Called {
  std::string type;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// Makers of argument types, and one call run through a graph of one node.
struct Calls {
  // Shared with the graph of each call, so types made before a call are still valid after that
  // graph is gone and can be used in the next one.
  std::shared_ptr<core::Arena> arena = std::make_shared<core::Arena>();
  const CorvType* number(std::optional<std::string> literal = std::nullopt) {
    return arena->make<NumberType>(std::move(literal));
  }
  const CorvType* string(std::optional<std::string> literal = std::nullopt) {
    return arena->make<StringType>(std::move(literal));
  }
  // For types that are built without arguments, such as Period or Null.
  template <class T>
  const CorvType* make() {
    return arena->make<T>();
  }
  const CorvType* array(const CorvType* of) { return arena->make<ArrayType>(of); }

  Called call(const FunctionType& function, Types arguments) {
    // A new engine for each call starts with no messages, so the warnings of one case cannot show
    // up in the next.
    ScopeEngine engine;
    parser::ParsingContext& context = engine.context();
    // The literal 1 is there to provide a syntax node and a scope; its own type plays no part in
    // the result.
    parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n1", &context);
    // The rule has to exist before the node, which keeps a pointer to it, and has to last until
    // the executor has finished.
    SignatureCall rule(function, std::move(arguments));
    auto* node = arena->make<TypeNode>(scoped.astNode(), &rule);
    TypeGraph graph({node}, nullptr, arena, nullptr);
    CorvTypeResolutionContext resolution(graph, context);
    // The executor must be created before currentExecutor is used, and the node must be scheduled
    // before start, or there would be nothing to run. endContext closes what this line opened.
    resolution.newExecutorWithContext(*scoped.scope(), graph, context);
    resolution.currentExecutor().scheduleNode(node);
    resolution.currentExecutor().start();
    resolution.endContext();
    // The result type is null when the call could not be typed, so it is checked before printing.
    Called called{node->resultType() ? node->resultType()->toString(false, false) : "no result", {}, {}};
    // Texts are kept in the order in which they were collected, and the tables compare them
    // exactly, wording and order included.
    for (const auto& entry : context.messageCollector().errorMessages())
      called.errors.push_back(entry.message->message());
    for (const auto& entry : context.messageCollector().warningMessages())
      called.warnings.push_back(entry.message->message());
    return called;
  }
};

// Each entry typed as a call of its operands: the first overload that accepts decides, a rule
// refines its result, and the operand types are left as they were.
TEST(OperatorSignatureCallsTest, EntriesTypeTheirOperands) {
  Calls c;
  const auto& d = SystemFunctionDefinitions::instance();
  // The type {|a: Number, b: String|}; the final true closes it, which the expected {| b: String
  // |} of the subtraction case depends on.
  const auto* closed = c.arena->make<ObjectType>(
      Properties{KeyValuePairType::make(*c.arena, c.arena->make<KeyType>(c.arena->make<NameType>(parser::QName{"a"})),
                                        c.number()),
                 KeyValuePairType::make(*c.arena, c.arena->make<KeyType>(c.arena->make<NameType>(parser::QName{"b"})),
                                        c.string())},
      true);
  // A boolean with the known value true and an empty set of facts, from which `not` is expected to
  // give the literal false.
  const auto* literalTrue = c.arena->make<BooleanType>(true, c.arena->make<VariableConstraints>());
  struct Case {
    const char* what;
    // A reference, not a copy, so the signature has to outlive the table.
    const FunctionType& entry;
    Types arguments;
    std::string type;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  };
  // One entry can cover unrelated operands: minus takes dates, arrays and objects here. Some
  // results keep the operands' literals, as [1] + "a" gives Array<1 | "a">, and others widen, as
  // -(1) gives Number. Two periods are both coerced to Number, yet the warning is expected once.
  // In the last case a Boolean is not coerced to Number, so there is an error and no result.
  const Case cases[] = {
      {"|2020-01-01| + |P1D|",
       d.additionFunctionDefinition(),
       {c.make<LocalDateType>(), c.make<PeriodType>()},
       "Date",
       {},
       {}},
      {"|P1D| - |10:00|",
       d.minusFunctionDefinition(),
       {c.make<PeriodType>(), c.make<LocalTimeType>()},
       "LocalTime",
       {},
       {}},
      {"|2020-01-01| - |2020-01-02|",
       d.minusFunctionDefinition(),
       {c.make<LocalDateType>(), c.make<LocalDateType>()},
       "Period",
       {},
       {}},
      {"[1] + \"a\"",
       d.additionFunctionDefinition(),
       {c.array(c.number("1")), c.string("a")},
       "Array<1 | \"a\">",
       {},
       {}},
      {"[1] - \"a\"", d.minusFunctionDefinition(), {c.array(c.number("1")), c.string("a")}, "Array<1>", {}, {}},
      // No overload takes two periods: the numbers' overload does, once both are coerced, as at run time.
      {"|P1D| + |P2D|",
       d.additionFunctionDefinition(),
       {c.make<PeriodType>(), c.make<PeriodType>()},
       "Number",
       {},
       {"Auto-Coercing type from: `Period` to: `Number`."}},
      {"1 >> [2]", d.rightShiftFunctionDefinition(), {c.number("1"), c.array(c.number("2"))}, "Array<1 | 2>", {}, {}},
      {"now() >> |-03:00|",
       d.rightShiftFunctionDefinition(),
       {c.make<DateTimeType>(), c.make<TimeZoneType>()},
       "DateTime",
       {},
       {}},
      {"[1] << \"a\"",
       d.leftShiftFunctionDefinition(),
       {c.array(c.number("1")), c.string("a")},
       "Array<1 | \"a\">",
       {},
       {}},
      {"\"x\" <~ {a: 1}", d.metadataObjectFunctionDefinition(), {c.string("x"), c.make<ObjectType>()}, "\"x\"", {}, {}},
      {"1 <+ true", d.metadataValueFunctionDefinition(), {c.number("1"), c.make<BooleanType>()}, "1", {}, {}},
      {"{|a: Number, b: String|} - \"a\"",
       d.minusFunctionDefinition(),
       {closed, c.string("a")},
       "{| b: String |}",
       {},
       {}},
      {"1 > \"a\"", d.comparisonFunctionDefinition(), {c.number("1"), c.string("a")}, "Boolean", {}, {}},
      {"x as String",
       d.asFunctionDefinition(),
       {c.make<AnyType>(), c.arena->make<TypeType>(c.string())},
       "String",
       {},
       {}},
      {"-(1)", d.negationFunctionDefinition(), {c.number("1")}, "Number", {}, {}},
      {"not true", d.notFunctionDefinition(), {literalTrue}, "false", {}, {}},
      {"[\"a\"][0]", d.selectorFunctionDefinition(), {c.array(c.string("a")), c.number("0")}, "\"a\"", {}, {}},
      {"\"abc\"[0]", d.selectorFunctionDefinition(), {c.string("abc"), c.number("0")}, "String", {}, {}},
      {"null[0]", d.indexSelectorFunctionDefinition(), {c.make<NullType>(), c.number("0")}, "Null", {}, {}},
      {"\"abc\"[0 to 1]", d.rangeSelectorFunctionDefinition(), {c.string("abc"), c.make<RangeType>()}, "String", {}, {}},
      {"x.#", d.namespaceSelectorFunctionDefinition(), {c.make<NullType>()}, "Namespace | Null", {}, {}},
      {"true * 2",
       d.multiplyFunctionDefinition(),
       {c.make<BooleanType>(), c.number("2")},
       "no result",
       {"Expecting Type: `Number`, but got: `Boolean`.\n\t|-- From: `Number`\n\t|---- From: *(lhs: Number, rhs: "
        "Number) -> Number"},
       {}},
  };
  for (const Case& k : cases) {
    // The arguments are shared pointers into the arena, so their texts are taken before the call
    // and compared afterwards. A search that bound or changed an operand would spoil later cases
    // too.
    std::vector<std::string> before;
    for (const CorvType* argument : k.arguments) before.push_back(argument->toString());
    Called r = c.call(k.entry, k.arguments);
    // The description is added to each check because one loop runs the whole table, and a failure
    // would not otherwise tell which row it came from.
    EXPECT_EQ(r.type, k.type) << k.what;
    EXPECT_EQ(r.errors, k.errors) << k.what;
    EXPECT_EQ(r.warnings, k.warnings) << k.what;
    std::vector<std::string> after;
    for (const CorvType* argument : k.arguments) after.push_back(argument->toString());
    EXPECT_EQ(after, before) << k.what;
  }
}

// Operands of leaf types that the first overload takes as they are get its result at once; any
// other operands (a literal its parameter does not take, Nothing, a union) go through the whole
// search, whose choice, coercion warnings and failures stay as they were.
TEST(OperatorSignatureCallsTest, PlainOperandsOfTheFirstOverloadAndTheSearchAgree) {
  Calls c;
  const auto& d = SystemFunctionDefinitions::instance();
  // The type 1 | "a", whose two members need different overloads of `+`.
  const auto* either = c.arena->make<UnionType>(Types{c.number("1"), c.string("a")});
  // There is no field for errors: the loop expects none, even from the case without a result.
  struct Case {
    const char* what;
    const FunctionType& entry;
    Types arguments;
    std::string type;
    std::vector<std::string> warnings;
  };
  // For "3" + 2 two overloads fit after coercion: both as Number, or "3" as Period with 2 as
  // DateTime. The search reports both attempts, warns that the choice is open and answers Any. For
  // (1 | "a") + 1 the members are typed one by one: 1 + 1 gives Number, "a" + 1 goes through
  // Period and DateTime and gives DateTime, and the result is the union of the two. Nothing gives
  // no result, without an error.
  const Case cases[] = {
      {"1 + 2", d.additionFunctionDefinition(), {c.number("1"), c.number("2")}, "Number", {}},
      {"n * 2", d.multiplyFunctionDefinition(), {c.number(), c.number("2")}, "Number", {}},
      {"true > \"a\"", d.comparisonFunctionDefinition(), {c.make<BooleanType>(), c.string("a")}, "Boolean", {}},
      {"\"3\" * 2", d.multiplyFunctionDefinition(), {c.string("3"), c.number("2")}, "Number",
       {"Auto-Coercing type from: `\"3\"` to: `Number`."}},
      {"\"3\" + 2", d.additionFunctionDefinition(),
       {c.string("3"), c.number("2")},
       "Any",
       {"Auto-Coercing type from: `\"3\"` to: `Number`.", "Auto-Coercing type from: `\"3\"` to: `Period`.",
        "Auto-Coercing type from: `2` to: `DateTime`.",
        "Multiple valid coercion functions: \n(lhs: Number, rhs: Number) -> Number\n\t-(lhs: Period, rhs: DateTime) -> "
        "DateTime\nArguments: \"3\", 2.\nHINT: To avoid this warning please coerce the argument to match the one wanted"}},
      {"nothing + 1", d.additionFunctionDefinition(), {c.make<NothingType>(), c.number("1")}, "no result", {}},
      {"(1 | \"a\") + 1", d.additionFunctionDefinition(), {either, c.number("1")}, "Number | DateTime",
       {"Auto-Coercing type from: `\"a\"` to: `Period`.", "Auto-Coercing type from: `1` to: `DateTime`."}},
      {"(1 | \"a\") > 1", d.comparisonFunctionDefinition(), {either, c.number("1")}, "Boolean", {}},
  };
  for (const Case& k : cases) {
    Called r = c.call(k.entry, k.arguments);
    EXPECT_EQ(r.type, k.type) << k.what;
    EXPECT_EQ(r.warnings, k.warnings) << k.what;
    // The message reads the first error if there is one; calling front on an empty list would be
    // undefined.
    EXPECT_TRUE(r.errors.empty()) << k.what << ": " << (r.errors.empty() ? "" : r.errors.front());
  }
}

// A later overload answers at once when the ones before it surely refuse the operands as they are
// (an array parameter for a text, number or boolean): the `++` of two texts skips the arrays'
// overload. Operands that no overload takes as they are still go through the whole search.
TEST(OperatorSignatureCallsTest, PlainOperandsPastOverloadsThatRefuseThemAndTheSearchAgree) {
  Calls c;
  core::Arena& arena = *c.arena;
  const auto* s = arena.make<TypeParameter>("S");
  const auto* t = arena.make<TypeParameter>("T");
  // The overload (Array<S>, Array<T>) -> Array<S | T>. It is generic, so its result depends on
  // what the arguments bind S and T to.
  const auto* arrays = arena.make<FunctionType>(
      std::vector<const TypeParameter*>{s, t},
      std::vector<FunctionTypeParameter>{{"source", c.array(s)}, {"with", c.array(t)}},
      c.array(arena.make<UnionType>(Types{s, t})));
  // The overload (String, String) -> String, with no type parameters.
  const auto* texts = arena.make<FunctionType>(
      std::vector<const TypeParameter*>{},
      std::vector<FunctionTypeParameter>{{"source", c.string()}, {"with", c.string()}}, c.string());
  // This type has no parameters or result of its own, just its list of overloads. Their order
  // matters to the test: arrays come first, so two texts reach their overload only after the
  // arrays' one has refused them.
  const FunctionType append({}, {}, nullptr, {arrays, texts}, std::string("++"));
  struct Case {
    const char* what;
    Types arguments;
    std::string type;
    std::vector<std::string> warnings;
  };
  // The first two rows pass over the arrays' overload without a warning. In the third, S is Number
  // and T is String, so the result is Array<Number | String>. In the last, neither overload takes
  // 1 as it is; the full search coerces it to String, and the warning shows that this path was
  // taken.
  const Case cases[] = {
      {"s ++ \"a\"", {c.string(), c.string("a")}, "String", {}},
      {"\"a\" ++ \"b\"", {c.string("a"), c.string("b")}, "String", {}},
      {"[1] ++ [\"a\"]", {c.array(c.number()), c.array(c.string())}, "Array<Number | String>", {}},
      {"1 ++ \"a\"", {c.number("1"), c.string("a")}, "String", {"Auto-Coercing type from: `1` to: `String`."}},
  };
  for (const Case& k : cases) {
    // The same signature object serves the whole loop, so a call must leave nothing behind in it
    // that changes the next case.
    Called r = c.call(append, k.arguments);
    EXPECT_EQ(r.type, k.type) << k.what;
    EXPECT_EQ(r.warnings, k.warnings) << k.what;
    EXPECT_TRUE(r.errors.empty()) << k.what << ": " << (r.errors.empty() ? "" : r.errors.front());
  }
}

}  // namespace
}  // namespace corvane::ts
