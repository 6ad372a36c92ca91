// Per declaration, the occurrences of its chains form a prefix tree (one path per occurrence,
// merged where levels select alike); a level is declared when it is used whole and continued, or
// used twice and not continued by exactly one longer chain. The navigators describe the tree as
// it was before the rewrite, whose parent links stay valid because replacements happen in place.

#include "parser/phase/CommonSubexpressionReductionPhase.h"

#include <deque>
#include <optional>
#include <unordered_map>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/LocalUses.h"
#include "parser/phase/ScopeGraphPhase.h"
#include "parser/phase/SubexpressionDeclarationCollector.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {
namespace {

// What one level selects: a literal key (text, quote, namespace URI) or a literal index.
struct SelectorExpression {
  bool isIndex = false;
  std::string text;
  std::optional<char16_t> quotedBy;
  std::optional<std::string> namespaceUri;
  const AstNode* written = nullptr;  // the key or index of the occurrence it was made from

  bool canBeMerged(const SelectorExpression& other) const {
    return isIndex == other.isIndex && text == other.text && (isIndex || namespaceUri == other.namespaceUri);
  }
};

struct ReplacementNode {
  BinaryOpNode* node;
  bool topLevel;
};

// One chain prefix with its occurrences. Levels live in the reduction's store (chains may be as
// long as the parser allows, so nothing here is nested by ownership or walked by recursion).
struct ExpressionLevel {
  SelectorExpression selector;
  const grammar::BinaryOpIdentifier* opId = nullptr;
  std::vector<ReplacementNode> occurrences;
  std::vector<ExpressionLevel*> children;
  // Whether the level or one below it is declared: the only levels whose nodes are built.
  bool built = false;

  bool declared() const {
    const std::size_t n = occurrences.size();
    const std::size_t k = children.size();
    bool anyTopLevel = false;
    for (const ReplacementNode& occurrence : occurrences) anyTopLevel = anyTopLevel || occurrence.topLevel;
    return (n >= 2 && k != 1) || (k >= 1 && anyTopLevel);
  }
};

// The root of a prefix tree: the variable itself.
struct ExpressionTree {
  VariableReferenceNode* reference = nullptr;  // of the first occurrence
  std::vector<ExpressionLevel*> children;
};

bool isLiteralSelection(const BinaryOpNode& op) {
  AstNode* rhs = op.rhs();
  if (core::dynCast<StringNode>(rhs) || core::dynCast<NumberNode>(rhs)) return true;
  auto* name = core::dynCast<NameNode>(rhs);
  return name && core::dynCast<StringNode>(name->keyName());
}

class Reduction {
 public:
  Reduction(const scope::ScopesNavigator& scopes, const scope::AstNavigator& navigator, core::Arena& arena)
      : scopes_(scopes), navigator_(navigator), arena_(arena) {}

  void reduceDeclaration(NameIdentifier& declaration, SubexpressionDeclarationCollector& collector) {
    levels_.clear();
    std::optional<ExpressionTree> merged;
    if (!uses_) {
      fileSelections();
      uses_.emplace(scopes_.rootScope(), [this](const NameIdentifier& use) { return selections_.count(&use) != 0; });
    }
    std::vector<NullSafeNode*> chains;
    bool namespaced = false;
    for (const scope::Reference& use : uses_->usesOf(declaration)) {
      if (!use.isLocalReference()) continue;
      const auto filed = selections_.find(use.referencedNode());
      if (filed == selections_.end()) continue;
      chains.push_back(filed->second.wrapper);
      namespaced = filed->second.namespaced;
    }
    if (chains.size() == 1) {
      if (namespaced) drawPrefixesOfLoneChain(chains.front(), collector);
      return;
    }
    for (NullSafeNode* wrapper : chains) {
      std::optional<ExpressionTree> tree = newExpressionTree(wrapper);
      if (!tree) continue;
      if (!merged) {
        merged = std::move(tree);
      } else {
        mergeTree(*merged, *tree);
      }
    }
    if (!merged || merged->children.empty()) return;
    auto* anchor = navigator_.parentWithTypeMaxLevel<DirectiveNode>(&declaration, 3);
    reduceToCommonSubExpression(*merged, collector, anchor);
  }

