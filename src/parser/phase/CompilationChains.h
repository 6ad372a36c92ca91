#pragma once

// The fixed phase chains of scripts (MappingParser), modules (ModuleParser) and texts of either
// kind (DocumentParser), built in this one file. Each builder call makes new phase objects; the
// verifier and transformer lists exist once and are shared by every chain.
//
// Stages, cumulative: parsing (grammar, tree checks, parsing-phase processors), canonical
// (version check, function aggregation, implicit output/inputs/imports, placeholder navigator,
// ...), scope (scope graph with its checks, markers, ...) and type checking. Phases of the checks,
// the rewrites and the type checker join their stage in the order of the lists in the .cpp.

#include <memory>

#include "grammar/Documents.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"
#include "parser/phase/TreeWalkingPhases.h"
#include "sdk/CorvResource.h"

namespace corvane::parser {

using ParsingChain = PhasePtr<ParsingContentInput, ParsingResult>;
using CanonicalStage = PhasePtr<ParsingResult, ParsingResultWithDummyScopeNavigator>;
using CanonicalChain = PhasePtr<ParsingContentInput, ParsingResultWithDummyScopeNavigator>;
using ScopeStage = PhasePtr<ParsingResult, ScopeGraphResult>;
using ScopeChain = PhasePtr<ParsingContentInput, ScopeGraphResult>;
using TypeCheckStage = PhasePtr<ScopeGraphResult, TypeCheckingResult>;
using TypeCheckChain = PhasePtr<ParsingContentInput, TypeCheckingResult>;

// The parsing phase's input for a resource under a context: its text (without a byte-order mark)
// in a new parser input, named after the context's unit.
ParsingContentInput contentInputOf(const sdk::CorvResourceRef& resource, const ParsingContext& context);

// Runs a chain over a resource.
template <class O>
PhaseResult<O> parseResource(const PhasePtr<ParsingContentInput, O>& chain, const sdk::CorvResourceRef& resource,
                             ParsingContext& context) {
  return chain->call(contentInputOf(resource, context), context);
}

// The chain builders shared by scripts and modules; each derived parser fills its two lists.
class UnitParser {
 public:
  const AstNodeVerifiers& parsingValidations() const noexcept { return parsingValidations_; }
  const AstNodeTransformers& compilationTransformations() const noexcept { return compilationTransformations_; }

  ParsingChain parsingPhase() const;
  CanonicalStage canonicalPhasePhases() const;
  CanonicalChain canonicalAstPhase() const;
  ScopeStage scopePhasePhases() const;
  ScopeChain scopePhase() const;
  // The checking chain every verified compilation runs: canonical, the scope stage of the
  // checking chain (it also validates type selectors and leaves the annotation arguments to the
  // type stage) and the type-checking stage with its checks. scopePhase is the scope-only chain
  // (skip verification).
  TypeCheckStage typeCheckPhasePhases() const;
  TypeCheckChain typeCheckPhase() const;
  // The same stages and chain under their older names.
  TypeCheckStage typeCheckingStage() const;
  ScopeStage typeCheckingChainScopeStage() const;
  TypeCheckChain typeCheckingChain() const;

  template <class O>
  PhaseResult<O> parse(const PhasePtr<ParsingContentInput, O>& chain, const sdk::CorvResourceRef& resource,
                       ParsingContext& context) const {
    return parseResource(chain, resource, context);
  }
  // The root rule: the grammar's entry rule of this parser's kind.
  grammar::DocumentParse parse(const ParsingContentInput& input, ParsingContext& context, core::Arena& arena) const;

 protected:
  explicit UnitParser(grammar::DocumentKind kind) : kind_(kind) {}
  ~UnitParser() = default;
  AstNodeVerifiers parsingValidations_;
  AstNodeTransformers compilationTransformations_;

 private:
  grammar::DocumentKind kind_;
};

// Scripts: the script grammar's `document`.
class MappingParser final : public UnitParser {
 public:
  static const MappingParser& instance();

 private:
  MappingParser();
};

// Modules: the module grammar's `module`; the script verifiers (the same objects) and the
// module-directive check, and the implicit-imports transformer alone.
class ModuleParser final : public UnitParser {
 public:
  static const ModuleParser& instance();

 private:
  ModuleParser();
};

// Parses a text that may be a script or a module (the parsing stage only), always with
// documentation attached and its own trace limit.
class DocumentParser final {
 public:
  explicit DocumentParser(std::int32_t errorTrace = 2) : errorTrace_(errorTrace) {}
  std::int32_t errorTrace() const noexcept { return errorTrace_; }

  ParsingChain parsingPhase() const;
  PhaseResult<ParsingResult> parse(const sdk::CorvResourceRef& resource, ParsingContext& context) const;
  grammar::DocumentParse parse(const ParsingContentInput& input, ParsingContext& context, core::Arena& arena) const;

 private:
  std::int32_t errorTrace_;
};

}  // namespace corvane::parser
