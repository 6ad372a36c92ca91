// The JSON reader: the descriptor and its option, the strategies and their sources, the reader
// errors with their places, numbers and strings, the streamed grammar and draining, nesting
// limits.
#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>
#include <thread>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/OptionExceptions.h"
#include "model/EvaluationContext.h"
#include "module/core/json/exception/JsonReaderException.h"
#include "module/core/json/reader/indexed/IndexedJsonParser.h"
#include "module/core/json/reader/indexed/JsonUnescape.h"
#include "module/core/json/reader/indexed/JsonValues.h"
#include "module/core/json/writer/JsonWriterSettings.h"
#include "module/DataFormatManager.h"
#include "module/reader/Reader.h"
#include "core/exception/ValueContentExceptions.h"
#include "module/core/json/JsonTestSupport.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;
using jsontest::Strategy;

constexpr Strategy kAll[] = {Strategy::InMemoryText, Strategy::InMemoryBytes, Strategy::Indexed, Strategy::Pipe,
                             Strategy::HeldPipe,     Strategy::Streaming};
// The strategies that read the whole document inside read().
constexpr Strategy kWhole[] = {Strategy::InMemoryText, Strategy::InMemoryBytes, Strategy::Indexed, Strategy::Pipe,
                               Strategy::HeldPipe};

TEST(JsonDataFormatTest, DescribesJsonAndItsOptions) {
  const DataFormat& json = builtInFormat<kJsonDataFormat>();
  EXPECT_EQ(json.name(), "json");
  EXPECT_EQ(json.fileExtensions(), std::vector<std::string>{".json"});
  EXPECT_FALSE(json.binaryFormat());
  EXPECT_EQ(json.defaultCharset(), &platform::Charset::utf8());
  EXPECT_EQ(json.defaultMimeType().toStringWithoutParameters(), "application/json");
  for (const char* type : {"application/json", "text/json", "application/vnd.api+json"}) {
    EXPECT_TRUE(json.acceptsMimeType(parser::MimeType::fromSimpleString(type))) << type;
  }
  for (const char* type : {"application/xml", "application/jsonx"}) {
    EXPECT_FALSE(json.acceptsMimeType(parser::MimeType::fromSimpleString(type))) << type;
  }
  EXPECT_EQ(json.readerOptions().names(), std::vector<std::string>{"streaming"});
  EXPECT_EQ(json.writerOptions().names(), (std::vector<std::string>{"writeAttributes", "bufferSize", "deferred", "encoding",
                                                                     "duplicateKeyAsArray", "indent", "skipNullOn"}));
  auto writer = staticRefCast<JsonWriterSettings>(json.createWriterSettings());
  EXPECT_TRUE(writer->indent());
  EXPECT_FALSE(writer->duplicateKeyAsArray() || writer->deferred() || writer->writeAttributes());
  EXPECT_EQ(writer->encoding(), std::optional<std::string>("UTF-8"));
  EXPECT_EQ(writer->bufferSize(), 8192);
  EXPECT_FALSE(writer->skipNullOn().has_value());
}

TEST(JsonDataFormatTest, TheRegistryFindsJsonByMediaTypeNameAndExtension) {
  JsonReading reading;
  for (const DataFormat* format : {DataFormatManager::byContentType("application/json", reading.ctx()),
                                   DataFormatManager::byContentType("application/vnd.api+json", reading.ctx()),
                                   DataFormatManager::byName("JSON", reading.ctx()),
                                   DataFormatManager::byExtension(".json", reading.ctx())}) {
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->name(), "json");
  }
}

TEST(JsonDataFormatTest, SkipNullFlagsFollowTheirExactTexts) {
  struct Case {
    const char* text;
    bool arrays;
    bool objects;
  };
  for (const Case& c : {Case{"arrays", true, false}, Case{"objects", false, true}, Case{"everywhere", true, true},
                        Case{"Arrays", false, false}}) {
    auto settings = staticRefCast<JsonWriterSettings>(builtInFormat<kJsonDataFormat>().createWriterSettings());
    settings->set("skipNullOn", std::optional<std::string>(c.text));
    EXPECT_EQ(settings->skipNullOnArrays(), c.arrays) << c.text;
    EXPECT_EQ(settings->skipNullOnObjects(), c.objects) << c.text;
  }
}

TEST(JsonReaderOptionsTest, StreamingIsTheOnlyOptionAndBelongsToOneReader) {
  JsonReading reading;
  const DataFormat& json = builtInFormat<kJsonDataFormat>();
  Ref<Reader> first = json.reader(SourceProvider::apply(std::u16string(u"1")), reading.ctx());
  Ref<Reader> second = json.reader(SourceProvider::apply(std::u16string(u"1")), reading.ctx());
  first->setOption(parser::UnknownLocation::ref(), "streaming", std::string("TRUE"), reading.ctx());
  EXPECT_TRUE(static_cast<JsonReader&>(*first).jsonSettings().streaming());
  EXPECT_FALSE(static_cast<JsonReader&>(*second).jsonSettings().streaming());
  try {
    second->setOption(parser::UnknownLocation::ref(), "stream", true, reading.ctx());
    FAIL();
  } catch (const core::InvalidOptionException& e) {
    EXPECT_NE(e.message().find("Valid options are: `streaming`"), std::string::npos) << e.message();
  }
  EXPECT_EQ(first->getName(), "Json");
}

TEST(JsonReaderTest, ReadsOneDocumentAsTheSameValueInEveryStrategy) {
  const std::string document =
      R"( {"a": [1, -0, 1.50, 1e2, 1E2, 1e+2, 1.5E-3, 9223372036854775807, -9223372036854775808, 9223372036854775808,
                 "x\u00e9\n", "é😀", true, false, null],
          "b": {}, "c": [ ], "a": {"d": "\"\\\/\b\f\r\t"}} )";
  const std::string expected =
      R"({"a":[L:1,L:0,D:1.50,D:1E+2,D:1E+2,D:1E+2,D:0.0015,L:9223372036854775807,L:-9223372036854775808,)"
      R"(I:9223372036854775808,"x\u00e9\u000a","\u00e9\ud83d\ude00",true,false,null],)"
      R"("b":{},"c":[],"a":{"d":"\u0022\u005c/\u0008\u000c\u000d\u0009"}})";
  for (Strategy s : kAll) {
    JsonReading reading;
    EXPECT_EQ(reading.describe(document, s), expected) << jsontest::nameOf(s);
  }
}

TEST(JsonReaderTest, LongStringsComeBackWholeInEveryStrategy) {
  for (std::size_t n : {1023u, 1024u, 1025u, 3000u, 40000u}) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    const std::string document = "[\"" + text + "\\n" + text + "\"]";
    for (Strategy s : kAll) {
      JsonReading reading;
      EXPECT_EQ(reading.describe(document, s), "[\"" + text + "\\u000a" + text + "\"]") << n << " " << jsontest::nameOf(s);
    }
  }
}

// Member names and string texts: many distinct ones met again (more than the parser keeps at
// hand), escaped, beyond ASCII, of the same name hash and length, the same name in another text,
// and on both sides of the lengths up to which they are shared.
TEST(JsonReaderTest, MemberNamesComeBackExactlyHoweverOftenTheyRepeat) {
  std::vector<std::pair<std::string, std::string>> names;  // as written, as described
  for (int i = 0; i < 300; ++i) names.emplace_back("k" + std::to_string(i), "k" + std::to_string(i));
  names.emplace_back(R"(a\"b)", R"(a\u0022b)");
  names.emplace_back("\u00e9", "\\u00e9");
  names.emplace_back("é", "\\u00e9");
  names.emplace_back(std::string(32, 'x'), std::string(32, 'x'));
  names.emplace_back(std::string(33, 'x'), std::string(33, 'x'));
  names.emplace_back(std::string(16, 'y'), std::string(16, 'y'));
  names.emplace_back(std::string(17, 'y'), std::string(17, 'y'));
  names.emplace_back(std::string(64, 'z'), std::string(64, 'z'));
  names.emplace_back(std::string(65, 'z'), std::string(65, 'z'));
  names.emplace_back("Aa", "Aa");  // the same name hash and length
  names.emplace_back("BB", "BB");
  names.emplace_back(R"(\u0041a)", "Aa");  // another text of the same name
  names.emplace_back("", "");
  std::string document = "[";
  std::string expected = "[";
  for (int round = 0; round < 3; ++round) {
    document += round ? ",{" : "{";
    expected += round ? ",{" : "{";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto& [written, described] = names[round == 1 ? names.size() - 1 - i : i];
      // Every other value is a string of the same text.
      document += (i ? ",\"" : "\"") + written + "\":" + (i % 2 ? "\"" + written + "\"" : std::to_string(i));
      expected += (i ? ",\"" : "\"") + described + "\":" + (i % 2 ? "\"" + described + "\"" : "L:" + std::to_string(i));
    }
    document += "}";
    expected += "}";
  }
  document += "]";
  expected += "]";
  for (Strategy s : kAll) {
    JsonReading reading;
    EXPECT_EQ(reading.describe(document, s), expected) << jsontest::nameOf(s);
  }
}

