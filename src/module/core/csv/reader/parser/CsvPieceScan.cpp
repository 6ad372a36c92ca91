#include "module/core/csv/reader/parser/CsvPieceScan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "module/core/csv/reader/parser/IndexedCSVParser.h"

namespace corvane::module {

namespace {
std::atomic<std::int64_t> piecesFrom{CsvPieceScan::kFrom};
std::atomic<std::int64_t> piecesSize{CsvPieceScan::kPiece};
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
// A record that runs this many pieces past its piece's end ends the piece's scan.
constexpr std::int64_t kOverrunPieces = 4;
struct Overrun {};
}  // namespace

std::int64_t CsvPieceScan::from() noexcept { return piecesFrom.load(std::memory_order_relaxed); }
std::int64_t CsvPieceScan::pieceSize() noexcept { return piecesSize.load(std::memory_order_relaxed); }
void CsvPieceScan::setPieces(std::int64_t from, std::int64_t piece) noexcept {
  piecesFrom.store(from, std::memory_order_relaxed);
  piecesSize.store(std::max<std::int64_t>(piece, 1), std::memory_order_relaxed);
}

void CsvPiece::clear() noexcept {
  start = end = 0;
  reachedLimit = false;
  firstEntry.assign(1, 0);
  firstUnit.assign(1, 0);
  after.clear();
  plainLine.clear();
  entries.clear();
  ends.clear();
  units.clear();
  warnings.clear();
}

unsigned CsvPieceScan::threads() noexcept {
  // A piece's scan takes about a quarter of the consumer's time for its records: three threads
  // keep ahead of it with a core to spare for a loaded machine.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 0 : std::min(cores - 1, 3U);
}

// The scan of one piece on its own reader, by the parsers' rules, collecting every record's texts.
class CsvPieceScan::Scanner final : public CSVParser {
 public:
  Scanner(Ref<SourceReader> reader, const Ref<const CSVSettings>& settings, model::EvaluationContext& ctx,
          const std::atomic<bool>& stopping)
      : CSVParser(std::move(reader), settings, ctx), stopping_(stopping) {
    deferWarnings_ = true;
  }

  void scan(CsvPiece& piece, std::int64_t number, std::int64_t base, std::int64_t size) {
    try {
      const std::int64_t start = number == 0 ? base : cut(base + number * size);
      if (start < 0) {
        piece.start = -1;
        return;
      }
      std::int64_t limit = cut(base + (number + 1) * size);
      if (limit < 0) limit = kNoLimit;
      piece.start = start;
      seek(start);
      scanRecords(piece, limit, limit == kNoLimit ? kNoLimit : limit + kOverrunPieces * size);
    } catch (...) {
      // A read that failed: the parser scans from here on and meets it again.
      piece.reachedLimit = false;
    }
  }

 private:
  // The position after the first line feed at or past the position; -1 at the input's end.
  std::int64_t cut(std::int64_t at) {
    seek(at);
    for (;;) {
      const SourceReader::Window window = reader_->window();
      if (window.begin != window.end) {
        const auto n = static_cast<std::size_t>(window.end - window.begin);
        if (const void* lf = std::memchr(window.begin, '\n', n)) {
          reader_->skipWindow(static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - window.begin) + 1);
          return reader_->position();
        }
        reader_->skipWindow(n);
      }
      const std::int32_t c = reader_->readAscii();
      if (c == kEnd) return -1;
      if (c == '\n') return reader_->position();
    }
  }

