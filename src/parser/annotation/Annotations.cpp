/*
 * Supplies the singletons behind declaration visibility and the two NotType values, decides
 * whether a reference may use a declaration, marks trailing commas, and hashes and prints data
 * format settings. The access check compares visibilities by address, so it depends on the
 * singleton accessors. The setting functions visit the variant and treat each alternative by the
 * fields it has.
 */
#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/annotation/DataFormatExtensionAnnotation.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {

// Singletons are created once and never destroyed.
const NotType& NotType::Exclamation() {
  // Held through a pointer, so no destructor runs at exit and references kept by other statics
  // stay usable.
  static const NotType* const value = new NotType("Exclamation");
  return *value;
}

const NotType& NotType::Word() {
  static const NotType* const value = new NotType("Word");
  return *value;
}

const Visibility& Visibility::Public() {
  static const Visibility* const value = new Visibility("Public");
  return *value;
}

const Visibility& Visibility::Private() {
  static const Visibility* const value = new Visibility("Private");
  return *value;
}

const Visibility& Visibility::Internal() {
  static const Visibility* const value = new Visibility("Internal");
  return *value;
}

const Visibility& Visibility::fromCode(std::int32_t code) {
  switch (code) {
    case 0:
      return Public();
    case 1:
      return Private();
    case 2:
      return Internal();
    default:
      throw CorvRuntimeException("Unknown visibility code: " + std::to_string(code), UnknownLocation::ref());
  }
}

bool AccessAstNodeAnnotation::canBeAccessedFrom(const std::optional<std::string>& referringName,
                                                const std::optional<std::string>& declaringName,
                                                const std::optional<std::string>& requestingComponent) const {
  if (visibility_ == &Visibility::Public()) return true;
  // Comes before the private test, so a private declaration stays usable within its own resource;
  // two absent names count as the same one.
  if (referringName == declaringName) return true;
  if (visibility_ == &Visibility::Private()) return false;
  // Internal.
  if (!component_) return false;
  if (requestingComponent && *requestingComponent == *component_) return true;
  // The loop below dereferences the requesting component, so an absent one must be refused first.
  if (!requestingComponent) return false;
  for (const std::string& allowed : visibleTo_)
    if (allowed == *requestingComponent) return true;
  return false;
}

AstNode* TrailingCommaAnnotation::annotate(AstNode* node, core::Arena& arena) {
  AstNodes children = node->children();
  if (children.empty()) {
    throw CorvRuntimeException("A trailing comma needs a node with elements", node->location());
  }
  return node->annotate(arena.make<TrailingCommaAnnotation>(children.back()->location()), arena);
}

// The spelled-out return type keeps the lambda from returning a copy, to which the reference would
// dangle; the result lives only as long as the setting's own name.
const std::string& settingName(const DataFormatSetting& setting) {
  return std::visit([](const auto& s) -> const std::string& { return s.name; }, setting);
}

std::size_t hashValue(const DataFormatSetting& setting) {
  return std::visit(
      [&](const auto& s) {
        // Starting from the variant index lets settings of different types with equal names and
        // defaults hash apart.
        std::size_t h = mixHash(setting.index(), hashValue(s.name));
        if constexpr (requires { s.possibleValues; }) {
          return mixHash(mixHash(h, hashValue(s.defaultValue)), hashValue(s.possibleValues));
        } else {
          return mixHash(h, hashValue(s.defaultValue));
        }
      },
      setting);
}

void appendValueText(std::string& out, const DataFormatSetting& setting) {
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, StringSetting>) {
          out += "StringSetting(" + s.name + ",";
          appendValueText(out, s.defaultValue);
          out += ",";
          appendValueText(out, s.possibleValues);
        } else {
          // Any type other than StringSetting and BooleanSetting is written as IntSetting here,
          // giving for example "IntSetting(name,default)".
          out += std::is_same_v<S, BooleanSetting> ? "BooleanSetting(" : "IntSetting(";
          out += s.name + ",";
          appendValueText(out, s.defaultValue);
        }
        out += ")";
      },
      setting);
}

}  // namespace corvane::parser
