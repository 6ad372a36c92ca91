#include "module/reader/SourceReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/exception/IOException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FileHelper.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/core/multipart/MultiPartReader.h"
#include "module/reader/ReaderLocation.h"
#include "module/reader/SeekableStreamSourceReader.h"
#include "module/reader/SourceProvider.h"
#include "module/reader/StreamDecoder.h"
#include "module/reader/StreamingSourceReader.h"
#include "module/reader/UTF8StreamSourceReader.h"
#include "module/writer/BufferedOutput.h"
#include "support/CountingMemoryService.h"
#include "support/KindListChecks.h"
#include "support/TempDirectory.h"
#include "support/TestStreams.h"
#include "support/TestContexts.h"

namespace corvane::module {
namespace {

using platform::Charset;
constexpr std::int32_t kEnd = SourceReader::kEndOfInput;

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> result;
  for (int v : values) result.push_back(static_cast<std::uint8_t>(v));
  return result;
}

std::vector<std::uint8_t> utf8(std::string_view text) { return {text.begin(), text.end()}; }

Ref<UTF8StreamSourceReader> utf8Reader(std::vector<std::uint8_t> content, testing::TestContext& context) {
  return makeRef<UTF8StreamSourceReader>(makeRef<core::ByteArraySeekableStream>(std::move(content)),
                                         *context.manager->memoryService());
}

std::u16string readToEnd(SourceReader& reader) {
  std::u16string text;
  for (std::int32_t c; (c = reader.read()) != kEnd;) text.push_back(static_cast<char16_t>(c));
  return text;
}

// Line and column of every character of a text, lines split at line feeds, columns from 1.
std::vector<std::pair<std::int32_t, std::int32_t>> expectedPlaces(std::u16string_view text) {
  std::vector<std::pair<std::int32_t, std::int32_t>> places;
  std::int32_t line = 1, column = 1;
  for (char16_t c : text) {
    places.emplace_back(line, column);
    if (c == u'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return places;
}

class SourceReaderTest : public ::testing::Test {
 protected:
  testing::TestContext context;
};

// The same document in UTF-8, UTF-16LE with a byte-order mark and windows-1252 reads as the same
// characters, and the location made at each character's position names the same line and column,
// although the positions count bytes of different widths.
TEST_F(SourceReaderTest, EncodingsYieldIdenticalCharactersAndPlaces) {
  const std::u16string document =
      u"{\n  \"name\": \"Zo\u00EB M\u00FCller\",\n  \"price\": \"12 \u20AC\",\n  \"tags\": [\"na\u00EFve\", \"caf\u00E9\"]\n}";
  const auto expected = expectedPlaces(document);

  std::vector<std::uint8_t> utf16 = bytes({0xFF, 0xFE});
  Charset::utf16le().encodeAppend(document, utf16);
  const Charset& cp1252 = *Charset::forName("windows-1252");
  struct Input {
    const Charset* charset;
    std::vector<std::uint8_t> content;
  };
  for (Input& input : std::vector<Input>{{&Charset::utf8(), Charset::utf8().encode(document)},
                                         {&Charset::utf16le(), utf16},
                                         {&cp1252, cp1252.encode(document)}}) {
    SCOPED_TRACE(input.charset->name());
    auto source = SourceProvider::apply(input.content, *input.charset);
    Ref<SourceReader> reader = SourceReader::apply(*source, nullptr, *context.context);
    EXPECT_EQ(dynamic_cast<UTF8StreamSourceReader*>(reader.get()) != nullptr, input.charset->isUtf8());
    EXPECT_EQ(reader->charset(), input.charset);

    std::u16string text;
    std::vector<std::int64_t> starts;
    for (std::int32_t c; (c = reader->read()) != kEnd;) {
      text.push_back(static_cast<char16_t>(c));
      starts.push_back(reader->previousPosition());
    }
    ASSERT_EQ(text, document);
    EXPECT_EQ(reader->read(), kEnd);

    for (std::size_t i = 0; i < starts.size(); ++i) {
      auto location = ReaderLocation::make(reader, starts[i]);
      ASSERT_EQ(std::make_pair(location->line(), location->column()), expected[i]) << "character " << i;
    }
    // Seeking back to a recorded position reads that character again.
    for (std::size_t i : {std::size_t{0}, std::size_t{15}, starts.size() / 2, starts.size() - 1}) {
      reader->seek(starts[i]);
      EXPECT_EQ(reader->read(), document[i]);
    }
  }
}

// One U+FFFD per maximal invalid sequence, whichever way the bytes are read.
TEST_F(SourceReaderTest, MalformedUtf8FollowsTheEngineRule) {
  struct Case {
    std::vector<std::uint8_t> input;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {bytes({0xC3, 0x28}), u"\uFFFD("},                         // a lead without its continuation
      {bytes({0x80, 0x41}), u"\uFFFDA"},                         // a stray continuation byte
      {bytes({0xFF, 0x41}), u"\uFFFDA"},                         // a byte that never begins a character
      {bytes({0xE2, 0x82}), u"\uFFFD"},                          // cut off by the end: one replacement
      {bytes({0xF0, 0x9F, 0x98}), u"\uFFFD"},
      {bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD"},        // an encoded surrogate
      {bytes({0xE0, 0x80, 0xAF}), u"\uFFFD\uFFFD\uFFFD"},        // an overlong form
      {bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {bytes({0xF0, 0x9F, 0x98, 0x80, 0x41}), u"\U0001F600A"},
      {bytes({0xEF, 0xBF, 0xBF, 0x41}), u"\uFFFFA"},             // U+FFFF is a character, not the end
      {bytes({0x41, 0xE2, 0x82, 0xAC, 0xC3}), u"A\u20AC\uFFFD"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (auto b : c.input) trace += std::to_string(b) + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(core::toUtf16(std::string_view(reinterpret_cast<const char*>(c.input.data()), c.input.size())), c.expected);
    auto reader = utf8Reader(c.input, context);
    EXPECT_EQ(readToEnd(*reader), c.expected);
    EXPECT_EQ(reader->readEncodedString(0, static_cast<std::int32_t>(c.input.size())), c.expected);
    auto [chunk, used] = reader->readEncodedCharsUntilSize(0, static_cast<std::int64_t>(c.input.size()), 100);
    EXPECT_EQ(chunk, c.expected);
    EXPECT_EQ(used, static_cast<std::int64_t>(c.input.size()));
  }
}

TEST_F(SourceReaderTest, FastReaderPositionsMarksAndPairs) {
  auto marked = utf8Reader(bytes({0xEF, 0xBB, 0xBF, 0x41}), context);
  EXPECT_EQ(marked->position(), 3);
  EXPECT_EQ(marked->read(), 'A');
  marked->seek(0);
  EXPECT_EQ(marked->readAscii(), 'A');  // the mark is skipped again at offset 0

  auto unmarked = utf8Reader(bytes({0xEF, 0xBB, 0x41}), context);
  EXPECT_EQ(unmarked->lookAheadAscii(), 0xEF);
  EXPECT_EQ(unmarked->readAscii(), 0xEF);
  EXPECT_EQ(unmarked->previousPosition(), 0);

  auto pair = utf8Reader(bytes({0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}), context);
  EXPECT_EQ(pair->read(), 'A');
  EXPECT_EQ(pair->read(), 0xD83D);
  EXPECT_EQ(pair->previousPosition(), 1);
  EXPECT_EQ(pair->read(), 0xDE00);
  EXPECT_EQ(pair->previousPosition(), 1);
  EXPECT_EQ(pair->position(), 5);
  // A seek drops a second half still waiting.
  pair->seek(1);
  EXPECT_EQ(pair->read(), 0xD83D);
  pair->seek(5);
  EXPECT_EQ(pair->read(), 'B');
  // Positional reads leave the position alone.
  pair->seek(1);
  EXPECT_EQ(pair->readEncodedString(0, 1), u"A");
  EXPECT_EQ(pair->readAsciiString(1, 2), u"\uFFFD\uFFFD");
  EXPECT_EQ(pair->position(), 1);
  EXPECT_THROW(pair->readEncodedString(6, 2), std::invalid_argument);
  EXPECT_EQ(pair->readEncodedString(5, 10), u"B");
}

// A text field above the threshold is handed out as a chunk reader that yields the same text.
TEST_F(SourceReaderTest, LargeTextsAreReadInChunks) {
  std::string field;
  for (int i = 0; field.size() < 60000; ++i) field += i % 7 == 0 ? "\xF0\x9F\x98\x80" : i % 3 == 0 ? "\xC3\xA9" : "ab";
  field += "\x80";  // a stray byte in the middle of a chunk
  for (int i = 0; i < 5000; ++i) field += "xyz\xE2\x82\xAC";
  std::string input = "{\"a\": \"" + field + "\"}";
  auto reader = utf8Reader(utf8(input), context);
  const auto length = static_cast<std::int32_t>(field.size());
  const std::u16string whole = reader->readEncodedString(7, length);
  EXPECT_EQ(whole, core::toUtf16(field));

  EXPECT_TRUE(std::holds_alternative<std::u16string>(reader->readEncodedCharSequence(7, length, false, 100)));
  EXPECT_TRUE(std::holds_alternative<std::u16string>(reader->readEncodedCharSequence(7, length, true, length)));
  // The execution decides by its memory threshold.
  testing::TestContext small{{"com.ostrandel.cv.max_memory_allocation", "1000"}};
  EXPECT_TRUE(std::holds_alternative<std::u16string>(reader->readEncodedCharSequence(7, 1000, *small.context)));
  auto lazy = std::get<Ref<UTF8BufferedCharSequenceReader>>(reader->readEncodedCharSequence(7, length, *small.context));
  std::u16string chunks;
  std::size_t count = 0;
  while (auto chunk = lazy->readChunk()) {
    EXPECT_LE(chunk->size(), 2u * UTF8BufferedCharSequenceReader::kChunkSize);
    chunks += *chunk;
    ++count;
  }
  EXPECT_EQ(chunks, whole);
  EXPECT_GT(count, 10u);
  EXPECT_FALSE(lazy->readChunk());
  lazy->reset();
  const auto first = lazy->readChunk();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, whole.substr(0, first->size()));
  EXPECT_EQ(lazy->readAll(), whole);
  EXPECT_FALSE(lazy->readChunk());
}

TEST_F(SourceReaderTest, SeekableReaderSkipsMarksOfTheUnicodeSetsOnly) {
  auto utf16 = makeRef<SeekableStreamSourceReader>(makeRef<core::ByteArraySeekableStream>(bytes({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00})),
                                                   Charset::utf16le());
  EXPECT_EQ(utf16->read(), 'A');
  EXPECT_EQ(utf16->position(), 4);
  EXPECT_EQ(utf16->previousPosition(), 2);
  EXPECT_EQ(utf16->lookAheadAscii(), 'B');
  EXPECT_EQ(utf16->position(), 4);
  EXPECT_EQ(utf16->readEncodedString(2, 2), u"A");
  EXPECT_EQ(utf16->read(), 'B');
  utf16->seek(0);
  EXPECT_EQ(utf16->read(), 'A');

  // "UTF-16" names no byte order: its decoder reads the mark and takes the order from it.
  auto either = makeRef<SeekableStreamSourceReader>(makeRef<core::ByteArraySeekableStream>(bytes({0xFF, 0xFE, 0x41, 0x00})),
                                                    *Charset::forName("UTF-16"));
  EXPECT_EQ(readToEnd(*either), u"A");

  const Charset& cp1252 = *Charset::forName("windows-1252");
  auto bytesAsText = makeRef<SeekableStreamSourceReader>(makeRef<core::ByteArraySeekableStream>(bytes({0xEF, 0xBB, 0xBF})),
                                                         cp1252);
  EXPECT_EQ(readToEnd(*bytesAsText), u"\u00EF\u00BB\u00BF");
}

// "UTF-16" and "UTF-32" name no byte order: the input's mark gives it (big-endian without one),
// and it holds after every seek, for positional reads, and for the first character's position.
TEST_F(SourceReaderTest, ByteOrderOfAMarkHoldsAfterSeeks) {
  struct Case {
    const char* charset;
    std::vector<std::uint8_t> input;  // a mark, if any, then "ab"
    std::int64_t markLength;
    std::int64_t unit;
  };
  const Case cases[] = {
      {"UTF-16", bytes({0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}), 2, 2},
      {"UTF-16", bytes({0xFE, 0xFF, 0x00, 0x61, 0x00, 0x62}), 2, 2},
      {"UTF-16", bytes({0x00, 0x61, 0x00, 0x62}), 0, 2},
      {"UTF-32", bytes({0xFF, 0xFE, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00}), 4, 4},
      {"UTF-32", bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62}), 4, 4},
      {"UTF-32", bytes({0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62}), 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " mark of " + std::to_string(c.markLength));
    const Charset* charset = Charset::forName(c.charset);
    ASSERT_TRUE(charset);
    auto reader = makeRef<SeekableStreamSourceReader>(makeRef<core::ByteArraySeekableStream>(c.input), *charset);
    const std::int64_t a = c.markLength;
    const std::int64_t b = c.markLength + c.unit;
    EXPECT_EQ(reader->position(), a);
    EXPECT_EQ(reader->read(), 'a');
    EXPECT_EQ(reader->previousPosition(), a);
    EXPECT_EQ(reader->position(), b);
    reader->seek(b);
    EXPECT_EQ(reader->read(), 'b');
    EXPECT_EQ(reader->previousPosition(), b);
    EXPECT_EQ(reader->read(), kEnd);
    EXPECT_EQ(reader->readEncodedString(b, static_cast<std::int32_t>(c.unit)), u"b");
    EXPECT_EQ(reader->readEncodedString(a, static_cast<std::int32_t>(2 * c.unit)), u"ab");
    reader->seek(0);
    EXPECT_EQ(reader->read(), 'a');
    EXPECT_EQ(reader->lookAheadAscii(), 'b');
    EXPECT_EQ(reader->position(), b);
    EXPECT_EQ(reader->charset(), charset);
  }
  // A seek before anything is read finds the order all the same.
  auto seekFirst = makeRef<SeekableStreamSourceReader>(
      makeRef<core::ByteArraySeekableStream>(bytes({0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00})), *Charset::forName("UTF-16"));
  seekFirst->seek(4);
  EXPECT_EQ(seekFirst->read(), 'b');
  EXPECT_EQ(seekFirst->position(), 6);
}

TEST_F(SourceReaderTest, StreamingReaderReadsForwardOnly) {
  auto open = [&](std::vector<std::uint8_t> content) {
    return StreamingSourceReader::apply(makeRef<core::ByteArraySeekableStream>(std::move(content)), Charset::utf8(),
                                        *context.context);
  };
  EXPECT_EQ(readToEnd(*open(bytes({0xEF, 0xBB, 0xBF, '{'}))), u"{");
  EXPECT_EQ(readToEnd(*open(bytes({'{'}))), u"{");
  EXPECT_EQ(readToEnd(*open(bytes({0xEF, 0xBB}))), u"\uFFFD");

  auto reader = open(utf8("x\nab\xC3\xA9"));
  EXPECT_EQ(reader->lookAheadAscii(), 'x');
  EXPECT_EQ(reader->position(), 0);
  EXPECT_EQ(reader->read(), 'x');
  EXPECT_EQ(reader->position(), 0);
  reader->read();
  reader->read();
  reader->read();
  auto location = StreamingReaderLocation::make(*reader, reader->position());
  EXPECT_EQ(location->locationString(), "line 2, column 2");
  EXPECT_EQ(StreamingReaderLocation::make(*reader, 0)->locationString(), "character 1");
  try {
    reader->seek(0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Streaming reader does not support seek operations.");
  }
  reader->close();
  EXPECT_THROW(reader->read(), core::ResourceClosedException);
}

// The streaming reader serves ASCII runs of UTF-8 input from its byte window and decodes the
// rest run by run: whatever the buffer size, the chunks the stream hands out and the mix of
// inline and slow reads, it gives the characters, positions and lines of one decoding of the
// whole input.
TEST_F(SourceReaderTest, StreamingUtf8ReaderAgreesWithOneDecodingOfTheWholeInput) {
  const std::vector<std::vector<int>> pieces = {
      {'a'}, {'\n'}, {'{', '"'}, {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}, {0x80}, {0xBF, 0xBF},
      {0xC3}, {0xE2, 0x82}, {0xF0, 0x9F, 0x98}, {0xC0, 0xAF}, {0xED, 0xA0, 0x80}, {0xF5}, {0xFF, 0xFE}, {0xE0, 0x80}};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> input;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      const auto& piece = pieces[random() % pieces.size()];
      const int repeat = random() % 8 == 0 ? 1 + static_cast<int>(random() % 40) : 1;
      for (int r = 0; r < repeat; ++r) input.insert(input.end(), piece.begin(), piece.end());
    }
    std::u16string expected(input.size() + 1, u'\0');
    const std::uint8_t* in = input.data();
    char16_t* out = expected.data();
    Charset::utf8().newDecoder()->decode(in, input.data() + input.size(), out, expected.data() + expected.size(), true);
    expected.resize(static_cast<std::size_t>(out - expected.data()));

    const std::size_t buffer = std::vector<std::size_t>{8, 9, 13, 64, 8192}[random() % 5];
    const std::size_t chunk = 1 + random() % 20;
    StreamingSourceReader reader(makeRef<corvane::testing::ChunkedSource>(input, chunk), Charset::utf8(), buffer);
    std::u16string read;
    std::int64_t line = 1, lineStart = 0;
    for (;;) {
      std::int32_t c;
      switch (random() % 4) {
        case 0: {  // a bulk take from the window
          const SourceReader::Window w = reader.window();
          ASSERT_EQ(w.position, static_cast<std::int64_t>(read.size()));
          const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(w.end - w.begin), random() % 5);
          for (std::size_t i = 0; i < n; ++i) {
            ASSERT_LT(w.begin[i], 0x80);
            read.push_back(w.begin[i]);
            if (w.begin[i] == '\n') {
              ++line;
              lineStart = static_cast<std::int64_t>(read.size());
            }
          }
          reader.skipWindow(n);
          continue;
        }
        case 1:
          c = reader.lookAheadAscii();
          ASSERT_EQ(c, read.size() < expected.size() ? expected[read.size()] : kEnd) << round;
          continue;
        case 2: c = reader.readAscii(); break;
        default: c = reader.read(); break;
      }
      if (c == kEnd) break;
      read.push_back(static_cast<char16_t>(c));
      if (c == '\n') {
        ++line;
        lineStart = static_cast<std::int64_t>(read.size());
      }
      ASSERT_EQ(reader.position(), static_cast<std::int64_t>(read.size()) - 1);
      ASSERT_EQ(reader.line(), line);
      ASSERT_EQ(reader.lineStart(), lineStart);
    }
    ASSERT_EQ(read, expected) << "round " << round << ", buffer " << buffer << ", chunk " << chunk;
  }
}

// A window larger than the room for decoded characters (UTF-8 decodes only runs of bytes from
// 0x80, a part at a time): runs of them longer than that room, cut anywhere by the stream's
// chunks and the window's refills, give the characters and lines of one decoding.
TEST_F(SourceReaderTest, StreamingUtf8RunsLongerThanTheDecodedRoomReadWhole) {
  const std::string pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3"};
  std::mt19937 random(5);
  std::vector<std::uint8_t> input;
  for (const std::size_t run : {std::size_t{20000}, std::size_t{70000}, std::size_t{3}}) {
    input.insert(input.end(), {'i', 'd', ',', '\n'});
    for (std::size_t i = 0; i < run; ++i) {
      const std::string& piece = pieces[random() % (i % 997 == 0 ? 4 : 3)];  // now and then a cut sequence
      input.insert(input.end(), piece.begin(), piece.end());
      if (i % 20000 == 19999) input.push_back('\n');
    }
  }
  std::u16string expected(input.size() + 1, u'\0');
  const std::uint8_t* in = input.data();
  char16_t* out = expected.data();
  Charset::utf8().newDecoder()->decode(in, input.data() + input.size(), out, expected.data() + expected.size(), true);
  expected.resize(static_cast<std::size_t>(out - expected.data()));
  const std::int64_t lines = 1 + std::count(expected.begin(), expected.end(), u'\n');
  for (const auto& [buffer, chunk] : {std::pair<std::size_t, std::size_t>{65536, 8192}, {65536, 65536}, {20000, 7}}) {
    StreamingSourceReader reader(makeRef<corvane::testing::ChunkedSource>(input, chunk), Charset::utf8(), buffer);
    std::u16string read;
    for (std::int32_t c; (c = reader.read()) != kEnd;) read.push_back(static_cast<char16_t>(c));
    EXPECT_EQ(read, expected) << "buffer " << buffer << ", chunk " << chunk;
    EXPECT_EQ(reader.line(), lines) << "buffer " << buffer << ", chunk " << chunk;
  }
}
// Long takes from the window count the line feeds they pass as one read at a time does: lines
// dense and sparse, none over thousands of bytes, one in the last byte, runs past the 255 blocks
// a count's lanes hold.
TEST_F(SourceReaderTest, StreamingReaderCountsTheLinesOfLongTakesFromTheWindow) {
  struct Shape {
    const char* name;
    std::size_t every;  // a line feed after every `every` bytes; 0: none
    std::size_t size;
  };
  const Shape shapes[] = {{"none", 0, 9000}, {"each byte", 1, 30000}, {"dense", 3, 7000}, {"a record's", 37, 100000},
                          {"sparse", 4093, 70000}, {"one at the end", 8191, 8192}};
  std::mt19937 random(11);
  for (const Shape& shape : shapes) {
    std::vector<std::uint8_t> input(shape.size, 'a');
    for (std::size_t i = 0; shape.every != 0 && i < input.size(); ++i) {
      if ((i + 1) % shape.every == 0) input[i] = '\n';
    }
    StreamingSourceReader reader(makeRef<corvane::testing::ChunkedSource>(input, 65536), Charset::utf8(), 65536);
    std::int64_t line = 1, lineStart = 0;
    std::size_t taken = 0;
    while (taken < input.size()) {
      const SourceReader::Window w = reader.window();
      if (w.end == w.begin) {
        ASSERT_NE(reader.readAscii(), kEnd) << shape.name;
        if (input[taken++] == '\n') {
          ++line;
          lineStart = static_cast<std::int64_t>(taken);
        }
      } else {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(w.end - w.begin), 1 + random() % 20000);
        for (std::size_t i = 0; i < n; ++i) {
          if (input[taken + i] == '\n') {
            ++line;
            lineStart = static_cast<std::int64_t>(taken + i + 1);
          }
        }
        reader.skipWindow(n);
        taken += n;
      }
      ASSERT_EQ(reader.line(), line) << shape.name << " at " << taken;
      ASSERT_EQ(reader.lineStart(), lineStart) << shape.name << " at " << taken;
    }
  }
}

