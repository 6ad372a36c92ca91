/*
 * Exercises how an overloaded function picks one of its overloads: by argument count, then by
 * types without conversion, then with conversion, and with overloads hidden by language level.
 * Small tagged built-ins stand in as overloads and answer with their tag, so the text of a result
 * tells which one ran. The fixture's group() assembles them into a function and called() turns
 * either the result or the failure into a string to compare. Contexts with other language levels
 * or settings show which decisions are made per call and which are made once.
 */
#include "runtime/core/functions/OverloadedFunctionValue.h"

#include "core/exception/FunctionCallExceptions.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "model/service/LanguageLevelService.h"
#include "model/types/FunctionType.h"
#include "model/types/UnionType.h"
#include "runtime/core/operator/OperatorTesting.h"

namespace corvane::testing {
namespace {

using model::TypeKind;

// A built-in of one parameter that answers its own tag.
class TaggedUnary final : public core::BaseUnaryFunctionValue {
 public:
  // The strings are kept as bare pointers, so they must outlive the function; the tests pass
  // literals.
  TaggedUnary(const char* tag, TypeKind type, const char* name = "rhs") : tag_(tag), type_(type), name_(name) {}
  core::TypeRef R() const override { return model::RuntimeTypes::ref(type_); }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  std::string rightParamName() const override { return name_; }
  core::ValueRef doExecute(const core::ValueRef& value, core::EvaluationContext& ctx) const override {
    // Includes the value as the overload received it, after any conversion. The string "10" given
    // to a Number overload tagged "number" thus shows as number:10.
    return model::StringValue::fromUtf8(std::string(tag_) + ":" + value->evaluate(ctx).toString());
  }

 private:
  const char* tag_;
  TypeKind type_;
  const char* name_;
};

// The two-parameter counterpart. It answers with the bare tag and leaves its arguments
// unevaluated, so its results have no colon part.
class TaggedBinary final : public core::BaseBinaryFunctionValue {
 public:
  TaggedBinary(const char* tag, TypeKind left, TypeKind right, const char* leftName = "lhs", const char* rightName = "rhs")
      : tag_(tag), left_(left), right_(right), leftName_(leftName), rightName_(rightName) {}
  core::TypeRef L() const override { return model::RuntimeTypes::ref(left_); }
  core::TypeRef R() const override { return model::RuntimeTypes::ref(right_); }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  std::string leftParamName() const override { return leftName_; }
  std::string rightParamName() const override { return rightName_; }
  core::ValueRef doExecute(const core::ValueRef&, const core::ValueRef&, core::EvaluationContext&) const override {
    return model::StringValue::fromUtf8(tag_);
  }

