#pragma once

#include <cstdint>
#include <vector>

#include "core/io/InputStream.h"
#include "core/io/MemoryService.h"

namespace corvane::module {
class TimeLimitPoll;
}

namespace corvane::core {

class SeekableStream;

// Reads the input to its end and returns the number of bytes read; closes it afterwards (also
// after a failure) only when close is true.
std::int64_t getSizeFromInputStream(InputStream& input, MemoryService& memoryService, bool close);

// Every byte of the input up to its end, read through a transfer buffer of the memory service;
// closes the input afterwards (also after a failure) only when close is true. With a time limit,
// every read's bytes count against it.
std::vector<std::uint8_t> getBytesFromInputStream(InputStream& input, MemoryService& memoryService, bool close,
                                                  module::TimeLimitPoll* timeLimit = nullptr);

// Every byte from the stream's position to its end; closes the stream afterwards only when close
// is true. With a time limit, every read's bytes count against it.
std::vector<std::uint8_t> getBytesFromSeekableStream(SeekableStream& stream, bool close, MemoryService& memoryService,
                                                     module::TimeLimitPoll* timeLimit = nullptr);

}  // namespace corvane::core