 private:
  // A chain is a selection (a NullSafeNode) whose way down through its left operands holds
  // literal selections alone and ends at a variable reference; its use is that reference's name.
  // Another selection on the way down is a chain of its own (the nearest selection above a use is
  // its chain), so the walk stops there: every node is read once, from the selections down, rather
  // than from each use up through the parents.
  struct Selection {
    NullSafeNode* wrapper;
    bool namespaced;  // a level's key has a namespace prefix
  };
  void fileSelections() {
    for (AstNode* node : navigator_.allWithType<NullSafeNode>()) {
      auto* wrapper = static_cast<NullSafeNode*>(node);
      bool namespaced = false;
      AstNode* at = wrapper->selector();
      while (auto* op = core::dynCast<BinaryOpNode>(at)) {
        if (!isLiteralSelection(*op)) break;
        if (auto* name = core::dynCast<NameNode>(op->rhs()); name && name->ns()) namespaced = true;
        at = op->lhs();
      }
      if (auto* reference = core::dynCast<VariableReferenceNode>(at); reference && reference->variable())
        selections_.emplace(reference->variable(), Selection{wrapper, namespaced});
    }
  }

  // A chain on a declared variable used nowhere else declares nothing (each level has one
  // occurrence, the outermost no continuation): no levels are made. The prefixes its namespaces
  // draw are drawn as the reduction of its path would, innermost first, where that path is valid.
  void drawPrefixesOfLoneChain(AstNode* node, SubexpressionDeclarationCollector& collector) const {
    std::vector<std::string> uris;  // outermost first
    while (true) {
      while (auto* safe = core::dynCast<NullSafeNode>(node)) node = safe->selector();
      auto* op = core::dynCast<BinaryOpNode>(node);
      if (auto* name = op ? core::dynCast<NameNode>(op->rhs()) : nullptr; name && core::dynCast<StringNode>(name->keyName())) {
        if (name->ns()) {
          std::optional<std::string> uri = namespaceUriOf(*name->ns());
          if (!uri) return;
          uris.push_back(std::move(*uri));
        }
      } else if (!(op && core::dynCast<NumberNode>(op->rhs()))) {
        if (!node || !core::isa<VariableReferenceNode>(node)) return;
        break;
      }
      node = op->lhs();
    }
    for (auto it = uris.rbegin(); it != uris.rend(); ++it) collector.nsPrefix(*it);
  }

  // The single path of one occurrence, from the variable to the outermost selection.
  std::optional<ExpressionTree> newExpressionTree(AstNode* node) {
    std::vector<ExpressionLevel*> levels;  // outermost first
    bool topLevel = true;
    while (true) {
      while (auto* safe = core::dynCast<NullSafeNode>(node)) node = safe->selector();
      auto* op = core::dynCast<BinaryOpNode>(node);
      ExpressionLevel* level = &levels_.emplace_back();
      if (auto* name = op ? core::dynCast<NameNode>(op->rhs()) : nullptr; name && core::dynCast<StringNode>(name->keyName())) {
        std::optional<std::string> uri;
        if (name->ns()) {
          uri = namespaceUriOf(*name->ns());
          if (!uri) return std::nullopt;
        }
        auto* key = static_cast<StringNode*>(name->keyName());
        level->selector = {false, std::string(key->value()), key->quotedBy(), uri, name};
      } else if (auto* index = op ? core::dynCast<NumberNode>(op->rhs()) : nullptr) {
        level->selector = {true, std::string(index->literalValue()), std::nullopt, std::nullopt, index};
      } else if (node && core::isa<VariableReferenceNode>(node)) {
        ExpressionTree tree;
        tree.reference = static_cast<VariableReferenceNode*>(node);
        std::vector<ExpressionLevel*>* into = &tree.children;
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
          into->push_back(*it);
          into = &(*it)->children;
        }
        return tree;
      } else {
        return std::nullopt;
      }
      level->opId = &op->opId();
      level->occurrences.push_back({op, topLevel});
      levels.push_back(level);
      node = op->lhs();
      topLevel = false;
    }
  }

