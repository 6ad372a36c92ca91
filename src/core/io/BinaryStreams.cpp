/*
 * Drains an input through a scratch array, either counting the bytes or gathering them into one
 * array. Both loops run inside closingAfter, which closes the input on success and on failure
 * alike when asked to. The seekable variant goes through the same path without rewinding first.
 */
#include "core/io/BinaryStreams.h"

#include "core/io/FastByteArrayOutputStream.h"
#include "core/io/SeekableStream.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::core {
namespace {

template <class F>
auto closingAfter(InputStream& input, bool close, F&& work) {
  try {
    auto result = work();
    if (close) input.close();
    return result;
  } catch (...) {
    if (close) {
      try {
        input.close();
      } catch (...) {
        // The reading failure is the one reported.
      }
    }
    // The inner handler has ended by here, so this rethrows the failure caught first, not one from
    // the close above.
    throw;
  }
}

}  // namespace

std::int64_t getSizeFromInputStream(InputStream& input, MemoryService& memoryService, bool close) {
  return closingAfter(input, close, [&] {
    std::vector<std::uint8_t> scratch =
        memoryService.newByteArray("BinaryValue.getSizeFromInputStream", memoryService.byteArrayBuffer());
    // A zero-length array would give the read no room, and a count of 0 would end the loop as if
    // the input were empty.
    if (scratch.empty()) scratch.resize(8192);
    std::int64_t total = 0;
    for (;;) {
      const std::int64_t n = input.read(scratch);
      if (n <= 0) return total;
      total += n;
    }
  });
}

std::vector<std::uint8_t> getBytesFromInputStream(InputStream& input, MemoryService& memoryService, bool close,
                                                  module::TimeLimitPoll* timeLimit) {
  return closingAfter(input, close, [&] {
    FastByteArrayOutputStream out{Ref<MemoryService>(&memoryService)};
    std::vector<std::uint8_t> scratch =
        memoryService.newByteArray("BinaryValue.getBytesFromInputStream", memoryService.byteArrayBuffer());
    if (scratch.empty()) scratch.resize(8192);
    for (;;) {
      const std::int64_t n = input.read(scratch);
      if (n <= 0) break;
      if (timeLimit) timeLimit->count(n);
      // A read may fill only part of the array; what lies past n is left from earlier reads.
      out.write(std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(n)));
    }
    return out.toByteArray();
  });
}

std::vector<std::uint8_t> getBytesFromSeekableStream(SeekableStream& stream, bool close, MemoryService& memoryService,
                                                     module::TimeLimitPoll* timeLimit) {
  return getBytesFromInputStream(stream, memoryService, close, timeLimit);
}

}  // namespace corvane::core
