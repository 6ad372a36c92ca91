/*
 * Checks the URL encoders, the decoders and the URI parser on String values. The two encoders
 * differ in whether they escape the characters that separate the parts of a URI, while both
 * decoders are held to the same results and failures. A random round trip then ties encoders and
 * decoders together. The parser is compared through the printed text of its whole result, which
 * also fixes which fields appear and in what order.
 */
#include "runtime/core/functions/strings/UrlFunctionValues.h"

#include <random>

#include "runtime/core/functions/strings/StringFunctionTest.h"

namespace corvane::runtime {
namespace {

class UrlFunctionValuesTest : public StringFunctionTest {
 protected:
  std::u16string encodeUri(std::u16string input) {
    return units(StringUrlEncodeFunctionValue::instance()->call(text(std::move(input)), ctx()));
  }
  std::u16string encodeComponent(std::u16string input) {
    return units(StringUrlEncodeComponentFunctionValue::instance()->call(text(std::move(input)), ctx()));
  }
  std::u16string decodeUri(std::u16string input) {
    return units(StringUrlDecodeFunctionValue::instance()->call(text(std::move(input)), ctx()));
  }
  std::u16string decodeComponent(std::u16string input) {
    return units(StringUrlDecodeComponentFunctionValue::instance()->call(text(std::move(input)), ctx()));
  }
  // The result is printed as a whole, so a missing field, an extra one, a changed order or a port
  // given as a string would all fail the comparison.
  std::string parsed(const char* uri) { return shown(StringParseUrlFunctionValue::instance()->call(str(uri), ctx())); }
};

TEST_F(UrlFunctionValuesTest, Encoders) {
  // Each row holds the input, the URI encoding and the component encoding. Only the component
  // encoder escapes ; , / ? : @ & and =. Both write a blank as %20, never as a plus sign, and both
  // escape a percent sign, so the already encoded "%20" becomes "%2520". Other characters are
  // escaped byte by byte from UTF-8: U+20AC is E2 82 AC and gives "%E2%82%AC".
  const std::tuple<std::u16string, std::u16string, std::u16string> cases[] = {
      {u"", u"", u""},
      {u" PATH/ TO /ENCODE ", u"%20PATH/%20TO%20/ENCODE%20", u"%20PATH%2F%20TO%20%2FENCODE%20"},
      {u";,/?:@&=", u";,/?:@&=", u"%3B%2C%2F%3F%3A%40%26%3D"},
      {u"-_.!~*'()", u"-_.!~*'()", u"-_.!~*'()"},
      {u"a b+c", u"a%20b%2Bc", u"a%20b%2Bc"},
      {u"%20", u"%2520", u"%2520"},
      {u"\u20AC\u00E9\n", u"%E2%82%AC%C3%A9%0A", u"%E2%82%AC%C3%A9%0A"},
      {u"\U0001F600", u"%F0%9F%98%80", u"%F0%9F%98%80"},  // the code point's bytes
      {u"\xD83D" u"a\xDE00", u"%EF%BF%BDa%EF%BF%BD", u"%EF%BF%BDa%EF%BF%BD"},  // lone surrogates as U+FFFD
  };
  for (const auto& [input, uri, component] : cases) {
    EXPECT_EQ(encodeUri(input), uri) << core::toUtf8(input);
    EXPECT_EQ(encodeComponent(input), component) << core::toUtf8(input);
  }
}

TEST_F(UrlFunctionValuesTest, Decoders) {
  // A plus sign decodes to a blank, so a literal plus must arrive as %2B. Escaped bytes are joined
  // and read as UTF-8, and an incomplete sequence such as a lone C3 gives U+FFFD without
  // swallowing the character after it. The two characters after a percent sign may hold a sign and
  // one digit: "%+5" is 5 and "%-0" is 0. "%%205" gives the same U+0005 as "%+5".
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""},
      {u"a+b", u"a b"},
      {u"a%2Bb", u"a+b"},
      {u"%20PATH/%20TO%20/DECODE%20", u" PATH/ TO /DECODE "},
      {u"%23", u"#"},
      {u"%2D%5F%2E%21%7E%2A%27%28%29%24", u"-_.!~*'()$"},
      {u"(x)!'~", u"(x)!'~"},
      {u"%E2%82%AC", u"\u20AC"},
      {u"%C3", u"\uFFFD"},
      {u"%C3(", u"\uFFFD("},
      {u"%+5", u"\u0005"},
      {u"%-0", std::u16string(1, u'\0')},
      {u"%%205", u"\u0005"},
      {u"%F0%9F%98%80", u"\U0001F600"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(decodeUri(input), expected) << core::toUtf8(input);
    EXPECT_EQ(decodeComponent(input), expected) << core::toUtf8(input);
  }
  // One bad escape fails the whole text, even after a good one as in "%41%", and the message
  // quotes the full input. An escape needs two characters after the percent sign, and its value
  // may not be negative, so "%-1" fails where "%-0" is accepted.
  for (const char* bad : {"100%", "%4", "%41%", "%zz", "%-1", "%%20", "(%"}) {
    const std::string expected = std::string("Invalid Encoded URL format: ") + bad;
    EXPECT_EQ(failure([&] { StringUrlDecodeFunctionValue::instance()->call(str(bad), ctx()); }), expected);
    EXPECT_EQ(failure([&] { StringUrlDecodeComponentFunctionValue::instance()->call(str(bad), ctx()); }), expected);
  }
}

// Random texts of ASCII, BMP and supplementary characters come back from every encoder and decoder.
TEST_F(UrlFunctionValuesTest, RoundTripOverRandomTexts) {
  // The fixed seed yields the same texts on each run, so a failure can be repeated.
  std::mt19937 random(40);
  // The BMP range ends at U+D7FF, just below the surrogates. A lone surrogate is encoded as U+FFFD
  // and could not come back as itself.
  std::uniform_int_distribution<int> kind(0, 3), ascii(0x20, 0x7E), bmp(0xA0, 0xD7FF), astral(0x10000, 0x10FFFF);
  for (int round = 0; round < 200; ++round) {
    std::u16string input;
    for (int i = 0; i < 12; ++i) {
      const int k = kind(random);
      // The values 0 and 1 both choose ASCII, so about half the characters come from the range
      // that holds the separators, the plus and the percent sign. A supplementary character adds
      // two units, so a text has 12 to 24 units.
      const char32_t c = k < 2 ? ascii(random) : k == 2 ? bmp(random) : astral(random);
      core::appendCodePoint(input, c);
    }
    EXPECT_EQ(decodeUri(encodeUri(input)), input);
    EXPECT_EQ(decodeComponent(encodeComponent(input)), input);
    // The URI decoder also undoes the component encoder, because it decodes escaped separators
    // such as %2F too.
    EXPECT_EQ(decodeUri(encodeComponent(input)), input);
  }
}

TEST_F(UrlFunctionValuesTest, ParseUriGivesTheFieldsInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"svc://ann@node:8080/a%20b?q=1#top",
       R"({isValid: true, raw: "svc://ann@node:8080/a%20b?q=1#top", host: "node", authority: "ann@node:8080", )"
       R"(fragment: "top", path: "/a b", port: 8080, query: "q=1", scheme: "svc", user: "ann", isAbsolute: true, )"
       R"(isOpaque: false})"},
      {"", R"({isValid: true, raw: "", path: "", isAbsolute: false, isOpaque: false})"},
      {"urn:example:a?b#c",
       R"({isValid: true, raw: "urn:example:a?b#c", fragment: "c", scheme: "urn", isAbsolute: true, isOpaque: true})"},
      {"file:///tmp/x", R"({isValid: true, raw: "file:///tmp/x", path: "/tmp/x", scheme: "file", isAbsolute: true, )"
                        R"(isOpaque: false})"},
      {"svc://[::1]:80/", R"({isValid: true, raw: "svc://[::1]:80/", host: "[::1]", authority: "[::1]:80", path: "/", )"
                          R"(port: 80, scheme: "svc", isAbsolute: true, isOpaque: false})"},
      {"svc://node:/p", R"({isValid: true, raw: "svc://node:/p", host: "node", authority: "node:", path: "/p", )"
                        R"(scheme: "svc", isAbsolute: true, isOpaque: false})"},
      {"svc://node/p?#", R"({isValid: true, raw: "svc://node/p?#", host: "node", authority: "node", fragment: "", )"
                         R"(path: "/p", query: "", scheme: "svc", isAbsolute: true, isOpaque: false})"},
      {"svc://under_score/p", R"({isValid: true, raw: "svc://under_score/p", authority: "under_score", path: "/p", )"
                              R"(scheme: "svc", isAbsolute: true, isOpaque: false})"},
      {"SVC://Node/", R"({isValid: true, raw: "SVC://Node/", host: "Node", authority: "Node", path: "/", )"
                      R"(scheme: "SVC", isAbsolute: true, isOpaque: false})"},
      {"a%C3%A4b", "{isValid: true, raw: \"a%C3%A4b\", path: \"a\u00E4b\", isAbsolute: false, isOpaque: false}"},
      {"a%FFb", "{isValid: true, raw: \"a%FFb\", path: \"a\uFFFDb\", isAbsolute: false, isOpaque: false}"},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(parsed(uri), expected) << uri;
  // Invalid input raises no failure, unlike in the decoders. The result then holds just isValid
  // and raw, so a caller has to test isValid before reading another field.
  for (const char* invalid : {"svc://no de/", "svc:", "svc://", "%zz", ":x"}) {
    EXPECT_EQ(parsed(invalid), std::string("{isValid: false, raw: \"") + invalid + "\"}");
  }
}

}  // namespace
}  // namespace corvane::runtime
