// Every reader polls the run's time limit inside its own loops: an input of any shape (one long
// string, one huge element, a million columns) read under a small limit fails with the time-limit
// error soon after the limit, not once the read is over. The bound asserted is generous (the
// machine may be loaded; bench/BoundedReadBench.cpp gives the figures): the limited run must end
// in well under half the time the same read takes without a limit.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "parser/exception/ParseException.h"
#include "platform/charset/Charset.h"
#include "runtime/ScriptingBindings.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ModuleComponents.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/HostResolverStub.h"
#include "support/TestStreams.h"

namespace corvane::module {
namespace {

constexpr std::int64_t kLimitMillis = 10;
// The least time a read must take without a limit for the bound to say anything.
constexpr double kLeastWholeMillis = 6.0 * kLimitMillis;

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
  std::size_t megabytes;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all{
      {"json long string", "application/json", "sizeOf(payload.a)", 32,
       [](std::size_t n) { return repeated("{\"a\": \"", "abcdefgh", "\"}", n); }},
      {"json string of escapes", "application/json", "sizeOf(payload.a)", 16,
       [](std::size_t n) { return repeated("{\"a\": \"", "ab\\n\\u00e9gh", "\"}", n); }},
      {"json huge array", "application/json", "sizeOf(payload)", 8,
       [](std::size_t n) { return repeated("[", "12345678,", "0]", n); }},
      {"json huge object", "application/json", "sizeOf(payload)", 8,
       [](std::size_t n) {
         std::string s = "{";
         for (std::size_t i = 0; s.size() < n; ++i) s += "\"k" + std::to_string(i) + "\": 1,";
         return s + "\"z\": 0}";
       }},
      {"csv million columns", "application/csv", "sizeOf(payload[0])", 8,
       [](std::size_t n) {
         std::string header, row;
         for (std::size_t i = 0; header.size() < n / 2; ++i) {
           header += "c" + std::to_string(i) + ",";
           row += "1,";
         }
         return header + "z\n" + row + "0\n";
       }},
      {"csv long field", "application/csv", "sizeOf(payload[0].a)", 48,
       [](std::size_t n) { return repeated("a\n\"", "abcdefgh", "\"\n", n); }},
      {"xml long text", "application/xml", "sizeOf(payload.a)", 4,
       [](std::size_t n) { return repeated("<a>", "abcdefgh", "</a>", n); }},
      {"xml huge element", "application/xml", "sizeOf(payload.a)", 8,
       [](std::size_t n) { return repeated("<a>", "<b>1</b>", "</a>", n); }},
      {"text long line", "text/plain", "sizeOf(payload)", 64,
       [](std::size_t n) { return repeated("", "abcdefgh", "", n); }},
      {"urlencoded long value", "application/x-www-form-urlencoded", "sizeOf(payload.a)", 16,
       [](std::size_t n) { return repeated("a=", "abc%20def", "", n); }},
      {"properties many lines", "text/x-host-properties", "sizeOf(payload)", 8,
       [](std::size_t n) {
         std::string s;
         for (std::size_t i = 0; s.size() < n; ++i) s += "k" + std::to_string(i) + "=v\n";
         return s;
       }},
      {"multipart many parts", "multipart/form-data; boundary=b", "sizeOf(payload.parts)", 2,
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

class ReadTimeLimitTest : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {
 protected:
  std::shared_ptr<testing::HostResolverStub> host = std::make_shared<testing::HostResolverStub>();
  std::shared_ptr<const runtime::SimpleModuleComponentsFactory> factory =
      std::make_shared<runtime::SimpleModuleComponentsFactory>(host);
  runtime::DefaultCorvaneScriptingEngine engine{factory};

  struct Outcome {
    double millis;
    bool timedOut;
  };

  // One run of the script over the input, in memory or streamed, with the limit (-1 for none).
  Outcome run(const Shape& shape, const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, bool streamed,
              std::int64_t limit) {
    runtime::CompilationConfig config = runtime::CompilationConfig::ofScript(
        std::string("%cv 2.0\noutput application/json\n---\n") + shape.expression, {"payload"});
    config.maxTime = limit;
    // The compilation counts against the limit too: on a loaded machine it is tried again.
    std::shared_ptr<const runtime::CompiledCorvaneScript> script;
    for (int attempt = 0; !script; ++attempt) {
      try {
        script = engine.compileWith(config);
      } catch (const parser::ParseException&) {
        if (attempt == 9) throw;
      }
    }
    runtime::BindingValue::Content content = bytes;
    if (streamed) content = Ref<core::InputStream>(makeRef<testing::ChunkedSource>(*bytes, 65536));
    runtime::ScriptingBindings bindings;
    bindings.addBinding("payload", runtime::BindingValue(content, std::string(shape.mimeType), {}, platform::Charset::utf8()));
    const auto started = std::chrono::steady_clock::now();
    bool timedOut = false;
    try {
      runtime::CorvaneResult result = script->writeCVResult(bindings);
      (void)testing::readText(*result.stream);
    } catch (const core::ExecutionTimeOutException&) {
      timedOut = true;
    }
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(), timedOut};
  }
};

TEST_P(ReadTimeLimitTest, ALargeInputFailsSoonAfterTheLimit) {
  const auto [index, streamed] = GetParam();
  const Shape& shape = shapes()[index];
  SCOPED_TRACE(std::string(shape.name) + (streamed ? ", streamed" : ", in memory"));
  // The input must take a while to read for the bound to say anything: on a fast or quiet machine
  // it is made twice as large (up to four times). Both runs are timed on a machine that other tests
  // load: a pair that misses the bound is timed again, up to three times; the last pair is checked.
  std::size_t megabytes = shape.megabytes;
  Outcome whole{};
  Outcome limited{};
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string text = shape.make(megabytes << 20);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    whole = run(shape, bytes, streamed, -1);
    ASSERT_FALSE(whole.timedOut);
    if (whole.millis <= kLeastWholeMillis) {
      if (megabytes < 4 * shape.megabytes) megabytes *= 2;
      continue;
    }
    limited = run(shape, bytes, streamed, kLimitMillis);
    if (limited.timedOut && limited.millis < whole.millis / 2) break;
  }
  // The input must take a while to read for the bound to say anything.
  ASSERT_GT(whole.millis, kLeastWholeMillis) << "the read took " << whole.millis << " ms";
  EXPECT_TRUE(limited.timedOut);
  EXPECT_LT(limited.millis, whole.millis / 2) << "limited " << limited.millis << " ms, whole " << whole.millis << " ms";
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ReadTimeLimitTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 12), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& info) {
                           std::string name = shapes()[std::get<0>(info.param)].name;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name + (std::get<1>(info.param) ? "_streamed" : "_in_memory");
                         });

}  // namespace
}  // namespace corvane::module
