#include "interpreted/transform/phase/ConstantFoldingPhase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Casting.h"
#include "core/SystemProperties.h"
#include "grammar/OpIdentifier.h"
#include "model/values/math/Number.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/ScopeGraphPhase.h"
#include "runtime/core/operator/math/NumberOperators.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "utils/StringEscapeHelper.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;
using model::Number;

const parser::ResourceIdentifier& concatenationName() {
  static const parser::ResourceIdentifier name("cv::Core::++");
  return name;
}

// One walk over one tree: the navigator of the tree before any fold, the arena for new nodes.
class Folder {
 public:
  Folder(const scope::ScopesNavigator& navigator, core::Arena& arena) : navigator_(navigator), arena_(arena) {}

  // Children first, each child folded after its own subtree; the root is never replaced.
  void updateTree(AstNode* root) {
    // The children of every open node, as they were when it was opened, in one list: each node's
    // after its parent's, dropped when it closes.
    struct Frame {
      AstNode* node;
      std::size_t begin;
      std::size_t next;
      std::size_t end;
      std::size_t replacements;  // where its children's replacements start in `replaced`
    };
    parser::AstNodes children;
    std::vector<Frame> stack;
    // The folded children of the open nodes, each node's after its parent's: a node takes its
    // children's replacements in one update when it closes, before it folds itself.
    std::vector<std::pair<AstNode*, AstNode*>> replaced;
    auto open = [&](AstNode* node) {
      const std::size_t begin = children.size();
      node->forEachChild([&](AstNode* child) { children.push_back(child); });
      stack.push_back({node, begin, begin, children.size(), replaced.size()});
    };
    open(root);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.end) {
        AstNode* child = children[top.next++];
        if (child) open(child);
        continue;
      }
      AstNode* done = top.node;
      children.resize(top.begin);
      if (top.replacements < replaced.size()) {
        done->updateEach(std::span(replaced).subspan(top.replacements));
        replaced.resize(top.replacements);
      }
      stack.pop_back();
      if (stack.empty()) break;
      // Only operators, calls and interpolations fold (or hold links that do).
      const parser::AstKind kind = done->kind();
      if (kind != parser::AstKind::BinaryOpNode && kind != parser::AstKind::FunctionCallNode &&
          kind != parser::AstKind::StringInterpolationNode)
        continue;
      AstNode* parent = stack.back().node;
      // A link of a `++` chain folds with the chain's outermost call.
      if (stack.size() >= 2 && concatenation(done)) {
        const parser::FunctionCallNode* outer = concatenation(stack[stack.size() - 2].node);
        if (outer && outer->args() == parent) continue;
      }
      if (!core::dynCast<parser::MutableAstNode>(parent)) {
        guardedFold(*done, false);
        continue;
      }
      if (AstNode* replacement = guardedFold(*done, true)) {
        replaced.emplace_back(done, replacement);
        mutated_ = true;
      }
    }
  }

  bool mutated() const noexcept { return mutated_; }

  // Whether some node of the tree may fold, told from its kind index (exact while the tree holds
  // no annotation node and no node outside the kind list; otherwise true). A fold starts at an
  // interpolation, a `++` call, or a `+`, `-` or `/` whose operands are both numbers or references:
  // an operator folds only once both its operands are numbers, and only such an operator folds
  // into one.
  bool mayFold(const scope::AstNavigator& tree) {
    if (!tree.allWithType<parser::AnnotationNode>().empty() || tree.hasUnlistedNodes()) return true;
    if (!tree.allWithType<parser::StringInterpolationNode>().empty()) return true;
    const auto numeric = [](const AstNode* operand) {
      return core::isa<parser::NumberNode>(operand) || core::isa<parser::VariableReferenceNode>(operand);
    };
    for (const AstNode* node : tree.allWithType<parser::BinaryOpNode>()) {
      const auto& op = static_cast<const parser::BinaryOpNode&>(*node);
      const grammar::BinaryOpIdentifier* id = &op.opId();
      if (id != &grammar::AdditionOpId && id != &grammar::SubtractionOpId && id != &grammar::DivisionOpId) continue;
      if (numeric(op.lhs()) && numeric(op.rhs())) return true;
    }
    for (const AstNode* node : tree.allWithType<parser::FunctionCallNode>()) {
      if (concatenation(node)) return true;
    }
    return false;
  }

 private:
  // No link of a `++` chain on that side.
  static constexpr std::uint32_t kNoLink = UINT32_MAX;

  // The node's replacement, or null. A node that cannot be replaced (`replaceable` false) still
  // folds the links inside it, when it is a `++` chain.
  AstNode* guardedFold(const AstNode& node, bool replaceable) {
    try {
      if (!replaceable) {
        if (const parser::FunctionCallNode* chain = concatenation(&node)) foldConcatenation(*chain, false);
        return nullptr;
      }
      switch (node.kind()) {
        case parser::AstKind::BinaryOpNode:
          return foldBinaryOpNode(static_cast<const parser::BinaryOpNode&>(node));
        case parser::AstKind::FunctionCallNode:
          if (const parser::FunctionCallNode* chain = concatenation(&node)) return foldConcatenation(*chain, true);
          return foldFunctionCallNode(static_cast<const parser::FunctionCallNode&>(node));
        case parser::AstKind::StringInterpolationNode:
          return foldStringInterpolationNode(static_cast<const parser::StringInterpolationNode&>(node));
        default:
          break;
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
    return nullptr;
  }

  AstNode* foldBinaryOpNode(const parser::BinaryOpNode& op) {
    const grammar::BinaryOpIdentifier* id = &op.opId();
    if (id != &grammar::AdditionOpId && id != &grammar::SubtractionOpId && id != &grammar::DivisionOpId) return nullptr;
    std::optional<Number> left = toNumberValue(op.lhs());
    if (!left) return nullptr;
    std::optional<Number> right = toNumberValue(op.rhs());
    if (!right) return nullptr;
    const parser::LocationRef location = op.location();
    Number result = id == &grammar::AdditionOpId      ? runtime::NumberAdditionOperator(location).doAddition(*left, *right)
                    : id == &grammar::SubtractionOpId ? runtime::NumberSubtractionNumberOperator(location).doSubtraction(*left, *right)
                                                      : runtime::NumberDivisionOperator(location).doDivision(*left, *right);
    auto* folded = arena_.make<parser::NumberNode>(result.toString());
    folded->_location(op._location() ? op._location() : op.location());
    return folded;
  }

  // The value node of the local `var` the reference names, when the reference is not inside it.
  const AstNode* constantOfVariable(const parser::VariableReferenceNode& reference) {
    std::optional<scope::Reference> scratch;
    const scope::Reference* declared = navigator_.resolveVariableInPlace(*reference.variable(), scratch);
    if (!declared || !declared->isLocalReference() || !declared->scope()) return nullptr;
    auto* directive =
        core::dynCast<parser::VarDirective>(declared->scope()->astNavigator().parentOf(declared->referencedNode()));
    if (!directive || scope::AstNavigator::isDescendantOf(directive, &reference)) return nullptr;
    return directive->value();
  }

  std::optional<Number> toNumberValue(const AstNode* node) {
    if (const auto* reference = core::dynCast<const parser::VariableReferenceNode>(node)) node = constantOfVariable(*reference);
    const auto* number = core::dynCast<const parser::NumberNode>(node);
    if (!number) return std::nullopt;
    return Number::parse(std::string_view(number->literalValue()));
  }

  AstNode* foldFunctionCallNode(const parser::FunctionCallNode& call) {
    const auto* callee = core::dynCast<const parser::VariableReferenceNode>(call.function());
    if (!callee || !call.args()) return nullptr;
    std::optional<scope::Reference> scratch;
    const scope::Reference* declared = navigator_.resolveVariableInPlace(*callee->variable(), scratch);
    if (!declared || !(declared->fqnReferenceName() == concatenationName())) return nullptr;
    std::vector<const parser::StringNode*> strings;
    for (const AstNode* argument : call.args()->args())
      if (const parser::StringNode* string = toStringNode(argument)) strings.push_back(string);
    if (strings.size() != 2) return nullptr;
    auto* joined = quotedString(unescapeStringIfNecessary(*strings[0]) + unescapeStringIfNecessary(*strings[1]));
    joined->_location(call._location() ? call._location() : call.location());
    return joined;
  }

  // A call of `++` with two arguments: a link of a chain that folds as a whole.
  const parser::FunctionCallNode* concatenation(const AstNode* node) {
    const auto* call = core::dynCast<const parser::FunctionCallNode>(node);
    if (!call || !call->args() || call->args()->args().size() != 2) return nullptr;
    const auto* callee = core::dynCast<const parser::VariableReferenceNode>(call->function());
    if (!callee) return nullptr;
    std::optional<scope::Reference> scratch;
    const scope::Reference* declared = navigator_.resolveVariableInPlace(*callee->variable(), scratch);
    if (!declared || !(declared->fqnReferenceName() == concatenationName())) return nullptr;
    return call;
  }

  // The text of a constant argument of a link, or none.
  std::optional<std::string> leafText(const AstNode* node) {
    try {
      if (const parser::StringNode* string = toStringNode(node)) return unescapeStringIfNecessary(*string);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
    return std::nullopt;
  }

  // A chain of `++` links folds as the links one by one would, each link whose two arguments are
  // constant becoming one literal, but every text is joined once: the outermost constant links
  // are replaced, the others never made.
  AstNode* foldConcatenation(const parser::FunctionCallNode& outermost, bool replaceable) {
    // A constant argument's text lies in `texts` (one buffer for the chain) and links refer to
    // each other by 32-bit positions: a long chain's links stay small (40 bytes).
    struct Leaf {
      std::uint32_t begin = 0;
      std::uint32_t size = 0;
    };
    struct Link {
      const parser::FunctionCallNode* call;
      std::uint32_t parent;
      std::array<std::uint32_t, 2> inner{kNoLink, kNoLink};
      std::array<Leaf, 2> leaf{};
      std::array<bool, 2> known{false, false};
      bool constant = false;
    };
    std::vector<Link> links;
    std::string texts;
    links.push_back(Link{&outermost, kNoLink});
    std::vector<std::uint32_t> pending{0};
    while (!pending.empty()) {
      const std::uint32_t at = pending.back();
      pending.pop_back();
      for (std::size_t side = 0; side < 2; ++side) {
        const AstNode* argument = links[at].call->args()->args()[side];
        if (const parser::FunctionCallNode* link = concatenation(argument)) {
          if (links.size() >= kNoLink) return nullptr;
          const auto inner = static_cast<std::uint32_t>(links.size());
          links[at].inner[side] = inner;
          pending.push_back(inner);
          links.push_back(Link{link, at});
        } else if (std::optional<std::string> text = leafText(argument);
                   text && texts.size() + text->size() <= UINT32_MAX) {
          links[at].leaf[side] = Leaf{static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(text->size())};
          links[at].known[side] = true;
          texts += *text;
        }
      }
    }
    // Links are in pre-order: the inner ones come after their outer one.
    for (std::size_t at = links.size(); at-- > 0;) {
      Link& link = links[at];
      link.constant = true;
      for (std::size_t side = 0; side < 2; ++side) {
        const bool constant = link.inner[side] != kNoLink ? links[link.inner[side]].constant : link.known[side];
        link.constant = link.constant && constant;
      }
    }
    if (replaceable && links.front().constant) return joinedLiteral(links, texts, 0);
    // A constant link is replaced unless a link around it is.
    std::vector<bool> covered(links.size(), false);
    for (std::size_t at = 1; at < links.size(); ++at) {
      const Link& link = links[at];
      const std::size_t parent = link.parent;
      const bool parentReplaced = parent != 0 && !covered[parent] && links[parent].constant;
      covered[at] = covered[parent] || parentReplaced;
      if (covered[at] || !link.constant) continue;
      links[parent].call->args()->update(const_cast<parser::FunctionCallNode*>(link.call), joinedLiteral(links, texts, at));
      mutated_ = true;
    }
    return nullptr;
  }

  // One literal of the texts of a constant link, left to right, at the link's place.
  template <class Links>
  parser::StringNode* joinedLiteral(const Links& links, const std::string& texts, std::size_t root) {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> walk{{root, 0}};
    while (!walk.empty()) {
      const std::size_t at = walk.back().first;
      const std::size_t side = walk.back().second++;
      if (side == 2) {
        walk.pop_back();
        continue;
      }
      const std::uint32_t inner = links[at].inner[side];
      if (inner != kNoLink) {
        walk.push_back({inner, 0});
      } else {
        text.append(texts, links[at].leaf[side].begin, links[at].leaf[side].size);
      }
    }
    const parser::FunctionCallNode& call = *links[root].call;
    auto* joined = quotedString(text);
    joined->_location(call._location() ? call._location() : call.location());
    return joined;
  }

  const parser::StringNode* toStringNode(const AstNode* node) {
    if (const auto* string = core::dynCast<const parser::StringNode>(node)) return string;
    if (const auto* reference = core::dynCast<const parser::VariableReferenceNode>(node))
      return core::dynCast<const parser::StringNode>(constantOfVariable(*reference));
    if (const auto* call = core::dynCast<const parser::FunctionCallNode>(node))
      return core::dynCast<const parser::StringNode>(foldFunctionCallNode(*call));
    return nullptr;
  }

  // A string made from a value, as a double-quoted literal holds it: escaped, so that the tree
  // prints back as script text.
  parser::StringNode* quotedString(const std::string& value, char16_t quote = u'"') {
    auto* string = arena_.make<parser::StringNode>(
        utils::StringEscapeHelper::escapeString(value, static_cast<char>(quote), false));
    string->withQuotation(arena_, quote);
    return string;
  }

  static std::string unescapeStringIfNecessary(const parser::StringNode& string) {
    const auto* quote = string.annotation<parser::QuotedStringAnnotation>();
    if (!quote) return std::string(string.literalValue());
    return utils::StringEscapeHelper::unescapeString(string.literalValue(), static_cast<char>(quote->quoteChar()),
                                                     string.location());
  }

  // Runs of constant parts merge into one literal each; a run of one plain literal stays as it
  // was. Nothing is replaced when no run merged anything.
  AstNode* foldStringInterpolationNode(const parser::StringInterpolationNode& interpolation) {
    const parser::AstNodes& parts = interpolation.elements();
    parser::AstNodes reduced;
    bool changed = false;
    for (std::size_t i = 0; i < parts.size();) {
      std::size_t end = i;
      std::vector<const parser::StringNode*> run;
      while (end < parts.size()) {
        const parser::StringNode* string = toStringNode(parts[end]);
        if (!string) break;
        run.push_back(string);
        ++end;
      }
      if (run.empty()) {
        reduced.push_back(parts[i++]);
        continue;
      }
      if (run.size() == 1 && run.front() == parts[i]) {
        reduced.push_back(parts[i]);
      } else {
        std::string text;
        for (const parser::StringNode* string : run) text += unescapeStringIfNecessary(*string);
        // Escaped for the quote of the interpolation it stands in.
        auto* merged = quotedString(text, interpolation.quotedBy().value_or(u'"'));
        const parser::CorvLocationRef& first = parts[i]->_location();
        const parser::CorvLocationRef& last = parts[end - 1]->_location();
        if (first && last)
          merged->_location(parser::CorvLocation::make(first->startPosition(), last->endPosition(), first->resourceName()));
        reduced.push_back(merged);
        changed = true;
      }
      i = end;
    }
    const parser::CorvLocationRef location = interpolation._location() ? interpolation._location() : interpolation.location();
    if (reduced.size() == 1 && core::dynCast<parser::StringNode>(reduced.front())) {
      auto* single = quotedString(unescapeStringIfNecessary(*static_cast<parser::StringNode*>(reduced.front())));
      single->_location(location);
      return single;
    }
    if (!changed) return nullptr;
    auto* rebuilt = arena_.make<parser::StringInterpolationNode>(std::move(reduced));
    rebuilt->_location(location);
    return rebuilt;
  }

  const scope::ScopesNavigator& navigator_;
  core::Arena& arena_;
  bool mutated_ = false;
};

}  // namespace

bool ConstantFoldingPhase::disabledByProperty() {
  static const bool disabled = [] {
    std::optional<std::string> value = core::SystemProperties::get(kDisabledProperty);
    if (!value) return false;
    std::string lower = *value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "true";
  }();
  return disabled;
}

parser::PhaseResult<parser::ScopeGraphResult> ConstantFoldingPhase::doCall(const parser::ScopeGraphResult& input,
                                                                           parser::ParsingContext& context) const {
  if (disabledByProperty() || !context.shouldRunConstantFoldingPhase() || !input.astNode() || !input.scope() ||
      input.astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>()) {
    return parser::successResult(input, context);
  }
  Folder folder(*input.scope(), input.arena());
  const scope::AstNavigator& tree = input.scope()->astNavigator();
  if (tree.documentNode() == input.astNode() && !folder.mayFold(tree)) return parser::successResult(input, context);
  folder.updateTree(input.astNode());
  if (!folder.mutated()) return parser::successResult(input, context);
  return parser::ScopeGraphPhase().call(input, context);
}

}  // namespace corvane::interpreted