// A stream that answers a read with no bytes and no end would make the reader wait for ever.
TEST_F(SourceReaderTest, StreamingReaderFailsOnAStreamThatReturnsZeroBytes) {
  class Silent final : public core::InputStream {
   public:
    int read() override { return -1; }
    std::int64_t read(std::span<std::uint8_t>) override { return 0; }
  };
  for (const Charset* charset : {&Charset::utf8(), &Charset::iso88591()}) {
    StreamingSourceReader reader(makeRef<Silent>(), *charset);
    EXPECT_THROW(reader.read(), core::IOException);
  }
}

TEST_F(SourceReaderTest, TheFactoryChoosesByKindAndCharset) {
  const Charset& cp1252 = *Charset::forName("windows-1252");
  auto bytesSource = SourceProvider::apply(utf8("caf\xC3\xA9"), Charset::utf8());
  auto given = SourceReader::apply(*bytesSource, &cp1252, *context.context);
  EXPECT_TRUE(core::isa<SeekableStreamSourceReader>(given.get()));
  EXPECT_EQ(readToEnd(*given), u"caf\u00C3\u00A9");  // the given set wins over the source's
  auto text = SourceProvider::apply(std::u16string(u"{}"), cp1252);
  auto inMemory = SourceReader::apply(*text, &Charset::utf16le(), *context.context);
  EXPECT_TRUE(core::isa<StringSourceReader>(inMemory.get()));
  EXPECT_EQ(inMemory->charset(), nullptr);
  EXPECT_EQ(SourceProvider::apply(bytesSource).get(), bytesSource.get());
  EXPECT_TRUE(bytesSource->consumedMultipleTimes());

  auto host = SourceProvider::apply(std::optional<core::HostContentDescription>());
  EXPECT_THROW(host->asInputStream(*context.context), core::InvalidDataSourceForMimeType);
  try {
    host->charset();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Host Object Source does not support CharSet");
  }
}

