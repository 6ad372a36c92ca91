#pragma once

// What the syntax-tree and script readings of "application/cv" parse: the whole input as a source
// text named after the input, and a parsing context of the read's own, whose imports resolve from
// the embedded modules only: through the reading engine's script-input components, so each module
// is parsed, checked and compiled once per engine, or, outside an engine's run, anew for the read.

#include <memory>
#include <string>

#include "runtime/engine/ModuleComponents.h"
#include "sdk/CorvResource.h"

namespace corvane::model {
class EvaluationContext;
}
namespace corvane::module {
class SourceProvider;
}
namespace corvane::parser {
class ParsingContext;
}

namespace corvane::interpreted {

struct CorvDocumentInput {
  sdk::CorvResourceRef resource;
  runtime::ModuleComponents components;
  std::unique_ptr<parser::ParsingContext> context;

  // The input read whole (as UTF-8 text); comments are not attached.
  static CorvDocumentInput open(const std::string& name, module::SourceProvider& source, model::EvaluationContext& ctx);
};

}  // namespace corvane::interpreted
