#pragma once

#include "module/option/SharedOptions.h"

namespace corvane::module {

// The options of one JSON reader: "streaming" alone.
class JsonSettings final : public WithStreaming<Settings> {};

}  // namespace corvane::module
