/*
 * Groups a unit's import directives by module and matches the names its uses resolved to against
 * the elements each directive lists. Directives have to be added before usages, because a usage
 * reaches its module only through the entry a directive made. The unused elements are worked out
 * anew at each call and not stored.
 */
#include "scope/ImportInformation.h"

#include <algorithm>

#include "parser/ast/header/directives/ImportDirective.h"

namespace corvane::scope {

bool ImportDirectiveUsage::isImportNotUsed() const {
  if (importDirective->isImportStart()) return false;
  const std::size_t listed = importDirective->subElements()->elements().size();
  // An element listed twice and never used is counted on both sides, so the sizes still match; an
  // empty list is not reported as unused.
  return listed > 0 && unused_element.size() == listed;
}

bool ImportDirectiveUsage::operator==(const ImportDirectiveUsage& other) const {
  // Order matters for the unused names, and lists of different length are unequal.
  return importDirective->equals(*other.importDirective) &&
         std::equal(unused_element.begin(), unused_element.end(), other.unused_element.begin(),
                    other.unused_element.end(), [](const parser::NameIdentifier* a, const parser::NameIdentifier* b) {
                      return a->identifier() == b->identifier();
                    });
}

std::vector<ImportDirectiveUsage> ImportInformation::importedElements() const {
  std::vector<ImportDirectiveUsage> usages;
  for (parser::ImportDirective* directive : importDirectives_) {
    ImportDirectiveUsage usage{directive, {}};
    if (!directive->isImportStart()) {
      for (parser::ImportedElement* element : directive->subElements()->elements()) {
        // Used names are pooled per module: if two directives import the same element, one use
        // marks it used in both.
        const bool used = std::any_of(usedElements_.begin(), usedElements_.end(), [&](parser::NameIdentifier* u) {
          return u->identifier() == element->elementName()->identifier();
        });
        if (!used) usage.unused_element.push_back(element->elementName());
      }
    }
    usages.push_back(std::move(usage));
  }
  return usages;
}

void ImportInformationResult::addImportDirective(parser::ImportDirective* directive) {
  const parser::ResourceIdentifier& module = directive->importedModule()->elementName()->identifier();
  // The size is read before the push, so a new module gets the index its entry is about to take:
  // the first gets 0, the second 1. A known module keeps its index and gains a directive.
  auto [it, added] = importUsage_.try_emplace(module, entries_.size());
  if (added) entries_.push_back(std::make_unique<ImportInformation>());
  entries_[it->second]->addImportDirective(directive);
}

void ImportInformationResult::addUsage(parser::NameIdentifier* declaration, const parser::ResourceIdentifier& module) {
  auto it = importUsage_.find(module);
  if (it != importUsage_.end()) entries_[it->second]->addUsedElement(declaration);
}

std::vector<const ImportInformation*> ImportInformationResult::importsInformation() const {
  std::vector<const ImportInformation*> all;
  // The entries are held by pointer, so these addresses stay good when later modules make the
  // vector grow.
  for (const auto& entry : entries_) all.push_back(entry.get());
  return all;
}

const ImportInformation* ImportInformationResult::find(const parser::ResourceIdentifier& module) const {
  auto it = importUsage_.find(module);
  return it == importUsage_.end() ? nullptr : entries_[it->second].get();
}

}  // namespace corvane::scope
