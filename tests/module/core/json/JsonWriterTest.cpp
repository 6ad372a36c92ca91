// The JSON writer: golden outputs for escapes, indentation, empty containers, grouped keys, left
// out nulls, ranges, attributes, binaries and their charsets, UTF-16 output, the same text for
// every read of an input, deferred writing, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/Iterator.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/MultiBufferedCharSequence.h"
#include "model/structure/NameSeq.h"
#include "model/structure/Schema.h"
#include "model/values/AttributesValue.h"
#include "model/values/BinaryValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/NameValue.h"
#include "model/values/RangeValue.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/option/SharedOptions.h"
#include "support/TestContexts.h"
#include "utils/CorvaneVersion.h"
#include "support/ValueFixtures.h"

namespace corvane::module {
namespace {

using Options = std::vector<std::pair<std::string, OptionValue>>;

class JsonWriterTest : public corvane::testing::ValueTest {
 protected:
  // The bytes written for the value, as text.
  std::string write(const model::ValueRef& value, const Options& options = {{"indent", false}}) {
    return write(value, options, ctx());
  }
  static std::string write(const model::ValueRef& value, const Options& options, model::EvaluationContext& ctx) {
    auto out = makeRef<core::FastByteArrayOutputStream>(ctx.serviceManager().memoryService());
    Ref<Writer> writer = builtInFormat<kJsonDataFormat>().writer(Ref<core::OutputStream>(out), std::nullopt, ctx);
    for (const auto& [name, option] : options) writer->setOption(parser::UnknownLocation::ref(), name, option, ctx);
    WriterHelper::writeValue(*writer, [&] { return value; }, FixedLocationCapable(parser::UnknownLocation::ref()), {}, ctx);
    const WriterResult result = writer->result();
    if (const auto* stream = std::get_if<Ref<core::InputStream>>(&result)) {
      std::vector<std::uint8_t> bytes = model::BinaryValues::getBytesFromInputStream(**stream, *ctx.serviceManager().memoryService(), true);
      return std::string(bytes.begin(), bytes.end());
    }
    writer->close();
    return out->toString();
  }
  static model::ValueRef text(std::u16string s) { return model::StringValue::apply(std::move(s)); }
};

// Numbers are written in their canonical text: trailing zeros of a fraction go under the
// execution's stripTrailingZeroes setting (on by default).
TEST_F(JsonWriterTest, WritesWithoutIndentationTheSpaceAfterKeysOnly) {
  EXPECT_EQ(write(object({{"a", num(1)}, {"b", array({num(2), num(3)})}})), "{\"a\": 1,\"b\": [2,3]}");
  EXPECT_EQ(write(object({})), "{}");
  EXPECT_EQ(write(array({})), "[]");
  EXPECT_EQ(write(str("x")), "\"x\"");
  EXPECT_EQ(write(null()), "null");
  EXPECT_EQ(write(array({boolean(true), boolean(false), dec("1.50"), dec("1e2"), dec("-0.0015")})), "[true,false,1.5,1E+2,-0.0015]");
}

// Small decimals take a shorter path than the general text: both give the canonical text.
TEST_F(JsonWriterTest, WritesDecimalsInTheirCanonicalText) {
  for (const char* text : {"1200.09", "1200.00", "-12.340", "0.00", "0.5", "-0.000001", "0.0000001", "0.00000010", "1.000000000000000000",
                           "123456789012345678.9", "9223372036854775807.5", "-9223372036854775808.1", "1e2", "1.5e-3", "12.5E+1"}) {
    EXPECT_EQ(write(dec(text)), model::Number::parse(std::string_view(text)).toCanonicalString(true)) << text;
  }
}

// Up to eight digits with one to seven after the point go all at once: every digit count at every
// scale, with and without trailing zeros, under both stripTrailingZeroes settings.
TEST_F(JsonWriterTest, WritesDecimalsOfEveryDigitCountAndScale) {
  // Before 2.5 trailing zeros are kept.
  corvane::testing::TestContext keeping({}, makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 4)));
  const model::ValueRef a = key("a");
  const model::ValueRef b = key("b");
  for (const bool strip : {true, false}) {
    model::EvaluationContext& context = strip ? ctx() : *keeping.context;
    for (const std::string digits : {"1", "5", "9", "10", "12", "99", "100", "105", "1200", "12009", "120009", "1000000", "9999999",
                                     "10000000", "12345678", "99999999", "100000000", "123456789", "1000000000000000000"}) {
      for (int scale = 1; scale <= 9; ++scale) {
        for (const char* sign : {"", "-"}) {
          const std::string text = sign + digits + "E-" + std::to_string(scale);
          const std::string expected = model::Number::parse(std::string_view(text)).toCanonicalString(strip);
          EXPECT_EQ(write(dec(text.c_str()), {{"indent", false}}, context), expected) << text << (strip ? "" : " kept");
          // As members too: in the second object its keys are kept, so its members are plain.
          const model::ValueRef member = dec(text.c_str());
          const model::ValueRef record = model::ObjectValues::of({{a, member}, {b, member}});
          const std::string written = "{\"a\": " + expected + ",\"b\": " + expected + "}";
          EXPECT_EQ(write(array({record, record}), {{"indent", false}}, context), "[" + written + "," + written + "]")
              << text << (strip ? "" : " kept");
        }
      }
    }
  }
}