// Records whose members repeat the names of the record before, or nearly: a name that extends
// or shortens the one before, the same name escaped, blanks around the comma and colon, names on
// either side of the lengths compared in one load, more names than the parser keeps at hand, and
// strings of every plain length up to the input's end. Each reads as the indexed reader's pass
// (a parser of its own) reads it.
TEST(JsonReaderTest, RecordsThatRepeatOrChangeTheirShapeReadAsTheIndexedPassReadsThem) {
  std::string many = "[";
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 200; ++i) {
      many += std::string(round || i ? "," : "") + "{\"a\":1,\"n" + std::to_string(i) + "\":\"v" + std::to_string(i % 7) +
              "\",\"n" + std::to_string(i + 1) + "\":[]}";
    }
  }
  many += "]";
  const std::string cases[] = {
      R"([{"id":1,"name":"a","ok":true},{"id":2,"name":"b","ok":false},{"id":3,"name":"c","ok":null}])",
      R"([{"a":1,"ab":2},{"a":1,"abc":2},{"a":1,"a":3},{"a":1,"b":4},{"a":1}])",
      R"([{"ab":1,"ab":2},{"ab:":1,"abc:":2},{"ab":1,"ab\":":2},{"ab":1,"ab":2}])",
      R"([{"a":1},{"ab":1},{"a":1},{"b":1},{ "b":1},{"b" :1},{"a:":1},{"a":1},{"ab:":1},{"a":{"a":{}}},{"a":[{"a":1},{"b":2}]},{}])",
      R"([{"a":1,"b":2},{"a":1, "b":2},{"a":1 ,"b":2},{"a":1,"b" :2},{"a":1,"b": 2},{"a":1,"b":2 }])",
      R"([{"a":1,"b":2},{"a":1,"\u0062":2},{"a":1,"b\"":2},{"a":1,"b":2}])",
      R"([{"a":1,"é":2,"x":3},{"a":1,"é":2,"x":3},{"a":1,"e":2,"x":3}])",
      R"([{"k":0,"abcdefg":1,"abcdefgh":2,"abcdefghi":3,"abcdefghijklmnop":4,"abcdefghijklmnopqrstuvwxyz012345":5,"abcdefghijklmnopqrstuvwxyz0123456":6},)"
      R"({"k":0,"abcdefg":1,"abcdefgh":2,"abcdefghi":3,"abcdefghijklmnop":4,"abcdefghijklmnopqrstuvwxyz012345":5,"abcdefghijklmnopqrstuvwxyz0123456":6},)"
      R"({"k":0,"abcdefh":1,"abcdefgi":2,"abcdefghj":3,"abcdefghijklmnoq":4,"abcdefghijklmnopqrstuvwxyz012346":5,"abcdefghijklmnopqrstuvwxyz0123457":6}])",
      // A name of twelve units (its brace or comma, quotes and colon sixteen bytes) and one of
      // thirteen; "mi" takes the slot of recent names that "id" had, between two records that
      // start with "id".
      R"([{"abcdefghijkl":1,"abcdefghijklm":2,"abcdefghijkl":3},{"abcdefghijkl":1,"abcdefghijklm":2,"abcdefghijkl":3},)"
      R"({"abcdefghijkl":1,"abcdefghijklm":2,"abcdefghijkx":3}])",
      R"([{"id":1,"in":{"mi":2}},{"id":3,"in":{"id":4}},{"id":5,"mi":6},{"mi":7,"id":8},{"id":9,"mi":10}])",
      R"([{"a":{"b":[1,{"c":2,"d":3}],"e":"x"},"f":[]},{"a":{"b":[1,{"c":2,"d":3}],"e":"y"},"f":[{}]},{"a":[],"f":{"b":1}}])",
      R"(["","a","abcdefghijklmnop","abcdefghijklmnopq","a\"b","a\\b","a\nb","é","x\u0041","tab\ttab","last"])",
      // Short texts whose slot hashes are the same (over bytes, and over the units of a text).
      R"(["mqvtfjcj","juyustwv","mqvtfjcj","juyustwv","juyustwv","mqvtfjcj","oinarvntzluq","hulrevfowhxq","hulrevfowhxq",)"
      R"("oinarvntzluq","vxcepdjmpdiomwid","tajnxjgzhlkjnytf","tajnxjgzhlkjnytf","vxcepdjmpdiomwid","Aa","BB","BB","Aa",)"
      R"("the end, sixteen bytes on"])",
      R"({"s":"","t":"abc","u":"abcdefghijklmnopq","v":"a\"b","w":"z"})",
      R"({"a":1,"b":"x"})",
      R"("abc")",
      R"("")",
      many,
  };
  for (const std::string& document : cases) {
    JsonReading indexed;
    const std::string expected = indexed.describe(document, Strategy::Indexed);
    for (Strategy s : {Strategy::InMemoryText, Strategy::InMemoryBytes, Strategy::Streaming}) {
      JsonReading reading;
      EXPECT_EQ(reading.describe(document, s), expected) << document.substr(0, 80) << " " << jsontest::nameOf(s);
    }
  }
}

// What read() raises for a malformed document: the JSON message inside the reader-parsing error.
std::string readFailure(const std::string& document, Strategy strategy) {
  JsonReading reading;
  try {
    reading.describe(document, strategy);
  } catch (const ReaderParsingException& e) {
    EXPECT_EQ(e.readerName(), "Json");
    EXPECT_EQ(e.inputName(), "payload");
    return e.innerMessage().value_or("");
  } catch (const parser::LocatableException& e) {
    return e.message();
  }
  return "";
}

const std::string kValue = "expected false or true or null or {...} or [...] or number but was ";

TEST(JsonReaderErrorsTest, MessagesNameWhatWasFoundWhereAndWhatWasExpected) {
  struct Case {
    std::string document;
    std::string message;
  };
  const Case cases[] = {
      {"", "Unable to parse empty input"},
      {"  ", "Unexpected end-of-input at payload@[1:3] (line:column), " + kValue + "end-of-input."},
      {"tru", "Unexpected end-of-input at payload@[1:4] (line:column), expected 'e'"},
      {"truex", "Unexpected character 'x' at payload@[1:5] (line:column), expected Expecting end of input but got `x"},
      {"nul ", "Unexpected character ' ' at payload@[1:4] (line:column), expected 'l'"},
      {"[trux]", "Unexpected character 'x' at payload@[1:5] (line:column), expected 'e'"},
      {"[fals,1]", "Unexpected character ',' at payload@[1:6] (line:column), expected 'e'"},
      {"[nulL]", "Unexpected character 'L' at payload@[1:5] (line:column), expected 'l'"},
      {"[tru", "Unexpected end-of-input at payload@[1:5] (line:column), expected 'e'"},
      {"\"a\tb\"", "Unexpected character '\\u0009' at payload@[1:3] (line:column), expected '\"'"},
      {"[\x7f]", "Unexpected character '\\u007f' at payload@[1:2] (line:column), " + kValue + "\x7f."},
      {"[1,\n]", "Unexpected character ']' at payload@[2:1] (line:column), " + kValue + "]."},
      {"012", "Unexpected character '1' at payload@[1:2] (line:column), expected Expecting end of input but got `1"},
      {"[012]", "Unexpected character '1' at payload@[1:3] (line:column), expected ']'"},
      {"-", "Unexpected end-of-input at payload@[1:2] (line:column), expected readDigit"},
      {"[1.]", "Unexpected character ']' at payload@[1:4] (line:column), expected readDigit"},
      {"1e", "Unexpected end-of-input at payload@[1:3] (line:column), expected readDigit"},
      {"1E+", "Unexpected end-of-input at payload@[1:4] (line:column), expected readDigit"},
      {"+1", "Unexpected character '+' at payload@[1:1] (line:column), " + kValue + "+."},
      {".5", "Unexpected character '.' at payload@[1:1] (line:column), " + kValue + ".."},
      {"[1 2]", "Unexpected character '2' at payload@[1:4] (line:column), expected ']'"},
      {"[1,]", "Unexpected character ']' at payload@[1:4] (line:column), " + kValue + "]."},
      {"[,1]", "Unexpected character ',' at payload@[1:2] (line:column), " + kValue + ",."},
      {"{\"a\":1,}", "Unexpected character '}' at payload@[1:8] (line:column), expected '\"'"},
      {"{,}", "Unexpected character ',' at payload@[1:2] (line:column), expected '\"'"},
      {"{\"a\" 1}", "Unexpected character '1' at payload@[1:6] (line:column), expected ':'"},
      {"{\"a\":1 \"b\":2}", "Unexpected character '\"' at payload@[1:8] (line:column), expected '}'"},
      {"[1", "Unexpected end-of-input at payload@[1:3] (line:column), expected ']'"},
      {"\"abc", "Unexpected end-of-input at payload@[1:5] (line:column), expected '\"'"},
      {"[1] x", "Unexpected character 'x' at payload@[1:5] (line:column), expected Expecting end of input but got `x"},
      {"\"\\x\"", "Unexpected character x"},
      {"\"\\q\"", "Unexpected character q"},
      {"\"\\u00G1\"", "Unable to parse 00G1 as number."},
      // \u takes exactly four hexadecimal digits, no sign.
      {"\"\\u+041\"", "Unable to parse +041 as number."},
      {"\"\\u-041\"", "Unable to parse -041 as number."},
      {"[\"\\u\",\"x\"]", "Unable to parse \",\"x as number."},
      {"\"\\u00", "Unable to parse 00 as number."},
      // Failing after names that repeat the record before.
      {"[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2,}]", "Unexpected character '}' at payload@[1:29] (line:column), expected '\"'"},
      {"[{\"a\":1,\"b\":2},{\"a\":1,\"b\"2}]", "Unexpected character '2' at payload@[1:26] (line:column), expected ':'"},
      {"[{\"a\":1,\"b\":\"x\"},{\"a\":1,\"b\":\"x\ty\"}]", "Unexpected character '\\u0009' at payload@[1:31] (line:column), expected '\"'"},
      {"[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2", "Unexpected end-of-input at payload@[1:28] (line:column), expected '}'"},
      // The repeated brace, name and colon are the input's last sixteen bytes.
      {"[{\"abcdefghijkl\":1},{\"abcdefghijkl\":", "Unexpected end-of-input at payload@[1:37] (line:column), " + kValue + "end-of-input."},
  };
  for (const Case& c : cases) {
    for (Strategy s : kWhole) {
      const std::string found = readFailure(c.document, s);
      // The indexed read validates escapes with the escape expectation for a bad letter.
      if (c.message.rfind("Unexpected character ", 0) == 0 && c.message.find(" at ") == std::string::npos &&
          (s == Strategy::Indexed || s == Strategy::Pipe)) {
        EXPECT_NE(found.find("expected JSON escape sequence"), std::string::npos) << c.document << ": " << found;
        continue;
      }
      EXPECT_EQ(found, c.message) << jsontest::nameOf(s) << ": " << c.document;
    }
  }
}

