#pragma once

// How the case runner reads result texts and compares outputs with the expected ones: JSON by value
// (member order and repeated keys kept, numbers by their decimal value), XML by element tree
// (attributes unordered, blank text between elements ignored), CSV and text after normalising line
// ends and trailing blank lines, everything else byte for byte.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::cases {

struct JsonNode {
  enum class Kind { Null, True, False, Number, String, Array, Object };
  Kind kind = Kind::Null;
  std::string text;  // a string's value, a number's canonical decimal form
  std::vector<std::unique_ptr<JsonNode>> items;
  std::vector<std::pair<std::string, std::unique_ptr<JsonNode>>> members;

  const JsonNode* member(std::string_view name) const;
};

// Null when the text is not one JSON value (trailing blanks allowed).
std::unique_ptr<JsonNode> parseJson(std::string_view text);

// The first difference found, at a path such as `$.items[2].name`; empty when equal.
std::string compareJson(const JsonNode& expected, const JsonNode& actual, const std::string& path = "$");

// Compares an output with the expected file's text by the extension's rule; empty when equal. The
// language's own notation ("cv") and URL-encoded forms are compared exactly but for one final line end.
std::string compareOutputs(const std::string& extension, const std::string& expected, const std::string& actual);

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
std::string jsonQuoted(std::string_view text);
std::string trimBlank(std::string_view text);
std::string firstLine(std::string_view text);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF).
bool isWellFormedUtf8(std::string_view bytes);

}  // namespace corvane::cases
