#include "parser/ast/annotation/AnnotationNode.h"

#include <gtest/gtest.h>

#include "../TestNodes.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/annotation/AnnotationNodeHelper.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::parser {
namespace {

// A literal value node standing in for the literal nodes of the grammar.
class TestLiteral final : public NodeImpl<TestLiteral>, public LiteralValueAstNode {
 public:
  explicit TestLiteral(std::string text) : text_(std::move(text)) {}
  std::string_view literalValue() const override { return text_; }
  static constexpr auto fields() { return std::tuple{field("text", &TestLiteral::text_)}; }

 private:
  std::string text_;
};

// An annotation-capable node.
class TestAnnotated final : public NodeImpl<TestAnnotated>, public ExpressionAstNode {
 public:
  explicit TestAnnotated(AnnotationNodes codeAnnotations = {})
      : codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)
  static constexpr auto fields() { return std::tuple{field("codeAnnotations", &TestAnnotated::codeAnnotations_)}; }

 private:
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

class AnnotationNodeTest : public ::testing::Test {
 protected:
  AnnotationArgumentNode* argument(const char* name, AstNode* value) {
    return arena.make<AnnotationArgumentNode>(arena.make<NameIdentifier>(name), value);
  }
  AnnotationNode* annotation(const char* name, std::vector<AnnotationArgumentNode*> args) {
    return arena.make<AnnotationNode>(arena.make<NameIdentifier>(name), arena.make<AnnotationArgumentsNode>(args));
  }
  TestLiteral* literal(const char* text) { return arena.make<TestLiteral>(text); }
  core::Arena arena;
};

TEST_F(AnnotationNodeTest, ChildrenEqualityAndCopies) {
  auto* bare = arena.make<AnnotationNode>(arena.make<NameIdentifier>("Since"), nullptr);
  AnnotationNode* empty = annotation("Since", {});
  EXPECT_EQ(bare->children().size(), 1u);
  ASSERT_EQ(empty->children().size(), 2u);
  EXPECT_TRUE(empty->children()[1]->children().empty());
  EXPECT_FALSE(bare->equals(*empty));

  AnnotationArgumentNode* p = argument("p", literal("1"));
  AnnotationArgumentNode* q = argument("q", literal("2"));
  AnnotationNode* full = annotation("A", {p, q});
  EXPECT_EQ(full->args()->children(), (AstNodes{p, q}));
  EXPECT_EQ(p->children(), (AstNodes{p->name(), p->value()}));

  // update replaces the value by identity only, never the name.
  p->update(p->name(), literal("x"));
  EXPECT_EQ(p->name()->name(), "p");
  TestLiteral* replacement = literal("3");
  p->update(literal("1"), replacement);
  EXPECT_NE(p->value(), replacement);
  p->update(p->value(), replacement);
  EXPECT_EQ(p->value(), replacement);

  AstNode* copy = full->doClone(arena);
  EXPECT_TRUE(copy->equals(*full));
  std::vector<AstNode*> original{full}, copied{copy};
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_NE(original[i], copied[i]);
    AstNodes a = original[i]->children(), b = copied[i]->children();
    ASSERT_EQ(a.size(), b.size());
    original.insert(original.end(), a.begin(), a.end());
    copied.insert(copied.end(), b.begin(), b.end());
  }
}

TEST_F(AnnotationNodeTest, ArgumentQueries) {
  AnnotationNode* duplicates = annotation("A", {argument("v", literal("a")), argument("v", literal("b"))});
  EXPECT_EQ(AnnotationNodeHelper::argString("v", *duplicates), "a");  // the first one
  EXPECT_EQ(AnnotationNodeHelper::argsAsMap(*duplicates).at("v"), "b");  // the last one
  EXPECT_FALSE(AnnotationNodeHelper::argString("V", *duplicates));        // case-sensitive

  auto* object = arena.make<testnodes::TestNode>("object");
  AnnotationNode* mixed = annotation("A", {argument("o", object), argument("n", literal("42"))});
  EXPECT_EQ(AnnotationNodeHelper::arg("o", *mixed), object);
  EXPECT_FALSE(AnnotationNodeHelper::argString("o", *mixed));
  EXPECT_EQ(AnnotationNodeHelper::argsAsMap(*mixed), (std::map<std::string, std::string>{{"n", "42"}}));
  EXPECT_EQ(AnnotationNodeHelper::arg("missing", *mixed), nullptr);

  auto* bare = arena.make<AnnotationNode>(arena.make<NameIdentifier>("A"), nullptr);
  EXPECT_EQ(AnnotationNodeHelper::arg("o", *bare), nullptr);
  EXPECT_TRUE(AnnotationNodeHelper::argsAsMap(*bare).empty());
}

