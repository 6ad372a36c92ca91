/*
 * Checks Base64 conversion in both directions: bytes shown as Base64 text, and Base64 text read
 * back as bytes. The tests put a byte stream behind an encoded view, read the view by chunk, by
 * index or whole, and compare it with what BinaryHelper makes of the same bytes. The decoding
 * stream is held against the whole-text decoder in the same way, for accepted input and for the
 * reasons of refusal. The views share one memory service, and reading a view moves the position of
 * the stream behind it, so the order of calls on a shared stream matters.
 */
#include "model/structure/Base64EncodedBufferedCharSequence.h"

#include <gtest/gtest.h>

#include "core/exception/InvalidBase64ContentException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/util/BinaryHelper.h"
#include "model/ServiceManager.h"
#include "model/structure/Base64DecodedInputStream.h"
#include "model/structure/CharSequenceReader.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"
#include "parser/location/Location.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"
#include "support/TestTextReaders.h"

namespace corvane::model {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::GeneratedTextReader;

Ref<core::MemoryService> memory() {
  // Static, so that the views of all tests draw on one service and buffers given back by one view
  // can serve the next.
  static const Ref<core::MemoryService> service = makeRef<core::PooledDirectMemoryService>(64, 2, 8192, false);
  return service;
}

Ref<core::ByteArraySeekableStream> streamOf(Bytes bytes) { return makeRef<core::ByteArraySeekableStream>(std::move(bytes)); }

Ref<const Base64EncodedBufferedCharSequence> viewOf(Ref<core::SeekableStream> stream, std::int32_t bufferSize) {
  return Base64EncodedBufferedCharSequence::apply(std::move(stream), memory(), bufferSize);
}

std::vector<std::u16string> chunksOf(const CharSequence& text) {
  std::vector<std::u16string> chunks;
  // The chunk is copied into a string of its own, so the result does not depend on how long the
  // view passed to the callback stays valid.
  text.foreach([&](std::u16string_view chunk) { chunks.emplace_back(chunk); });
  return chunks;
}

std::vector<std::size_t> chunkSizes(const CharSequence& text) {
  std::vector<std::size_t> sizes;
  text.foreach([&](std::u16string_view chunk) { sizes.push_back(chunk.size()); });
  return sizes;
}

const parser::LocationRef& here() {
  static const parser::LocationRef location(parser::SimpleLocation::make("here"));
  return location;
}

// Every byte of the stream, read in ranges of the given size.
Bytes drain(core::InputStream& stream, std::size_t range) {
  // The block has the size of one range. With a range of 0 the first read would bring nothing and
  // the loop would end at once.
  Bytes bytes, block(range);
  // A read may fill less than the block, so just the first n bytes are taken. Both 0 and -1 end
  // the loop.
  for (std::int64_t n; (n = stream.read(block)) > 0;) bytes.insert(bytes.end(), block.begin(), block.begin() + n);
  return bytes;
}

TEST(Base64EncodedCharSequenceTest, ChunksAreWholeGroups) {
  const Bytes five = {1, 2, 3, 4, 5};
  const std::u16string encoded = core::BinaryHelper::toBase64String(five);
  // Three bytes make four characters. The bytes 1 to 5 encode to AQIDBAU=, cut into AQID for the
  // first three and BAU= for the last two.
  EXPECT_EQ(chunksOf(*viewOf(streamOf(five), 3)), (std::vector<std::u16string>{encoded.substr(0, 4), encoded.substr(4)}));
  // Sizes that are no positive multiple of 3 still give whole groups: 5 goes down to 3, and 0 and
  // -7 go up to 3. Nine bytes then make three chunks of one group.
  for (std::int32_t bufferSize : {0, 5, -7}) {
    EXPECT_EQ(chunkSizes(*viewOf(streamOf(Bytes(9, 7)), bufferSize)), (std::vector<std::size_t>{4, 4, 4})) << bufferSize;
  }
  // The first chunk is one group by itself, whatever the buffer size. Ten bytes are thus read as
  // 3, 6 and 1, which makes 4, 8 and 4 characters; 7 goes down to 6.
  for (std::int32_t bufferSize : {6, 7}) {
    EXPECT_EQ(chunkSizes(*viewOf(streamOf(Bytes(10, 7)), bufferSize)), (std::vector<std::size_t>{4, 8, 4})) << bufferSize;
  }
  // Ten bytes need four groups, so the length is 16 with the padding counted. The last group holds
  // a single byte and ends in two padding characters.
  const auto ten = viewOf(streamOf(Bytes(10, 0xAB)), 6);
  EXPECT_EQ(ten->length(), 16);
  EXPECT_EQ(chunksOf(*ten).back().substr(2), u"==");
}

TEST(Base64EncodedCharSequenceTest, RoundTripsAtEveryChunkSize) {
  testing::TestContext context;
  for (std::int32_t bufferSize = 3; bufferSize <= 7; ++bufferSize) {
    // The sizes cover the empty content, each remainder of a division by 3, and both sides of the
    // places where a chunk ends.
    for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u, 12u, 13u, 40u}) {
      // The seed differs for each pair, because the buffer size stays below 10, and a failing pair
      // can be run again with the same bytes.
      const Bytes bytes = testing::randomBytes(size, static_cast<std::uint32_t>(size * 10 + bufferSize));
      const std::u16string expected = core::BinaryHelper::toBase64String(bytes);
      const auto view = viewOf(streamOf(bytes), bufferSize);
      EXPECT_TRUE(view->equals(expected)) << bufferSize << " " << size;
      EXPECT_EQ(view->hashCode(), textHash(expected));
      Base64DecodedInputStream decoded(view, here());
      // Ranges of 5 bytes do not line up with the 3 bytes of a decoded group, so the stream has to
      // carry the rest of a group over to the next read.
      EXPECT_EQ(drain(decoded, 5), bytes) << bufferSize << " " << size;
      const TextRef stored = view->toRandomAccessCharSequence(*context.context);
      EXPECT_TRUE(stored->equals(*view));
      EXPECT_EQ(core::BinaryHelper::fromBase64String(stored->text(), parser::DefaultLocationCapable([] { return here(); })),
                bytes);
    }
  }
}

