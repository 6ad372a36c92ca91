#pragma once

// Input selection extraction, the last phase of the scripts' canonical stage: for each input the
// settings name (selectionExtractionInputs, empty by default, so the phase changes nothing) whose
// directive the compiler injected, every distinct key selection (`vars.foo`, `vars.@foo`,
// `vars.foo!`, `vars.foo?`) becomes one lazy header variable right after the input, and every
// occurrence reads it. When the input is selected in more than one way, or inside a function, the
// variables are marked as to be materialised. The name of a variable holds the input, the key,
// the selection operator (for any but the plain value selector) and the kind of wrapper, and is
// made unique in the header.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class DocumentNode;
class NameIdentifier;

class SingleUseVariableMaterializationPass final : public FullCompileOnlyPhase<ParsingResultWithDummyScopeNavigator> {
 public:
  void run(const ParsingResultWithDummyScopeNavigator& input, ParsingContext& context) const override;

  // The name of the injected input directive of that name, or null.
  static NameIdentifier* getImplicitVarDef(const DocumentNode& document, const std::string& name);
};

}  // namespace corvane::parser
