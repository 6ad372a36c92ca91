#pragma once

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Arena.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// One imported name with its optional local alias ("charCode as cc"); also the imported module
// itself. A container: without a stored location it spans its names.
class ImportedElement final : public NodeImpl<ImportedElement, ContainerNode> {
 public:
  explicit ImportedElement(NameIdentifier* elementName, NameIdentifier* alias = nullptr)
      : elementName_(elementName), alias_(alias) {}

  NameIdentifier* elementName() const noexcept { return elementName_; }
  NameIdentifier* alias() const noexcept { return alias_; }
  // The name under which the element is visible in the importing unit: the alias, else the last
  // segment of the name (a new node, made in the arena).
  NameIdentifier* aliasOrLocalName(core::Arena& arena) const;

  static constexpr auto fields() {
    return std::tuple{field("elementName", &ImportedElement::elementName_), field("alias", &ImportedElement::alias_)};
  }

 private:
  NameIdentifier* elementName_;
  NameIdentifier* alias_;
};

// The names imported from a module, in source order; empty for the module-only form.
class ImportedElements final : public NodeImpl<ImportedElements> {
 public:
  explicit ImportedElements(std::vector<ImportedElement*> elements) : elements_(std::move(elements)) {}
  const std::vector<ImportedElement*>& elements() const noexcept { return elements_; }
  static constexpr auto fields() { return std::tuple{field("elements", &ImportedElements::elements_)}; }

 private:
  std::vector<ImportedElement*> elements_;
};

// `import module (as alias)`, `import a (as b), c from module` or `import * from module`.
class ImportDirective final : public NodeImpl<ImportDirective, DirectiveNode> {
 public:
  ImportDirective(ImportedElement* importedModule, ImportedElements* subElements, AnnotationNodes codeAnnotations = {})
      : importedModule_(importedModule), subElements_(subElements),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}
  // With the defaults: no sub-elements given means a new empty list.
  static ImportDirective* make(core::Arena& arena, ImportedElement* importedModule,
                               ImportedElements* subElements = nullptr, AnnotationNodes codeAnnotations = {});

  ImportedElement* importedModule() const noexcept { return importedModule_; }
  ImportedElements* subElements() const noexcept { return subElements_; }
  // Whether the directive imports everything: its first element is the wildcard "*" (later
  // elements and aliases play no part).
  bool isImportStart() const;
  std::string_view name() const override { return "import"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("importedModule", &ImportDirective::importedModule_),
                      field("subElements", &ImportDirective::subElements_),
                      field("codeAnnotations", &ImportDirective::codeAnnotations_)};
  }

 private:
  ImportedElement* importedModule_;
  ImportedElements* subElements_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
