#pragma once

// The modules that the uses of a tree resolve into, in the order of their first use in the walk,
// each with that use: the imports of the tree's translation, and where a module that cannot be
// loaded is reported. The pre-compiler notes them in its walk, whose order is the one the
// translation reads; the translation notes them itself for a tree it is not handed them for.

#include <cstddef>
#include <vector>

#include "interpreted/marker/MarkerAnnotations.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::interpreted {

struct ReferenceValue;

class ModuleUses {
 public:
  // Notes the module of a node's use (nothing for a node that is no use, or a use of the unit's
  // own declarations), its recorded declaration and its interceptor's, in that order; answers the
  // number of modules noted so far.
  std::size_t add(const parser::AstNode& node);
  // What add notes for a use other than an annotation whose recorded declaration is `value`.
  void note(const ReferenceValue& value, const parser::AstNode& where) {
    if (value.moduleName) noteModule(value, where);
  }
  std::vector<parser::ParsingContext::ModuleUse> take() { return std::move(uses_); }

 private:
  // note for a value that names a module.
  void noteModule(const ReferenceValue& value, const parser::AstNode& where);
  std::vector<parser::ParsingContext::ModuleUse> uses_;
};

}  // namespace corvane::interpreted
