#include "ts/resolvers/SelectorRuleSupport.h"

#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

#include "parser/MessageCollector.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"

namespace corvane::ts::selection {

const CorvType* withOptionalMark(TypeArena& arena, const CorvType* type, bool optional) {
  if (type->isOptional() == optional) return type;
  CorvType* copy = CorvTypeCloneHelper::copy(arena, *type, type->location());
  if (copy == type) return type;
  return copy->withOptional(optional);
}

const NameType* toNameType(const CorvType& type, TypeArena& arena) {
  const CorvType* current = &type;
  // A reference met again (a cycle of aliases) stands for no name.
  std::unordered_set<const CorvType*> followed;
  while (true) {
    switch (current->kind()) {
      case TypeKind::Name: return current->as<NameType>();
      case TypeKind::Key: current = current->as<KeyType>()->name(); continue;
      case TypeKind::String: {
        const auto& value = current->as<StringType>()->value();
        return value ? arena.make<NameType>(parser::QName{*value}) : arena.make<NameType>();
      }
      case TypeKind::Number: {
        const auto& value = current->as<NumberType>()->value();
        return value ? arena.make<NameType>(parser::QName{*value}) : arena.make<NameType>();
      }
      case TypeKind::Boolean: {
        const auto& value = current->as<BooleanType>()->value();
        if (!value) return arena.make<NameType>();
        return arena.make<NameType>(parser::QName{*value ? "true" : "false"});
      }
      case TypeKind::Union:
        for (const CorvType* member : current->as<UnionType>()->of()) {
          if (!toNameType(*member, arena)) return nullptr;
        }
        return arena.make<NameType>();
      case TypeKind::TypeParameter: {
        const CorvType* bound = current->as<TypeParameter>()->top();
        if (!bound || toNameType(*bound, arena)) return arena.make<NameType>();
        return nullptr;
      }
      case TypeKind::SimpleReference:
      case TypeKind::TypeSelector: {
        if (!followed.insert(current).second) return nullptr;
        current = static_cast<const ReferenceType*>(current)->resolveType();
        if (!current) return nullptr;
        continue;
      }
      case TypeKind::Nothing: return arena.make<NameType>();
      default: return nullptr;
    }
  }
}

bool acceptsName(const CorvType& keyName, const NameType& selected, CorvTypeResolutionContext& context) {
  // The reasons of a failed test are of no interest: the collector is dropped.
  parser::MessageCollector scratch;
  return context.typeHelper().canBeAssignedTo(keyName, selected, &scratch, &context, false);
}

namespace {

std::optional<int> versionNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

bool fromVersion2_11(const CorvTypeResolutionContext& context) {
  const parser::VersionDirective* version = context.currentSyntaxVersion();
  if (!version || !version->major() || !version->minor()) return false;
  std::optional<int> major = versionNumber(version->major()->v());
  std::optional<int> minor = versionNumber(version->minor()->v());
  if (!major || !minor) return false;
  return *major > 2 || (*major == 2 && *minor >= 11);
}

void reportPropertyNotDefined(CorvTypeResolutionContext& context, TypeNode& node, const std::string& name,
                              const ObjectType& object) {
  std::vector<std::string> candidates;
  for (const KeyValuePairType* property : object.properties()) {
    const auto* key = property->key()->as<KeyType>();
    const auto* keyName = key ? key->name()->as<NameType>() : nullptr;
    if (keyName && keyName->value()) candidates.push_back(keyName->value()->name);
  }
  context.warning(PropertyNotDefined::make(name, std::move(candidates), &object), node);
}

}  // namespace corvane::ts::selection