TEST(JsonReaderErrorsTest, ShowCharactersAsTheReaderReadsThem) {
  // A text in memory reads whole characters: U+0085 is a control character, é and U+00A0 are
  // shown as they are.
  EXPECT_EQ(readFailure("[\xC2\x85]", Strategy::InMemoryText),
            "Unexpected character '\\u0085' at payload@[1:2] (line:column), " + kValue + "\xC2\x85.");
  EXPECT_EQ(readFailure("[\xC3\xA9]", Strategy::InMemoryText),
            "Unexpected character '\xC3\xA9' at payload@[1:2] (line:column), " + kValue + "\xC3\xA9.");
  // The UTF-8 byte reader takes one byte as the character where structure is expected.
  EXPECT_EQ(readFailure("[\xC3\xA9]", Strategy::InMemoryBytes),
            "Unexpected character '\xC3\x83' at payload@[1:2] (line:column), " + kValue + "\xC3\x83.");
  // A U+FFFF is a character, not the end of the input.
  EXPECT_EQ(readFailure("[\xEF\xBF\xBF]", Strategy::InMemoryText),
            "Unexpected character '\xEF\xBF\xBF' at payload@[1:2] (line:column), " + kValue + "\xEF\xBF\xBF.");
  JsonReading reading;
  EXPECT_EQ(reading.describe("\"\xEF\xBF\xBF\"", Strategy::InMemoryText), "\"\\uffff\"");
  EXPECT_EQ(reading.describe("\"\xEF\xBF\xBF\"", Strategy::Indexed), "\"\\uffff\"");
}

TEST(JsonReaderErrorsTest, AnInputOfOnlyAByteOrderMarkIsEmpty) {
  for (Strategy s : {Strategy::InMemoryBytes, Strategy::Indexed}) {
    EXPECT_EQ(readFailure("\xEF\xBB\xBF", s), "Unable to parse empty input") << jsontest::nameOf(s);
  }
  EXPECT_EQ(readFailure("\xEF\xBB\xBF [", Strategy::InMemoryBytes), "Unexpected end-of-input at payload@[1:3] (line:column), " +
                                                                        kValue + "end-of-input.");
}

// A forward-only read names the line and column of the malformed character from the line it
// stands on.
TEST(JsonReaderErrorsTest, StreamingFailuresHaveTheirLineAndColumn) {
  EXPECT_EQ(readFailure("", Strategy::Streaming), "Unable to parse empty input");
  EXPECT_EQ(readFailure("  ", Strategy::Streaming),
            "Unexpected end-of-input at payload@[1:3] (line:column), " + kValue + "end-of-input.");
  EXPECT_EQ(readFailure("tru", Strategy::Streaming), "Unexpected end-of-input at payload@[1:4] (line:column), expected 'e'");
  EXPECT_EQ(readFailure("1 2", Strategy::Streaming),
            "Unexpected character '2' at payload@[1:3] (line:column), expected Expecting end of input but got `2");
  EXPECT_EQ(readFailure("[1,\n  2,\r\n x]", Strategy::Streaming),
            "Unexpected character 'x' at payload@[3:2] (line:column), " + kValue + "x.");
}

TEST(JsonReaderErrorsTest, ErrorKindsAndLocations) {
  JsonReading reading;
  try {
    reading.read("[1,\n x]", Strategy::InMemoryText);
    FAIL();
  } catch (const ReaderParsingException& e) {
    const auto* location = dynamic_cast<const JsonLocation*>(e.location().get());
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->toString(), "index: 5 line: 2 column: 2");
    EXPECT_EQ(location->name(), "payload");
  }
  JsonReaderException direct("m", JsonLocation::atReader("in", makeRef<StringSourceReader>(u"ab\ncd"), 3));
  EXPECT_EQ(direct.getKind(), "JsonReaderException");
  EXPECT_EQ(direct.getMessage(), "m");
  EXPECT_EQ(JsonNumberFormatException("1e99999999999", nullptr).getKind(), "JsonNumberFormatException");
}

// A number or word the parser holds whole with the character after it is read straight from the
// units; one at the input's end goes the general way. Both make the same value.
TEST(JsonReaderNumbersTest, NumbersAndWordsReadInPlaceEqualTheGeneralReading) {
  const std::string texts[] = {"0", "-0", "7", "-7", "10", "123456789012345678", "-123456789012345678",
                               "1234567890123456789", "9223372036854775807", "-9223372036854775808",
                               "9223372036854775808", "99999999999999999999999", "0.5", "-0.5", "0.000", "1.50",
                               "1200.09", "-6413.6", "12345678901234567.8", "1234567890123456789.5",
                               "0.123456789012345678", "0.1234567890123456789", "1e2", "1.5E-3", "-1e+2", "0e0",
                               "10E-0", "true", "false", "null"};
  for (const std::string& text : texts) {
    for (Strategy s : {Strategy::InMemoryText, Strategy::InMemoryBytes}) {
      JsonReading reading;
      const std::string general = reading.describe(text, s);
      EXPECT_EQ(reading.describe("[" + text + "]", s), "[" + general + "]") << text << " " << jsontest::nameOf(s);
      EXPECT_EQ(reading.describe("{\"k\":" + text + " }", s), "{\"k\":" + general + "}") << text << " " << jsontest::nameOf(s);
    }
  }
}

