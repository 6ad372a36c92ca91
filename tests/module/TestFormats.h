/*
 * Gives tests a data format whose reading is scripted and whose writing is plain text that can be
 * checked. A test builds a TestFormat and sets its action before asking for a reader, which then
 * hands each read to that action. On the write side the format wraps a factory in a deferred
 * writer; when the factory runs, it opens the target's stream and puts a LinesWriter over it.
 * Writers share one list of document calls with the format, so a test can inspect it after a
 * writer is gone. Readers, settings and the factory refer back to the format without owning it, so
 * it must outlive them.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/values/Content.h"
#include "model/values/Value.h"
#include "module/DataFormat.h"
#include "module/option/SharedOptions.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/BufferedOutput.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module::testformats {

class TestFormat;

class TestReaderSettings final : public WithMaxEntityCount<WithStreaming<Settings>> {};

class TestWriterSettings final
    : public WithIndent<WithSkipNull<WithEncoding<WithBufferSize<WithDeferred<Settings>>>>> {
 public:
  explicit TestWriterSettings(const DataFormat& format) : format_(format) {}
  const DataFormat& dataFormat() const override { return format_; }
  std::set<SettingValue> possibleToSkipNullsOn() const override {
    return {std::string("arrays"), std::string("objects"), std::string("everywhere")};
  }
  std::string skipOnNullDescriptionUrl() const override { return "data-format/test/skipNullOn.asciidoc"; }

 private:
  // Not owned: the format passed in has to live as long as these settings.
  const DataFormat& format_;
};

// What a reader does when asked to read.
using ReadAction = std::function<model::ValueRef(SourceProviderAwareReader& reader, model::EvaluationContext& ctx)>;

class TestReader final : public SourceProviderAwareReader {
 public:
  TestReader(const DataFormat& format, Ref<SourceProvider> source, Ref<Settings> settings, ReadAction action)
      : format_(format), source_(std::move(source)), settings_(std::move(settings)), action_(std::move(action)) {}
  const DataFormat& dataFormat() const override { return format_; }
  Settings& settings() override { return *settings_; }
  // The name argument is dropped. The action receives the reader itself, so it can reach the
  // source and the settings, and whatever it throws leaves the read unchanged.
  model::ValueRef doRead(const std::string&, model::EvaluationContext& ctx) override { return action_(*this, ctx); }
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }

 private:
  const DataFormat& format_;
  Ref<SourceProvider> source_;
  Ref<Settings> settings_;
  ReadAction action_;
};

// Writes every value as a line of its text, the elements of an array one by one (each through
// writeValue, as nested values are written), and records the document calls it receives.
class LinesWriter final : public Writer {
 public:
  LinesWriter(const DataFormat* format, Ref<core::OutputStream> out, Ref<Settings> settings,
              std::shared_ptr<std::vector<std::string>> calls, model::EvaluationContext& ctx)
      : format_(format), out_(out), settings_(std::move(settings)), calls_(std::move(calls)) {
    // The casts look at settings_ because the parameter was already moved from. Settings lacking
    // either interface give null, and the writer falls back to UTF-8 or a size of 8192.
    const auto* encoding = dynamic_cast<const ConfigurableEncoding*>(settings_.get());
    const auto* size = dynamic_cast<const ConfigurableBufferSize*>(settings_.get());
    // The stream may be moved here only because out_ took its copy in the initialiser list;
    // result() still needs that copy.
    text_ = std::make_unique<SmartWriter>(std::move(out), encoding ? encoding->charset(ctx) : platform::Charset::utf8(),
                                          size ? size->bufferSize() : 8192);
  }
  void close() override { text_->close(); }
  Settings& settings() override { return *settings_; }
  const DataFormat* dataFormat() override { return format_; }
  void defineNamespace(const parser::LocationCapable&, const std::string& prefix, const std::string& uri) override {
    record("namespace " + prefix + "=" + uri);
  }
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override {
    // The array pointer below points into this local, so it must stay alive for the whole loop.
    const model::Content content = value->evaluate(ctx);
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      // Arrays add no line of their own: an empty one writes nothing, and ["a", ["b", "c"]] comes
      // out as three lines.
      for (auto it = (*array)->toIterator(); it->hasNext();) writeValue(it->next(), ctx);
      return;
    }
    text_->write(core::toUtf16(content.toString()));
    text_->write(u'\n');
  }
  void flush() override { text_->flush(); }
  WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override { record("start"); }
  void doEndDocument(const parser::LocationCapable& location) override {
    record("end");
    Writer::doEndDocument(location);
  }
  bool supportsStreaming() override { return true; }

 private:
  void record(std::string call) {
    // A null list turns recording off.
    if (calls_) calls_->push_back(std::move(call));
  }

  const DataFormat* format_;
  Ref<core::OutputStream> out_;
  Ref<Settings> settings_;
  std::shared_ptr<std::vector<std::string>> calls_;
  std::unique_ptr<SmartWriter> text_;
};

// A format for the tests: its media types, extensions and charset as given; its writer a
// deferred writer over a LinesWriter; its reader runs the given action.
class TestFormat final : public DataFormat {
 public:
  TestFormat(std::string name, std::vector<parser::MimeType> accepted, std::vector<std::string> extensions = {},
             const platform::Charset* charset = nullptr)
      : name_(std::move(name)), accepted_(std::move(accepted)), extensions_(std::move(extensions)), charset_(charset) {}

  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return accepted_; }
  bool binaryFormat() const override { return false; }
  const platform::Charset* defaultCharset() const override { return charset_; }
  parser::MimeType defaultMimeType() const override {
    // Only the subtype of the first accepted type is kept: text/csv gives application/csv. With no
    // accepted types, a format named "lines" gives application/lines.
    return accepted_.empty() ? parser::MimeType("application", name_) : parser::MimeType("application", accepted_[0].subtype());
  }
  std::vector<std::string> fileExtensions() const override { return extensions_; }
  std::string name() const override { return name_; }
  Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext&) const override {
    // The action is copied into the reader, so assigning readAction later does not change readers
    // already made.
    return makeRef<TestReader>(*this, std::move(source), createReaderSettings(), readAction);
  }
  Ref<Settings> readerSettings() const override { return makeRef<TestReaderSettings>(); }
  Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                     model::EvaluationContext& ctx) const override {
    // A local copy of the pointer lets the lambda hold the list itself, even if the member is
    // later pointed at another one.
    auto calls = this->calls;
    Ref<model::EvaluationContext> context(&ctx);
    // The lambda captures a bare this, and the requested media type is ignored.
    return DeferredWriter::apply(
        [this, calls, context](const Ref<TargetProvider>& provider, const Ref<Settings>& settings) -> Ref<Writer> {
          // The target's stream is opened here, when the factory runs, rather than in writer()
          // itself.
          return makeRef<LinesWriter>(this, provider->asOutputStream(*context), settings, calls, *context);
        },
        TargetProvider::apply(target), createWriterSettings());
  }
  Ref<Settings> writerSettings() const override { return makeRef<TestWriterSettings>(*this); }

  // Empty until a test assigns it; reading with an empty action throws std::bad_function_call.
  ReadAction readAction;
  // Entries add up over all writers that share the list, in call order, such as "start",
  // "namespace p=urn:x", "end". Nothing here clears it between documents.
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

 private:
  std::string name_;
  std::vector<parser::MimeType> accepted_;
  std::vector<std::string> extensions_;
  // Not owned, and null when no charset was given; defaultCharset() passes that null on.
  const platform::Charset* charset_;
};

inline parser::MimeType mime(std::string_view text) { return parser::MimeType::fromSimpleString(text); }

}  // namespace corvane::module::testformats
