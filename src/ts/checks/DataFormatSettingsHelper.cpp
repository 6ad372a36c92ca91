/*
 * Turns the inferred type of a data format variable into lists of settings. Both collecting
 * methods look up a function-typed property, take the type of its last parameter and walk it
 * recursively down to object properties. Each property goes through the caller's conversion, which
 * makes the setting; the annotation processor at the end passes toDataFormatSetting for this. A
 * shape that does not fit ends in an empty list or a fallback value, so callers have no failure to
 * handle.
 */
#include "ts/checks/DataFormatSettingsHelper.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "core/Casting.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"
#include "ts/graph/TypeGraph.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {

namespace {

// Deeper than any sane chain of settings types; past it a type declares no settings.
constexpr std::size_t kMaxSettingsDepth = 64;

std::optional<std::string> constraint(const CorvType& type, std::string_view name) {
  std::optional<MetadataConstraint> found = type.getMetadataConstraint(name);
  if (!found) return std::nullopt;
  return found->value;
}

// A text of white space only gives an empty string, since begin then meets end. The casts are
// needed because isspace is undefined for negative char values.
std::string trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The comma-separated values, trimmed; empty pieces at the end of the text are dropped first.
std::vector<std::string> possibleValues(const std::string& text) {
  // "a, b,," splits into "a", " b", "", "" and ends as "a", "b"; an empty piece in the middle, as
  // in "a,,b", stays. An empty text gives no values. Trimming comes after the drop, so a last
  // piece of blanks survives as an empty value.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  for (std::string& piece : pieces) piece = trimmed(piece);
  return pieces;
}

// Case is ignored but blanks are not: "True" is true, " true" is absent.
std::optional<bool> booleanText(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

// The whole text must be one decimal number in the 32-bit range: "42" gives 42, while "42px" stops
// early and "3000000000" overflows, so both are absent, as is an empty text.
std::optional<std::int32_t> intText(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::vector<parser::DataFormatSetting> DataFormatSettingsHelper::collectReaderSettings(const TypeNode* node,
                                                                                       const Conversion& convert) const {
  return collect(node, "reader", 3, convert);
}

std::vector<parser::DataFormatSetting> DataFormatSettingsHelper::collectWriterSettings(const TypeNode* node,
                                                                                       const Conversion& convert) const {
  return collect(node, "writer", 2, convert);
}

std::vector<parser::DataFormatSetting> DataFormatSettingsHelper::collect(const TypeNode* node, const char* property,
                                                                         std::size_t arity,
                                                                         const Conversion& convert) const {
  const CorvType* type = node ? node->resultType() : nullptr;
  if (!type) return {};
  const CorvType* selected = helper_.selectProperty(*type, property);
  const auto* function = selected ? selected->as<FunctionType>() : nullptr;
  // The parameter count must match exactly, because the settings type is taken from the last
  // position: a reader with two parameters gives no settings rather than those of the wrong
  // parameter.
  if (!function || function->params().size() != arity || !function->params().back().wtype) return {};
  return toSettings(*function->params().back().wtype, convert);
}

std::vector<parser::DataFormatSetting> DataFormatSettingsHelper::toSettings(const CorvType& settingsType,
                                                                            const Conversion& convert) const {
  // Settings are appended in the order of the walk and never merged, so a name found in two
  // members of a union appears twice.
  std::vector<parser::DataFormatSetting> settings;
  addSettings(settingsType, convert, settings, 0);
  return settings;
}

void DataFormatSettingsHelper::addSettings(const CorvType& type, const Conversion& convert,
                                           std::vector<parser::DataFormatSetting>& settings, std::size_t depth) const {
  // Each step through a reference, intersection or union adds one to the depth, so this test also
  // ends the walk of a type that refers back to itself.
  if (depth > kMaxSettingsDepth) return;
  if (const auto* object = type.as<ObjectType>()) {
    for (const KeyValuePairType* property : object->properties()) {
      if (std::optional<std::string> name = TypeHelper::propName(*property); name && property->value())
        settings.push_back(convert(*name, *property->value()));
    }
  } else if (type.isReference()) {
    if (const CorvType* target = static_cast<const ReferenceType&>(type).resolveType())
      addSettings(*target, convert, settings, depth + 1);
  } else if (const auto* intersection = type.as<IntersectionType>()) {
    // A result that is still an intersection is dropped; walking it again would only bring the
    // recursion back to this branch.
    const CorvType* resolved = helper_.resolveIntersection(intersection->of());
    if (resolved && !resolved->is<IntersectionType>()) addSettings(*resolved, convert, settings, depth + 1);
  } else if (const auto* join = type.as<UnionType>()) {
    for (const CorvType* member : join->of()) addSettings(*member, convert, settings, depth + 1);
  }
}

parser::DataFormatSetting DataFormatSettingsHelper::toDataFormatSetting(const std::string& name,
                                                                        const CorvType& valueType) {
  const CorvType* type = &valueType;
  // References stand for their targets, whose constraints are read (a cycle: a plain setting).
  for (std::size_t depth = 0; type && type->isReference() && depth <= kMaxSettingsDepth; ++depth)
    type = static_cast<const ReferenceType*>(type)->resolveType();
  // The type is still a reference here when the loop ran out of steps, and null when a target did
  // not resolve; both give a text setting without a default.
  if (!type || type->isReference()) return parser::StringSetting{name, std::nullopt, {}};
  const std::optional<std::string> defaultValue = constraint(*type, "defaultValue");
  if (type->is<StringType>()) {
    const std::optional<std::string> values = constraint(*type, "possibleValues");
    return parser::StringSetting{name, defaultValue, values ? possibleValues(*values) : std::vector<std::string>{}};
  }
  if (type->is<BooleanType>()) {
    // A missing or unreadable default counts as true: "FALSE" gives false, but "no" gives true.
    return parser::BooleanSetting{name, defaultValue ? booleanText(*defaultValue).value_or(true) : true};
  }
  if (type->is<NumberType>()) {
    // A default that is not a whole number falls back to 0, so "1.5" gives 0.
    return parser::IntSetting{name, defaultValue ? intText(*defaultValue).value_or(0) : 0};
  }
  return parser::StringSetting{name, std::nullopt, {}};
}

void DataFormatExtensionAnnotationProcessor::process(parser::AstNode& node, parser::AnnotationNode&,
                                                     const parser::TypePhaseAnnotationContext& context) const {
  auto* directive = core::dynCast<parser::VarDirective>(&node);
  if (!directive) return;
  // A null node is fine here: collect answers it with an empty list.
  const TypeNode* typed = directive->variable() ? context.typeGraph.findNode(directive->variable()) : nullptr;
  const TypeHelper helper(context.typeGraph.arena());
  const DataFormatSettingsHelper settings(helper);
  const auto convert = [](const std::string& name, const CorvType& valueType) {
    return DataFormatSettingsHelper::toDataFormatSetting(name, valueType);
  };
  parser::DataFormatSettings collected{settings.collectReaderSettings(typed, convert),
                                       settings.collectWriterSettings(typed, convert)};
  // The annotation is attached even when both lists are empty, so its presence says nothing about
  // whether settings were found.
  directive->annotate(context.arena.make<parser::DataFormatExtensionAnnotation>(std::move(collected)));
}

}  // namespace corvane::ts
