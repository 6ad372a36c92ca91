#pragma once

// The data formats written as modules, loaded once per compiled script after its built-in
// formats: descriptor resources "META-INF::cv-extensions" (scripts that evaluate to the list of
// module names, found through the script's resource resolvers, the host's among them) list the
// modules; each module is compiled from its source, its header run, and every variable marked
// `DataFormatExtension` (cv::extension::DataFormat) becomes a CorvBasedDataFormatProxy. A
// descriptor or module that does not compile is logged and skipped; a listed module that does not
// exist, or a declaration that does not describe a format, fails the lookup that loaded, and the
// next lookup loads again. Pre-compiled modules are loaded from their source.

#include <memory>
#include <mutex>
#include <vector>

#include "module/DataFormatManager.h"
#include "runtime/engine/ModuleComponents.h"

namespace corvane::parser {
class ParsingContext;
}

namespace corvane::interpreted {

class CorvBasedDataFormatProxy;

class CorvBasedDataFormatExtensionLoaderService final : public module::DataFormatExtensionsLoaderService {
 public:
  // The module components of the compilation: their resolver, module cache and node compiler.
  explicit CorvBasedDataFormatExtensionLoaderService(runtime::ModuleComponents components);
  ~CorvBasedDataFormatExtensionLoaderService() override;

  Formats loadModules(model::EvaluationContext& ctx) override;

  static constexpr std::string_view kDescriptor = "META-INF::cv-extensions";
  static constexpr std::string_view kAnnotation = "cv::extension::DataFormat::DataFormatExtension";

 private:
  struct Loaded;
  // The formats of one descriptor script.
  void loadDescriptor(const sdk::CorvResourceRef& descriptor, Loaded& loaded, model::EvaluationContext& caller);
  void loadModule(const model::ValueRef& entry, Loaded& loaded, model::EvaluationContext& descriptorContext);
  std::unique_ptr<parser::ParsingContext> parsingContext(const parser::ResourceIdentifier& name, bool comments) const;

  runtime::ModuleComponents components_;
  // What the loaded formats need alive: their compiled modules, under the service's lock.
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace corvane::interpreted
