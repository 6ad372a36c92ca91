#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/ThreadArming.h"
#include "core/exception/SelectionExceptions.h"
#include "model/service/LanguageLevelService.h"
#include "model/values/HeldValues.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormats.h"
#include "module/core/csv/reader/CSVReader.h"
#include "module/core/csv/reader/parser/CSVSettings.h"
#include "module/core/csv/reader/parser/CsvPieceScan.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"
#include "module/core/csv/CSVTestSupport.h"
#include "module/writer/BytePipe.h"
#include "support/CapturedLog.h"
#include "support/TestStreams.h"

namespace corvane::module {
namespace {

using csvtest::CsvReading;
using csvtest::Options;
using csvtest::Source;

Ref<CSVReaderSettings> readerSettings(CsvReading& reading, const Options& options) {
  auto settings = staticRefCast<CSVReaderSettings>(builtInFormat<kCSVDataFormat>().createReaderSettings());
  Ref<Reader> reader = makeRef<CSVReader>(nullptr, settings);
  for (const auto& [name, value] : options) reader->setOption(parser::UnknownLocation::ref(), name, value, reading.ctx());
  return settings;
}

TEST(CSVOptions, CharacterOptionsConvert) {
  CsvReading reading;
  struct Case {
    const char* name;
    const char* value;
    char16_t expected;
    const char* warning;
  };
  const Case cases[] = {
      {"separator", "\\t", u'\t', nullptr},
      {"separator", ";;", u';', "Option `separator=;;` expects a value of length `1` but got `;;`. Only the first character is going to be used and the rest is going to be ignored."},
      {"quote", "", u'\0', nullptr},
      {"quote", "null", u'\0', nullptr},
      {"escape", "'", u'\'', nullptr},
  };
  for (const Case& c : cases) {
    corvane::testing::CapturedLog log;
    auto settings = readerSettings(reading, {{c.name, std::string(c.value)}});
    const char16_t got = std::string(c.name) == "separator" ? settings->separator()
                         : std::string(c.name) == "quote"   ? settings->quote()
                                                            : settings->escape();
    EXPECT_EQ(got, c.expected) << c.name << "=" << c.value;
    EXPECT_EQ(log.contains(c.warning ? c.warning : "expects a value of length"), c.warning != nullptr) << c.value;
  }
  EXPECT_EQ(csvtest::failureOf([&] { readerSettings(reading, {{"separator", std::string("")}}); }),
            "Value for `separator` is not valid.");
  EXPECT_EQ(builtInFormat<kCSVDataFormat>().readerOptions().size(), 8U);
  EXPECT_EQ(builtInFormat<kCSVDataFormat>().writerOptions().size(), 13U);
}

TEST(CSVEscaping, EscapeAndUnescapeAgree) {
  CsvReading reading;
  struct Case {
    Options options;
    std::u16string text;
    std::u16string unquoted;  // as written without quotes
    std::u16string quoted;    // as written inside quotes
  };
  const Case cases[] = {
      {{}, u"a,b", u"a\\,b", u"a,b"},
      {{}, u"say \"hi\" \\ back", u"say \\\"hi\\\" \\\\ back", u"say \\\"hi\\\" \\\\ back"},
      {{}, u"line\nbreak\r", u"line\\\nbreak\\\r", u"line\nbreak\r"},
      {{{"escape", std::string("\"")}}, u"a\"b,c", u"a\"\"b\",c", u"a\"\"b,c"},
      {{{"escape", std::string("")}}, u"a,\"b\\", u"a,\"b\\", u"a,\"b\\"},
  };
  for (const Case& c : cases) {
    auto settings = readerSettings(reading, c.options);
    CSVSettingsHelper helper(*settings, reading.ctx());
    EXPECT_EQ(helper.escapeUnquotedString(c.text), c.unquoted) << core::toUtf8(c.text);
    EXPECT_EQ(helper.escapeQuotedString(c.text), c.quoted) << core::toUtf8(c.text);
    EXPECT_EQ(helper.unescape(c.unquoted, false), c.text) << core::toUtf8(c.text);
    EXPECT_EQ(helper.unescape(c.quoted, true), c.text) << core::toUtf8(c.text);
  }
  CSVSettingsHelper defaults(*readerSettings(reading, {}), reading.ctx());
  // Whether a text needs escaping, for a character that needs it at every place of short and long
  // texts (checked eight characters at a time from eight on).
  for (const std::size_t length : {1U, 7U, 8U, 9U, 16U, 17U}) {
    for (const char16_t special : {u',', u'"', u'\\', u'\n', u'\r', u'\u00e9'}) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::u16string text(length, u'a');
        if (at < length) text[at] = special;
        for (const bool quoted : {false, true}) {
          const std::u16string escaped = quoted ? defaults.escapeQuotedString(text) : defaults.escapeUnquotedString(text);
          EXPECT_EQ(defaults.needsEscape(text, quoted), escaped != text) << core::toUtf8(text) << " quoted " << quoted;
        }
      }
    }
  }
  // The units that make a field need an escape, counted in texts of every length around the
  // steps of sixteen and eight, with one at every place; and in a text long enough that a count
  // kept in sixteen bits would wrap.
  const auto counted = [&](std::u16string_view text, bool quoted) {
    std::int64_t n = 0;
    for (const char16_t c : text) n += defaults.isEscapeCandidate(c, quoted) ? 1 : 0;
    return n;
  };
  for (std::size_t length = 0; length <= 41; ++length) {
    for (const char16_t special : {u',', u'"', u'\\', u'\n', u'\r', u'\u00e9'}) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::u16string text(length, u'a');
        if (at < length) text[at] = special;
        for (const bool quoted : {false, true}) {
          const std::int64_t n = defaults.escapeCandidates(text, quoted);
          EXPECT_EQ(n, counted(text, quoted)) << core::toUtf8(text) << " " << quoted;
          EXPECT_EQ(n > 0, defaults.needsEscape(text, quoted)) << core::toUtf8(text) << " " << quoted;
        }
        if (length < 3) continue;
        text[length / 3] = u',';
        for (const bool quoted : {false, true}) {
          EXPECT_EQ(defaults.escapeCandidates(text, quoted), counted(text, quoted)) << core::toUtf8(text) << " " << quoted;
        }
      }
    }
  }
  const std::u16string separators(300000, u',');
  EXPECT_EQ(defaults.escapeCandidates(separators, false), 300000);
  EXPECT_EQ(defaults.escapeCandidates(separators, true), 0);
  EXPECT_EQ(defaults.unescape(u"a\\,b", true), u"a\\,b");
  EXPECT_EQ(defaults.unescape(u"a\\x", false), u"a\\x");
  EXPECT_EQ(defaults.unescape(u"a\\", false), u"a\\");
  EXPECT_EQ(defaults.unescape(u"a\"\"b", true), u"a\"b");
}

