/*
 * Gathers what a parse of the input needs: it reads the source into a resource, picks the module
 * components, then builds a parsing context on those components under the input's name.
 */
#include "interpreted/module/reader/CorvDocumentInput.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/reader/SourceProvider.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::interpreted {

CorvDocumentInput CorvDocumentInput::open(const std::string& name, module::SourceProvider& source,
                                          model::EvaluationContext& ctx) {
  CorvDocumentInput input;
  const Ref<core::InputStream> stream = source.asInputStream(ctx);
  input.resource = sdk::CorvResourceFactory::fromInputStream(name, *stream);
  const Ref<runtime::ScriptInputComponentsService> engine =
      ctx.serviceManager().lookupCustomService<runtime::ScriptInputComponentsService>();
  // The engine service may be absent, or present without components; either way shared is null and
  // the embedded ones serve. This comes before the context, which takes its module parser and
  // component manager from input.components.
  const std::shared_ptr<const runtime::ModuleComponents> shared = engine ? engine->components() : nullptr;
  input.components = shared ? *shared : runtime::embeddedModuleComponents();
  input.context = parser::ParsingContext::apply(parser::ResourceIdentifier(name), input.components.moduleParser, 5,
                                                false, input.components.componentManager);
  return input;
}

}  // namespace corvane::interpreted
