#pragma once

// What the canonical processors recorded, turned into facts for later phases:
// AccessAstNodeAnnotationPhase marks each declaration's name with its visibility (and, for
// internal ones, the owning component and the VisibleTo components); the metadata phases record
// the (key, value) of each metadata annotation use on the annotated node and then turn the pairs
// into a type schema (type expressions) or a `<+` node joining the value with a schema. All three
// are full-compile-only: a pre-compiled tree keeps what its binary form restored.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class AccessAstNodeAnnotationPhase final : public FullCompileOnlyPhase<ParsingResultWithDummyScopeNavigator> {
 public:
  void run(const ParsingResultWithDummyScopeNavigator& input, ParsingContext& context) const override;
};

class MetadataKeyNodeInjectorPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;
};

// Invalidates the scope graph's node map after a run that replaced a node.
class MetadataTypeNodeInjectorPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;
};

}  // namespace corvane::parser
