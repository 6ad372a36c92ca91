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

// Where the JSON parser stopped in a text it refused and what it met there: "unexpected character
// 'x' at line 1, column 2", "unexpected end of the text at line 3, column 1", "ill-formed UTF-8 at
// ...". Lines and columns count characters from 1.
std::string jsonTextFlaw(std::string_view text, const nlohmann::json::parse_error& error);

// The member of the text's root object whose value holds the place where the parser stopped, when
// the root is an object and its key was read whole.
std::optional<std::string> jsonRootMemberAt(std::string_view text, const nlohmann::json::parse_error& error);

// What a Base64 content (UTF-8) has wrong, and at which character: "'!' at offset 4 is not a Base64
// character". Offsets count characters from 0.
std::string base64ContentFlaw(std::string_view content, const core::Base64DecodingError& error);

}  // namespace corvane::lib