TEST(CSVEscaping, QuotesEscapedOutsideQuotesFromTwoFive) {
  for (const auto& [minor, expected] : {std::pair{4, u"\"x\""}, std::pair{5, u"\\\"x\\\""}}) {
    CsvReading reading(CsvReading::level(2, minor));
    CSVSettingsHelper helper(*readerSettings(reading, {}), reading.ctx());
    EXPECT_EQ(helper.escapeUnquotedString(u"\"x\""), std::u16string(expected)) << "2." << minor;
    EXPECT_EQ(helper.unescape(helper.escapeUnquotedString(u"\"x\""), false), u"\"x\"");
    EXPECT_EQ(helper.escapeCandidates(u"\"x\"", false), minor < 5 ? 0 : 2) << "2." << minor;
  }
}

TEST(CSVHeader, LineSkipMatrix) {
  const std::string input = "l1\nl2\nl3\nl4\nl5\nl6\nl7\n";
  struct Case {
    bool header;
    int headerLine;
    int bodyLine;
    const char* expected;
  };
  const Case cases[] = {
      {true, 0, 0, R"([{"l1":"l2"},{"l1":"l3"},{"l1":"l4"},{"l1":"l5"},{"l1":"l6"},{"l1":"l7"}])"},
      {true, 3, 6, R"([{"l3":"l6"},{"l3":"l7"}])"},
      {true, 0, 4, R"([{"l1":"l4"},{"l1":"l5"},{"l1":"l6"},{"l1":"l7"}])"},
      {false, 0, 4, R"([{"column_0":"l4"},{"column_0":"l5"},{"column_0":"l6"},{"column_0":"l7"}])"},
      {false, 3, 0, R"([{"column_0":"l3"},{"column_0":"l4"},{"column_0":"l5"},{"column_0":"l6"},{"column_0":"l7"}])"},
      {false, 3, 6, R"([{"column_0":"l5"},{"column_0":"l6"},{"column_0":"l7"}])"},
      {true, 5, 3, R"([{"l5":"l6"},{"l5":"l7"}])"},
  };
  for (const Source kind : {Source::Text, Source::File}) {
    for (const Case& c : cases) {
      CsvReading reading;
      const Options options{{"header", c.header},
                            {"headerLineNumber", std::to_string(c.headerLine)},
                            {"bodyStartLineNumber", std::to_string(c.bodyLine)}};
      EXPECT_EQ(reading.describe(input, kind, options), c.expected)
          << csvtest::nameOf(kind) << " header " << c.header << " H " << c.headerLine << " B " << c.bodyLine;
    }
  }
}

TEST(CSVRecords, KeysByHeaderAndPosition) {
  CsvReading reading;
  EXPECT_EQ(reading.describe("a,b\n1,2,3\n1\n", Source::Text),
            R"([{"a":"1","b":"2","column_2":"3"},{"a":"1"}])");
  EXPECT_EQ(reading.describe("x,y\n", Source::Text, {{"header", false}}), R"([{"column_0":"x","column_1":"y"}])");
  EXPECT_EQ(reading.describe(",a, b\n1,2,3\n", Source::Text), R"([{"":"1","a":"2"," b":"3"}])");
  // Short header names share their keys across reads, long ones have keys of their own: both key alike.
  const std::string longName(70, 'k');
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(reading.describe(longName + ",a\n1,2\n", Source::Text), "[{\"" + longName + R"(":"1","a":"2"}])");
  }

  for (const Source kind : {Source::Text, Source::File}) {
    CsvReading r;
    model::ValueRef records = r.read("a,b,a\n1,2,3\n1,2\ncolumn_2,x\n", kind);
    auto array = records->evaluate(r.ctx()).as<model::ArraySeqRef>();
    auto object = [&](std::int64_t i) { return array->apply(i, r.ctx())->evaluate(r.ctx()).as<model::ObjectSeqRef>(); };
    auto key = [](const char* name) { return model::MaterializedKeyValue::of(name); };
    auto first = object(0);
    EXPECT_EQ(r.describeValue(first->selectValue(*key("a"), r.ctx())), "\"1\"");
    auto all = first->allKeyValuesOf(*key("a"), r.ctx());
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ((*all)->size(r.ctx()), 2);
    auto second = object(1);
    EXPECT_EQ(second->size(r.ctx()), 2);
    EXPECT_EQ((*second->allKeyValuesOf(*key("a"), r.ctx()))->size(r.ctx()), 1);
    EXPECT_FALSE(second->apply(2, r.ctx()).has_value());
    EXPECT_FALSE(second->apply(-1, r.ctx()).has_value());
    EXPECT_EQ(first->selectValue(*key("missing"), r.ctx()), nullptr);
  }
  // A positional name wins over the header name spelled the same.
  EXPECT_EQ(reading.describeValue(reading.read("column_2,x\n1,2,3\n", Source::Text)
                                      ->evaluate(reading.ctx())
                                      .as<model::ArraySeqRef>()
                                      ->apply(0, reading.ctx())
                                      ->evaluate(reading.ctx())
                                      .as<model::ObjectSeqRef>()
                                      ->selectValue(*model::MaterializedKeyValue::of("column_2"), reading.ctx())),
            "\"3\"");
}

