#pragma once

// What the parsing context keeps of the annotation processors: the processors themselves and
// the built-in registry are written with the checks (they add their processors to
// DefaultAnnotationProcessorRegistry).

#include <memory>
#include <utility>
#include <vector>

#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {

// The stage whose phase runs a processor.
enum class ProcessingPhase { Parsing, Canonical, Scope, Type };

class CVAnnotationProcessor {
 public:
  virtual ~CVAnnotationProcessor() = default;
  virtual ProcessingPhase getProcessingPhase() const = 0;
};

using AnnotationProcessorRef = std::shared_ptr<const CVAnnotationProcessor>;

class AnnotationProcessorRegistry {
 public:
  virtual ~AnnotationProcessorRegistry() = default;
  virtual std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>> annotations() const = 0;
};

// The engine's built-in processors (none until the checks register theirs).
class DefaultAnnotationProcessorRegistry final : public AnnotationProcessorRegistry {
 public:
  static const std::shared_ptr<const AnnotationProcessorRegistry>& instance();
  std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>> annotations() const override { return {}; }
};

}  // namespace corvane::parser