TEST(JsonReaderNumbersTest, AnExponentBeyondThe32BitScaleFailsAsANumberFormat) {
  const std::string message = "Invalid number exception :'1e99999999999'";
  for (Strategy s : {Strategy::InMemoryText, Strategy::InMemoryBytes, Strategy::Streaming}) {
    EXPECT_EQ(readFailure("1e99999999999", s), message) << jsontest::nameOf(s);
  }
  // The indexed read converts a number when it is first used, and again on every later use.
  JsonReading reading;
  const model::ValueRef array = reading.read("[1e99999999999, 2]", Strategy::Indexed);
  const model::ValueRef number = array->evaluate(reading.ctx()).as<model::ArraySeqRef>()->apply(0, reading.ctx());
  for (int i = 0; i < 2; ++i) {
    try {
      number->evaluate(reading.ctx());
      FAIL();
    } catch (const JsonNumberFormatException& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
  EXPECT_EQ(reading.describeValue(array->evaluate(reading.ctx()).as<model::ArraySeqRef>()->apply(1, reading.ctx())), "L:2");
}

// What a streamed read of bytes (from a file or a pipe) makes of a document: its description, or
// the failure's message.
std::string streamedBytes(const std::string& document, Strategy carrier) {
  JsonReading reading;
  try {
    Ref<Reader> reader = builtInFormat<kJsonDataFormat>().reader(reading.source(document, carrier), reading.ctx());
    reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
    return reading.describeValue(reader->read("payload", reading.ctx()));
  } catch (const ReaderParsingException& e) {
    return e.innerMessage().value_or("");
  } catch (const parser::LocatableException& e) {
    return e.message();
  }
}

// Numbers are scanned eight bytes a step where the read holds eight; text units one at a time.
// Every form reads to the same value, or fails with the same message and place, whichever way
// the document comes in, and wherever the number stands against the end of the input or of the
// streamed read's window.
TEST(JsonReaderNumbersTest, NumberFormsReadAlikeInEveryUnitAndAcrossAWindowsEnd) {
  const std::string digits = "12345678901234567890123456789012345678901234567890";
  const std::vector<std::string> forms = {
      // leading zeros and signs
      "0", "-0", "00", "01", "-01", "-00", "0.0", "-0.0", "007", "+1", "--1", "-", "-a", "- 1",
      // runs of 1 to 20 digits, and longer ones, around the 8-byte steps and the 18 digits of a plain one
      "1", "12", "1234567", "12345678", "123456789", "1234567890123456", "12345678901234567",
      "123456789012345678", "1234567890123456789", "12345678901234567890", "99999999999999999999",
      digits, "-" + digits, std::string(400, '9'), "1" + std::string(300, '0'),
      // fractions
      "0.5", "1.50", "12345678.87654321", "0.123456789012345678", "0.1234567890123456789",
      "1." + std::string(40, '0') + "1", "-9.99999999", "1.", "1.e5", ".5", "1..2", "1.2.3", "-.5",
      // exponents
      "1e2", "1E2", "1e+2", "1e-2", "1.5E-3", "0e0", "1e00000000000000000002", "12345678e12345678", "1e",
      "1e+", "1e-", "1E+-2", "1ee2", "1e2.5", "1e99999999999",
      // what follows a number
      "12345678x", "123456789x", "1true", "1\"a\""};
  for (const std::string& form : forms) {
    const std::string expected = readFailure("[" + form + "]", Strategy::InMemoryText).empty()
                                     ? JsonReading().describe("[" + form + "]", Strategy::InMemoryText)
                                     : readFailure("[" + form + "]", Strategy::InMemoryText);
    auto seen = [](const std::string& document, Strategy s) {
      const std::string failure = readFailure(document, s);
      return failure.empty() ? JsonReading().describe(document, s) : failure;
    };
    for (Strategy s : {Strategy::InMemoryBytes, Strategy::HeldPipe, Strategy::Streaming}) {
      EXPECT_EQ(seen("[" + form + "]", s), expected) << form << " " << jsontest::nameOf(s);
      // With eight bytes and more after it in the input, where one load can take a short one.
      for (const std::string& document : {"[" + form + "]        ", "[" + form + ",12345678]", "{\"k\":" + form + "}\n\n\n\n\n\n\n\n"}) {
        EXPECT_EQ(seen(document, s), seen(document, Strategy::InMemoryText)) << document << " " << jsontest::nameOf(s);
      }
      // At the very end of the input, and as a whole document.
      EXPECT_EQ(seen(form, s), seen(form, Strategy::InMemoryText)) << form << " " << jsontest::nameOf(s);
    }
    EXPECT_EQ(streamedBytes("[" + form + "]", Strategy::Indexed), expected) << form << " streamed file";
    EXPECT_EQ(streamedBytes("[" + form + "]", Strategy::HeldPipe), expected) << form << " streamed pipe";
  }
  // The number's first or last byte on either side of the end of the file's first window (the
  // document's 32768th byte).
  for (const std::string form : {"0", "-0", "12345678", "123456789", "1234567890123456789", digits.c_str(), "1.50",
                                 "12345678.87654321", "1e2", "-1.5E-3", "1.", "1e+", "12345678x"}) {
    const std::size_t n = form.size();
    for (const std::size_t before : {32768 - n - 1, 32768 - n, 32768 - n + 1, std::size_t{32767}, std::size_t{32768}}) {
      const std::string document = "[\"" + std::string(before - 4, 'x') + "\"," + form + "]";
      const std::string failure = readFailure(document, Strategy::InMemoryText);
      const std::string inText = failure.empty() ? JsonReading().describe(document, Strategy::InMemoryText) : failure;
      EXPECT_EQ(streamedBytes(document, Strategy::Indexed), inText) << form << " " << before;
    }
  }
}

std::string nested(int arrays, const std::string& inner = "") {
  return std::string(static_cast<std::size_t>(arrays), '[') + inner + std::string(static_cast<std::size_t>(arrays), ']');
}

TEST(JsonReaderLimitsTest, NestingStopsAtDepth4094InEveryStrategy) {
  for (Strategy s : kAll) {
    JsonReading reading;
    EXPECT_NO_THROW(reading.describe(nested(4095), s)) << jsontest::nameOf(s);
    EXPECT_EQ(reading.describe(nested(3, "{\"a\":" + nested(2) + "}"), s), "[[[{\"a\":[[]]}]]]") << jsontest::nameOf(s);
    for (const std::string& deep : {nested(4096), nested(4095, "1"), nested(100000)}) {
      const std::string failure = readFailure(deep, s);
      if (s == Strategy::Indexed || s == Strategy::Pipe) {
        EXPECT_NE(failure.find("Json Token Depth `4095` is bigger than allowed: 4095"), std::string::npos) << failure;
      } else {
        EXPECT_NE(failure.find("expected at most 4094 levels of nesting"), std::string::npos) << failure;
      }
    }
  }
}

// A piped input shorter than the bound is parsed in memory, one as long or longer is indexed: the
// messages of a bad escape tell the two apart. The bound lies above the memory allotment, so the
// longer ones continue in the buffer file.
TEST(JsonReaderStrategyTest, PipedInputsShorterThanTheBoundAreHeldInMemory) {
  const std::int64_t before = JsonReader::pipeHeldInMemory();
  JsonReader::setPipeHeldInMemory(4096);
  struct Case {
    std::size_t size;
    bool held;
  };
  for (const Case c : {Case{8, true}, Case{1500, true}, Case{4095, true}, Case{4096, false}, Case{100000, false}}) {
    const std::string bad = "\"\\q\"]";
    const std::string document = "[" + std::string(c.size - 1 - bad.size(), ' ') + bad;
    JsonReading reading({{"com.ostrandel.cv.max_memory_allocation", "1024"}});
    std::string failure;
    try {
      reading.describe(document, Strategy::HeldPipe);
    } catch (const ReaderParsingException& e) {
      failure = e.innerMessage().value_or("");
    }
    if (c.held) {
      EXPECT_EQ(failure, "Unexpected character q") << c.size;
    } else {
      EXPECT_NE(failure.find("expected JSON escape sequence"), std::string::npos) << c.size << ": " << failure;
    }
    const std::string good = "[" + std::string(c.size - 5, ' ') + "\"x\"]";
    EXPECT_EQ(JsonReading({{"com.ostrandel.cv.max_memory_allocation", "1024"}}).describe(good, Strategy::HeldPipe),
              "[\"x\"]")
        << c.size;
  }
  JsonReader::setPipeHeldInMemory(before);
}

// The values of one in-memory read carry their places: a string its opening quote, a number and
// a container the character after them.
TEST(JsonReaderLocationsTest, InMemoryValuesNameTheirPlaces) {
  JsonReading reading;
  const model::ValueRef root = reading.read("{\"s\": \"x\",\n \"n\": 12, \"a\": [true]}", Strategy::InMemoryText);
  auto place = [&](const model::ValueRef& value) {
    return dynamic_cast<const JsonLocation&>(*value->location()).toString();
  };
  const model::ObjectSeqRef members = root->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
  EXPECT_EQ(place(members->apply(0, reading.ctx())->value()), "index: 6 line: 1 column: 7");
  EXPECT_EQ(place(members->apply(1, reading.ctx())->value()), "index: 19 line: 2 column: 9");
  EXPECT_EQ(place(members->apply(2, reading.ctx())->value()), "index: 32 line: 2 column: 22");
  EXPECT_EQ(place(root), "index: 33 line: 2 column: 23");
  EXPECT_EQ(members->apply(2, reading.ctx())->value()->evaluate(reading.ctx()).as<model::ArraySeqRef>()->apply(0, reading.ctx())
                ->location(),
            parser::UnknownLocation::ref());
}

// Values after a member name taken with its comma, and strings taken whole, keep their places:
// a string its opening quote, a number the character after it.
TEST(JsonReaderLocationsTest, ValuesOfRepeatedRecordsNameTheirPlaces) {
  const std::string document = "[{\"s\":\"x\",\"n\":12},{\"s\":\"yy\",\"n\":3,\"t\":\"\"}]";
  for (Strategy s : {Strategy::InMemoryText, Strategy::InMemoryBytes}) {
    JsonReading reading;
    const model::ValueRef root = reading.read(document, s);
    const model::ValueRef second = root->evaluate(reading.ctx()).as<model::ArraySeqRef>()->apply(1, reading.ctx());
    const model::ObjectSeqRef members = second->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
    auto index = [&](std::int64_t i) { return dynamic_cast<const JsonLocation&>(*members->apply(i, reading.ctx())->value()->location()).index(); };
    EXPECT_EQ(index(0), 23) << jsontest::nameOf(s);
    EXPECT_EQ(index(1), 33) << jsontest::nameOf(s);
    EXPECT_EQ(index(2), 38) << jsontest::nameOf(s);
  }
}

// ---- streaming ----

model::ArraySeqRef arrayOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return value->evaluate(ctx).as<model::ArraySeqRef>();
}
model::ObjectSeqRef objectOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return value->evaluate(ctx).as<model::ObjectSeqRef>();
}

// A document large enough that its values are placed in shared blocks (past the first objects
// of a read, which go to the heap): every value, scalar or container, keeps answering its place
// after the document's root, its neighbours and the read are gone, on another thread too.
TEST(JsonReaderLocationsTest, ValuesOfALargeReadNameTheirPlacesAfterTheTreeIsGone) {
  for (Strategy s : {Strategy::InMemoryText, Strategy::InMemoryBytes}) {
    SCOPED_TRACE(jsontest::nameOf(s));
    // One line: the column is the index plus one.
    std::string document = "[";
    std::vector<std::pair<std::string, std::size_t>> expected;  // the path of a value, its index
    for (int i = 0; i < 400; ++i) {
      if (i > 0) document += ',';
      document += "{\"s\":";
      expected.emplace_back(std::to_string(i) + ".s", document.size());  // a string: its opening quote
      document += "\"t" + std::to_string(i % 7) + "\",\"n\":" + std::to_string(i + 10);
      expected.emplace_back(std::to_string(i) + ".n", document.size());  // a number: the character after it
      document += ",\"d\":1.50,\"a\":[\"q\"";
      expected.emplace_back(std::to_string(i) + ".d", document.find("1.50", document.size() - 16) + 4);
      expected.emplace_back(std::to_string(i) + ".a0", document.size() - 3);
      document += "]";
      expected.emplace_back(std::to_string(i) + ".a", document.size());  // a container: the character after it
      document += "}";
      expected.emplace_back(std::to_string(i), document.size());
    }
    document += "]";
    std::vector<model::ValueRef> kept;
    {
      JsonReading reading;
      auto& ctx = reading.ctx();
      model::ValueRef root = reading.read(document, s);
      const model::ArraySeqRef records = arrayOf(root, ctx);
      for (std::int64_t i = 0; i < records->size(); ++i) {
        const model::ValueRef record = records->apply(i, ctx);
        const model::ObjectSeqRef members = objectOf(record, ctx);
        const model::ValueRef tags = members->apply(3, ctx)->value();
        for (const model::ValueRef& value : {members->apply(0, ctx)->value(), members->apply(1, ctx)->value(),
                                             members->apply(2, ctx)->value(), arrayOf(tags, ctx)->apply(0, ctx), tags, record}) {
          kept.push_back(value);
        }
      }
    }
    ASSERT_EQ(kept.size(), expected.size());
    auto placeOf = [](const model::ValueRef& value) {
      return dynamic_cast<const JsonLocation&>(*value->location()).toString();
    };
    auto check = [&](std::size_t from, std::size_t step) {
      for (std::size_t i = from; i < kept.size(); i += step) {
        const std::size_t index = expected[i].second;
        EXPECT_EQ(placeOf(kept[i]), "index: " + std::to_string(index) + " line: 1 column: " + std::to_string(index + 1))
            << expected[i].first;
      }
    };
    // A value's provider copied out of it (constructed, and assigned over another) names the same
    // place after every value is gone.
    std::vector<model::LocationProvider> copies;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const auto& delegate = dynamic_cast<const model::LocatedValue&>(*kept[i]).delegate();
      if (i % 2 == 0) {
        copies.push_back(delegate);
      } else {
        copies.emplace_back(model::LocationProvider::fixed(parser::UnknownLocation::ref()));
        copies.back() = delegate;
      }
    }
    // Every other value goes first, so that the kept ones lose their neighbours.
    for (std::size_t i = 1; i < kept.size(); i += 2) kept[i] = nullptr;
    std::thread([&] { check(0, 2); }).join();
    for (std::size_t i = 0; i < kept.size(); i += 4) kept[i] = nullptr;
    check(2, 4);
    kept.clear();
    for (std::size_t i = 0; i < copies.size(); ++i) {
      const std::size_t index = expected[i].second;
      EXPECT_EQ(dynamic_cast<const JsonLocation&>(*copies[i].location()).toString(),
                "index: " + std::to_string(index) + " line: 1 column: " + std::to_string(index + 1))
          << expected[i].first;
    }
  }
}