// Read by every parser: the same records, and the warnings of each quoting oddity.
TEST(CSVCorpus, BothParsersGiveTheSameRecords) {
  const std::string longEntry(3000, 'x');
  struct Case {
    std::string input;
    std::string expected;
    const char* warning;
  };
  const Case cases[] = {
      {"a,b\r\n1,2\r\n3,4", R"([{"a":"1","b":"2"},{"a":"3","b":"4"}])", nullptr},
      {"a,b\n\"x,y\",\"line\nbreak\"\n", R"([{"a":"x,y","b":"line\u000abreak"}])", nullptr},
      {"a\n" + longEntry + "\n", R"([{"a":")" + longEntry + R"("}])", nullptr},
      {"a,b\nx\\,y,\"q\\\"uote\"\n", R"([{"a":"x,y","b":"q\u0022uote"}])", nullptr},
      {"a,b,c\n1,2,\n", R"([{"a":"1","b":"2","c":""}])", nullptr},
      {"a,b\n\"a \"\"b\"\" c\",z\n", R"([{"a":"a \u0022b\u0022 c","b":"z"}])", nullptr},
      {"a,b\n  \"x\"  ,y\n", R"([{"a":"x","b":"y"}])", nullptr},
      {"a,b\n\"x\"ab,y\n", R"([{"a":"x","b":"y"}])",
       "Malformed CSV input. Ignoring following chars after quoted value at offset "},
      {"a\n\"abc", R"([{"a":"abc"}])", "Quoted Entry was not closed and end of input was reached."},
      // An empty line and a quoted empty text are passed over; a line of blanks is a record.
      {"a\n\n   \n1\n\"\"\nx\\y\n", R"([{"a":"   "},{"a":"1"},{"a":"x\u005cy"}])", nullptr},
      {"a\n\t\n\" \"\n\"\n\"\n\r\n  \"\"\nb\n", R"([{"a":"\u0009"},{"a":" "},{"a":"\u000a"},{"a":"b"}])", nullptr},
      {"\xC3\xA9,b\n\xE2\x82\xAC,\"\xF0\x9F\x98\x80\"\n", R"([{"\u00e9":"\u20ac","b":"\ud83d\ude00"}])", nullptr},
  };
  for (const Case& c : cases) {
    for (const Source kind : csvtest::kAllSources) {
      corvane::testing::CapturedLog log;
      CsvReading reading;
      EXPECT_EQ(reading.describe(c.input, kind), c.expected) << csvtest::nameOf(kind) << ": " << c.input;
      if (c.warning) {
        EXPECT_TRUE(log.contains(c.warning)) << csvtest::nameOf(kind) << ": " << c.input;
      }
      EXPECT_EQ(log.contains("Malformed CSV") || log.contains("Quoted Entry"), c.warning != nullptr)
          << csvtest::nameOf(kind) << ": " << c.input;
    }
  }
  corvane::testing::CapturedLog log;
  CsvReading reading;
  reading.describe("a\n\"x\" ab \n", Source::File);
  EXPECT_TRUE(log.contains("offset 5:  ab "));
}

// The offset of the characters after a closing quote is the streaming reader's position after
// the quote wherever its window ends (a doubled quote is looked for past the quote), with the
// default escape and with the quote as escape.
TEST(CSVCorpus, StreamedWarningOffsetsDoNotDependOnWhereTheWindowEnds) {
  const std::string input = "a,b\n\"x\"junk,\"y\" z\n";
  for (const Options& options : {Options{}, Options{{"escape", std::string("\"")}}}) {
    for (std::size_t chunk = 1; chunk <= input.size(); ++chunk) {
      corvane::testing::CapturedLog log;
      CsvReading reading;
      auto stream = makeRef<testing::ChunkedSource>(std::vector<std::uint8_t>(input.begin(), input.end()), chunk);
      const model::ValueRef root =
          reading.reader(SourceProvider::apply(Ref<core::InputStream>(stream)), Source::Streaming, options)
              ->read("payload", reading.ctx());
      EXPECT_EQ(reading.describeValue(root), R"([{"a":"x","b":"y"}])") << chunk;
      EXPECT_EQ(log.messages(),
                (std::vector<std::string>{"Malformed CSV input. Ignoring following chars after quoted value at offset 6: junk",
                                          "Malformed CSV input. Ignoring following chars after quoted value at offset 14:  z"}))
          << "chunk " << chunk;
    }
  }
}

// Lines that the byte readers take whole (no quote, escape, carriage return inside or byte from
// 0x80) beside lines that need the scan, long enough to cross the readers' windows: every source
// reads them as the text in memory (which has no window and so scans every entry) does.
TEST(CSVCorpus, WholeLinesReadAsScannedLines) {
  const std::string lines[] = {"plain,line,of,fields", "crlf,ended\r", "", "   ", " \t", "x", ",", ",,trailing,",
                               "lone\rreturn,b", "\"quoted,entry\",z", "  \"ws\",q", "esc\\,aped,z", "caf\xC3\xA9,x",
                               "semi;colon;line", std::string(40, 'w') + ",long",
                               // What sends a line to the scan, past its first sixteen bytes.
                               std::string(20, 'a') + ",in\"side", std::string(18, 'b') + ",c\rd,e",
                               std::string(17, 'c') + ",d\\,e", std::string(33, 'e') + ",caf\xC3\xA9",
                               std::string(15, 'f') + "\r", std::string(19, 'g') + ",q\"",
                               std::string(20, 'h') + ",caf\xC3\xA9", std::string(21, 'i') + ",\\"};
  std::string input = "h1,h2,h3\n";
  for (int i = 0; i < 3000; ++i) input += lines[static_cast<std::size_t>(i * 7 % 23)] + "\n";
  input += "last,line,unended";
  for (const Options& options : {Options{}, Options{{"separator", std::string(";")}},
                                 Options{{"header", false}, {"ignoreEmptyLine", false}}}) {
    CsvReading reading;
    const std::string expected = reading.describe(input, Source::Text, options);
    for (const Source kind : {Source::Bytes, Source::Streaming, Source::File, Source::Pipe}) {
      EXPECT_EQ(reading.describe(input, kind, options), expected) << csvtest::nameOf(kind);
    }
  }
}

