#pragma once

// A script imported as a module: its canonical tree turned into a module whose elements are the
// script's type, namespace and import directives, then `main(context)` (the body, with the
// inputs read as fields of `context` and the variables and functions bound in header order) and
// `bind(context)` (an object of the variables and functions, and `main` bound to that context).
// The script's own nodes are shared by both functions, not copied, and keep their locations; the
// nodes made here stand at the script's place. Stateless; listed for the module loader's fallback.

#include "parser/phase/ModuleLoader.h"

namespace corvane::parser {

class DocumentNode;
class FunctionDirectiveNode;

class DefaultMappingToModuleAdaptor final : public MappingToModuleAdaptor {
 public:
  // The failed parse as it is when the text is no script the canonical phases accept.
  PhaseResult<ParsingResult> mappingAsModuleNode(const ResourceIdentifier& id, const sdk::CorvResourceRef& resource,
                                                 ParsingContext& context) const override;

  static FunctionDirectiveNode* buildMainFunction(const ParsingResult& script, DocumentNode& document);
  static FunctionDirectiveNode* buildBindFunction(const ParsingResult& script, DocumentNode& document);
};

}  // namespace corvane::parser