TEST(JsonStreamingTest, RequiresTheInMemoryGrammarWhileTheValueIsConsumed) {
  struct Case {
    std::string document;
    std::string consumed;  // what was handed out before the failure
    std::string message;
  };
  const Case cases[] = {
      {"[1,2", "1,2", "Unexpected end-of-input at payload@[1:5] (line:column), expected ']'"},
      {"[1 2]", "1", "Unexpected character '2' at payload@[1:4] (line:column), expected ']'"},
      {"[1,]", "1", "Unexpected character ']' at payload@[1:4] (line:column), " + kValue + "]."},
      {"[1, ]", "1", "Unexpected character ']' at payload@[1:5] (line:column), " + kValue + "]."},
      {"[1,,2]", "1", "Unexpected character ',' at payload@[1:4] (line:column), " + kValue + ",."},
      {"[1 ,2 ,3,", "1,2,3", "Unexpected end-of-input at payload@[1:10] (line:column), " + kValue + "end-of-input."},
      {"[1] x", "1", "Unexpected character 'x' at payload@[1:5] (line:column), expected Expecting end of input but got `x"},
      {"[1,2,{\"a\" 3}]", "1,2", "Unexpected character '3' at payload@[1:11] (line:column), expected ':'"},
      {"{\"a\":1 \"b\":2}", "a", "Unexpected character '\"' at payload@[1:8] (line:column), expected '}'"},
      {"{\"a\":1,}", "a", "Unexpected character '}' at payload@[1:8] (line:column), expected '\"'"},
      {"{\"a\":{\"b\":[1", "a", "Unexpected end-of-input at payload@[1:13] (line:column), expected ']'"},
      {"{\"a\":1} {", "a", "Unexpected character '{' at payload@[1:9] (line:column), expected Expecting end of input but got `{"},
  };
  for (const Case& c : cases) {
    JsonReading reading;
    const model::ValueRef root = reading.read(c.document, Strategy::Streaming);
    std::string consumed;
    try {
      const model::Content content = root->evaluate(reading.ctx());
      if (const auto* array = content.getIf<model::ArraySeqRef>()) {
        for (auto it = (*array)->toIterator(); it->hasNext();) {
          consumed += (consumed.empty() ? "" : ",") + it->next()->toString();
        }
      } else {
        for (auto it = content.as<model::ObjectSeqRef>()->toIterator(reading.ctx()); it->hasNext();) {
          consumed += (consumed.empty() ? "" : ",") + it->next().key()->toString();
        }
      }
      ADD_FAILURE() << c.document;
    } catch (const JsonReaderException& e) {
      EXPECT_EQ(e.message(), c.message) << c.document;
    }
    EXPECT_EQ(consumed, c.consumed) << c.document;
  }
}

TEST(JsonStreamingTest, AskingForTheNextMemberDrainsThePreviousValue) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const model::ValueRef root =
      reading.read(R"({"a": [1, 2, 3], "b": {"c": {"d": [4, {"e": 5}]}, "f": 6}, "g": [7, 8, 9], "h": 10})", Strategy::Streaming);
  auto members = objectOf(root, ctx)->toIterator(ctx);
  ASSERT_TRUE(members->hasNext());
  EXPECT_EQ(members->next().key()->toString(), "a");  // never read
  const model::KeyValuePair b = members->next();      // a is drained first
  EXPECT_EQ(b.key()->toString(), "b");
  auto inner = objectOf(b.value(), ctx)->toIterator(ctx);
  EXPECT_EQ(inner->next().key()->toString(), "c");  // its nested value left unread
  const model::KeyValuePair g = members->next();    // b drained, to any depth
  EXPECT_EQ(g.key()->toString(), "g");
  EXPECT_FALSE(inner->hasNext());  // a drained object yields nothing more
  auto elements = arrayOf(g.value(), ctx)->toIterator();
  EXPECT_EQ(elements->next()->toString(), "7");  // read halfway
  const model::KeyValuePair h = members->next();
  EXPECT_EQ(h.key()->toString(), "h");
  EXPECT_EQ(h.value()->toString(), "10");
  EXPECT_FALSE(elements->hasNext());
  EXPECT_FALSE(members->hasNext());
  try {
    members->next();
    FAIL();
  } catch (const JsonReaderException& e) {
    EXPECT_EQ(e.message(), "No more JSON Key Value Pairs.");
  }
}

TEST(JsonStreamingTest, ElementsAreReadWholeAndAFailureSurfacesWhenItsElementIsAskedFor) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const model::ValueRef root = reading.read(R"([{"a": [1, 2]}, [3], x])", Strategy::Streaming);
  auto elements = arrayOf(root, ctx)->toIterator();
  EXPECT_EQ(reading.describeValue(elements->next()), "{\"a\":[L:1,L:2]}");
  EXPECT_EQ(reading.describeValue(elements->next()), "[L:3]");
  EXPECT_THROW(elements->hasNext(), JsonReaderException);

  const model::ValueRef empty = reading.read("[ ]", Strategy::Streaming);
  auto none = arrayOf(empty, ctx)->toIterator();
  EXPECT_FALSE(none->hasNext());
  try {
    none->next();
    FAIL();
  } catch (const JsonReaderException& e) {
    EXPECT_EQ(e.message(), "No more JSON Array values.");
  }
}

TEST(JsonStreamingTest, KeysNameTheirOpeningQuoteAndLocationsTheStreamPosition) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const model::ValueRef root = reading.read(R"({"a": 1, "a": [2]})", Strategy::Streaming);
  auto members = objectOf(root, ctx)->toIterator(ctx);
  const model::KeyValuePair first = members->next();
  const parser::LocationRef held = first.key()->location();
  const auto& place = dynamic_cast<const JsonLocation&>(*held);
  EXPECT_EQ(place.toString(), "index: 1 line: -1 column: -1");
  const model::KeyValuePair second = members->next();
  EXPECT_EQ(second.key()->toString(), "a");
  EXPECT_EQ(place.locationString(), std::to_string(dynamic_cast<const JsonLocation&>(*second.value()->location()).index()));
}

