#pragma once

// Reads the inputs object of a run without building its Base64 texts as JSON strings: a "content"
// member of an entry that is a plain string (no escapes, ASCII) is viewed where it stands in the
// text; every other member is parsed as JSON. Members keep the JSON object's rules: sorted by name,
// the last of a repeated name wins.

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::lib {

struct InputsMember {
  // The member's value; for an entry whose "content" is viewed, the entry without it.
  nlohmann::json value;
  // The text of the entry's "content" string, within the scanned text.
  std::optional<std::string_view> content;
  // How many of its characters from the start are of the Base64 alphabet.
  std::size_t contentAlphabetRun = 0;
};
using InputsMembers = std::map<std::string, InputsMember, std::less<>>;

// The members of the inputs object. A text that is not a well-formed JSON object is parsed whole:
// a text the parser refuses fails saying why, where and in which input (std::runtime_error),
// and a root of another kind is answered as one member-less value in `root`.
struct ScannedInputs {
  InputsMembers members;
  std::optional<nlohmann::json> root;  // set only when the root is not an object
};
ScannedInputs scanInputs(std::string_view text);

}  // namespace corvane::lib
