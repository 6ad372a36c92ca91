#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/Casting.h"
#include "core/Closeable.h"
#include "core/exception/IOException.h"

namespace corvane::core {

class SeekableStream;

// The input stream classes a test names (core::isa, cast and dynCast over an InputStream), each
// stamped by its class in the Closeable's tag byte; every other input stream is Other.
enum class InputStreamKind : std::uint8_t {
  Other,
  ByteArraySeekable,
  PiecedSeekable,
  DefaultSeekable,
  SequenceSeekable,
  DefaultRandomAccessBytesSeekable,  // the RandomAccessBytesSeekableStream group: these two
  PipeRandomAccessBytesSeekable,
  PipeInput,                         // module::PipeInputStream, the reading end of a byte pipe
};

// The same for output streams.
enum class OutputStreamKind : std::uint8_t {
  Other,
  FastByteArray,
  DefaultAutoPersisted,  // the module::AutoPersistedOutputStream group: these four
  ByteArrayAutoPersisted,
  RandomAccessBytesAutoPersisted,
  ReadOnlyByteArrayAutoPersisted,
};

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
  // The name of the input whose bytes the stream carries (a host's input read through its callback),
  // for messages about that input; empty for a stream of no named input.
  virtual std::string_view inputName() const { return {}; }
  // The stream as a SeekableStream when it is one, else null.
  virtual SeekableStream* asSeekable() noexcept { return nullptr; }
};

// The KindOf entry of a listed input stream class, and the member that stamps its kind:
//   [[no_unique_address]] InputStreamKindStamp<InputStreamKind::C> kindStamp_{this};
template <InputStreamKind K>
using InputStreamKindOf = KindRange<InputStream, InputStreamKind, K, K>;
template <InputStreamKind K>
using InputStreamKindStamp = TaggedRefCounted::Stamp<K>;

// A sink of bytes.
class OutputStream : public Closeable {
 public:
  // Writes the low 8 bits.
  virtual void write(int byte) = 0;
  virtual void write(std::span<const std::uint8_t> bytes);
  virtual void flush() {}
  void close() override {}
};

// The same for output streams.
template <OutputStreamKind K>
using OutputStreamKindOf = KindRange<OutputStream, OutputStreamKind, K, K>;
template <OutputStreamKind K>
using OutputStreamKindStamp = TaggedRefCounted::Stamp<K>;

}  // namespace corvane::core