TEST(CSVIndexed, RecordsInAnyOrder) {
  CsvReading reading;
  std::string input = "n\n";
  for (int i = 0; i < 8; ++i) input += std::to_string(i) + "\n";
  for (const Options& options : {Options{}, Options{{"escape", std::string("")}}}) {
    model::ValueRef records = reading.read(input, Source::File, options);
    auto array = records->evaluate(reading.ctx()).as<model::ArraySeqRef>();
    for (const std::int64_t i : {5, 2, 5}) {
      EXPECT_EQ(reading.describeValue(array->apply(i, reading.ctx())), "{\"n\":\"" + std::to_string(i) + "\"}");
    }
    EXPECT_EQ(array->apply(8, reading.ctx()), nullptr);
    EXPECT_EQ(array->size(), 8);
    EXPECT_EQ(records->materialize(reading.ctx()).get(), records.get());
  }
  EXPECT_EQ(reading.read("", Source::File)->evaluate(reading.ctx()).as<model::ArraySeqRef>()->size(), 0);
  EXPECT_EQ(reading.read("a,b\n", Source::File)->evaluate(reading.ctx()).as<model::ArraySeqRef>()->size(), 0);
}

TEST(CSVIndexed, FieldsReadAgainOrKeptByTheRetainSetting) {
  for (const int minor : {9, 10}) {
    CsvReading reading(CsvReading::level(2, minor));
    model::ValueRef records = reading.read("a,b\n\"x\\\"y\",2\n", Source::File);
    auto array = records->evaluate(reading.ctx()).as<model::ArraySeqRef>();
    auto record = array->apply(0, reading.ctx())->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
    const auto a1 = record->selectValue(*model::MaterializedKeyValue::of("a"), reading.ctx());
    const auto a2 = record->selectValue(*model::MaterializedKeyValue::of("a"), reading.ctx());
    EXPECT_EQ(reading.describeValue(a1), "\"x\\u0022y\"");
    EXPECT_EQ(reading.describeValue(a2), "\"x\\u0022y\"");
    EXPECT_EQ(a1.get() == a2.get(), minor < 10) << "2." << minor;
  }
}

TEST(CSVIndexed, TokenLayoutAndItsLimits) {
  EXPECT_EQ(CsvTokenHelper::createRecordToken(0, 0), 0);
  const std::int64_t token = CsvTokenHelper::createRecordToken(5, 3);
  EXPECT_EQ(CsvTokenHelper::firstEntry(token), 5);
  EXPECT_EQ(CsvTokenHelper::entryCount(token), 3);
  const std::int64_t full = CsvTokenHelper::createRecordToken(17592186044414, 1048575);
  EXPECT_EQ(full, -2);
  EXPECT_EQ(CsvTokenHelper::entryCount(full), 1048575);
  EXPECT_EQ(CsvTokenHelper::entryToken(10, 4, true).header, 9);
  EXPECT_EQ(CsvTokenHelper::entryToken(10, 4, false).header, 8);
  const std::string prefix = "!assertion failed: " + std::string(kIndexOverflowMessage) + ". CSV Token ";
  EXPECT_EQ(csvtest::failureOf([] { CsvTokenHelper::createRecordToken(-1, 1); }), prefix + "Offset `-1` is negative");
  EXPECT_EQ(csvtest::failureOf([] { CsvTokenHelper::createRecordToken(17592186044415, 1); }),
            prefix + "Offset `17592186044415` is bigger than allowed: 17592186044415");
  EXPECT_EQ(csvtest::failureOf([] { CsvTokenHelper::createRecordToken(0, 1048576); }),
            prefix + "Entry Count `1048576` is bigger than allowed: 1048575");
  // A record of more fields than the count holds fails instead of wrapping.
  CsvReading reading;
  const std::string wide = std::string(1048576, ',') + "\n";
  auto array = reading.read(wide, Source::File, {{"header", false}})->evaluate(reading.ctx()).as<model::ArraySeqRef>();
  EXPECT_NE(csvtest::failureOf([&] { array->apply(0, reading.ctx()); }).find("Entry Count `1048577`"), std::string::npos);
}

// An input that fails part way fails the read of what lies beyond, never reads as fewer records.
TEST(CSVIndexed, AFailingInputFailsTheRead) {
  CsvReading reading;
  auto ends = BytePipe::make(65536);
  const std::string head = "n\n0\n1\n2";
  ends.sink->write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
  ends.sink->fail(std::make_exception_ptr(std::runtime_error("disk gone")));
  const std::string failure = csvtest::failureOf([&] {
    model::ValueRef records =
        reading.reader(SourceProvider::apply(Ref<core::InputStream>(ends.source), platform::Charset::utf8()), Source::Pipe, {})
            ->read("payload", reading.ctx());
    records->evaluate(reading.ctx()).as<model::ArraySeqRef>()->apply(5, reading.ctx());
  });
  EXPECT_NE(failure.find("disk gone"), std::string::npos) << failure;
}

// An indexed record names its raw text, a field its text and offset; streamed ones name no place.
TEST(CSVRecords, LocationsOfRecordsAndFields) {
  CsvReading reading;
  const std::string input = "a,b\nfirst,\"x\\\"y\"\n";
  for (const Source kind : {Source::File, Source::Text}) {
    auto array = reading.read(input, kind)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
    const model::ValueRef record = array->apply(0, reading.ctx());
    auto fields = record->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
    const auto a = fields->selectValue(*model::MaterializedKeyValue::of("a"), reading.ctx());
    const auto b = fields->selectValue(*model::MaterializedKeyValue::of("b"), reading.ctx());
    if (kind == Source::File) {
      EXPECT_EQ(record->location()->locationString(), "first,\"x\\\"y");
      EXPECT_EQ(a->location()->locationString(), "first : 4");
      EXPECT_EQ(b->location()->locationString(), "x\"y : 11");
    } else {
      EXPECT_EQ(record->location()->locationString(), parser::UnknownLocation::ref()->locationString());
      EXPECT_EQ(a->location()->locationString(), parser::UnknownLocation::ref()->locationString());
    }
  }
}