TEST_F(JsonWriterTest, IndentsTwoSpacesPerLevelAndEmptyContainersTakeTwoLines) {
  EXPECT_EQ(write(object({}), {}), "{\n  \n}");
  EXPECT_EQ(write(array({}), {}), "[\n  \n]");
  EXPECT_EQ(write(object({{"a", num(1)}, {"b", object({{"c", array({num(1)})}})}}), {}),
            "{\n  \"a\": 1,\n  \"b\": {\n    \"c\": [\n      1\n    ]\n  }\n}");
  // Deeper than the 24 shared indentations: two spaces per level all the same.
  model::ValueRef deep = num(7);
  for (int i = 0; i < 30; ++i) deep = array({deep});
  const std::string written = write(deep, {});
  EXPECT_NE(written.find("\n" + std::string(60, ' ') + "7\n"), std::string::npos);
  EXPECT_EQ(written.back(), ']');
}

// Objects whose members are held in place are written a whole line at a time: at every depth of
// indentation, with the same key values in another order from one object to the next.
TEST_F(JsonWriterTest, IndentsInPlaceObjectsAtEveryDepthWithKeysInAnyOrder) {
  const model::ValueRef a = key("a");
  const model::ValueRef b = key("b");
  const model::ValueRef c = key("c");
  const auto inPlace = [](std::vector<model::KeyValuePair> pairs) {
    return model::ObjectValues::of(model::InlineArrayObjectSeq::of(std::move(pairs)));
  };
  const auto line = [](int level) { return "\n" + std::string(2 * static_cast<std::size_t>(level), ' '); };
  // The members' texts, as "name": value.
  const std::vector<std::vector<std::string>> members = {
      {"\"a\": 1", "\"b\": \"x\"", "\"c\": 2.5"}, {"\"c\": 3", "\"a\": \"y\""}, {"\"b\": true", "\"a\": 4", "\"c\": \"z\""}};
  for (int depth = 0; depth < 32; ++depth) {
    model::ValueRef value = array({inPlace({{a, num(1)}, {b, text(u"x")}, {c, dec("2.5")}}), inPlace({{c, num(3)}, {a, text(u"y")}}),
                                   inPlace({{b, boolean(true)}, {a, num(4)}, {c, text(u"z")}})});
    std::string expected = "[";
    for (std::size_t i = 0; i < members.size(); ++i) {
      expected += (i == 0 ? "" : ",") + line(depth + 1) + "{";
      for (std::size_t m = 0; m < members[i].size(); ++m) expected += (m == 0 ? "" : ",") + line(depth + 2) + members[i][m];
      expected += line(depth + 1) + "}";
    }
    expected += line(depth) + "]";
    for (int level = depth - 1; level >= 0; --level) {
      value = array({value});
      expected = "[" + line(level + 1) + expected + line(level) + "]";
    }
    EXPECT_EQ(write(value, {}), expected) << depth;
  }
}

TEST_F(JsonWriterTest, EscapesByTheTable) {
  EXPECT_EQ(write(text(u"\u0001\t\u007f\u00e9\u2028\ufeff/\"\\\b\f\n\r\u0085\u00ad\u200d\u206f\ufff0\uffff")),
            "\"\\u0001\\t\\u007f\xC3\xA9\xE2\x80\xA8\\ufeff/\\\"\\\\\\b\\f\\n\\r\\u0085\\u00ad\\u200d\\u206f\\ufff0\\uffff\"");
  // Keys are escaped alike; a lone surrogate goes to the encoder, which replaces it.
  EXPECT_EQ(write(object({{"a\"b", num(1)}})), "{\"a\\\"b\": 1}");
  EXPECT_EQ(write(text(u"\U0001F600")), "\"\xF0\x9F\x98\x80\"");
}

