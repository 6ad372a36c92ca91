#pragma once

// Which modules a unit imports through which directives, and which of their declarations its
// uses resolve to; from that, the unused imports and imported elements. Filled once by the scopes
// navigator, then only read.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {
class ImportDirective;
class NameIdentifier;
}  // namespace corvane::parser

namespace corvane::scope {

// One directive and the element names it lists that no use resolved to (empty for a wildcard).
struct ImportDirectiveUsage {
  parser::ImportDirective* importDirective;
  std::vector<parser::NameIdentifier*> unused_element;

  // False for a wildcard; otherwise true when the directive lists elements and none is used.
  bool isImportNotUsed() const;
  // The directive by its equality, the names element-wise by theirs.
  bool operator==(const ImportDirectiveUsage& other) const;
};

// One imported module: its directives in order and the declaring names that uses resolved to.
class ImportInformation final {
 public:
  const std::vector<parser::ImportDirective*>& importDirectives() const noexcept { return importDirectives_; }
  const std::vector<parser::NameIdentifier*>& usedElements() const noexcept { return usedElements_; }

  void addImportDirective(parser::ImportDirective* directive) { importDirectives_.push_back(directive); }
  void addUsedElement(parser::NameIdentifier* declaration) { usedElements_.push_back(declaration); }

  bool isModuleNotUsed() const noexcept { return usedElements_.empty(); }
  std::vector<ImportDirectiveUsage> importedElements() const;

 private:
  std::vector<parser::ImportDirective*> importDirectives_;
  std::vector<parser::NameIdentifier*> usedElements_;
};

// The usage of one unit, keyed by module name as written (name and loader).
class ImportInformationResult final {
 public:
  void addImportDirective(parser::ImportDirective* directive);
  // Ignored for a module no directive imports.
  void addUsage(parser::NameIdentifier* declaration, const parser::ResourceIdentifier& module);
  // One entry per module, in the order of each module's first directive.
  std::vector<const ImportInformation*> importsInformation() const;
  const ImportInformation* find(const parser::ResourceIdentifier& module) const;
  // No directive imports a module: every usage would be ignored.
  bool noImports() const noexcept { return entries_.empty(); }

 private:
  std::unordered_map<parser::ResourceIdentifier, std::size_t> importUsage_;
  std::vector<std::unique_ptr<ImportInformation>> entries_;
};

}  // namespace corvane::scope
