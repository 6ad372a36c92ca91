#pragma once

#include <functional>
#include <string>

#include "parser/location/Location.h"
#include "platform/charset/Charset.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// The runtime services the data-format machinery asks of an execution's service manager, in one
// place: the fallback charset, the switch for lazily read texts, the privilege checks and the
// scheduler of background tasks.
class ModuleServices {
 public:
  // The charset the execution's charset provider names (UTF-8 by default).
  static const platform::Charset& fallbackCharset(model::EvaluationContext& ctx);
  // Whether texts above the memory threshold are read lazily.
  static bool bufferedCharSequencesEnabled(model::EvaluationContext& ctx);
  // Fails with the property privilege violation unless the execution grants "Root".
  static void checkPropertyPrivilege(const parser::LocationRef& location, const std::string& optionName,
                                     model::EvaluationContext& ctx);
  // Fails with the privilege violation unless the execution grants "Deferred".
  static void checkDeferredPrivilege(const parser::LocationRef& location, model::EvaluationContext& ctx);
  // Hands the task to the execution's scheduler and returns at once.
  static void execute(std::function<void()> task, model::EvaluationContext& ctx);
};

}  // namespace corvane::module