TEST(Base64EncodedCharSequenceTest, EmptyBinary) {
  testing::TestContext context;
  const auto view = viewOf(streamOf({}), 6);
  EXPECT_TRUE(view->isEmptyCharSequence());
  EXPECT_EQ(view->length(), 0);
  EXPECT_EQ(view->text(), u"");
  // The view has no chunk at all for empty content, while the stored form below has one empty
  // chunk. Code that walks either must ask hasNext first.
  EXPECT_FALSE(view->iterator()->hasNext());
  const TextRef stored = view->toRandomAccessCharSequence(*context.context);
  EXPECT_EQ(chunksOf(*stored), (std::vector<std::u16string>{u""}));
  EXPECT_TRUE(stored->isEmptyCharSequence());
}

TEST(Base64EncodedCharSequenceTest, GoingBackServesTheFirstGroupFromMemory) {
  const Bytes bytes = testing::randomBytes(30, 3);
  const std::u16string expected = core::BinaryHelper::toBase64String(bytes);
  // Thirty bytes encode to 40 characters, so index 39 lies in the last group. Both views below
  // work on this one stream.
  const auto stream = streamOf(bytes);
  const auto view = viewOf(stream, 6);
  EXPECT_EQ(view->text().size(), expected.size());  // reads every byte
  // The first view left the stream at its end. The new view has to move it back by itself to find
  // its content.
  const auto fresh = viewOf(stream, 6);
  EXPECT_EQ(fresh->charAt(39), expected[39]);
  EXPECT_EQ(stream->position(), 30);
  EXPECT_EQ(fresh->charAt(0), expected[0]);
  EXPECT_EQ(stream->position(), 30);  // the first group came from memory
  EXPECT_EQ(fresh->charAt(4), expected[4]);
  // Index 4 opens the second group. Its chunk takes the six bytes 3 to 8, which leaves the stream
  // at 9.
  EXPECT_EQ(stream->position(), 9);  // the next chunk is read from byte 3

  // An iterator that goes on after random access went back to the beginning still sees each
  // chunk once.
  const auto other = viewOf(streamOf(bytes), 6);
  std::u16string joined;
  TextChunks chunks = other->iterator();
  while (chunks->hasNext()) {
    joined += chunks->next();
    // Moves the view back between two chunks. The iterator must keep its own place, or it would
    // serve the first group again.
    other->charAt(0);
  }
  EXPECT_EQ(joined, expected);
}

