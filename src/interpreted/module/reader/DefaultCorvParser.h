#pragma once

// The script reading of "application/cv" (only with onlyData set to false): the input compiled
// as a script and run, its value read whole. The run has a context of its own, closed once the
// value is read, whose services are the reading run's but for two: a security manager that grants
// only what both the reading run and the reader's options grant (hostModule: the host privileges;
// privileges: the comma-separated names, as written), and a resource resolver of the engine's
// resources, plus URLs with externalResources. The reading run's time limit holds for it.

#include <string>

#include "interpreted/module/reader/CorvReaderSettings.h"
#include "model/values/Value.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {
class SourceProvider;
}

namespace corvane::interpreted {

class DefaultCorvParser final {
 public:
  DefaultCorvParser(std::string name, Ref<module::SourceProvider> source, const CorvReaderSettings& settings,
                    model::EvaluationContext& ctx)
      : name_(std::move(name)), source_(std::move(source)), settings_(settings), ctx_(ctx) {}

  // A script that does not compile fails with CompilationExecutionException at its first error;
  // failures of the run pass unchanged.
  model::ValueRef parse();

 private:
  std::string name_;
  Ref<module::SourceProvider> source_;
  const CorvReaderSettings& settings_;
  model::EvaluationContext& ctx_;
};

}  // namespace corvane::interpreted