// UTF-8 is encoded by the writer itself, eight units a step where nothing needs escaping: at
// every place of texts around that step, as strings and as member names, it writes what the
// charset's encoder makes of the text the UTF-16 output holds.
TEST_F(JsonWriterTest, WritesUtf8AsTheEncoderWouldAtEveryPlace) {
  const std::u16string specials[] = {u"\"", u"\\", u"\n", u"\u0001", u"\u007f", u"\u00e9", u"\u2028", u"\ufeff", u"\uffff",
                                     u"\U0001F600", std::u16string(1, 0xD800), std::u16string(1, 0xDC00), u"\u0085\u0041"};
  const platform::Charset& utf8 = platform::Charset::utf8();
  auto fromUtf16Be = [](const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1])));
    }
    return units;
  };
  const Options asUtf16 = {{"indent", false}, {"encoding", std::string("UTF-16BE")}};
  for (std::size_t length = 0; length <= 20; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const std::u16string& special : specials) {
        std::u16string units(length, u'a');
        units.insert(at, special);
        std::vector<model::KeyValuePair> pairs;
        pairs.emplace_back(makeRef<const model::MaterializedKeyValue>(model::QualifiedName(units)), text(units));
        const model::ValueRef value = array({text(units), model::ObjectValues::of(std::move(pairs))});
        const std::vector<std::uint8_t> expected = utf8.encode(fromUtf16Be(write(value, asUtf16)));
        EXPECT_EQ(write(value), std::string(expected.begin(), expected.end())) << length << " " << at;
      }
    }
  }
  // Texts longer than the writer's buffers, with something to escape or encode now and then.
  std::u16string longText;
  for (int i = 0; longText.size() < 40000; ++i) longText += std::u16string(static_cast<std::size_t>(i % 23), u'x') + specials[i % std::size(specials)];
  const model::ValueRef longValue = array({text(longText), text(longText)});
  const std::vector<std::uint8_t> longExpected = utf8.encode(fromUtf16Be(write(longValue, asUtf16)));
  EXPECT_EQ(write(longValue), std::string(longExpected.begin(), longExpected.end()));
  // A pair split between two chunks of one text stays a pair; a high surrogate that ends the
  // text does not.
  const auto chunked = [](std::u16string first, std::u16string second) -> model::ValueRef {
    return makeRef<const model::CharSequenceValue>(makeRef<const model::MultiBufferedCharSequence>(std::vector<model::TextRef>{
        makeRef<const model::StringCharSequence>(std::move(first)), makeRef<const model::StringCharSequence>(std::move(second))}));
  };
  EXPECT_EQ(write(chunked(u"a\xD83D", u"\xDE00" u"b")), "\"a\xF0\x9F\x98\x80" "b\"");
  EXPECT_EQ(write(chunked(u"a\xD83D", u"b")), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(write(chunked(u"a", u"b\xD83D")), "\"ab\xEF\xBF\xBD\"");
}

// Random texts of every kind of unit, of lengths around the one-load and eight-unit steps, as
// strings and member names: the UTF-8 output (eight units a step) is what the encoder makes of
// the UTF-16 output (the table unit by unit). Texts whose room past their end holds units that
// need escaping (a shrunk string) are among them.
TEST_F(JsonWriterTest, WritesRandomTextsOfEveryKindAsTheEncoderWould) {
  const std::vector<std::vector<char16_t>> kinds = {
      {u'a', u'Z', u'0', u' ', u'~', u'/'},       // printable ASCII
      {u'"', u'\\'},                             // short escapes
      {0x00, 0x01, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1F},  // controls
      {0x7F, 0x80, 0x85, 0x9F, 0xAD},             // escaped past ASCII
      {0xE9, 0xFF, 0x100, 0x7FF},                 // two bytes
      {0x800, 0x2028, 0x4E2D, 0xFFFD},            // three bytes
      {0x600, 0x70F, 0x17B4, 0x200C, 0x2060, 0x206F, 0xFEFF, 0xFFF0, 0xFFFF},  // escaped by the table
      {0xD800, 0xDBFF},                           // high surrogates (a pair when a low one follows)
      {0xDC00, 0xDFFF},                           // low surrogates
  };
  std::mt19937 random(20261227);
  const platform::Charset& utf8 = platform::Charset::utf8();
  const Options asUtf16 = {{"indent", false}, {"encoding", std::string("UTF-16BE")}};
  auto fromUtf16Be = [](const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1])));
    }
    return units;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<model::ValueRef> items;
    std::vector<model::KeyValuePair> pairs;
    for (int n = 0; n < 8; ++n) {
      const std::size_t length = random() % 41;
      // Mostly plain ASCII with a unit of another kind now and then, or all kinds mixed.
      const bool mixed = random() % 3 == 0;
      std::u16string units;
      for (std::size_t i = 0; i < length; ++i) {
        const auto& kind = kinds[mixed || random() % 8 == 0 ? random() % kinds.size() : 0];
        units.push_back(kind[random() % kind.size()]);
      }
      if (random() % 4 == 0) {
        // Shrunk: the room past the end still holds the quotes written there.
        std::u16string shrunk = units + std::u16string(16, u'"');
        shrunk.resize(units.size());
        units = std::move(shrunk);
      }
      pairs.emplace_back(makeRef<const model::MaterializedKeyValue>(model::QualifiedName(units)), text(units));
      // The same text with its units held inline, as the in-memory read makes it, in a block.
      ObjectBlocks blocks(0);
      pairs.emplace_back(makeRef<const model::MaterializedKeyValue>(model::QualifiedName(u"i")),
                         makeRef<const model::StringValue>(model::InlineCharSequence::make(blocks, units.data(), units.size())));
      items.push_back(makeRef<const model::StringValue>(model::InlineCharSequence::make(blocks, units.data(), units.size())));
      items.push_back(text(std::move(units)));
    }
    items.push_back(model::ObjectValues::of(std::move(pairs)));
    const model::ValueRef value = array(std::move(items));
    const std::vector<std::uint8_t> expected = utf8.encode(fromUtf16Be(write(value, asUtf16)));
    ASSERT_EQ(write(value), std::string(expected.begin(), expected.end())) << round;
  }
}

