/*
 * Exercises the coercion of numbers, texts and binaries to Binary, including what it refuses and
 * how it reports that. The target schema steers texts: base selects Base64 or hex decoding,
 * otherwise encoding selects the charset. Results and most errors carry the location passed by the
 * caller, which the tests check under the name here. The last tests use a generated reader that
 * counts its reads, to show when a Base64 text is consumed: at the coercion, or only as the binary
 * is read.
 */
#include "model/values/coercion/BinaryCoercer.h"

#include <gtest/gtest.h>

#include "core/exception/InvalidBase64ContentException.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/binary/InvalidHexStringContentException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/util/BinaryHelper.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/Base64Generator.h"
#include "model/values/coercion/CoercionFixture.h"

namespace corvane::model {
namespace {

using testing::CoercionTest;
using Bytes = std::vector<std::uint8_t>;

class BinaryCoercerTest : public CoercionTest {
 protected:
  // A null schema means that the target sets neither base nor encoding.
  ValueRef toBinary(const ValueRef& value, const SchemaRef& schema = nullptr) {
    return BinaryCoercer::instance()->coerce(value, schema, *here, ctx());
  }
  std::string hexOf(const ValueRef& binary) {
    return core::toUtf8(core::BinaryHelper::toHexString(BinaryValues::getBytes(*binary, true, ctx())));
  }
  static ValueRef binaryOf(Bytes bytes) {
    return BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  }
};

TEST_F(BinaryCoercerTest, NumbersBecomeTheirLowOrderByte) {
  // The fraction is cut toward zero, then the lowest eight bits of the two's complement form
  // remain: 300 is 0x12C and gives 2C, -2.9 becomes -2 and gives FE. The last row does not fit in
  // 64 bits, so a conversion through a limited integer type could lose its low byte.
  const struct {
    const char* number;
    const char* hex;
  } rows[] = {{"65", "41"},  {"255", "FF"},  {"256", "00"}, {"300", "2C"},
              {"-1", "FF"},  {"2.9", "02"},  {"-2.9", "FE"}, {"1180591620717411303425", "01"} /* 2^70 + 1 */};
  for (const auto& row : rows) {
    const ValueRef binary = toBinary(dec(row.number));
    EXPECT_EQ(hexOf(binary), row.hex) << row.number;
    EXPECT_EQ(placeOf(*binary), "here");
  }
}

TEST_F(BinaryCoercerTest, TextsBecomeBytesByTheTargetSchema) {
  // Without a schema, Hello becomes one byte per letter. UTF-16BE writes two bytes each with no
  // byte order mark, and a character the charset lacks turns into a question mark, 3F. Base64
  // skips spaces and line breaks, hex takes either case, and base may be the number 64 as well as
  // its text. In the last row base wins: the unknown charset is never looked up.
  const struct {
    const char* text;
    std::vector<std::pair<const char*, ValueRef>> schema;
    const char* hex;
  } rows[] = {
      {"Hello", {}, "48656C6C6F"},
      {"Hello", {{"encoding", str("UTF-16BE")}}, "00480065006C006C006F"},
      {"h\xC3\xA9", {{"encoding", str("iso-8859-1")}}, "68E9"},
      {"\xE2\x82\xAC", {{"encoding", str("US-ASCII")}}, "3F"},
      {"", {}, ""},
      {"", {{"base", str("64")}}, ""},
      {"SGVsbG8=", {{"base", str("64")}}, "48656C6C6F"},
      {"SGVs bG8=\n", {{"base", str("64")}}, "48656C6C6F"},
      {"SGVsbG8=", {{"base", num(64)}}, "48656C6C6F"},
      {"48656c6C6F", {{"base", str("16")}}, "48656C6C6F"},
      {"48656C6C6F", {{"base", str("16")}, {"encoding", str("no-such-charset")}}, "48656C6C6F"},
  };
  for (const auto& row : rows) {
    // An empty list turns into a null schema, so those rows cover a target without any schema.
    const SchemaRef schema = row.schema.empty() ? nullptr : schemaOf(row.schema);
    EXPECT_EQ(hexOf(toBinary(str(row.text), schema)), row.hex) << row.text;
  }
}

TEST_F(BinaryCoercerTest, ResultsCarryTheTargetSchemaAndTheCallersLocation) {
  const SchemaRef schema = schemaOf({{"base", str("64")}});
  // Goes through the type instead of the coercer, to show that a schema set on the type reaches
  // the result. The pointers are compared, so it has to be the same schema object and not an equal
  // copy.
  const ValueRef binary = typeOf(TypeKind::Binary).withSchema(schema)->coerce(str("AQID"), *here, ctx());
  EXPECT_EQ(binary->schema(ctx()).get(), schema.get());
  EXPECT_EQ(placeOf(*binary), "here");
  EXPECT_EQ(hexOf(binary), "010203");
}

TEST_F(BinaryCoercerTest, ABinarySharesItsStreamUnread) {
  auto source = makeRef<core::ByteArraySeekableStream>(Bytes{1, 2, 3});
  const ValueRef original = BinaryValues::apply(source, ctx());
  const SchemaRef schema = schemaOf({{"base", str("64")}});
  // The input is already binary, so base has no effect on the bytes: they stay 1, 2, 3 and only
  // schema and location change.
  const ValueRef rewrapped = toBinary(original, schema);
  // Has to come before hexOf, which reads the stream and would move the position.
  EXPECT_EQ(source->position(), 0);
  EXPECT_EQ(rewrapped->schema(ctx()).get(), schema.get());
  EXPECT_EQ(placeOf(*rewrapped), "here");
  EXPECT_EQ(hexOf(rewrapped), "010203");
}

TEST_F(BinaryCoercerTest, RefusalsAndTheirTexts) {
  using UnsupportedCoercion = core::UnsupportedTypeCoercionException;
  // A Boolean, Object or Array is refused whatever the schema says, and the message quotes the
  // value. A text fails only through its encoding, where an unknown but well-formed name reads
  // Unsupported and a name with a space, or an empty one, reads Illegal.
  const struct {
    ValueRef value;
    std::vector<std::pair<const char*, ValueRef>> schema;
    const char* message;
  } rows[] = {
      {boolean(true), {}, "Cannot coerce Boolean (true) to Binary"},
      {object({{"a", num(1)}}), {}, "Cannot coerce Object ({a: 1}) to Binary"},
      {array({num(1)}), {{"base", str("64")}}, "Cannot coerce Array ([1]) to Binary"},
      {str("x"), {{"encoding", str("no-such-charset")}},
       "Cannot coerce String to Binary, caused by: Unsupported Charset: `no-such-charset`."},
      {str("x"), {{"encoding", str("bad name")}}, "Cannot coerce String to Binary, caused by: Illegal Charset:`bad name`."},
      {str("x"), {{"encoding", str("")}}, "Cannot coerce String to Binary, caused by: Illegal Charset:``."},
  };
  for (const auto& row : rows) {
    const SchemaRef schema = row.schema.empty() ? nullptr : schemaOf(row.schema);
    const UnsupportedCoercion e = failureOf<UnsupportedCoercion>([&] { toBinary(row.value, schema); });
    EXPECT_EQ(e.message(), row.message);
    EXPECT_EQ(placeOf(e), "here");
    // The same failures through coerceMaybe must not throw: it returns an empty result.
    EXPECT_FALSE(BinaryCoercer::instance()->coerceMaybe(row.value, schema, *here, ctx()));
  }
}

TEST_F(BinaryCoercerTest, AnEncodingThatIsNoTextIsACoercionErrorWithItsCause) {
  const SchemaRef schema = schemaOf({{"encoding", array({})}});
  const std::string message = messageOf<core::UnsupportedTypeCoercionException>([&] { toBinary(str("x"), schema); });
  // Only the start of the message is fixed, as the rest comes from the cause. rfind with position
  // 0 can match at the very start only, which makes it a prefix test.
  EXPECT_EQ(message.rfind("Cannot coerce String to Binary, caused by: ", 0), 0u) << message;
}

TEST_F(BinaryCoercerTest, AnInvalidBaseNamesTheBaseAndPointsAtTheProperty) {
  // The base must match exactly: even 64 with a trailing space is rejected, not trimmed.
  for (const char* base : {"32", "64 ", "Hex"}) {
    // The base gets a location of its own, so the test can tell that the error points at the
    // schema property and not at the coerced value.
    const SchemaRef schema = schemaOf({{"base", located(base, "base property")}});
    const auto e = failureOf<core::UnsupportedBasePropertyException>([&] { toBinary(str("AQID"), schema); });
    EXPECT_EQ(e.message(), std::string("Cannot coerce String to Binary because the specified base '") + base +
                               "' is not valid (options are 64 or 16).");
    EXPECT_EQ(placeOf(e), "base property");
  }
  const SchemaRef notText = schemaOf({{"base", array({})}});
  // A base that can't be read as text raises its own exception, while an encoding of the same sort
  // is wrapped in a coercion error, as the test above shows.
  EXPECT_THROW(toBinary(str("AQID"), notText), core::InvalidSchemaOptionTypeException);
}

TEST_F(BinaryCoercerTest, MalformedBase64AndHexPropagateTheirOwnErrors) {
  // ABC fails because hex digits come in pairs. AZ below has an even length and fails on the digit
  // Z instead.
  const auto hex = failureOf<core::InvalidHexStringContentException>(
      [&] { toBinary(str("ABC"), schemaOf({{"base", str("16")}})); });
  EXPECT_EQ(hex.message(), "Unable to transform String to hex binary. Reason : `hexBinary needs to be even-length: ABC`");
  EXPECT_EQ(placeOf(hex), "here");
  EXPECT_THROW(toBinary(str("AZ"), schemaOf({{"base", str("16")}})), core::InvalidHexStringContentException);
  const auto base64 = failureOf<core::InvalidBase64ContentException>(
      [&] { toBinary(str("A*=="), schemaOf({{"base", str("64")}})); });
  EXPECT_EQ(placeOf(base64), "here");
  // coerceMaybe turns malformed content into an empty result too, not just a refused type.
  EXPECT_FALSE(BinaryCoercer::instance()->coerceMaybe(str("A*=="), schemaOf({{"base", str("64")}}), *here, ctx()));
}

// A Base64 text that is read as it is needed: 10 MB of generated bytes, decoded while the binary
// is read, without the text or the bytes ever being held whole.
TEST_F(BinaryCoercerTest, StreamedBase64IsDecodedAsTheBinaryIsRead) {
  constexpr std::int64_t kBytes = 10 * 1024 * 1024;
  auto counts = std::make_shared<testing::ReaderCounts>();
  const ValueRef text = makeRef<const CharSequenceValue>(
      ReaderBasedBufferedCharSequence::make(testing::base64Reader(kBytes, 65536, counts)));
  const ValueRef binary = toBinary(text, schemaOf({{"base", str("64")}}));
  // The class of the result shows which path was taken; the counters then prove that it did no
  // reading up front.
  EXPECT_NE(dynamic_cast<const StreamingBinaryValue*>(binary.get()), nullptr);
  EXPECT_EQ(counts->chunks, 0) << "nothing is read before the binary is";

  const BinaryRef stream = binary->evaluate(ctx()).as<BinaryRef>();
  std::vector<std::uint8_t> block(65536);
  std::int64_t total = 0;
  std::int64_t mismatches = 0;
  // total moves on only after the body has run, so total + k is the position of the byte within
  // the whole output. Mismatches are counted instead of asserted one by one, which keeps ten
  // million checks quiet.
  for (std::int64_t n; (n = stream->read(block)) > 0; total += n) {
    for (std::int64_t k = 0; k < n; ++k) mismatches += block[static_cast<std::size_t>(k)] != testing::generatedByte(total + k);
  }
  EXPECT_EQ(total, kBytes);
  EXPECT_EQ(mismatches, 0);
  // The reader was never asked for its whole text at once, and the next line shows that no
  // character was fetched twice.
  EXPECT_EQ(counts->readAlls, 0);
  EXPECT_EQ(counts->chars, testing::base64Length(kBytes)) << "the text is read once";
}

TEST_F(BinaryCoercerTest, WithoutChunkedBase64ABufferedTextIsDecodedAtOnce) {
  // The coercion and getBytes both have to use this context, since the fixture's own does not have
  // the setting turned off.
  testing::TestContext chunksOff({{"com.ostrandel.cv.base64ChunksEnabled", "false"}});
  auto counts = std::make_shared<testing::ReaderCounts>();
  const ValueRef text = makeRef<const CharSequenceValue>(
      ReaderBasedBufferedCharSequence::make(testing::base64Reader(1000, 64, counts)));
  const ValueRef binary = BinaryCoercer::instance()->coerce(text, schemaOf({{"base", str("64")}}), *here, *chunksOff.context);
  EXPECT_NE(dynamic_cast<const MaterializedBinaryValue*>(binary.get()), nullptr);
  // Checked before getBytes, so the reading must have happened during the coercion. Chunked and
  // whole reads both count, because either will do here.
  EXPECT_GT(counts->chars + counts->readAlls, 0);
  const Bytes bytes = BinaryValues::getBytes(*binary, true, *chunksOff.context);
  // An ASSERT, so that a wrong length ends the test before the bytes are compared.
  ASSERT_EQ(bytes.size(), 1000u);
  for (std::size_t j = 0; j < bytes.size(); ++j) ASSERT_EQ(bytes[j], testing::generatedByte(static_cast<std::int64_t>(j)));
}

TEST_F(BinaryCoercerTest, StreamedBase64ReportsBadInputWhenRead) {
  const ValueRef text = makeRef<const CharSequenceValue>(
      ReaderBasedBufferedCharSequence::make(testing::GeneratedTextReader::of(u"AQID*AAA", 4)));
  // Stands outside failureOf because it must succeed: the bad character has not been read yet.
  const ValueRef binary = toBinary(text, schemaOf({{"base", str("64")}}));
  const BinaryRef stream = binary->evaluate(ctx()).as<BinaryRef>();
  std::vector<std::uint8_t> block(16);
  // AQID decodes to three bytes and the asterisk comes in the next group of four, so the loop
  // reads on until the error appears, whether or not the first bytes are delivered before it.
  const auto e = failureOf<core::InvalidBase64ContentException>([&] { while (stream->read(block) > 0) {} });
  // The location given at coercion time has to be kept for errors that surface only later, during
  // reading.
  EXPECT_EQ(placeOf(e), "here");
}

}  // namespace
}  // namespace corvane::model
