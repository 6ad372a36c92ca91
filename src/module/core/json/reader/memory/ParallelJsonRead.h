#pragma once

// The in-memory read of a large UTF-8 document whose top value is an array, on several threads.
// The bytes are cut where an element seems to start (a comma, blanks, the first element's
// opening byte) without knowing whether that lies inside a string; each thread reads the
// elements of its piece, and the pieces are joined in order only where the read of the piece
// before ended exactly at the piece's start, so that every element is the one the whole read
// makes at that place. The rest is read on the calling thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/values/Value.h"

namespace corvane::core {
class MemoryService;
}

namespace corvane::module {

class SourceReader;

class ParallelJsonRead final {
 public:
  // The document's value, or null when the input is not for this read (not UTF-8 bytes in memory,
  // too small, not an array, one thread only) or when it fails: the reader is then back where it
  // was, for the whole read to give the value or its error. joined, when given, is set to the
  // count of pieces taken from other threads.
  static model::ValueRef read(const std::string& name, const Ref<SourceReader>& input, core::MemoryService& memory,
                              std::size_t* joined = nullptr);

  // Pieces of at least minimumPiece bytes on at most threads threads (0: as many as the process
  // may run on, at most 8); for the tests.
  static void setPieces(std::size_t minimumPiece, std::size_t threads) noexcept;
  // What setPieces set (threads 0: as many as the process may run on); the held read's pieces too.
  static std::size_t minimumPiece() noexcept;
  static std::size_t threads() noexcept;
  static constexpr std::size_t kMinimumPiece = std::size_t{1} << 20;

  // The bytes of a UTF-8 reader over bytes held in memory; null for any other reader.
  static std::shared_ptr<const std::vector<std::uint8_t>> heldBytes(SourceReader& input);
};

}  // namespace corvane::module
