#pragma once

// How deep a read document may nest: a value at most kMaxReadDepth levels below the top-level
// value, which stands at level 0. The JSON and XML readers refuse deeper input alike, the failure
// naming the input, the place and the level, so that what a read hands out stays within what the
// writers write and the walks over nested values take on any thread.

#include <cstdint>
#include <string>

namespace corvane::module {

inline constexpr std::int32_t kMaxReadDepth = 4094;

// What such a failure says was expected: "at most 4094 levels of nesting".
inline std::string readDepthExpected() { return "at most " + std::to_string(kMaxReadDepth) + " levels of nesting"; }

}  // namespace corvane::module
