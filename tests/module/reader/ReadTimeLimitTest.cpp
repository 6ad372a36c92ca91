// Every reader polls the run's time limit inside its own loops: an input of any shape (one long
// string, one huge element, a great many columns) read under a small limit fails with the time-limit
// error while it is read, not once the read is over, also where a function's argument takes the
// whole value (the document held and its values made before the function runs). The limit is a service whose clock is its own
// checks, so nothing here depends on the machine's speed: spent at the 8th check, it fails a read of
// 64 strides of the poll that polls as it goes, never one that polls only after its loop (nothing
// else in the run asks it that often), and a streamed input then still has most of its bytes unread.
// How soon after a real limit a read ends is measured by bench/BoundedReadBench.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"
#include "module/core/xml/utils/XmlEscapeUtils.h"
#include "module/reader/TimeLimitPoll.h"
#include "parser/location/Location.h"
#include "platform/charset/Charset.h"
#include "runtime/ScriptingBindings.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ModuleComponents.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/HostResolverStub.h"
#include "support/TestStreams.h"

namespace corvane::module {
namespace {

constexpr std::size_t kInputBytes = 64 * static_cast<std::size_t>(TimeLimitPoll::kStride);
constexpr int kBudget = 8;

std::string repeated(const std::string& open, const std::string& unit, const std::string& close, std::size_t size) {
  std::string s = open;
  s.reserve(size + open.size() + close.size() + unit.size());
  while (s.size() < size) s += unit;
  return s + close;
}

struct Shape {
  const char* name;
  const char* mimeType;
  const char* expression;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all{
      {"json long string", "application/json", "sizeOf(payload.a)",
       [](std::size_t n) { return repeated("{\"a\": \"", "abcdefgh", "\"}", n); }},
      {"json string of escapes", "application/json", "sizeOf(payload.a)",
       [](std::size_t n) { return repeated("{\"a\": \"", "ab\\n\\u00e9gh", "\"}", n); }},
      {"json long name", "application/json", "sizeOf(payload)",
       [](std::size_t n) { return repeated("{\"", "abcdefgh", "\": 1}", n); }},
      {"json huge array", "application/json", "sizeOf(payload)",
       [](std::size_t n) { return repeated("[", "12345678,", "0]", n); }},
      {"json huge object", "application/json", "sizeOf(payload)",
       [](std::size_t n) {
         std::string s = "{";
         for (std::size_t i = 0; s.size() < n; ++i) s += "\"k" + std::to_string(i) + "\": 1,";
         return s + "\"z\": 0}";
       }},
      {"csv many columns", "application/csv", "sizeOf(payload[0])",
       [](std::size_t n) {
         std::string header, row;
         for (std::size_t i = 0; header.size() < n / 2; ++i) {
           header += "c" + std::to_string(i) + ",";
           row += "1,";
         }
         return header + "z\n" + row + "0\n";
       }},
      {"csv long field", "application/csv", "sizeOf(payload[0].a)",
       [](std::size_t n) { return repeated("a\n\"", "abcdefgh", "\"\n", n); }},
      {"xml long text", "application/xml", "sizeOf(payload.a)",
       [](std::size_t n) { return repeated("<a>", "abcdefgh", "</a>", n); }},
      {"xml huge element", "application/xml", "sizeOf(payload.a)",
       [](std::size_t n) { return repeated("<a>", "<b>1</b>", "</a>", n); }},
      {"xml text of references", "application/xml", "sizeOf(payload.a)",
       [](std::size_t n) { return repeated("<a>", "ab&amp;\xC3\xA9&#65;", "</a>", n); }},
      {"text long line", "text/plain", "sizeOf(payload)",
       [](std::size_t n) { return repeated("", "abcdefgh", "", n); }},
      {"urlencoded long value", "application/x-www-form-urlencoded", "sizeOf(payload.a)",
       [](std::size_t n) { return repeated("a=", "abc%20def", "", n); }},
      {"properties many lines", "text/x-host-properties", "sizeOf(payload)",
       [](std::size_t n) {
         std::string s;
         for (std::size_t i = 0; s.size() < n; ++i) s += "k" + std::to_string(i) + "=v\n";
         return s;
       }},
      {"multipart many parts", "multipart/form-data; boundary=b", "sizeOf(payload.parts)",
       [](std::size_t n) {
         std::string s;
         for (std::size_t i = 0; s.size() < n; ++i) {
           s += "--b\r\nContent-Disposition: form-data; name=\"p" + std::to_string(i) + "\"\r\n\r\nv\r\n";
         }
         return s + "--b--\r\n";
       }},
  };
  return all;
}

// A source handing out its bytes 64 KiB a read; how many it handed out may be asked on any thread.
class CountedSource final : public core::InputStream {
 public:
  explicit CountedSource(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  int read() override {
    std::uint8_t b;
    return read(std::span<std::uint8_t>(&b, 1)) < 0 ? -1 : b;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    const std::size_t at = taken_.load();
    if (into.empty()) return 0;
    if (at >= bytes_->size()) return -1;
    const std::size_t n = std::min({into.size(), std::size_t{65536}, bytes_->size() - at});
    std::memcpy(into.data(), bytes_->data() + at, n);
    taken_.store(at + n);
    return static_cast<std::int64_t>(n);
  }
  void close() override {}
  std::size_t taken() const noexcept { return taken_.load(); }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::atomic<std::size_t> taken_{0};
};

// A time limit whose clock is its checks: spent at the kBudget-th, which fails with the time-out, as
// does every later one. Notes how many bytes the source had handed out at the first failure.
class PolledLimit final : public model::CpuLimitService {
 public:
  explicit PolledLimit(const CountedSource* source) : source_(source) {}
  void check(const parser::Location*) override { tick(); }
  void check(const parser::Location*, std::int64_t) override { tick(); }
  void executionEnded(const parser::AstNode*, model::EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, model::EvaluationContext&) override {}
  std::atomic<std::int64_t> takenAtTimeOut{-1};

