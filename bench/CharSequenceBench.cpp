// Random access and chunked equality over a 100 MB text read chunk by chunk from a reader, against
// the same text held in memory; and the Base64 round trip of a 50 MB binary through the streaming
// text view and the decoding stream.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>

#include "core/io/ByteArraySeekableStream.h"
#include "core/io/MemoryService.h"
#include "model/structure/Base64DecodedInputStream.h"
#include "model/structure/Base64EncodedBufferedCharSequence.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"
#include "parser/location/CorvLocation.h"
#include "support/TestStreams.h"

namespace {

using namespace corvane;

// Has to stay within the range of a 32-bit signed integer, since scan casts it to one for its
// index.
constexpr std::int64_t kTextLength = 100LL * 1000 * 1000;  // characters: 100 MB of ASCII source
constexpr std::int32_t kChunk = 4096;                      // as the source readers chunk a text field
// Not a multiple of kChunk (65521 = 15 * 4096 + 4081), so some chunks run over the end of the
// pattern and chunks do not simply repeat every 16.
constexpr std::size_t kPattern = 65521;
constexpr std::int64_t kBinarySize = 50LL * 1000 * 1000;

const std::u16string& pattern() {
  static const std::u16string text = [] {
    std::u16string t(kPattern, u'\0');
    // The remainder is 0 to 94, which gives the printable ASCII characters from space to '~'. The
    // term i / 97 breaks the period of 95: index 95 gives a space like index 0, but index 190
    // gives '!'.
    for (std::size_t i = 0; i < kPattern; ++i) t[i] = static_cast<char16_t>(u' ' + (i * 31 + i / 97) % 95);
    return t;
  }();
  return text;
}

// The text made on the fly, chunk by chunk, as a decoding source reader would hand it out.
class PatternReader final : public model::BufferedCharSequenceReader {
 public:
  explicit PatternReader(std::int64_t length) : length_(length) {}
  Position position() const override { return position_; }
  std::u16string readAll() override { return {}; }  // never called here
  // Hands out kChunk characters at a time and no value at the end. The last chunk is shorter:
  // 100,000,000 characters make 24,414 full chunks and one of 256.
  std::optional<std::u16string> readChunk() override {
    if (position_ >= length_) return std::nullopt;
    std::u16string chunk(static_cast<std::size_t>(std::min<std::int64_t>(kChunk, length_ - position_)), u'\0');
    // Copies in pieces, as a chunk may cross the end of the pattern. At position 61440 the first
    // piece is 4081 characters up to the end, and the second is the 15 still lacking, from index
    // 0.
    for (std::size_t done = 0; done < chunk.size();) {
      const std::size_t from = static_cast<std::size_t>((position_ + static_cast<std::int64_t>(done)) % kPattern);
      const std::size_t n = std::min(chunk.size() - done, kPattern - from);
      std::memcpy(chunk.data() + done, pattern().data() + from, n * sizeof(char16_t));
      done += n;
    }
    // Moved only after the copying, because the loop above computes its source index from the
    // chunk's start.
    position_ += static_cast<std::int64_t>(chunk.size());
    return chunk;
  }
  void reset() override { position_ = 0; }
  // The position is the reader's only changing state and the characters follow from it alone, so a
  // seek needs no other work.
  void seek(Position position) override { position_ = position; }