// A file read ahead on a thread of its own reads as the same characters at the same positions as
// read by the reader itself: multi-byte characters and a mark cut by the buffers' edges, range
// reads, seeks out of the window and back and a close in the middle (which stop the reading
// ahead), and the end of the input.
TEST_F(SourceReaderTest, AFileReadAheadReadsAsReadByItself) {
  constexpr std::size_t kEdge = UTF8StreamSourceReader::kAheadBytes;
  std::string content = "\xEF\xBB\xBFhead";
  std::mt19937 random(11);
  static const char* const kPieces[] = {"a", "bc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\n"};
  while (content.size() < static_cast<std::size_t>(UTF8StreamSourceReader::kReadAheadMinBytes) + 3 * kEdge) {
    // Near each buffer edge, multi-byte pieces (and a stray byte) that the edge cuts.
    const std::size_t toEdge = kEdge - content.size() % kEdge;
    content += toEdge < 8 ? kPieces[2 + toEdge % 4] : kPieces[random() % 7];
  }
  content += "\xE2\x82";  // cut off at the end
  const testing::TempDirectory temp;
  const auto file = temp.path() / "ahead.txt";
  std::ofstream(file, std::ios::binary) << content;

  // Each character with its position (position * 2^21 + character), and after the given count a
  // range read's characters or a seek's, then the position at the end.
  enum class Interrupt { None, RangeInWindow, RangeElsewhere, SeekBack, Close };
  const auto readAll = [&](bool ahead, Interrupt interrupt, std::size_t at) {
    auto reader = SourceReader::apply(*SourceProvider::apply(file), nullptr, *context.context);
    auto* utf8 = dynamic_cast<UTF8StreamSourceReader*>(reader.get());
    EXPECT_NE(utf8, nullptr);
    if (ahead) utf8->startReadAhead();
    EXPECT_EQ(utf8->readingAhead(), ahead);
    std::vector<std::int64_t> out;
    const auto note = [&](std::u16string_view text) { out.insert(out.end(), text.begin(), text.end()); };
    for (std::size_t n = 0;; ++n) {
      if (n == at) {
        const std::int64_t here = reader->position();
        switch (interrupt) {
          case Interrupt::None: break;
          case Interrupt::RangeInWindow: note(reader->readEncodedString(here - 2, 2)); break;
          case Interrupt::RangeElsewhere: note(reader->readEncodedString(17, 9)); break;
          case Interrupt::SeekBack:
            reader->seek(5);
            out.push_back(reader->read());
            reader->seek(here);
            break;
          case Interrupt::Close:
            reader->close();
            EXPECT_FALSE(utf8->readingAhead());
            return out;
        }
      }
      const std::int64_t position = reader->position();
      const std::int32_t c = reader->read();
      if (c == kEnd) break;
      out.push_back(position << 21 | c);
    }
    out.push_back(reader->position());
    return out;
  };
  // (Long lists: only where they part is shown.)
  const auto differ = [](const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    if (a == b) return std::string();
    const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    const auto show = [&](const std::vector<std::int64_t>& v) {
      return at < v.size() ? std::to_string(v[at] >> 21) + ":" + std::to_string(v[at] & 0x1FFFFF) : std::string("end");
    };
    return "at " + std::to_string(at) + ": " + show(a) + " against " + show(b);
  };
  EXPECT_EQ(differ(readAll(true, Interrupt::None, 0), readAll(false, Interrupt::None, 0)), "");
  for (const Interrupt interrupt : {Interrupt::RangeInWindow, Interrupt::RangeElsewhere, Interrupt::SeekBack, Interrupt::Close}) {
    for (const std::size_t at : {std::size_t{10}, std::size_t{1000000}}) {
      EXPECT_EQ(differ(readAll(true, interrupt, at), readAll(false, interrupt, at)), "") << static_cast<int>(interrupt) << " " << at;
    }
  }
}

