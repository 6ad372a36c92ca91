#pragma once

// The annotation processor contract as the parsing context and tools see it: a processor belongs
// to one processing phase, and that phase calls it once for every source annotation whose name
// it is registered under, with the annotated node, the annotation and the compilation's context.
// The engine's processors (AnnotationProcessor.h) are built on it; an embedding may register its
// own in a context. Processors hold no per-call state: one instance serves a whole compilation.

#include <memory>
#include <utility>
#include <vector>

#include "parser/location/ResourceIdentifier.h"

namespace corvane::core {
class Arena;
}
namespace corvane::scope {
class AstNavigator;
class ScopesNavigator;
}  // namespace corvane::scope
namespace corvane::ts {
class TypeGraph;
}

namespace corvane::parser {

class AstNode;
class MessageCollector;
class ParsingContext;

// The stage whose phase runs a processor.
enum class ProcessingPhase { Parsing, Canonical, Scope, Type };

// A node handed to a processor with the views of its tree: the tree navigator always, the scope
// graph from the canonical phase on, the type graph in the type phase only. Views of one node in
// one phase are equal.
struct CVAstNode {
  AstNode* astNode = nullptr;
  scope::AstNavigator* astNavigator = nullptr;
  const ts::TypeGraph* typeGraph = nullptr;
  scope::ScopesNavigator* scopesNavigator = nullptr;

  friend bool operator==(const CVAstNode&, const CVAstNode&) = default;
};

// Where a processor reports and makes what it attaches: the compilation's context and the arena
// of the tree being processed.
class CVAnnotationContext final {
 public:
  CVAnnotationContext(ParsingContext& parsingContext, core::Arena& arena)
      : parsingContext_(&parsingContext), arena_(&arena) {}
  ParsingContext& parsingContext() const noexcept { return *parsingContext_; }
  MessageCollector& getMessageCollector() const;
  core::Arena& arena() const noexcept { return *arena_; }

 private:
  ParsingContext* parsingContext_;
  core::Arena* arena_;
};

class CVAnnotationProcessor {
 public:
  virtual ~CVAnnotationProcessor() = default;
  virtual ProcessingPhase getProcessingPhase() const = 0;
  // `node` is the annotated node (the annotation's parent), `annotation` the AnnotationNode.
  virtual void run(const CVAstNode& node, const CVAstNode& annotation, const CVAnnotationContext& context) const = 0;
};

using AnnotationProcessorRef = std::shared_ptr<const CVAnnotationProcessor>;

class AnnotationProcessorRegistry {
 public:
  virtual ~AnnotationProcessorRegistry() = default;
  // Annotation names (fully qualified) with their processors, new instances on every call.
  virtual std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>> annotations() const = 0;
};

// The engine's built-in processors (BuiltInAnnotationProcessors.cpp).
class DefaultAnnotationProcessorRegistry final : public AnnotationProcessorRegistry {
 public:
  static const std::shared_ptr<const AnnotationProcessorRegistry>& instance();
  std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>> annotations() const override;
};

}  // namespace corvane::parser