// Values kept from elements scattered through a long streamed array (a whole element, or one
// value from inside an element that is itself dropped) stay whole after the stream has moved on
// and the root is gone, and answer their places, on another thread too: the same descriptions
// and indexes as the in-memory read gives. What they hold is about their elements' size, not a
// large block each.
TEST(JsonStreamingTest, ValuesKeptFromScatteredElementsStayWholeAndHoldAboutTheirSize) {
  constexpr int kElements = 3000;
  constexpr int kEvery = 97;
  std::string document = "[";
  for (int i = 0; i < kElements; ++i) {
    if (i > 0) document += i % 7 ? "," : ",\n ";
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0:
        document += R"({"id":)" + n + R"(,"name":"user)" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n +
                    R"(","dept":")" + (i % 2 ? "eng" : "hr") + R"(","salary":1200.)" + std::to_string(10 + i % 90) +
                    R"(,"active":)" + (i % 3 ? "true" : "false") + R"(,"tags":[)";
        for (int t = 0; t < i % 4; ++t) document += std::string(t ? "," : "") + "\"" + char('a' + t) + "\"";
        document += "]}";
        break;
      case 1:
        document += "[" + n + R"(, "s", {"k": "v\n\u00e9)" + n + R"("}, [], {}])";
        break;
      case 2:
        document += "\"a plain string longer than sixteen units, number " + n + "\"";
        break;
      case 3: {
        document += R"({"big":[)";
        for (int b = 0; b < 70; ++b) document += (b ? "," : "") + std::to_string(b * i);
        document += R"(],"n":9223372036854775808,"d":1.50})";
        break;
      }
      default:
        document += i % 2 ? n : "null";
    }
  }
  document += "]";

  JsonReading reading;
  auto& ctx = reading.ctx();
  auto describeWithPlace = [&reading](const model::ValueRef& value) {
    // (true, false and null are shared and have no place in the input)
    const parser::LocationRef location = value->location();
    const auto* place = dynamic_cast<const JsonLocation*>(location.get());
    return reading.describeValue(value) + " @" + (place ? std::to_string(place->index()) : "-");
  };
  // The kept values of the element: the element, and the value of its second item.
  auto keptOf = [&ctx](const model::ValueRef& element) {
    std::vector<model::ValueRef> values{element};
    const model::Content content = element->evaluate(ctx);
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      values.push_back((*array)->apply(1, ctx));
    } else if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
      values.push_back((*object)->apply(1, ctx)->value());
    }
    return values;
  };
  // The values kept from an element: all of keptOf for every other one, else only the last.
  auto chosen = [](std::vector<model::ValueRef> values, int i) {
    if (i % 2) values.erase(values.begin(), values.end() - 1);
    return values;
  };
  std::vector<std::string> wanted;
  {
    const model::ArraySeqRef elements = arrayOf(reading.read(document, Strategy::InMemoryText), ctx);
    for (int i = 0; i < kElements; i += kEvery) {
      for (const model::ValueRef& value : chosen(keptOf(elements->apply(i, ctx)), i)) wanted.push_back(describeWithPlace(value));
    }
  }
  // Streamed once keeping nothing and once keeping the values, so that what the reader itself
  // holds cancels out.
  std::size_t held[2] = {};
  std::vector<model::ValueRef> kept;
  for (const bool keep : {false, true}) {
    const std::size_t before = mallinfo2().uordblks;
    {
      auto elements = arrayOf(reading.read(document, Strategy::Streaming), ctx)->toIterator();
      for (int i = 0; elements->hasNext(); ++i) {
        const model::ValueRef element = elements->next();
        if (keep && i % kEvery == 0) {
          for (model::ValueRef& value : chosen(keptOf(element), i)) kept.push_back(std::move(value));
        }
      }
    }  // the root and its parser are gone
    held[keep] = mallinfo2().uordblks - before;
  }
  std::vector<std::string> seen;
  std::thread([&] {
    for (const model::ValueRef& value : kept) seen.push_back(describeWithPlace(value));
  }).join();
  EXPECT_EQ(seen, wanted);
  // Each kept element holds its own block, a few KB at most (its tree), not 64 KB.
  const std::size_t keptElements = (kElements + kEvery - 1) / kEvery;
  EXPECT_LT(held[1] - std::min(held[1], held[0]), keptElements * 8 * 1024) << held[1] << " against " << held[0];
}

// ---- the indexed read ----

TEST(JsonIndexedTest, RecordsTheTokensOfTheDocument) {
  JsonReading reading;
  auto input = makeRef<StringSourceReader>(u"{\"a\":true}");
  IndexedJsonParser parser("payload", input, reading.ctx());
  auto [tokens, caches] = parser.tokens();
  ASSERT_EQ(tokens->length(), 3);
  const Token expected[] = {JsonTokenHelper::create(0, ObjectStart, 0, 1), JsonTokenHelper::createKey(2, Key, 1, 1, 97),
                            JsonTokenHelper::createTrue(1, 5)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tokens->apply(i), expected[i]) << i;
  EXPECT_EQ(LocationCache::text(caches->apply(0)), "[0|0]");
  EXPECT_EQ(LocationCache::text(caches->apply(1)), "[1|4294967295]");
}

// A document long enough to be scanned in bulk gives the same tokens over text as over a file's
// bytes (ASCII, so positions agree), across the file reader's window refills.
TEST(JsonIndexedTest, TextAndFileGiveTheSameTokens) {
  JsonReading reading;
  std::string document = "[";
  for (int i = 0; i < 2000; ++i) {
    if (i) document += i % 3 ? "," : " ,\n ";
    document += R"({"id":)" + std::to_string(i) + R"(, "k\u0041" : "a\"b\\\/c\u00e9", "n": [-1.5e+3, 0, true, false, null, {}, []],)"
                R"("deep": [[{"x": "plain text of a member"}]]})";
  }
  document += "]";
  const auto file = reading.temp.path() / "tokens.json";
  std::ofstream(file, std::ios::binary) << document;
  auto fromText = IndexedJsonParser("payload", makeRef<StringSourceReader>(core::toUtf16(document)), reading.ctx()).tokens();
  auto fromFile = IndexedJsonParser("payload", SourceReader::apply(*SourceProvider::apply(file), nullptr, reading.ctx()), reading.ctx()).tokens();
  ASSERT_EQ(fromText.first->length(), fromFile.first->length());
  ASSERT_EQ(fromText.first->length(), 1 + 2000 * 20);
  for (std::int64_t i = 0; i < fromText.first->length(); ++i) ASSERT_EQ(fromText.first->apply(i), fromFile.first->apply(i)) << i;
  for (std::int32_t depth = 0; depth < 6; ++depth) {
    EXPECT_EQ(LocationCache::text(fromText.second->apply(depth)), LocationCache::text(fromFile.second->apply(depth))) << depth;
  }
  // The second member name of the first record: its escape leaves it to the character-wise step.
  const Token name = fromFile.first->apply(4);
  EXPECT_EQ(JsonTokenHelper::getNameHash(name), JsonTokenHelper::hash(u"kA"));
}

// The same with every kind of token sliding across the end of the file reader's first window,
// where the file's tokens come from the character-wise steps and the text's from the bulk steps:
// names of 1 to 20 units (hashed sixteen at a time), escapes in names and strings, numbers of 16
// and more digits, literals, empty and nested containers, runs of blanks.
TEST(JsonIndexedTest, TokensAreTheSameOnEitherSideOfAWindowsEnd) {
  JsonReading reading;
  std::string items = "{";
  for (int n = 1; n <= 20; ++n) items += (n > 1 ? ",\"" : "\"") + std::string(static_cast<std::size_t>(n), static_cast<char>('a' + n)) + "\":" + std::to_string(n);
  items += R"(}, "a\nb", "xxxxxxxxxxxxxxx\"", "\u0041\u00e9", {"a\"b" : 2 , "c"  :  [ ] }, 1234567890123456, 12345678901234567, )"
           R"(-0.5e-7,0,1E+2,true,false,null,[[[]]],{},[ {} , [ ] ],  )"
           "\n\t  \"tail\"";
  for (std::size_t pad = 32768 - 420; pad <= 32768 + 2; ++pad) {
    const std::string document = "[\"" + std::string(pad, 'x') + "\"," + items + "]";
    const auto file = reading.temp.path() / "window.json";
    std::ofstream(file, std::ios::binary) << document;
    auto fromText = IndexedJsonParser("payload", makeRef<StringSourceReader>(core::toUtf16(document)), reading.ctx()).tokens();
    auto fromFile = IndexedJsonParser("payload", SourceReader::apply(*SourceProvider::apply(file), nullptr, reading.ctx()), reading.ctx()).tokens();
    ASSERT_EQ(fromText.first->length(), fromFile.first->length()) << pad;
    for (std::int64_t i = 0; i < fromText.first->length(); ++i) ASSERT_EQ(fromText.first->apply(i), fromFile.first->apply(i)) << pad << " " << i;
    for (std::int32_t depth = 0; depth < 5; ++depth) {
      ASSERT_EQ(LocationCache::text(fromText.second->apply(depth)), LocationCache::text(fromFile.second->apply(depth))) << pad << " " << depth;
    }
    // Token 2 is the object, 3 its first name; every name's hash is that of its text.
    for (std::int64_t i = 3; i < 3 + 40; i += 2) {
      const Token name = fromFile.first->apply(i);
      const auto length = static_cast<std::size_t>(JsonTokenHelper::getKeyLength(name));
      ASSERT_EQ(JsonTokenHelper::getNameHash(name), JsonTokenHelper::hash(core::toUtf16(document.substr(static_cast<std::size_t>(name.offset), length))));
    }
  }
}

