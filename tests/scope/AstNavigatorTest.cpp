#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <vector>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/structure/DocumentNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using parser::AstNode;

// Every node of the tree, depth first (a node reached through two parents once each time).
std::vector<AstNode*> everyNode(AstNode* root) {
  std::vector<AstNode*> nodes;
  std::vector<AstNode*> stack{root};
  while (!stack.empty()) {
    AstNode* node = stack.back();
    stack.pop_back();
    nodes.push_back(node);
    node->forEachChild([&](AstNode* child) { stack.push_back(child); });
  }
  return nodes;
}

TEST(AstNavigatorTest, ParentsAncestorsAndKinds) {
  testing::ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n[a, [b, c]]");
  AstNavigator& tree = scoped.scope()->astNavigator();
  AstNode* root = scoped.astNode();
  auto* a = testing::use(root, "a");
  auto* b = testing::use(root, "b");
  auto* outer = dynamic_cast<parser::DocumentNode*>(root)->root();
  AstNode* inner = tree.parentOf(b);

  EXPECT_EQ(tree.parentOf(root), nullptr);
  EXPECT_EQ(tree.parentOf(outer), root);
  EXPECT_EQ(tree.granParentOf(outer), nullptr);
  EXPECT_EQ(tree.parentOf(a), outer);
  EXPECT_EQ(tree.granParentOf(b), outer);
  EXPECT_EQ(tree.parentOf(a->variable()), a);
  core::Arena arena;
  EXPECT_EQ(tree.parentOf(arena.make<parser::NameIdentifier>("elsewhere")), nullptr);

  // The node itself is never tested; levels bound the walk; the stop node ends it.
  EXPECT_EQ(tree.parentWithType<parser::ArrayNode>(b), inner);
  EXPECT_EQ(tree.parentWithType<parser::ArrayNode>(inner), outer);
  EXPECT_EQ(tree.parentWithTypeMaxLevel<parser::ArrayNode>(b->variable(), 0), nullptr);
  EXPECT_EQ(tree.parentWithTypeMaxLevel<parser::ArrayNode>(b->variable(), 1), nullptr);
  EXPECT_EQ(tree.parentWithTypeMaxLevel<parser::ArrayNode>(b->variable(), 2), inner);
  EXPECT_EQ(tree.parentWithTypeMaxLevel<parser::DocumentNode>(b->variable(), -1), root);
  EXPECT_EQ(tree.parentWithTypeUntil<parser::ArrayNode>(b, inner), nullptr);
  EXPECT_EQ(tree.parentWithTypeUntil<parser::ArrayNode>(inner, root), outer);
  EXPECT_TRUE(tree.isChildOf<parser::ArrayNode>(b));
  EXPECT_FALSE(tree.isChildOfAny<>(b));
  EXPECT_TRUE((tree.isChildOfAny<parser::DocumentNode, parser::ArrayNode>(b)));
  EXPECT_TRUE(AstNavigator::isDescendantOf(outer, b->variable()));
  EXPECT_TRUE(AstNavigator::isDescendantOf(b, b));
  EXPECT_FALSE(AstNavigator::isDescendantOf(b, inner));

  // Discovery order: children side by side, the last child's subtree first.
  const auto& refs = tree.allWithType<parser::VariableReferenceNode>();
  std::vector<std::string> names;
  for (AstNode* r : refs) names.push_back(static_cast<parser::VariableReferenceNode*>(r)->variable()->name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(tree.allWithType<parser::DocumentNode>(), parser::AstNodes{root});
  EXPECT_TRUE(tree.allWithType<parser::AstNode>().empty());  // exact kinds only
  EXPECT_EQ(&tree.allWithType<parser::AstNode>(), &tree.allWithType<parser::AstNode>());
  EXPECT_EQ(tree.versionDirective() != nullptr, true);
  EXPECT_EQ(AstNavigator(outer).versionDirective(), nullptr);

  // The index stays as it was built: a replaced child keeps its old parent.
  auto* replacement = scoped.arena().make<parser::VariableReferenceNode>(scoped.arena().make<parser::NameIdentifier>("z"));
  ASSERT_NE(dynamic_cast<parser::MutableAstNode*>(inner), nullptr);
  inner->update(b, replacement);
  EXPECT_EQ(tree.parentOf(b), inner);
  EXPECT_EQ(tree.parentOf(replacement), nullptr);
}

TEST(AstNavigatorTest, ThreadsBuildingTheIndexAtOnceSeeOneIndex) {
  testing::ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n[a, [b, [c, [d]]]]");
  AstNavigator tree(scoped.astNode());
  auto* d = testing::use(scoped.astNode(), "d");
  std::vector<AstNode*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = tree.parentWithType<parser::DocumentNode>(d); });
  for (auto& t : threads) t.join();
  for (AstNode* s : seen) EXPECT_EQ(s, scoped.astNode());
}

