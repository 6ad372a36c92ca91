#pragma once

// How the texts of a call that do not read are worded: what is wrong and where, in the engine's
// own words rather than a library's.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/BinaryHelper.h"

namespace corvane::lib {

// Why and where the JSON parser refuses a text. A syntax flaw says what the parser met where it
// stopped: "unexpected character 'x' at line 1, column 2", "unexpected end of the text at line 3,
// column 1", "ill-formed UTF-8 at ..."; a number beyond a double's range is named with its place,
// "1e400 at line 1, column 7". Lines and columns count from 1, columns in UTF-16 units. The member of the root
// object whose value holds the place is named when its key was read whole.
struct JsonTextFlaw {
  bool syntax = true;
  std::string what;
  std::optional<std::string> member;
};
// For a text that nlohmann::json::parse refuses.
JsonTextFlaw jsonTextFlaw(std::string_view text);

// What a Base64 content (UTF-8) has wrong, and at which character: "'!' at offset 4 is not a Base64
// character". Offsets count UTF-16 units from 0.
std::string base64ContentFlaw(std::string_view content, const core::Base64DecodingError& error);

}  // namespace corvane::lib
