/*
 * Checks charsets against literal byte sequences in two ways: one-shot encode and decode, and
 * coder objects that take their input in pieces. The coders move the input and output pointers
 * they are given, so a test learns what was written from where the cursor stopped. A last flag
 * tells the coder that no input follows, and until it is set a coder may hold back an unfinished
 * character. The piecewise tests hold both ways to the same answer.
 */
#include "platform/charset/Charset.h"

#include <gtest/gtest.h>

#include <random>

#include "core/Utf.h"

namespace corvane::platform {
namespace {

// Takes ints so that 'A' and 0xFE can stand in one list; each value is cut to its low eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> result;
  for (int v : values) result.push_back(static_cast<std::uint8_t>(v));
  return result;
}

TEST(CharsetTest, NamesAndAliasesResolveToOneCanonicalSet) {
  struct Case {
    const char* name;
    const char* canonical;
  };
  for (const Case& c : {Case{"UTF-8", "UTF-8"}, Case{"utf8", "UTF-8"}, Case{"latin1", "ISO-8859-1"},
                        Case{"iso-8859-1", "ISO-8859-1"}, Case{"cp1252", "windows-1252"},
                        Case{"Windows-1252", "windows-1252"}, Case{"ascii", "US-ASCII"}, Case{"utf-16le", "UTF-16LE"},
                        Case{"UTF-16", "UTF-16"}, Case{"Shift_JIS", "Shift_JIS"}}) {
    const Charset* charset = Charset::forName(c.name);
    ASSERT_NE(charset, nullptr) << c.name;
    EXPECT_EQ(charset->name(), c.canonical) << c.name;
    // Compares pointers, not names: an alias must lead to the very object that its canonical name
    // gives.
    EXPECT_EQ(charset, Charset::forName(c.canonical)) << c.name;
  }
  EXPECT_EQ(Charset::forName("UTF-8"), &Charset::utf8());
  // Lookup neither trims nor splits a name. A leading space, a leading hyphen or a comma suffix
  // makes it unknown, and unknown means null rather than an exception.
  for (const char* bad : {"", "x-no-such-set", "UTF-8,swaplfnl", " UTF-8", "-utf8"}) {
    EXPECT_EQ(Charset::forName(bad), nullptr) << bad;
  }
  EXPECT_TRUE(Charset::utf16le().isUnicode());
  EXPECT_FALSE(Charset::forName("windows-1252")->isUnicode());
}

// The sets that name no byte order write big-endian, UTF-16 after a mark and UTF-32 without one, and
// read either order by its mark, big-endian without one; the sets that name an order write no mark.
TEST(CharsetTest, UnicodeSetsWriteTheirByteOrderAndReadItBack) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> encoded;
  };
  const Case cases[] = {
      {"UTF-16", bytes({0xFE, 0xFF, 0x00, 'A', 0xD8, 0x3D, 0xDE, 0x00})},
      {"UnicodeBig", bytes({0xFE, 0xFF, 0x00, 'A', 0xD8, 0x3D, 0xDE, 0x00})},
      {"UnicodeLittle", bytes({0xFF, 0xFE, 'A', 0x00, 0x3D, 0xD8, 0x00, 0xDE})},
      {"UTF-16BE", bytes({0x00, 'A', 0xD8, 0x3D, 0xDE, 0x00})},
      {"UTF-16LE", bytes({'A', 0x00, 0x3D, 0xD8, 0x00, 0xDE})},
      {"UTF-32", bytes({0x00, 0x00, 0x00, 'A', 0x00, 0x01, 0xF6, 0x00})},
      {"UTF-32BE", bytes({0x00, 0x00, 0x00, 'A', 0x00, 0x01, 0xF6, 0x00})},
      {"UTF-32LE", bytes({'A', 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00})},
  };
  for (const Case& c : cases) {
    const Charset& charset = *Charset::forName(c.name);
    // The emoji is U+1F600, beyond 16 bits. 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give
    // 0xD83D and lower ten 0xDE00; UTF-32 writes it as the one unit 0001F600.
    EXPECT_EQ(charset.encode(u"A😀"), c.encoded) << c.name;
    // Empty text gives no bytes even in the sets that write a mark, so the mark belongs to the
    // first character and not to the call.
    EXPECT_EQ(charset.encode(u""), bytes({})) << c.name;
    EXPECT_EQ(charset.decode(c.encoded), u"A😀") << c.name;
  }
  const Charset& utf16 = *Charset::forName("UTF-16");
  const Charset& utf32 = *Charset::forName("UTF-32");
  EXPECT_EQ(utf16.decode(bytes({0xFF, 0xFE, 'A', 0x00})), u"A");
  EXPECT_EQ(utf16.decode(bytes({0x00, 'A', 0x00, 'B'})), u"AB");
  // The mark is four bytes wide here: FF FE 00 00 sets little-endian order and is not returned as
  // text.
  EXPECT_EQ(utf32.decode(bytes({0xFF, 0xFE, 0x00, 0x00, 'A', 0x00, 0x00, 0x00})), u"A");
  EXPECT_EQ(utf32.decode(bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 'A'})), u"A");
  // Written in pieces, the mark comes once.
  auto encoder = utf16.newEncoder();
  std::vector<std::uint8_t> out(16);
  std::uint8_t* cursor = out.data();
  const std::u16string first = u"A", second = u"B";
  const char16_t* in = first.data();
  // The encoder has to remember that its mark is out, and cursor carries over so that the second
  // call writes behind the first.
  encoder->encode(in, in + first.size(), cursor, out.data() + out.size(), false);
  in = second.data();
  encoder->encode(in, in + second.size(), cursor, out.data() + out.size(), true);
  out.resize(static_cast<std::size_t>(cursor - out.data()));
  EXPECT_EQ(out, bytes({0xFE, 0xFF, 0x00, 'A', 0x00, 'B'}));
}