// A navigator asked first about header nodes answers from the header's index, and one asked
// with a subtree walks only that: each answer must be the whole index's, for every node of a
// tree with overloads, type parameters, nested declarations and lambdas in bodies.
TEST(AstNavigatorTest, ParentsFromTheHeaderOrASubtreeAreTheWholeIndexs) {
  testing::ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\n"
      "type Box<T> = {value: T}\n"
      "fun f(x: Number): Number = x + 1\n"
      "fun g(x: String) = x\n"
      "fun g(x: Number) = [x] map ((n) -> n + 1)\n"
      "var v = do {\n  /** twice */\n  var twice = (n) -> n * 2\n  ---\n  twice(2)\n}\n"
      "---\n[f(1), g(2), v]");
  AstNode* root = scoped.astNode();
  AstNavigator whole(root);
  const std::vector<AstNode*> nodes = everyNode(root);
  ASSERT_GT(nodes.size(), 40u);
  const auto* document = dynamic_cast<parser::DocumentNode*>(root);
  ASSERT_NE(document, nullptr);
  std::vector<const AstNode*> subtrees{nullptr, root, document->header(), document->root()};
  for (parser::DirectiveNode* directive : document->header()->directives()) {
    subtrees.push_back(directive);
    directive->forEachChild([&](AstNode* child) { subtrees.push_back(child); });
  }
  for (AstNode* node : nodes) {
    AstNode* expected = whole.parentOf(node);
    EXPECT_EQ(AstNavigator(root).parentOf(node), expected) << node->productPrefix();
    for (const AstNode* within : subtrees)
      EXPECT_EQ(AstNavigator(root).parentOf(node, within), expected) << node->productPrefix();
  }
  // Once the whole index is made, it answers even what the header's index holds.
  AstNavigator both(root);
  AstNode* inBody = testing::use(document->root(), "v");
  EXPECT_EQ(both.parentOf(inBody), whole.parentOf(inBody));
  for (AstNode* node : nodes) EXPECT_EQ(both.parentOf(node), whole.parentOf(node));
}

// The parent index and the node-to-scope map are sized by the kind index's count when that is made
// first: they must answer as ones made without it, a node under two parents keeping the later one.
TEST(AstNavigatorTest, IndexesMadeAfterTheKindIndexAnswerTheSame) {
  testing::ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nfun f(x) = do {\n  var y = x\n  ---\n  [y, (n) -> n + x]\n}\n---\n[a, [b, c], f(1)]");
  AstNode* root = scoped.astNode();
  auto* a = testing::use(root, "a");
  auto* c = testing::use(root, "c");
  AstNode* inner = AstNavigator(root).parentOf(c);
  ASSERT_NE(dynamic_cast<parser::MutableAstNode*>(inner), nullptr);
  inner->update(c, a);  // `a` now also stands where `c` stood, later in the walk
  const std::vector<AstNode*> nodes = everyNode(root);
  AstNavigator plain(root);
  AstNavigator sized(root);
  ASSERT_FALSE(sized.allWithType<parser::VariableReferenceNode>().empty());
  EXPECT_GT(sized.indexedNodeCount(), nodes.size() / 2);
  EXPECT_EQ(plain.indexedNodeCount(), 0u);
  EXPECT_EQ(plain.parentOf(a), inner);
  for (AstNode* node : nodes) EXPECT_EQ(sized.parentOf(node), plain.parentOf(node)) << node->productPrefix();

  auto& context = scoped.scope()->parsingContext();
  std::shared_ptr<ScopesNavigator> first = ScopesNavigator::apply(root, context);
  std::shared_ptr<ScopesNavigator> second = ScopesNavigator::apply(root, context);
  ASSERT_FALSE(second->astNavigator().allWithType<parser::VariableReferenceNode>().empty());
  for (AstNode* node : nodes) {
    VariableScope* expected = first->scopeOf(node);
    VariableScope* found = second->scopeOf(node);
    ASSERT_EQ(found == nullptr, expected == nullptr) << node->productPrefix();
    if (expected) {
      EXPECT_EQ(found->astNode(), expected->astNode()) << node->productPrefix();
    }
  }
}

