#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/charset/Charset.h"
#include "runtime/ScriptingBindings.h"

namespace corvane::testing {

// A JSON text as a binding of the engine, UTF-8.
inline runtime::BindingValue jsonBinding(const std::string& text) {
  return runtime::BindingValue(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                               std::string("application/json"), {}, platform::Charset::utf8());
}

}  // namespace corvane::testing
