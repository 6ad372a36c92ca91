#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "module/reader/SourceReader.h"
#include "parser/location/Location.h"

namespace corvane::module {

class StreamingSourceReader;

// A place in an input: a position of a source reader, counted as that reader counts positions.
// Its line, column and line text are found once, on first need (or at once with resolve), by
// reading the input from its start with the same reader; the reader is put back afterwards.
// Columns count UTF-16 units from 1; lines are split at line feeds only.
class ReaderLocation : public parser::Location {
 public:
  static Ref<const ReaderLocation> make(Ref<SourceReader> reader, std::int64_t position) {
    return Ref<const ReaderLocation>(new ReaderLocation(std::move(reader), position));
  }

  // "\n" + the gutter (line number and "| ") + the line's text (a long one cut around the column,
  // ExcerptWindow) + "\n" + spaces up to the column + "^". When the input could not be read back,
  // "position " and the position.
  std::string locationString() const override;
  std::int32_t line() const;
  std::int32_t column() const;
  // The text of the line, without its line feed.
  std::u16string lineText() const;
  std::int64_t position() const noexcept { return position_; }

  // Finds line and column now, while the reader is open; failures are kept, not thrown, and
  // leave the reader where it was found.
  void resolve() const;
  // Whether the input could be read back for line and column.
  bool resolved() const;

 protected:
  ReaderLocation(Ref<SourceReader> reader, std::int64_t position) : reader_(std::move(reader)), position_(position) {}

 private:
  struct Place {
    std::int32_t line;
    std::int32_t column;
    std::u16string text;
  };
  const std::optional<Place>& place() const;

  Ref<SourceReader> reader_;
  std::int64_t position_;
  mutable std::mutex lock_;
  mutable bool computed_ = false;
  mutable std::optional<Place> place_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::Reader> kindStamp_{this};
};

// The location of a reader that cannot go back: line and column are taken from the line the
// reader stands on when the location is made, for a position on that line; an earlier position
// is named by its character count alone.
class StreamingReaderLocation final : public parser::Location {
 public:
  static Ref<const StreamingReaderLocation> make(StreamingSourceReader& reader, std::int64_t position);

  // "line L, column C", or "character N" for a position before the reader's current line.
  std::string locationString() const override;
  std::optional<std::int64_t> line() const noexcept { return line_; }
  std::optional<std::int64_t> column() const noexcept { return column_; }
  std::int64_t position() const noexcept { return position_; }

 private:
  StreamingReaderLocation(std::int64_t position, std::optional<std::int64_t> line, std::optional<std::int64_t> column)
      : position_(position), line_(line), column_(column) {}

  std::int64_t position_;
  std::optional<std::int64_t> line_;
  std::optional<std::int64_t> column_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::StreamingReader> kindStamp_{this};
};

}  // namespace corvane::module
