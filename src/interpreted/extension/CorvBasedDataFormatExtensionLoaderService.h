#pragma once

// The data formats written as modules, loaded once per compiled script after its built-in
// formats: descriptor resources "META-INF::cv-extensions" (scripts that evaluate to the list of
// module names, found through the script's resource resolvers, the host's among them) list the
// modules; each module is compiled from its source, its header run, and every variable marked
// `DataFormatExtension` (cv::extension::DataFormat) becomes a CorvBasedDataFormatProxy. A
// descriptor or module that does not compile is logged and skipped; a listed module that does not
// exist, or a declaration that does not describe a format, fails the lookup that loaded, and the
// next lookup loads again. Pre-compiled modules are loaded from their source. With the parser
// profiler on, every parsing context the loader makes collects parsing metrics (never printed).

#include <memory>
#include <mutex>
#include <vector>

#include "module/DataFormatManager.h"
#include "runtime/CorvScriptingLanguageConfigProperties.h"
#include "runtime/engine/ModuleComponents.h"

namespace corvane::parser {
class ParsingContext;
}

namespace corvane::interpreted {

class CorvBasedDataFormatProxy;

class CorvBasedDataFormatExtensionLoaderService final : public module::DataFormatExtensionsLoaderService {
 public:
  // The module components of the compilation: their resolver, module cache and node compiler.
  // parserProfiler: the process's switch unless a test gives one.
  explicit CorvBasedDataFormatExtensionLoaderService(
      runtime::ModuleComponents components,
      bool parserProfiler = runtime::CorvScriptingLanguageConfigProperties::PARSER_PROFILER());
  ~CorvBasedDataFormatExtensionLoaderService() override;

  Formats loadModules(model::EvaluationContext& ctx) override;

  // The context of one compilation the loader runs (a descriptor's, or a module's with its
  // documentation comments attached).
  std::unique_ptr<parser::ParsingContext> parsingContext(const parser::ResourceIdentifier& name, bool comments) const;

  static constexpr std::string_view kDescriptor = "META-INF::cv-extensions";
  static constexpr std::string_view kAnnotation = "cv::extension::DataFormat::DataFormatExtension";

 private:
  struct Loaded;
  // The formats of one descriptor script.
  void loadDescriptor(const sdk::CorvResourceRef& descriptor, Loaded& loaded, model::EvaluationContext& caller);
  void loadModule(const model::ValueRef& entry, Loaded& loaded, model::EvaluationContext& descriptorContext);

  runtime::ModuleComponents components_;
  bool parserProfiler_;
  // What the loaded formats need alive: their compiled modules, under the service's lock.
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace corvane::interpreted
