// Which reader reads an XML input, and in which charset: the byte-order mark and the XML
// declaration (when the runtime setting honourXmlDeclarationEncoding is on), and the streams the
// detector resets.
#include "module/core/xml/XmlTestSupport.h"

#include <algorithm>

#include "core/exception/IOException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "module/core/xml/reader/DelegatingXmlReader.h"
#include "module/core/xml/reader/XmlEncodingDetector.h"
#include "module/core/xml/reader/XmlReaderSettings.h"

namespace corvane::module::xmltest {
namespace {

using Choice = DelegatingXmlReader::Choice;

// The static cast relies on the settings being made by the XML format itself. The two options are
// set by name, as a script's options would be, and the rest keep their defaults.
Ref<XmlReaderSettings> settingsWith(bool streaming, bool indexed) {
  auto settings = staticRefCast<XmlReaderSettings>(builtInFormat<kXmlDataFormat>().createReaderSettings());
  settings->set("streaming", streaming);
  settings->set("indexedReader", indexed);
  return settings;
}

// Checks the choice alone, with no input read. Streaming comes first: the first row is in memory,
// indexed and in UTF-16, and still streams. Indexed needs its option on, input that is not in
// memory, and UTF-8 or ASCII, or ISO-8859-1 when the setting allows it. Whatever is left is read
// in memory.
TEST(XmlReaderSelectionTest, ChoosesByStreamingStorageAndCharset) {
  XmlReading reading;
  XmlReading latin1({{"com.ostrandel.cv.xml_reader.allowIndexedLatin1", "true"}});
  const platform::Charset& utf8 = platform::Charset::utf8();
  const platform::Charset& ascii = platform::Charset::usAscii();
  const platform::Charset& iso = platform::Charset::iso88591();
  const platform::Charset& utf16 = *platform::Charset::forName("UTF-16");
  struct Case {
    bool streaming, indexed, inMemory;
    const platform::Charset& charset;
    Choice expected;
    bool allowLatin1 = false;
  };
  // The last four rows go in pairs that differ only in allowLatin1: it moves ISO-8859-1 from the
  // in-memory reader to the indexed one, while UTF-16 stays in memory either way.
  const Case cases[] = {
      {true, true, true, utf16, Choice::Streaming},     {true, false, false, utf8, Choice::Streaming},
      {false, true, true, utf8, Choice::InMemory},      {false, true, false, utf8, Choice::Indexed},
      {false, true, false, ascii, Choice::Indexed},     {false, false, false, utf8, Choice::InMemory},
      {false, true, false, iso, Choice::InMemory},      {false, true, false, iso, Choice::Indexed, true},
      {false, true, false, utf16, Choice::InMemory},    {false, true, false, utf16, Choice::InMemory, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset.name() + (c.streaming ? " streaming" : "") + (c.indexed ? " indexed" : "") +
                 (c.inMemory ? " in memory" : "") + (c.allowLatin1 ? " latin1 allowed" : ""));
    // The choice takes the setting from the context it is given, so picking the reading picks the
    // setting.
    XmlReading& in = c.allowLatin1 ? latin1 : reading;
    EXPECT_EQ(DelegatingXmlReader::choose(*settingsWith(c.streaming, c.indexed), c.inMemory, c.charset, in.ctx()),
              c.expected);
  }
}

// Gives each code unit as two bytes, the low one first: U+4E2D becomes 2D 4E. No byte-order mark
// is written; the callers put it in front.
std::string utf16le(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The same with the high byte first: `<` becomes 00 3C.
std::string utf16be(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c >> 8));
    bytes.push_back(static_cast<char>(c & 0xFF));
  }
  return bytes;
}

