/*
 * Runs CSV through the built-in format's reader and writer and turns the outcome into strings that
 * tests can compare. A read passes from bytes through a source provider and a configured reader to
 * a value, which is then evaluated and described recursively; a write returns the output, with any
 * failure message put before it. Calls on one CsvReading share its evaluation context, directory
 * and pipe feeders, so keep that object alive while a value it read is in use.
 */
#pragma once

// Reading and writing CSV for the tests: a document read by the parser that the source kind
// selects (text and bytes in memory and streaming: the streaming parser; a file and a pipe: the
// indexed one), records described as text, values written with writer options.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/Value.h"
#include "module/DataFormats.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::module::csvtest {

// Bytes and Streaming hand over the same byte vector and differ only in the option that reader()
// sets, so source() and reader() must be given the same kind.
enum class Source { Text, Bytes, Streaming, File, Pipe };
inline const char* nameOf(Source s) {
  switch (s) {
    case Source::Text: return "text";
    case Source::Bytes: return "bytes";
    case Source::Streaming: return "streaming";
    case Source::File: return "file";
    case Source::Pipe: return "pipe";
  }
  return "?";
}
inline constexpr Source kAllSources[] = {Source::Text, Source::Bytes, Source::Streaming, Source::File, Source::Pipe};

using Options = std::vector<std::pair<std::string, OptionValue>>;

template <class F>
std::string failureOf(F&& f) {
  return jsontest::failureOf(std::forward<F>(f));
}

class CsvReading {
 public:
  CsvReading() { corvane::testing::installTestRuntimeTypes(); }
  explicit CsvReading(Ref<model::LanguageLevelService> level) : context({}, std::move(level)) {
    corvane::testing::installTestRuntimeTypes();
  }
  static Ref<model::LanguageLevelService> level(int major, int minor) {
    return makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(major, minor));
  }
  model::EvaluationContext& ctx() { return *context.context; }

  Ref<SourceProvider> source(const std::string& bytes, Source kind) {
    const platform::Charset& utf8 = platform::Charset::utf8();
    switch (kind) {
      case Source::Text: return SourceProvider::apply(core::toUtf16(bytes), utf8);
      case Source::Bytes:
      case Source::Streaming: return SourceProvider::apply(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), utf8);
      case Source::File: {
        // The counter gives each call its own name (input0.csv, then input1.csv), so a second read
        // does not overwrite the file behind an earlier value.
        const auto file = temp.path() / ("input" + std::to_string(files++) + ".csv");
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the provider gets its path. Binary mode keeps line ends as given, which the CR LF
        // cases need.
        std::ofstream(file, std::ios::binary) << bytes;
        return SourceProvider::apply(file, utf8);
      }
      case Source::Pipe:
        feeders.push_back(std::make_unique<jsontest::PipeFeeder>(bytes));
        return SourceProvider::apply(Ref<core::InputStream>(feeders.back()->source()), utf8);
    }
    return nullptr;
  }
  Ref<Reader> reader(Ref<SourceProvider> source, Source kind, const Options& options) {
    Ref<Reader> reader = builtInFormat<kCSVDataFormat>().reader(std::move(source), ctx());
    // Set before the caller's options, so an entry of the same name in those is applied after it.
    if (kind == Source::Streaming) reader->setOption(parser::UnknownLocation::ref(), "streaming", true, ctx());
    for (const auto& [name, value] : options) reader->setOption(parser::UnknownLocation::ref(), name, value, ctx());
    return reader;
  }
  model::ValueRef read(const std::string& bytes, Source kind, const Options& options = {}) {
    return reader(source(bytes, kind), kind, options)->read("payload", ctx());
  }
  // [{key:"value",...},...]: keys and texts quoted with \u escapes.
  std::string describe(const std::string& bytes, Source kind, const Options& options = {}) {
    return describeValue(read(bytes, kind, options));
  }
  // A leaf must be absent or text: whatever is not an array, an object or absent is taken as text
  // without a test.
  std::string describeValue(const model::ValueRef& value) {
    const model::Content content = value->evaluate(ctx());
    std::string text;
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      // An item's description is never empty (even empty text has its quotes), so an empty
      // accumulator means that no comma is due yet.
      for (auto it = (*array)->toIterator(); it->hasNext();) text += (text.empty() ? "" : ",") + describeValue(it->next());
      return "[" + text + "]";
    }
    if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
      for (auto it = (*object)->toIterator(ctx()); it->hasNext();) {
        const model::KeyValuePair pair = it->next();
        text += (text.empty() ? "" : ",") + jsontest::JsonReading::quoted(model::ObjectSeq::nameOf(*pair.key(), ctx()).name()) +
                ":" + describeValue(pair.value());
      }
      return "{" + text + "}";
    }
    if (content.isAbsent()) return "null";
    return jsontest::JsonReading::quoted(content.as<model::TextRef>()->text());
  }

  // The value written as CSV with the options: the output, or the failure's message.
  std::string write(const model::ValueRef& value, const Options& options = {}) {
    auto out = makeRef<core::FastByteArrayOutputStream>(ctx().serviceManager().memoryService());
    Ref<Writer> writer = builtInFormat<kCSVDataFormat>().writer(Ref<core::OutputStream>(out), std::nullopt, ctx());
    // Options are set inside the guarded call too, so a rejected option comes back as a message
    // like a failed write.
    const std::string failure = failureOf([&] {
      for (const auto& [name, option] : options) writer->setOption(parser::UnknownLocation::ref(), name, option, ctx());
      writer->writeValue(value, ctx());
      writer->endDocument(FixedLocationCapable(parser::UnknownLocation::ref()));
      writer->close();
    });
    // The failure is empty on success. Otherwise output made before the failure may follow the
    // message, so search for the message rather than compare the whole.
    return failure + out->toString();
  }

  // Destruction runs in reverse order: feeders, context, then directory, which thus outlives the
  // context that reads its files.
  corvane::testing::TempDirectory temp;
  corvane::testing::TestContext context;
  int files = 0;
  std::vector<std::unique_ptr<jsontest::PipeFeeder>> feeders;
};

}  // namespace corvane::module::csvtest