TEST(Base64EncodedCharSequenceTest, RandomAccessFormFollowsTheSettings) {
  const Bytes bytes = testing::randomBytes(300, 9);
  const std::u16string expected = core::BinaryHelper::toBase64String(bytes);
  const std::string small = "com.ostrandel.cv.max_memory_allocation", enabled = "com.ostrandel.cv.buffered_char_sequence.enabled";
  // A small allocation limit makes the stored form stream, unless buffering is switched off. With
  // no settings the 400 characters are held without a reader.
  for (const auto& [properties, streaming] : std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, bool>>{
           {{{small, "64"}}, true}, {{{small, "64"}, {enabled, "false"}}, false}, {{}, false}}) {
    testing::TestContext context;
    for (const auto& [key, value] : properties) context.table->set(key, value);
    const auto view = viewOf(streamOf(bytes), 6);
    const TextRef stored = view->toRandomAccessCharSequence(*context.context);
    // The cast to a reference throws when the stored form is of another class, so the test cannot
    // go on with a wrong one.
    const auto& form = dynamic_cast<const RandomAccessBase64EncodedBufferedCharSequence&>(*stored);
    // A text that already has random access answers itself and is not stored a second time.
    EXPECT_EQ(form.toRandomAccessCharSequence(*context.context).get(), &form);
    EXPECT_EQ(form.length(), static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(dynamic_cast<const ReaderBasedBufferedCharSequence*>(form.charSequence().get()) != nullptr, streaming);
    EXPECT_TRUE(form.equals(*view));
    EXPECT_TRUE(view->equals(form));
    // The 300 bytes make 400 characters without padding, so 399 is the last index.
    EXPECT_EQ(form.charAt(399), expected[399]);
    EXPECT_EQ(form.subSequence(4, 8)->text(), expected.substr(4, 4));
  }
}

TEST(Base64SanitizerReaderTest, ChunksWithoutWhiteSpace) {
  auto chunks = [](std::u16string text) {
    // The reader takes four units of the source at a time and then drops the white space among
    // them, so a chunk can be shorter than four.
    Base64SanitizerBufferedCharSequenceReader reader(StringCharSequence::make(std::move(text)), 4);
    std::vector<std::u16string> result;
    while (auto chunk = reader.readChunk()) result.push_back(*chunk);
    return result;
  };
  // The second block is the line break with RUZ, which leaves three units; H is alone in the
  // third.
  EXPECT_EQ(chunks(u"QUJD\nRUZH"), (std::vector<std::u16string>{u"QUJD", u"RUZ", u"H"}));
  // A block of nothing but white space is passed over. An empty chunk in its place could look like
  // the end to a caller.
  EXPECT_EQ(chunks(u"QUJD    RUZH"), (std::vector<std::u16string>{u"QUJD", u"RUZH"}));
  EXPECT_TRUE(chunks(u" \t\r\n\f\v ").empty());
  // The no-break space stays, and so does the asterisk: this reader leaves characters outside the
  // alphabet to the decoder.
  EXPECT_EQ(chunks(u"*\u00a0 a"), (std::vector<std::u16string>{u"*\u00a0a"}));
  Base64SanitizerBufferedCharSequenceReader reader(StringCharSequence::make(u"QUJD\nRUZH"), 4);
  EXPECT_EQ(reader.readAll(), u"QUJDRUZH");
  // The position counts source units, with the line break among them: nine units for eight
  // characters.
  EXPECT_EQ(reader.position(), 9);
}

// The decoding stream refuses what the whole-text decoder refuses, with the same reason, however
// the text is held and chunked.
TEST(Base64DecodedInputStreamTest, SameReasonsAsTheWholeTextDecoder) {
  // The order of the checks shows in the reasons. A lone asterisk is refused for its length before
  // its character is looked at. White space does not count in the index of an ending byte. An
  // illegal character is shown as a signed byte in hexadecimal: U+00E9 is the byte E9, which is
  // -23 and so -17. Characters beyond one byte come out as a question mark, 3f, and a surrogate
  // pair gives one such report.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"Q", "Input byte[] should at least have 2 bytes for base64 bytes"},
      {u"*", "Input byte[] should at least have 2 bytes for base64 bytes"},
      {u"Q===", "Last unit does not have enough valid bits"},
      {u"QUJDR", "Last unit does not have enough valid bits"},
      {u"QUJDR=", "Last unit does not have enough valid bits"},
      {u"QQ=", "Input byte array has wrong 4-byte ending unit"},
      {u"QQ=A", "Input byte array has wrong 4-byte ending unit"},
      {u"QUJD=", "Input byte array has wrong 4-byte ending unit"},
      {u"=QUJ", "Input byte array has wrong 4-byte ending unit"},
      {u"QQ==QQ", "Input byte array has incorrect ending byte at 4"},
      {u"QQ==\nQUJD", "Input byte array has incorrect ending byte at 4"},
      {u"QUJDQUI=QUJD", "Input byte array has incorrect ending byte at 8"},
      {u"QU-D", "Illegal base64 character 2d"},
      {u"QUJD*", "Illegal base64 character 2a"},
      {u"QU\u00e9D", "Illegal base64 character -17"},
      {u"QU\u20acD", "Illegal base64 character 3f"},
      {u"QU\U0001F600D", "Illegal base64 character 3f"},
      {u"QQ==\U0001F600", "Input byte array has incorrect ending byte at 4"},
  };
  const parser::DefaultLocationCapable locatable([] { return here(); });
  for (const auto& [text, reason] : cases) {
    try {
      core::BinaryHelper::fromBase64String(text, locatable);
      ADD_FAILURE() << reason;
    } catch (const core::InvalidBase64ContentException& e) {
      EXPECT_EQ(e.reason(), reason);
    }
    // Chunks of 1, 2 and 3 units cut the groups at different places, and 4096 brings each of these
    // texts in one piece.
    for (std::int32_t chunk : {1, 2, 3, 4096}) {
      Base64DecodedInputStream stream(ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(text, chunk)), here());
      try {
        // The bytes are dropped, since valid groups ahead of the fault may already have come out.
        // What counts is that the failure is raised before the stream ends.
        drain(stream, 2);
        ADD_FAILURE() << reason << " " << chunk;
      } catch (const core::InvalidBase64ContentException& e) {
        EXPECT_EQ(e.reason(), reason) << chunk;
        EXPECT_EQ(e.message(), "Unable to transform String to Base 64 Binary. Reason : `" + reason + "`");
        EXPECT_EQ(e.location()->locationString(), "here");
      }
    }
  }
}