// A file smaller than the reading ahead is worth, or an input in memory, is read by the reader
// itself.
TEST_F(SourceReaderTest, SmallOrInMemoryInputsAreNotReadAhead) {
  const testing::TempDirectory temp;
  const auto file = temp.path() / "small.txt";
  std::ofstream(file, std::ios::binary) << std::string(static_cast<std::size_t>(UTF8StreamSourceReader::kReadAheadMinBytes) - 1, 'x');
  auto small = SourceReader::apply(*SourceProvider::apply(file), nullptr, *context.context);
  dynamic_cast<UTF8StreamSourceReader&>(*small).startReadAhead();
  EXPECT_FALSE(dynamic_cast<UTF8StreamSourceReader&>(*small).readingAhead());
  auto inMemory = utf8Reader(std::vector<std::uint8_t>(static_cast<std::size_t>(2 * UTF8StreamSourceReader::kReadAheadMinBytes), 'x'), context);
  inMemory->startReadAhead();
  EXPECT_FALSE(inMemory->readingAhead());
}

// A reader of bytes held in memory takes a window of no more bytes than are left from where the
// stream stands (at least 64), so that what keeps the reader of a short text keeps no more than
// the text; a reader of a file, or of a stream whose bytes its source has still to give, the whole
// window. Either reads the same characters, again from the start too.
TEST_F(SourceReaderTest, AReaderOfBytesInMemoryTakesAWindowOfTheirSize) {
  const auto memory = makeRef<testing::CountingMemoryService>(context.manager->memoryService());
  testing::TestContext counted({}, {model::UserDefinedServicesProvider::entry<core::MemoryService>(memory)});
  const auto window = [&] { return memory->arraysOf("UTF8StreamSourceReader").back(); };
  const auto textOf = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
  };
  struct Case {
    const char* name;
    std::size_t bytes;
    std::int64_t from;
    std::int32_t window;
  };
  const std::int32_t whole = static_cast<std::int32_t>(UTF8StreamSourceReader::kWindowSize);
  for (const Case c : {Case{"empty", 0, 0, 64}, Case{"short", 12, 0, 64}, Case{"between", 1000, 0, 1000},
                       Case{"from its middle", 1000, 400, 600}, Case{"longer than the window", 40000, 0, whole}}) {
    const std::string text = textOf(c.bytes);
    auto stream = makeRef<core::ByteArraySeekableStream>(utf8(text));
    stream->seek(c.from);
    auto reader = makeRef<UTF8StreamSourceReader>(stream, *memory);
    EXPECT_EQ(window(), c.window) << c.name;
    EXPECT_EQ(core::toUtf8(readToEnd(*reader)), text.substr(static_cast<std::size_t>(c.from))) << c.name;
    reader->seek(0);
    EXPECT_EQ(core::toUtf8(readToEnd(*reader)), text) << c.name;
  }
  // A short text read as an input: its bytes in memory.
  auto text = SourceReader::apply(*SourceProvider::apply(std::vector<std::uint8_t>(utf8("{\"u\": \"a1\"}"))), nullptr, *counted.context);
  EXPECT_EQ(window(), 64);
  EXPECT_EQ(readToEnd(*text), u"{\"u\": \"a1\"}");

  const testing::TempDirectory temp;
  const auto file = temp.path() / "short.txt";
  std::ofstream(file, std::ios::binary) << "ab";
  auto fromFile = SourceReader::apply(*SourceProvider::apply(file), nullptr, *counted.context);
  EXPECT_EQ(window(), whole);
  EXPECT_EQ(readToEnd(*fromFile), u"ab");
}

