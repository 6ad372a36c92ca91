/*
 * Exercises the Base64 and hex conversions, the Base64 view that decodes a text in place, and a
 * few text helpers. Exact results and exact error reasons are pinned first, then properties are
 * checked over many lengths, offsets and damaged characters. Base64Decoder serves as the reference
 * for Base64Text: whatever one accepts or refuses, the other must too. The useWideBase64Steps
 * switch is shared by the whole process, so the test that flips it hands the earlier value back
 * when it ends. The stream tests build their input with encodeBase64 and compare what is read with
 * the original bytes.
 */
#include "core/util/BinaryHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/exception/InvalidBase64ContentException.h"
#include "core/exception/binary/InvalidHexStringContentException.h"
#include "core/io/Base64TextSeekableStream.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/MemoryService.h"
#include "parser/location/Location.h"

namespace corvane::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Supplies the location passed to the conversions. The object is a function static, so the
// returned reference stays valid for every later call, and its text "here" is what the failure
// tests expect back from the exception.
const parser::DefaultLocationCapable& here() {
  static const parser::DefaultLocationCapable locatable([] { return parser::LocationRef(parser::SimpleLocation::make("here")); });
  return locatable;
}

TEST(BinaryHelperTest, DecodesBase64) {
  // Covers zero, one and two missing characters in the last unit, with and without padding.
  // Whitespace is dropped before the units are formed, even between two padding signs. For QR the
  // sextets are 16 and 17, bits 010000 010001: the first eight give 0x41 and the last four are
  // ignored.
  const std::pair<std::u16string, Bytes> cases[] = {
      {u"", {}},
      {u"QUJD", {0x41, 0x42, 0x43}},
      {u"QQ==", {0x41}},
      {u"QQ", {0x41}},
      {u"QUI=", {0x41, 0x42}},
      {u"QUI", {0x41, 0x42}},
      {u"Q U\tJ\rD\n", {0x41, 0x42, 0x43}},
      {u"QQ= =", {0x41}},
      {u"QR", {0x41}},  // leftover low bits are not examined
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(BinaryHelper::fromBase64String(text, here()), bytes);
}

TEST(BinaryHelperTest, Base64FailureReasons) {
  // The reason shows the offending character as a signed byte in hex. U+00E9 is 0xE9, which is -23
  // as a signed byte and prints as -17; U+00A0 is -96 and prints as -60. Characters beyond one
  // byte are reported as 3f, the code of a question mark, and a surrogate pair gives a single 3f.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"Q", "Input byte[] should at least have 2 bytes for base64 bytes"},
      {u"Q===", "Last unit does not have enough valid bits"},
      {u"QUJDR", "Last unit does not have enough valid bits"},
      {u"QQ=", "Input byte array has wrong 4-byte ending unit"},
      {u"QQ=A", "Input byte array has wrong 4-byte ending unit"},
      {u"QUJD=", "Input byte array has wrong 4-byte ending unit"},
      {u"=QUJ", "Input byte array has wrong 4-byte ending unit"},
      {u"QQ==QQ", "Input byte array has incorrect ending byte at 4"},
      {u"QU-D", "Illegal base64 character 2d"},
      {u"QU\u00e9D", "Illegal base64 character -17"},
      {u"QU\u00a0D", "Illegal base64 character -60"},
      {u"QU\u4e2dD", "Illegal base64 character 3f"},
      {u"QU\U0001F600D", "Illegal base64 character 3f"},
  };
  for (const auto& [text, reason] : cases) {
    try {
      BinaryHelper::fromBase64String(text, here());
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << reason;
    } catch (const InvalidBase64ContentException& e) {
      EXPECT_EQ(e.reason(), reason);
      EXPECT_EQ(e.message(), "Unable to transform String to Base 64 Binary. Reason : `" + reason + "`");
      EXPECT_EQ(e.location()->locationString(), "here");
      EXPECT_EQ(e.getKind(), "InvalidBase64ContentException");
    }
  }
  // A surrogate pair is one character: the ending position counts it once.
  try {
    BinaryHelper::fromBase64String(u"QQ==\U0001F600", here());
    ADD_FAILURE();
  } catch (const InvalidBase64ContentException& e) {
    EXPECT_EQ(e.reason(), "Input byte array has incorrect ending byte at 4");
  }
}

