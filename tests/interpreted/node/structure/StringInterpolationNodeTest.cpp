/*
 * Checks that string interpolation turns its parts into text and joins them from left to right,
 * and that a part with no text form fails. The fixture wraps a braced list of parts in one node;
 * the tests then render it with show or run it with exec, and compare the quoted text or the
 * exception.
 */
#include "interpreted/node/structure/StringInterpolationNode.h"

#include <gtest/gtest.h>

#include "core/exception/FunctionCallExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "interpreted/node/NodeTesting.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

class StringInterpolationNodeTest : public NodeTest {
 public:
  const ValueNode& interpolation(std::vector<const ValueNode*> parts) {
    return StringInterpolationNode::apply(*unit.nodes, parts);
  }
};

TEST_F(StringInterpolationNodeTest, PartsAreConvertedAndAppendedFromTheLeft) {
  std::vector<std::string> order;
  // The comma expression records the run and then yields 1, so order grows by one entry per
  // execution.
  auto& one = unit.lambda([&](ExecutionContext&) { return order.push_back("1"), num(1); });
  // "a$(1
  // )b": the pieces the grammar cuts, the embedded number converted by the junction's dispatch.
  EXPECT_EQ(show(interpolation({&text("a"), &number(1), &text("b")})), "\"a1b\"");
  // No parts give the empty string, not null.
  EXPECT_EQ(show(interpolation({})), "\"\"");
  EXPECT_EQ(show(interpolation({&number(42)})), "\"42\"");
  EXPECT_EQ(show(interpolation({&text("only")})), "\"only\"");
  EXPECT_EQ(show(interpolation({&one, &one, &one})), "\"111\"");
  EXPECT_EQ(order.size(), 3u);  // each part once
  // A compiled interpolation runs again with the dispatch its junctions chose the first time.
  const ValueNode& mixed = interpolation({&text("x"), &number(2), &truth(true)});
  EXPECT_EQ(show(mixed), "\"x2true\"");
  EXPECT_EQ(show(mixed), "\"x2true\"");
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
  // With a text part before it the same object fails as a call with unexpected types, whereas
  // alone it fails as a coercion.
  EXPECT_THROW(exec(interpolation({&text("a"), &part})), core::UnexpectedFunctionCallTypesException);
}

}  // namespace
}  // namespace corvane::interpreted
