#include "interpreted/transform/phase/ConstantFoldingPhase.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/Casting.h"
#include "core/SystemProperties.h"
#include "grammar/OpIdentifier.h"
#include "model/values/math/Number.h"
#include "parser/annotation/CompilerAnnotations.h"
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
    struct Frame {
      AstNode* node;
      parser::AstNodes children;
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({root, root->children()});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.children.size()) {
        AstNode* child = top.children[top.next++];
        if (child) stack.push_back({child, child->children()});
        continue;
      }
      AstNode* done = top.node;
      stack.pop_back();
      if (stack.empty()) break;
      AstNode* parent = stack.back().node;
      if (!core::dynCast<parser::MutableAstNode>(parent)) continue;
      if (AstNode* replacement = guardedFold(*done)) {
        parent->update(done, replacement);
        mutated_ = true;
      }
    }
  }

  bool mutated() const noexcept { return mutated_; }

 private:
  AstNode* guardedFold(const AstNode& node) {
    try {
      switch (node.kind()) {
        case parser::AstKind::BinaryOpNode:
          return foldBinaryOpNode(static_cast<const parser::BinaryOpNode&>(node));
        case parser::AstKind::FunctionCallNode:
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
    std::optional<scope::Reference> declared = navigator_.resolveVariable(*reference.variable());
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
    std::optional<scope::Reference> declared = navigator_.resolveVariable(*callee->variable());
    if (!declared || !(declared->fqnReferenceName() == concatenationName())) return nullptr;
    std::vector<const parser::StringNode*> strings;
    for (const AstNode* argument : call.args()->args())
      if (const parser::StringNode* string = toStringNode(argument)) strings.push_back(string);
    if (strings.size() != 2) return nullptr;
    auto* joined = quotedString(unescapeStringIfNecessary(*strings[0]) + unescapeStringIfNecessary(*strings[1]));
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
  folder.updateTree(input.astNode());
  if (!folder.mutated()) return parser::successResult(input, context);
  return parser::ScopeGraphPhase().call(input, context);
}

}  // namespace corvane::interpreted
