#pragma once

// The scan of a large CSV file cut into pieces, each scanned on a thread of its own while the
// indexed parser takes the pieces' records in input order. A piece starts after a line feed at
// or past its cut and scans records until its position reaches the next piece's start; a piece is
// taken only when the one before it ended exactly where it starts (a line feed inside quotes or
// after an escape makes it end elsewhere), so the records are those of one scan of the file.
// Each piece is scanned on its own reader; at most a few pieces are held ahead of the consumer.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Closeable.h"
#include "module/core/common/TokenArray.h"
#include "module/core/csv/reader/parser/CSVParser.h"

namespace corvane::module {

// One piece's records as scanned: their entry tokens, their texts (each entry's text and one unit
// after it, as the parser's record units) and the warnings their scans gave.
struct CsvPiece {
  std::int64_t start = 0;
  // Where the scan stood after its last record.
  std::int64_t end = 0;
  // Whether the scan stopped at the next piece's start (not at the input's end, a failure, a
  // record running far past it, or a stop): only then can the next piece follow it.
  bool reachedLimit = false;
  // Per record: its first entry, its first unit, the position after it; each with one more at the end.
  std::vector<std::uint32_t> firstEntry{0};
  std::vector<std::uint32_t> firstUnit{0};
  std::vector<std::int64_t> after;
  // Per record: 1 where it was taken as a whole line (its entries are those its texts give).
  std::vector<std::uint8_t> plainLine;
  std::vector<Token> entries;
  std::vector<std::uint32_t> ends;
  std::vector<char16_t> units;
  // The warnings of record r's scan, in order, by r.
  std::vector<std::pair<std::uint32_t, std::string>> warnings;

  std::size_t records() const noexcept { return after.size(); }
  // Emptied for another piece, its room kept.
  void clear() noexcept;
};

class CsvPieceScan final : public core::Closeable {
 public:
  // Inputs from this many positions on are scanned in pieces of this many positions.
  static constexpr std::int64_t kFrom = 1 << 20;
  static constexpr std::int64_t kPiece = 512 * 1024;
  // The process-wide settings (for the tests: pieces from a small input on, small pieces).
  static std::int64_t from() noexcept;
  static std::int64_t pieceSize() noexcept;
  static void setPieces(std::int64_t from, std::int64_t piece) noexcept;
  // The threads for the pieces on this machine (0: none), at most 3.
  static unsigned threads() noexcept;

  // The first piece starts at start exactly.
  CsvPieceScan(Ref<const CSVSettings> settings, model::EvaluationContext& ctx, std::int64_t start);
  ~CsvPieceScan() override;

  // Starts a thread a reader.
  void start(std::vector<Ref<SourceReader>> readers);

  // The next piece in order, waiting for it; null after the last (its input's end reached).
  std::unique_ptr<CsvPiece> take();
  // A piece taken and done with, its room kept for another.
  void giveBack(std::unique_ptr<CsvPiece> piece);
  // Stops the threads and joins them; what they scanned is dropped.
  void close() override;

 private:
  class Scanner;
  void run(Scanner& scanner);

  const Ref<const CSVSettings> settings_;
  model::EvaluationContext& ctx_;
  const std::int64_t start_;
  const std::int64_t pieceSize_;
  std::size_t maxAhead_ = 0;
  std::vector<std::unique_ptr<Scanner>> scanners_;
  std::vector<std::thread> threads_;
  std::mutex joinLock_;

  std::mutex lock_;
  std::condition_variable ready_;  // the consumer: a piece came
  std::condition_variable room_;   // the scanners: a piece was taken, or a stop
  std::map<std::int64_t, std::unique_ptr<CsvPiece>> done_;  // guarded by lock_, by piece number
  std::vector<std::unique_ptr<CsvPiece>> spare_;            // guarded by lock_
  std::int64_t claimed_ = 0;   // the next piece number to scan
  std::int64_t taken_ = 0;     // the next piece number to hand out
  std::int64_t last_ = -1;     // the piece the input ends in, once known
  bool stopped_ = false;
  std::atomic<bool> stopping_{false};  // read by the scanners between records
};

}  // namespace corvane::module