TEST(BinaryHelperTest, EncodesBase64) {
  // Views the characters as bytes without copying them. The span is used up within the call, so
  // the text only has to live that long.
  auto encode = [](std::string_view text) {
    return BinaryHelper::toBase64String(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(encode("abc"), u"YWJj");
  EXPECT_EQ(encode("ab"), u"YWI=");
  EXPECT_EQ(encode("a"), u"YQ==");
  EXPECT_EQ(encode(""), u"");
  // 58 bytes make 20 units, the last one padded, hence 80 characters. That is more than the 76 at
  // which MIME style Base64 breaks its lines, so a line break would show here.
  const std::u16string long58 = BinaryHelper::toBase64String(Bytes(58, 0xFB));
  EXPECT_EQ(long58.size(), 80u);
  EXPECT_EQ(long58.find(u'\n'), std::u16string::npos);
  EXPECT_EQ(BinaryHelper::fromBase64String(long58, here()), Bytes(58, 0xFB));

  auto memory = makeRef<PooledDirectMemoryService>(64, 1, 8192, false);
  ByteArraySeekableStream stream(Bytes{'x', 'a', 'b', 'c'});
  // Takes the x away first, so the result proves that encoding starts at the stream's current
  // position and not at its beginning.
  stream.read();
  EXPECT_EQ(BinaryHelper::toBase64String(stream, *memory), u"YWJj");
  // The encoder drains the stream but leaves closing it to the caller.
  EXPECT_EQ(stream.read(), -1);
  EXPECT_FALSE(stream.isClosed());
}

// The wide steps and the plain ones answer alike: every length and offset of the encoder and
// the unit decoder around the 24-byte and 8-unit steps, and a flaw at every place for the check.
TEST(BinaryHelperTest, Base64WideAndPlainStepsAgree) {
  // Keeps the setting found on entry so that line after line of later tests is not run with
  // whichever mode the loop below ended on.
  const bool wide = BinaryHelper::useWideBase64Steps(true);
  Bytes bytes(700);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    // A fixed linear congruential sequence gives varied bytes that are the same on every run, so a
    // failure can be repeated. The higher bits are taken because the low bits of such a sequence
    // have short periods.
    state = state * 1103515245 + 12345;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  for (const bool on : {false, true}) {
    BinaryHelper::useWideBase64Steps(on);
    for (std::size_t offset = 0; offset < 4; ++offset) {
      // Each size up to 100 is tried, which covers the places where the wide steps hand over to
      // the plain ones; after that a stride of 37 keeps the run short. The offset shifts the start
      // address so that unaligned input is covered too.
      for (std::size_t size = 0; size + offset <= bytes.size(); size += size < 100 ? 1 : 37) {
        const std::span<const std::uint8_t> content(bytes.data() + offset, size);
        const std::u16string expected = BinaryHelper::toBase64String(content);
        // One character more than needed, filled with a sign outside the alphabet, so that a write
        // past the end becomes visible.
        std::string text(expected.size() + 1, '#');
        char* end = BinaryHelper::encodeBase64(content, text.data());
        ASSERT_EQ(end - text.data(), static_cast<std::ptrdiff_t>(expected.size())) << on << " " << size;
        EXPECT_EQ(text.back(), '#') << "written past the end";
        text.pop_back();
        ASSERT_TRUE(std::equal(text.begin(), text.end(), expected.begin())) << on << " " << size;

        // Only whole units go to the unit decoder, which leaves the padded tail out. With a size
        // of 7 there are 2 units: 8 characters are read and 6 bytes written, and the seventh byte
        // is not compared.
        const std::size_t units = size / 3;
        Bytes decoded(units * 3 + 1, 0xEE);
        BinaryHelper::decodeBase64Units(text.data(), units, decoded.data());
        EXPECT_EQ(decoded.back(), 0xEE) << "written past the end";
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end() - 1, content.begin())) << on << " " << size;
        EXPECT_TRUE(BinaryHelper::isBase64Alphabet(std::string_view(text).substr(0, units * 4))) << on << " " << size;
      }
    }
    // 300 bytes fill exactly 400 characters, so the text holds no padding and every character
    // belongs to the alphabet.
    std::string clean(400, 'A');
    BinaryHelper::encodeBase64(std::span<const std::uint8_t>(bytes.data(), 300), clean.data());
    ASSERT_TRUE(BinaryHelper::isBase64Alphabet(clean));
    EXPECT_EQ(BinaryHelper::base64AlphabetRun(clean), clean.size());
    for (std::size_t at = 0; at < clean.size(); ++at) {
      // Besides padding and zero, these are the neighbours of the alphabet's ranges, such as @
      // before A and [ after Z, and bytes that equal a valid character with the top bit set: 0xC1
      // is A plus 0x80. A check that dropped the top bit or was off by one at a range's edge would
      // let them through.
      for (const char flaw : {'=', '\0', '\x80', '\xff', '@', '[', '`', '{', '.', ':', '*', ',', '-', '\xab', '\xaf', '\xc1', '\xe1', '\xb0'}) {
        std::string flawed = clean;
        flawed[at] = flaw;
        EXPECT_FALSE(BinaryHelper::isBase64Alphabet(flawed)) << on << " " << at << " " << static_cast<int>(flaw);
        // The run length is the index of the first bad character, so it must equal the place of
        // the flaw in both modes.
        EXPECT_EQ(BinaryHelper::base64AlphabetRun(flawed), at) << on << " " << static_cast<int>(flaw);
      }
    }
  }
  BinaryHelper::useWideBase64Steps(wide);
}

