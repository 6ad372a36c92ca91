#include "module/core/json/reader/memory/ParallelJsonRead.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/io/ByteArraySeekableStream.h"
#include "core/io/DefaultSeekableStream.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/reader/UTF8StreamSourceReader.h"

namespace corvane::module {

namespace {
using Parser = InMemoryJsonParser<ReaderCursor>;
using Bytes = core::ByteArraySeekableStream::Bytes;

std::atomic<std::size_t> leastPiece{ParallelJsonRead::kMinimumPiece};
std::atomic<std::size_t> threadLimit{0};
constexpr std::size_t kMostThreads = 8;
constexpr std::size_t kPiecesPerThread = 4;
// Starts a piece's thread tries (each after the one that did not read as elements) before it
// leaves the piece to the calling thread.
constexpr int kStarts = 8;
constexpr std::int64_t kNoStop = std::numeric_limits<std::int64_t>::max();

std::size_t usableCores() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}


bool isBlank(std::uint8_t b) noexcept { return b == ' ' || b == '\n' || b == '\r' || b == '\t'; }

// The first place after a comma at or after from where an element may start: after the comma and
// blanks, the first element's lead byte ('{', '[' and '"' exactly; any value's first byte for
// other leads). size when there is none.
std::size_t nextStart(const std::uint8_t* bytes, std::size_t from, std::size_t size, std::uint8_t lead) noexcept {
  const bool exact = lead == '{' || lead == '[' || lead == '"';
  while (from < size) {
    const auto* comma = static_cast<const std::uint8_t*>(std::memchr(bytes + from, ',', size - from));
    if (!comma) break;
    std::size_t at = static_cast<std::size_t>(comma - bytes) + 1;
    while (at < size && isBlank(bytes[at])) ++at;
    if (at < size && (exact ? bytes[at] == lead : bytes[at] != ',' && bytes[at] != ']' && bytes[at] != '}')) return at;
    from = at;
  }
  return size;
}

// A piece of the array: looked for from `from`, read up to the element at or after stopAt.
struct Piece {
  std::size_t from = 0;
  std::int64_t stopAt = kNoStop;
  bool last = false;
  Ref<UTF8StreamSourceReader> reader;
  // What its thread found: whether it read elements from start, where they ended, and them.
  bool read = false;
  std::int64_t start = 0;
  Parser::ElementRun run;
  std::vector<model::ValueRef> values;
};

// Where the failures of a piece's thread are placed: nowhere but their position, so that making
// one reads no input (the main reader is the calling thread's, and a line found from the start
// costs a read of everything before).
class PieceFailures final : public JsonStreamPosition {
 public:
  std::int64_t cursorPosition() const override { return -1; }
};

struct Document {
  const std::string& name;
  const Ref<SourceReader>& input;
  Ref<const JsonStreamPosition> failures;
  const std::uint8_t* bytes;
  std::size_t size;
  std::uint8_t lead;
};

// Reads the piece's elements from the first start that reads as elements up to its end (a
// start inside an element soon fails, or closes an array before the end). Values it drops are
// released on this thread.
void readPiece(Piece& piece, const Document& document, const std::atomic<bool>& stop) noexcept {
  std::size_t from = piece.from;
  for (int tried = 0; tried < kStarts && !stop.load(std::memory_order_relaxed); ++tried) {
    const std::size_t at = nextStart(document.bytes, from, document.size, document.lead);
    if (static_cast<std::int64_t>(at) >= piece.stopAt || at >= document.size) break;
    try {
      piece.reader->seek(static_cast<std::int64_t>(at));
      Parser parser(document.name, document.input, ReaderCursor(*piece.reader), Parser::PieceOf{document.failures});
      piece.run = parser.readElements(piece.stopAt, piece.values, &stop);
      if (stop.load(std::memory_order_relaxed)) break;
      if (!piece.run.last || piece.last) {
        piece.start = static_cast<std::int64_t>(at);
        piece.read = true;
        return;
      }
    } catch (...) {
      // Not elements from here (or not well-formed at all: the calling thread finds out).
    }
    piece.values.clear();
    from = at;
  }
  piece.values.clear();
}

// The pieces' threads, told to stop and joined on every path.
struct Workers {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  void join() noexcept {
    for (std::thread& thread : threads) {
      if (thread.joinable()) thread.join();
    }
  }
  ~Workers() {
    stop.store(true, std::memory_order_relaxed);
    join();
  }
};

model::ValueRef readPieces(const std::string& name, const Ref<SourceReader>& input, core::MemoryService& memory,
                           const Bytes& bytes, std::size_t threads, std::size_t* joined) {
  Parser main(name, input, ReaderCursor(*input));
  if (!main.openArray()) return nullptr;
  const std::int64_t first = main.position();
  if (first < 0 || static_cast<std::size_t>(first) >= bytes->size()) return nullptr;
  const Document document{name, input, makeRef<PieceFailures>(), bytes->data(), bytes->size(),
                          (*bytes)[static_cast<std::size_t>(first)]};
  // More pieces than threads, taken in turn, so that a thread slowed down (by the machine, or by
  // the page faults of fresh memory) leaves more of them to the others.
  const std::size_t count = std::max<std::size_t>(
      2, std::min(threads * kPiecesPerThread, (document.size - static_cast<std::size_t>(first)) / leastPiece.load(std::memory_order_relaxed)));
  const std::size_t span = (document.size - static_cast<std::size_t>(first)) / count;
  std::vector<Piece> pieces(count);
  for (std::size_t k = 0; k < count; ++k) {
    pieces[k].from = static_cast<std::size_t>(first) + k * span;
    pieces[k].last = k + 1 == count;
    pieces[k].stopAt = pieces[k].last ? kNoStop : static_cast<std::int64_t>(pieces[k].from + span);
    if (k > 0) pieces[k].reader = makeRef<UTF8StreamSourceReader>(makeRef<core::ByteArraySeekableStream>(bytes), memory);
  }

  // The first piece on this thread while the others are read on theirs; then this thread takes
  // what is left.
  std::vector<std::vector<model::ValueRef>> parts(1);
  Parser::ElementRun run;
  {
    Workers workers;
    std::atomic<std::size_t> next{1};
    auto take = [&pieces, &next, &document, &stop = workers.stop] {
      for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces.size();) readPiece(pieces[k], document, stop);
    };
    try {
      for (std::size_t k = 1; k < threads; ++k) workers.threads.emplace_back(take);
    } catch (const std::system_error&) {
      // Fewer threads: this one takes more pieces.
    }
    run = main.readElements(pieces[0].stopAt, parts.back());
    take();
    workers.join();
  }