// Numbers of every form: 64-bit integers of every length and sign, and decimals of every scale
// (the short path for small ones, the general text beyond), in the canonical text.
TEST_F(JsonWriterTest, WritesNumbersOfEveryFormInTheirCanonicalText) {
  std::vector<std::int64_t> longs = {0, 1, -1, 9, 10, 99, 100, -100, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  std::int64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits, power *= 10) {
    for (std::int64_t v : {power, power - 1, 10 * power - 1, 5 * power + 7}) {
      longs.push_back(v);
      longs.push_back(-v);
    }
  }
  std::mt19937_64 random(20261227);
  for (int i = 0; i < 200; ++i) longs.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  for (std::int64_t v : longs) EXPECT_EQ(write(num(v)), std::to_string(v)) << v;

  std::vector<std::string> decimals;
  for (int i = 0; i < 600; ++i) {
    std::string digits = std::to_string(random() >> (random() % 64));
    if (random() % 3 == 0) digits += std::string(random() % 4, '0');  // trailing zeros to strip
    const auto scale = static_cast<int>(random() % 24) - 2;
    std::string text = (random() % 2 ? "-" : "") + digits;
    if (scale > 0 && static_cast<std::size_t>(scale) < digits.size()) {
      text.insert(text.size() - static_cast<std::size_t>(scale), ".");
    } else if (scale > 0) {
      text += "E-" + std::to_string(scale);
    } else {
      text += ".0E" + std::to_string(-scale);
    }
    decimals.push_back(text);
  }
  for (const std::string& text : decimals) {
    EXPECT_EQ(write(dec(text.c_str())), model::Number::parse(std::string_view(text)).toCanonicalString(true)) << text;
  }
}

// Plain members (a kept key and a number, a Boolean or a short plain text) are written straight
// into the output, the others member by member: random objects mixing both, with shared and
// unshared keys, keys and texts that need escapes, long ones, nested containers and decimals,
// written as expected, and indented as when members are left out of that path (skipNullOn
// "objects" with no null member).
TEST_F(JsonWriterTest, WritesMixedMembersAsExpected) {
  std::mt19937 random(20261227);
  std::mt19937 kindChoice(7);
  std::vector<std::pair<model::ValueRef, std::string>> keys;
  for (const char* name : {"id", "name", "age", "salary", "a\"b", "\u00e9t\u00e9", "x"}) {
    const model::ValueRef k = key(name);
    keys.emplace_back(k, core::toUtf8(model::ObjectSeq::nameOf(*k, ctx()).name()));
  }
  const std::string units = "abcXYZ019 ~\"\\\n\u00e9";
  auto escapedText = [](const std::u16string& text) {
    std::string out = "\"";
    for (const char16_t c : text) {
      if (c == u'"') out += "\\\"";
      else if (c == u'\\') out += "\\\\";
      else if (c == u'\n') out += "\\n";
      else out += core::toUtf8(std::u16string(1, c));
    }
    return out + "\"";
  };
  std::function<std::pair<model::ValueRef, std::string>(int)> make = [&](int depth) -> std::pair<model::ValueRef, std::string> {
    switch (random() % (depth < 3 ? 7 : 5)) {
      case 0: {
        const std::int64_t v = static_cast<std::int64_t>(random()) >> (random() % 31);
        return {num(v), std::to_string(v)};
      }
      case 1: {
        const std::string text = std::to_string(random() % 100000) + "." + std::to_string(random() % 1000);
        return {dec(text.c_str()), model::Number::parse(std::string_view(text)).toCanonicalString(true)};
      }
      case 2: {
        const bool b = random() % 2;
        return {boolean(b), b ? "true" : "false"};
      }
      case 3:
      case 4: {
        std::u16string written;
        const auto length = random() % (random() % 4 == 0 ? 40 : 17);
        const std::u16string alphabet = core::toUtf16(random() % 3 == 0 ? units : std::string("abcdefgh0123"));
        for (std::size_t i = 0; i < length; ++i) written += alphabet[random() % alphabet.size()];
        return {text(written), escapedText(written)};
      }
      case 5: {
        std::vector<model::ValueRef> items;
        std::string written = "[";
        for (auto n = random() % 4; n > 0; --n) {
          auto [item, text] = make(depth + 1);
          written += (items.empty() ? "" : ",") + text;
          items.push_back(item);
        }
        return {array(std::move(items)), written + "]"};
      }
      default: {
        std::vector<model::KeyValuePair> pairs;
        std::string written = "{";
        for (auto n = random() % 9; n > 0; --n) {
          model::ValueRef k;
          std::string name;
          if (random() % 6 == 0) {
            name = std::string(random() % 2 ? 40 : 3, 'k') + std::to_string(random() % 10);
            k = key(name.c_str());
          } else {
            std::tie(k, name) = keys[random() % keys.size()];
          }
          auto [value, text] = make(depth + 1);
          written += (pairs.empty() ? "" : ",") + escapedText(core::toUtf16(name)) + ": " + text;
          pairs.emplace_back(k, value);
        }
        // Half of them with the members held inline, as script-made objects hold them.
        if (kindChoice() % 2 == 0) return {model::ObjectValues::of(std::move(pairs)), written + "}"};
        return {makeRef<const model::ObjectSeqObjectValue>(model::InlineArrayObjectSeq::of(std::move(pairs))), written + "}"};
      }
    }
  };
  // The same read back in memory (its own kinds of objects and arrays, keys shared between
  // objects), where small arrays of plain items are written whole among plain members.
  jsontest::JsonReading reading;
  for (int round = 0; round < 300; ++round) {
    auto [value, expected] = make(0);
    EXPECT_EQ(write(value), expected);
    EXPECT_EQ(write(value, {}), write(value, {{"skipNullOn", std::string("objects")}}));
    const model::ValueRef read = reading.read("[" + expected + "," + expected + "]", jsontest::Strategy::InMemoryText);
    EXPECT_EQ(write(read, {{"indent", false}}, reading.ctx()), "[" + expected + "," + expected + "]");
    EXPECT_EQ(write(read, {}, reading.ctx()), write(read, {{"skipNullOn", std::string("everywhere")}}, reading.ctx()));
  }
  // An array of plain items as deep as it may be.
  std::string deepest = "[1,\"a\",true]";
  for (int i = 0; i < 4093; ++i) deepest = "{\"a\": " + deepest + "}";
  EXPECT_EQ(write(reading.read(deepest, jsontest::Strategy::InMemoryText), {{"indent", false}}, reading.ctx()), deepest);
  // Indented past the levels one line copy holds.
  model::ValueRef deep = object({{"id", num(1)}, {"name", str("n")}});
  for (int i = 0; i < 34; ++i) deep = object({{"id", num(i)}, {"in", deep}, {"x", boolean(true)}});
  EXPECT_EQ(write(deep, {}), write(deep, {{"skipNullOn", std::string("objects")}}));
  // Objects of plain members as array elements (written whole) at every level up to past those
  // lines, a decimal among their members before and after the first general decimal.
  model::ValueRef nested = array({object({{"id", num(1)}, {"pay", dec("14401.08")}}), object({{"x", dec("1.50")}})});
  for (int i = 0; i < 34; ++i) {
    nested = array({object({{"id", num(i)}, {"name", str("user")}}), nested,
                    object({{"a", boolean(i % 2 == 0)}, {"b", str("t\"")}, {"c", dec("2.25")}})});
  }
  EXPECT_EQ(write(nested, {}), write(nested, {{"skipNullOn", std::string("objects")}}));
  EXPECT_EQ(write(nested), write(nested, {{"indent", false}, {"skipNullOn", std::string("objects")}}));
}