TEST(XmlReaderSelectionTest, MarkAndDeclarationGiveTheCharset) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* declared;  // the source's charset
    const char* expected;  // the value, or the failure
  };
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
  // The UTF-8 mark wins over the source's ISO-8859-1, under which C3 A9 would be two characters.
  // In the row past 128 bytes, 19 characters and 120 spaces come before the pseudo-attribute, so
  // it starts too late to count and the source's UTF-8 holds.
  const Case cases[] = {
      {"UTF-16LE mark", "\xFF\xFE" + utf16le(u"<a>\u00e9\u4e2d</a>"), "UTF-8", R"({a:"\u00e9\u4e2d"})"},
      {"UTF-16BE mark", "\xFE\xFF" + utf16be(u"<a>\u00e9</a>"), "UTF-8", R"({a:"\u00e9"})"},
      {"UTF-8 mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "ISO-8859-1", R"({a:"\u00e9"})"},
      {"declared ISO-8859-1", latin1, "UTF-8", R"({a:"\u00e9"})"},
      {"declaration in single quotes", "<?xml version='1.0' encoding='iso-8859-1'?><a>\xE9</a>", "UTF-8",
       R"({a:"\u00e9"})"},
      {"declared name in another letter case", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>", "UTF-8",
       R"({a:"\u00e9"})"},
      {"no encoding pseudo-attribute", "<?xml version=\"1.0\"?><a>\xC3\xA9</a>", "UTF-8", R"({a:"\u00e9"})"},
      {"encoding after the first >", "<?xml version=\"1.0\"?><!-- encoding=\"ISO-8859-1\" --><a>\xC3\xA9</a>", "UTF-8",
       R"({a:"\u00e9"})"},
      {"encoding past 128 bytes",
       "<?xml version=\"1.0\"" + std::string(120, ' ') + " encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", "UTF-8",
       R"({a:"\u00e9"})"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>", "UTF-8",
       "Charset no-such-set is not supported"},
      {"empty input", "", "UTF-8", "Unable to parse empty input"},
  };
  XmlReading reading;
  for (const Source source : kAllSources) {
    if (source == Source::Text) continue;  // text holds characters, not bytes
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(source)) + ": " + c.name);
      std::string described;
      // The failure is empty when nothing was thrown, and the value stays empty when something
      // was. A case that ends the wrong way therefore fails the search below, and one expected
      // field serves both outcomes.
      const std::string failure = failureOf([&] {
        described = reading.describeValue(reading.read(c.bytes, source, {}, *platform::Charset::forName(c.declared)));
      });
      EXPECT_NE((failure.empty() ? described : failure).find(c.expected), std::string::npos)
          << (failure.empty() ? described : failure);
    }
  }
  // Without the setting the source's charset holds.
  XmlReading off({{"com.ostrandel.cv.xml_reader.honourXmlDeclarationEncoding", "false"}});
  // The byte E9 followed by `<` is malformed in UTF-8. Read as ISO-8859-1 on the next line the
  // same document passes, so only the charset made the difference.
  EXPECT_NE(failureOf([&] { off.describe(latin1, Source::Bytes); }).find("Input is not proper UTF-8"), std::string::npos);
  EXPECT_EQ(off.describeValue(off.read(latin1, Source::Bytes, {}, platform::Charset::iso88591())), R"({a:"\u00e9"})");
}

