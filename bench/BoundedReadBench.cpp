// Hostile inputs through the C interface, as a host that serves uploaded data runs them: the figures
// of time and memory a host can promise. Each case generates its input in memory and runs one
// script over it, once (the figures are those of one whole run):
//   - multipart bodies nested level by level (each part a multipart/mixed of its own boundary),
//     with and without a time limit;
//   - an XML start tag of 20,000 and of 200,000 attributes, in memory and streamed, side by side (how
//     time and memory grow with the attributes);
//   - inputs of one shape each (one long string, one huge element, a million columns, ...) in
//     every format under "timeOut" 500 and 10, also read into a function's argument (the whole
//     document read, not streamed): how long the run took against its limit;
//   - a script whose type check walks a chain of 4,000, 8,000 and 16,000 type aliases, without a
//     limit and under "timeOut" 20: the check polls the limit as it walks, so the limited run ends
//     soon after the limit at every size (timed_out counts the compilation's time-out too).
// CORVANE_BOUNDED_MIB sets the size of the inputs of one shape (default 64 MiB).
// Counters: ms (the run's wall time), peak_rss_MiB (the process's peak resident set during the run),
// input_KiB, timed_out (1 when the run failed with the time-limit error), took_ms (the run's own time at
// its time-out, as the error tells it), limit_ratio (ms / limit);
// host_ms (the same call with a script that reads nothing: the inputs object decoded, the run set up
// and closed) and read_limit_ratio ((ms - host_ms) / limit: the engine's own overrun).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "EngineHost.h"

