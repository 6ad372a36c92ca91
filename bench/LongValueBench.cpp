// corvane-run reading one long value as a whole process, from a file and from standard input (a
// pipe), at 4, 16 and 32 MiB side by side: how the time grows with the value. XML's text (plain,
// of references and characters, of UTF-8), an attribute's value (plain, of ">"), CDATA, a comment,
// a processing instruction, a prologue of many comments, and a text after a DOCTYPE (the libxml2
// path); the long values of the other formats (a JSON and a cv string, a plain text, a binary, a
// multipart part); and a properties text of many lines.
//   ms (manual time)  the process's wall time, from its start to its exit
//   peak_MiB          the process's peak resident set
// corvane-run is the one beside this program's build (CORVANE_RUN overrides it, e.g. another
// tree's, for figures before and after a change); CORVANE_LONG_VALUE_MIB sets the sizes (default
// "4,16,32").
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// One shape: its name, the input's media type, the script's directive and body, and the input's
// opening, repeated unit and close.
struct Shape {
  const char* name;
  const char* mimeType;
  const char* directive;
  const char* body;
  const char* open;
  const char* unit;
  const char* close;
};

const Shape kShapes[] = {
    {"xml/text", "application/xml", "", "sizeOf(payload.a)", "<a>", "abcdefgh", "</a>"},
    {"xml/text-of-references", "application/xml", "", "sizeOf(payload.a)", "<a>", "ab&amp;\xC3\xA9&#65;", "</a>"},
    {"xml/utf8-text", "application/xml", "", "sizeOf(payload.a)", "<a>", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "</a>"},
    {"xml/attribute", "application/xml", "input payload application/xml maxAttributeSize=100000000\n",
     "sizeOf(payload.a.@b)", "<a b=\"", "abcdefgh", "\"/>"},
    {"xml/attribute-of-gt", "application/xml", "input payload application/xml maxAttributeSize=100000000\n",
     "sizeOf(payload.a.@b)", "<a b=\"", "abcdefg>", "\"/>"},
    {"xml/cdata", "application/xml", "", "sizeOf(payload.a)", "<a><![CDATA[", "abcdefgh", "]]></a>"},
    {"xml/comment", "application/xml", "", "sizeOf(payload.a)", "<a><!--", "abcdefgh", "-->y</a>"},
    {"xml/instruction", "application/xml", "", "sizeOf(payload.a)", "<a><?p ", "abcdefgh", "?>y</a>"},
    {"xml/prologue-of-comments", "application/xml", "", "sizeOf(payload.a)", "", "<!--a>-->", "<a>y</a>"},
    {"xml/doctype-text", "application/xml", "", "sizeOf(payload.a)", "<!DOCTYPE a><a>", "abcdefgh", "</a>"},
    {"json/string", "application/json", "", "sizeOf(payload.a)", "{\"a\": \"", "abcdefgh", "\"}"},
    {"cv/string", "application/cv", "", "sizeOf(payload.a)", "{a: \"", "abcdefgh", "\"}"},
    {"text/line", "text/plain", "", "sizeOf(payload)", "", "abcdefgh", ""},
    {"binary/bytes", "application/octet-stream", "", "sizeOf(payload)", "", "abcdefgh", ""},
    {"multipart/part", "multipart/form-data; boundary=b", "", "sizeOf(payload.parts.a.content)",
     "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n", "abcdefgh", "\r\n--b--\r\n"},
    {"properties/lines", "text/x-host-properties", "", "sizeOf(payload)", "", nullptr, ""},
};

std::string inputOf(const Shape& shape, std::size_t bytes) {
  std::string text = shape.open;
  text.reserve(bytes + 64);
  if (shape.unit) {
    while (text.size() < bytes) text += shape.unit;
  } else {
    for (std::size_t i = 0; text.size() < bytes; ++i) text += "k" + std::to_string(i) + "=v\n";
  }
  return text + shape.close;
}

using corvane::bench::corvaneRun;
using corvane::bench::runFed;
using corvane::bench::timeRuns;

// range(0): the shape; range(1): the input's size in MiB; range(2): 1 to pipe it to standard input.
void LongValue(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  const Shape& shape = kShapes[state.range(0)];
  const bool piped = state.range(2) != 0;
  const std::string input = inputOf(shape, static_cast<std::size_t>(state.range(1)) << 20);
  const std::string base = "/tmp/corvane_long_value_" + std::to_string(getpid());
  const std::string script = base + ".cvl";
  const std::string file = base + ".input";
  std::ofstream(script, std::ios::binary) << "%cv 2.0\n"
                                          << shape.directive << "output application/json\n---\n"
                                          << shape.body << "\n";
  if (!piped) std::ofstream(file, std::ios::binary) << input;
  const std::vector<std::string> arguments{"-t", std::string("payload=") + shape.mimeType, script,
                                           piped ? std::string("payload=-") : "payload=" + file};
  timeRuns(state, [&] { return runFed(corvaneRun(), arguments, piped ? &input : nullptr); });
  std::remove(script.c_str());
  std::remove(file.c_str());
  state.SetLabel(std::string(shape.name) + (piped ? " stdin" : " file"));
}

void shapes(benchmark::internal::Benchmark* b) {
  const char* set = std::getenv("CORVANE_LONG_VALUE_MIB");
  std::vector<std::int64_t> sizes;
  std::stringstream list(set != nullptr && *set != '\0' ? set : "4,16,32");
  for (std::string size; std::getline(list, size, ',');) sizes.push_back(std::stoll(size));
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(kShapes)); ++i) {
    for (const std::int64_t piped : {0, 1}) {
      for (const std::int64_t mib : sizes) b->Args({i, mib, piped});
    }
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(LongValue)->Apply(shapes);

}  // namespace
