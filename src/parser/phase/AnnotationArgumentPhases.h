#pragma once

// Where a source annotation meets its declaration (an `annotation` directive, found through the
// scope graph): AnnotationArgumentNodeDefaultValuePhase appends, in place, a copy of every
// declared default the use does not name; AnnotationParameterValidation checks each use against
// its declaration (an annotation declaration at all, the number of arguments, each argument's
// name, each parameter bound once).

#include <functional>
#include <vector>

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::scope {
class Reference;
}

namespace corvane::parser {

class AnnotationArgumentNode;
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

// The checks that need no static types. It runs last in the scope-only chain; the checking chain
// runs ts::AnnotationParameterValidation instead, which adds the argument types.
class AnnotationParameterValidation final : public VerificationPhase<ScopeGraphResult> {
 public:
  // Called for each argument whose name is a parameter's, once the use's count passed.
  using ArgumentCheck = std::function<void(const scope::Reference& declaration, const AnnotationParameterNode& parameter,
                                           const AnnotationArgumentNode& argument)>;

  void verify(const ScopeGraphResult& input, ParsingContext& context) const override;
  static void validate(const ScopeGraphResult& input, ParsingContext& context, const ArgumentCheck& argumentCheck);
};

}  // namespace corvane::parser