  // The URI behind a prefix that an `ns` directive declares; none for any other prefix.
  std::optional<std::string> namespaceUriOf(const NamespaceNode& ns) const {
    std::optional<scope::Reference> resolved = scopes_.resolveVariable(*ns.prefix());
    if (!resolved || !resolved->isLocalReference()) return std::nullopt;
    auto* directive = navigator_.parentWithTypeMaxLevel<NamespaceDirective>(resolved->referencedNode(), 3);
    if (!directive) return std::nullopt;
    return std::string(directive->uri()->literalValue());
  }

  // Grafts the single path of `tree` onto the deepest matching level of `into`.
  static void mergeTree(ExpressionTree& into, const ExpressionTree& tree) {
    std::vector<ExpressionLevel*>* current = &into.children;
    ExpressionLevel* next = tree.children.front();
    while (next) {
      ExpressionLevel* match = nullptr;
      for (ExpressionLevel* candidate : *current)
        if (candidate->selector.canBeMerged(next->selector) && candidate->opId == next->opId) {
          match = candidate;
          break;
        }
      if (!match) {
        current->push_back(next);
        return;
      }
      match->occurrences.insert(match->occurrences.end(), next->occurrences.begin(), next->occurrences.end());
      current = &match->children;
      next = next->children.empty() ? nullptr : next->children.front();
    }
  }

  // Marks the levels whose copies some declaration holds: a declared level and those above it.
  // A chain used once declares nothing, and no copy of it is made.
  static void markBuilt(const ExpressionTree& tree) {
    std::vector<ExpressionLevel*> order;  // a level before its children
    std::vector<ExpressionLevel*> stack(tree.children.begin(), tree.children.end());
    while (!stack.empty()) {
      ExpressionLevel* level = stack.back();
      stack.pop_back();
      order.push_back(level);
      stack.insert(stack.end(), level->children.begin(), level->children.end());
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      ExpressionLevel& level = **it;
      level.built = level.declared();
      for (const ExpressionLevel* child : level.children) level.built = level.built || child->built;
    }
  }

  // Depth first, a level before its children, children in order: the order of the names drawn.
  void reduceToCommonSubExpression(const ExpressionTree& tree, SubexpressionDeclarationCollector& collector,
                                   DirectiveNode* anchor) {
    markBuilt(tree);
    struct Task {
      ExpressionLevel* level;
      AstNode* left;  // null: a copy of the root reference
      DirectiveNode* anchor;
    };
    std::vector<Task> stack;
    for (auto it = tree.children.rbegin(); it != tree.children.rend(); ++it) stack.push_back({*it, nullptr, anchor});
    while (!stack.empty()) {
      Task task = stack.back();
      stack.pop_back();
      ExpressionLevel& level = *task.level;
      if (!level.built) {
        // Nothing below is declared either; the prefixes its namespaces would draw are drawn all
        // the same, in the same order.
        if (level.selector.namespaceUri) collector.nsPrefix(*level.selector.namespaceUri);
        for (auto it = level.children.rbegin(); it != level.children.rend(); ++it)
          stack.push_back({*it, nullptr, task.anchor});
        continue;
      }
      const ReplacementNode& first = level.occurrences.front();
      AstNode* selector = selectorNode(level.selector, collector);
      AstNode* left = task.left ? task.left : tree.reference->cloneAst(arena_);
      auto* op = arena_.make<BinaryOpNode>(*level.opId, left, selector);
      op->_locationOf(*first.node);
      auto* rebuilt = arena_.make<NullSafeNode>(op);
      rebuilt->_locationOf(*first.node);
      if (level.declared()) {
        VarDirective* declared = collector.addDeclaration(rebuilt, task.anchor, first.node->location());
        for (const ReplacementNode& occurrence : level.occurrences) {
          if (AstNode* holder = navigator_.parentOf(occurrence.node); core::dynCast<MutableAstNode>(holder))
            holder->update(occurrence.node, referenceTo(*declared, *occurrence.node));
        }
        for (auto it = level.children.rbegin(); it != level.children.rend(); ++it)
          stack.push_back({*it, referenceTo(*declared, *(*it)->occurrences.front().node->lhs()), declared});
      } else {
        for (auto it = level.children.rbegin(); it != level.children.rend(); ++it)
          stack.push_back({*it, rebuilt, task.anchor});
      }
    }
  }

