#include "ts/checks/TypeSelectorValidation.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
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
    context_.messageCollector().error(IncorrectTypeForTypeSelection::make(&from_), from_.location());
  }

  void checkSelector(const ObjectType& object) {
    const parser::AstNode* key = selector_.keyName();
    if (!key || key->kind() == parser::AstKind::StringInterpolationNode) {
      context_.messageCollector().error(parser::InterpolationInTypeSelector::make(), selector_.location());
      return;
    }
    const std::string name(static_cast<const parser::StringNode*>(key)->value());
    std::optional<std::string> ns;
    if (selector_.ns()) ns = resolver_.resolveNamespace(*selector_.ns());
    if (!helper_.selectPropertyPairs(object, parser::QName{name, ns, false}).empty()) return;
    context_.messageCollector().error(TypeSelectorKeyNotFound::make(name, &from_), selector_.location());
  }

  const CorvType& from_;
  const parser::NameNode& selector_;
  ScopeGraphTypeReferenceResolver& resolver_;
  TypeHelper helper_;
  parser::ParsingContext& context_;
  std::vector<const TypeRef*> inside_;
};

// The types the messages print, kept as long as the messages.
struct SelectorTypes {
  explicit SelectorTypes(const scope::ScopesNavigator& scopes) : resolvers(scopes) {}
  UnitTypeResolvers resolvers;
  TypeArena arena;
};

}  // namespace

void TypeSelectorValidation::verify(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  scope::ScopesNavigator& scopes = *input.scope();
  const std::vector<parser::AstNode*> selectors = scopes.astNavigator().allWithType<parser::TypeSelectorNode>();
  if (selectors.empty()) return;
  auto kept = std::make_shared<SelectorTypes>(scopes);
  ScopeGraphTypeReferenceResolver& resolver = kept->resolvers.root();
  const std::size_t before = context.messageCollector().errorMessages().size();
  for (parser::AstNode* node : selectors) {
    const auto* selector = static_cast<const parser::TypeSelectorNode*>(node);
    if (!selector->selector() || !selector->corvTypeNode()) continue;
    // The type selected from, as the selector's conversion makes it; a selector on anything but a
    // reference converts to no selector type and is not checked.
    const CorvType* selectedFrom = nullptr;
    try {
      selectedFrom = CorvType::apply(*selector->corvTypeNode(), resolver, kept->arena);
    } catch (const TypeConversionException&) {
      continue;
    }
    if (!selectedFrom || !selectedFrom->isReference()) continue;
    try {
      const CorvType* resolved = static_cast<const ReferenceType*>(selectedFrom)->resolveType();
      if (!resolved) continue;
      SelectorCheck(*selectedFrom, *selector->selector(), resolver, kept->arena, context).check(*resolved);
    } catch (const TypesNestedTooDeeply&) {
      // The selections after it reach as deep: one report.
      reportTypesNestedTooDeeply(context.messageCollector(), selector->location());
      break;
    }
  }
  if (context.messageCollector().errorMessages().size() == before) return;
  context.messageCollector().retain(kept);
}

}  // namespace corvane::ts