// The bytes of a member name are kept with the name: many names sharing the kept places, names
// too long to be kept and the same name in many objects are all written as they are.
TEST_F(JsonWriterTest, WritesEveryMemberNameAsItIs) {
  std::vector<model::ValueRef> objects;
  std::string expected = "[";
  for (int round = 0; round < 2; ++round) {
    std::vector<model::KeyValuePair> pairs;
    std::string members;
    for (int i = 0; i < 300; ++i) {
      const std::string name = i % 50 == 0 ? std::string(40, 'n') + std::to_string(i) : i % 7 == 0 ? "q\"" + std::to_string(i) : "k" + std::to_string(i);
      pairs.emplace_back(model::MaterializedKeyValue::of(name), num(i));
      const std::string written = i % 7 == 0 && i % 50 != 0 ? "q\\\"" + std::to_string(i) : name;
      members += (i ? ",\"" : "\"") + written + "\": " + std::to_string(i);
    }
    objects.push_back(model::ObjectValues::of(std::move(pairs)));
    objects.push_back(objects.back());
    expected += std::string(round ? "," : "") + "{" + members + "},{" + members + "}";
  }
  EXPECT_EQ(write(array(std::move(objects))), expected + "]");
}

// A member's object whose members are held in place is written whole, as an array's element is:
// the same text as an object whose members are not, under an object read in place or through its
// cursor, at every depth, empty or with nested containers, compact or indented, and grouped where
// duplicate keys are asked to be.
TEST_F(JsonWriterTest, WritesAMembersObjectHeldInPlaceAsAnyObject) {
  const model::ValueRef a = key("a");
  const model::ValueRef b = key("b");
  enum class Form { InPlace, Listed, Cursor };
  const auto made = [](Form form, std::vector<model::KeyValuePair> pairs) -> model::ValueRef {
    if (form == Form::InPlace) return model::ObjectValues::of(model::InlineArrayObjectSeq::of(std::move(pairs)));
    if (form == Form::Listed) return model::ObjectValues::of(makeRef<model::ArrayObjectSeq>(std::move(pairs)));
    return makeRef<const model::IteratorObjectValue>(
        model::makeVectorIterator(std::make_shared<const std::vector<model::KeyValuePair>>(std::move(pairs))));
  };
  // Members of every kind under `depth` levels of objects; the innermost ones in `inner`'s form,
  // the ones around them in `outer`'s.
  const auto tree = [&](Form inner, Form outer, int depth) {
    model::ValueRef value = made(inner, {{a, num(1)}, {b, array({num(2), text(u"t")})}, {a, made(inner, {})}});
    for (int level = 0; level < depth; ++level) {
      value = made(outer, {{b, value}, {a, made(inner, {{a, text(u"x")}, {a, dec("2.5")}})}});
    }
    return value;
  };
  const std::vector<Options> settings = {{{"indent", false}}, {}, {{"indent", false}, {"duplicateKeyAsArray", true}},
                                         {{"duplicateKeyAsArray", true}}};
  for (const Options& options : settings) {
    for (const Form outer : {Form::InPlace, Form::Listed, Form::Cursor}) {
      for (int depth = 0; depth < 32; ++depth) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(outer) << " " << depth << " " << options.size());
        EXPECT_EQ(write(tree(Form::InPlace, outer, depth), options), write(tree(Form::Listed, outer, depth), options));
      }
    }
  }
}

