/*
 * Runs the built-in write function end to end against four small formats and checks the text or
 * binary it returns, the media type recorded in its schema, and the errors for bad options and
 * unknown formats. The fixture registers the formats through a loader service in a context of its
 * own, and the tests call write with argument lists. Two of the formats pass bytes through
 * unencoded, so a test can choose precisely what write has to decode. The context reaches the
 * formats by plain pointer, so they have to outlive it.
 */
#include <gtest/gtest.h>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/OptionExceptions.h"
#include "core/functions/WriteFunctionValue.h"
#include "model/ServiceManager.h"
#include "model/structure/Schema.h"
#include "model/values/BinaryValue.h"
#include "model/values/KeyValue.h"
#include "module/DataFormatManager.h"
#include "module/TestFormats.h"
#include "support/ValueFixtures.h"

namespace corvane::core {
namespace {

using module::testformats::mime;
using module::testformats::TestFormat;

// Writes the value's text as one byte per code unit (its low byte), so that a text format can
// produce bytes its charset cannot read.
class RawWriter final : public module::WriterWithNoConfiguration {
 public:
  // The format is borrowed: RawFormat::writer passes its own this, so a writer must not outlive
  // the format that made it.
  RawWriter(const module::DataFormat* format, Ref<OutputStream> out) : format_(format), out_(std::move(out)) {}
  void close() override { out_->close(); }
  const module::DataFormat* dataFormat() override { return format_; }
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doWriteValue(const ValueRef& value, EvaluationContext& ctx) override {
    std::vector<std::uint8_t> bytes;
    // The cast keeps the low eight bits: U+00FF becomes the single byte 0xFF, while U+0141 would
    // become 0x41.
    for (const char16_t unit : toUtf16(value->evaluate(ctx).toString())) bytes.push_back(static_cast<std::uint8_t>(unit));
    out_->write(bytes);
  }
  void flush() override {}
  module::WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 private:
  const module::DataFormat* format_;
  Ref<OutputStream> out_;
};

// A write-only format around RawWriter: it gives no reader, and the binary flag is chosen by the
// caller, so the same kind of output can be tested both as binary and as text.
class RawFormat final : public module::DataFormat {
 public:
  RawFormat(std::string name, parser::MimeType type, bool binary)
      : name_(std::move(name)), accepted_{std::move(type)}, binary_(binary) {}
  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return accepted_; }
  bool binaryFormat() const override { return binary_; }
  // With no charset of its own, the text variant leaves write to its fallback, which the test of
  // unreadable bytes relies on.
  const platform::Charset* defaultCharset() const override { return nullptr; }
  parser::MimeType defaultMimeType() const override { return accepted_[0]; }
  std::vector<std::string> fileExtensions() const override { return {}; }
  std::string name() const override { return name_; }
  Ref<module::Reader> reader(Ref<module::SourceProvider>, EvaluationContext&) const override { return nullptr; }
  Ref<module::Settings> readerSettings() const override { return module::EmptySettings::instance(); }
  Ref<module::Writer> writer(const module::TargetProvider::Target& target, std::optional<parser::MimeType>,
                             EvaluationContext& ctx) const override {
    return makeRef<RawWriter>(this, module::TargetProvider::apply(target)->asOutputStream(ctx));
  }
  Ref<module::Settings> writerSettings() const override { return module::EmptySettings::instance(); }

 private:
  std::string name_;
  std::vector<parser::MimeType> accepted_;
  bool binary_;
};

class Formats final : public module::DataFormatExtensionsLoaderService {
 public:
  explicit Formats(std::vector<const module::DataFormat*> formats) : formats_(std::move(formats)) {}
  std::vector<const module::DataFormat*> loadModules(EvaluationContext&) override { return formats_; }

 private:
  std::vector<const module::DataFormat*> formats_;
};

class WriteBuiltInTest : public testing::ValueTest {
 protected:
  WriteBuiltInTest() {
    // Member initialisers run before this body, so the four addresses point at constructed formats
    // even though the members are declared further down.
    auto provider = makeRef<model::UserDefinedServicesProvider>(model::UserDefinedServicesProvider::Services{
        model::UserDefinedServicesProvider::entry<module::DataFormatExtensionsLoaderService>(
            makeRef<Formats>(std::vector<const module::DataFormat*>{&cv, &lines, &octets, &latin}))});
    context = model::EvaluationContext::create(model::ServiceManager::apply(provider));
  }
  // Closes the context while the formats its loader points to are still alive; the members are
  // destroyed after this body, context first because it is declared last.
  ~WriteBuiltInTest() override { context->close(); }