  void scanRecords(CsvPiece& piece, std::int64_t limit, std::int64_t overrun) {
    for (;;) {
      if (position() >= limit) {
        piece.reachedLimit = true;
        break;
      }
      if (stopping_.load(std::memory_order_relaxed)) break;
      // A plain line in one pass, its bytes widened straight into the piece's units.
      const std::int64_t lineStart = here();
      if (const std::size_t count = takePlainLineEnds(lineEnds_)) {
        const std::uint32_t* ends = lineEnds_.data();
        // Far past the piece (its last entry's start, where the entry scan would stop): the parser
        // scans this record itself.
        if (lineStart + (count > 1 ? ends[count - 2] + 1 : 0) > overrun) break;
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint32_t from = i == 0 ? 0 : ends[i - 1] + 1;
          piece.entries.push_back(CsvTokenHelper::entryToken(lineStart + from, ends[i] - from, false));
        }
        piece.ends.insert(piece.ends.end(), ends, ends + count);
        const std::span<const std::uint8_t> bytes = plainBytes();
        const std::size_t at = piece.units.size();
        piece.units.resize(at + bytes.size());
        widenExact(bytes.data(), bytes.size(), piece.units.data() + at);
        endRecord(piece, true);
        continue;
      }
      bool found = false;
      try {
        found = parseRecord([&](const Entry& entry) {
          piece.entries.push_back(CsvTokenHelper::entryToken(entry.start, entry.length, entry.quoted));
          piece.ends.push_back(checkedEnd(entry.textEnd));
          if (entry.start > overrun) throw Overrun{};
        });
      } catch (...) {
        // Failed, or far past the piece: the parser scans this record itself.
        piece.entries.resize(piece.firstEntry.back());
        piece.ends.resize(piece.firstEntry.back());
        break;
      }
      if (!found) break;
      const std::u16string_view units = recordUnits();
      piece.units.insert(piece.units.end(), units.begin(), units.end());
      endRecord(piece, false);
    }
    piece.end = position();
    if (piece.units.size() > UINT32_MAX) piece.reachedLimit = false;
  }

  // The record just scanned ends: how it was taken, where the next starts, the position after it,
  // its warnings.
  void endRecord(CsvPiece& piece, bool plainLine) {
    piece.plainLine.push_back(plainLine ? 1 : 0);
    piece.firstEntry.push_back(static_cast<std::uint32_t>(piece.entries.size()));
    piece.firstUnit.push_back(static_cast<std::uint32_t>(piece.units.size()));
    piece.after.push_back(position());
    if (deferredWarnings_) {
      const auto record = static_cast<std::uint32_t>(piece.after.size() - 1);
      for (std::string& warning : *deferredWarnings_) piece.warnings.emplace_back(record, std::move(warning));
      deferredWarnings_.reset();
    }
  }

  const std::atomic<bool>& stopping_;
  std::vector<std::uint32_t> lineEnds_;  // a plain line's field ends
};

CsvPieceScan::CsvPieceScan(Ref<const CSVSettings> settings, model::EvaluationContext& ctx, std::int64_t start)
    : settings_(std::move(settings)), ctx_(ctx), start_(start), pieceSize_(pieceSize()) {}

void CsvPieceScan::start(std::vector<Ref<SourceReader>> readers) {
  maxAhead_ = readers.size() + 2;
  for (Ref<SourceReader>& reader : readers) {
    scanners_.push_back(std::make_unique<Scanner>(std::move(reader), settings_, ctx_, stopping_));
  }
  try {
    for (auto& scanner : scanners_) threads_.emplace_back([this, s = scanner.get()] { run(*s); });
  } catch (...) {
    close();
    throw;
  }
}

CsvPieceScan::~CsvPieceScan() { close(); }

void CsvPieceScan::run(Scanner& scanner) {
  for (;;) {
    std::int64_t number;
    std::unique_ptr<CsvPiece> piece;
    {
      std::unique_lock guard(lock_);
      room_.wait(guard, [&] {
        return stopped_ || (last_ >= 0 && claimed_ > last_) ||
               static_cast<std::size_t>(claimed_ - taken_) < maxAhead_;
      });
      if (stopped_ || (last_ >= 0 && claimed_ > last_)) return;
      number = claimed_++;
      if (!spare_.empty()) {
        piece = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      if (!piece) piece = std::make_unique<CsvPiece>();
      scanner.scan(*piece, number, start_, pieceSize_);
    } catch (...) {
      // No room for the piece: it ends the pieces (taken as none), and the parser scans on by itself.
      piece.reset();
    }
    std::lock_guard guard(lock_);
    // No piece after one that did not reach its end is taken; a missing one is taken as none.
    if ((!piece || !piece->reachedLimit) && (last_ < 0 || number < last_)) last_ = number;
    done_[number] = std::move(piece);
    ready_.notify_all();
    room_.notify_all();
  }
}

std::unique_ptr<CsvPiece> CsvPieceScan::take() {
  std::unique_lock guard(lock_);
  ready_.wait(guard, [&] { return stopped_ || (last_ >= 0 && taken_ > last_) || done_.count(taken_) != 0; });
  if (stopped_ || (last_ >= 0 && taken_ > last_)) return nullptr;
  auto found = done_.find(taken_);
  std::unique_ptr<CsvPiece> piece = std::move(found->second);
  done_.erase(found);
  ++taken_;
  room_.notify_all();
  return piece;
}

void CsvPieceScan::giveBack(std::unique_ptr<CsvPiece> piece) {
  piece->clear();
  std::lock_guard guard(lock_);
  if (!stopped_ && spare_.size() < maxAhead_) spare_.push_back(std::move(piece));
}

void CsvPieceScan::close() {
  {
    std::lock_guard guard(lock_);
    stopped_ = true;
    stopping_.store(true, std::memory_order_relaxed);
  }
  ready_.notify_all();
  room_.notify_all();
  std::lock_guard join(joinLock_);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  {
    std::lock_guard guard(lock_);
    done_.clear();
    spare_.clear();
  }
}

}  // namespace corvane::module