TEST_F(JsonWriterTest, GroupsDuplicateKeysUnderTheFirstWhenAsked) {
  const model::ValueRef value = object({{"a", num(1)}, {"b", num(2)}, {"a", num(3)}});
  EXPECT_EQ(write(value), "{\"a\": 1,\"b\": 2,\"a\": 3}");
  EXPECT_EQ(write(value, {{"indent", false}, {"duplicateKeyAsArray", true}}), "{\"a\": [1,3],\"b\": 2}");
  EXPECT_EQ(write(value, {{"duplicateKeyAsArray", true}}), "{\n  \"a\": [\n  1,\n  3\n  ],\n  \"b\": 2\n}");
  // An element of plain members too.
  EXPECT_EQ(write(array({value, value}), {{"indent", false}, {"duplicateKeyAsArray", true}}),
            "[{\"a\": [1,3],\"b\": 2},{\"a\": [1,3],\"b\": 2}]");
}

TEST_F(JsonWriterTest, LeavesOutNullsWhereSkipNullOnSays) {
  const model::ValueRef value = object({{"a", null()}, {"b", array({num(1), null()})}});
  struct Case {
    const char* where;
    const char* written;
  };
  for (const Case& c : {Case{"arrays", "{\"a\": null,\"b\": [1]}"}, Case{"objects", "{\"b\": [1,null]}"},
                        Case{"everywhere", "{\"b\": [1]}"}, Case{"Arrays", "{\"a\": null,\"b\": [1,null]}"}}) {
    EXPECT_EQ(write(value, {{"indent", false}, {"skipNullOn", std::string(c.where)}}), c.written) << c.where;
  }
  EXPECT_EQ(write(value), "{\"a\": null,\"b\": [1,null]}");
}

TEST_F(JsonWriterTest, WritesARangeAsTheArrayOfItsNumbers) {
  const model::ValueRef range = makeRef<const model::RangeValue>(model::CVRange::inclusiveRange(model::Number(1), model::Number(3)));
  EXPECT_EQ(write(range), "[1,2,3]");
}

TEST_F(JsonWriterTest, WritesKeyAttributesIntoTheValueWhenAsked) {
  std::vector<model::NameValuePair> xs = {model::NameValuePair(makeRef<const model::NameValue>(model::QualifiedName("x")), num(1))};
  const model::ValueRef attributes = makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(xs)));
  const model::ValueRef value = model::ObjectValues::of(std::vector<model::KeyValuePair>{
      model::KeyValuePair(makeRef<const model::DefaultKeyValue>(model::QualifiedName("k"), attributes), str("hi")),
      model::KeyValuePair(makeRef<const model::DefaultKeyValue>(model::QualifiedName("o"), attributes), object({{"y", num(2)}}))});
  EXPECT_EQ(write(value, {{"indent", false}, {"writeAttributes", true}}),
            "{\"k\": {\"@x\": 1,\"__text\": \"hi\"},\"o\": {\"@x\": 1,\"y\": 2}}");
  EXPECT_EQ(write(value), "{\"k\": \"hi\",\"o\": {\"y\": 2}}");
}

TEST_F(JsonWriterTest, WritesBinariesAsTextOfTheirCharset) {
  auto bytes = [](std::vector<std::uint8_t> b) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(b)); };
  EXPECT_EQ(write(model::BinaryValues::apply(bytes({'a', 'b', 'c', '"'}))), "\"abc\\\"\"");
  const model::SchemaRef utf16 = model::SchemaNames::apply({model::SchemaProperty(str("encoding"), str("UTF-16LE"))});
  const model::ValueRef binary = model::BinaryValues::apply(
      makeRef<core::ByteArraySeekableStream>(bytes({0xE9, 0x00, 'x', 0x00})), {}, utf16, ctx());
  EXPECT_EQ(write(binary), "\"\xC3\xA9x\"");
  {
    corvane::testing::TestContext fresh{{"com.ostrandel.cv.decode_binaries_with_writer_encoding", "true"}};
    const model::ValueRef again = model::BinaryValues::apply(
        makeRef<core::ByteArraySeekableStream>(bytes({0xE9, 0x00, 'x', 0x00})), {}, utf16, *fresh.context);
    // Decoded as UTF-8, the writer's charset: 0xE9 alone is malformed.
    EXPECT_EQ(write(again, {{"indent", false}}, *fresh.context), "\"\\ufffd\\u0000x\\u0000\"");
  }
  const model::SchemaRef unknown = model::SchemaNames::apply({model::SchemaProperty(str("encoding"), str("no-such-set"))});
  const model::ValueRef bad = model::BinaryValues::apply(makeRef<core::ByteArraySeekableStream>(bytes({'a'})), {}, unknown, ctx());
  try {
    write(bad);
    FAIL();
  } catch (const core::WriterExecutionException& e) {
    EXPECT_NE(e.message().find("Charset no-such-set is not supported"), std::string::npos) << e.message();
  }
}