  AstNode* selectorNode(const SelectorExpression& selector, SubexpressionDeclarationCollector& collector) {
    AstNode* built;
    if (selector.isIndex) {
      built = arena_.make<NumberNode>(selector.text);
    } else {
      NamespaceNode* ns = nullptr;
      if (selector.namespaceUri) {
        ns = arena_.make<NamespaceNode>(arena_.make<NameIdentifier>(collector.nsPrefix(*selector.namespaceUri)));
        ns->_locationOf(*selector.written);
      }
      auto* key = arena_.make<StringNode>(selector.text);
      if (selector.quotedBy) key->withQuotation(arena_, *selector.quotedBy);
      key->_locationOf(*static_cast<const NameNode*>(selector.written)->keyName());
      built = arena_.make<NameNode>(key, ns);
    }
    built->_locationOf(*selector.written);
    return built;
  }

  // A new reference to the declared variable, at the place of the node it stands for.
  VariableReferenceNode* referenceTo(const VarDirective& declared, const AstNode& place) {
    VariableReferenceNode* reference = VariableReferenceNode::apply(arena_, declared.variable()->name());
    reference->_locationOf(place);
    reference->variable()->_locationOf(place);
    AstNodeHelper::markInjectedNode(reference, arena_);
    return reference;
  }

  const scope::ScopesNavigator& scopes_;
  const scope::AstNavigator& navigator_;
  core::Arena& arena_;
  std::deque<ExpressionLevel> levels_;  // the levels of the declaration being reduced
  // The uses below the root, filed at the first declaration (the scope graph is the one from before
  // the rewrite throughout).
  std::optional<LocalUseIndex> uses_;
  // The chain each use is the base of, filed at the first declaration from the tree as it was
  // before the rewrite.
  std::unordered_map<const NameIdentifier*, Selection> selections_;
};

bool isCollected(const scope::VariableScope& scope, const scope::AstNavigator& navigator) {
  const AstNode* node = scope.astNode();
  if (!node) return false;
  if (core::isa<DocumentNode>(node) || core::isa<DoBlockNode>(node)) return true;
  const AstNode* parent = navigator.parentOf(node);
  return parent && core::isa<FunctionNode>(parent);
}

// The header that receives a collected scope's declarations; a function body that is no do block
// is wrapped into one.
HeaderNode* headerFor(scope::VariableScope& scope, const scope::AstNavigator& navigator, core::Arena& arena) {
  AstNode* node = scope.astNode();
  if (auto* document = core::dynCast<DocumentNode>(node)) return document->header();
  if (auto* block = core::dynCast<DoBlockNode>(node)) return block->header();
  auto* function = static_cast<FunctionNode*>(navigator.parentOf(node));
  auto* header = arena.make<HeaderNode>(DirectiveNodes{});
  auto* block = arena.make<DoBlockNode>(header, function->body());
  block->_location(function->body()->location());
  AstNodeHelper::markInjectedNode(block, arena);
  function->body(block);
  return header;
}

}  // namespace

PhaseResult<ScopeGraphResult> CommonSubexpressionReductionPhase::doCall(const ScopeGraphResult& input,
                                                                        ParsingContext& context) const {
  if (!context.shouldRunCommonSubExpressionElimination()) return successResult(input, context);
  scope::VariableScope& root = input.scope()->rootScope();
  if (!root.astNode() || root.astNode()->isAnnotatedWith<PreCompiledTypeAnnotation>())
    return successResult(input, context);
  const scope::AstNavigator& navigator = root.astNavigator();
  Reduction reduction(*input.scope(), navigator, input.arena());
  std::vector<scope::VariableScope*> stack{&root};
  while (!stack.empty()) {
    scope::VariableScope* scope = stack.back();
    stack.pop_back();
    if (isCollected(*scope, navigator)) {
      SubexpressionDeclarationCollector collector(nameCounter_, *scope, input.arena());
      for (NameIdentifier* declaration : scope->declarations())
        reduction.reduceDeclaration(*declaration, collector);
      if (collector.hasDeclaration()) {
        collector.createDeclarations(*headerFor(*scope, navigator, input.arena()));
        treeModified_.store(true);
      }
    }
    const auto& children = scope->children();
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  if (!treeModified_.load()) return successResult(input, context);
  return ScopeGraphPhase().call(input, context);
}

}  // namespace corvane::parser