TEST(Base64DecodedInputStreamTest, DecodesWhatTheWholeTextDecoderDecodes) {
  // Missing padding is accepted, and white space may stand even between two padding characters.
  // QUI has 18 bits, which give the two bytes 41 and 42; the two bits left over are dropped.
  const std::pair<std::u16string, Bytes> cases[] = {
      {u"", {}},           {u" \n\t ", {}},   {u"QUJD", {0x41, 0x42, 0x43}}, {u"QQ==", {0x41}},
      {u"QQ", {0x41}},     {u"QUI", {0x41, 0x42}}, {u"QU\nJ D\r\n", {0x41, 0x42, 0x43}},
      {u"QQ= =\n", {0x41}}, {u"QUJDRUZH", {0x41, 0x42, 0x43, 0x45, 0x46, 0x47}},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(core::BinaryHelper::fromBase64String(text, parser::DefaultLocationCapable([] { return here(); })), bytes);
    Base64DecodedInputStream stream(ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(text, 3)), here());
    // Reading single bytes makes the stream keep the other bytes of a decoded group between calls.
    EXPECT_EQ(drain(stream, 1), bytes);
    EXPECT_EQ(stream.read(), -1);
  }
}

TEST(Base64DecodedInputStreamTest, StreamOperations) {
  // The text decodes to ABCDEF, so after a skip of two the next byte is C, 0x43.
  Base64DecodedInputStream stream(StringCharSequence::make(u"QUJDREVG"), here());
  EXPECT_FALSE(stream.markSupported());
  EXPECT_EQ(stream.available(), 0);
  EXPECT_THROW(stream.reset(), core::IOException);
  EXPECT_EQ(stream.skip(2), 2);
  EXPECT_EQ(stream.read(), 0x43);
  // An array cannot have length 0, so an empty span is laid over one element. Reading into it
  // answers 0, not the end mark.
  std::uint8_t none[1];
  EXPECT_EQ(stream.read(std::span<std::uint8_t>(none, 0)), 0);
  stream.close();
  // Closing a second time is allowed and changes nothing.
  stream.close();
  try {
    stream.read();
    ADD_FAILURE();
  } catch (const core::InvalidBase64ContentException& e) {
    EXPECT_EQ(e.reason(), "Stream is closed");
  }
  EXPECT_THROW(stream.available(), core::IOException);
}

