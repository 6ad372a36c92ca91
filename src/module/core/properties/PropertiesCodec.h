#pragma once

// The text of properties files: logical lines (continuations, comments, blank lines), the split
// of a line into key and value, the backslash escapes, and the escaping of written entries.

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "module/reader/TimeLimitPoll.h"
#include "platform/charset/Charset.h"

namespace corvane::module::properties {

// The entries of a properties text in file order; a key given again keeps its first place and
// takes the later value. A "\u" escape without four hexadecimal digits fails with
// TextParsingException "Malformed \uxxxx encoding.". A key or value is a view of the text, or of
// `texts` where escapes or joined lines gave it units of its own: the text must outlive them.
using Entry = std::pair<std::u16string_view, std::u16string_view>;
struct Entries {
  std::vector<Entry> list;
  std::deque<std::u16string> texts;  // (a deque: its texts stay where they are)
};
// The run's time limit, when given, is counted per line.
Entries parse(std::u16string_view text, TimeLimitPoll* timeLimit = nullptr);

// One "key=value" line without its line end: backslashes, tab, line feed, carriage return, form
// feed and "=:#!" escaped, spaces in the key and a value's leading space escaped. A character the
// charset cannot hold (a surrogate pair as one) is written as "\uXXXX" units.
void appendLine(std::u16string_view key, std::u16string_view value, const platform::Charset& charset,
                std::u16string& out);

}  // namespace corvane::module::properties
