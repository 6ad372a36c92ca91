/*
 * Turns a position in an input into a line and column for error texts. ReaderLocation rereads the
 * input on the first question and answers later ones from the kept result, so that question has to
 * come while the reader is still open. StreamingReaderLocation cannot go back and copies what its
 * reader knows at the moment it is made.
 */
#include "module/reader/ReaderLocation.h"

#include "core/Utf.h"
#include "module/reader/StreamingSourceReader.h"
#include "parser/location/ExcerptWindow.h"

namespace corvane::module {

const std::optional<ReaderLocation::Place>& ReaderLocation::place() const {
  std::lock_guard guard(lock_);
  if (computed_) return place_;
  // Set before the attempt, so a failed one is not repeated. place_ is written only in this first
  // call, which lets callers use the returned reference after the lock is released.
  computed_ = true;
  try {
    SourceReader& reader = *reader_;
    const SourceReader::Reading reading(reader);
    const std::int64_t saved = reader.position();
    reader.seek(0);
    std::int32_t line = 1;
    std::int32_t column = -1;
    std::u16string text;
    // The column is found by the reader's own positions: bytes for the byte readers, characters
    // for text in memory.
    for (;;) {
      const std::int32_t c = reader.read();
      if (c == SourceReader::kEndOfInput) break;
      if (column < 0 && reader.previousPosition() >= position_) column = static_cast<std::int32_t>(text.size()) + 1;
      if (c == '\n') {
        if (column >= 0) break;
        ++line;
        text.clear();
        continue;
      }
      text.push_back(static_cast<char16_t>(c));
    }
    // A position at or past the end of the input lands one column after the last character.
    if (column < 0) column = static_cast<std::int32_t>(text.size()) + 1;
    reader.seek(saved);
    place_ = Place{line, column, std::move(text)};
  } catch (...) {
    // The input cannot be read back (closed, or not seekable): the location names the position.
  }
  return place_;
}

void ReaderLocation::resolve() const { place(); }
bool ReaderLocation::resolved() const { return place().has_value(); }

std::int32_t ReaderLocation::line() const {
  const auto& p = place();
  return p ? p->line : 0;
}

std::int32_t ReaderLocation::column() const {
  const auto& p = place();
  return p ? p->column : 0;
}

std::u16string ReaderLocation::lineText() const {
  const auto& p = place();
  return p ? p->text : std::u16string();
}

std::string ReaderLocation::locationString() const {
  const auto& p = place();
  if (!p) return "position " + std::to_string(position_);
  const std::string gutter = std::to_string(p->line) + "| ";
  // A long line (an input written on one line) is quoted around the column.
  const parser::ExcerptWindow window = parser::ExcerptWindow::around(p->text, p->column, p->column + 1);
  std::string result = "\n" + gutter + window.text + "\n";
  result.append(gutter.size() + static_cast<std::size_t>(window.column) - 1, ' ');
  result += "^";
  return result;
}

Ref<const StreamingReaderLocation> StreamingReaderLocation::make(StreamingSourceReader& reader, std::int64_t position) {
  std::optional<std::int64_t> line, column;
  // With a line starting at 120, position 124 gets column 5, while 119 gets neither line nor
  // column and is shown as "character 120".
  if (position >= reader.lineStart()) {
    line = reader.line();
    column = position - reader.lineStart() + 1;
  }
  return Ref<const StreamingReaderLocation>(new StreamingReaderLocation(position, line, column));
}

std::string StreamingReaderLocation::locationString() const {
  if (line_) return "line " + std::to_string(*line_) + ", column " + std::to_string(*column_);
  return "character " + std::to_string(position_ + 1);
}

}  // namespace corvane::module
