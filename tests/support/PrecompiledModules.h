#pragma once

// Pre-compiled forms of modules for tests and the build step: the standard library's module names,
// and a resource source that serves each module's ".bcvl" (written by the test encoder from its
// marked tree) beside its ".cvl".

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/CorvResourceResolver.h"

namespace corvane::testing {

// Resources held in memory, by relative path.
class MemoryResourceSource final : public sdk::ResourceLookupSource {
 public:
  void put(std::string path, std::string bytes) { files_[std::move(path)] = std::move(bytes); }
  std::vector<sdk::ResourceLocator> locate(std::string_view relativePath) const override;
  const std::map<std::string, std::string>& files() const noexcept { return files_; }

 private:
  std::map<std::string, std::string> files_;
};

// The modules under resources/cv, sorted ("cv::core::Strings").
std::vector<std::string> standardModuleNames();
// Whether the standard library ships the module pre-compiled (all but Numbers, Mime, Multipart).
bool isPrecompiledStandardModule(std::string_view name);

// The ".bcvl" and ".cvl" of each given module, and its imports list beside the binary
// (`interpreted::importsListPathOf`; std::runtime_error when one does not check).
std::shared_ptr<MemoryResourceSource> precompiledModules(const std::vector<std::string>& names);

}  // namespace corvane::testing
