/*
 * Compiles modules into an in-memory resource source. Each name goes through the marking phases,
 * and its encoded tree, its source text and, where possible, its list of imports are stored under
 * relative paths, which locate later looks up. The helpers for standard modules supply names from
 * the source tree and tell which of them are to be precompiled.
 */
#include "support/PrecompiledModules.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "core/Casting.h"
#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/phase/CheckHelpers.h"
#include "sdk/NameIdentifierHelper.h"
#include "support/BinaryModuleEncoder.h"
#include "support/MarkedTrees.h"

namespace corvane::testing {

std::vector<sdk::ResourceLocator> MemoryResourceSource::locate(std::string_view relativePath) const {
  auto it = files_.find(std::string(relativePath));
  if (it == files_.end()) return {};
  // The locator keeps a pointer to the stored bytes and copies them only when read, so it must not
  // be read after this source is gone.
  const std::string* bytes = &it->second;
  return {sdk::ResourceLocator{"memory:/" + it->first, [bytes] { return *bytes; }}};
}

std::vector<std::string> standardModuleNames() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  const fs::path root = fs::path(CORVANE_SOURCE_DIR) / "resources";
  for (const auto& entry : fs::recursive_directory_iterator(root / "cv")) {
    if (entry.path().extension() != ".cvl") continue;
    // Taken relative to the parent of `cv`, so that the prefix stays in the name:
    // cv/core/Numbers.cvl becomes cv::core::Numbers.
    std::string relative = fs::relative(entry.path(), root).replace_extension().generic_string();
    std::string name;
    for (char ch : relative) name += ch == '/' ? std::string("::") : std::string(1, ch);
    names.push_back(name);
  }
  // Directory iteration has no specified order; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool isPrecompiledStandardModule(std::string_view name) {
  // Any name other than these three answers true, even one that is no standard module.
  return name != "cv::core::Numbers" && name != "cv::module::Mime" && name != "cv::module::Multipart";
}

namespace {

// The imports list of a module's tree (`interpreted::importsListPathOf`): the imported module of each
// import directive, a line each; none when one names a loader.
std::optional<std::string> importsListOf(const parser::AstNode& root) {
  std::string list;
  if (const parser::DirectiveNodes* directives = parser::rootDirectives(root)) {
    for (parser::DirectiveNode* directive : *directives) {
      const auto* import = core::dynCast<parser::ImportDirective>(directive);
      if (!import) continue;
      const parser::ResourceIdentifier& module = import->importedModule()->elementName()->identifier();
      // One such import discards the lines already gathered. A module without imports gives an
      // empty list instead, which is still stored.
      if (module.loader()) return std::nullopt;
      list += module.name();
      list += '\n';
    }
  }
  return list;
}

}  // namespace

std::shared_ptr<MemoryResourceSource> precompiledModules(const std::vector<std::string>& names) {
  auto source = std::make_shared<MemoryResourceSource>();
  MarkedTrees trees;
  for (const std::string& name : names) {
    auto marked = trees.markedModule(name);
    // A single module that fails ends the whole run, so no partly filled source is returned.
    if (!std::holds_alternative<parser::ScopeGraphResult>(marked))
      throw std::runtime_error(name + " does not check: " + std::get<std::string>(marked));
    const parser::ScopeGraphResult& tree = std::get<parser::ScopeGraphResult>(marked);
    std::vector<std::uint8_t> bytes = testbinary::encodeTree(*tree.astNode());
    parser::ResourceIdentifier id(name);
    // Relative paths: without the leading separator.
    source->put(sdk::NameIdentifierHelper::toCorvBinaryFilePath(id, "/").substr(1), std::string(bytes.begin(), bytes.end()));
    source->put(sdk::NameIdentifierHelper::toCorvFilePath(id, "/").substr(1), tree.input().resource->content());
    if (std::optional<std::string> imports = importsListOf(*tree.astNode()))
      source->put(interpreted::importsListPathOf(id), std::move(*imports));
  }
  return source;
}

}  // namespace corvane::testing