TEST(JsonIndexedTest, TokenLayoutChecksItsFieldsWithTheOverflowText) {
  EXPECT_EQ(JsonTokenHelper::kValueLengthMask, static_cast<std::int64_t>(LongUtils::lengthToMask(48)));
  EXPECT_EQ(JsonTokenHelper::kDepthMask, static_cast<std::int64_t>(LongUtils::lengthToMask(12)));
  const Token t = JsonTokenHelper::createTrue(3, 17);
  EXPECT_EQ(JsonTokenHelper::getTokenType(t), True);
  EXPECT_EQ(JsonTokenHelper::depthOf(t), 3);
  EXPECT_EQ(t.offset, 17);
  EXPECT_EQ(JsonTokenHelper::getValueLength(JsonTokenHelper::createFalse(0, 0)), 5);
  EXPECT_EQ(JsonTokenHelper::getTokenType(JsonTokenHelper::create(0, 17, 0, 0)), 1);  // masked to 4 bits
  EXPECT_EQ(JsonTokenHelper::hash(u""), 0);
  EXPECT_EQ(JsonTokenHelper::hash(u"abc"), 30818);
  EXPECT_EQ(JsonTokenHelper::getValueLength(JsonTokenHelper::createKey(0, Key, 0, 7, 3)), (std::int64_t{3} << 32) | 7);
  EXPECT_NO_THROW(JsonTokenHelper::create(4503599627370495LL, String, 4094, 281474976710654LL));
  EXPECT_NO_THROW(JsonTokenHelper::create(0, String, 0, 4294967295LL));
  const std::string pre = "assertion failed: " + std::string(kIndexOverflowMessage) + ". Json Token ";
  struct Case {
    std::int64_t offset, length;
    std::int32_t depth;
    bool key;
    std::string message;
  };
  const Case cases[] = {
      {0, 0, 4095, false, pre + "Depth `4095` is bigger than allowed: 4095"},
      {4503599627370496LL, 0, 0, false, pre + "Offset `4503599627370496` is bigger than allowed: 4503599627370496"},
      {0, 4294967295LL, 0, true, pre + "Length `4294967295` is bigger than allowed: 4294967295"},
      {0, 281474976710655LL, 0, false, pre + "Length `281474976710655` is bigger than allowed: 281474976710655"},
      {-1, -1, 0, false, pre + "Offset `-1` is negative"},
      {0, -5, -1, false, pre + "Length `-5` is negative"},
  };
  for (const Case& c : cases) {
    try {
      c.key ? JsonTokenHelper::createKey(c.offset, Key, c.depth, c.length, 0) : JsonTokenHelper::create(c.offset, String, c.depth, c.length);
      ADD_FAILURE() << c.message;
    } catch (const AssertionError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(JsonIndexedTest, LooksUpKeysByHashLengthAndText) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  // "Aa" and "BB" share their hash; "\u0061" is the key a written with an escape.
  const model::ValueRef root = reading.read(R"({"Aa": 1, "BB": 2, "\u0061": 3, "b": 4, "a": 5})", Strategy::Indexed);
  const model::ObjectSeqRef members = objectOf(root, ctx);
  EXPECT_EQ(JsonTokenHelper::hash(u"Aa"), JsonTokenHelper::hash(u"BB"));
  EXPECT_EQ(members->size(ctx), 5);
  auto value = [&](const char* name) { return members->selectValue(*model::MaterializedKeyValue::of(name), ctx); };
  EXPECT_EQ(value("BB")->toString(), "JsonNumber(2)");
  EXPECT_EQ(value("Aa")->toString(), "JsonNumber(1)");
  EXPECT_EQ(value("a")->toString(), "JsonNumber(3)");
  EXPECT_EQ(value("c"), nullptr);
  auto& indexed = dynamic_cast<model::IndexedObjectSeq&>(*members);
  const auto found = indexed.keyValueOfWithIndex(*model::MaterializedKeyValue::of("b"), ctx);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->index, 3);
  std::string all;
  auto every = members->allKeyValuesOf(*model::MaterializedKeyValue::of("a"), ctx);
  ASSERT_TRUE(every.has_value());
  for (auto it = (*every)->toIterator(ctx); it->hasNext();) all += it->next().value()->toString();
  EXPECT_EQ(all, "JsonNumber(3)JsonNumber(5)");
  const model::ValueRef withNamespace = makeRef<const model::MaterializedKeyValue>(
      model::QualifiedName(std::u16string(u"a"), model::Namespace(u"p", u"urn:x")));
  EXPECT_FALSE(members->selectKeyValue(*withNamespace, ctx).has_value());
  EXPECT_FALSE(members->apply(5, ctx).has_value());
  EXPECT_FALSE(members->apply(-1, ctx).has_value());
  // The first member made is kept and handed out again without reading; the others are made anew.
  EXPECT_EQ(members->apply(0, ctx)->value(), members->apply(0, ctx)->value());
  EXPECT_NE(members->apply(1, ctx)->value(), members->apply(1, ctx)->value());
  EXPECT_EQ(value("Aa")->toString(), "JsonNumber(1)");
  EXPECT_EQ(value("BB")->toString(), "JsonNumber(2)");
}

// A single lookup (selectKeyValue, keyValueOfWithIndex) finds what the member filter finds
// first, on random objects with duplicate, hash-sharing, escaped and prefixed keys, and on the
// empty object.
TEST(JsonIndexedTest, SingleLookupsFindTheFiltersFirstMember) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const char* const written[] = {"Aa", "BB", "\\u0061", "a", "ab", "b", "", "p:a", "aa"};
  const char* const wanted[] = {"Aa", "BB", "a", "ab", "b", "", "p:a", "aa", "c", "A"};
  std::uint64_t state = 7;
  auto next = [&state](std::uint64_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % n;
  };
  for (int round = 0; round < 60; ++round) {
    // Member m holds the number m, so a member's value names its position; the object follows
    // another at its depth, so its members do not start the depth's list.
    std::string text = "[{\"a\": -1, \"b\": -2}, {";
    const std::uint64_t members = round == 0 ? 0 : next(12);
    for (std::uint64_t m = 0; m < members; ++m) {
      text += (m ? ", \"" : "\"") + std::string(written[next(std::size(written))]) + "\": " + std::to_string(m);
    }
    text += "}]";
    const model::ValueRef root = reading.read(text, Strategy::Indexed);
    const model::ObjectSeqRef seq = objectOf(arrayOf(root, ctx)->apply(1, ctx), ctx);
    auto& indexed = dynamic_cast<model::IndexedObjectSeq&>(*seq);
    for (const char* name : wanted) {
      const model::ValueRef key = model::MaterializedKeyValue::of(name);
      std::optional<std::string> first;
      if (auto every = seq->allKeyValuesOf(*key, ctx)) first = (*every)->toIterator(ctx)->next().value()->toString();
      const auto single = seq->selectKeyValue(*key, ctx);
      const auto withIndex = indexed.keyValueOfWithIndex(*key, ctx);
      ASSERT_EQ(single.has_value(), first.has_value()) << text << " " << name;
      ASSERT_EQ(withIndex.has_value(), first.has_value()) << text << " " << name;
      if (!first) continue;
      EXPECT_EQ(single->value()->toString(), *first) << text << " " << name;
      EXPECT_EQ(withIndex->value.value()->toString(), *first) << text << " " << name;
      EXPECT_EQ("JsonNumber(" + std::to_string(withIndex->index) + ")", *first) << text << " " << name;
    }
  }
}

TEST(JsonIndexedTest, ContainersFindTheirChildrenAndPlaces) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const model::ValueRef root = reading.read("[[], {\"k\": [1, 2]}, {\"x\": {}}, 3]", Strategy::Indexed);
  const model::ArraySeqRef elements = arrayOf(root, ctx);
  EXPECT_EQ(elements->size(), 4);
  EXPECT_EQ(elements->apply(4, ctx), nullptr);
  EXPECT_EQ(elements->apply(-1, ctx), nullptr);
  EXPECT_EQ(arrayOf(elements->apply(0, ctx), ctx)->size(), 0);
  const model::ValueRef object = elements->apply(1, ctx);
  EXPECT_EQ(reading.describeValue(object), "{\"k\":[L:1,L:2]}");
  EXPECT_EQ(dynamic_cast<const JsonLocation&>(*object->location()).toString(), "index: 5 line: 1 column: 6");
  EXPECT_EQ(reading.describeValue(elements->apply(2, ctx)), "{\"x\":{}}");
  EXPECT_EQ(object->materialize(ctx), object);
  // Reading twice gives equal, distinct values.
  EXPECT_NE(elements->apply(3, ctx), elements->apply(3, ctx));
  EXPECT_TRUE(elements->apply(3, ctx)->equals(*elements->apply(3, ctx), ctx));
}

// The engine's buffer files in the reading's directory (the inputs left out), which have no name:
// those the process holds open.
std::vector<std::string> bufferFiles(const JsonReading& reading) {
  std::vector<std::string> names = reading.temp.heldFiles();
  std::erase_if(names, [](const std::string& name) { return name.ends_with(".json"); });
  return names;
}

