#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Closeable.h"
#include "core/io/ByteBuffer.h"

namespace corvane::core {
class FileBasedRandomAccessBytes;
class FileBasedReadWriteRandomAccessBytes;
}  // namespace corvane::core

namespace corvane::model {

// A random-access byte buffer with one cursor. Reads fill the free space of a byte buffer (from
// its position to its limit) and advance its position.
class ReadOnlyRandomAccessBytes : public core::Closeable {
 public:
  // A second close does nothing.
  void close() override = 0;
  virtual std::int64_t getLength() = 0;
  // Names the buffer in messages.
  virtual std::string getName() const = 0;
  virtual bool isClosed() const = 0;
  // From the cursor, advancing it: the number of bytes read, 0 when the buffer has no free space,
  // -1 at the end.
  virtual std::int32_t read(core::ByteBuffer& into) = 0;
  // The same from an absolute position; the cursor does not move.
  virtual std::int32_t read(core::ByteBuffer& into, std::int64_t position) = 0;
  // From the cursor straight into the span, advancing the cursor: the bytes read (the span filled
  // unless the end comes first), -1 at the end, or kNoSpanRead when the buffer does not read into
  // spans (the caller then reads through a byte buffer).
  static constexpr std::int64_t kNoSpanRead = -2;
  virtual std::int64_t readInto(std::span<std::uint8_t> into) {
    static_cast<void>(into);
    return kNoSpanRead;
  }
  // A position beyond the end is allowed; a negative one throws IOException.
  virtual void seek(std::int64_t position) = 0;
  // The buffer's file and its deleting closes when a file backs it, else null.
  virtual core::FileBasedRandomAccessBytes* asFileBased() noexcept { return nullptr; }
};

// A buffer that can also be written at its cursor, growing as needed.
class ReadWriteRandomAccessBytes : public ReadOnlyRandomAccessBytes {
 public:
  // The low 8 bits.
  virtual void write(int byte) = 0;
  // The remaining bytes of the buffer, advancing its position.
  virtual void write(core::ByteBuffer& from) = 0;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
  // The buffer as a file-based read-write buffer when it is one, else null.
  virtual core::FileBasedReadWriteRandomAccessBytes* asFileBasedReadWrite() noexcept { return nullptr; }
};

// The request for a new buffer; the name becomes part of its file name ("input", "output",
// "index", "base64_encoded_char_sequence").
struct RandomAccessBytesConfiguration {
  std::string name;
};

// Makes new empty buffers; file-system errors reach the caller.
class FileSystemService : public RefCounted {
 public:
  virtual Ref<ReadWriteRandomAccessBytes> newRandomAccessBytes(const RandomAccessBytesConfiguration& configuration) = 0;
};

}  // namespace corvane::model
