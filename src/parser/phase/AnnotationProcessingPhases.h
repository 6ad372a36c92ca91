#pragma once

// The phases that run the annotation processors registered in the compilation's context: one
// per processing phase, each calling the processors of its phase for every source annotation of
// the tree (written name for the parsing phase, resolved full name for the others). The scope
// phase also enforces the targets an annotation's declaration allows (cv::Core::AnnotationTarget).
// Full-compile-only: skipped for pre-compiled trees. The type phase hands its processors the type
// graph of the checked tree too.

#include <string>
#include <vector>

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class ParsingAnnotationProcessorPhase final : public FullCompileOnlyPhase<ParsingResult> {
 public:
  void run(const ParsingResult& input, ParsingContext& context) const override;
};

class CanonicalAnnotationProcessingPhase final : public FullCompileOnlyPhase<ParsingResultWithDummyScopeNavigator> {
 public:
  void run(const ParsingResultWithDummyScopeNavigator& input, ParsingContext& context) const override;
};

class ScopeAnnotationProcessingPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;
  // Whether the target name (Function, Parameter, Variable, ...) admits the annotated node.
  static bool matchesTarget(std::string_view target, const AstNode& annotated);
};

class TypeAnnotationProcessingPhase final : public FullCompileOnlyPhase<TypeCheckingResult> {
 public:
  void run(const TypeCheckingResult& input, ParsingContext& context) const override;
  // Whether a type-phase processor of the context applies to an annotation of the scoped tree
  // (the type stage then writes to the tree).
  static bool processesAny(const ScopeGraphResult& input, const ParsingContext& context);
};

}  // namespace corvane::parser