TEST(CharsetTest, MalformedAndUnmappableInputIsReplaced) {
  const Charset& ascii = Charset::usAscii();
  EXPECT_EQ(ascii.decode(bytes({0x41, 0x80, 0x42})), u"A\uFFFDB");
  EXPECT_EQ(ascii.encode(u"A\u00E9\U0001F600B"), bytes({'A', '?', '?', 'B'}));  // a pair is one character
  const Charset& latin1 = Charset::iso88591();
  // U+00FF is the last character Latin-1 can hold and U+0100 the first it cannot.
  EXPECT_EQ(latin1.encode(u"\u00FF\u0100"), bytes({0xFF, '?'}));
  const Charset& cp1252 = *Charset::forName("windows-1252");
  EXPECT_EQ(cp1252.encode(u"\u20AC\u4E00"), bytes({0x80, '?'}));
  EXPECT_EQ(cp1252.decode(bytes({0x80, 0xE9})), u"\u20AC\u00E9");
  // Unicode sets replace a lone surrogate with U+FFFD.
  EXPECT_EQ(Charset::utf8().encode(u"a\xD800" u"b"), bytes({'a', 0xEF, 0xBF, 0xBD, 'b'}));
  // The bytes 00 D8 form 0xD800, a high surrogate. The unit after it is a plain A, so only the
  // surrogate is replaced and the A is kept.
  EXPECT_EQ(Charset::utf16le().decode(bytes({0x00, 0xD8, 0x41, 0x00})), u"\uFFFDA");
  // C3 needs a continuation byte and 0x28 is none, so C3 is replaced and 0x28 is read again as a
  // parenthesis. E2 82 is cut off by the end of the input, and the two bytes share one
  // replacement.
  EXPECT_EQ(Charset::utf8().decode(bytes({0xC3, 0x28, 0xE2, 0x82})), u"\uFFFD(\uFFFD");
}

