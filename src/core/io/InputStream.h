#pragma once

#include <cstdint>
#include <span>

#include "core/Closeable.h"
#include "core/exception/IOException.h"

namespace corvane::core {

// A source of bytes read forwards. A ranged read of a non-empty range blocks until it can place
// at least one byte and returns the count, or -1 at the end; an empty range gives 0.
class InputStream : public Closeable {
 public:
  // The next byte as 0 to 255, or -1 at the end.
  virtual int read() = 0;
  virtual std::int64_t read(std::span<std::uint8_t> into);
  // Reads and discards up to count bytes; returns how many were skipped.
  virtual std::int64_t skip(std::int64_t count);
  // Bytes that can be read without blocking.
  virtual std::int64_t available() { return 0; }
  virtual void mark(std::int32_t /*readLimit*/) {}
  virtual bool markSupported() { return false; }
  virtual void reset() { throw IOException("mark/reset not supported"); }
  void close() override {}
  // Whether another thread feeds the stream, as the reading end of a pipe: it cannot be read ahead
  // without waiting for that thread.
  virtual bool isPipeReadingEnd() const { return false; }
};

// A sink of bytes.
class OutputStream : public Closeable {
 public:
  // Writes the low 8 bits.
  virtual void write(int byte) = 0;
  virtual void write(std::span<const std::uint8_t> bytes);
  virtual void flush() {}
  void close() override {}
};

}  // namespace corvane::core
