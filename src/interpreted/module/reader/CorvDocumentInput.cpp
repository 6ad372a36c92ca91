#include "interpreted/module/reader/CorvDocumentInput.h"

#include "module/reader/SourceProvider.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::interpreted {

CorvDocumentInput CorvDocumentInput::open(const std::string& name, module::SourceProvider& source,
                                          model::EvaluationContext& ctx) {
  CorvDocumentInput input;
  const Ref<core::InputStream> stream = source.asInputStream(ctx);
  input.resource = sdk::CorvResourceFactory::fromInputStream(name, *stream);
  input.components = runtime::SimpleModuleComponentsFactory(nullptr).create();
  input.context = parser::ParsingContext::apply(parser::ResourceIdentifier(name), input.components.moduleParser, 5,
                                                false, input.components.componentManager);
  return input;
}

}  // namespace corvane::interpreted
