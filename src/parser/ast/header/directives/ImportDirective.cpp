/*
 * Resolves the local name of an import, fills in an absent element list and detects wildcard
 * imports.
 */
#include "parser/ast/header/directives/ImportDirective.h"

namespace corvane::parser {

// An alias is returned as the node itself, not a copy.
NameIdentifier* ImportedElement::aliasOrLocalName(core::Arena& arena) const {
  return alias_ ? alias_ : elementName_->localName(arena);
}

ImportDirective* ImportDirective::make(core::Arena& arena, ImportedElement* importedModule,
                                       ImportedElements* subElements, AnnotationNodes codeAnnotations) {
  if (!subElements) subElements = arena.make<ImportedElements>(std::vector<ImportedElement*>{});
  return arena.make<ImportDirective>(importedModule, subElements, std::move(codeAnnotations));
}

bool ImportDirective::isImportStart() const {
  const std::vector<ImportedElement*>& elements = subElements_->elements();
  // The emptiness test must come first, since front() on an empty vector is undefined; `import m`
  // therefore yields false.
  return !elements.empty() && NameIdentifier::isStarImport(elements.front()->elementName()->identifier());
}

}  // namespace corvane::parser
