#pragma once

#include <cstdint>
#include <string>

#include "module/reader/ReaderLocation.h"
#include "parser/location/Location.h"

namespace corvane::module {

// What a location of a forward-only JSON read asks of its parser: where it stands now.
class JsonStreamPosition : public RefCounted {
 public:
  virtual std::int64_t cursorPosition() const = 0;
};

// A place in a JSON input: the input's name and a position of its source reader. Over a reader
// that can seek back, line and column are found (once, when first asked) by reading the input
// again up to the position; over a forward-only read they are -1 and the location's text is the
// parser's position at the time it is asked for.
class JsonLocation final : public parser::Location {
 public:
  static Ref<const JsonLocation> atReader(std::string name, Ref<SourceReader> reader, std::int64_t index) {
    return Ref<const JsonLocation>(new JsonLocation(std::move(name), index, ReaderLocation::make(std::move(reader), index), nullptr));
  }
  static Ref<const JsonLocation> atStream(std::string name, Ref<const JsonStreamPosition> stream, std::int64_t index) {
    return Ref<const JsonLocation>(new JsonLocation(std::move(name), index, nullptr, std::move(stream)));
  }

  const std::string& name() const noexcept { return name_; }
  std::int64_t index() const noexcept { return index_; }
  // From 1; -1 on a forward-only read.
  std::int32_t line() const { return position_ ? position_->line() : -1; }
  std::int32_t column() const { return position_ ? position_->column() : -1; }
  // The excerpt of the reader position; on a forward-only read the parser's position now.
  std::string locationString() const override;
  // "index: " + index + " line: " + line + " column: " + column.
  std::string toString() const;
  // The reader position; null on a forward-only read.
  const Ref<const ReaderLocation>& readerLocation() const noexcept { return position_; }

 private:
  JsonLocation(std::string name, std::int64_t index, Ref<const ReaderLocation> position, Ref<const JsonStreamPosition> stream)
      : name_(std::move(name)), index_(index), position_(std::move(position)), stream_(std::move(stream)) {}

  std::string name_;
  std::int64_t index_;
  Ref<const ReaderLocation> position_;
  Ref<const JsonStreamPosition> stream_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::Json> kindStamp_{this};
};

}  // namespace corvane::module