TEST_F(AnnotationNodeTest, LiteralTextsOfAnArrayArgument) {
  auto* strings = arena.make<ArrayNode>(AstNodes{arena.make<StringNode>("a"), VariableReferenceNode::apply(arena, "x"),
                                                 arena.make<StringNode>("b")});
  AnnotationNode* node = annotation("A", {argument("list", strings), argument("empty", arena.make<ArrayNode>(AstNodes{})),
                                          argument("single", arena.make<StringNode>("a")),
                                          argument("headTail", arena.make<HeadTailArrayNode>(literal("h"), literal("t"))),
                                          argument("list", arena.make<ArrayNode>(AstNodes{literal("later")}))});
  EXPECT_EQ(AnnotationNodeHelper::argStringSeq("list", *node), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(AnnotationNodeHelper::argStringSeq("empty", *node), std::vector<std::string>{});
  EXPECT_FALSE(AnnotationNodeHelper::argStringSeq("single", *node));
  EXPECT_FALSE(AnnotationNodeHelper::argStringSeq("headTail", *node));
  EXPECT_FALSE(AnnotationNodeHelper::argStringSeq("missing", *node));
}

TEST_F(AnnotationNodeTest, AnnotationCapableNodes) {
  AnnotationNode* first = annotation("cv::Core::Since", {});
  AnnotationNode* second = annotation("cv::Core::Since", {argument("v", literal("1"))});
  auto* node = arena.make<TestAnnotated>();
  EXPECT_EQ(node->codeAnnotation(NameIdentifier::SINCE()), nullptr);
  node->setAnnotations({first, second});
  EXPECT_EQ(node->codeAnnotation(NameIdentifier::SINCE()), first);
  EXPECT_EQ(node->codeAnnotation(ResourceIdentifier("cv::Core::Since", "x")), nullptr);
  EXPECT_EQ(node->children(), (AstNodes{first, second}));
  node->setAnnotations({});
  EXPECT_TRUE(node->codeAnnotations().empty());
  EXPECT_TRUE(node->children().empty());
}

// Asked through the node: annotation-capable classes answer and take their field as their own
// accessors do (a container drops its span), other nodes answer null and take nothing.
TEST_F(AnnotationNodeTest, CodeAnnotationsOfAnyNode) {
  struct Case {
    const char* what;
    AstNode* node;
    bool capable;
  };
  auto* selector = VariableReferenceNode::apply(arena, "s");
  selector->_location(testnodes::spanAt(5, 9));
  auto* wrapper = arena.make<NullSafeNode>(selector);
  const Case cases[] = {
      {"expression", VariableReferenceNode::apply(arena, "x"), true},
      {"container expression", wrapper, true},
      {"key", arena.make<KeyNode>(arena.make<StringNode>("k")), true},
      {"pair", arena.make<KeyValuePairNode>(VariableReferenceNode::apply(arena, "k"), literal("v")), false},
      {"name", arena.make<NameIdentifier>("n"), false},
      {"literal value", literal("t"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AstNodes children = c.node->children();
    if (c.node == wrapper) {
      EXPECT_EQ(c.node->locationStartIndex(), 5);
    }
    AnnotationNode* since = annotation("cv::Core::Since", {});
    since->_location(testnodes::spanAt(1, 4));
    ASSERT_EQ(codeAnnotationsOf(c.node) != nullptr, c.capable);
    EXPECT_EQ(setCodeAnnotationsOf(c.node, {since}), c.capable);
    if (c.capable) {
      EXPECT_EQ(codeAnnotationsOf(c.node), &c.node->_codeAnnotations());
      EXPECT_EQ(*codeAnnotationsOf(c.node), AnnotationNodes{since});
      EXPECT_EQ(c.node->children().back(), since);
    } else {
      EXPECT_EQ(c.node->children(), children);
      EXPECT_TRUE(c.node->_codeAnnotations().empty());
    }
  }
  EXPECT_EQ(wrapper->locationStartIndex(), 1);
  EXPECT_EQ(codeAnnotationsOf(nullptr), nullptr);
}

// Source annotations are a field kept in the node's record beside the compiler annotations and
// comments: each kind keeps its own entries whatever the order they come in, the field takes part
// in equality, hash and text, and copies treat it as a field.
TEST_F(AnnotationNodeTest, SourceAnnotationsLiveInTheRecordAsAField) {
  auto* injected = arena.make<InjectedNodeAnnotation>();
  auto* comment = arena.make<CommentNode>("note", CommentType::LineComment);
  struct Case {
    const char* order;
    bool codeFirst;
    bool inArena;
  };
  for (const Case& c : {Case{"code, then state", true, false}, Case{"state, then code", false, false},
                        Case{"state in the arena, then code", false, true}}) {
    SCOPED_TRACE(c.order);
    AnnotationNode* since = annotation("cv::Core::Since", {argument("v", literal("1"))});
    auto* name = arena.make<NameIdentifier>("x");
    auto* node = c.codeFirst ? arena.make<VariableReferenceNode>(name, AnnotationNodes{since})
                             : arena.make<VariableReferenceNode>(name);
    if (c.inArena) {
      node->annotate(injected, arena);
    } else {
      node->annotate(injected);
    }
    node->addComment(comment);
    if (!c.codeFirst) node->setAnnotations({since});
    EXPECT_EQ(node->codeAnnotations(), AnnotationNodes{since});
    EXPECT_EQ(node->_annotations(), NodeList<AstNodeAnnotation>{injected});
    EXPECT_EQ(node->comments(), NodeList<CommentNode>{comment});
    EXPECT_EQ(node->children(), (AstNodes{node->variable(), since}));

    // Equality, hash and text see the field (not the compiler annotations or comments).
    AnnotationNode* equalSince = annotation("cv::Core::Since", {argument("v", literal("1"))});
    auto* same = arena.make<VariableReferenceNode>(arena.make<NameIdentifier>("x"), AnnotationNodes{equalSince});
    auto* bare = VariableReferenceNode::apply(arena, "x");
    EXPECT_TRUE(node->equals(*same));
    EXPECT_EQ(node->hashCode(), same->hashCode());
    EXPECT_EQ(node->toString(), same->toString());
    EXPECT_FALSE(node->equals(*bare));
    EXPECT_NE(node->toString(), bare->toString());

    // A deep copy copies the field's nodes; doClone drops the root's record state but not the field.
    core::Arena other;
    for (bool withState : {true, false}) {
      auto* copy = static_cast<VariableReferenceNode*>(withState ? node->cloneAst(other) : node->doClone(other));
      ASSERT_EQ(copy->codeAnnotations().size(), 1u);
      EXPECT_NE(copy->codeAnnotations()[0], since);
      EXPECT_TRUE(copy->equals(*node));
      EXPECT_EQ(copy->_annotations().size(), withState ? 1u : 0u);
      EXPECT_EQ(copy->comments().size(), withState ? 1u : 0u);
    }
    // A copy of the node alone holds the same annotation nodes, as it does its other children.
    auto* shallow = static_cast<VariableReferenceNode*>(node->copyNode(other));
    EXPECT_EQ(shallow->codeAnnotations(), AnnotationNodes{since});
    EXPECT_EQ(shallow->_annotations(), NodeList<AstNodeAnnotation>{injected});

    // Replacing the field keeps the record's other entries.
    node->setAnnotations({});
    EXPECT_TRUE(node->codeAnnotations().empty());
    EXPECT_EQ(node->_annotations().size(), 1u);
    EXPECT_EQ(node->comments().size(), 1u);
    EXPECT_TRUE(node->equals(*bare));
  }
}

}  // namespace
}  // namespace corvane::parser
