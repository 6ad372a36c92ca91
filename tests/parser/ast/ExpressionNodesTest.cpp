// Children order, in-place replacement, copies and equality of the expression and structure
// node classes, as tables over every class.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "TestNodes.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
namespace {

using testnodes::spanAt;
using testnodes::TestNode;

// A type expression for the fields that hold one.
class TestType final : public NodeImpl<TestType, CorvTypeNode> {
 public:
  // Kept apart from TestNode because a parameter type and a function's return type need a
  // CorvTypeNode: a plain leaf in the return type's place is refused with an exception.
  explicit TestType(std::string label) : label_(std::move(label)) {}
  // The label is the one field listed here, which makes types built with different labels, such as
  // T and T2, tell apart in text and comparisons.
  static constexpr auto fields() { return std::tuple{field("label", &TestType::label_)}; }

 private:
  std::string label_;
};

// One row of the children table: a node and the child pointers it must answer, in order. The
// pointers are not owned by the row; they live in the fixture's arena, so a row must not outlast
// the test that asked for it.
struct ChildrenCase {
  // Goes into the failure trace, as the rows share one loop and the same few leaves.
  std::string name;
  AstNode* node;
  // Compared by address, so an equal node at another address does not satisfy an entry.
  AstNodes expected;
};

// One row of the update table: update(target, replacement) is called on node and the children are
// read back. The target need not be a child; for such a row expected repeats the children the node
// started with.
struct UpdateCase {
  std::string name;
  AstNode* node;
  AstNode* target;
  AstNode* replacement;
  AstNodes expected;  // the children afterwards
};

// The test framework builds a new fixture for each test, so each starts with an empty arena, and
// changes made to nodes in one test cannot show in another.
class ExpressionNodesTest : public ::testing::Test {
 protected:
  TestNode* leaf(const std::string& label) { return arena.make<TestNode>(label); }
  TestType* type(const std::string& label) { return arena.make<TestType>(label); }
  NameIdentifier* id(const std::string& text) { return arena.make<NameIdentifier>(text); }
  // Two calls with the same name give two separate nodes, which matters where a test looks for an
  // annotation by identity.
  AnnotationNode* ann(const std::string& name) { return arena.make<AnnotationNode>(id(name), nullptr); }
  // Each call makes a new list object, even for the same parameters. The update tests rely on this
  // to tell a list from its replacement when both are empty.
  FunctionParameters* params(std::vector<FunctionParameter*> list = {}) {
    return arena.make<FunctionParameters>(std::move(list));
  }
  FunctionCallParametersNode* args(AstNodes list = {}) { return arena.make<FunctionCallParametersNode>(std::move(list)); }
  HeaderNode* header(DirectiveNodes directives = {}) { return arena.make<HeaderNode>(std::move(directives)); }
  // The literal can be a node of any class. It is usually a leaf or a FunctionNode, and the
  // overload test passes a leaf to get a directive without a function.
  FunctionDirectiveNode* fun(const std::string& name, AstNode* literal) {
    return FunctionDirectiveNode::make(arena, id(name), literal);
  }
  // The arguments are forwarded as they come, so a bare braced list cannot be passed: it has no
  // type from which A could be deduced. That is why the rows spell out AstNodes{...},
  // AnnotationNodes{...} or the full vector type.
  template <class T, class... A>
  T* make(A&&... a) {
    return arena.make<T>(std::forward<A>(a)...);
  }

  std::vector<ChildrenCase> childrenCases();
  std::vector<UpdateCase> updateCases();