// The decoder's verdict and bytes for a UTF-8 text, or nullopt when it refuses it.
std::optional<Bytes> decoded(std::string_view text) {
  Bytes bytes;
  try {
    Base64Decoder decoder;
    decoder.feed(text, bytes);
    // Belongs inside the try, because some flaws exist only once the text is known to have ended:
    // a lone Q could still be continued by a later piece.
    decoder.finish(bytes);
  } catch (const Base64DecodingError&) {
    return std::nullopt;
  }
  return bytes;
}

// A text read in place takes what the decoder takes, with the same bytes, and nothing else: a
// refused text must fail as the decoder does, so it is not viewed.
TEST(BinaryHelperTest, Base64TextTakesWhatTheDecoderTakes) {
  std::vector<std::string> texts = {"", "Q", "QQ", "QR", "QQ=", "QQ==", "QUI", "QUI=", "QUJD", "QUJDR", "Q===",
                                    "=QUJ", "QQ==QQ", "QU-D", "QUJDRA", "QUJDRA=", "QUJDRA==", "QUJDREU",
                                    "QUJDREVG", "QUJDREVGRw", "QUJDREVGRw==", "QUJDREVGR===", "QUJDREVGRwA=",
                                    "QUJD\xc3\xa9" "EVGRw==", "QUJDREVG RkdI", "QUJDREVG=kdISUpL", "QUJDREVGRkdISUpL=",
                                    "QUJDREVGRkdISUpLTQ==", "QUJDREVGRkdISUpLTQ=", "QUJDREVGRkdISUpLTQ==QQ"};
  // Longer ones with a flaw at each place (the characters either side of each range of the alphabet
  // among them): the units checked sixteen at a time, those after them and the tail all see it.
  std::string clean = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo";
  // Three copies of 35 characters and 7 more give 112, which is 28 whole units without padding.
  clean += clean + clean + "+/09azA";
  ASSERT_NE(Base64Text::over(clean), nullptr);
  for (std::size_t at = 0; at < clean.size(); ++at) {
    for (const char flaw : {'-', '=', '\n', '\x80', '\xff', '@', '[', '`', '{', '.', ':', ',', '*'}) {
      // Not every replacement makes the text invalid: an equals sign in the last of the 112 places
      // is proper padding. That is why the expected verdict comes from the decoder and not from a
      // fixed answer.
      texts.push_back(clean.substr(0, at) + flaw + clean.substr(at + 1));
    }
    // Cuts the text at each length. A remainder of 2 or 3 characters is a valid unpadded tail,
    // while a remainder of 1 has too few bits for a byte.
    texts.push_back(clean.substr(0, at));
  }
  for (const std::string& text : texts) {
    const std::optional<Bytes> expected = decoded(text);
    const std::shared_ptr<Base64Text> viewed = Base64Text::over(text);
    // An assertion, because the comparisons below dereference the expected bytes whenever a view
    // exists.
    ASSERT_EQ(viewed != nullptr, expected.has_value()) << text;
    // Told how far the alphabet runs, it takes the same.
    EXPECT_EQ(Base64Text::over(text, BinaryHelper::base64AlphabetRun(text)) != nullptr, expected.has_value()) << text;
    if (viewed) {
      EXPECT_EQ(viewed->bytes(), *expected) << text;
      EXPECT_EQ(viewed->size(), static_cast<std::int64_t>(expected->size())) << text;
    }
  }
}

