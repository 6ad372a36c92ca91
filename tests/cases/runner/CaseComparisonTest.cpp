/*
 * Checks the comparison, Base64 and UTF-8 helpers that decide whether a case passes. Two tests
 * loop over tables of rows, and the third grows a byte string step by step. Expectations are
 * non-fatal, so one failing row does not hide those after it.
 */
#include "CaseComparison.h"

#include <gtest/gtest.h>

namespace corvane::cases {
namespace {

struct ComparisonCase {
  // Without the leading dot; it selects the comparison rule.
  const char* extension;
  const char* expected;
  const char* actual;
  // Matched in full, so rewording a message in the comparison code breaks these rows.
  const char* difference;  // empty: equal
};

// For "cv" one final line end is dropped: "{a: 1}\n\n" still keeps one, a byte more than "{a: 1}",
// hence "ends 1 bytes early".
TEST(CaseComparisonTest, OutputsCompareByTheirMediaTypesRule) {
  const ComparisonCase cases[] = {
      {"json", R"({"a": 1.50, "b": [1e2, -0.0]})", R"({"a":15e-1,"b":[100,0]})", ""},
      {"json", R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", "$: expected member \"a\", got \"b\""},
      {"json", R"({"a": 1, "a": 2})", R"({"a": 1})", "$: member \"a\" missing"},
      {"json", R"(["\u00e9"])", "[\"\xC3\xA9\"]", ""},
      {"json", R"({"n": "1"})", R"({"n": 1})", "$.n: expected a string, got a number"},
      {"json", R"([1, 2])", R"([1, 2] x)", "output is not JSON: [1, 2] x"},
      {"xml", R"(<a x="1" y="2"><b>t</b></a>)", "<?xml version='1.0'?>\n<a y=\"2\" x=\"1\">\n  <b>t</b>\n</a>", ""},
      {"xml", R"(<a><b> t</b></a>)", R"(<a><b>t</b></a>)", "/a/b: expected text \" t\", got \"t\""},
      {"xml", R"(<p:a xmlns:p="urn:x"/>)", R"(<q:a xmlns:q="urn:x"/>)", ""},
      {"xml", R"(<a/>)", R"(<a>)", "output: not well-formed XML: <a>"},
      {"csv", "a,b\r\n1,2\r\n\r\n", "a,b\n1,2", ""},
      {"txt", "x\ny", "x\nz\n", "line 2: expected \"y\", got \"z\""},
      {"cv", "{a: 1}\n", "{a: 1}", ""},
      {"cv", "{a: 1}\n\n", "{a: 1}", "line 1: output ends 1 bytes early"},
      {"cv", "[\n  1, \n  2\n]", "[\n  1,\n  2\n]", "line 2: expected \"  1, \", got \"  1,\""},
      {"urlencoded", "a=1&b=2\n", "a=1&b=2", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareOutputs(c.extension, c.expected, c.actual), c.difference) << c.extension << " " << c.expected;
  }
}

TEST(CaseComparisonTest, Base64RoundTripsEveryLength) {
  std::string bytes;
  // Lengths 0 to 7 meet each remainder modulo 3, so both padding forms and none occur; bytes from
  // 0xF0 up would expose sign extension of char.
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    bytes += static_cast<char>(0xF0 + n);
  }
  EXPECT_EQ(base64Encode("ab"), "YWI=");
  // A blank inside the text is refused, not skipped.
  EXPECT_EQ(base64Decode("YW I="), std::nullopt);
}

TEST(CaseComparisonTest, AnswersMustBeWellFormedUtf8) {
  const struct {
    std::string_view bytes;
    bool wellFormed;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"a\xFF", false},          // a byte no sequence starts with
      {"\xC3(", false},          // a missing continuation
      {"\xC0\xAF", false},       // overlong
      {"\xED\xA0\x80", false},   // an encoded surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE2\x82", false},       // cut off at the end
  };
  for (const auto& c : cases) EXPECT_EQ(isWellFormedUtf8(c.bytes), c.wellFormed) << c.bytes;
}

}  // namespace
}  // namespace corvane::cases
