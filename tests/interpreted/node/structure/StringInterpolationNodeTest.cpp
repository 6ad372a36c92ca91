#include "interpreted/node/structure/StringInterpolationNode.h"

#include <gtest/gtest.h>

#include "core/exception/FunctionCallExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "interpreted/node/NodeTesting.h"
#include "model/values/StringValue.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

// Stand-ins of the operators: `as` coerces its left value to the type on the right, at its place;
// `++` appends two strings.
class AsStandIn final : public core::BaseBinaryFunctionValue {
 public:
  explicit AsStandIn(parser::LocationRef location) : location_(std::move(location)) {}
  model::TypeRef L() const override { return model::RuntimeTypes::ref(model::TypeKind::Any); }
  model::TypeRef R() const override { return model::RuntimeTypes::ref(model::TypeKind::Type); }
  parser::LocationRef location() const override { return location_; }
  model::ValueRef doExecute(const model::ValueRef& left, const model::ValueRef& right,
                            model::EvaluationContext& ctx) const override {
    return right->evaluate(ctx).as<model::TypeRef>()->coerce(left, *this, ctx);
  }

 private:
  parser::LocationRef location_;
};

class AppendStandIn final : public core::BaseBinaryFunctionValue {
 public:
  model::TypeRef L() const override { return model::RuntimeTypes::ref(model::TypeKind::String); }
  model::TypeRef R() const override { return model::RuntimeTypes::ref(model::TypeKind::String); }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  model::ValueRef doExecute(const model::ValueRef& left, const model::ValueRef& right,
                            model::EvaluationContext& ctx) const override {
    return model::StringValue::concat(*left, *right, ctx);
  }
};

class StringInterpolationNodeTest : public NodeTest {
 public:
  const ValueNode& interpolation(std::vector<const ValueNode*> parts) {
    InterpolationOperators operators{
        [](parser::LocationRef location) { return model::FunctionValueRef(makeRef<const AsStandIn>(std::move(location))); },
        makeRef<const AppendStandIn>()};
    return StringInterpolationNode::apply(*unit.nodes, parts, operators);
  }
};

TEST_F(StringInterpolationNodeTest, PartsAreConvertedAndAppendedFromTheLeft) {
  std::vector<std::string> order;
  auto& one = unit.lambda([&](ExecutionContext&) { return order.push_back("1"), num(1); });
  EXPECT_EQ(show(interpolation({&text("a"), &one, &text("b")})), "\"a1b\"");
  EXPECT_EQ(show(interpolation({})), "\"\"");
  EXPECT_EQ(show(interpolation({&number(42)})), "\"42\"");
  EXPECT_EQ(show(interpolation({&text("only")})), "\"only\"");
  EXPECT_EQ(show(interpolation({&one, &one, &one})), "\"111\"");
  EXPECT_EQ(order.size(), 4u);  // each part once
}

TEST_F(StringInterpolationNodeTest, AValueWithoutTextFails) {
  auto& part = unit.constant(object({{"a", num(1)}}));
  part._location(fixtures::spanOf("scripts::Interpolation", 5));
  try {
    exec(interpolation({&part}));
    FAIL() << "an object became text";
  } catch (const core::UnsupportedTypeCoercionException& failure) {
    EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*failure.location()).equals(*part.location()));
  }
  EXPECT_THROW(exec(interpolation({&text("a"), &part})), core::UnexpectedFunctionCallTypesException);
}

}  // namespace
}  // namespace corvane::interpreted