TEST(Base64DecodedInputStreamTest, FromBase64CharSequence) {
  const Bytes bytes = testing::randomBytes(1000, 5);
  const TextRef text = core::BinaryHelper::toBase64CharSequence(streamOf(bytes), 8192, memory());
  // The buffer size goes down to a multiple of 3: 8190 is 2730 groups of three bytes.
  EXPECT_EQ(dynamic_cast<const DefaultBase64EncodedBufferedCharSequence&>(*text).bufferSize(), 8190);
  const Ref<core::InputStream> decoded =
      core::BinaryHelper::fromBase64CharSequence(text, parser::DefaultLocationCapable([] { return here(); }));
  EXPECT_EQ(drain(*decoded, 333), bytes);
}

TEST(CharSequenceReaderTest, ReadsUntilTheTextEnds) {
  CharSequenceReader abc(StringCharSequence::make(u"abc"));
  EXPECT_EQ(abc.read(), 'a');
  EXPECT_EQ(abc.read(), 'b');
  EXPECT_EQ(abc.read(), 'c');
  EXPECT_EQ(abc.read(), -1);
  EXPECT_EQ(abc.read(), -1);

  // The source comes in chunks of two units. One read still joins ab and c into a single answer of
  // 3.
  CharSequenceReader block(ReaderBasedBufferedCharSequence::make(GeneratedTextReader::of(u"abc", 2)));
  char16_t into[10];
  EXPECT_EQ(block.read(std::span<char16_t>(into, 0)), 0);
  EXPECT_EQ(block.read(into), 3);
  EXPECT_EQ(std::u16string_view(into, 3), u"abc");
  EXPECT_EQ(block.read(into), -1);
  // At the end even an empty span answers -1, where the same call answered 0 before the text was
  // used up.
  EXPECT_EQ(block.read(std::span<char16_t>(into, 0)), -1);
  block.close();
  EXPECT_THROW(block.read(), core::IOException);
  EXPECT_THROW(block.read(into), core::IOException);

  // A character outside the basic plane is handed out as its two surrogate units, one for each
  // read.
  CharSequenceReader pair(StringCharSequence::make(u"\U0001F600"));
  EXPECT_EQ(pair.read(), 0xD83D);
  EXPECT_EQ(pair.read(), 0xDE00);
}

}  // namespace
}  // namespace corvane::model
