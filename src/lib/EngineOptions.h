#pragma once

// The options text a host makes an engine with (create_engine_with_options): a JSON object whose
// members set the engine's switches.

#include <optional>
#include <string_view>

#include "runtime/CorvaneScriptingEngine.h"

namespace corvane::lib {

// The settings the text asks for, the defaults for every member it leaves out (null or blank: all
// defaults). Fails with std::runtime_error naming the first offending member: "Unknown engine option
// 'x'", "Engine option 'debugPort' must be a whole number from 0 to 65535, not 70000", ...
runtime::EngineSettings readEngineOptions(std::optional<std::string_view> text);

}  // namespace corvane::lib