// The node-to-scope map made in the kind index's walk, with the parent index, answers as the three
// made by walks of their own: on a tree of nodes under one parent each, on one where a node stands
// under two (the one walk then leaves the map and the parents to their own walks), on one without
// references (the parents are left to be made when asked), on one given a node after the scope walk
// (its number beyond those the tables were sized by), or a node numbered on another thread (the
// numbers too far apart for a table by number), and for a navigator over a finished root scope,
// which knows no numbers to size its tables by.
TEST(AstNavigatorTest, IndexesMadeInOneWalkAnswerAsTheirOwnWalks) {
  enum class Change { None, SharedNode, NodeMadeAfterTheScopeWalk, NodeOfAnotherThread };
  struct Case {
    const char* name;
    const char* script;
    Change change;
    bool overRootScope;
  };
  const char* const withFunction =
      "%cv 2.0\nfun f(x) = do {\n  var y = x.a.b\n  ---\n  [y, (n) -> n + x]\n}\n---\n"
      "[a, [b, c], f(1), using (u = 1) u]";
  const Case cases[] = {
      {"one parent each", withFunction, Change::None, false},
      {"a node under two parents",
       "%cv 2.0\nfun f(x) = do {\n  var y = x.a.b\n  ---\n  [y, (n) -> n + x]\n}\n---\n[a, [b, c], f(1)]",
       Change::SharedNode, false},
      {"no references", "%cv 2.0\n---\n{ a: [1, 2], b: \"c\", d: { e: 1 } }", Change::None, false},
      {"a node made after the scope walk", withFunction, Change::NodeMadeAfterTheScopeWalk, false},
      {"a node numbered on another thread", withFunction, Change::NodeOfAnotherThread, false},
      {"over the root scope", withFunction, Change::None, true},
      // Names and plain literals are not stacked by the one walk; annotated literals are.
      {"literals with and without annotations",
       "%cv 2.0\nfun f(x) = [@Lazy() 1, @Lazy() \"s\", 2, \"t\", x]\n---\n[f(1), @Lazy() 3, a]", Change::None, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    testing::ScopeEngine engine;
    parser::ScopeGraphResult scoped = engine.script(test.script);
    AstNode* root = scoped.astNode();
    // The change puts a node in the place of `c`.
    AstNode* c = nullptr;
    AstNode* inner = nullptr;
    if (test.change != Change::None) {
      c = testing::use(root, "c");
      inner = AstNavigator(root).parentOf(c);
      ASSERT_NE(dynamic_cast<parser::MutableAstNode*>(inner), nullptr);
    }
    if (test.change == Change::SharedNode) inner->update(c, testing::use(root, "a"));
    auto& context = scoped.scope()->parsingContext();
    std::shared_ptr<ScopesNavigator> apart = ScopesNavigator::apply(root, context);
    std::shared_ptr<ScopesNavigator> together = ScopesNavigator::apply(root, context);
    core::Arena arena;
    if (test.change == Change::NodeMadeAfterTheScopeWalk) {
      for (int i = 0; i < 300; ++i) arena.make<parser::NameIdentifier>("between");
      inner->update(c, arena.make<parser::NameIdentifier>("later"));
    } else if (test.change == Change::NodeOfAnotherThread) {
      AstNode* elsewhere = nullptr;
      std::thread([&] { elsewhere = arena.make<parser::NameIdentifier>("elsewhere"); }).join();
      inner->update(c, elsewhere);
    }
    const std::vector<AstNode*> nodes = everyNode(root);
    if (std::string_view(test.name).starts_with("literals")) {
      const auto annotated = std::count_if(nodes.begin(), nodes.end(), [](AstNode* node) {
        return (node->kind() == parser::AstKind::NumberNode || node->kind() == parser::AstKind::StringNode) &&
               !node->children().empty();
      });
      EXPECT_EQ(annotated, 3);
    }
    std::unique_ptr<ScopesNavigator> overRoot;
    if (test.overRootScope) overRoot = std::make_unique<ScopesNavigator>(together->rootScope());
    ScopesNavigator& indexed = overRoot ? *overRoot : *together;
    indexed.indexWithTree();
    ASSERT_TRUE(indexed.hasAstNodeToScope());
    ASSERT_GT(indexed.astNavigator().indexedNodeCount(), 0u);
    for (std::size_t kind = 0; kind < parser::kAstKindCount; ++kind) {
      const auto k = static_cast<parser::AstKind>(kind);
      EXPECT_EQ(indexed.astNavigator().allWithKind(k), apart->astNavigator().allWithKind(k)) << kind;
    }
    for (AstNode* node : nodes) {
      EXPECT_EQ(indexed.astNavigator().parentOf(node), apart->astNavigator().parentOf(node)) << node->productPrefix();
      VariableScope* expected = apart->scopeOf(node);
      VariableScope* found = indexed.scopeOf(node);
      ASSERT_EQ(found == nullptr, expected == nullptr) << node->productPrefix();
      if (expected) {
        EXPECT_EQ(found->astNode(), expected->astNode()) << node->productPrefix();
      }
    }
  }
}

// The used-name checks ask whether a name is an import's element without the whole parent index:
// the answer must be the index's for every node, a name that also stands in the body included.
TEST(AstNavigatorTest, ImportElementChildrenAnswerAsTheParentIndex) {
  testing::ScopeEngine engine;
  engine.module("a::M", "%cv 2.0\nfun known(x) = x\nfun other(x) = x\n");
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nimport known, other as renamed from a::M\nimport * from a::M\n---\n[known(1), [renamed(2), c]]");
  AstNode* root = scoped.astNode();
  const auto elements = parser::AstNodeHelper::collectChildrenWith<parser::ImportedElement>(root);
  ASSERT_GE(elements.size(), 2u);
  auto* c = testing::use(root, "c");
  AstNode* inner = AstNavigator(root).parentOf(c);
  ASSERT_NE(dynamic_cast<parser::MutableAstNode*>(inner), nullptr);
  inner->update(c, elements[0]->elementName());  // an element's name now stands in the body too
  const std::vector<AstNode*> nodes = everyNode(root);
  AstNavigator whole(root);
  for (AstNode* node : nodes) (void)whole.parentOf(node);
  EXPECT_FALSE(whole.isChildOf<parser::ImportedElement>(elements[0]->elementName()));
  EXPECT_TRUE(whole.isChildOf<parser::ImportedElement>(elements[1]->elementName()));
  AstNavigator fresh(root);
  for (AstNode* node : nodes) {
    EXPECT_EQ(fresh.isChildOfImportedElement(node), whole.isChildOf<parser::ImportedElement>(node))
        << node->productPrefix();
  }
  EXPECT_FALSE(fresh.isChildOfImportedElement(nullptr));
  core::Arena arena;
  EXPECT_FALSE(fresh.isChildOfImportedElement(arena.make<parser::NameIdentifier>("known")));
}

}  // namespace
}  // namespace corvane::scope
