/*
 * Gives the selector rules four stateless helpers that work on types and on the context handed in.
 * The marking helper leaves its input untouched and makes any copy in the given arena, the name
 * test and the version test only answer yes or no, and the last one adds a warning to the context.
 */
#include "ts/resolvers/SelectorRuleSupport.h"

#include <charconv>
#include <string>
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
  // The copier can hand back the very object it was given; setting the mark on that would change a
  // type that others share.
  if (copy == type) return type;
  return copy->withOptional(optional);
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
  // Parsing stops at the first character that is no digit, so the whole text must be used up: "11"
  // gives 11, while "11x", an empty text or a number too big for an int gives none.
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
  // The parts compare as numbers, not as text: 2.9 is earlier than 2.11, and 3.0 passes on its
  // major alone.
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