// The places of indexed records whose entries stand where their texts do (kept as the first
// offset alone) and of those whose entries do not (an empty field, a multi-byte character, a quoted
// field), read in order (the scanned records, by the parser or by pieces scanned on threads) and
// backwards (records read back from the input).
TEST(CSVRecords, PlacesOfEveryKindOfIndexedRecord) {
  struct Case {
    const char* record;
    const char* a;
    const char* b;
  };
  const std::string input = "a,b\nfirst,second\n,x\n\xc3\xa9,z\n\"q\",w\n";
  const Case cases[] = {{"first,second", "first : 4", "second : 10"},
                        {",x", " : 17", "x : 18"},
                        {"\xc3\xa9,z", "\xc3\xa9 : 20", "z : 23"},
                        {"q\",w", "q : 26", "w : 29"}};
  enum class Order { Forward, InPieces, Backwards };
  for (const Order order : {Order::Forward, Order::InPieces, Order::Backwards}) {
    SCOPED_TRACE(static_cast<int>(order));
    if (order == Order::InPieces && CsvPieceScan::threads() == 0) continue;
    const bool backwards = order == Order::Backwards;
    // Pieces of a few bytes from the first body record on, for this order alone.
    struct Pieces {
      explicit Pieces(bool on) {
        if (on) CsvPieceScan::setPieces(0, 8);
      }
      ~Pieces() { CsvPieceScan::setPieces(CsvPieceScan::kFrom, CsvPieceScan::kPiece); }
    } pieces(order == Order::InPieces);
    CsvReading reading;
    auto array = reading.read(input, Source::File)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
    for (std::int64_t step = 0; step < 4; ++step) {
      const std::int64_t i = backwards ? 3 - step : step;
      SCOPED_TRACE(i);
      const model::ValueRef record = array->apply(i, reading.ctx());
      auto fields = record->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
      const Case& c = cases[i];
      EXPECT_EQ(record->location()->locationString(), c.record);
      EXPECT_EQ(fields->apply(0, reading.ctx())->value()->location()->locationString(), c.a);
      EXPECT_EQ(fields->apply(1, reading.ctx())->value()->location()->locationString(), c.b);
    }
  }
}

// A field's value and its text each outlive what they came from: a text past its value (made in
// the value's room on its first evaluation, a long one in a room of its own size), a value past
// its record and the records after it; rooms let go in any order come back to later fields whole.
TEST(CSVRecords, FieldValuesAndTextsOutliveTheirRecords) {
  const std::string longField(100, 'x');
  const std::string input = "s,l\nab," + longField + "\ncd,y" + longField + "\n";
  for (const Source kind : {Source::Text, Source::File}) {
    SCOPED_TRACE(nameOf(kind));
    CsvReading r;
    auto array = r.read(input, kind)->evaluate(r.ctx()).as<model::ArraySeqRef>();
    auto fieldOf = [&](std::int64_t record, std::int64_t position) {
      return array->apply(record, r.ctx())->evaluate(r.ctx()).as<model::ObjectSeqRef>()->apply(position, r.ctx())->value();
    };
    model::TextRef shortText = fieldOf(0, 0)->evaluate(r.ctx()).as<model::TextRef>();
    model::TextRef longText = fieldOf(0, 1)->evaluate(r.ctx()).as<model::TextRef>();
    model::ValueRef kept = fieldOf(1, 1);
    // Fields made and let go meanwhile take and give back rooms of every size.
    for (int round = 0; round < 3; ++round) {
      for (std::int64_t position = 0; position < 2; ++position) {
        EXPECT_FALSE(r.describeValue(fieldOf(1, position)).empty());
      }
    }
    EXPECT_EQ(shortText->toUtf8(), "ab");
    EXPECT_EQ(longText->toUtf8(), longField);
    model::TextRef keptText = kept->evaluate(r.ctx()).as<model::TextRef>();
    array = nullptr;
    // A field's place is its text, asked after its record went.
    if (kind == Source::File) {
      EXPECT_EQ(kept->location()->locationString(), "y" + longField + " : 111");
    }
    kept = nullptr;
    EXPECT_EQ(keptText->toUtf8(), "y" + longField);
  }
}

