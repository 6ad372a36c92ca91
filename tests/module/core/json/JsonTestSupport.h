#pragma once

// Reading and writing JSON for the tests: a document read by any of the three strategies from
// the source kind that selects it, values described as text (kinds, number forms and scales
// included), and values written to text.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Utf.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "model/values/Content.h"
#include "model/values/KeyValue.h"
#include "model/values/Value.h"
#include "module/DataFormats.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/JsonReader.h"
#include "module/core/json/writer/JsonWriter.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/BytePipe.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::module::jsontest {

// Pipe: a pipe longer than the bound on piped inputs held in memory (indexed); HeldPipe: a short one.
enum class Strategy { InMemoryText, InMemoryBytes, Indexed, Pipe, HeldPipe, Streaming };
inline const char* nameOf(Strategy s) {
  switch (s) {
    case Strategy::InMemoryText: return "in-memory text";
    case Strategy::InMemoryBytes: return "in-memory bytes";
    case Strategy::Indexed: return "indexed file";
    case Strategy::Pipe: return "indexed pipe";
    case Strategy::HeldPipe: return "pipe held in memory";
    case Strategy::Streaming: return "streaming";
  }
  return "?";
}

// Feeds bytes into a pipe from a thread of its own, in chunks of 8192, as the host's read
// callback does.
class PipeFeeder {
 public:
  explicit PipeFeeder(std::string bytes) : ends_(BytePipe::make(65536)) {
    thread_ = std::thread([sink = ends_.sink, bytes = std::move(bytes)] {
      try {
        for (std::size_t at = 0; at < bytes.size(); at += 8192) {
          const std::size_t n = std::min<std::size_t>(8192, bytes.size() - at);
          sink->write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n));
        }
        sink->close();
      } catch (...) {
        sink->close();  // the reader closed its end first
      }
    });
  }
  ~PipeFeeder() {
    ends_.source->close();
    thread_.join();
  }
  const Ref<PipeInputStream>& source() const { return ends_.source; }

 private:
  BytePipe::Ends ends_;
  std::thread thread_;
};

// One execution's reading of JSON documents.
class JsonReading {
 public:
  JsonReading() { corvane::testing::installTestRuntimeTypes(); }
  explicit JsonReading(corvane::testing::TestContext::Properties properties) : context(properties) {
    corvane::testing::installTestRuntimeTypes();
  }
  model::EvaluationContext& ctx() { return *context.context; }

  // The source that selects the strategy: text in memory, bytes in memory, a file, a pipe.
  Ref<SourceProvider> source(const std::string& utf8, Strategy strategy) {
    switch (strategy) {
      case Strategy::InMemoryText:
      case Strategy::Streaming:
        return SourceProvider::apply(core::toUtf16(utf8));
      case Strategy::InMemoryBytes:
        return SourceProvider::apply(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
      case Strategy::Indexed: {
        const auto file = temp.path() / ("input" + std::to_string(files++) + ".json");
        std::ofstream(file, std::ios::binary) << utf8;
        return SourceProvider::apply(file);
      }
      case Strategy::Pipe:
      case Strategy::HeldPipe:
        feeders.push_back(std::make_unique<PipeFeeder>(utf8));
        return SourceProvider::apply(Ref<core::InputStream>(feeders.back()->source()));
    }
    return nullptr;
  }
  // Reads through the reader contract (failures become the reader-parsing error).
  model::ValueRef read(const std::string& utf8, Strategy strategy, const std::string& name = "payload") {
    Ref<Reader> reader = builtInFormat<kJsonDataFormat>().reader(source(utf8, strategy), ctx());
    if (strategy == Strategy::Streaming) reader->setOption(parser::UnknownLocation::ref(), "streaming", true, ctx());
    if (strategy != Strategy::Pipe) return reader->read(name, ctx());
    // Every document is longer than a bound of 0: the pipe is indexed.
    struct Bound {
      std::int64_t before = JsonReader::pipeHeldInMemory();
      Bound() { JsonReader::setPipeHeldInMemory(0); }
      ~Bound() { JsonReader::setPipeHeldInMemory(before); }
    } bound;
    return reader->read(name, ctx());
  }
  // The value read and described whole (a streamed value is consumed here).
  std::string describe(const std::string& utf8, Strategy strategy) { return describeValue(read(utf8, strategy)); }

  // Kinds and forms: strings quoted with \u escapes for what is not printable ASCII, numbers as
  // form:text ("L:1", "I:9223372036854775808", "D:1.50"), arrays and objects with their items.
  std::string describeValue(const model::ValueRef& value) {
    const model::Content content = value->evaluate(ctx());
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      std::string text = "[";
      bool first = true;
      for (auto it = (*array)->toIterator(); it->hasNext();) {
        if (!first) text += ",";
        first = false;
        text += describeValue(it->next());
      }
      return text + "]";
    }
    if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
      std::string text = "{";
      bool first = true;
      for (auto it = (*object)->toIterator(ctx()); it->hasNext();) {
        const model::KeyValuePair pair = it->next();
        if (!first) text += ",";
        first = false;
        text += quoted(model::ObjectSeq::nameOf(*pair.key(), ctx()).name()) + ":" + describeValue(pair.value());
      }
      return text + "}";
    }
    if (const auto* number = content.getIf<model::Number>()) {
      return std::string(number->isLong() ? "L:" : number->isBigInt() ? "I:" : "D:") + number->toString();
    }
    if (const auto* b = content.getIf<bool>()) return *b ? "true" : "false";
    if (content.isAbsent()) return "null";
    return quoted(content.as<model::TextRef>()->text());
  }
  static std::string quoted(const std::u16string& text) {
    std::string out = "\"";
    for (char16_t c : text) {
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
        out += hex;
      }
    }
    return out + "\"";
  }

  // The directory outlives the context, so that whatever the context still has open in it is
  // closed before the directory goes.
  corvane::testing::TempDirectory temp;
  corvane::testing::TestContext context;
  int files = 0;
  std::vector<std::unique_ptr<PipeFeeder>> feeders;
};