// An object of 200 records, enough tokens for index files past an "indexsize" of 64 bytes.
std::string recordsDocument() {
  std::string document = "{\"a\": [1, \"s\", {\"k\": \"v\", \"n\": 2.5}], \"records\": [";
  for (int i = 0; i < 200; ++i) document += (i > 0 ? ", " : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"t\": \"x\"}";
  return document + "], \"b\": {\"c\": [true, null]}}";
}

// The values of a file's index are made after the execution's end (a module's lazy variable keeps
// them for later runs, which visit them in contexts of their own), its index files removed when
// the last value goes; those of a pipe, the run's own input, fail then with the resource-closed
// error.
TEST(JsonIndexedTest, AFilesValuesOutliveTheExecutionAndAPipesFailThenWithTheResourceClosedError) {
  const std::string document = recordsDocument();
  JsonReading inMemory;
  const std::string whole = inMemory.describe(document, Strategy::InMemoryText);
  for (const Strategy strategy : {Strategy::Indexed, Strategy::Pipe}) {
    SCOPED_TRACE(nameOf(strategy));
    JsonReading reading({{"com.ostrandel.cv.indexsize", "64"}, {"com.ostrandel.cv.workingdirectory.delete_sync", "true"}});
    auto& ctx = reading.ctx();
    model::ValueRef root = reading.read(document, strategy);
    model::ValueRef a = objectOf(root, ctx)->apply(0, ctx)->value();
    EXPECT_EQ(reading.describeValue(a), "[L:1,\"s\",{\"k\":\"v\",\"n\":D:2.5}]");
    EXPECT_FALSE(bufferFiles(reading).empty());  // the index moved to files
    reading.context.context->close();
    if (strategy == Strategy::Pipe) {
      EXPECT_THROW(objectOf(root, ctx)->apply(1, ctx), core::ResourceClosedException);
      EXPECT_THROW(arrayOf(a, ctx)->apply(1, ctx), core::ResourceClosedException);
      continue;
    }
    JsonReading later;
    // Members made before the end and members never visited.
    EXPECT_EQ(later.describeValue(a), "[L:1,\"s\",{\"k\":\"v\",\"n\":D:2.5}]");
    EXPECT_EQ(later.describeValue(root), whole);
    a = nullptr;
    EXPECT_FALSE(bufferFiles(reading).empty());
    root = nullptr;
    EXPECT_EQ(bufferFiles(reading), std::vector<std::string>{});
  }
}

// In an execution that goes on, the index and its files go with the last value of the input.
TEST(JsonIndexedTest, AFilesIndexFilesGoWithItsLastValue) {
  JsonReading reading({{"com.ostrandel.cv.indexsize", "64"}, {"com.ostrandel.cv.workingdirectory.delete_sync", "true"}});
  auto& ctx = reading.ctx();
  model::ValueRef root = reading.read(recordsDocument(), Strategy::Indexed);
  model::ValueRef element = arrayOf(objectOf(root, ctx)->apply(1, ctx)->value(), ctx)->apply(7, ctx);
  root = nullptr;
  EXPECT_FALSE(bufferFiles(reading).empty());
  EXPECT_EQ(reading.describeValue(element), "{\"id\":L:7,\"t\":\"x\"}");
  element = nullptr;
  EXPECT_EQ(bufferFiles(reading), std::vector<std::string>{});
}

// A slice of an array, or its sequence form read in part, keeps only what it took: the array and
// the index go with the last value, their files removed then.
TEST(JsonIndexedTest, AnArraysSlicesAndSequenceLetTheIndexGoWithTheLastValue) {
  struct Case {
    const char* name;
    model::ValueRef (*take)(model::ArraySeq& records, model::EvaluationContext& ctx);
    const char* element;
  };
  const Case cases[] = {
      {"a slice from the start", [](model::ArraySeq& r, model::EvaluationContext& c) { return r.slice(0, 2)->apply(2, c); },
       "{\"id\":L:2,\"t\":\"x\"}"},
      {"a slice counted from the end", [](model::ArraySeq& r, model::EvaluationContext& c) { return r.slice(-2, -1)->apply(0, c); },
       "{\"id\":L:198,\"t\":\"x\"}"},
      {"a reversed slice", [](model::ArraySeq& r, model::EvaluationContext& c) { return r.slice(5, 3)->apply(0, c); },
       "{\"id\":L:5,\"t\":\"x\"}"},
      {"the sequence form read in part", [](model::ArraySeq& r, model::EvaluationContext&) { return *r.toSeq()->at(7); },
       "{\"id\":L:7,\"t\":\"x\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonReading reading({{"com.ostrandel.cv.indexsize", "64"}, {"com.ostrandel.cv.workingdirectory.delete_sync", "true"}});
    auto& ctx = reading.ctx();
    model::ValueRef root = reading.read(recordsDocument(), Strategy::Indexed);
    model::ValueRef element = c.take(*arrayOf(objectOf(root, ctx)->apply(1, ctx)->value(), ctx), ctx);
    root = nullptr;
    EXPECT_FALSE(bufferFiles(reading).empty());
    EXPECT_EQ(reading.describeValue(element), c.element);
    element = nullptr;
    EXPECT_EQ(bufferFiles(reading), std::vector<std::string>{});
  }
}

TEST(JsonIndexedTest, ValuesOfALargeReadEqualTheInMemoryOnesAndOutliveTheirNeighbours) {
  // Far more values than a read makes on the heap before it uses blocks.
  std::string document = "[";
  for (int i = 0; i < 600; ++i) {
    if (i > 0) document += ',';
    document += "{\"s\":\"t" + std::to_string(i % 7) + "\",\"n\":" + std::to_string(i) + ",\"a\":[" + std::to_string(i) +
                ",{\"k\":\"v\"}],\"e\":{}}";
  }
  document += "]";
  JsonReading inMemory;
  const model::ArraySeqRef expected = arrayOf(inMemory.read(document, Strategy::InMemoryText), inMemory.ctx());
  JsonReading reading;
  auto& ctx = reading.ctx();
  std::vector<model::ValueRef> kept;  // record, its members' keys and values, an element: 10 a record
  {
    const model::ArraySeqRef records = arrayOf(reading.read(document, Strategy::Indexed), ctx);
    ASSERT_EQ(records->size(), 600);
    for (std::int64_t i = 0; i < records->size(); ++i) {
      const model::ValueRef record = records->apply(i, ctx);
      const model::ObjectSeqRef members = objectOf(record, ctx);
      kept.push_back(record);
      for (std::int64_t m = 0; m < 4; ++m) {
        const model::KeyValuePair pair = *members->apply(m, ctx);
        kept.push_back(pair.key());
        kept.push_back(pair.value());
      }
      kept.push_back(arrayOf(members->apply(2, ctx)->value(), ctx)->apply(1, ctx));
    }
  }
  auto check = [&](std::size_t from, std::size_t step) {
    for (std::size_t i = from; i < kept.size(); i += step) {
      if (!kept[i]) continue;
      const std::int64_t record = static_cast<std::int64_t>(i / 10);
      const std::size_t part = i % 10;
      const model::ObjectSeqRef members = objectOf(expected->apply(record, inMemory.ctx()), inMemory.ctx());
      std::string want;
      if (part == 0) {
        want = inMemory.describeValue(expected->apply(record, inMemory.ctx()));
      } else if (part == 9) {
        want = inMemory.describeValue(arrayOf(members->apply(2, inMemory.ctx())->value(), inMemory.ctx())->apply(1, inMemory.ctx()));
      } else {
        const model::KeyValuePair pair = *members->apply(static_cast<std::int64_t>((part - 1) / 2), inMemory.ctx());
        if (part % 2 == 1) {
          EXPECT_EQ(model::ObjectSeq::nameOf(*kept[i], ctx).name(), model::ObjectSeq::nameOf(*pair.key(), inMemory.ctx()).name()) << i;
          continue;
        }
        want = inMemory.describeValue(pair.value());
      }
      EXPECT_EQ(reading.describeValue(kept[i]), want) << i;
    }
  };
  check(0, 1);
  // Every other value goes on another thread, so that the kept ones lose their neighbours.
  std::thread([&] {
    for (std::size_t i = 1; i < kept.size(); i += 2) kept[i] = nullptr;
  }).join();
  check(0, 2);
  // The file's index is the values' own: they are whole past the execution's end, visited in
  // another context.
  reading.context.context->close();
  JsonReading later;
  for (std::size_t i = 0; i < kept.size(); i += 10) {
    EXPECT_EQ(later.describeValue(kept[i]), inMemory.describeValue(expected->apply(static_cast<std::int64_t>(i / 10), inMemory.ctx())));
  }
  std::thread([&] { kept.clear(); }).join();
}

TEST(JsonIndexedTest, LargeStringsAreUnescapedLazilyAndEqualTheEagerText) {
  std::string body;
  for (int i = 0; i < 200000; ++i) body += "abc\\u00e9\\n";  // 2.2 MB raw, beyond the in-memory limit
  const std::string document = "[\"" + body + "\"]";
  JsonReading reading;
  auto& ctx = reading.ctx();
  const model::ValueRef text = arrayOf(reading.read(document, Strategy::Indexed), ctx)->apply(0, ctx);
  const model::TextRef lazy = text->evaluate(ctx).as<model::TextRef>();
  EXPECT_EQ(lazy->heldText(), nullptr);
  JsonReading eager({{"com.ostrandel.cv.buffered_char_sequence.enabled", "false"}});
  const model::ValueRef whole = arrayOf(eager.read(document, Strategy::Indexed), eager.ctx())->apply(0, eager.ctx());
  const model::TextRef held = whole->evaluate(eager.ctx()).as<model::TextRef>();
  ASSERT_NE(held->heldText(), nullptr);
  EXPECT_EQ(held->length(), 200000 * 5);
  EXPECT_TRUE(lazy->equals(*held));
  EXPECT_EQ(lazy->charAt(4), u'\n');
}

TEST(JsonUnescapeTest, ChunksDecodeLikeTheEagerRoutineAndRefuseTheSameEscapes) {
  EXPECT_EQ(unescapeChars(u"a\\\"b")->text(), u"a\"b");
  EXPECT_EQ(unescapeChars(u"\\u0041\\u00e9\\u00E9\\ud83d\\ude00")->text(), u"A\u00e9\u00e9\U0001F600");
  for (const char16_t* bad : {u"\\u+041", u"\\u00G1", u"\\x", u"a\\u00"}) {
    EXPECT_THROW(unescapeChars(bad), JsonReaderException);
    auto raw = model::StringCharSequence::make(bad);
    UnescapedJsonBufferedCharSequenceReader chunks(raw);
    EXPECT_THROW(chunks.readChunk(), JsonReaderException);
  }
  auto read = [](const std::u16string& raw) {
    UnescapedJsonBufferedCharSequenceReader chunks(model::StringCharSequence::make(raw));
    std::vector<std::size_t> sizes;
    while (auto chunk = chunks.readChunk()) sizes.push_back(chunk->size());
    return sizes;
  };
  EXPECT_EQ(read(std::u16string(4096, u'x')), std::vector<std::size_t>{4096});
  EXPECT_EQ(read(std::u16string(4097, u'x')), (std::vector<std::size_t>{4096, 1}));
  EXPECT_EQ(read(std::u16string(4095, u'x') + u"\\n"), std::vector<std::size_t>{4096});
  EXPECT_TRUE(read(u"").empty());
  UnescapedJsonBufferedCharSequenceReader chunks(model::StringCharSequence::make(std::u16string(5000, u'y') + u"\\t"));
  chunks.readChunk();
  const auto after = chunks.position();
  const auto second = chunks.readChunk();
  chunks.seek(after);
  EXPECT_EQ(chunks.readChunk(), second);
  EXPECT_EQ(chunks.readAll().size(), 5001u);
  EXPECT_FALSE(chunks.readChunk().has_value());
}

}  // namespace
}  // namespace corvane::module