namespace {

using namespace corvane;

constexpr const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                            std::uint8_t(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A multipart/form-data body whose one part is a multipart/mixed of its own boundary, and so on
// for `levels` levels, the innermost part a line of text.
std::string nestedMultipart(int levels) {
  std::string body;
  for (int i = 1; i <= levels; ++i) {
    const std::string type = i < levels ? "multipart/mixed; boundary=B" + std::to_string(i + 1) : "text/plain";
    body += "--B" + std::to_string(i) + "\r\nContent-Disposition: form-data; name=\"p" + std::to_string(i) +
            "\"\r\nContent-Type: " + type + "\r\n\r\n";
  }
  body += "leaf";
  for (int i = levels; i >= 1; --i) body += "\r\n--B" + std::to_string(i) + "--";
  return body + "\r\n";
}

struct Outcome {
  double ms = 0;
  long peakKiB = 0;
  bool success = false;
  bool timedOut = false;
  double tookMs = 0;  // the run's own time at its time-out, as its error tells it
  std::string answer;
};

// One run of the script over the input, held in the inputs object (in memory) or streamed through
// the read callback; `timeOut` < 0 sets no limit.
Outcome runOnce(const std::string& script, const std::string& input, const std::string& mimeType, std::int64_t timeOut,
                bool streamed) {
  bench::Host& h = bench::host();
  std::string inputs = "{";
  if (timeOut >= 0) inputs += "\"timeOut\": " + std::to_string(timeOut);
  if (!streamed) {
    if (timeOut >= 0) inputs += ", ";
    inputs += "\"payload\": {\"content\": \"" + base64(input) + "\", \"mimeType\": \"" + mimeType + "\"}";
  }
  inputs += "}";
  struct Streams {
    const std::string* in;
    std::size_t at;
  } streams{&input, 0};
  bench::resetPeakRss();
  const auto start = std::chrono::steady_clock::now();
  char* answer = streamed ? run_script_input_output_callback_engine(
                                h.thread, h.engine, script.c_str(), inputs.c_str(), "payload", mimeType.c_str(), nullptr,
                                [](void* user, std::uint8_t* buffer, std::int32_t capacity) -> std::int32_t {
                                  auto* s = static_cast<Streams*>(user);
                                  const std::size_t n = std::min<std::size_t>(capacity, s->in->size() - s->at);
                                  std::memcpy(buffer, s->in->data() + s->at, n);
                                  s->at += n;
                                  return static_cast<std::int32_t>(n);
                                },
                                [](void*, const std::uint8_t*, std::int32_t) { return 0; }, &streams)
                          : run_script_engine(h.thread, h.engine, script.c_str(), inputs.c_str());
  Outcome out;
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  out.peakKiB = bench::peakRssKiB();
  out.answer = answer != nullptr ? std::string(answer) : std::string();
  free_cstring(h.thread, answer);
  out.success = out.answer.find("\"success\":true") != std::string::npos;
  const std::size_t took = out.answer.find("Execution took: ");
  out.timedOut = took != std::string::npos;
  if (out.timedOut) out.tookMs = std::atof(out.answer.c_str() + took + std::strlen("Execution took: "));
  return out;
}

// The host's own share of a run over the input: the same call with a script that reads nothing
// (the inputs object parsed and decoded, the engine's run set up and closed).
double baseMs(const std::string& input, const std::string& mimeType, bool streamed) {
  return runOnce("%cv 2.0\noutput application/json\n---\n1", input, mimeType, -1, streamed).ms;
}

void report(benchmark::State& state, const Outcome& out, const std::string& input, std::int64_t timeOut,
            double base = 0) {
  state.SetIterationTime(out.ms / 1000.0);
  state.counters["ms"] = out.ms;
  if (base > 0) {
    state.counters["host_ms"] = base;
    if (timeOut > 0) state.counters["read_limit_ratio"] = (out.ms - base) / static_cast<double>(timeOut);
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(out.peakKiB) / 1024.0;
  state.counters["input_KiB"] = static_cast<double>(input.size()) / 1024.0;
  state.counters["timed_out"] = out.timedOut ? 1 : 0;
  if (out.timedOut) state.counters["took_ms"] = out.tookMs;
  if (timeOut > 0) state.counters["limit_ratio"] = out.ms / static_cast<double>(timeOut);
  if (!out.success && !out.timedOut) state.SetLabel(out.answer.substr(0, 300));
}

const std::string kWhole = "%cv 2.0\noutput application/json\n---\n";

// The nested body read whole: every level's content is read to reach the next.
void BM_NestedMultipart(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  const std::int64_t timeOut = state.range(1);
  const std::string input = nestedMultipart(levels);
  Outcome out;
  const std::string type = "multipart/form-data; boundary=B1";
  const double base = baseMs(input, type, false);
  for (auto _ : state) out = runOnce(kWhole + "payload", input, type, timeOut, false);
  report(state, out, input, timeOut, base);
}

void BM_XmlAttributes(benchmark::State& state) {
  std::string input = "<a";
  for (std::int64_t i = 0; i < state.range(0); ++i) input += " n" + std::to_string(i) + "=\"1\"";
  input += "/>";
  Outcome out;
  for (auto _ : state) out = runOnce(kWhole + "sizeOf(payload.a.@)", input, "application/xml", -1, state.range(1) != 0);
  report(state, out, input, -1);
}

// An input of one shape under a limit: (format, shape, script, input maker).
struct Shape {
  const char* name;
  const char* mimeType;
  const char* expression;
  std::function<std::string(std::size_t)> make;
};

std::string repeated(const std::string& open, const std::string& unit, const std::string& close, std::size_t size) {
  std::string s = open;
  s.reserve(size + open.size() + close.size() + unit.size());
  while (s.size() < size) s += unit;
  return s + close;
}

const Shape kShapes[] = {
    {"json/long-string", "application/json", "sizeOf(payload.a)",
     [](std::size_t n) { return repeated("{\"a\": \"", "abcdefgh", "\"}", n); }},
    {"json/long-string-escapes", "application/json", "sizeOf(payload.a)",
     [](std::size_t n) { return repeated("{\"a\": \"", "ab\\n\\u00e9gh", "\"}", n); }},
    {"json/huge-array", "application/json", "sizeOf(payload)",
     [](std::size_t n) { return repeated("[", "12345678,", "0]", n); }},
    {"json/huge-object", "application/json", "sizeOf(payload)",
     [](std::size_t n) {
       std::string s = "{";
       for (std::size_t i = 0; s.size() < n; ++i) s += "\"k" + std::to_string(i) + "\": 1,";
       return s + "\"z\": 0}";
     }},
    {"csv/million-columns", "application/csv", "sizeOf(payload[0])",
     [](std::size_t n) {
       std::string header, row;
       for (std::size_t i = 0; header.size() < n / 2; ++i) {
         header += "c" + std::to_string(i) + ",";
         row += "1,";
       }
       return header + "z\n" + row + "0\n";
     }},
    {"csv/long-field", "application/csv", "sizeOf(payload[0].a)",
     [](std::size_t n) { return repeated("a\n\"", "abcdefgh", "\"\n", n); }},
    {"xml/long-text", "application/xml", "sizeOf(payload.a)",
     [](std::size_t n) { return repeated("<a>", "abcdefgh", "</a>", n); }},
    {"xml/huge-element", "application/xml", "sizeOf(payload.a)",
     [](std::size_t n) { return repeated("<a>", "<b>1</b>", "</a>", n); }},
    {"xml/long-attribute", "application/xml", "sizeOf(payload.a.@x)",
     [](std::size_t n) { return repeated("<a x=\"", "abcdefgh", "\"/>", n); }},
    {"text/long-line", "text/plain", "sizeOf(payload)",
     [](std::size_t n) { return repeated("", "abcdefgh", "", n); }},
    {"urlencoded/long-value", "application/x-www-form-urlencoded", "sizeOf(payload.a)",
     [](std::size_t n) { return repeated("a=", "abc%20def", "", n); }},
    {"properties/many-lines", "text/x-host-properties", "sizeOf(payload)",
     [](std::size_t n) {
       std::string s;
       for (std::size_t i = 0; s.size() < n; ++i) s += "k" + std::to_string(i) + "=v\n";
       return s;
     }},
    {"multipart/many-parts", "multipart/form-data; boundary=b", "sizeOf(payload.parts)",
     [](std::size_t n) {
       std::string s;
       for (std::size_t i = 0; s.size() < n; ++i) s += "--b\r\nContent-Disposition: form-data; name=\"p" + std::to_string(i) + "\"\r\n\r\nv\r\n";
       return s + "--b--\r\n";
     }},
    {"multipart/long-preamble", "multipart/form-data; boundary=b", "sizeOf(payload.parts)",
     [](std::size_t n) { return repeated("", "preamble line\r\n", "--b\r\n\r\nv\r\n--b--\r\n", n); }},
    {"cv/huge-array", "application/cv", "sizeOf(payload)",
     [](std::size_t n) { return repeated("[", "12345678,", "0]", n); }},
    {"cv/long-string", "application/cv", "sizeOf(payload.a)",
     [](std::size_t n) { return repeated("{a: \"", "abcdefgh", "\"}", n); }},
    {"json/long-string-through-a-function", "application/json", "log(sizeOf(payload.a))",
     [](std::size_t n) { return repeated("{\"a\": \"", "abcdefgh", "\"}", n); }},
    {"json/long-name-through-a-function", "application/json", "log(sizeOf(payload))",
     [](std::size_t n) { return repeated("{\"", "abcdefgh", "\": 1}", n); }},
    {"json/huge-array-through-a-function", "application/json", "log(sizeOf(payload))",
     [](std::size_t n) { return repeated("[", "12345678,", "0]", n); }},
    {"xml/long-text-through-a-function", "application/xml", "log(sizeOf(payload.a))",
     [](std::size_t n) { return repeated("<a>", "abcdefgh", "</a>", n); }},
    {"xml/huge-element-through-a-function", "application/xml", "log(sizeOf(payload.a))",
     [](std::size_t n) { return repeated("<a>", "<b>1</b>", "</a>", n); }},
    {"xml/text-of-references-through-a-function", "application/xml", "log(sizeOf(payload.a))",
     [](std::size_t n) { return repeated("<a>", "ab&amp;\xC3\xA9&#65;", "</a>", n); }},
};

// range(0): the shape; range(1): the input's size in MiB; range(2): 1 to stream it through the read callback;
// range(3): the limit in ms.
void BM_UnderTimeLimit(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  const std::string input = shape.make(static_cast<std::size_t>(state.range(1)) << 20);
  const std::int64_t timeOut = state.range(3);
  Outcome out;
  const double base = baseMs(input, shape.mimeType, state.range(2) != 0);
  for (auto _ : state) out = runOnce(kWhole + shape.expression, input, shape.mimeType, timeOut, state.range(2) != 0);
  state.SetLabel(std::string(shape.name) + (state.range(2) != 0 ? " streamed" : " in memory"));
  report(state, out, input, timeOut, base);
}

// type A0 = String, type Ai = A(i-1) up to N, and a value of the last (input_KiB: the script's size).
void BM_AliasChainUnderTimeLimit(benchmark::State& state) {
  const std::int64_t aliases = state.range(0);
  const std::int64_t timeOut = state.range(1);
  std::string script = "%cv 2.0\noutput application/json\ntype A0 = String\n";
  for (std::int64_t i = 1; i < aliases; ++i) script += "type A" + std::to_string(i) + " = A" + std::to_string(i - 1) + "\n";
  script += "var x: A" + std::to_string(aliases - 1) + " = \"s\"\n---\nx";
  const std::string inputs = timeOut >= 0 ? "{\"timeOut\": " + std::to_string(timeOut) + "}" : "{}";
  bench::Host& h = bench::host();
  Outcome out;
  for (auto _ : state) {
    bench::resetPeakRss();
    const auto start = std::chrono::steady_clock::now();
    char* answer = run_script_engine(h.thread, h.engine, script.c_str(), inputs.c_str());
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    out.peakKiB = bench::peakRssKiB();
    out.answer = answer != nullptr ? std::string(answer) : std::string();
    free_cstring(h.thread, answer);
  }
  out.success = out.answer.find("\"success\":true") != std::string::npos;
  out.timedOut = out.answer.find("Parsing took: ") != std::string::npos;
  report(state, out, script, timeOut);
}

void shapes(benchmark::internal::Benchmark* b) {
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(kShapes)); ++i) {
    const std::string name = kShapes[i].name;
    const std::int64_t mib = std::stoll(bench::envOr("CORVANE_BOUNDED_MIB", "64"));
    for (const std::int64_t limit : {500, 10}) {
      b->Args({i, mib, 0, limit});
      b->Args({i, mib, 1, limit});
    }
  }
}

}  // namespace

BENCHMARK(BM_NestedMultipart)
    ->Args({200, -1})
    ->Args({255, -1})
    ->Args({800, -1})
    ->Args({1600, -1})
    ->Args({800, 1000})
    ->Args({1600, 1000})
    ->Args({10000, -1})
    ->Args({100000, 1000})
    ->Args({100000, 300})
    ->Args({100000, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_XmlAttributes)
    ->Args({20000, 0})
    ->Args({200000, 0})
    ->Args({20000, 1})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_AliasChainUnderTimeLimit)
    ->Args({4000, -1})
    ->Args({8000, -1})
    ->Args({16000, -1})
    ->Args({4000, 20})
    ->Args({8000, 20})
    ->Args({16000, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_UnderTimeLimit)->Apply(shapes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