// The message of the failure the function raises, "" when it raises none.
template <class F>
std::string failureOf(F&& f) {
  try {
    f();
  } catch (const parser::LocatableException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return std::string("!") + e.what();
  }
  return "";
}

// Every value with its kind, number form and place (with line and column, or its index alone:
// finding a line reads the input up to it), walked with a stack of its own (documents nest 4094
// levels deep). With sizes, a container's count follows its opening bracket.
inline std::string describeWithPlaces(const model::ValueRef& root, model::EvaluationContext& ctx, bool lines,
                                      bool sizes = false) {
  std::string text;
  std::vector<std::pair<model::ValueRef, std::string>> stack{{root, ""}};
  while (!stack.empty()) {
    auto [value, label] = std::move(stack.back());
    stack.pop_back();
    text += label;
    if (!value) {
      text += ";";
      continue;
    }
    // (The shared true, false and null have no place of their own.)
    const parser::LocationRef location = value->location();
    if (const auto* place = dynamic_cast<const JsonLocation*>(location.get())) {
      text += "@" + (lines ? place->toString() : std::to_string(place->index())) + " ";
    }
    const model::Content content = value->evaluate(ctx);
    std::vector<std::pair<model::ValueRef, std::string>> items;
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      text += "[";
      if (sizes) text += std::to_string((*array)->size());
      for (auto it = (*array)->toIterator(); it->hasNext();) items.emplace_back(it->next(), "");
    } else if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
      text += "{";
      if (sizes) text += std::to_string((*object)->size(ctx));
      for (auto it = (*object)->toIterator(ctx); it->hasNext();) {
        const model::KeyValuePair pair = it->next();
        items.emplace_back(pair.value(), JsonReading::quoted(model::ObjectSeq::nameOf(*pair.key(), ctx).name()) + ":");
      }
    } else if (const auto* number = content.getIf<model::Number>()) {
      text += std::string(number->isLong() ? "L:" : number->isBigInt() ? "I:" : "D:") + number->toString() + ";";
      continue;
    } else if (const auto* b = content.getIf<bool>()) {
      text += *b ? "true;" : "false;";
      continue;
    } else if (content.isAbsent()) {
      text += "null;";
      continue;
    } else {
      text += JsonReading::quoted(content.as<model::TextRef>()->text()) + ";";
      continue;
    }
    // The container's end, then its items in order.
    stack.emplace_back(nullptr, "]");
    for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(std::move(*it));
  }
  return text;
}

}  // namespace corvane::module::jsontest
