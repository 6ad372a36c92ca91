/*
 * Checks that the kind stored in a syntax node tells the truth about its class, and that the casts
 * built on kinds agree with the language's own dynamic_cast. The fixture parses one broad script,
 * clones its tree and adds hand-made placeholders, which gives a flat list of nodes. One test
 * compares each node's kind name with its runtime class name. Another expands the list of node
 * classes into a cast check per class and runs all of them on every node. The last covers test
 * classes that have no kind of their own.
 */
#include "parser/ast/AstKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/ErrorAstNode.h"
#include "parser/ExpressionErrorNodes.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/TwoOperandNode.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/annotation/AnnotationCapableNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/ErrorDirectiveNode.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/PairNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/ast/AstKinds.def"
#include "parser/ast/AstKinds.def"
#include "parser/ast/AstKinds.def"
#include "parser/ast/AstKinds.def"
#include "parser/ast/AstKinds.def"
#include "parser/ast/AstKinds.def"
#include "grammar/Documents.h"
#include "grammar/Grammar.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/TestNodes.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {
namespace {

// A script that reaches most node classes, placeholders included.
constexpr const char* kScript = R"cv(%cv 2.0
input payload application/json
output application/json with json indent=true
import * from cv::core::Strings
ns x http://example.com/x
type Item = { name: String, values?: Array<Number> } | Null
type Pair<T> = { key: T, value: T } & Object
var rate: Number = 0.21
/** A helper. */
@Deprecated()
fun helper(x: Number, y = 1): Number = if (x > y) x * rate else -y
fun either(a, b) = a default b
---
payload map (item: Item, index) -> do {
  var label = "Item $(item.name) #$(index)"
  ---
  {
    (item.name): item.values[0] default helper(index, 2),
    label: label,
    attrs @(id: index): item.x#name,
    when: [|2020-01-01|, |2020-01-01T10:00:00Z|, |10:00|, |10:00:00Z|, |P1D|, |Z|, |2020-01-01T10:00|],
    kind: item.name match {
      case s is String -> upper(s)
      case "a" -> 1
      case matches /b+/ -> 2
      case n if n == 1 -> 3
      case [head ~ tail] -> head
      case [] -> 4
      case {k: v ~ rest} -> v
      case {} -> 5
      else -> null
    },
    checked: item.values?, strict: item.values!, exists: item.name?,
    updated: item update { case .name -> "n" case .values[0] -> 1 },
    using: using (z = 1) z + 1,
    logic: unless (false) (true and false) or not true else 0,
    (guarded: 1) if (index > 0),
    flags: [(1) if true, 2],
    link: "http://example.com" as Uri,
    typed: item is Item
  }
}
)cv";

// Every node of a tree, the root first.
std::vector<AstNode*> nodesOf(AstNode* root) {
  std::vector<AstNode*> nodes;
  // The walk does not recurse into user code for order, so callers should rely on the root being
  // first and not on the order of the rest.
  AstNodeHelper::traverse(root, [&](AstNode* node) {
    nodes.push_back(node);
    // Returning true lets the walk go down into the node's children; false would leave that
    // subtree out of the sample.
    return true;
  });
  return nodes;
}

// The fixture owns the arena, so the bare pointers that sample() hands out stay valid until the
// end of the test.
class AstKindTest : public ::testing::Test {
 protected:
  // The nodes of the script, a copy of its tree and the error-recovery placeholders.
  std::vector<AstNode*> sample() {
    // The grammar builds its nodes in the fixture's arena, so the tree outlives this local grammar
    // object.
    grammar::Grammar grammar(grammar::Grammar::inputFor(kScript), ResourceIdentifier("my::Kinds"), arena);
    const grammar::DocumentParse parse = grammar::parseDocument(grammar, grammar::DocumentKind::Script);
    AstNode* root = parse.root;
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here with its position and the next check leaves with an empty list.
    EXPECT_NE(root, nullptr) << "line " << (parse.failure ? parse.failure->position.line : 0) << ", column "
                             << (parse.failure ? parse.failure->position.column : 0);
    if (!root) return {};
    std::vector<AstNode*> nodes = nodesOf(root);
    // Copies are checked as well because a clone is built by its own code path, which could give
    // it another kind. The loop runs over a separate list, so adding to nodes does not disturb it.
    for (AstNode* copy : nodesOf(root->cloneAst(arena))) nodes.push_back(copy);
    // The error placeholders are made directly, so their place in the sample does not depend on
    // how the grammar recovers from a bad script.
    for (AstNode* placeholder : std::vector<AstNode*>{
             arena.make<MissingKeySelector>(arena, "key"), arena.make<MissingFunctionParameter>(arena),
             arena.make<MissingUri>(), arena.make<MissingSchemaNode>(), arena.make<MissingVersionMajor>(),
             arena.make<MissingVersionMinor>(), arena.make<MissingFormatDefinition>("format"),
             arena.make<MissingDataFormatDefinition>("id"), arena.make<MissingNameIdentifierError>("name"),
             arena.make<InvalidNameIdentifierError>("name", std::vector<std::string>{"a"}),
             arena.make<InvalidVariableNameIdentifierError>("1a"), arena.make<InvalidFieldNameIdentifierError>("1a"),
             arena.make<MissingExpressionErrorAstNode>("expression"),
             arena.make<MissingTokenErrorAstNode>("token", ")")}) {
      nodes.push_back(placeholder);
      // The placeholders are not part of the cloned tree, so each needs a clone of its own.
      nodes.push_back(placeholder->cloneAst(arena));
    }
    return nodes;
  }