// The order matters because the UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE:
// tried the other way round, the longer one would never be found.
TEST(XmlReaderSelectionTest, DetectorTakesMarksInOrderAndLeavesTheStreamWhereItWas) {
  struct Case {
    std::string bytes;
    std::optional<std::string> expected;
  };
  // The UTF-32 marks hold zero bytes, so their strings are built with a length; a plain literal
  // would end at the first zero. A declared name is returned as written, known charset or not, and
  // of two encodings the later one counts.
  const Case cases[] = {
      {std::string("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
      {std::string("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
      {"\xEF\xBB\xBF<", "UTF-8"},
      {"\xFE\xFF\x00<", "UTF-16BE"},
      {"\xFF\xFE<\x00", "UTF-16LE"},
      {"<?xml encoding = 'x-y' ?>", "x-y"},
      {"<?xml version=\"1.0\" encoding=\"A\" encoding=\"B\"?>", "B"},
      {"<a/>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto stream = makeRef<core::ByteArraySeekableStream>(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
    SeekableInputStreamAdapter adapter{stream};
    EXPECT_EQ(XmlEncodingDetector::detectEncoding(adapter), c.expected) << c.bytes;
    // The detector looks at the bytes without consuming them: whoever reads the stream next has to
    // find it at its start.
    EXPECT_EQ(stream->position(), 0);
  }
}

TEST(XmlReaderSelectionTest, ReplayingStreamKeepsItsFirst512Bytes) {
  XmlReading reading;
  // 600 bytes go past the 512 that are kept. Each byte is its index modulo 256, so a value read
  // back tells its place: index 512 gives 0 and index 513 gives 1.
  std::vector<std::uint8_t> bytes(600);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  struct OneShot final : core::InputStream {
    explicit OneShot(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    int read() override { return at < bytes.size() ? bytes[at++] : -1; }
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
  };
  LimitedResettableInputStream stream(makeRef<OneShot>(bytes), 128, reading.ctx());
  stream.mark(128);
  std::uint8_t buffer[512];
  EXPECT_EQ(stream.read(std::span<std::uint8_t>(buffer)), 512);
  stream.reset();
  EXPECT_EQ(stream.read(), 0);
  EXPECT_TRUE(stream.markSupported());
  // One byte was read after the reset, so these 511 reads end exactly at the last kept byte.
  for (int i = 1; i < 512; ++i) stream.read();
  EXPECT_EQ(stream.read(), 512 % 256);  // the 513th byte: pass-through from here on
  EXPECT_FALSE(stream.markSupported());
  EXPECT_THROW(stream.reset(), core::IOException);
  // The refused reset must neither lose nor repeat a byte: index 513 comes next.
  EXPECT_EQ(stream.read(), 513 % 256);

  // A source that gives a few bytes a call: a read fills its span as byte reads would, from the
  // kept bytes, then fresh ones, across the buffer's end into pass-through, up to the input's end.
  struct Trickle final : core::InputStream {
    explicit Trickle(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    int read() override { return at < bytes.size() ? bytes[at++] : -1; }
    std::int64_t read(std::span<std::uint8_t> into) override {
      if (at >= bytes.size()) return -1;
      // At most 7 bytes a call, so filling a larger span takes several calls to the source.
      const std::size_t n = std::min({into.size(), bytes.size() - at, std::size_t{7}});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
      at += n;
      return static_cast<std::int64_t>(n);
    }
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
  };
  // A first read well inside the kept bytes, one that ends exactly at their limit and can still be
  // reset, and one 8 bytes past it that cannot.
  for (const std::size_t first : {std::size_t{3}, std::size_t{512}, std::size_t{520}}) {
    LimitedResettableInputStream trickled(makeRef<Trickle>(bytes), 128, reading.ctx());
    trickled.mark(128);
    std::vector<std::uint8_t> head(first);
    EXPECT_EQ(trickled.read(std::span<std::uint8_t>(head)), static_cast<std::int64_t>(first));
    std::vector<std::uint8_t> got = head;
    // After a reset all bytes come again, so what was collected is dropped. Without one, the first
    // 520 bytes stay and the reads below add the other 80.
    if (first <= 512) {
      trickled.reset();
      got.clear();
    } else {
      EXPECT_THROW(trickled.reset(), core::IOException);
    }
    std::vector<std::uint8_t> rest(1000);
    const std::int64_t n = trickled.read(std::span<std::uint8_t>(rest));
    // The count is used as an offset into the buffer below, so an end of input here has to stop
    // the test first.
    ASSERT_GT(n, 0);
    got.insert(got.end(), rest.begin(), rest.begin() + n);
    for (std::int64_t more; (more = trickled.read(std::span<std::uint8_t>(rest))) > 0;) got.insert(got.end(), rest.begin(), rest.begin() + more);
    EXPECT_EQ(got, bytes) << first;
    EXPECT_EQ(trickled.read(), -1);
  }
}

}  // namespace
}  // namespace corvane::module::xmltest