 private:
  void tick() {
    const int n = checks_.fetch_add(1) + 1;
    if (n < kBudget) return;
    std::int64_t none = -1;
    if (source_) takenAtTimeOut.compare_exchange_strong(none, static_cast<std::int64_t>(source_->taken()));
    throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), n, kBudget);
  }

  const CountedSource* source_;
  std::atomic<int> checks_{0};
};

class ReadTimeLimitTest : public ::testing::TestWithParam<std::tuple<std::size_t, bool, bool>> {
 protected:
  std::shared_ptr<testing::HostResolverStub> host = std::make_shared<testing::HostResolverStub>();
  std::shared_ptr<const runtime::SimpleModuleComponentsFactory> factory =
      std::make_shared<runtime::SimpleModuleComponentsFactory>(host);
  runtime::DefaultCorvaneScriptingEngine engine{factory};
};

TEST_P(ReadTimeLimitTest, ALargeInputFailsWhileItIsRead) {
  const auto [index, streamed, throughFunction] = GetParam();
  const Shape& shape = shapes()[index];
  SCOPED_TRACE(std::string(shape.name) + (streamed ? ", streamed" : ", in memory") +
               (throughFunction ? ", through a function" : ""));
  const std::string text = shape.make(kInputBytes);
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  // Through a function the whole input is read first (the engine streams only what a selection reads).
  const std::string expression = throughFunction ? std::string("log(") + shape.expression + ")" : shape.expression;
  const auto script = engine.compileWith(runtime::CompilationConfig::ofScript(
      std::string("%cv 2.0\noutput application/json\n---\n") + expression, {"payload"}));
  const Ref<CountedSource> source = streamed ? makeRef<CountedSource>(bytes) : nullptr;
  runtime::BindingValue::Content content = bytes;
  if (source) content = Ref<core::InputStream>(source);
  runtime::ScriptingBindings bindings;
  bindings.addBinding("payload", runtime::BindingValue(content, std::string(shape.mimeType), {}, platform::Charset::utf8()));
  // The run takes the limit of its caller's services.
  const auto limit = makeRef<PolledLimit>(source.get());
  const auto caller = model::ServiceManager::apply(makeRef<model::UserDefinedServicesProvider>(
      model::UserDefinedServicesProvider::Services{model::UserDefinedServicesProvider::entry<model::CpuLimitService>(limit)}));
  try {
    runtime::CorvaneResult result = script->write(bindings, *caller);
    ADD_FAILURE() << "the run answered " << testing::readText(*result.stream);
  } catch (const core::ExecutionTimeOutException&) {
  }
  if (streamed) {
    EXPECT_GT(limit->takenAtTimeOut.load(), 0);
    EXPECT_LT(limit->takenAtTimeOut.load(), static_cast<std::int64_t>(bytes->size() / 2)) << "of " << bytes->size() << " bytes";
  }
}

TEST(XmlTextTimeLimitTest, ALongTextIsMadeUnderTheLimit) {
  // The text of an element read whole (after the pass that found it, which counted its bytes): its
  // references replaced and its value made a piece at a time, each counted.
  const std::string ascii = repeated("", "abcdefgh", "", kInputBytes);
  const std::string wide = repeated("", "ab\xC3\xA9", "", kInputBytes);
  const std::string references = repeated("", "ab&amp;&#233;", "", kInputBytes);
  const std::function<void(XmlValueMaker&)> makes[] = {
      [&](XmlValueMaker& make) { make.string(ascii, false); },
      [&](XmlValueMaker& make) { make.string(wide, false); },
      [&](XmlValueMaker& make) { make.string(wide, true); },
      [&](XmlValueMaker& make) {
        XmlEscapeUtils::unescapeXml(references, XmlEscapeUtils::Lines::Text, &make.timeLimit());
      },
  };
  for (std::size_t i = 0; i < std::size(makes); ++i) {
    XmlValueMaker make(true);
    make.limitTimeBy(TimeLimitPoll(makeRef<PolledLimit>(nullptr)));
    EXPECT_THROW(makes[i](make), core::ExecutionTimeOutException) << "making " << i;
  }
}

TEST(CountedDecodingTest, APieceAtATimeGivesTheTextOfOneDecoding) {
  // Pieces end four strides apart: sequences cut there, malformed runs longer than a piece, a
  // sequence cut off at the end; then more of them under a limit spent at its 8th check.
  const std::size_t piece = 4 * static_cast<std::size_t>(TimeLimitPoll::kStride);
  std::string utf8 = repeated("", "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "", 3 * piece);
  utf8.insert(piece - 1, "\xF0\x9F\x98");
  utf8.insert(2 * piece - 2, std::string(piece + 5, '\x80'));
  utf8 += "\xE2\x82";
  const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
  const std::string more = repeated("", utf8, "", kInputBytes);
  const std::vector<std::uint8_t> moreBytes(more.begin(), more.end());
  for (const char* name : {"UTF-8", "windows-1252", "UTF-16LE", "Shift_JIS", "ISO-2022-JP"}) {
    const platform::Charset& charset = *platform::Charset::forName(name);
    TimeLimitPoll none;
    EXPECT_TRUE(decodeCounted(charset, bytes, none) == charset.decode(bytes)) << name;
    TimeLimitPoll spent(makeRef<PolledLimit>(nullptr));
    EXPECT_THROW(decodeCounted(charset, moreBytes, spent), core::ExecutionTimeOutException) << name;
  }
  TimeLimitPoll none;
  EXPECT_TRUE(utf16Counted(utf8, none) == platform::Charset::utf8().decode(bytes));
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ReadTimeLimitTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 14), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool, bool>>& info) {
                           std::string name = shapes()[std::get<0>(info.param)].name;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name + (std::get<1>(info.param) ? "_streamed" : "_in_memory") +
                                  (std::get<2>(info.param) ? "_through_a_function" : "");
                         });

}  // namespace
}  // namespace corvane::module