// Decoding in pieces of any size, with what a piece leaves undecoded handed back with the next,
// gives what decoding the whole gives.
TEST(CharsetTest, DecodingInPiecesEqualsDecodingTheWhole) {
  std::u16string text = u"plain ascii, caf\u00E9, \u4E2D\u6587, \U0001F600 and \u20AC";
  for (int i = 0; i < 6; ++i) text += text;
  // The fixed seed gives the same piece lengths on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const char* name : {"UTF-8", "UTF-16LE", "UTF-16", "Shift_JIS", "GB18030", "UTF-32BE"}) {
    const Charset& charset = *Charset::forName(name);
    std::vector<std::uint8_t> encoded = charset.encode(text);
    const bool utf8 = charset.isUtf8();
    // One copy of the phrase takes 40 bytes in UTF-8, so E2 lands between the euro sign and the
    // next p: a lead byte without its continuation.
    if (utf8) encoded.insert(encoded.begin() + 40, 0xE2);  // a broken sequence
    const std::u16string whole = charset.decode(encoded);
    // The UTF-8 bytes were damaged above, and a set that is not Unicode may lack some of these
    // characters. For those, only the two ways of decoding are compared.
    if (charset.isUnicode() && !utf8) {
      EXPECT_EQ(whole, text) << name;
    }

    auto decoder = charset.newDecoder();
    std::u16string pieces;
    std::vector<std::uint8_t> pending;
    std::size_t offset = 0;
    // A piece of nine ASCII bytes does not fit in five units, so the inner loop also meets a full
    // output buffer.
    char16_t out[5];
    while (offset < encoded.size() || !pending.empty()) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 9, encoded.size() - offset);
      pending.insert(pending.end(), encoded.begin() + static_cast<std::ptrdiff_t>(offset),
                     encoded.begin() + static_cast<std::ptrdiff_t>(offset + n));
      offset += n;
      const bool end = offset == encoded.size();
      const std::uint8_t* in = pending.data();
      for (;;) {
        char16_t* cursor = out;
        const CoderResult result = decoder->decode(in, pending.data() + pending.size(), cursor, out + 5, end);
        pieces.append(out, cursor);
        // Underflow means the decoder can do no more with these bytes. After another result the
        // loop calls again with the buffer emptied and in where the decoder left it.
        if (result == CoderResult::Underflow) break;
      }
      // Drops what was used. The bytes from in onwards, say two of a three-byte character, stay
      // and go in front of the next piece.
      pending.erase(pending.begin(), pending.begin() + (in - pending.data()));
      if (end) break;
    }
    EXPECT_EQ(pieces, whole) << name;
  }
}

TEST(CharsetTest, EncoderKeepsAHighSurrogateForTheNextInput) {
  for (const Charset* charset : {&Charset::utf8(), &Charset::utf16le(), Charset::forName("GB18030")}) {
    auto encoder = charset->newEncoder();
    std::vector<std::uint8_t> out(64);
    std::uint8_t* cursor = out.data();
    const std::u16string first = u"a\xD83D";
    const std::u16string second = u"\xDE00" u"b";
    const char16_t* in = first.data();
    // The trailing 0xD83D cannot be written yet, so the encoder holds it until the 0xDE00 that
    // opens the second string completes U+1F600.
    encoder->encode(in, in + first.size(), cursor, out.data() + out.size(), false);
    in = second.data();
    encoder->encode(in, in + second.size(), cursor, out.data() + out.size(), true);
    out.resize(static_cast<std::size_t>(cursor - out.data()));
    EXPECT_EQ(out, charset->encode(u"a\U0001F600b")) << charset->name();

    // Still pending at the flush: the replacement.
    auto lone = charset->newEncoder();
    std::vector<std::uint8_t> rest(16);
    cursor = rest.data();
    in = first.data();
    lone->encode(in, in + first.size(), cursor, rest.data() + rest.size(), false);
    const char16_t* none = in;
    // Empty input with the end flag set is the flush. Only now is it certain that no low surrogate
    // follows.
    lone->encode(none, none, cursor, rest.data() + rest.size(), true);
    rest.resize(static_cast<std::size_t>(cursor - rest.data()));
    EXPECT_EQ(rest, charset->encode(u"a\xD83D")) << charset->name();
  }
}

}  // namespace
}  // namespace corvane::platform
