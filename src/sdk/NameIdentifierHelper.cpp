/*
 * Turns module identifiers into resource paths and back by plain text work, and tells whether an
 * identifier belongs to the engine's own library. The path builders all end in the three-argument
 * toCorvFilePath, and differ only in the separator and extension they hand it. The library tests
 * build such paths with "/" and look them up in the engine's resources. The reverse direction
 * splits off the extension first, then turns separators back into the module form.
 */
#include "sdk/NameIdentifierHelper.h"

#include <algorithm>

#include "core/EngineResources.h"
#include "core/SystemProperties.h"
#include "grammar/Identifiers.h"

namespace corvane::sdk {

namespace {
// Plain range tests do not depend on the locale, and no byte of a multi-byte UTF-8 character
// passes them.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Scans left to right and goes on after each match, so inserted text is never searched again. An
// empty `from` would match everywhere without advancing; the loop is skipped then and the text
// comes back unchanged.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (!from.empty()) {
    const std::size_t next = text.find(from, at);
    if (next == std::string_view::npos) break;
    out.append(text.substr(at, next - at));
    out.append(to);
    at = next + from.size();
  }
  out.append(text.substr(at));
  return out;
}
}  // namespace

const std::string& NameIdentifierHelper::fileSeparator() {
  static const std::string separator = core::SystemProperties::get("file.separator").value_or("/");
  return separator;
}

std::string NameIdentifierHelper::toCorvFilePath(const parser::ResourceIdentifier& id, std::string_view separator,
                                                 std::string_view extension) {
  std::string path(separator);
  path += replaceAll(id.name(), parser::ResourceIdentifier::SEPARATOR, separator);
  path += extension;
  return path;
}

std::string NameIdentifierHelper::toCorvFilePath(const parser::ResourceIdentifier& id, std::string_view separator) {
  return toCorvFilePath(id, separator, extensionOf(id));
}

std::string NameIdentifierHelper::toCorvFilePath(const parser::ResourceIdentifier& id) {
  return toCorvFilePath(id, "/", extensionOf(id));
}

std::string NameIdentifierHelper::toCorvBinaryFilePath(const parser::ResourceIdentifier& id,
                                                       std::string_view separator) {
  return toCorvFilePath(id, separator, BINARY_EXTENSION);
}

bool NameIdentifierHelper::isStandardLibraryModule(const parser::ResourceIdentifier& id) {
  // An id with a loader is refused here, so callers that hold one must drop it first, as
  // isStandardLibraryPlace does.
  if (id.loader() || id.name().rfind("cv::", 0) != 0) return false;
  // Engine resources are found by path without the leading separator.
  return core::EngineResources::find(toCorvFilePath(id, "/", CORV_EXTENSION).substr(1)) ||
         core::EngineResources::find(toCorvFilePath(id, "/", BINARY_EXTENSION).substr(1));
}

bool NameIdentifierHelper::isStandardLibraryPlace(const parser::ResourceIdentifier& resource) {
  const std::optional<std::string>& loader = resource.loader();
  if (!loader) return isStandardLibraryModule(resource);
  // The loader must match "bcvl" exactly, case included. The id is rebuilt from its name alone
  // because the module test refuses one with a loader.
  return *loader == BINARY_EXTENSION.substr(1) && isStandardLibraryModule(parser::ResourceIdentifier(resource.name()));
}

std::string NameIdentifierHelper::extensionOf(const parser::ResourceIdentifier& id) {
  if (!id.loader()) return std::string(CORV_EXTENSION);
  std::string extension = "." + *id.loader();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension;
}

std::optional<std::string> NameIdentifierHelper::getExtension(std::string_view path) {
  const std::size_t segment = path.find_last_of("/\\");
  const std::size_t start = segment == std::string_view::npos ? 0 : segment + 1;
  const std::size_t dot = path.rfind('.');
  // A dot before the last segment belongs to a directory: in "/a.b/c" the segment starts at 5 and
  // the dot is at 2, so there is no extension.
  if (dot == std::string_view::npos || dot < start) return std::nullopt;
  return std::string(path.substr(dot));
}

parser::ResourceIdentifier NameIdentifierHelper::fromCorvFilePath(std::string_view path, std::string_view separator) {
  const std::optional<std::string> extension = getExtension(path);
  std::string_view rest = path;
  // The extension runs to the end of the path, so cutting its length off the end removes exactly
  // it: "/cv/core/Strings.bcvl" leaves "/cv/core/Strings", and the loader becomes "bcvl".
  if (extension) rest.remove_suffix(extension->size());
  if (!separator.empty() && rest.substr(0, separator.size()) == separator) rest.remove_prefix(1);
  std::optional<std::string> loader;
  if (extension && *extension != CORV_EXTENSION) loader = extension->substr(1);
  return parser::ResourceIdentifier(replaceAll(rest, separator, parser::ResourceIdentifier::SEPARATOR),
                                    std::move(loader));
}

bool NameIdentifierHelper::isValidIdentifier(std::string_view text) {
  // The empty test comes first because front() and begin() + 1 need at least one character.
  if (text.empty() || !isAsciiLetter(text.front())) return false;
  bool wellFormed = std::all_of(text.begin() + 1, text.end(),
                                [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
  return wellFormed && !grammar::Identifiers::isReservedWord(text);
}

}  // namespace corvane::sdk
