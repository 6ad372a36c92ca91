#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingResults.h"
#include "support/ScopeEngine.h"
#include "ts/graph/TypeGraph.h"

namespace corvane::testing {

// A script through scope analysis and the type-checking phase: its messages in order and the types
// of its declared names.
struct TypeCheckedScript {
  parser::ScopeGraphResult scoped;
  std::shared_ptr<ts::TypeGraph> graph;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> errorTexts;  // the source text each error points at
  std::vector<std::size_t> errorStarts;
  parser::ParsingContext* context = nullptr;

  // The node of the declared name: a var directive's, else a type directive's.
  ts::TypeNode* node(const std::string& name) const;
  // The type of the first var (else type directive) of that name that has one; null when none.
  const ts::CorvType* type(const std::string& name) const;
  // That type printed, or "<untyped>".
  std::string typeOf(const std::string& name) const;
};

// Module-cache stages whose type stage is the type-checking phase alone (no type-chain checks).
parser::ModuleCompilationStages typeCheckingPhaseStages();

// `script` gets a "%cv 2.0" header unless it starts with one.
TypeCheckedScript typeCheckScript(scope::testing::ScopeEngine& engine, const std::string& script);

}  // namespace corvane::testing
