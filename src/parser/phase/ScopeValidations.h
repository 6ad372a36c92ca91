#pragma once

// The checks that hang behind the scope graph (ScopeGraphPhase::apply attaches them in this
// order): imports that cannot be resolved, import themselves or close a cycle; names that
// resolve nowhere; variables used before they are initialised; type aliases that stand for
// themselves; type references against the type parameters of what they name (completing references
// written without arguments).

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class ImportDirective;

class ImportsValidation final : public VerificationPhase<ScopeGraphResult> {
 public:
  void verify(const ScopeGraphResult& input, ParsingContext& context) const override;

 private:
  // Walks the imports from the root depth first, reporting self imports and cycles (the path from
  // the first occurrence of the imported module, then that module again) and merging each
  // module's own messages. A module whose imports were walked completely is not walked again.
  // The modules' imports known without loading them (ParsingContext::importsKnownWithoutLoading),
  // asked once a module for both checks.
  class KnownImports {
   public:
    const std::optional<std::vector<ResourceIdentifier>>& of(const ResourceIdentifier& module, ParsingContext& context);

   private:
    std::vector<std::pair<ResourceIdentifier, std::optional<std::vector<ResourceIdentifier>>>> answers_;
  };
  static void checkCircularImports(AstNode* root, ParsingContext& context, KnownImports& known);
  static void checkImports(const std::vector<ImportDirective*>& imports, ParsingContext& context,
                           KnownImports& known);
};

class ReferencesValidation final : public VerificationPhase<ScopeGraphResult> {
 public:
  void verify(const ScopeGraphResult& input, ParsingContext& context) const override;
};

class ForwardReferenceValidationPhase final : public VerificationPhase<ScopeGraphResult> {
 public:
  void verify(const ScopeGraphResult& input, ParsingContext& context) const override;
};

// Type aliases that stand for themselves: a type directive whose expression leads back to it through
// references, unions and intersections alone (`type A = B` with `type B = A`, `type A = A | String`)
// names no type. Reported once a cycle, at the reference that closes it. A way back through an object,
// array, function or type argument is a recursive type, not a cycle.
class TypeAliasCycleValidation final : public VerificationPhase<ScopeGraphResult> {
 public:
  void verify(const ScopeGraphResult& input, ParsingContext& context) const override;
};

// Rewrites the tree (type arguments filled in), so it also runs without verification.
class TypeParameterCheckerPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;
};

}  // namespace corvane::parser
