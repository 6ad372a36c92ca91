// Decoding speed of the fast UTF-8 source reader, character by character as the parsers read,
// against a plain ICU conversion of the same bytes; and the memory of a large deferred write.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/io/ByteArraySeekableStream.h"
#include "ResidentMemory.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/reader/UTF8StreamSourceReader.h"
#include "model/values/ArrayValue.h"
#include "model/values/StringValue.h"
#include "module/option/SharedOptions.h"
#include "module/writer/BufferedOutput.h"
#include "module/writer/BytePipe.h"
#include "module/writer/DeferredWriter.h"
#include "model/service/TaskSchedulerService.h"

namespace {

using namespace corvane;

// A lower bound: makeText stops at the first piece that reaches it, so a text may be a few bytes
// longer.
constexpr std::size_t kTextSize = 16 * 1024 * 1024;

// JSON-like lines; mixed text puts a non-ASCII character (two to four bytes) in about one
// character in eight.
std::vector<std::uint8_t> makeText(bool mixed) {
  static const char* const ascii[] = {"{\"id\": 12345, \"name\": \"Alice Example\", \"tags\": [\"a\", \"b\"]},\n",
                                      "  \"description\": \"plain words and numbers 3.14159\",\n"};
  // Two characters of two bytes, two of three and one of four: 2.8 bytes on average, so a group
  // with its seven letters averages 9.8 bytes.
  static const char* const other[] = {"\xC3\xA9", "\xC3\xBC", "\xE2\x82\xAC", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  // The fixed seed gives the same text in every run, which keeps figures comparable.
  std::mt19937 random(3);
  std::string text;
  // Each appended piece is shorter than the 128 spare bytes, so the last one cannot force a
  // reallocation.
  text.reserve(kTextSize + 128);
  while (text.size() < kTextSize) {
    if (!mixed) {
      text += ascii[random() % 2];
      continue;
    }
    for (int i = 0; i < 7; ++i) text += static_cast<char>('a' + random() % 26);
    text += other[random() % 5];
  }
  // String iterators do not convert to bytes, so the braces select the vector's range constructor
  // and copy the whole text.
  return {text.begin(), text.end()};
}

const std::vector<std::uint8_t>& text(bool mixed) {
  // Both texts are built on the first call, whichever is asked for; the callers make that call
  // before their timed loops.
  static const std::vector<std::uint8_t> asciiText = makeText(false);
  static const std::vector<std::uint8_t> mixedText = makeText(true);
  return mixed ? mixedText : asciiText;
}

void BM_FastUtf8Reader(benchmark::State& state) {
  const auto& bytes = text(state.range(0) != 0);
  auto context = model::EvaluationContext::create();
  // The bytes are copied once here. Each iteration then opens a new stream over the same shared
  // buffer, because a reader consumes its stream to the end.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes);
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    auto reader = makeRef<module::UTF8StreamSourceReader>(makeRef<core::ByteArraySeekableStream>(shared),
                                                          *context->serviceManager().memoryService());
    module::SourceReader& r = *reader;  // read through the interface, as the parsers do
    // The end marker is tested before the sum, so it never enters the checksum. Using each
    // character keeps the decoding from being optimized away.
    for (std::int32_t c; (c = r.read()) != module::SourceReader::kEndOfInput;) checksum += static_cast<std::uint32_t>(c);
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_IcuConversion(benchmark::State& state) {
  const auto& bytes = text(state.range(0) != 0);
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("UTF-8", &error);
  // UTF-8 never yields more UTF-16 units than it has bytes (four bytes give two units), so the
  // whole text fits and one call converts it.
  std::vector<UChar> out(bytes.size() + 16);
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    ucnv_resetToUnicode(converter);
    UChar* target = out.data();
    const char* source = reinterpret_cast<const char*>(bytes.data());
    // ICU functions return at once when handed a failure code, so the code is cleared before each
    // conversion.
    error = U_ZERO_ERROR;
    // The call advances both pointers; target then marks the end of the output for the loop below.
    // The true argument says that no input follows.
    ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, source + bytes.size(), nullptr, true, &error);
    for (const UChar* p = out.data(); p < target; ++p) checksum += *p;
  }
  ucnv_close(converter);
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_FastUtf8Reader)->ArgName("mixed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuConversion)->ArgName("mixed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

using bench::currentRssKiB;

// Writes each element of an array value as a line of its text through a SmartWriter.
class LinesWriter final : public module::Writer {
 public:
  // out is copied into out_ and then moved into text_. Members are initialized in the order of
  // their declaration, so out_ must stay declared before text_, or it would copy an emptied
  // reference.
  LinesWriter(Ref<core::OutputStream> out, Ref<module::Settings> settings)
      : out_(out), settings_(std::move(settings)), text_(std::move(out), platform::Charset::utf8(), 8192) {}
  void close() override { text_.close(); }
  module::Settings& settings() override { return *settings_; }
  const module::DataFormat* dataFormat() override { return nullptr; }
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override {
    const model::Content content = value->evaluate(ctx);
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      // Elements are pulled one at a time, so a generated array is never held whole.
      for (auto it = (*array)->toIterator(); it->hasNext();) writeValue(it->next(), ctx);
      return;
    }
    text_.write(content.asText()->text());
    text_.write(u'\n');
  }
  void flush() override { text_.flush(); }
  module::WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 private:
  Ref<core::OutputStream> out_;
  Ref<module::Settings> settings_;
  module::SmartWriter text_;
};

// Combines the option groups for the two settings the benchmark sets, "deferred" and "bufferSize".
class DeferredSettings final : public module::WithBufferSize<module::WithDeferred<module::Settings>> {};

// 50 MB written by a deferred writer on its task thread while this thread reads the result: the
// value is generated as it is written, so memory stays at the pipe's capacity plus the writers'
// buffers, whatever the output size.
void BM_DeferredWrite50MB(benchmark::State& state) {
  constexpr std::int64_t kOutput = 50'000'000;
  const long baseline = currentRssKiB();
  // Starting from the baseline keeps the reported increase from going below zero.
  long peak = baseline;
  std::int64_t total = 0;
  std::int32_t highWater = 0;
  auto manager = model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance());
  for (auto _ : state) {
    auto context = model::EvaluationContext::create(manager);
    auto settings = makeRef<DeferredSettings>();
    settings->settingsOptions();
    settings->set("deferred", true);
    settings->set("bufferSize", std::int32_t{8192});
    // The deferred writer receives a factory, not a finished writer: the lambda builds a
    // LinesWriter on the target it is handed.
    auto writer = module::DeferredWriter::apply(
        [](const Ref<module::TargetProvider>& target, const Ref<module::Settings>& own) -> Ref<module::Writer> {
          return makeRef<LinesWriter>(target->asOutputStream(model::DummyEvaluationContext::instance()), own);
        },
        module::TargetProvider::apply({}), settings);
    std::int64_t produced = 0, lines = 0;
    // The generator holds produced and lines by reference, and so does its copy in the iterator.
    // Both must outlive the writing, and this thread leaves them alone once writeValue is called.
    auto generator = [&]() -> std::optional<model::ValueRef> {
      if (produced >= kOutput) return std::nullopt;
      const std::string line = "{\"id\": " + std::to_string(lines++) + ", \"text\": \"caf\xC3\xA9 and some words\"}";
      // The extra byte is the newline that LinesWriter adds. The first line has 41 bytes and
      // counts as 42, so produced matches the bytes written.
      produced += static_cast<std::int64_t>(line.size()) + 1;
      return model::StringValue::fromUtf8(line);
    };
    const model::ValueRef value = makeRef<const model::IteratorArrayValue>(
        makeRef<model::FunctionIterator<model::ValueRef, decltype(generator)>>(generator));
    writer->writeValue(value, *context);
    // The cast to the pipe's own stream type is needed for its high-water mark, read below.
    auto source = refCast<module::PipeInputStream>(std::get<Ref<core::InputStream>>(writer->result()));
    context->close();
    std::vector<std::uint8_t> chunk(65536);
    total = 0;
    std::int64_t reads = 0;
    for (std::int64_t n; (n = source->read(chunk)) > 0;) {
      total += n;
      // Each sample opens a file in /proc, so only every 256th read takes one. If every read
      // filled its 64 KiB chunk, 50 MB would take 763 reads and give two samples; shorter reads
      // give more.
      if (++reads % 256 == 0) peak = std::max(peak, currentRssKiB());
    }
    highWater = source->pipe().highWaterMark();
    // Comes after the result is read to its end and before the variables the generator refers to
    // leave scope.
    model::DefaultTaskSchedulerService::shutdownAll();
  }
  // Total holds the last iteration's bytes only. Multiplying is right because every iteration
  // generates the same lines.
  state.SetBytesProcessed(state.iterations() * total);
  state.counters["output_MB"] = static_cast<double>(total) / 1e6;
  state.counters["pipe_high_water_KiB"] = highWater / 1024.0;
  state.counters["rss_increase_MiB"] = static_cast<double>(peak - baseline) / 1024.0;
}

// Real time is used because the writing happens on another thread, whose work this thread's CPU
// time would leave out.
BENCHMARK(BM_DeferredWrite50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