// The bytes' Base64 text with its padding, and without it (true and false beside each).
std::vector<std::pair<std::string, bool>> base64Forms(const Bytes& content) {
  std::string text((content.size() + 2) / 3 * 4, '\0');
  // encodeBase64 returns the end of what it wrote, and the text is cut to that length.
  text.resize(static_cast<std::size_t>(BinaryHelper::encodeBase64(content, text.data()) - text.data()));
  // Without padding, find returns npos and substr keeps the whole text, so for sizes divisible by
  // three both forms are the same.
  return {{text, true}, {text.substr(0, text.find('=')), false}};
}

// Any range of the bytes reads as the same range of the decoded whole, across units and the tail.
TEST(BinaryHelperTest, Base64TextStreamReadsAnyRange) {
  Bytes bytes(301);
  // 37 is odd, so any 256 neighbouring bytes all differ, and a range read from a slightly wrong
  // place cannot match by chance.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::size_t sizes[] = {0, 1, 2, 5, 6, 7, 299, 300, 301};
  const std::size_t lengths[] = {1, 2, 3, 4, 7, 64, 400};
  for (const std::size_t size : sizes) {
    const Bytes content(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    for (const auto& [form, padded] : base64Forms(content)) {
      const auto viewed = Base64Text::over(form);
      ASSERT_NE(viewed, nullptr) << form;
      Base64TextSeekableStream stream(viewed);
      ASSERT_EQ(stream.size(), static_cast<std::int64_t>(size));
      // The start runs up to and including the size itself, where nothing is left and the read
      // must answer -1.
      for (std::size_t from = 0; from <= size; ++from) {
        for (const std::size_t length : lengths) {
          stream.seek(static_cast<std::int64_t>(from));
          Bytes into(length, 0xEE);
          const std::int64_t n = stream.read(std::span(into));
          // A read near the end is short: with size 7, start 5 and length 4, two bytes are
          // expected.
          const std::size_t expected = std::min(length, size - from);
          if (expected == 0) {
            EXPECT_EQ(n, -1);
            continue;
          }
          ASSERT_EQ(n, static_cast<std::int64_t>(expected)) << size << " " << from << " " << length;
          EXPECT_TRUE(std::equal(into.begin(), into.begin() + n, content.begin() + static_cast<std::ptrdiff_t>(from)))
              << size << " " << from << " " << length;
          EXPECT_EQ(stream.position(), static_cast<std::int64_t>(from + expected));
        }
      }
      stream.seek(0);
      Bytes byByte;
      // Each byte has to arrive as 0 to 255. A byte from 0x80 up returned as a negative number
      // would end this loop early and fail the comparison.
      for (int b; (b = stream.read()) >= 0;) byByte.push_back(static_cast<std::uint8_t>(b));
      EXPECT_EQ(byByte, content);
    }
  }
}

// A text of several MiB read whole (its room taken apart from the heap) holds every byte, whatever
// its end.
TEST(BinaryHelperTest, Base64TextReadsALargeTextWhole) {
  // 5 MiB leaves a remainder of 2 when divided by 3, so the three sizes end with one padding sign,
  // none and two.
  for (const std::size_t size : {std::size_t{5} << 20, (std::size_t{5} << 20) + 1, (std::size_t{5} << 20) + 2}) {
    Bytes content(size);
    // The first term repeats every 256 bytes; the second changes every 4099, so blocks swapped or
    // repeated at a distance are noticed as well.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(i * 131 + i / 4099);
    for (const auto& [form, padded] : base64Forms(content)) {
      const auto viewed = Base64Text::over(form);
      ASSERT_NE(viewed, nullptr) << size;
      EXPECT_TRUE(viewed->bytes() == content) << size << (padded ? " padded" : "");
    }
  }
}

// Once its owner gives the text back, a read fails rather than touching it.
TEST(BinaryHelperTest, Base64TextReadsFailOnceReleased) {
  const std::string text = "QUJDREVGR0hJSktM";
  const auto viewed = Base64Text::over(text);
  ASSERT_NE(viewed, nullptr);
  Base64TextSeekableStream stream(viewed);
  EXPECT_EQ(stream.read(), 'A');
  // The stream shares this view, so releasing it here also cuts off the stream that has already
  // read a byte.
  viewed->release();
  EXPECT_THROW(stream.read(), IOException);
  EXPECT_THROW(viewed->bytes(), IOException);
}

TEST(BinaryHelperTest, Base64ChunkSizes) {
  // The limit is rounded down to a multiple of 3, and never below 3: 8192 becomes 2730 times 3,
  // which is 8190. Chunks of whole units encode without padding, so their texts can be joined.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{8192, 8190}, {0, 3}, {3, 3}, {5, 3}, {-7, 3}, {6, 6}};
  for (const auto& [limit, chunk] : cases) EXPECT_EQ(BinaryHelper::base64ChunkSize(limit), chunk) << limit;
}

TEST(BinaryHelperTest, Hex) {
  EXPECT_EQ(BinaryHelper::fromHexString(u"0a1B", here()), (Bytes{0x0A, 0x1B}));
  EXPECT_EQ(BinaryHelper::toHexString(Bytes{0x0A, 0x1B, 0xFF}), u"0A1BFF");
  EXPECT_TRUE(BinaryHelper::fromHexString(u"", here()).empty());
  EXPECT_EQ(BinaryHelper::toHexString(Bytes{}), u"");
  // 0g1 has both flaws and reports the length, so the length is checked before the characters.
  const std::pair<std::u16string, std::string> failures[] = {
      {u"abc", "hexBinary needs to be even-length: abc"},
      {u"0g", "contains illegal character for hexBinary: 0g"},
      {u"0g1", "hexBinary needs to be even-length: 0g1"},
  };
  for (const auto& [text, reason] : failures) {
    try {
      BinaryHelper::fromHexString(text, here());
      ADD_FAILURE() << reason;
    } catch (const InvalidHexStringContentException& e) {
      EXPECT_EQ(e.reason(), reason);
      EXPECT_EQ(e.message(), "Unable to transform String to hex binary. Reason : `" + reason + "`");
      EXPECT_EQ(e.getKind(), "InvalidHexStringContentException");
    }
  }
}

TEST(CharSequenceUtilsTest, BlankEmptyAndEqual) {
  // Sanitizing removes the ASCII whitespace, vertical tab and form feed included, but keeps the
  // no-break space.
  EXPECT_EQ(Base64Helper::sanitize(u" \tQU\u000bJ\fD\r\n\u00a0"), u"QUJD\u00a0");
  // A control character counts as blank, while the Unicode spaces U+3000 and U+00A0 do not.
  EXPECT_TRUE(CharSequenceUtils::isBlank(u"\u0001  "));
  EXPECT_FALSE(CharSequenceUtils::isBlank(u"\u3000"));
  EXPECT_FALSE(CharSequenceUtils::isBlank(u"\u00a0"));
  EXPECT_TRUE(CharSequenceUtils::isBlank(u""));
  EXPECT_TRUE(CharSequenceUtils::isEmpty(u""));
  EXPECT_FALSE(CharSequenceUtils::isEmpty(u" "));
  const std::u16string a = u"same", b = u"same";
  EXPECT_TRUE(CharSequenceUtils::equals(a, b));
  EXPECT_FALSE(CharSequenceUtils::equals(a, u"other"));
  EXPECT_EQ(CharsetUtil::utf8, "UTF-8");
}

}  // namespace
}  // namespace corvane::core