// A source that hands out nothing although asked for bytes.
class SilentSource final : public core::InputStream {
 public:
  int read() override { return -1; }
  std::int64_t read(std::span<std::uint8_t>) override { return 0; }
};

TEST_F(SourceReaderTest, StreamDecoderKnowsWhatItReadAhead) {
  core::ByteArraySeekableStream latin1(bytes({'a', 'b', 'c', 0xE9}));
  StreamDecoder decoder(latin1, Charset::iso88591());
  EXPECT_EQ(decoder.decode(), 'a');
  EXPECT_EQ(decoder.remainingBytesInCache(), 3);
  EXPECT_EQ(decoder.decode(), 'b');
  EXPECT_EQ(decoder.remainingBytesInCache(), 2);
  decoder.clear();
  EXPECT_EQ(decoder.remainingBytesInCache(), 0);
  latin1.seek(3);
  EXPECT_EQ(decoder.decode(), 0xE9);
  EXPECT_EQ(decoder.decode(), -1);

  core::ByteArraySeekableStream pair(bytes({0x3D, 0xD8, 0x00, 0xDE}));
  StreamDecoder utf16(pair, Charset::utf16le());
  EXPECT_EQ(utf16.decode(), 0xD83D);
  EXPECT_EQ(utf16.remainingBytesInCache(), 2);  // the waiting low surrogate's two bytes
  EXPECT_EQ(utf16.decode(), 0xDE00);
  EXPECT_EQ(utf16.decode(), -1);

  SilentSource silent;
  StreamDecoder stuck(silent, Charset::iso88591());
  try {
    stuck.decode();
    FAIL();
  } catch (const core::IOException& e) {
    EXPECT_STREQ(e.what(), "Underlying input stream returned zero bytes");
  }
  EXPECT_EQ(CharsetEncoder::apply(Charset::utf16le())->bytesLength(u'x'), 2);
  EXPECT_EQ(CharsetEncoder::apply(Charset::iso88591())->bytesLength(u'\u4E00'), 1);
}

