/*
 * Checks the kind list of the node classes against the C++ classes themselves. The first half
 * works at compile time: the list is expanded into a type, then expanded again into one assertion
 * per entry, so a wrong entry stops the build. The test case covers the run-time side, where isa
 * and dynCast must give the answers of dynamic_cast, also for a class the list does not hold.
 */
#include "interpreted/NodeKind.h"

#include <gtest/gtest.h>


#include "interpreted/FunctionInfo.h"
#include "interpreted/node/executors/FunctionExecutor.h"
#include "interpreted/node/expressions/TailRecNodes.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "interpreted/node/logical/LogicalNodes.h"
#include "interpreted/node/operators/OperatorNodes.h"
#include "interpreted/node/patterns/PatternNodes.h"
#include "interpreted/node/selectors/SelectionNodes.h"
#include "interpreted/node/structure/ArrayNodes.h"
#include "interpreted/node/structure/ConditionalCapableNode.h"
#include "interpreted/node/structure/DoBlockNodes.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "interpreted/node/structure/OverloadedFunctionNodes.h"
#include "interpreted/node/structure/TypeNodes.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/node/structure/schema/SchemaNodes.h"
#include "interpreted/node/types/TypeReferenceNodes.h"
#include "interpreted/node/types/TypeSelectorReferenceNode.h"
#include "interpreted/node/updates/UpdaterNodes.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "support/KindListChecks.h"

namespace corvane::interpreted {
namespace {

// Every entry of the list against the classes.
#define CORVANE_NODE(C) C,
using Listed = testing::KindList<ValueNode,
#include "interpreted/NodeKinds.def"
    IfNode>;

// The list is included again with new meanings for its macros. #C puts the entry's name into the
// message, so a failed build names the class at fault.
#define CORVANE_NODE(C) static_assert(Listed::kindSound<C>(), #C " is listed as a node class");
#define CORVANE_NODE_GROUP(C, FIRST, LAST) \
  static_assert(Listed::groupSound<C>(), #C " covers exactly the listed node classes derived from it");
#include "interpreted/NodeKinds.def"

// A node class outside the list: its kind is Other, the group test finds it by its class.
class UnlistedLiteral final : public LiteralValueNode {
 public:
  // A null argument is enough here, as the test asks for the node's class and kind and never runs
  // it.
  UnlistedLiteral() : LiteralValueNode(nullptr) {}
};

TEST(NodeKindTest, NodesCarryTheKindOfTheirClassAndAnswerTestsAsTheClassesDo) {
  const BooleanNode yes(true);
  const NullNode null;
  const AndNode both(yes, null);
  const UnlistedLiteral unlisted;
  EXPECT_EQ(yes.nodeKind(), NodeKind::BooleanNode);
  EXPECT_EQ(null.nodeKind(), NodeKind::NullNode);
  EXPECT_EQ(both.nodeKind(), NodeKind::AndNode);
  EXPECT_EQ(unlisted.nodeKind(), NodeKind::Other);
  // The unlisted node is among these on purpose: its kind is Other, so a group test that looked at
  // the kind alone would miss that it is a LiteralValueNode.
  const ValueNode* nodes[] = {&yes, &null, &both, &unlisted};
  for (const ValueNode* node : nodes) {
    EXPECT_EQ(core::isa<LiteralValueNode>(node), dynamic_cast<const LiteralValueNode*>(node) != nullptr);
    EXPECT_EQ(core::isa<ShortCircuitNode>(node), dynamic_cast<const ShortCircuitNode*>(node) != nullptr);
    EXPECT_EQ(core::isa<NullNode>(node), dynamic_cast<const NullNode*>(node) != nullptr);
    // Compares the pointers, not just whether they are null, so a cast that succeeds with a wrong
    // address fails too.
    EXPECT_EQ(core::dynCast<ConditionalCapableNode>(node), dynamic_cast<const ConditionalCapableNode*>(node));
  }
}

}  // namespace
}  // namespace corvane::interpreted
