/*
 * Turns the import usage recorded in the scope graph into warnings: one for a whole directive when
 * nothing of it is used, otherwise one for each unused element, placed at that element.
 */
#include "imports/UnusedImportsPhase.h"

#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/ParsingContext.h"
#include "scope/ImportInformation.h"
#include "scope/ScopesNavigator.h"

namespace corvane::imports {

void UnusedImportsPhase::verify(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  parser::MessageCollector& collector = context.messageCollector();
  for (const scope::ImportInformation* module : input.scope()->importResult().importsInformation()) {
    for (const scope::ImportDirectiveUsage& usage : module->importedElements()) {
      // A module with no used element makes every directive usage of it count as unused; the
      // `continue` then keeps its elements from being reported a second time.
      if (module->usedElements().empty() || usage.isImportNotUsed()) {
        collector.warning(parser::UnusedImportModule::make(usage.importDirective), usage.importDirective->location());
        continue;
      }
      for (parser::NameIdentifier* element : usage.unused_element)
        collector.warning(parser::UnusedImportElement::make(usage.importDirective, element->identifier()),
                          element->location());
    }
  }
}

}  // namespace corvane::imports