TEST_F(SourceReaderTest, StringReaderCountsCharacters) {
  StringSourceReader reader(u"ab");
  EXPECT_EQ(reader.read(), 'a');
  EXPECT_EQ(reader.read(), 'b');
  EXPECT_EQ(reader.read(), kEnd);
  EXPECT_EQ(reader.position(), 2);
  EXPECT_EQ(reader.previousPosition(), 1);
  EXPECT_EQ(reader.readEncodedString(1, 1), u"b");
  EXPECT_THROW(reader.readEncodedString(1, 2), std::out_of_range);
  EXPECT_FALSE(reader.requireClose());
}

// A parse error in a line with multi-byte characters: line and column count characters although
// the reader's positions count bytes; the excerpt is made while the input is open.
TEST_F(SourceReaderTest, LocationOfAnErrorInAMultiByteLine) {
  testing::TempDirectory directory;
  std::string document = "{\n  \"Zo\xC3\xAB\": 1,\n  \"na\xC3\xAFve\": tru\n}";
  std::string padding;
  while (padding.size() < 100000) padding += "  \"\xE2\x82\xAC\xE2\x82\xAC\": 2,\n";
  document.insert(2, padding);
  const auto path = directory.path() / "input.json";
  std::ofstream(path, std::ios::binary) << document;

  auto source = SourceProvider::apply(path, Charset::utf8());
  Ref<SourceReader> reader = SourceReader::apply(*source, nullptr, *context.context);
  const auto offset = static_cast<std::int64_t>(document.find("tru"));
  const std::int32_t line = 3 + static_cast<std::int32_t>(std::count(padding.begin(), padding.end(), '\n'));
  reader->seek(offset + 3);

  auto early = ReaderLocation::make(reader, offset);
  early->resolve();
  auto late = ReaderLocation::make(reader, offset);
  EXPECT_EQ(reader->position(), offset + 3);
  EXPECT_EQ(early->line(), line);
  EXPECT_EQ(early->column(), 12);
  EXPECT_EQ(early->lineText(), u"  \"na\u00EFve\": tru");
  const std::string gutter = std::to_string(line) + "| ";
  const std::string excerpt = "\n" + gutter + "  \"na\xC3\xAFve\": tru\n" + std::string(gutter.size() + 11, ' ') + "^";
  EXPECT_EQ(early->locationString(), excerpt);

  context.context->close();  // the run's resources are released
  EXPECT_EQ(early->locationString(), excerpt);
  EXPECT_EQ(late->locationString(), "position " + std::to_string(offset));
  core::FileHelper::shutdownDeleter();
}

