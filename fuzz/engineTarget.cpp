// Fuzz target: the whole engine through the C interface, as a host calls it. An input is a script
// and its inputs, separated by NUL bytes: script NUL name NUL media type NUL content [NUL name NUL
// media type NUL content]... An input whose name begins with '>' is read through the read callback
// (the first such one; its name is the rest) and the output goes to the write callback; otherwise
// the script runs with run_script_engine. Every run has a time limit of about a quarter of a second
// (scripts that loop, wait or build large values are cut short, so mutations of them stay quick).
// One engine serves the process, so that a run does not compile the standard modules again; the
// time limit goes through a cycle of more values than the engine keeps compiled scripts (the limit
// is part of their key), so that every run compiles its script, as the first run of an input did.
//
// A failing run is an expected outcome. A fault is a crash or a sanitizer report, an answer that is
// not one JSON object with "success" (and "result" in Base64 or "error"), or that is not UTF-8.

#include <corvane.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CaseComparison.h"
#include "FuzzSupport.h"

namespace corvane::fuzz {
namespace {

constexpr std::int64_t kTimeLimitMillis = 250;
constexpr std::int64_t kTimeLimitCycle = 128;

struct Host {
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  std::int64_t engine = 0;
};

Host& host() {
  static Host* const instance = [] {
    auto* made = new Host;
    require(graal_create_isolate(nullptr, &made->isolate, &made->thread) == 0, "no isolate");
    made->engine = create_engine(made->thread);
    require(made->engine != 0, "no engine");
    return made;
  }();
  return *instance;
}

struct Input {
  std::string name, mediaType;
  std::string_view content;
};

// The parts of an input between NUL bytes.
std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  for (Parts parts = split(text);; parts = split(parts.second)) {
    out.push_back(parts.first);
    if (!parts.separated) return out;
  }
}

struct Stream {
  std::string_view content;
  std::size_t read = 0;
  std::string output;
};

std::int32_t readStream(void* user, std::uint8_t* buffer, std::int32_t capacity) {
  auto* stream = static_cast<Stream*>(user);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(capacity), stream->content.size() - stream->read);
  // An empty content may have no data at all: no copy then.
  if (count > 0) std::memcpy(buffer, stream->content.data() + stream->read, count);
  stream->read += count;
  return static_cast<std::int32_t>(count);
}

std::int32_t writeStream(void* user, const std::uint8_t* bytes, std::int32_t length) {
  require(length >= 1 && length <= 8192, "the write callback gets " + std::to_string(length) + " bytes");
  static_cast<Stream*>(user)->output.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  return 0;
}

void checkAnswer(const char* answer, bool streamed) {
  require(answer != nullptr, "a run answers null");
  const std::string_view text(answer);
  require(cases::isWellFormedUtf8(text), "the answer is not UTF-8");
  const auto json = cases::parseJson(text);
  require(json && json->kind == cases::JsonNode::Kind::Object, "the answer is not a JSON object");
  const cases::JsonNode* success = json->member("success");
  require(success && (success->kind == cases::JsonNode::Kind::True || success->kind == cases::JsonNode::Kind::False),
          "the answer has no \"success\"");
  if (success->kind == cases::JsonNode::Kind::False) {
    const cases::JsonNode* error = json->member("error");
    require(error && error->kind == cases::JsonNode::Kind::String, "a failure without \"error\"");
  } else if (!streamed) {
    const cases::JsonNode* result = json->member("result");
    require(result && result->kind == cases::JsonNode::Kind::String && cases::base64Decode(result->text),
            "a success without a Base64 \"result\"");
  }
}

void run(std::string_view data) {
  const std::vector<std::string_view> parts = fields(data);
  const std::string script(parts[0]);
  static std::int64_t runs = 0;
  std::string inputs = "{\"timeOut\":" + std::to_string(kTimeLimitMillis + runs++ % kTimeLimitCycle);
  Input streamed;
  bool streaming = false;
  for (std::size_t i = 1; i < parts.size(); i += 3) {
    Input input{std::string(parts[i]), i + 1 < parts.size() ? std::string(parts[i + 1]) : "application/json",
                i + 2 < parts.size() ? parts[i + 2] : std::string_view()};
    if (!streaming && !input.name.empty() && input.name[0] == '>') {
      input.name.erase(0, 1);
      streamed = std::move(input);
      streaming = true;
      continue;
    }
    inputs += "," + cases::jsonQuoted(input.name) + ":{\"content\":\"" + cases::base64Encode(input.content) +
              "\",\"mimeType\":" + cases::jsonQuoted(input.mediaType) + "}";
  }
  inputs += "}";
  Host& h = host();
  char* answer = nullptr;
  if (streaming) {
    Stream stream{streamed.content, 0, {}};
    answer = run_script_input_output_callback_engine(h.thread, h.engine, script.c_str(), inputs.c_str(),
                                                     streamed.name.c_str(), streamed.mediaType.c_str(), nullptr,
                                                     readStream, writeStream, &stream);
  } else {
    answer = run_script_engine(h.thread, h.engine, script.c_str(), inputs.c_str());
  }
  checkAnswer(answer, streaming);
  free_cstring(h.thread, answer);
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::fuzz::guarded([&] { corvane::fuzz::run(corvane::fuzz::textOf(data, size)); });
  return 0;
}
