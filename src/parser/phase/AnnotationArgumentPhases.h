#pragma once

// Where a source annotation meets its declaration (an `annotation` directive, found through the
// scope graph): AnnotationArgumentNodeDefaultValuePhase appends, in place, a copy of every
// declared default the use does not name; AnnotationParameterValidation checks each use against
// its declaration (an annotation declaration at all, the number of arguments, each argument's
// name, each parameter bound once).

#include <vector>

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class AnnotationArgumentsNode;
class AnnotationParameterNode;

class AnnotationArgumentNodeDefaultValuePhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;
  // Copies (in the arena) of the parameters with a default that no argument names, in order;
  // the copy's name and the root of its default have the unknown location.
  static std::vector<AnnotationParameterNode*> collectMissingAnnotationParameterNodeWithDefaultValue(
      const std::vector<AnnotationParameterNode*>& params, const AnnotationArgumentsNode* args, core::Arena& arena);
};

// The checks that need no static types. Until the type chain exists it runs last in the scope
// chain; the assignability of argument values joins it there.
class AnnotationParameterValidation final : public VerificationPhase<ScopeGraphResult> {
 public:
  void verify(const ScopeGraphResult& input, ParsingContext& context) const override;
};

}  // namespace corvane::parser
