// The generic record view of nodes: their components in the order of each class, child nodes
// seen as ValueNodes, other parts by their own type, nothing for absent or out-of-range ones.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreted/node/NodeTesting.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/logical/LogicalNodes.h"
#include "interpreted/node/structure/ArrayNodes.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "interpreted/node/structure/KeyNodes.h"

namespace corvane::interpreted {
namespace {

class ProductViewTest : public nodetesting::NodeTest {
 public:
  // The elements of a node: the child nodes by their shown value, other parts as "part", absent
  // ones as "-".
  std::string elements(const ValueNode& node) {
    std::string text;
    for (std::size_t i = 0; i < node.productArity(); ++i) {
      const ProductElement element = node.productElement(i);
      text += i ? " " : "";
      text += !element ? "-" : element.node() ? show(*element.node()) : "part";
    }
    return text;
  }
};

TEST_F(ProductViewTest, EachClassListsItsComponentsInItsOrder) {
  const ValueNode& one = number(1);
  const ValueNode& two = number(2);
  const ValueNode& yes = truth(true);
  struct Case {
    const ValueNode* node;
    std::string prefix;
    std::string elements;
  };
  const Case cases[] = {
      {&make<IfNode>(one, yes, two), "IfNode", "1 true 2"},
      // The condition is no element of unless; and and or list nothing.
      {&make<UnlessNode>(one, yes, two), "UnlessNode", "1 2"},
      {&make<AndNode>(yes, yes), "AndNode", ""},
      {&make<DefaultNode>(one, two), "DefaultNode", "1 2"},
      {&make<ArrayNode>(std::vector<const ValueNode*>{&one, &two, &one}), "ArrayNode", "1 2 1"},
      // An absent optional child keeps its place, empty.
      {&make<KeyNode>(text("k"), nullptr, nullptr), "KeyNode", "\"k\" - -"},
      {&make<UsingNode>(std::vector<const VarDirective*>{}, one), "UsingNode", "part 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(c.node->productPrefix(), c.prefix);
    EXPECT_EQ(elements(*c.node), c.elements);
    EXPECT_FALSE(c.node->productElement(c.node->productArity()));
  }
  const auto& ifNode = make<IfNode>(one, yes, two);
  EXPECT_EQ(ifNode.productElement(1).node(), &yes);
  EXPECT_EQ(make<UsingNode>(std::vector<const VarDirective*>{}, one).productElement(0).as<std::vector<const VarDirective*>>()->size(), 0u);
}

TEST_F(ProductViewTest, AHeaderListsItsTablesThenItsDirectivesAndADocumentItsHeaderThenItsBody) {
  const NameSlot x = variables.createVariable("x");
  const auto& directive = make<VarDirective>(x, number(1), false);
  const auto& header = make<HeaderNode>(std::vector<const DirectiveNode*>{&directive}, variables, VariableTable(), ExternalBindings());
  ASSERT_EQ(header.productArity(), 4u);
  EXPECT_EQ(header.productElement(0).as<VariableTable>(), &header.variableTable());
  EXPECT_EQ(header.productElement(1).as<VariableTable>(), &header.moduleTable());
  EXPECT_EQ(header.productElement(2).as<ExternalBindings>(), &header.externalBindings());
  EXPECT_EQ(header.productElement(3).as<DirectiveNode>(), &directive);
  EXPECT_FALSE(header.productElement(4));
  EXPECT_EQ(make<HeaderNode>(std::vector<const DirectiveNode*>{}, VariableTable(), VariableTable(), ExternalBindings()).productArity(), 3u);

  const ValueNode& body = number(2);
  const auto& document = make<DocumentNode>(header, body);
  ASSERT_EQ(document.productArity(), 2u);
  EXPECT_EQ(document.productElement(0).as<HeaderNode>(), &header);
  EXPECT_EQ(document.productElement(1).node(), &body);
}

}  // namespace
}  // namespace corvane::interpreted