 private:
  std::int64_t length_;
  Position position_ = 0;
};

// Each call gives the text a reader of its own, so two texts can be read side by side without
// moving each other's position.
model::TextRef readerText() { return model::ReaderBasedBufferedCharSequence::make(std::make_unique<PatternReader>(kTextLength)); }

// Must hold the same character at each index as PatternReader produces, or the mixed equality
// benchmark fails. At two bytes a character it takes 200 MB.
model::TextRef memoryText() {
  std::u16string text(static_cast<std::size_t>(kTextLength), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = pattern()[i % kPattern];
  return model::StringCharSequence::make(std::move(text));
}

// The highest resident size the process has had so far, in KiB on Linux. It never goes down when
// memory is freed.
long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
// Taken during static initialization, before main runs any benchmark, so the reported increase
// counts from the program's start.
const long baselineRssKiB = peakRssKiB();

void reportRss(benchmark::State& state) {
  state.counters["peak_rss_increase_MiB"] = static_cast<double>(peakRssKiB() - baselineRssKiB) / 1024.0;
}

std::uint32_t scan(const model::CharSequence& text) {
  // Summing uses every character, so the reads cannot be dropped. The sum exceeds 32 bits and
  // wraps, which is well defined for an unsigned type.
  std::uint32_t sum = 0;
  const std::int32_t n = static_cast<std::int32_t>(kTextLength);
  for (std::int32_t i = 0; i < n; ++i) sum += text.charAt(i);
  return sum;
}

// Reader-backed texts first: the peak memory they report is what streaming adds.
void BM_CharAtScan_ReaderBased(benchmark::State& state) {
  for (auto _ : state) {
    // Made inside the loop, so each scan starts on a text of which nothing has been read.
    const model::TextRef text = readerText();
    benchmark::DoNotOptimize(scan(*text));
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
  reportRss(state);
}

void BM_Equals_ReaderBased(benchmark::State& state) {
  for (auto _ : state) {
    const model::TextRef a = readerText(), b = readerText();
    if (!a->equals(*b)) state.SkipWithError("unequal");
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
  reportRss(state);
}

void BM_HashCode_ReaderBased(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readerText()->hashCode());
  state.SetItemsProcessed(state.iterations() * kTextLength);
  reportRss(state);
}

void BM_CharAtScan_InMemory(benchmark::State& state) {
  const model::TextRef text = memoryText();
  for (auto _ : state) benchmark::DoNotOptimize(scan(*text));
  state.SetItemsProcessed(state.iterations() * kTextLength);
}

void BM_Equals_InMemory(benchmark::State& state) {
  // Two separate texts of equal content, so the comparison is not between an object and itself.
  const model::TextRef a = memoryText(), b = memoryText();
  for (auto _ : state) {
    if (!a->equals(*b)) state.SkipWithError("unequal");
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
}

// In memory against a reader-backed twin: the reader's chunks against the held text.
void BM_Equals_InMemoryAgainstReaderBased(benchmark::State& state) {
  const model::TextRef a = memoryText();
  for (auto _ : state) {
    if (!a->equals(*readerText())) state.SkipWithError("unequal");
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
}

// Binary -> streaming Base64 text -> decoding stream -> bytes, chunked as the coercions do.
void BM_Base64RoundTrip(benchmark::State& state) {
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(testing::randomBytes(kBinarySize, 11));
  const auto memory = makeRef<core::PooledDirectMemoryService>(1 << 16, 4, 8192, false);
  std::vector<std::uint8_t> block(1 << 16);
  for (auto _ : state) {
    const auto text = model::Base64EncodedBufferedCharSequence::apply(makeRef<core::ByteArraySeekableStream>(bytes), memory,
                                                                     1572864);
    model::Base64DecodedInputStream decoded(text, parser::UnknownLocation::ref());
    std::int64_t total = 0;
    bool same = true;
    // A read may return fewer bytes than the block holds, so total serves as the offset of the
    // next comparison and grows by n only after it. After a mismatch the comparisons stop, but the
    // stream is still read to its end.
    for (std::int64_t n; (n = decoded.read(block)) > 0; total += n) {
      same = same && std::memcmp(block.data(), bytes->data() + total, static_cast<std::size_t>(n)) == 0;
    }
    // Both tests are needed: a stream that ended early would match in each byte it gave and differ
    // only in the total.
    if (total != kBinarySize || !same) state.SkipWithError("round trip differs");
  }
  state.SetBytesProcessed(state.iterations() * kBinarySize);
}

// Benchmarks run in the order of registration by default. The in-memory ones must stay behind the
// reader-backed ones, as their texts would raise the process's peak for good.
BENCHMARK(BM_CharAtScan_ReaderBased)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Equals_ReaderBased)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HashCode_ReaderBased)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CharAtScan_InMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Equals_InMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Equals_InMemoryAgainstReaderBased)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Base64RoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
