#pragma once

// The checks of the type-checking stage, over the typed tree: equality of disjoint types and the
// bounds of written type arguments (warnings), annotation arguments against their declared
// parameter types, and the report of the cryptographic taint marks that type checking left on
// the types of top-level expressions. Verification phases: skipped without verification and for
// pre-compiled trees (the taint report also when the context does not ask for it).

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::ts {

// Every `==` whose operand types have no value in common warns InvalidEqualComparison at the
// comparison.
class EqualityTypeChecker final : public parser::VerificationPhase<parser::TypeCheckingResult> {
 public:
  void verify(const parser::TypeCheckingResult& input, parser::ParsingContext& context) const override;
};

// The complete check of annotation uses against their declarations: the scope chain's checks
// (declaration, count, names, each parameter bound once), then each argument's inferred type
// against its parameter's declared type, resolved where the annotation is declared.
class AnnotationParameterValidation final : public parser::VerificationPhase<parser::TypeCheckingResult> {
 public:
  void verify(const parser::TypeCheckingResult& input, parser::ParsingContext& context) const override;
};

// Type arguments written on a reference to a generic type directive against the directive's type
// parameters: the constraint collector's mismatches, as warnings. Counts are the type-parameter
// checker's business.
class TypeReferenceGenericsChecker final : public parser::VerificationPhase<parser::TypeCheckingResult> {
 public:
  void verify(const parser::TypeCheckingResult& input, parser::ParsingContext& context) const override;
};

// The taint verdicts on the types of a script's top-level expressions (a module's declarations,
// when the module is listed as sensitive): a forbidden algorithm is an error, an argument unknown
// at compile time (a potential violation) a warning.
class CryptographicTaintAnalysisPhase final : public parser::VerificationPhase<parser::TypeCheckingResult> {
 public:
  bool shouldCall(const parser::TypeCheckingResult& input, parser::ParsingContext& context) const override;
  void verify(const parser::TypeCheckingResult& input, parser::ParsingContext& context) const override;
};

}  // namespace corvane::ts