  core::Arena arena;
};

TEST_F(AstKindTest, EveryNodeAndItsCopyCarryTheKindOfTheirOwnClass) {
  const std::vector<AstNode*> nodes = sample();
  // Stops the test when the sample is empty or small, since the loop below would pass without
  // checking anything.
  ASSERT_GT(nodes.size(), 100u);
  // One flag per kind, with the kind's numeric value as the index.
  std::vector<bool> seen(kAstKindCount);
  for (AstNode* node : nodes) {
    // typeid on the dereferenced pointer gives the runtime class. A class that passes on its
    // base's kind instead of its own fails here, because the two names differ.
    EXPECT_EQ(astKindName(node->kind()), simpleClassName(typeid(*node)));
    seen[static_cast<std::size_t>(node->kind())] = true;
  }
  // The sample reaches kinds of every part of the list.
  for (AstKind kind : {AstKind::DocumentNode, AstKind::TypeDirective, AstKind::DeconstructObjectPatternNode,
                       AstKind::UnionTypeNode, AstKind::ArrayIndexUpdateSelectorNode, AstKind::LocalTimeNode,
                       AstKind::MissingTokenErrorAstNode})
    EXPECT_TRUE(seen[static_cast<std::size_t>(kind)]) << astKindName(kind);
}

// isa and dynCast over the kind answer as dynamic_cast for every listed class, on every node.
template <class T>
void expectAsDynamicCast(AstNode* node) {
  // The same node through a pointer to const, to exercise the const form of the cast too.
  const AstNode* constant = node;
  // No expected answer is written down: dynamic_cast is the reference, for matches and for
  // refusals.
  EXPECT_EQ(core::isa<T>(node), dynamic_cast<T*>(node) != nullptr)
      << astKindName(node->kind()) << " as " << simpleClassName(typeid(T));
  // The pointers themselves are compared, not just whether they are null. A base that is not at
  // the start of the object has a different address from the node, and the cast must apply that
  // shift.
  EXPECT_EQ(core::dynCast<T>(node), dynamic_cast<T*>(node))
      << astKindName(node->kind()) << " as " << simpleClassName(typeid(T));
  EXPECT_EQ(core::dynCast<const T>(constant), dynamic_cast<const T*>(constant));
}

TEST_F(AstKindTest, KindsGroupsAndInterfacesAnswerAsDynamicCast) {
  // Each node meets every listed class, so wrong matches are found as well as missed ones.
  for (AstNode* node : sample()) {
// The list file holds one macro call per class, and these definitions turn each entry into a check
// inside the loop body. A class added to the list is therefore tested without a change here, but
// its full definition must be visible to this file, as dynamic_cast needs a complete type.
#define CORVANE_AST_NODE(C) expectAsDynamicCast<C>(node);
#define CORVANE_AST_BASE(C) expectAsDynamicCast<C>(node);
#define CORVANE_AST_ABSTRACT(C) expectAsDynamicCast<C>(node);
// Interfaces need the check most, since a node can have them beside its main base class.
#define CORVANE_AST_INTERFACE(C) expectAsDynamicCast<C>(node);
#include "parser/ast/AstKinds.def"
  }
  // A null node gives null back and its kind is not read. The static_cast gives the null a node
  // type to convert from.
  EXPECT_EQ(core::dynCast<ExpressionAstNode>(static_cast<AstNode*>(nullptr)), nullptr);
}

TEST_F(AstKindTest, ClassesOutsideTheListAnswerThroughDynamicCast) {
  auto* plain = arena.make<testnodes::TestNode>("a");
  auto* derived = arena.make<testnodes::DerivedTestNode>("b");
  auto* list = arena.make<testnodes::TestList>(AstNodes{plain});
  // The element type is spelled out because the three pointers have different types.
  for (AstNode* node : std::vector<AstNode*>{plain, derived, list}) {
    // Such classes share the kind Other, which says nothing about the class, so the answer has to
    // come from the object itself.
    EXPECT_EQ(node->kind(), AstKind::Other);
    expectAsDynamicCast<MutableAstNode>(node);
    expectAsDynamicCast<ContainerNode>(node);
    expectAsDynamicCast<ContainerAstNode>(node);
    expectAsDynamicCast<ExpressionAstNode>(node);
    // The plain node is of this class and must be accepted, so the fallback cannot simply refuse
    // everything.
    expectAsDynamicCast<testnodes::TestNode>(node);
    expectAsDynamicCast<StringNode>(node);
  }
}

}  // namespace
}  // namespace corvane::parser
