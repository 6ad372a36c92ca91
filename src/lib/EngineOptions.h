#pragma once

// The options text a host makes an engine with (create_engine_with_options): a JSON object whose
// members set the engine's switches.

#include <optional>
#include <string_view>

#include "runtime/CorvaneScriptingEngine.h"

namespace corvane::lib {

// What the text asks of an engine: the engine's settings, and how the C interface answers for it.
struct EngineOptions {
  runtime::EngineSettings settings;
  bool failureKinds = false;  // every failed answer names its kind (ResultTexts.h, FailureKind)
};

// The options the text asks for, the defaults for every member it leaves out (null or blank: all
// defaults). Fails with std::runtime_error naming the first offending member: "Unknown engine option
// 'x'", "Engine option 'debugPort' must be a whole number from 0 to 65535, not 70000", ...
EngineOptions readEngineOptions(std::optional<std::string_view> text);

}  // namespace corvane::lib