// A thread makes a field value again in place of its column's last one only when no handle is
// left but its own: a value kept, a text kept past its value, or a value let go on another thread
// keeps what it read, and every field read and let go reads its own text and place, across the
// rooms' sizes (texts of 3 to 70 units in one column).
TEST(CSVRecords, FieldValuesMadeAgainKeepWhatIsStillHeld) {
  core::armThread();  // as a thread running the engine is (its slots need it)
  const std::size_t lengths[] = {3, 8, 9, 1, 24, 20, 25, 2, 64, 65, 5, 70, 5, 5};
  std::string input = "a,b\n";
  std::vector<std::string> texts;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    texts.emplace_back(lengths[i], static_cast<char>('a' + i));
    offsets.push_back(input.size());
    input += texts.back() + "," + std::to_string(i) + "\n";
  }
  for (const Source kind : {Source::Text, Source::File}) {
    SCOPED_TRACE(nameOf(kind));
    CsvReading r;
    auto array = r.read(input, kind)->evaluate(r.ctx()).as<model::ArraySeqRef>();
    auto fieldOf = [&](std::size_t record, std::int64_t position) {
      auto seq = array->apply(static_cast<std::int64_t>(record), r.ctx())->evaluate(r.ctx()).as<model::ObjectSeqRef>();
      return seq->apply(position, r.ctx())->value();
    };
    auto textOf = [&](const model::ValueRef& value) { return value->evaluate(r.ctx()).as<model::TextRef>()->toUtf8(); };
    model::ValueRef keptValue;
    model::TextRef keptText;
    model::ValueRef letGoElsewhere;
    // The first ten records here, the rest on another thread.
    for (std::size_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      if (i == 7) std::thread([held = std::move(letGoElsewhere)]() mutable { held = nullptr; }).join();
      model::ValueRef value = fieldOf(i, 0);
      // (Some let go with no text made.)
      EXPECT_EQ(i % 4 == 1 ? value->toString() : textOf(value), texts[i]);
      EXPECT_EQ(textOf(fieldOf(i, 1)), std::to_string(i));
      if (kind == Source::File) {
        EXPECT_EQ(value->location()->locationString(), texts[i] + " : " + std::to_string(offsets[i]));
      }
      if (i == 2) keptValue = value;
      if (i == 4) keptText = value->evaluate(r.ctx()).as<model::TextRef>();
      if (i == 6) letGoElsewhere = value;
    }
    EXPECT_EQ(textOf(keptValue), texts[2]);
    EXPECT_EQ(keptText->toUtf8(), texts[4]);
    // A value made on another thread outlives the thread and what it read after it.
    model::ValueRef madeElsewhere;
    std::thread([&] {
      core::armThread();
      madeElsewhere = fieldOf(10, 0);
      for (std::size_t i = 11; i < texts.size(); ++i) EXPECT_EQ(textOf(fieldOf(i, 0)), texts[i]);
    }).join();
    array = nullptr;
    EXPECT_EQ(textOf(madeElsewhere), texts[10]);
  }
}

// A field value first evaluated on several threads at once makes one text, which each of them
// gets and which outlives the value.
TEST(CSVRecords, AFieldTextIsMadeOnceWhateverThreadsAskFirst) {
  for (const std::size_t length : {3, 40, 300}) {
    SCOPED_TRACE(length);
    CsvReading r;
    const std::string text(length, 't');
    auto array = r.read("a\n" + text + "\n", Source::Text)->evaluate(r.ctx()).as<model::ArraySeqRef>();
    model::ValueRef value = array->apply(0, r.ctx())->evaluate(r.ctx()).as<model::ObjectSeqRef>()->apply(0, r.ctx())->value();
    array = nullptr;
    constexpr int kThreads = 4;
    std::vector<model::TextRef> texts(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        texts[static_cast<std::size_t>(t)] = value->evaluate(r.ctx()).as<model::TextRef>();
      });
    }
    for (std::thread& thread : threads) thread.join();
    value = nullptr;
    for (const model::TextRef& made : texts) {
      EXPECT_EQ(made.get(), texts[0].get());
      EXPECT_EQ(made->toUtf8(), text);
    }
  }
}

// Field values order and compare as the strings of their texts, against each other, against
// strings and against other kinds, by every parser (the sort of records by a field compares them).
TEST(CSVRecords, FieldValuesCompareAsTheStringsOfTheirTexts) {
  struct Case {
    const char* left;
    const char* right;
  };
  const Case cases[] = {{"ab", "ab"}, {"ab", "b"}, {"b", "ab"}, {"a", "ab"}, {"Z", "a"}, {"\xc3\xa9", "z"}, {"10", "9"}};
  for (const Source kind : {Source::Text, Source::File}) {
    SCOPED_TRACE(nameOf(kind));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.left) + " / " + c.right);
      CsvReading r;
      auto array = r.read(std::string("l,r\n") + c.left + "," + c.right + "\n", kind)->evaluate(r.ctx()).as<model::ArraySeqRef>();
      auto record = array->apply(0, r.ctx())->evaluate(r.ctx()).as<model::ObjectSeqRef>();
      const model::ValueRef left = record->apply(0, r.ctx())->value();
      const model::ValueRef right = record->apply(1, r.ctx())->value();
      const model::ValueRef leftString = model::StringValue::fromUtf8(c.left);
      const model::ValueRef rightString = model::StringValue::fromUtf8(c.right);
      const auto sign = [](const model::Number& n) { return n.compare(model::Number(std::int64_t{0})); };
      const int expected = sign(leftString->compareTo(*rightString, r.ctx()));
      const bool same = leftString->equals(*rightString, r.ctx());
      EXPECT_EQ(sign(left->compareTo(*right, r.ctx())), expected);
      EXPECT_EQ(sign(left->compareTo(*rightString, r.ctx())), expected);
      EXPECT_EQ(sign(leftString->compareTo(*right, r.ctx())), expected);
      EXPECT_EQ(sign(right->compareTo(*left, r.ctx())), -expected);
      EXPECT_EQ(left->equals(*right, r.ctx()), same);
      EXPECT_EQ(left->equals(*rightString, r.ctx()), same);
      EXPECT_EQ(rightString->equals(*left, r.ctx()), same);
      // Another kind: compared as its String coercion, never equal.
      const model::ValueRef number = model::NumberValue::apply(std::int64_t{10});
      EXPECT_EQ(sign(left->compareTo(*number, r.ctx())), sign(leftString->compareTo(*number, r.ctx())));
      EXPECT_FALSE(left->equals(*number, r.ctx()));
    }
  }
}

