/*
 * Checks what readers and writers do around the parsing and writing of a concrete format: how
 * failures are wrapped and worded, which exceptions pass through, and how a source is copied to a
 * file. The shared fixture holds one test format whose read action a test replaces before it asks
 * for a reader, so the failure happens inside the call to read. The writer tests run start, value
 * and end either step by step or through WriterHelper, and look at the wrapped error, the bytes or
 * the recorded calls.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/IOException.h"
#include "core/exception/ReaderException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FileHelper.h"
#include "model/values/ArrayValue.h"
#include "model/values/StringValue.h"
#include "module/TestFormats.h"
#include "module/reader/ReaderLocation.h"
#include "module/writer/Writer.h"
#include "parser/location/CorvLocation.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"

namespace corvane::module {
namespace {

using testformats::mime;
using testformats::TestFormat;

// Carries a message and a location chosen by the test, so that the wording of the wrapped error
// can be checked against known input.
class TestParseError final : public core::ReaderException {
 public:
  TestParseError(std::string message, parser::LocationRef location)
      : core::ReaderException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

// A place known by its text alone, with no line or excerpt to show. Error messages put that text
// on a line of its own after the sentence.
class TestIndexedLocation final : public parser::IndexedLocation {
 public:
  std::string locationString() const override { return "token 7"; }
};

// A value that cannot be evaluated, at a place of its own.
class BrokenValue final : public model::LocatedValue {
 public:
  explicit BrokenValue(parser::LocationRef location)
      : model::LocatedValue(model::LocationProvider::fixed(std::move(location)), nullptr) {}
  model::Number compareTo(const model::Value&, model::EvaluationContext&) const override { return model::Number(0); }
  // Fails while the value is being evaluated and with an exception that knows no location, so the
  // place in the resulting error must come from the value.
  model::Content evaluate(model::EvaluationContext&) const override { throw std::runtime_error("bad element"); }
  model::TypeRef valueType(model::EvaluationContext&) const override { return nullptr; }
};

class ReaderWriterTest : public ::testing::Test {
 protected:
  // Runs one failing read and returns the text of the wrapped error. The action is put into the
  // format first and a new reader is made afterwards. If nothing is thrown, the returned text
  // differs from the expected one and shows the reason; an exception of another type is not caught
  // and fails the test.
  std::string readFailure(std::function<void()> fail) {
    format.readAction = [fail](SourceProviderAwareReader&, model::EvaluationContext&) -> model::ValueRef {
      fail();
      return nullptr;
    };
    auto reader = format.reader(SourceProvider::apply(std::u16string(u"a\nbcd")), *context.context);
    try {
      reader->read("payload", *context.context);
    } catch (const ReaderParsingException& e) {
      return e.message();
    }
    return "no ReaderParsingException";
  }

  corvane::testing::TestContext context;
  TestFormat format{"json", {mime("application/json")}, {".json"}, &platform::Charset::utf8()};
};

TEST_F(ReaderWriterTest, ParseFailuresBecomeOneErrorNamingInputAndReader) {
  const parser::LocationRef unknown = parser::UnknownLocation::ref();
  // An unknown location adds nothing, so the sentence simply ends after the name of the reader.
  EXPECT_EQ(readFailure([&] { throw TestParseError("Unexpected character", unknown); }),
            "Unexpected character, while reading `payload` as Test.");
  // Trailing full stops and line feeds go, one character each, and nothing else.
  EXPECT_EQ(readFailure([&] { throw TestParseError("Unexpected end.\n\n", unknown); }),
            "Unexpected end, while reading `payload` as Test.");
  EXPECT_EQ(readFailure([&] { throw TestParseError("", unknown); }), "Error while reading `payload` as Test.");
  EXPECT_EQ(readFailure([&] { throw TestParseError("Bad token", makeRef<const TestIndexedLocation>()); }),
            "Bad token, while reading `payload` as Test.\n token 7");
  // An exception from outside the reader family is introduced by its type name, `runtime_error`,
  // and a dash before its message.
  EXPECT_EQ(readFailure([] { throw std::runtime_error("boom"); }), "runtime_error - boom, while reading `payload` as Test.");

  // A place in the input is rendered with its excerpt (position 4 of "a\nbcd": line 2, column 3).
  format.readAction = [](SourceProviderAwareReader& reader, model::EvaluationContext& ctx) -> model::ValueRef {
    // Opens the reader's own source again, so that the position given to the location refers to
    // the very text being read.
    Ref<SourceReader> source = SourceReader::apply(*reader.sourceProvider(), nullptr, ctx);
    throw TestParseError("Unexpected 'd'", ReaderLocation::make(source, 4));
  };
  auto reader = format.reader(SourceProvider::apply(std::u16string(u"a\nbcd")), *context.context);
  try {
    reader->read("payload", *context.context);
    FAIL();
  } catch (const ReaderParsingException& e) {
    // The caret line starts with five spaces, three for the prefix `2| ` and two for `b` and `c`,
    // which puts the caret under `d`.
    EXPECT_EQ(e.message(), "Unexpected 'd', while reading `payload` as Test at \n2| bcd\n     ^.");
    EXPECT_EQ(e.getKind(), "ReaderParsingException");
  }
}

TEST_F(ReaderWriterTest, RuntimeErrorsAndSignalsPassUnchanged) {
  format.readAction = [](SourceProviderAwareReader&, model::EvaluationContext&) -> model::ValueRef {
    throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), 10, 5);
  };
  auto reader = format.reader(SourceProvider::apply(std::u16string(u"x")), *context.context);
  EXPECT_THROW(reader->read("in", *context.context), core::ExecutionTimeOutException);
  format.readAction = [](SourceProviderAwareReader&, model::EvaluationContext&) -> model::ValueRef {
    throw core::UserException(parser::UnknownLocation::ref(), "failed on purpose");
  };
  // A new reader is made after the action has been replaced, as was done for the first one.
  reader = format.reader(SourceProvider::apply(std::u16string(u"x")), *context.context);
  EXPECT_THROW(reader->read("in", *context.context), core::UserException);
}

TEST_F(ReaderWriterTest, CopyContentNeverReplacesAFile) {
  corvane::testing::TempDirectory directory;
  format.readAction = [](SourceProviderAwareReader&, model::EvaluationContext&) { return model::ValueRef(); };
  // `keep` owns the reader; the plain pointer beside it exists because copyContent is reached
  // through the derived type.
  Ref<Reader> keep = format.reader(SourceProvider::apply(std::vector<std::uint8_t>{'a', 'b', 'c'}), *context.context);
  auto* reader = dynamic_cast<SourceProviderAwareReader*>(keep.get());
  const auto fresh = directory.path() / "copy.bin";
  reader->copyContent(fresh, *context.context);
  std::ifstream copied(fresh, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "abc");
  const auto existing = directory.path() / "existing.bin";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // copyContent tries the path.
  std::ofstream(existing) << "keep";
  EXPECT_THROW(reader->copyContent(existing, *context.context), core::IOException);
  std::ifstream kept(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  // The context is closed and the deleter shut down while the directory still exists; it is
  // destroyed only when the test returns.
  context.context->close();
  core::FileHelper::shutdownDeleter();
}

// A source that can be read again is copied whole after a read, and its stream stays where the
// read left it.
TEST_F(ReaderWriterTest, CopyContentAfterAReadCopiesTheWholeSource) {
  corvane::testing::TempDirectory directory;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'a', 'b', 'c'});
  const Ref<core::InputStream> stream(makeRef<core::ByteArraySeekableStream>(bytes));
  Ref<Reader> keep = format.reader(SourceProvider::apply(stream), *context.context);
  auto* reader = dynamic_cast<SourceProviderAwareReader*>(keep.get());
  std::uint8_t all[8];
  // Takes the three bytes there are, although there is room for eight, and leaves the stream at
  // its end. Copying from the current position would now give an empty file.
  EXPECT_EQ(stream->read(all), 3);
  const auto copy = directory.path() / "copy.bin";
  reader->copyContent(copy, *context.context);
  std::ifstream copied(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "abc");
  // Still 3: the copy must not move the stream under a reader that is in the middle of its input.
  EXPECT_EQ(dynamic_cast<core::SeekableStream&>(*stream).position(), 3);
  context.context->close();
  core::FileHelper::shutdownDeleter();
}

// A failure inside a nested value is wrapped once, at the innermost value, naming the writer.
TEST_F(ReaderWriterTest, WriterFailuresAreWrappedOnceAtTheInnermostValue) {
  const auto place = makeRef<const TestIndexedLocation>();
  // The first element is written without trouble, and the second fails inside the array, so the
  // exception passes through two levels of values.
  const model::ValueRef value = model::ArrayValues::of(
      {model::StringValue::fromUtf8("fine"), model::ValueRef(makeRef<const BrokenValue>(place))});
  auto writer = format.writer({}, std::nullopt, *context.context);
  writer->startDocument(*value);
  try {
    writer->writeValue(value, *context.context);
    FAIL();
  } catch (const core::WriterExecutionException& e) {
    // The location is that of the broken element and not of the array. A second wrapping would
    // also show in the message, which names the writer just once.
    EXPECT_EQ(e.location().get(), place.get());
    EXPECT_EQ(e.message(), "runtime_error - bad element, while writing Lines.\n token 7");
  }
  EXPECT_EQ(writer->getName(), "Lines");
}

TEST_F(ReaderWriterTest, EndingADocumentWrapsEvenSignals) {
  // Throws the same timeout from writing a value and from ending the document. The different
  // outcomes below therefore come from the public methods around them: writeValue lets the timeout
  // pass, and endDocument wraps it.
  class EndFails final : public WriterWithNoConfiguration {
   public:
    void close() override {}
    const DataFormat* dataFormat() override { return nullptr; }
    void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
    void doWriteValue(const model::ValueRef&, model::EvaluationContext&) override {
      throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), 10, 5);
    }
    void doEndDocument(const parser::LocationCapable&) override {
      throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), 10, 5);
    }
    void flush() override {}
    WriterResult result() override { return {}; }
    void startDocument(const parser::LocationCapable&) override {}
    bool supportsStreaming() override { return false; }
  };
  auto writer = makeRef<EndFails>();
  const model::ValueRef value = model::StringValue::fromUtf8("x");
  EXPECT_THROW(writer->writeValue(value, *context.context), core::ExecutionTimeOutException);
  EXPECT_THROW(writer->endDocument(*value), core::WriterExecutionException);
  // The writer has no data format to be named after, and the name is that of the class.
  EXPECT_EQ(writer->getName(), "EndFails");

  auto empty = EmptyWriter::instance();
  // The value is passed as a function, so the helper decides when it is produced; the location is
  // passed separately.
  WriterHelper::writeValue(*empty, [&] { return value; }, *value, {}, *context.context);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(empty->result()));
  EXPECT_TRUE(empty->supportsStreaming());
}

TEST_F(ReaderWriterTest, WriterHelperHandsBackWhatWasWrittenWithItsCharset) {
  // The bytes C3 A9 are `é` in UTF-8. After writing in ISO-8859-1 the same character must be the
  // single byte E9, which shows that the text was encoded anew and not copied.
  const model::ValueRef value = model::ArrayValues::of({model::StringValue::fromUtf8("caf\xC3\xA9"), model::StringValue::fromUtf8("b")});
  const FixedLocationCapable here(parser::UnknownLocation::ref());
  auto writer = format.writer({}, std::nullopt, *context.context);
  // The encoding is set before the helper starts the document, and the charset returned with the
  // result must be this one.
  writer->setOption(parser::UnknownLocation::ref(), "encoding", std::string("ISO-8859-1"), *context.context);
  auto [result, charset] = WriterHelper::writeAndGetResult(
      *writer, [&] { return value; }, here, {{parser::UnknownLocation::ref(), "p", "urn:p"}}, *context.context);
  EXPECT_EQ(charset, &platform::Charset::iso88591());
  auto in = std::get<Ref<core::InputStream>>(result);
  auto seekable = refCast<core::SeekableStream>(in);
  // The cast gives null for a stream that cannot seek, so the test stops here before the pointer
  // is followed.
  ASSERT_TRUE(seekable);
  EXPECT_EQ(corvane::testing::readAll(*seekable), (std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9, '\n', 'b', '\n'}));
  // Namespaces are defined once the document has started and before it ends; writing the value
  // leaves no entry in this record.
  EXPECT_EQ(*format.calls, (std::vector<std::string>{"start", "namespace p=urn:p", "end"}));
}

}  // namespace
}  // namespace corvane::module