  // Owns the nodes the helpers make; tests hold plain pointers and delete nothing. Copies made by
  // the tests go into this arena too, so original and copy have the same lifetime.
  core::Arena arena;
};

// Builds new nodes on each call, but the rows of one call share leaves and whole subtrees: fa is a
// row of its own and also the argument list of two call rows. A test over this table may read,
// locate or copy the nodes; replacing a child through one row would change what other rows see.
std::vector<ChildrenCase> ExpressionNodesTest::childrenCases() {
  // Distinct leaves make a swapped order visible: IfNode(a, c, b) must answer a, c, b, and a class
  // that listed its condition first would answer c, a, b.
  auto *a = leaf("a"), *b = leaf("b"), *c = leaf("c"), *d = leaf("d");
  auto *x = ann("x"), *y = ann("y");
  auto* n = id("n");
  auto* t = type("T");
  auto* p = params();
  auto* fa = args({a, b, c});
  // The constructors do not agree on argument order: the empty-array and empty-object cases take
  // just a result, and the default case takes the result before the name, while the type, literal,
  // regex and expression cases end with the result.
  auto* cases = make<PatternExpressionsNode>(std::vector<PatternExpressionNode*>{
      make<EmptyArrayPatternNode>(a), make<EmptyObjectPatternNode>(b), make<DefaultPatternNode>(c, id("$"))});
  auto* assignment = make<UsingVariableAssignment>(n, a);
  auto* assignments = make<UsingVariableAssignments>(std::vector<UsingVariableAssignment*>{assignment});
  // The name is made inline and no variable keeps it, so the row for this node has a null in its
  // place.
  auto* ns = make<NamespaceNode>(id("ns"));
  // A null condition is left out of the children rather than listed as null: this property answers
  // a and b, and the conditional row with c answers a, b, c.
  auto* property = make<SchemaPropertyNode>(a, b, nullptr);
  auto* step = make<FieldNameUpdateSelectorNode>(a, nullptr);
  // The children do not follow the constructor here. The arguments are name, index name, selector,
  // flag, condition, value; the children are selector, index name, value, name and then the
  // condition if there is one. With n, i, step, no condition and b that gives step, i, b, n.
  auto* updateCase = make<UpdateExpressionNode>(n, id("i"), step, false, nullptr, b);
  auto* updateCases = make<UpdateExpressionsNode>(std::vector<UpdateExpressionNode*>{updateCase});
  // Has all optional parts, so its row pins the full order of name, default value, type and
  // annotations; the shorter rows show that absent parts leave no gap.
  auto* parameter = make<FunctionParameter>(n, d, t, AnnotationNodes{x, y});
  auto* directive = fun("f", make<FunctionNode>(p, a));
  auto* hdr = header();
  // An empty list node is still a child, unlike a null one: the full function row expects
  // typeParams after the return type, while the short row, built without it, expects two children.
  auto* typeParams = make<TypeParametersListNode>(std::vector<TypeParameterNode*>{});
  auto* typeArgs = make<TypeParametersApplicationListNode>(CorvTypeNodes{});

  return {
      {"IfNode", make<IfNode>(a, c, b), {a, c, b}},
      {"IfNode annotated", make<IfNode>(a, c, b, AnnotationNodes{x, y}), {a, c, b, x, y}},
      {"UnlessNode", make<UnlessNode>(a, c, b), {a, c, b}},
      {"DefaultNode", make<DefaultNode>(a, b), {a, b}},
      {"FunctionNode", make<FunctionNode>(p, a), {p, a}},
      {"FunctionNode full", make<FunctionNode>(p, a, t, typeParams), {p, a, t, typeParams}},
      {"FunctionParameter full", parameter, {n, d, t, x, y}},
      {"FunctionParameter annotated", make<FunctionParameter>(n, nullptr, nullptr, AnnotationNodes{x, y}), {n, x, y}},
      {"FunctionParameter name", make<FunctionParameter>(n), {n}},
      {"FunctionParameters", params({parameter}), {parameter}},
      {"FunctionParameters empty", params(), {}},
      {"FunctionParameters in the arena", make<FunctionParameters>(arena, std::vector<FunctionParameter*>{parameter, parameter}),
       {parameter, parameter}},
      {"OverloadedFunctionNode", make<OverloadedFunctionNode>(std::vector<FunctionDirectiveNode*>{directive}), {directive}},
      {"FunctionCallNode", make<FunctionCallNode>(a, fa), {a, fa}},
      {"FunctionCallNode full", make<FunctionCallNode>(a, fa, typeArgs, AnnotationNodes{x, y}), {a, fa, typeArgs, x, y}},
      {"FunctionCallParametersNode", fa, {a, b, c}},
      {"DoBlockNode", make<DoBlockNode>(hdr, b, AnnotationNodes{x, y}), {hdr, b, x, y}},
      {"UsingNode", make<UsingNode>(assignments, b), {assignments, b}},
      {"UsingVariableAssignments", assignments, {assignment}},
      {"UsingVariableAssignment", assignment, {n, a}},
      {"AndNode", make<AndNode>(a, b, AnnotationNodes{x}), {a, b, x}},
      {"OrNode", make<OrNode>(a, b), {a, b}},
      {"BinaryOpNode", make<BinaryOpNode>(grammar::AdditionOpId, a, b), {a, b}},
      {"UnaryOpNode", make<UnaryOpNode>(grammar::MinusOpId, a, AnnotationNodes{x}), {a, x}},
      {"PatternMatcherNode", make<PatternMatcherNode>(d, cases, AnnotationNodes{x, y}), {d, cases, x, y}},
      {"PatternExpressionsNode", cases, AstNodes(cases->patterns().begin(), cases->patterns().end())},
      {"TypePatternNode", make<TypePatternNode>(t, n, a), {t, n, a}},
      {"LiteralPatternNode", make<LiteralPatternNode>(b, n, a), {b, n, a}},
      {"RegexPatternNode", make<RegexPatternNode>(b, n, a), {b, n, a}},
      {"ExpressionPatternNode", make<ExpressionPatternNode>(b, n, a), {b, n, a}},
      {"DefaultPatternNode", make<DefaultPatternNode>(a, n), {a, n}},
      {"EmptyArrayPatternNode", make<EmptyArrayPatternNode>(a), {a}},
      {"EmptyObjectPatternNode", make<EmptyObjectPatternNode>(a), {a}},
      {"DeconstructArrayPatternNode", make<DeconstructArrayPatternNode>(n, id("tail"), a), {n, nullptr, a}},
      {"DeconstructObjectPatternNode", make<DeconstructObjectPatternNode>(id("k"), id("v"), id("rest"), a),
       {nullptr, nullptr, nullptr, a}},
      {"VariableReferenceNode", make<VariableReferenceNode>(n, AnnotationNodes{x}), {n, x}},
      {"DocumentNode", make<DocumentNode>(hdr, b), {hdr, b}},
      {"NullSafeNode", make<NullSafeNode>(a, AnnotationNodes{x, y}), {a, x, y}},
      {"NullUnSafeNode", make<NullUnSafeNode>(a), {a}},
      {"ExistsSelectorNode", make<ExistsSelectorNode>(a), {a}},
      {"NumberNode", make<NumberNode>("1.50", AnnotationNodes{x}), {x}},
      {"BooleanNode", make<BooleanNode>("true"), {}},
      {"NullNode", make<NullNode>(AnnotationNodes{x, y}), {x, y}},
      {"RegexNode", make<RegexNode>("a/b"), {}},
      {"UriNode", make<UriNode>("http://x", AnnotationNodes{x}), {x}},
      {"PeriodNode", make<PeriodNode>("P1D", AnnotationNodes{x}), {x}},
      {"StringNode", make<StringNode>("text", AnnotationNodes{x}), {x}},
      {"StringInterpolationNode", make<StringInterpolationNode>(AstNodes{a, b}), {a, b}},
      {"ArrayNode", make<ArrayNode>(AstNodes{a, b, c}, AnnotationNodes{x}), {a, b, c, x}},
      {"ArrayNode empty", make<ArrayNode>(AstNodes{}), {}},
      {"ArrayNode in the arena", make<ArrayNode>(arena, AstNodes{a, b, c}), {a, b, c}},
      {"ArrayNode in the arena, empty", make<ArrayNode>(arena, AstNodes{}), {}},
      {"HeadTailArrayNode", make<HeadTailArrayNode>(a, b, AnnotationNodes{x}), {a, b, x}},
      {"ConditionalNode", make<ConditionalNode>(a, b), {a, b}},
      {"ObjectNode", make<ObjectNode>(AstNodes{a, b}, AnnotationNodes{x}), {a, b, x}},
      {"ObjectNode in the arena", make<ObjectNode>(arena, AstNodes{a, b}), {a, b}},
      {"HeadTailObjectNode", make<HeadTailObjectNode>(a, b, c, AnnotationNodes{x}), {a, b, c, x}},
      {"KeyValuePairNode", make<KeyValuePairNode>(a, b), {a, b}},
      {"KeyValuePairNode conditional", make<KeyValuePairNode>(a, b, c), {a, b, c}},
      {"KeyNode full", make<KeyNode>(a, ns, b, AnnotationNodes{x, y}), {a, ns, b, x, y}},
      {"KeyNode bare", make<KeyNode>(a, nullptr, nullptr, AnnotationNodes{x}), {a, x}},
      {"DynamicKeyNode", make<DynamicKeyNode>(a, b), {a, b}},
      {"DynamicKeyNode without attributes", make<DynamicKeyNode>(a, nullptr), {a}},
      {"NameNode", make<NameNode>(a, ns, AnnotationNodes{x, y}), {a, ns, x, y}},
      {"NameNode bare", make<NameNode>(a), {a}},
      {"NamespaceNode", ns, {nullptr}},
      {"DynamicNameNode", make<DynamicNameNode>(a), {a}},
      {"NameValuePairNode", make<NameValuePairNode>(a, b, c), {a, b, c}},
      {"AttributesNode", make<AttributesNode>(AstNodes{a, b}), {a, b}},
      {"SchemaNode", make<SchemaNode>(std::vector<SchemaPropertyNode*>{property}), {property}},
      {"SchemaPropertyNode", property, {a, b}},
      {"SchemaPropertyNode conditional", make<SchemaPropertyNode>(a, b, c), {a, b, c}},
      {"UpdateNode", make<UpdateNode>(a, updateCases, AnnotationNodes{x}), {a, updateCases, x}},
      {"UpdateExpressionsNode", updateCases, {updateCase}},
      {"UpdateExpressionNode", updateCase, {step, nullptr, b, n}},
      {"UpdateExpressionNode conditional", make<UpdateExpressionNode>(n, id("i"), step, true, c, b),
       {step, nullptr, b, n, c}},
      {"FieldNameUpdateSelectorNode", make<FieldNameUpdateSelectorNode>(a, b), {a, b}},
      {"ArrayIndexUpdateSelectorNode last", make<ArrayIndexUpdateSelectorNode>(a, nullptr), {a}},
  };
}

TEST_F(ExpressionNodesTest, ChildrenComeInTheOrderOfEachClass) {
  // The returned vector lives until the loop ends, so the row references stay valid.
  for (const ChildrenCase& row : childrenCases()) {
    SCOPED_TRACE(row.name);
    AstNodes actual = row.node->children();
    // Must stop the test on a mismatch, since the loop below indexes both lists with one counter.
    // Rows after the failing one are then not run.
    ASSERT_EQ(actual.size(), row.expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      // A null expectation stands for a name made inside the row: only its class is checked.
      if (row.expected[i]) {
        EXPECT_EQ(actual[i], row.expected[i]) << "child " << i;
      } else {
        // A failed cast and a null child both give null here, so the check also refuses a missing
        // name.
        EXPECT_NE(dynamic_cast<NameIdentifier*>(actual[i]), nullptr) << "child " << i;
      }
    }
  }
}

// The rows record three ways a class treats a target. Some replace the first match: IfNode(a, c,
// a) with a to d becomes d, c, a. Some replace all matches: the arguments a, b, a with a to z
// become z, b, z. Some ignore certain children: a parameter keeps its type and a call keeps its
// annotations. A new class needs rows for the way it behaves, as no common rule covers them all.
std::vector<UpdateCase> ExpressionNodesTest::updateCases() {
  // Leaves can be shared between the rows because update swaps a pointer in the parent and leaves
  // the target node as it was. The node being updated is different: each row makes its own, so
  // that no row starts from another's result.
  auto *a = leaf("a"), *b = leaf("b"), *c = leaf("c"), *d = leaf("d"), *z = leaf("z");
  // Equal to a but a different object. Rows with this target expect unchanged children, which
  // fails if a class looks for its child with equals instead of by address.
  auto* twinOfA = leaf("a");
  auto* x = ann("x");
  auto* n = id("n");
  auto* t = type("T");
  // Replaces t in the function row, where a leaf would be refused; in the parameter row it is the
  // replacement that must not arrive.
  auto* t2 = type("T2");
  auto* p = params();
  // Equal in content to p, as both are empty. The row can still see the exchange because the
  // children are compared by address.
  auto* p2 = params();
  auto* fa = args({a});
  auto* fa2 = args();
  auto* hdr = header();
  auto* hdr2 = header();
  // Held in a variable, unlike the inline names of the children table, because this table's
  // expected lists are compared whole and have no null wildcard.
  auto* i = id("i");
  // Serves as the target in the row for the next step, where the whole step is exchanged for z;
  // its own children a and b are not touched.
  auto* step = make<FieldNameUpdateSelectorNode>(a, b);
  // Part of the matcher rows, where it is the child that stays: asked to replace the list by b,
  // the matcher keeps it, while its left-hand side can be replaced.
  auto* list = make<PatternExpressionsNode>(std::vector<PatternExpressionNode*>{});
  auto* assignments = make<UsingVariableAssignments>(std::vector<UsingVariableAssignment*>{});

  return {
      {"If: condition", make<IfNode>(a, c, b), c, d, {a, d, b}},
      {"If: equal twin", make<IfNode>(a, c, b), twinOfA, d, {a, c, b}},
      {"If: first of two fields", make<IfNode>(a, c, a), a, d, {d, c, a}},
      {"Unless: else", make<UnlessNode>(a, c, b), b, d, {a, c, d}},
      {"Function: params", make<FunctionNode>(p, a), p, p2, {p2, a}},
      {"Function: body twin", make<FunctionNode>(p, a), twinOfA, b, {p, a}},
      {"Function: result type", make<FunctionNode>(p, a, t), t, t2, {p, a, t2}},
      {"Function: absent result type stays absent", make<FunctionNode>(p, a), z, t2, {p, a}},
      {"Parameter: name", make<FunctionParameter>(n, a, t), n, id("m"), {n, a, t}},
      {"Parameter: type", make<FunctionParameter>(n, a, t), t, t2, {n, a, t}},
      {"Parameter: default", make<FunctionParameter>(n, a, t), a, b, {n, b, t}},
      {"Parameter: no default", make<FunctionParameter>(n), n, b, {n}},
      {"Call: function", make<FunctionCallNode>(a, fa, nullptr, AnnotationNodes{x}), a, b, {b, fa, x}},
      {"Call: args", make<FunctionCallNode>(a, fa), fa, fa2, {a, fa2}},
      {"Call: annotation", make<FunctionCallNode>(a, fa, nullptr, AnnotationNodes{x}), x, ann("y"), {a, fa, x}},
      {"Call args: every occurrence", args({a, b, a}), a, z, {z, b, z}},
      {"Call args: equal twin", args({a, b}), twinOfA, z, {a, b}},
      {"Do: header", make<DoBlockNode>(hdr, a), hdr, hdr2, {hdr, a}},
      {"Do: body", make<DoBlockNode>(hdr, a), a, b, {hdr, b}},
      {"Using: assignments", make<UsingNode>(assignments, a), assignments, b, {assignments, a}},
      {"Using: expr", make<UsingNode>(assignments, a), a, b, {assignments, b}},
      {"Assignment: name", make<UsingVariableAssignment>(n, a), n, id("m"), {n, a}},
      {"Assignment: value", make<UsingVariableAssignment>(n, a), a, b, {n, b}},
      {"Binary: first of two fields", make<BinaryOpNode>(grammar::AdditionOpId, a, a), a, d, {d, a}},
      {"Binary: rhs", make<BinaryOpNode>(grammar::AdditionOpId, a, b), b, d, {a, d}},
      {"Unary: other node", make<UnaryOpNode>(grammar::NotOpId, a), b, d, {a}},
      {"Unary: operand", make<UnaryOpNode>(grammar::NotOpId, a), a, d, {d}},
      {"Matcher: case list", make<PatternMatcherNode>(a, list), list, b, {a, list}},
      {"Matcher: lhs", make<PatternMatcherNode>(a, list), a, b, {b, list}},
      {"Type case: both fields", make<TypePatternNode>(a, n, a), a, z, {z, n, z}},
      {"Regex case: result", make<RegexPatternNode>(a, n, b), b, z, {a, n, z}},
      {"Array case: name", make<DeconstructArrayPatternNode>(n, i, a), n, id("m"), {n, i, a}},
      {"Array case: result", make<DeconstructArrayPatternNode>(n, i, a), a, z, {n, i, z}},
      {"Default case: result", make<DefaultPatternNode>(a, n), a, z, {z, n}},
      {"Document: header first", make<DocumentNode>(hdr, hdr), hdr, hdr2, {hdr2, hdr}},
      {"Document: body twin", make<DocumentNode>(hdr, a), twinOfA, z, {hdr, a}},
      {"NullSafe: selector", make<NullSafeNode>(a), a, z, {z}},
      {"Interpolation: every occurrence", make<StringInterpolationNode>(AstNodes{b, a, a}), a, z, {b, z, z}},
      {"Interpolation: equal twin", make<StringInterpolationNode>(AstNodes{a}), twinOfA, z, {a}},
      {"Array: every occurrence", make<ArrayNode>(AstNodes{a, b, a}, AnnotationNodes{x}), a, z, {z, b, z, x}},
      {"Array: annotation", make<ArrayNode>(AstNodes{a}, AnnotationNodes{x}), x, ann("y"), {a, x}},
      {"Array in the arena: every occurrence", make<ArrayNode>(arena, AstNodes{a, b, a}), a, z, {z, b, z}},
      {"HeadTailArray: both fields", make<HeadTailArrayNode>(a, a), a, z, {z, z}},
      {"Conditional: condition", make<ConditionalNode>(a, c), c, d, {a, d}},
      {"Pair: first of two fields", make<KeyValuePairNode>(a, a), a, z, {z, a}},
      {"Pair: absent condition", make<KeyValuePairNode>(a, b), c, z, {a, b}},
      {"Pair: condition", make<KeyValuePairNode>(a, b, c), c, z, {a, b, z}},
      {"DynamicKey: twin", make<DynamicKeyNode>(a, b), twinOfA, z, {a, b}},
      {"DynamicKey: attributes", make<DynamicKeyNode>(a, b), b, z, {a, z}},
      {"DynamicName: name", make<DynamicNameNode>(a), a, z, {z}},
      {"NameValuePair: first of two fields", make<NameValuePairNode>(a, a), a, z, {z, a}},
      {"Attributes: every occurrence", make<AttributesNode>(AstNodes{a, b, a}), a, z, {z, b, z}},
      {"Update case: both fields", make<UpdateExpressionNode>(n, i, a, false, c, a), a, z, {z, i, z, n, c}},
      {"Update case: condition", make<UpdateExpressionNode>(n, i, a, false, c, b), c, z, {a, i, b, n, z}},
      {"Update case: name", make<UpdateExpressionNode>(n, i, a, false, nullptr, b), n, id("m"), {a, i, b, n}},
      {"Update step: next step", make<FieldNameUpdateSelectorNode>(a, step), step, z, {a, z}},
      {"Update step: selector", make<AttributeNameUpdateSelectorNode>(a, b), a, z, {z, b}},
  };
}

TEST_F(ExpressionNodesTest, UpdateReplacesByIdentityAsEachClassStates) {
  for (const UpdateCase& row : updateCases()) {
    SCOPED_TRACE(row.name);
    // update can be called through any AstNode pointer, so rows that expect no change would also
    // pass for a class that has no update of its own. This check keeps such a class out of the
    // table.
    ASSERT_NE(dynamic_cast<MutableAstNode*>(row.node), nullptr);
    row.node->update(row.target, row.replacement);
    // Compares number, order and addresses in one step, so a replacement in the wrong place, one
    // too many or one too few all show up.
    EXPECT_EQ(row.node->children(), row.expected);
  }
}

// The counterpart of the update table. Similar classes differ here: ArrayNode and NullSafeNode can
// be updated, ObjectNode and NullUnSafeNode cannot, and the same goes for call arguments against
// function parameters. Code that replaces children has to ask for MutableAstNode and not judge by
// the kind of node.
TEST_F(ExpressionNodesTest, ClassesWithoutUpdateAreNotMutable) {
  auto *a = leaf("a"), *b = leaf("b");
  // The element type must be AstNode*, since the cast below has to find the interface at run time
  // from the base class.
  AstNode* fixed[] = {make<DefaultNode>(a, b),
                      make<AndNode>(a, b),
                      make<OrNode>(a, b),
                      make<NullUnSafeNode>(a),
                      make<ObjectNode>(AstNodes{a}),
                      make<HeadTailObjectNode>(a, b, a),
                      make<KeyNode>(a),
                      make<NameNode>(a),
                      make<StringNode>("s"),
                      make<NumberNode>("1"),
                      make<UpdateNode>(a, make<UpdateExpressionsNode>(std::vector<UpdateExpressionNode*>{})),
                      make<PatternExpressionsNode>(std::vector<PatternExpressionNode*>{}),
                      params(),
                      make<UsingVariableAssignments>(std::vector<UsingVariableAssignment*>{})};
  for (AstNode* node : fixed) EXPECT_EQ(dynamic_cast<MutableAstNode*>(node), nullptr) << node->productPrefix();
}

// A class with typed fields must check a replacement before it stores it. A leaf is an AstNode and
// so passes the compiler, but it is no parameter list, type or argument list.
TEST_F(ExpressionNodesTest, ReplacementsOfTheWrongKindAreRefused) {
  auto* a = leaf("a");
  auto* p = params();
  auto* t = type("T");
  auto* fa = args();
  // Built with a return type on purpose: with none there is no child for the second update to
  // match, and an update without a match changes nothing.
  auto* function = make<FunctionNode>(p, a, t);
  auto* call = make<FunctionCallNode>(a, fa);

  EXPECT_THROW(function->update(p, leaf("not a parameter list")), CorvRuntimeException);
  EXPECT_THROW(function->update(t, leaf("not a type")), CorvRuntimeException);
  EXPECT_THROW(call->update(fa, leaf("not an argument list")), CorvRuntimeException);
  // Read after all the throws: a refused update must leave the old child in place, not a null or a
  // half-made change.
  EXPECT_EQ(function->params(), p);
  EXPECT_EQ(function->returnType(), t);
  EXPECT_EQ(call->args(), fa);
}

// Every node of the tree, the root included.
std::unordered_set<const AstNode*> nodesOf(AstNode* root) {
  // A set, because one leaf can sit in several places of a tree and the caller asks about
  // addresses, not about positions.
  std::unordered_set<const AstNode*> nodes;
  AstNodeHelper::traverse(root, [&](AstNode* n) {
    nodes.insert(n);
    // Answers true at each node, as the caller needs the whole tree and not a part of it.
    return true;
  });
  return nodes;
}

TEST_F(ExpressionNodesTest, CopiesAreEqualAndShareNoNode) {
  for (const ChildrenCase& row : childrenCases()) {
    SCOPED_TRACE(row.name);
    // Gives the original a stored location, so that the pointer comparison below is between real
    // locations and not between two absent ones.
    row.node->_location(spanAt(1, 2));
    AstNode* copy = row.node->cloneAst(arena);
    // Both sides are dereferenced so that typeid answers the run-time class. With the pointers it
    // would compare AstNode* with itself and hold for any copy.
    EXPECT_EQ(typeid(*copy), typeid(*row.node));
    // Asked in both directions because each side runs its own class's comparison, and one could
    // accept what the other refuses.
    EXPECT_TRUE(copy->equals(*row.node));
    EXPECT_TRUE(row.node->equals(*copy));
    EXPECT_EQ(copy->hashCode(), row.node->hashCode());
    EXPECT_EQ(copy->toString(), row.node->toString());
    // Locations are shared between original and copy, hence the same address; nodes are not, as
    // the last check of the loop shows.
    EXPECT_EQ(copy->_location().get(), row.node->_location().get());
    std::unordered_set<const AstNode*> original = nodesOf(row.node);
    // Looks at the whole tree and not just the root: a copy that reused a leaf of the original
    // would pass all the checks above.
    for (const AstNode* n : nodesOf(copy)) EXPECT_EQ(original.count(n), 0u) << n->productPrefix();
  }
}

TEST_F(ExpressionNodesTest, ChangingACopyLeavesTheOriginal) {
  auto *a = leaf("a"), *b = leaf("b");
  auto* array = make<ArrayNode>(AstNodes{a, b});
  auto* copy = cloneAst(array, arena);
  // The target has to be taken from the copy. Update matches by address and the copy holds its own
  // leaf, so passing a would change nothing and the test would prove nothing.
  copy->update(copy->elements()[0], leaf("z"));
  copy->setAnnotations({ann("x")});
  EXPECT_EQ(array->elements()[0], a);
  // Annotations are a separate list from the elements, so they need a check of their own: setting
  // one on the copy must not appear here.
  EXPECT_TRUE(array->codeAnnotations().empty());
  EXPECT_FALSE(copy->equals(*array));

  // Goes one level deeper than the array: the edit is made on a list node below the copied root,
  // which would reach the original if only the root had been copied.
  auto* function = make<FunctionNode>(params({make<FunctionParameter>(id("x"))}), a);
  auto* functionCopy = cloneAst(function, arena);
  // Called with a list, paramList stores it; called without, as in the next line, it reads. The
  // copy now has no parameters and the original must still have its one.
  functionCopy->params()->paramList({});
  EXPECT_EQ(function->params()->paramList().size(), 1u);
}

// Equality goes by class and content, not by address or storage: a pair built from twin leaves is
// equal, and so are arrays whose elements are stored in the arena or outside it. Literals compare
// by their text, so the numbers 1.0 and 1 differ, as do the zones Z and +00:00.
TEST_F(ExpressionNodesTest, EqualityComparesClassesAndEveryField) {
  // The twin is what makes the equal rows meaningful: with a on both sides, a comparison of child
  // addresses would pass as well.
  auto *a = leaf("a"), *b = leaf("b"), *twinOfA = leaf("a");
  auto* n = id("n");
  struct Pair {
    const char* name;
    AstNode* left;
    AstNode* right;
    bool equal;
  };
  // Most unequal rows change one thing, such as the class, the order, a flag, an annotation or an
  // optional part, so a failing row points to the part that was not compared.
  Pair pairs[] = {
      {"same fields elsewhere", make<KeyValuePairNode>(a, b), make<KeyValuePairNode>(twinOfA, leaf("b")), true},
      {"other annotations", make<IfNode>(a, b, a), make<IfNode>(a, b, a, AnnotationNodes{ann("x")}), false},
      {"other operator", make<BinaryOpNode>(grammar::AdditionOpId, a, b),
       make<BinaryOpNode>(grammar::SubtractionOpId, a, b), false},
      {"same operator", make<BinaryOpNode>(grammar::AdditionOpId, a, b),
       make<BinaryOpNode>(grammar::AdditionOpId, twinOfA, b), true},
      {"minus and subtraction", make<UnaryOpNode>(grammar::MinusOpId, a),
       make<BinaryOpNode>(grammar::SubtractionOpId, a, a), false},
      {"empty array and empty object case", make<EmptyArrayPatternNode>(a), make<EmptyObjectPatternNode>(a), false},
      {"cases with other names", make<TypePatternNode>(a, n, b), make<TypePatternNode>(a, id("m"), b), false},
      {"null-safe and null-unsafe", make<NullSafeNode>(a), make<NullUnSafeNode>(a), false},
      {"exists over equal selections", make<ExistsSelectorNode>(a), make<ExistsSelectorNode>(twinOfA), true},
      {"array and head-tail array", make<ArrayNode>(AstNodes{a}), make<HeadTailArrayNode>(a, b), false},
      {"elements in another order", make<ArrayNode>(AstNodes{a, b}), make<ArrayNode>(AstNodes{b, a}), false},
      {"elements in the arena or not", make<ArrayNode>(arena, AstNodes{a, b}), make<ArrayNode>(AstNodes{a, b}), true},
      {"members in the arena, another order", make<ObjectNode>(arena, AstNodes{a, b}), make<ObjectNode>(AstNodes{b, a}),
       false},
      {"object and head-tail object", make<ObjectNode>(AstNodes{a}), make<HeadTailObjectNode>(a, b, a), false},
      {"number texts", make<NumberNode>("1.0"), make<NumberNode>("1"), false},
      {"number and boolean", make<NumberNode>("true"), make<BooleanNode>("true"), false},
      {"date-time kinds", make<DateTimeNode>("2020-10-06T18:23:20"), make<LocalDateTimeNode>("2020-10-06T18:23:20"),
       false},
      {"zone texts", make<TimeZoneNode>("Z"), make<TimeZoneNode>("+00:00"), false},
      {"null literals", make<NullNode>(), make<NullNode>(), true},
      {"null literals with other annotations", make<NullNode>(), make<NullNode>(AnnotationNodes{ann("x")}), false},
      {"key with and without attributes", make<KeyNode>(a), make<KeyNode>(a, nullptr, b), false},
      {"conditional and plain property", make<SchemaPropertyNode>(a, b, nullptr), make<SchemaPropertyNode>(a, b, a),
       false},
      {"force-create", make<UpdateExpressionNode>(n, n, a, false, nullptr, b),
       make<UpdateExpressionNode>(n, n, a, true, nullptr, b), false},
      {"field and attribute step", make<FieldNameUpdateSelectorNode>(a, nullptr),
       make<AttributeNameUpdateSelectorNode>(a, nullptr), false},
      {"references with loaders", make<VariableReferenceNode>(id("a::b")),
       make<VariableReferenceNode>(arena.make<NameIdentifier>("a::b", std::optional<std::string>("host"))), false},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    EXPECT_EQ(pair.left->equals(*pair.right), pair.equal);
    EXPECT_EQ(pair.right->equals(*pair.left), pair.equal);
    // Equal nodes must have equal hashes. Nothing is asked of unequal ones, since two different
    // nodes may have the same hash.
    if (pair.equal) {
      EXPECT_EQ(pair.left->hashCode(), pair.right->hashCode());
    }
  }
}

TEST_F(ExpressionNodesTest, TextForms) {
  auto *a = leaf("a"), *b = leaf("b");
  // Operator nodes answer the text of the operator alone, with neither class name nor operands.
  EXPECT_EQ(make<BinaryOpNode>(grammar::ValueSelectorOpId, a, b)->toString(), "Value Selector");
  EXPECT_EQ(make<UnaryOpNode>(grammar::MinusOpId, a)->toString(), "-");
  // The same text as the unary minus above, although the two nodes are not equal. The text form
  // therefore cannot stand in for a comparison.
  EXPECT_EQ(make<BinaryOpNode>(grammar::SubtractionOpId, a, b)->toString(), "-");
  // Inside another node an operator is still just its sign, so the operands a and b of the
  // addition are missing from the first field. The trailing List() is the empty annotation list.
  EXPECT_EQ(make<IfNode>(make<BinaryOpNode>(grammar::AdditionOpId, a, b), a, b)->toString(),
            "IfNode(+,TestNode(a,List(),None),TestNode(b,List(),None),List())");
  EXPECT_EQ(make<AndNode>(make<NumberNode>("1"), make<NullNode>())->toString(),
            "AndNode(NumberNode(1,List()),NullNode(List()),List())");
  // The text follows the constructor's order, not that of the children: name, index name,
  // selector, flag, condition, value. Names appear as bare text, and the absent condition, which
  // is left out of the children, is written as None.
  EXPECT_EQ(make<UpdateExpressionNode>(id("v"), id("i"), a, true, nullptr, b)->toString(),
            "UpdateExpressionNode(v,i,TestNode(a,List(),None),true,None,TestNode(b,List(),None))");
  // The arity is not the number of children: a reference built without annotations has its name as
  // a child, yet the answer is two.
  EXPECT_EQ(make<VariableReferenceNode>(id("a::b"))->productArity(), 2u);
}

TEST_F(ExpressionNodesTest, ContainersSpanTheirChildrenUnlessALocationIsStored) {
  auto *a = leaf("a"), *b = leaf("b"), *unlocated = leaf("c");
  // The leaf that comes first in the lists has the later span, so the expected 3 to 14 takes its
  // start from b and its end from a. A span built from the first child's start and the last
  // child's end would give 10 to 7.
  a->_location(spanAt(10, 14));
  b->_location(spanAt(3, 7));
  // The overload group holds directives, so these need locations of their own; the leaves inside
  // them have none.
  auto *first = fun("f", leaf("1")), *second = fun("f", leaf("2"));
  first->_location(spanAt(10, 14));
  second->_location(spanAt(3, 7));
  AstNode* containers[] = {
      args({a, unlocated, b}),
      make<NullSafeNode>(make<ArrayNode>(AstNodes{a})),  // a plain node inside: not looked through
      make<PatternExpressionsNode>(
          std::vector<PatternExpressionNode*>{make<EmptyArrayPatternNode>(a), make<EmptyArrayPatternNode>(b)}),
      make<OverloadedFunctionNode>(std::vector<FunctionDirectiveNode*>{first, second}),
      make<FunctionParameter>(id("x"), a, nullptr, AnnotationNodes{}),
  };
  // Only the argument list and the overload group hold located children directly.
  auto spanOf = [](const AstNode* n) {
    // The reference is kept in a variable while both positions are read, so they come from one
    // location object that stays alive meanwhile.
    CorvLocationRef l = n->location();
    return std::pair(l->startPosition()->index(), l->endPosition()->index());
  };
  // The child without a location, in the middle of the list, is passed over and does not make the
  // whole span unknown.
  EXPECT_EQ(spanOf(containers[0]), std::pair(3, 14));
  EXPECT_TRUE(UnknownLocation::instance().equals(*containers[1]->location()));
  EXPECT_TRUE(UnknownLocation::instance().equals(*containers[2]->location()));  // cases hold no location
  EXPECT_EQ(spanOf(containers[3]), std::pair(3, 14));
  // The parameter's name has no location, so the span is that of the default value a alone.
  EXPECT_EQ(spanOf(containers[4]), std::pair(10, 14));
  // With no children there is nothing to span, and the answer is the unknown location rather than
  // null.
  EXPECT_TRUE(UnknownLocation::instance().equals(*params()->location()));

  // A location stored later takes precedence; a plain node never spans its children.
  containers[0]->_location(spanAt(0, 1));
  // The span 3 to 14 was already computed and read above, so this also shows that a location
  // stored afterwards wins over an earlier computed one.
  EXPECT_EQ(spanOf(containers[0]), std::pair(0, 1));
  EXPECT_TRUE(UnknownLocation::instance().equals(*make<IfNode>(a, b, a)->location()));
}

TEST_F(ExpressionNodesTest, DirectivesAreTheHeadersChildren) {
  auto *v = fun("v", leaf("1")), *f = fun("f", leaf("2"));
  auto* full = header({v, f});
  auto* block = make<DoBlockNode>(full, leaf("body"));
  auto* document = make<DocumentNode>(header(), leaf("body"));
  // The block answers the header's directives themselves, in header order, not copies of them.
  EXPECT_EQ(block->directives(), (AstNodes{v, f}));
  EXPECT_TRUE(document->directives().empty());
  // A document is used for this step because it accepts a new header, while a do block ignores
  // that replacement. The directives were empty just before, so the next line shows that they are
  // read from the current header and not kept from the first call.
  document->update(document->header(), full);
  EXPECT_EQ(document->directives(), (AstNodes{v, f}));
}

// The group stores directives and reaches the functions through their literals: functions()
// answers the two FunctionNodes, children() the two directives around them, both in the order
// given.
TEST_F(ExpressionNodesTest, OverloadGroupAnswersItsFunctions) {
  auto* first = make<FunctionNode>(params(), leaf("1"));
  auto* second = make<FunctionNode>(params(), leaf("2"));
  std::vector<FunctionDirectiveNode*> directives{fun("f", first), fun("f", second)};
  auto* group = make<OverloadedFunctionNode>(directives);
  EXPECT_EQ(group->functions(), (std::vector<FunctionNode*>{first, second}));
  EXPECT_EQ(group->children(), AstNodes(directives.begin(), directives.end()));
  EXPECT_NE(dynamic_cast<VirtualAstNode*>(group), nullptr);

  // Building the group from a directive without a function succeeds. The literal is checked when
  // functions() is called, so that is the call that has to expect the exception.
  auto* broken = make<OverloadedFunctionNode>(std::vector<FunctionDirectiveNode*>{fun("f", leaf("not a function"))});
  EXPECT_THROW(broken->functions(), CorvRuntimeException);
}

// The mark that a name was injected is an annotation on the name node, and annotations take no
// part in equality. A copy that lost the mark would still compare as equal, so it needs this test.
TEST_F(ExpressionNodesTest, InjectedDollarNameSurvivesTheCopyOfACase) {
  auto* unnamed = make<TypePatternNode>(type("String"), NameIdentifier::dollar(arena), leaf("r"));
  auto* matcher = make<PatternMatcherNode>(leaf("v"),
                                           make<PatternExpressionsNode>(std::vector<PatternExpressionNode*>{unnamed}));
  // The copy starts two levels above the case, so the name is reached as an inner node and not as
  // the root of the copy.
  auto* copy = cloneAst(matcher, arena);
  // The outer patterns() answers the list node and the inner one its vector. The cast is valid
  // because the list was built with this single TypePatternNode and copies keep their class.
  auto* copiedCase = static_cast<TypePatternNode*>(copy->patterns()->patterns()[0]);
  // Rules out a name shared with the original, for which the two checks below would hold without
  // any copying.
  EXPECT_NE(copiedCase->name(), unnamed->name());
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*copiedCase->name()));
  EXPECT_EQ(copiedCase->name()->name(), "$");
}

}  // namespace
}  // namespace corvane::parser