// A keyed text answers what the key held at the position and the plain text there answer together:
// the text only under the header's own key object, none past the record or the header (positional
// keys) and none for a record that holds no pairs but would make them.
TEST(CSVRecords, KeyedPlainTextsAreTheHeldKeysAndTextsTogether) {
  for (const Source kind : {Source::Text, Source::Streaming, Source::File}) {
    SCOPED_TRACE(nameOf(kind));
    CsvReading r;
    auto array = r.read("a,b\n1,2,3\n4\n", kind)->evaluate(r.ctx()).as<model::ArraySeqRef>();
    std::vector<model::ObjectSeqRef> records;
    for (std::int64_t i = 0; i < 2; ++i) records.push_back(array->apply(i, r.ctx())->evaluate(r.ctx()).as<model::ObjectSeqRef>());
    model::IndexedObjectSeq& wide = *records[0]->indexed();
    const model::Value* a = wide.heldKeyAt(0);
    const model::Value* b = wide.heldKeyAt(1);
    ASSERT_TRUE(a && b);
    const model::ValueRef sameName = model::StringValue::fromUtf8("a");
    if (kind != Source::File) {
      EXPECT_EQ(wide.plainTextAtKey(0, a, r.ctx()), std::optional<std::u16string_view>(u"1"));
      EXPECT_EQ(wide.plainTextAtKey(1, b, r.ctx()), std::optional<std::u16string_view>(u"2"));
    }
    for (const model::ObjectSeqRef& record : records) {
      model::IndexedObjectSeq& indexed = *record->indexed();
      for (const model::Value* key : {a, b, sameName.get(), static_cast<const model::Value*>(nullptr)}) {
        for (std::int64_t position = -1; position <= 3; ++position) {
          SCOPED_TRACE(position);
          if (indexed.holdsNoPairs()) {
            EXPECT_EQ(indexed.heldPairAt(position), nullptr);
          }
          const model::Value* held = indexed.heldKeyAt(position);
          const auto expected = held && held == key ? indexed.plainTextAt(position, r.ctx()) : std::nullopt;
          EXPECT_EQ(indexed.plainTextAtKey(position, key, r.ctx()), expected);
        }
      }
    }
  }
}

TEST(CSVStreaming, RecordsAreReadOnce) {
  CsvReading reading;
  auto array = reading.read("n\n0\n1\n2\n", Source::Text)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
  EXPECT_EQ(reading.describeValue(array->apply(1, reading.ctx())), R"({"n":"1"})");
  EXPECT_EQ(reading.describeValue(array->apply(1, reading.ctx())), R"({"n":"1"})");
  EXPECT_NE(csvtest::failureOf([&] { array->apply(0, reading.ctx()); }), "");
  EXPECT_EQ(reading.describe("", Source::Streaming), "[]");
  EXPECT_EQ(reading.describe("a,b", Source::Streaming), "[]");
}

}  // namespace
}  // namespace corvane::module