  ValueRef write(Arguments arguments) { return WriteFunctionValue::instance()->call(arguments, *context); }
  std::string mimeTypeOf(const ValueRef& value) {
    for (const model::SchemaProperty& p : value->schema(*context)->properties(*context)) {
      if (p.name()->toString() == "mimeType") return p.value()->toString();
    }
    return "";
  }
  // Keys are passed as values rather than strings so that a test can give one a namespace or a
  // location.
  ValueRef options(std::vector<std::pair<ValueRef, ValueRef>> members) {
    std::vector<model::KeyValuePair> pairs;
    for (auto& [k, v] : members) pairs.emplace_back(k, v);
    return model::ObjectValues::of(std::move(pairs));
  }

  const TestFormat cv{"cv", {mime("application/cv")}};
  const TestFormat lines{"lines", {mime("text/lines")}};
  const RawFormat octets{"octets", mime("application/octet-stream"), true};
  const RawFormat latin{"latin", mime("text/latin"), false};
  Ref<EvaluationContext> context;
};

TEST_F(WriteBuiltInTest, TheFormatComesFromAMediaTypeOrAName) {
  struct Case {
    Arguments arguments;
    const char* text;
    const char* mimeType;
  };
  const Case cases[] = {
      // Only the value: the language's own format and its media type.
      {{num(42)}, "42\n", "application/cv"},
      // A name: the format's default media type, without parameters.
      {{str("x"), str("LINES")}, "x\n", "application/lines"},
      // A media type with parameters is the label as written.
      {{str("x"), str("text/lines; charset=UTF-8")}, "x\n", "text/lines; charset=UTF-8"},
      // A text format's output in another charset is read back in that charset.
      {{str("\xc3\xa9t\xc3\xa9"), str("lines"), options({{key("encoding"), str("UTF-16")}})}, "\xc3\xa9t\xc3\xa9\n",
       "application/lines"},
  };
  for (const Case& c : cases) {
    const ValueRef written = write(c.arguments);
    EXPECT_EQ(written->evaluate(*context).as<model::TextRef>()->toUtf8(), c.text);
    EXPECT_EQ(mimeTypeOf(written), c.mimeType);
    EXPECT_EQ(written->location(), WriteFunctionValue::instance()->location());
  }
}

TEST_F(WriteBuiltInTest, BinaryFormatsAndUnreadableTextsGiveBinaries) {
  const ValueRef binary = write({str("AB"), str("application/octet-stream")});
  EXPECT_EQ(model::BinaryValues::getBytes(*binary, true, *context), (std::vector<std::uint8_t>{'A', 'B'}));
  EXPECT_EQ(mimeTypeOf(binary), "application/octet-stream");
  // Bytes that are not UTF-8 (the fallback charset) come back whole as a binary.
  const ValueRef unreadable = write({str("\xc3\xbf!"), str("latin")});
  // U+00FF and the exclamation mark reach the stream as 0xFF 0x21. The byte 0xFF cannot occur in
  // UTF-8, so decoding fails and the bytes are kept.
  EXPECT_TRUE(unreadable->evaluate(*context).is<model::BinaryRef>());
  EXPECT_EQ(model::BinaryValues::getBytes(*unreadable, true, *context), (std::vector<std::uint8_t>{0xFF, '!'}));
  // The same format gives text when its bytes do decode, so the kind of result depends on the
  // output and not just on the format's binary flag.
  EXPECT_EQ(write({str("ok"), str("latin")})->toString(), "ok");
}

TEST_F(WriteBuiltInTest, OptionsAreSetByLocalNameAndRefusedAtTheirKey) {
  // The key carries a namespace, yet its local name is enough to set the option. The text comes
  // back as v because it is decoded in the charset it was written in.
  const ValueRef namespaced = makeRef<const model::DefaultKeyValue>(
      model::QualifiedName(u"encoding", model::Namespace(u"w", u"urn:w")));
  EXPECT_EQ(write({str("v"), str("lines"), options({{namespaced, str("UTF-16BE")}})})->toString(), "v\n");

  const parser::LocationRef where = parser::SimpleLocation::make("{Encoding: ...}");
  // Only the capital E differs from the valid key, so option names are matched by case. The fixed
  // location lets the test tell the key's position from that of the call.
  const ValueRef misspelt = makeRef<const model::DefaultKeyValue>(model::QualifiedName(u"Encoding"), nullptr,
                                                                  model::LocationProvider::fixed(where));
  try {
    write({str("v"), str("lines"), options({{misspelt, str("UTF-8")}})});
    ADD_FAILURE();
  } catch (const InvalidOptionException& e) {
    EXPECT_EQ(e.optionName(), "Encoding");
    EXPECT_EQ(e.location(), where);
  }
  // Without a slash the text is looked up as a format name, with one as a media type, and the two
  // lookups fail with different exceptions.
  EXPECT_THROW(write({str("v"), str("yaml")}), UnknownDataFormatException);
  EXPECT_THROW(write({str("v"), str("application/yaml")}), UnknownContentTypeException);
}

}  // namespace
}  // namespace corvane::core