// The kinds of the source providers, the source readers and the readers: each listed class
// against the list, and the tests by kind against the classes.
using SourceProviderFamily = testing::KindList<SourceProvider, StringSourceProvider, FileSourceProvider,
                                               InputStreamSourceProvider, BufferedCharSequenceProvider,
                                               HostObjectSourceProvider>;
static_assert(SourceProviderFamily::kindSound<StringSourceProvider>());
static_assert(SourceProviderFamily::kindSound<FileSourceProvider>());
static_assert(SourceProviderFamily::kindSound<InputStreamSourceProvider>());
static_assert(SourceProviderFamily::kindSound<BufferedCharSequenceProvider>());
static_assert(SourceProviderFamily::kindSound<HostObjectSourceProvider>());
using SourceReaderFamily = testing::KindList<SourceReader, StringSourceReader, UTF8StreamSourceReader,
                                             SeekableStreamSourceReader, StreamingSourceReader>;
static_assert(SourceReaderFamily::kindSound<StringSourceReader>());
static_assert(SourceReaderFamily::kindSound<UTF8StreamSourceReader>());
static_assert(SourceReaderFamily::kindSound<SeekableStreamSourceReader>());
static_assert(SourceReaderFamily::kindSound<StreamingSourceReader>());
static_assert(testing::KindList<Reader, MultiPartReader>::kindSound<MultiPartReader>());
// The tag stands in the room the count leaves.
static_assert(sizeof(SourceProvider) == sizeof(RefCounted) + sizeof(std::optional<parser::MimeType>));