  // A piece is taken where the elements read so far end exactly at its start: that start is then
  // an element's, as the whole read finds it. The elements between are read here.
  for (std::size_t k = 1; k < pieces.size() && !run.last; ++k) {
    Piece& piece = pieces[k];
    if (!piece.read) continue;
    if (run.next < piece.start) {
      parts.emplace_back();
      run = main.readElements(piece.start, parts.back());
      if (run.last) break;
    }
    if (run.next != piece.start) continue;
    parts.push_back(std::move(piece.values));
    run = piece.run;
    if (joined) ++*joined;
    main.moveTo(run.next);
  }
  if (!run.last) {
    parts.emplace_back();
    run = main.readElements(kNoStop, parts.back());
  }
  for (Piece& piece : pieces) {
    if (piece.reader) piece.reader->close();
  }

  std::size_t elementCount = 0;
  for (const auto& part : parts) elementCount += part.size();
  std::vector<model::ValueRef> elements;
  elements.reserve(elementCount);
  for (auto& part : parts) {
    std::move(part.begin(), part.end(), std::back_inserter(elements));
    part.clear();
  }
  return main.closeArray(std::move(elements));
}
}  // namespace

std::size_t ParallelJsonRead::minimumPiece() noexcept { return leastPiece.load(std::memory_order_relaxed); }
std::size_t ParallelJsonRead::threads() noexcept { return threadLimit.load(std::memory_order_relaxed); }

Bytes ParallelJsonRead::heldBytes(SourceReader& input) {
  auto* utf8 = core::dynCast<UTF8StreamSourceReader>(&input);
  if (!utf8 || !utf8->inMemoryReader()) return nullptr;
  core::SeekableStream* stream = utf8->stream().get();
  if (auto* deferred = core::dynCast<core::DefaultSeekableStream>(stream)) stream = &deferred->delegate();
  auto* held = core::dynCast<core::ByteArraySeekableStream>(stream);
  return held ? held->bytes() : nullptr;
}

void ParallelJsonRead::setPieces(std::size_t minimumPiece, std::size_t threads) noexcept {
  leastPiece.store(std::max<std::size_t>(minimumPiece, 1), std::memory_order_relaxed);
  threadLimit.store(threads, std::memory_order_relaxed);
}

model::ValueRef ParallelJsonRead::read(const std::string& name, const Ref<SourceReader>& input, core::MemoryService& memory,
                                       std::size_t* joined) {
  if (joined) *joined = 0;
  const std::size_t least = leastPiece.load(std::memory_order_relaxed);
  const Bytes bytes = ParallelJsonRead::heldBytes(*input);
  if (!bytes || bytes->size() < 2 * least) return nullptr;
  const std::size_t limit = threadLimit.load(std::memory_order_relaxed);
  const std::size_t threads = std::min(limit ? limit : std::min(usableCores(), kMostThreads), bytes->size() / least);
  if (threads < 2) return nullptr;
  const std::int64_t origin = input->position();
  try {
    if (model::ValueRef value = readPieces(name, input, memory, bytes, threads, joined)) return value;
    if (joined) *joined = 0;
  } catch (...) {
    // The whole read gives the error.
    if (joined) *joined = 0;
  }
  input->seek(origin);
  return nullptr;
}

}  // namespace corvane::module
