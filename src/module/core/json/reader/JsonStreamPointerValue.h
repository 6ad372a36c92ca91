#pragma once

#include <cstdint>

#include "module/reader/SourceReader.h"

namespace corvane::module {

class SmartWriter;

// A value the indexed JSON reader left in its input (a string, a number, a member name), which
// knows the range of its raw text there: a string's or name's text between its quotes, escape
// sequences as written; a number as written. The writer copies that range byte for byte when
// the output uses the input's charset.
class JsonStreamPointerValue {
 public:
  virtual ~JsonStreamPointerValue() = default;
  // In the reader's position unit.
  virtual std::int64_t getOffset() const = 0;
  virtual std::int64_t getLength() const = 0;
  virtual SourceReader& sourceReader() const = 0;
  // Whether the raw text stood between quotes in the input.
  virtual bool quoted() const = 0;
  // The charset the input is read in; null for text in memory.
  const platform::Charset* inputCharset() const { return sourceReader().charset(); }
  // Copies the raw range, without quotes; fails once the input is closed.
  virtual void writeTo(SmartWriter& writer) const {
    sourceReader().copyBytesTo(getOffset(), static_cast<std::int32_t>(getLength()), writer);
  }
};

}  // namespace corvane::module
