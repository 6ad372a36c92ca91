#pragma once

// The engine's side of the processor contract: a base per processing phase unwraps the tooling
// call into a typed one, `process`, with the annotated node, the annotation and the phase's
// context (navigators, collector, compilation context, arena). Every built-in processor derives
// from one base and only supplies `process`.

#include "core/Casting.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/phase/AnnotationProcessing.h"

namespace corvane::parser {

// What the canonical and scope phases hand a processor. The phases always supply the scope
// graph (the canonical phase its lazily built one).
struct AnnotationPhaseContext {
  scope::AstNavigator& astNavigator;
  scope::ScopesNavigator& scopesNavigator;
  MessageCollector& messageCollector;
  ParsingContext& parsingContext;
  core::Arena& arena;
};

template <ProcessingPhase Phase>
class AbstractAnnotationProcessor : public CVAnnotationProcessor {
 public:
  ProcessingPhase getProcessingPhase() const final { return Phase; }

  void run(const CVAstNode& node, const CVAstNode& annotation, const CVAnnotationContext& context) const final {
    auto* annotationNode = core::dynCast<AnnotationNode>(annotation.astNode);
    if (!node.astNode || !annotationNode || !annotation.astNavigator || !annotation.scopesNavigator) return;
    const AnnotationPhaseContext phaseContext{*annotation.astNavigator, *annotation.scopesNavigator,
                                              context.getMessageCollector(), context.parsingContext(), context.arena()};
    process(*node.astNode, *annotationNode, phaseContext);
  }

  virtual void process(AstNode& node, AnnotationNode& annotation, const AnnotationPhaseContext& context) const = 0;
};

using AbstractCanonicalAnnotationProcessor = AbstractAnnotationProcessor<ProcessingPhase::Canonical>;
using AbstractScopeAnnotationProcessor = AbstractAnnotationProcessor<ProcessingPhase::Scope>;

// What the type phase hands a processor: the canonical and scope views with the type graph of
// the checked tree.
struct TypePhaseAnnotationContext {
  scope::AstNavigator& astNavigator;
  scope::ScopesNavigator& scopesNavigator;
  const ts::TypeGraph& typeGraph;
  MessageCollector& messageCollector;
  ParsingContext& parsingContext;
  core::Arena& arena;
};

class AbstractTypeAnnotationProcessor : public CVAnnotationProcessor {
 public:
  ProcessingPhase getProcessingPhase() const final { return ProcessingPhase::Type; }

  void run(const CVAstNode& node, const CVAstNode& annotation, const CVAnnotationContext& context) const final {
    auto* annotationNode = core::dynCast<AnnotationNode>(annotation.astNode);
    if (!node.astNode || !annotationNode || !annotation.astNavigator || !annotation.scopesNavigator || !node.typeGraph)
      return;
    const TypePhaseAnnotationContext phaseContext{*annotation.astNavigator, *annotation.scopesNavigator,
                                                  *node.typeGraph, context.getMessageCollector(),
                                                  context.parsingContext(), context.arena()};
    process(*node.astNode, *annotationNode, phaseContext);
  }

  virtual void process(AstNode& node, AnnotationNode& annotation, const TypePhaseAnnotationContext& context) const = 0;
};

}  // namespace corvane::parser
