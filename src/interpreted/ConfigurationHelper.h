#pragma once

// Applies reader and writer options: the options of a script's input and output directives
// (evaluated apart from any run, checked against the declared options and their types) and the
// host's plain properties. Both end in setOption with the declared option's own name.

#include <string>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "module/DataFormat.h"

namespace corvane::model {
class LoggingService;
}

namespace corvane::interpreted {

class DirectiveOption;

// The host's reader or writer properties, in the host's order.
using OptionProperties = std::vector<std::pair<std::string, module::OptionValue>>;

class ConfigurationHelper {
 public:
  // An undeclared name fails with InvalidOptionException at the option (listing the declared
  // names); a value the option's type does not accept with InvalidOptionTypeException at the
  // value. Nothing is set then.
  static void configure(module::ConfigurableReaderWriter& readerWriter, const DirectiveOption& option,
                        model::EvaluationContext& ctx);
  // Each property in order, under a context of its own whose warnings go to the log (the run's);
  // an undeclared name fails with InvalidOptionException at the unknown location, the properties
  // before it staying applied. Values are converted (or refused) by setOption.
  static module::ConfigurableReaderWriter& configure(module::ConfigurableReaderWriter& readerWriter,
                                                     const OptionProperties& options, Ref<model::LoggingService> log);
};

}  // namespace corvane::interpreted