namespace corvane::module {
namespace {

// What a record or a field is to a script: its content, its place, and its fields' places.
std::string heldForm(CsvReading& reading, const model::ValueRef& value) {
  if (!value) return "none";
  std::string form = reading.describeValue(value) + " @" + value->location()->locationString();
  const model::Content content = value->evaluate(reading.ctx());
  if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
    for (auto it = (*object)->toIterator(reading.ctx()); it->hasNext();) form += " @" + it->next().value()->location()->locationString();
  }
  return form;
}

// Records of an indexed read kept by their numbers and remade by the parser, against the records
// the array makes: the same content, places and fields, for records taken whole from their lines
// in the input's mapping (a file; a pipe past the memory bound, which spills to one) and for those
// read back from the index (quoted, escaped, multi-byte), ragged ones, under line skipping, a
// header with a name twice and none.
TEST(CSVHeld, RemadeRecordsAndHeldFieldsAreTheMadeOnes) {
  const std::string lines[] = {"1,plain,x", "\"q,1\",\"say \"\"hi\"\"\",z", ",,", "e\\,sc,b,c", "caf\xC3\xA9,\xE2\x82\xAC,y",
                               "short,1", "extra,1,2,3", "crlf,ended,w\r", "", "   ", "lone\rreturn,b,c", "last,one,"};
  struct Layout {
    const char* header;
    Options options;
    const char* skipped;  // lines before the header, and between it and the body
    bool named;           // the records' keys are the header's
  };
  const Layout layouts[] = {{"a,b,c", {}, "", true},
                            {"a,b,a", {}, "", true},
                            {"a,b,c", {{"headerLineNumber", std::string("2")}, {"bodyStartLineNumber", std::string("4")}},
                             "skipped\n", true},
                            {"a,b,c", {{"header", false}, {"ignoreEmptyLine", false}}, "", false}};
  const model::ValueRef keys[] = {model::MaterializedKeyValue::of("a"), model::MaterializedKeyValue::of("b"),
                                  model::MaterializedKeyValue::of("c"), model::MaterializedKeyValue::of("column_1"),
                                  model::MaterializedKeyValue::of("missing")};
  for (const Layout& layout : layouts) {
    std::string input = std::string(layout.skipped) + layout.header + "\n" + layout.skipped;
    while (input.size() < 1700 * 1024) {
      for (const std::string& line : lines) input += line + "\n";
    }
    for (const Source kind : {Source::File, Source::Pipe}) {
      SCOPED_TRACE(std::string(layout.header) + " " + csvtest::nameOf(kind) + " " + std::to_string(layout.options.size()));
      CsvReading reading;
      auto array = reading.read(input, kind, layout.options)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
      std::vector<std::uint32_t> positions;
      model::ValueRef anchor;
      const model::HeldValues* holder = array->heldElements(positions, anchor);
      ASSERT_NE(holder, nullptr);
      ASSERT_EQ(static_cast<std::int64_t>(positions.size()), array->size());
      bool tookText = false;
      // The first records, then some from the end backwards (read back past the scan).
      std::vector<std::size_t> visits;
      for (std::size_t i = 0; i < 30; ++i) visits.push_back(i);
      for (std::size_t i = 0; i < 30; ++i) visits.push_back(positions.size() - 1 - i * 7);
      for (const std::size_t i : visits) {
        SCOPED_TRACE(i);
        const model::ValueRef made = array->apply(static_cast<std::int64_t>(i), reading.ctx());
        std::uint32_t position = 0;
        EXPECT_EQ(made->heldIn(position), holder);
        EXPECT_EQ(position, positions[i]);
        const model::ValueRef held = holder->heldValueAt(positions[i]);
        EXPECT_EQ(heldForm(reading, held), heldForm(reading, made));
        EXPECT_EQ(held->materialize(reading.ctx()).get(), held.get());
        auto record = made->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
        for (const model::ValueRef& key : keys) {
          const model::ValueRef selected = record->selectValue(*key, reading.ctx());
          // A held member is the selection's, or none (the selection then made as usual).
          const model::ValueRef member = holder->heldMemberAt(positions[i], *key, reading.ctx());
          if (member) {
            EXPECT_EQ(heldForm(reading, member), heldForm(reading, selected));
          }
          // A remembered position elsewhere is checked, and mended.
          std::int64_t remembered = 2;
          std::string_view text;
          if (holder->heldAsciiTextAt(positions[i], *key, &remembered, text, reading.ctx())) {
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(reading.describeValue(selected), jsontest::JsonReading::quoted(core::toUtf16(text)));
            EXPECT_EQ(remembered, key.get() == keys[1].get() ? 1 : key.get() == keys[2].get() ? 2 : 0);
            tookText = true;
          }
        }
      }
      // Plain fields under a header are answered from the input's mapping.
      EXPECT_EQ(tookText, layout.named) << "texts from the input";
    }
  }
}

// Records of an input in memory (the streaming parser's, read once) held by where their scans
// start and scanned again from there, against the records the read made: the same content and
// fields (held ones read from the bytes where the line is plain or simply quoted), for lines
// taken whole, lines at the ends of the reader's window, quoted, escaped, multi-byte, ragged and
// blank-skipping records, under line skipping, a header with a name twice
// and none; no warning logged again. A text in memory and a "streaming" read hold none.
TEST(CSVHeld, RecordsOfAnInputInMemoryRemadeAreTheMadeOnes) {
  const std::string lines[] = {"1,plain,x", "cr\ralone,b,c", "\"q,1\",\"say \"\"hi\"\"\",z", ",,", "e\\,sc,b,c",
                               "caf\xC3\xA9,\xE2\x82\xAC,y", "short,1", "extra,1,2,3", "crlf,ended,w\r", "", "   ",
                               "lone\rreturn,b,c", "last,one,", "\"two\nlines\",b,c", "\"all\",\"quoted\",\"q\"",
                               "\"a,b\",\"\",\"crlf\"\r", "\"\",\" \",", "\"after\" quote,b,c", "  \"blank before\",b,c", "tab\tin,\x01,c"};
  struct Layout {
    const char* header;
    Options options;
    const char* skipped;  // lines before the header, and between it and the body
    bool named;           // the records' keys are the header's
    const char* end;      // after the last line
  };
  const Layout layouts[] = {{"a,b,c", {}, "", true, "no,line,feed"},
                            {"a,b,a", {}, "", true, ""},
                            {"a,b,c", {{"headerLineNumber", std::string("2")}, {"bodyStartLineNumber", std::string("4")}},
                             "skipped\n", true, "\n\n"},
                            {"a,b,c", {{"header", false}, {"ignoreEmptyLine", false}}, "", false, "\"open,quote"}};
  const model::ValueRef keys[] = {model::MaterializedKeyValue::of("a"), model::MaterializedKeyValue::of("b"),
                                  model::MaterializedKeyValue::of("c"), model::MaterializedKeyValue::of("column_1"),
                                  model::MaterializedKeyValue::of("missing")};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(std::string(layout.header) + " " + std::to_string(layout.options.size()));
    std::string input = std::string(layout.skipped) + layout.header + "\n" + layout.skipped;
    // Past a few windows of the reader, so that lines stand at their ends.
    while (input.size() < 120 * 1024) {
      for (const std::string& line : lines) input += line + "\n";
    }
    input += layout.end;
    corvane::testing::CapturedLog log;
    CsvReading reading;
    auto array = reading.read(input, Source::Bytes, layout.options)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
    std::vector<model::ValueRef> made;
    for (auto it = array->toIterator(); it->hasNext();) made.push_back(it->next());
    const std::size_t warnings = log.messages().size();
    ASSERT_GT(warnings, 0U);
    const model::HeldValues* holder = nullptr;
    bool tookText = false;
    // Remade from the last to the first: every one after the read, at random places of the window.
    for (std::size_t i = made.size(); i-- > 0;) {
      SCOPED_TRACE(i);
      std::uint32_t position = 0;
      const model::HeldValues* heldIn = made[i]->heldIn(position);
      ASSERT_NE(heldIn, nullptr);
      if (!holder) holder = heldIn;
      EXPECT_EQ(heldIn, holder);
      const model::ValueRef held = holder->heldValueAt(position);
      EXPECT_EQ(heldForm(reading, held), heldForm(reading, made[i]));
      EXPECT_EQ(held->materialize(reading.ctx()).get(), held.get());
      std::uint32_t again = 0;
      EXPECT_EQ(held->heldIn(again), holder);
      EXPECT_EQ(again, position);
      auto record = made[i]->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
      for (const model::ValueRef& key : keys) {
        const model::ValueRef selected = record->selectValue(*key, reading.ctx());
        // A held member is the selection's, or none (the selection then made as usual).
        if (const model::ValueRef member = holder->heldMemberAt(position, *key, reading.ctx())) {
          EXPECT_EQ(heldForm(reading, member), heldForm(reading, selected));
        }
        std::int64_t remembered = 2;
        std::string_view text;
        if (holder->heldAsciiTextAt(position, *key, &remembered, text, reading.ctx())) {
          ASSERT_NE(selected, nullptr);
          EXPECT_EQ(reading.describeValue(selected), jsontest::JsonReading::quoted(core::toUtf16(text)));
          EXPECT_EQ(remembered, key.get() == keys[1].get() ? 1 : key.get() == keys[2].get() ? 2 : 0);
          tookText = true;
        }
      }
    }
    EXPECT_EQ(tookText, layout.named) << "texts from the input";
    EXPECT_EQ(log.messages().size(), warnings) << "no warning of the scan logged again";
  }
  for (const Source kind : {Source::Text, Source::Streaming}) {
    CsvReading reading;
    auto array = reading.read("a,b\n1,2\n", kind)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
    std::uint32_t position = 0;
    EXPECT_EQ(array->toIterator()->next()->heldIn(position), nullptr) << csvtest::nameOf(kind);
  }
}

}  // namespace
}  // namespace corvane::module
