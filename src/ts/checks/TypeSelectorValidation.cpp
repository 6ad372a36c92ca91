#include "ts/checks/TypeSelectorValidation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Casting.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "ts/CorvType.h"
#include "ts/CorvTypeConversion.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeHelper.h"
#include "ts/TypeSteps.h"
#include "ts/UnitTypeResolvers.h"

namespace corvane::ts {

namespace {

// Deeper than any sane chain of aliases and unions; past it a selection is not checked.
constexpr std::size_t kMaxSelectionDepth = 256;

class SelectorCheck {
 public:
  SelectorCheck(const CorvType& selectedFrom, const parser::NameNode& selector, ScopeGraphTypeReferenceResolver& resolver,
                TypeArena& arena, parser::ParsingContext& context)
      : from_(selectedFrom), selector_(selector), resolver_(resolver), helper_(arena), context_(context) {}

  // Whether the check refused the selection.
  bool reported() const noexcept { return reported_; }

  void check(const CorvType& type, std::size_t depth = 0) {
    if (depth > kMaxSelectionDepth) return;
    if (const auto* object = type.as<ObjectType>()) {
      checkSelector(*object);
    } else if (type.isReference()) {
      const auto& reference = static_cast<const ReferenceType&>(type);
      // A reference met again on the way down closes a cycle: nothing to select from.
      const TypeRef* holder = reference.typeRef();
      if (std::find(inside_.begin(), inside_.end(), holder) != inside_.end()) return;
      const CorvType* target = reference.resolveType();
      if (!target) return;
      inside_.push_back(holder);
      check(*target, depth + 1);
      inside_.pop_back();
    } else if (const auto* join = type.as<UnionType>()) {
      for (const CorvType* member : join->of()) check(*member, depth + 1);
    } else if (type.is<IntersectionType>()) {
      const CorvType* simplified = helper_.simplifyIntersections(type);
      // An intersection that does not simplify is not an object type.
      if (simplified && !simplified->is<IntersectionType>()) {
        check(*simplified, depth + 1);
      } else {
        incorrectType();
      }
    } else {
      incorrectType();
    }
  }

 private:
  void incorrectType() {
    reported_ = true;
    context_.messageCollector().error(IncorrectTypeForTypeSelection::make(&from_), from_.location());
  }

  void checkSelector(const ObjectType& object) {
    const parser::AstNode* key = selector_.keyName();
    if (!key || key->kind() == parser::AstKind::StringInterpolationNode) {
      reported_ = true;
      context_.messageCollector().error(parser::InterpolationInTypeSelector::make(), selector_.location());
      return;
    }
    const std::string name(static_cast<const parser::StringNode*>(key)->value());
    std::optional<std::string> ns;
    if (selector_.ns()) ns = resolver_.resolveNamespace(*selector_.ns());
    if (!helper_.selectPropertyPairs(object, parser::QName{name, ns, false}).empty()) return;
    reported_ = true;
    context_.messageCollector().error(TypeSelectorKeyNotFound::make(name, &from_), selector_.location());
  }

  const CorvType& from_;
  const parser::NameNode& selector_;
  ScopeGraphTypeReferenceResolver& resolver_;
  TypeHelper helper_;
  parser::ParsingContext& context_;
  std::vector<const TypeRef*> inside_;
  bool reported_ = false;
};

// The types the messages print, kept as long as the messages.
struct SelectorTypes {
  explicit SelectorTypes(std::shared_ptr<const scope::ScopesNavigator> scopes) : resolvers(std::move(scopes)) {}
  UnitTypeResolvers resolvers;
  TypeArena arena;
};

}  // namespace

void TypeSelectorValidation::verify(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  scope::ScopesNavigator& scopes = *input.scope();
  const std::vector<parser::AstNode*> selectors = scopes.astNavigator().allWithType<parser::TypeSelectorNode>();
  if (selectors.empty()) return;
  auto kept = std::make_shared<SelectorTypes>(input.scope());
  ScopeGraphTypeReferenceResolver& resolver = kept->resolvers.root();
  const std::size_t before = context.messageCollector().errorMessages().size();
  // A selector on a selector (`T.a.b`) is a level of one chain: the chain is converted once and
  // checked from its innermost level out, each level resolving on the one below it, and past the
  // first refused level the chain is refused already, so the levels above it are not checked.
  std::unordered_set<const parser::AstNode*> inner;
  for (const parser::AstNode* node : selectors) {
    const auto* from = static_cast<const parser::TypeSelectorNode*>(node)->corvTypeNode();
    if (from && from->kind() == parser::AstKind::TypeSelectorNode) inner.insert(from);
  }
  std::vector<const parser::TypeSelectorNode*> chain;
  std::vector<const CorvType*> selectedFrom;
  for (parser::AstNode* node : selectors) {
    if (inner.count(node) != 0) continue;
    // The chain's levels, outermost first, down to the first whose key is interpolated: the
    // conversion of the levels around that one fails, and they are not checked.
    chain.clear();
    for (const auto* level = static_cast<const parser::TypeSelectorNode*>(node);;) {
      if (!level->selector() || !level->corvTypeNode()) {
        chain.clear();
      } else {
        const parser::AstNode* key = level->selector()->keyName();
        if (key && key->kind() == parser::AstKind::StringInterpolationNode) chain.clear();
        chain.push_back(level);
      }
      const parser::CorvTypeNode* from = level->corvTypeNode();
      if (!from || from->kind() != parser::AstKind::TypeSelectorNode) break;
      level = static_cast<const parser::TypeSelectorNode*>(from);
    }
    if (chain.empty()) continue;
    // The type each level selects from, as the selector's conversion makes it: the outermost
    // level's, converted once, holds those of the levels below as the types they select from. A
    // selector on anything but a reference converts to no selector type and is not checked.
    const CorvType* outermost = nullptr;
    try {
      outermost = CorvType::apply(*chain.front()->corvTypeNode(), resolver, kept->arena);
    } catch (const TypeConversionException&) {
      continue;
    } catch (const TypesNestedTooDeeply&) {
      reportTypesNestedTooDeeply(context.messageCollector(), chain.front()->location());
      break;
    }
    selectedFrom.clear();
    selectedFrom.push_back(outermost);
    for (std::size_t i = 1; i < chain.size(); ++i) {
      const auto* below = selectedFrom.back()->as<TypeSelectorType>();
      selectedFrom.push_back(below ? below->referencedType() : nullptr);
    }
    bool tooDeep = false;
    for (std::size_t i = chain.size(); i-- > 0;) {
      const CorvType* from = selectedFrom[i];
      if (!from || !from->isReference()) continue;
      try {
        const CorvType* resolved = static_cast<const ReferenceType*>(from)->resolveType();
        if (!resolved) continue;
        SelectorCheck check(*from, *chain[i]->selector(), resolver, kept->arena, context);
        check.check(*resolved);
        if (check.reported()) break;
      } catch (const TypesNestedTooDeeply&) {
        // The selections after it reach as deep: one report.
        reportTypesNestedTooDeeply(context.messageCollector(), chain[i]->location());
        tooDeep = true;
        break;
      }
    }
    if (tooDeep) break;
  }
  if (context.messageCollector().errorMessages().size() == before) return;
  context.messageCollector().retain(kept);
}

}  // namespace corvane::ts