TEST_F(JsonWriterTest, EncodesInTheCharsetOfTheEncodingOption) {
  EXPECT_EQ(write(text(u"\u00e9"), {{"indent", false}, {"encoding", std::string("UTF-16BE")}}), std::string("\0\"\0\xE9\0\"", 6));
  try {
    write(str("x"), {{"encoding", std::string("no-such-set")}});
    FAIL();
  } catch (const UnsupportedCharsetException& e) {
    EXPECT_EQ(e.message(), "Charset no-such-set is not supported");
  }
}

// However the input was read, its values are written in their own form, never as the input wrote
// them: a number in its canonical text, a string escaped by the table, into the input's charset or
// another. (The indexed read copies plain texts and integers from a UTF-8 input: the texts either
// side of what that copy takes.)
TEST_F(JsonWriterTest, WritesTheValuesOfEveryReadInTheirOwnForm) {
  jsontest::JsonReading reading;
  const std::string document =
      "{\"a\": \"x\\u00e9\\/\u00e9\u2028\x7F\",\"t\": [\"\",\"plain / ~ text\",\"a\\nb\",\"q\\\"\\\\\",\"x\x7F\",\"\u00e9\",\"\\/\\u0041\"],"
      "\"n\": [1.50E+3,-0,-0.0,2.0,1e2,1e+20,9223372036854775808,0.5e1,0,-7,123456789012345678,-123456789012345678,"
      "1234567890123456789,-9223372036854775808]}";
  const std::u16string written =
      u"{\"a\": \"x\u00e9/\u00e9\u2028\\u007f\",\"t\": [\"\",\"plain / ~ text\",\"a\\nb\",\"q\\\"\\\\\",\"x\\u007f\",\"\u00e9\",\"/A\"],"
      u"\"n\": [1.50E+3,0,0,2,1E+2,1E+20,9223372036854775808,5,0,-7,123456789012345678,-123456789012345678,"
      u"1234567890123456789,-9223372036854775808]}";
  for (const jsontest::Strategy strategy : {jsontest::Strategy::InMemoryText, jsontest::Strategy::InMemoryBytes,
                                            jsontest::Strategy::Indexed, jsontest::Strategy::Pipe,
                                            jsontest::Strategy::HeldPipe, jsontest::Strategy::Streaming}) {
    SCOPED_TRACE(jsontest::nameOf(strategy));
    EXPECT_EQ(write(reading.read(document, strategy), {{"indent", false}}, reading.ctx()), core::toUtf8(written));
    const std::string utf16 =
        write(reading.read(document, strategy), {{"indent", false}, {"encoding", std::string("UTF-16BE")}}, reading.ctx());
    std::u16string decoded;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
      decoded.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) << 8 | static_cast<unsigned char>(utf16[i + 1])));
    }
    EXPECT_EQ(decoded, written);
  }
}

TEST_F(JsonWriterTest, WritesAStreamedInputAsItIsRead) {
  jsontest::JsonReading reading;
  const std::string document = R"({"a": [1, {"b": [2, 3]}], "c": {"d": {"e": "f"}}, "g": []})";
  const std::string expected = write(reading.read(document, jsontest::Strategy::InMemoryText), {}, reading.ctx());
  EXPECT_EQ(write(reading.read(document, jsontest::Strategy::Streaming), {}, reading.ctx()), expected);
  EXPECT_EQ(write(reading.read(document, jsontest::Strategy::Indexed), {}, reading.ctx()), expected);
}

// A streamed record's small arrays of short strings are written from their text, as their elements
// would be: escapes, empty strings, both layouts, and the depth limit at their elements.
TEST_F(JsonWriterTest, WritesAStreamedRecordsTextArraysAsTheirElements) {
  jsontest::JsonReading reading;
  std::string document = "[";
  for (int i = 0; i < 300; ++i) {
    for (const char* tags : {R"(["b"])", R"(["a","","c/d"])", "[\"x\x7Fy\",\"<&>\"]", R"([""])", R"(["e0","e1","e2","e3","e4","e5","e6","e7"])"}) {
      document += "{\"n\":" + std::to_string(i) + ",\"tags\":" + tags + "},";
    }
  }
  document.back() = ']';
  for (const Options& options : {Options{}, Options{{"indent", false}}}) {
    const std::string expected = write(reading.read(document, jsontest::Strategy::InMemoryText), options, reading.ctx());
    EXPECT_EQ(write(reading.read(document, jsontest::Strategy::Streaming), options, reading.ctx()), expected);
  }
  // The last record's array, nested in arrays up to the writer's depth limit and one past it.
  const auto lastTags = [&](jsontest::Strategy strategy) {
    model::ValueRef tags;
    const model::ValueRef read = reading.read(document, strategy);
    for (auto it = read->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) {
      const model::ValueRef record = it->next();
      tags = record->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->selectValue(*key("tags"), reading.ctx());
    }
    return tags;
  };
  const auto nested = [&](model::ValueRef value, std::size_t levels) {
    for (std::size_t i = 0; i < levels; ++i) value = array({value});
    return value;
  };
  const auto written = [&](const model::ValueRef& value) {
    try {
      return write(value, {{"indent", false}}, reading.ctx());
    } catch (const std::exception& e) {
      return std::string("failure: ") + e.what();
    }
  };
  // (Beside the same read with its arrays' elements made as it goes: the failure names the same place.)
  const model::ValueRef streamed = lastTags(jsontest::Strategy::Streaming);
  jsonMembersInPlace = false;
  const model::ValueRef general = lastTags(jsontest::Strategy::Streaming);
  jsonMembersInPlace = true;
  for (std::size_t levels = kJsonMaxDepth - 2; levels <= kJsonMaxDepth; ++levels) {
    EXPECT_EQ(written(nested(streamed, levels)), written(nested(general, levels))) << levels;
  }
}