 private:
  const char* tag_;
  TypeKind left_;
  TypeKind right_;
  const char* leftName_;
  const char* rightName_;
};

class OverloadedFunctionValueTest : public OperatorTest {
 protected:
  using Overloads = std::vector<model::FunctionValueRef>;
  // Filters belong to overloads by position, the first filter to the first overload; an empty list
  // filters nothing. A name of nullopt makes an anonymous function.
  static Ref<const runtime::OverloadedFunctionValue> group(Overloads overloads,
                                                           std::vector<runtime::FunctionFilterRef> filters = {},
                                                           std::optional<std::string> name = "f") {
    return makeRef<const runtime::OverloadedFunctionValue>(std::move(overloads), std::move(filters), std::move(name),
                                                           parser::UnknownLocation::ref(), true);
  }
  static model::FunctionValueRef unaryOf(const char* tag, TypeKind type, const char* name = "rhs") {
    return makeRef<const TaggedUnary>(tag, type, name);
  }
  static model::FunctionValueRef binaryOf(const char* tag, TypeKind l, TypeKind r, const char* ln = "lhs",
                                          const char* rn = "rhs") {
    return makeRef<const TaggedBinary>(tag, l, r, ln, rn);
  }
  // Gives the result as text, or "<kind>: <message>" if the call failed. A null context means the
  // fixture's own. String results come back inside quotes, which is why expectations read
  // "\"two\"".
  std::string called(const runtime::OverloadedFunctionValue& f, const model::Arguments& args, model::EvaluationContext* in = nullptr) {
    std::string shown;
    // The text is produced inside the guarded lambda, so a failure that only appears when the
    // result is evaluated is captured as well.
    const std::string failed = failure([&] { shown = text(f.call(args, in ? *in : ctx())); });
    return failed == "no failure" ? shown : failed;
  }
};


TEST_F(OverloadedFunctionValueTest, CountsCoverAllOverloads) {
  // One parameter and two parameters: the group reports the smallest minimum, 1, and the largest
  // maximum, 2.
  const auto f = group({unaryOf("one", TypeKind::Any), binaryOf("two", TypeKind::Any, TypeKind::Any)});
  EXPECT_EQ(f->maxParams(), 2);
  EXPECT_EQ(f->minParams(), 1);
  ASSERT_EQ(f->parameters().size(), 2u);
  // Parameters of the group get positional names, not the names the overloads use.
  EXPECT_EQ(f->parameters()[0].name, "arg0");
  EXPECT_EQ(f->parameters()[1].name, "arg1");
  // Three arguments exceed the maximum over all overloads, so the call is refused on count before
  // types matter.
  EXPECT_EQ(called(*f, {num(1), num(2), num(3)}),
            "TooManyArgumentsException: Too many arguments (3) for function with parameters (arg0, arg1).");
  EXPECT_EQ(called(*f, {}), "NotEnoughArgumentsException: Not enough arguments (0) for function with parameters (arg0, arg1).");
  // Both overloads take Any, so here the number of arguments alone selects.
  EXPECT_EQ(called(*f, {num(1)}), "\"one:1\"");
  EXPECT_EQ(called(*f, {num(1), num(2)}), "\"two\"");
  EXPECT_TRUE(f->isOverloaded());
  EXPECT_EQ(f->label(), "f");
}

TEST_F(OverloadedFunctionValueTest, TheFirstAcceptingOverloadWinsWithoutCoercion) {
  // The String overload comes first but does not accept a number as it stands, so the search moves
  // on to the Number overload instead of converting.
  const auto typed = group({unaryOf("string", TypeKind::String), unaryOf("number", TypeKind::Number)});
  EXPECT_EQ(text(typed->call(num(1), ctx())), "\"number:1\"");
  // Order beats precision: the Any overload is taken although a later one matches String exactly.
  // Reordering overloads can therefore change results.
  const auto anyFirst = group({unaryOf("any", TypeKind::Any), unaryOf("string", TypeKind::String)});
  EXPECT_EQ(text(anyFirst->call(str("x"), ctx())), "\"any:x\"");
}

TEST_F(OverloadedFunctionValueTest, ConversionIsTriedWhenNothingAccepts) {
  const auto f = group({unaryOf("object", TypeKind::Object), unaryOf("number", TypeKind::Number)});
  // Neither overload accepts a String directly, so conversion is tried: "10" does not become an
  // Object but does become the number 10.
  EXPECT_EQ(called(*f, {str("10")}), "\"number:10\"");
  const std::string refused = called(*f, {boolean(true)});
  // rfind with position 0 tests for a prefix. Arguments are listed from 1, each with its type and
  // value.
  EXPECT_EQ(refused.rfind("UnexpectedFunctionCallTypesException: You called the function 'f' with these arguments: \n"
                          "  1: Boolean (true)\n",
                          0),
            0u)
      << refused;
  EXPECT_NE(refused.find("But it expects one of these combinations:"), std::string::npos) << refused;
  const auto anonymous = group({unaryOf("number", TypeKind::Number)}, {}, std::nullopt);
  // A function without a name still needs one in the message.
  EXPECT_NE(called(*anonymous, {boolean(true)}).find("'AnonymousFunction'"), std::string::npos);
}

TEST_F(OverloadedFunctionValueTest, ParameterTypesNameTheOverloadsParameters) {
  const auto f = group({unaryOf("text", TypeKind::String, "text"), unaryOf("value", TypeKind::Number, "value")});
  // The type of a group's parameter is a union labelled with the parameter names of its overloads,
  // not with String and Number.
  EXPECT_EQ(f->parameters()[0].type->name(), "text | value");
  const auto g = group({unaryOf("a", TypeKind::String, "a"), binaryOf("ab", TypeKind::String, TypeKind::Number, "a", "b")});
  EXPECT_EQ(g->parameters()[1].type->name(), "b");
  // Only the two-parameter overload has a second position, yet the type remains a UnionType, now
  // with one member. The reference cast would throw otherwise.
  EXPECT_EQ(dynamic_cast<const model::UnionType&>(*g->parameters()[1].type).members().size(), 1u);
}

TEST_F(OverloadedFunctionValueTest, FiltersHideOverloadsByTheRunsLanguageLevel) {
  // The String overload is unfiltered; the two-parameter one requires language level 2.13.
  const auto f = group({unaryOf("old", TypeKind::String), binaryOf("new", TypeKind::Any, TypeKind::Any)},
                       {runtime::NoFilter::instance(),
                        makeRef<const runtime::VersionFilter>(versioncheck::SVersion(2, 13, 0))});
  // Hidden at the engine's level 2.12, where hiding is on, but still counted.
  EXPECT_EQ(f->maxParams(), 2);
  // Since the hidden overload still counts, two arguments pass the count check, and the call fails
  // on types and not with TooManyArgumentsException.
  const std::string hidden = called(*f, {num(1), num(2)});
  EXPECT_EQ(hidden.rfind("UnexpectedFunctionCallTypesException", 0), 0u) << hidden;
  // Any occurs only in the hidden overload's signature, so its absence shows that the error does
  // not list what is hidden.
  EXPECT_EQ(hidden.find("Any"), std::string::npos) << hidden;
  EXPECT_EQ(f->overloads(ctx()).size(), 1u);
  // Visible at a level that reaches it.
  TestContext newer({}, makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 13)));
  // Same function object, different context: visibility is decided from the context of each call.
  EXPECT_EQ(called(*f, {num(1), num(2)}, newer.context.get()), "\"new\"");
  // At level 2.3 hiding is off unless the setting turns it on.
  const Ref<model::LanguageLevelService> level23 = makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 3));
  TestContext old({}, level23);
  // 2.3 is below the required 2.13, yet the overload is callable, because hiding does not apply at
  // this level by default.
  EXPECT_EQ(called(*f, {num(1), num(2)}, old.context.get()), "\"new\"");
  TestContext strict({{"pelko.cv.functions.hide_based_on_language_level", "true"}}, level23);
  // With the setting on, the same level hides the overload again and the call fails as it did at
  // 2.12.
  EXPECT_EQ(called(*f, {num(1), num(2)}, strict.context.get()).rfind("UnexpectedFunctionCallTypesException", 0), 0u);
  // A component without a configured level hides nothing.
  const auto g = group({unaryOf("c", TypeKind::Any)},
                       {makeRef<const runtime::ComponentVersionFilter>(versioncheck::SVersion(9, 0, 0), "mine")});
  // The filter demands 9.0.0 of the component "mine", for which the context has no level.
  EXPECT_EQ(called(*g, {num(1)}), "\"c:1\"");
}

TEST_F(OverloadedFunctionValueTest, TheValueTypeIsBuiltOnce) {
  const auto f = group({unaryOf("old", TypeKind::String), unaryOf("new", TypeKind::Number)},
                       {runtime::NoFilter::instance(),
                        makeRef<const runtime::VersionFilter>(versioncheck::SVersion(2, 13, 0))});
  // This first request is made at level 2.12, where "new" is hidden, and it fixes the type for the
  // life of the function.
  const model::TypeRef first = f->valueType(ctx());
  TestContext newer({}, makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 13)));
  // Addresses are compared: at 2.13 both overloads are visible to a call, but the type built
  // earlier is returned as it is.
  EXPECT_EQ(f->valueType(*newer.context).get(), first.get());
  // One overload, as seen by the first context. Asking in the newer context first would change
  // this count.
  EXPECT_EQ(dynamic_cast<const model::FunctionType&>(*first).overloads()->size(), 1u);
}

}  // namespace
}  // namespace corvane::testing
