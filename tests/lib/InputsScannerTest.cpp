#include "lib/InputsScanner.h"

#include <gtest/gtest.h>

// The scanner answers what the JSON parser makes of the same text.

namespace corvane::lib {
namespace {

using Json = nlohmann::json;

// The members as one JSON object, each viewed content put back.
Json rejoined(const ScannedInputs& scanned) {
  if (scanned.root) return *scanned.root;
  Json object = Json::object();
  for (const auto& [name, member] : scanned.members) {
    Json value = member.value;
    if (member.content) value["content"] = std::string(*member.content);
    object[name] = std::move(value);
  }
  return object;
}

TEST(InputsScannerTest, AnswersWhatTheJsonParserReads) {
  const char* const texts[] = {
      R"({})",
      " \t\n{ \"a\" : { \"content\" : \"QUJD\" , \"mimeType\" : \"application/json\" } } \r\n",
      R"({"b":{"content":"QQ==","properties":{"x":[1,{"y":"}]"}],"z":-1.5e3}},"a":{"content":"Qg"}})",
      // a repeated name: the last wins, whether viewed or parsed
      R"({"a":{"content":"QQ==","content":"QUI\u003d"}})",
      R"({"a":{"content":"QUI\u003d","content":"QQ=="}})",
      R"({"a":{"content":"QQ=="},"a":{"content":"Qg=="}})",
      R"({"a":{"content":7}})",
      R"({"a":{"content":"\u00e9"},"\u0061b":{"content":"Zm9v"}})",
      "{\"a\":{\"content\":\"caf\xc3\xa9\"}}",
      R"({"timeOut":500,"a":[1,2],"c":"text","d":null,"e":true})",
      R"({"a":{"streamHandle":"3","charset":"UTF-16"}})",
      R"([1,2])",
      R"("inputs")",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(rejoined(scanInputs(text)), Json::parse(text));
  }
}

TEST(InputsScannerTest, ContentEndsOrIsRefusedAtEveryPlace) {
  // Plain contents are looked through several bytes at a time: a quote, an escape, a control or a
  // non-ASCII byte is found at any place of a long text, the text's end at any length.
  const std::string specials[] = {"\\\"", "\\u0041", "\x01", "\x1f", " ", "\xc3\xa9", "\x7f"};
  for (std::size_t length = 0; length < 72; ++length) {
    const std::string plain(length, 'Q');
    const std::string whole = "{\"a\":{\"content\":\"" + plain + "\"}}";
    SCOPED_TRACE(length);
    EXPECT_EQ(rejoined(scanInputs(whole)), Json::parse(whole));
    for (std::size_t at = 0; at <= length; ++at) {
      for (const std::string& special : specials) {
        const std::string content = plain.substr(0, at) + special + plain.substr(at);
        const std::string text = "{\"a\":{\"content\":\"" + content + "\"}}";
        SCOPED_TRACE(text);
        const Json parsed = Json::parse(text, nullptr, false);
        if (parsed.is_discarded()) {
          EXPECT_ANY_THROW(scanInputs(text));
        } else {
          EXPECT_EQ(rejoined(scanInputs(text)), parsed);
        }
      }
    }
  }
}

TEST(InputsScannerTest, ViewsPlainContentInPlace) {
  const std::string text = R"({"a":{"content":"QUJD","mimeType":"text/plain"}})";
  const ScannedInputs scanned = scanInputs(text);
  const InputsMember& member = scanned.members.at("a");
  ASSERT_TRUE(member.content);
  EXPECT_EQ(*member.content, "QUJD");
  EXPECT_GE(member.content->data(), text.data());
  EXPECT_LT(member.content->data(), text.data() + text.size());
  EXPECT_FALSE(member.value.contains("content"));
}

// The scan tells how far a viewed content's Base64 alphabet runs, so that it is not looked at again;
// the last content of an entry tells it.
TEST(InputsScannerTest, TellsHowFarAViewedContentsAlphabetRuns) {
  const std::string letters = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3ODkrLw";
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0}, {"QUJD", 4}, {"QQ==", 2}, {"QU-D", 2}, {"=QUJ", 0}, {letters, letters.size()},
      {letters + "==", letters.size()}, {letters + " x", letters.size()}, {letters.substr(0, 37) + "." + letters, 37},
  };
  for (const auto& [content, run] : cases) {
    const std::string text = R"({"a":{"content":")" + content + R"("}})";
    const ScannedInputs scanned = scanInputs(text);  // viewed in place: the text must stay
    const InputsMember& member = scanned.members.at("a");
    ASSERT_TRUE(member.content) << content;
    EXPECT_EQ(*member.content, content);
    EXPECT_EQ(member.contentAlphabetRun, run) << content;
  }
  const ScannedInputs repeated = scanInputs(R"({"a":{"content":"QUJDRA","content":"QU-D"}})");
  EXPECT_EQ(repeated.members.at("a").contentAlphabetRun, 2u);
  const ScannedInputs escaped = scanInputs(R"({"a":{"content":"QUJDRA","content":"QU\u004aD"}})");
  EXPECT_FALSE(escaped.members.at("a").content);
  EXPECT_EQ(escaped.members.at("a").contentAlphabetRun, 0u);
}

// A text the parser refuses fails saying what it met where it stopped (columns counted in UTF-16
// units), and in which input when that is a member's value.
TEST(InputsScannerTest, MalformedTextFailsSayingWhereAndInWhichInput) {
  const std::pair<std::string, std::string> texts[] = {
      {R"({"a":{"content":"QQ=="})", "unexpected end of the text at line 1, column 24"},
      {R"({"a":{"content":"QQ=="}} x)", "unexpected character 'x' at line 1, column 26"},
      {R"({"a":{"content":"QQ=="},})", "unexpected character '}' at line 1, column 25"},
      {"{\"a\":{\"content\":\"Q\x01Q\"}}", "unexpected control character U+0001 at line 1, column 19, in input 'a'"},
      {"{\"a\":{\"content\":\"\xff\"}}", "ill-formed UTF-8 at line 1, column 18, in input 'a'"},
      {"{\"\xc3\xa9\xc3(\":1}", "ill-formed UTF-8 at line 1, column 4"},
      {"{\n  \"a\": {\"content\": \"QQ==\"},\n  \"b\u00e9\": [1,}\n}", "unexpected character '}' at line 3, column 12, in input 'b\u00e9'"},
      {R"({"a":[1,}})", "unexpected character '}' at line 1, column 9, in input 'a'"},
      {R"({a:1})", "unexpected character 'a' at line 1, column 2"},
      {"[1, \xc3\xa9]", "unexpected character '\u00e9' at line 1, column 5"},
      {"[\"\xf0\x9f\x99\x82\", x]", "unexpected character 'x' at line 1, column 8"},  // a pair of UTF-16 units
      {"x", "unexpected character 'x' at line 1, column 1"},
  };
  for (const auto& [text, flaw] : texts) {
    SCOPED_TRACE(text);
    try {
      (void)scanInputs(text);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "The inputs are not well-formed JSON: " + flaw);
    }
  }
  // A number the parser cannot hold is placed at its first character.
  try {
    (void)scanInputs(R"({"a": {"content": "", "properties": {"k": 1e400}}})");
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The inputs hold a number beyond the range of a double: 1e400 at line 1, column 43, in input 'a'");
  }
}

}  // namespace
}  // namespace corvane::lib