TEST_F(SourceReaderTest, EachSourceAndReaderCarriesTheKindOfItsClass) {
  const struct {
    Ref<SourceProvider> source;
    SourceProviderKind kind;
  } sources[] = {
      {SourceProvider::apply(std::u16string(u"a")), SourceProviderKind::String},
      {SourceProvider::apply(std::filesystem::path("in.json")), SourceProviderKind::File},
      {SourceProvider::apply(utf8("a")), SourceProviderKind::InputStream},
      {makeRef<BufferedCharSequenceProvider>(model::StringCharSequence::make(u"a"), Charset::utf8(), std::nullopt),
       SourceProviderKind::BufferedCharSequence},
      {SourceProvider::apply(std::optional<core::HostContentDescription>()), SourceProviderKind::HostObject},
  };
  for (const auto& c : sources) {
    SourceProvider* source = c.source.get();
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(static_cast<SourceProviderKind>(source->classTag()), c.kind);
    EXPECT_EQ(core::dynCast<StringSourceProvider>(source), dynamic_cast<StringSourceProvider*>(source));
    EXPECT_EQ(core::dynCast<FileSourceProvider>(source), dynamic_cast<FileSourceProvider*>(source));
    EXPECT_EQ(core::dynCast<InputStreamSourceProvider>(source), dynamic_cast<InputStreamSourceProvider*>(source));
    EXPECT_EQ(core::dynCast<BufferedCharSequenceProvider>(source), dynamic_cast<BufferedCharSequenceProvider*>(source));
    EXPECT_EQ(core::dynCast<HostObjectSourceProvider>(source), dynamic_cast<HostObjectSourceProvider*>(source));
  }

  auto stream = [] { return Ref<core::SeekableStream>(makeRef<core::ByteArraySeekableStream>(utf8("a"))); };
  const struct {
    Ref<SourceReader> reader;
    SourceReaderKind kind;
  } readers[] = {
      {makeRef<StringSourceReader>(u"a"), SourceReaderKind::String},
      {utf8Reader(utf8("a"), context), SourceReaderKind::UTF8Stream},
      {SeekableStreamSourceReader::apply(stream(), Charset::utf16le(), *context.manager->memoryService()),
       SourceReaderKind::SeekableStream},
      {StreamingSourceReader::apply(stream(), Charset::utf8(), *context.context), SourceReaderKind::Streaming},
  };
  for (const auto& c : readers) {
    SourceReader* reader = c.reader.get();
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(static_cast<SourceReaderKind>(reader->classTag()), c.kind);
    EXPECT_EQ(core::dynCast<StringSourceReader>(reader), dynamic_cast<StringSourceReader*>(reader));
    EXPECT_EQ(core::dynCast<UTF8StreamSourceReader>(reader), dynamic_cast<UTF8StreamSourceReader*>(reader));
    EXPECT_EQ(core::dynCast<SeekableStreamSourceReader>(reader), dynamic_cast<SeekableStreamSourceReader*>(reader));
    EXPECT_EQ(core::dynCast<StreamingSourceReader>(reader), dynamic_cast<StreamingSourceReader*>(reader));
  }
  for (const auto& c : readers) c.reader->close();

  const Ref<Reader> multipart = makeRef<MultiPartReader>(sources[2].source, makeRef<MultiPartReaderSettings>());
  EXPECT_EQ(static_cast<ReaderKind>(multipart->classTag()), ReaderKind::MultiPart);
  EXPECT_EQ(core::dynCast<MultiPartReader>(multipart.get()), dynamic_cast<MultiPartReader*>(multipart.get()));
}

}  // namespace
}  // namespace corvane::module
