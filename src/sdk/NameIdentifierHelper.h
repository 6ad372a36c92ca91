#pragma once

// Where module names and resource names meet: `cv::core::Strings` is the resource
// `/cv/core/Strings.cvl`, pre-compiled `/cv/core/Strings.bcvl`; a loader name changes only the
// source extension.

#include <optional>
#include <string>
#include <string_view>

#include "parser/location/ResourceIdentifier.h"

namespace corvane::sdk {

class NameIdentifierHelper {
 public:
  static constexpr std::string_view CORV_EXTENSION = ".cvl";
  static constexpr std::string_view BINARY_EXTENSION = ".bcvl";

  // The platform's path separator: the system property "file.separator", read once ("/" when it
  // is not set).
  static const std::string& fileSeparator();

  // A rooted path: the separator, the name with every "::" replaced by it, the extension.
  static std::string toCorvFilePath(const parser::ResourceIdentifier& id, std::string_view separator,
                                    std::string_view extension);
  static std::string toCorvFilePath(const parser::ResourceIdentifier& id, std::string_view separator);
  static std::string toCorvFilePath(const parser::ResourceIdentifier& id);  // "/" and the id's extension
  static std::string toCorvBinaryFilePath(const parser::ResourceIdentifier& id, std::string_view separator);

  // ".cvl", or a dot and the lower-cased loader name.
  static std::string extensionOf(const parser::ResourceIdentifier& id);
  // The extension of the path's last segment (after its last '/' or '\'), dot included; none when
  // that segment has no dot.
  static std::optional<std::string> getExtension(std::string_view path);
  // The path without its extension and one leading separator, separators turned into "::"; an
  // extension other than exactly ".cvl" becomes the loader name (case kept).
  static parser::ResourceIdentifier fromCorvFilePath(std::string_view path, std::string_view separator);

  // Whether the module is one of the standard library's: named under "cv::" and carried among
  // the engine's own resources (source or pre-compiled form). A module some host serves under a
  // "cv::" name is not.
  static bool isStandardLibraryModule(const parser::ResourceIdentifier& id);
  // Whether a place's resource is a standard library module, the place read from its source or from
  // its pre-compiled form (whose places name the loader "bcvl").
  static bool isStandardLibraryPlace(const parser::ResourceIdentifier& resource);
  // True when the whole text is an ASCII letter followed by ASCII letters, digits and '_' and is
  // not a reserved word.
  static bool isValidIdentifier(std::string_view text);
};

}  // namespace corvane::sdk
