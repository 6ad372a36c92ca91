#pragma once

// The JSON texts the C interface answers with, composed by hand: members in a fixed order, no
// white space.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::lib {

// The text with backslash, double quote, line feed, carriage return and tab escaped, and every
// other character below U+0020 written as \u00XX, so that it stays one JSON string on one line;
// an ill-formed UTF-8 sequence (a raw byte a message echoes) becomes U+FFFD, so that every answer
// is valid UTF-8.
std::string escapeJsonString(std::string_view text);

// Where a failed call stopped, as an engine made with "failureKinds" names it in its failed answers:
// the call was refused before the script was compiled (an argument, the inputs object, the stack),
// the script did not compile, or anything after that failed.
enum class FailureKind { Call, Compile, Run };
// "call", "compile", "run".
std::string_view failureKindName(FailureKind kind);

// {"success":false,"error":"<escaped message>"}, with ,"kind":"<kind>" after the error when a kind
// is given.
std::string errorResult(std::string_view message, std::optional<FailureKind> kind = std::nullopt);
// {"success":true,"result":"<base64>","mimeType":…,"charset":…,"binary":…}
std::string runResult(std::string_view base64, std::string_view mimeType, std::string_view charset, bool binary);
// The parts of runResult around its Base64 text: `{"success":true,"result":"` and what follows it.
inline constexpr std::string_view kRunResultHead = "{\"success\":true,\"result\":\"";
std::string runResultTail(std::string_view mimeType, std::string_view charset, bool binary);
// {"success":true,"mimeType":…,"charset":…,"binary":…}
std::string streamedResult(std::string_view mimeType, std::string_view charset, bool binary);

// The message a caught failure answers with: its own message, or, when that is missing or blank,
// its description (the name of its kind, then ": " and the message if there is one).
std::string failureMessage(const std::exception_ptr& failure);
// The description alone: the kind's name, ": " and the message.
std::string failureDescription(const std::exception& failure);

}  // namespace corvane::lib