TEST_F(JsonWriterTest, WritesOnATaskOfItsOwnWhenDeferred) {
  std::vector<model::ValueRef> items;
  for (int i = 0; i < 5000; ++i) items.push_back(object({{"i", num(i)}}));
  const model::ValueRef value = array(items);
  EXPECT_EQ(write(value, {{"indent", false}, {"deferred", true}}), write(value));
}

TEST_F(JsonWriterTest, BufferSizeIsAtLeastEight) {
  EXPECT_EQ(write(array({num(1), num(2)}), {{"indent", false}, {"bufferSize", std::int32_t{8}}}), "[1,2]");
  EXPECT_THROW(write(str("x"), {{"bufferSize", std::int32_t{7}}}), core::InvalidNumberRangeException);
}

TEST_F(JsonWriterTest, FailuresNameTheWriterAndTheValue) {
  // Arrays, objects and both in turn count alike toward the depth.
  const std::function<model::ValueRef(int, model::ValueRef)> wraps[] = {
      [this](int, model::ValueRef inner) { return array({std::move(inner)}); },
      [this](int, model::ValueRef inner) { return object({{"a", std::move(inner)}}); },
      [this](int i, model::ValueRef inner) { return i % 2 ? array({std::move(inner)}) : object({{"a", std::move(inner)}}); },
  };
  for (const auto& wrap : wraps) {
    model::ValueRef deep = num(1);
    for (int i = 0; i < 4095; ++i) deep = wrap(i, deep);
    try {
      write(deep);
      FAIL();
    } catch (const core::WriterExecutionException& e) {
      EXPECT_NE(e.message().find("The value nests more than 4094 levels deep"), std::string::npos) << e.message();
    }
    model::ValueRef fine = array({});
    for (int i = 0; i < 4094; ++i) fine = wrap(i, fine);
    const std::string written = write(fine);
    EXPECT_EQ(std::count(written.begin(), written.end(), '[') + std::count(written.begin(), written.end(), '{'), 4095);
    EXPECT_EQ(std::count(written.begin(), written.end(), ']') + std::count(written.begin(), written.end(), '}'), 4095);
  }
  model::ValueRef arrays = array({});
  for (int i = 0; i < 4094; ++i) arrays = wraps[0](i, arrays);
  EXPECT_EQ(write(arrays).size(), 2u * 4095);
}

// A stream that fails on every write.
class FailingOutputStream final : public core::OutputStream {
 public:
  void write(int) override { throw std::runtime_error("disk full"); }
  void write(std::span<const std::uint8_t>) override { throw std::runtime_error("disk full"); }
  void close() override {}
};

// A failure while a plain member or element is written (here the output filling up inside a long
// string) is given the place of that item, not of its container.
TEST_F(JsonWriterTest, AFailingItemNamesItsOwnPlace) {
  jsontest::JsonReading reading;
  const std::string longText(40000, 'x');
  for (const std::string& document : {"{\"a\": 1, \"b\": \"" + longText + "\"}", "[1, \"" + longText + "\"]"}) {
    const model::ValueRef value = reading.read(document, jsontest::Strategy::InMemoryBytes);
    const model::Content content = value->evaluate(reading.ctx());
    const model::ValueRef item = content.getIf<model::ObjectSeqRef>()
                                     ? (*content.getIf<model::ObjectSeqRef>())->apply(1, reading.ctx())->value()
                                     : (*content.getIf<model::ArraySeqRef>())->apply(1, reading.ctx());
    Ref<Writer> writer = builtInFormat<kJsonDataFormat>().writer(Ref<core::OutputStream>(makeRef<FailingOutputStream>()), std::nullopt,
                                                           reading.ctx());
    try {
      WriterHelper::writeValue(*writer, [&] { return value; }, FixedLocationCapable(parser::UnknownLocation::ref()), {},
                               reading.ctx());
      FAIL() << document.substr(0, 12);
    } catch (const core::WriterExecutionException& e) {
      EXPECT_NE(e.message().find("disk full"), std::string::npos) << e.message();
      EXPECT_EQ(e.location()->locationString(), item->location()->locationString());
      EXPECT_NE(e.location()->locationString(), value->location()->locationString());
    }
  }
}

}  // namespace
}  // namespace corvane::module
