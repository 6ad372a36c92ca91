// The three strategies against each other over a generated corpus: valid documents (duplicate
// and hash-colliding keys, escapes, exact numbers, deep nesting) and damaged copies of them. Every
// strategy gives the same value, or every one fails with a JSON failure; the two byte readers
// (in memory and indexed) fail with the same message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "module/core/json/JsonTestSupport.h"
#include "module/core/json/exception/JsonReaderException.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/reader/Reader.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;
using jsontest::Strategy;

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  std::string document() {
    std::string text;
    blank(text);
    value(text, 0);
    blank(text);
    return text;
  }

  // A copy with one character removed, replaced or inserted, or cut off.
  std::string damage(const std::string& text) {
    static const std::string alphabet = "{}[],:\"\\ 0123456789eE+-.tfnuxa\t\n";
    std::string copy = text;
    const std::size_t at = copy.empty() ? 0 : pick(copy.size());
    switch (pick(4)) {
      case 0:
        if (!copy.empty()) copy.erase(at, 1);
        break;
      case 1:
        if (!copy.empty()) copy[at] = alphabet[pick(alphabet.size())];
        break;
      case 2:
        copy.insert(at, 1, alphabet[pick(alphabet.size())]);
        break;
      default:
        copy.resize(at);
    }
    return copy;
  }

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

  void blank(std::string& text) {
    static const char* const blanks[] = {"", "", " ", "\n", "\t ", "\r\n  "};
    text += blanks[pick(6)];
  }

  void value(std::string& text, int depth) {
    const std::size_t kind = depth > 4 ? 2 + pick(4) : pick(6);
    switch (kind) {
      case 0: {
        text += '[';
        blank(text);
        const std::size_t n = pick(4);
        for (std::size_t i = 0; i < n; ++i) {
          if (i) text += ',', blank(text);
          value(text, depth + 1);
          blank(text);
        }
        text += ']';
        return;
      }
      case 1: {
        // Duplicate keys, keys whose 16-bit hashes collide ("Aa", "BB"), escaped and non-ASCII keys.
        static const char* const keys[] = {"a", "b", "a", "Aa", "BB", "\\u0061", "k\\n", "\xC3\xA9", "\xF0\x9F\x98\x80", ""};
        text += '{';
        blank(text);
        const std::size_t n = pick(5);
        for (std::size_t i = 0; i < n; ++i) {
          if (i) text += ',', blank(text);
          text += '"';
          text += keys[pick(10)];
          text += '"';
          blank(text);
          text += ':';
          blank(text);
          value(text, depth + 1);
        }
        blank(text);
        text += '}';
        return;
      }
      case 2: {
        static const char* const numbers[] = {"0", "-0", "12", "1.50", "1e2", "1E-2", "-1.5e+10", "0.000",
                                              "9223372036854775807", "9223372036854775808", "-9223372036854775809",
                                              "123456789012345678901234567890.5", "1e99999999999"};
        text += numbers[pick(13)];
        return;
      }
      case 3: {
        static const char* const strings[] = {"", "plain", "\\\"\\\\\\/\\b\\f\\n\\r\\t", "\\u00e9\\u00E9\\ud83d\\ude00",
                                              "\xC3\xA9\xE2\x80\xA8\xEF\xBF\xBF", "\\u0000", "a b"};
        text += '"';
        text += strings[pick(7)];
        text += '"';
        return;
      }
      case 4:
        text += pick(2) ? "true" : "false";
        return;
      default:
        text += "null";
    }
  }

  std::mt19937 random_;
};

struct Outcome {
  bool ok = false;
  std::string text;  // the value described, or the failure's kind and message
  bool numberFailure = false;
};

Outcome outcome(JsonReading& reading, const std::string& document, Strategy strategy) {
  try {
    return {true, reading.describe(document, strategy)};
  } catch (const JsonNumberFormatException& e) {
    return {false, "number " + e.message(), true};
  } catch (const ReaderParsingException& e) {
    return {false, "syntax " + e.innerMessage().value_or("")};
  } catch (const JsonReaderException& e) {
    return {false, "syntax " + e.message()};
  } catch (const std::exception& e) {
    return {false, std::string("other ") + e.what()};
  }
}

// Every member of every object of the value is found by its name, as the first member of that
// name (the indexed read finds members by the name hash of its index). Iterative: the corpus
// nests 4094 deep.
void expectMembersFoundByName(JsonReading& reading, const model::ValueRef& value) {
  model::EvaluationContext& ctx = reading.ctx();
  std::vector<model::ValueRef> pending{value};
  while (!pending.empty()) {
    const model::ValueRef next = std::move(pending.back());
    pending.pop_back();
    const model::Content content = next->evaluate(ctx);
    if (const auto* array = content.getIf<model::ArraySeqRef>()) {
      for (auto it = (*array)->toIterator(); it->hasNext();) pending.push_back(it->next());
      continue;
    }
    const auto* object = content.getIf<model::ObjectSeqRef>();
    if (!object) continue;
    std::vector<std::pair<std::u16string, model::ValueRef>> members;
    for (auto it = (*object)->toIterator(ctx); it->hasNext();) {
      const model::KeyValuePair pair = it->next();
      members.emplace_back(model::ObjectSeq::nameOf(*pair.key(), ctx).name(), pair.value());
    }
    for (const auto& [name, member] : members) {
      const auto first = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
      const model::ValueRef found = (*object)->selectValue(*model::MaterializedKeyValue::of(core::toUtf8(name)), ctx);
      ASSERT_TRUE(found) << core::toUtf8(name);
      EXPECT_EQ(reading.describeValue(found), reading.describeValue(first->second)) << core::toUtf8(name);
      pending.push_back(member);
    }
  }
}

// One reading (one execution, one temporary directory) serves many documents.
void compare(JsonReading& reading, const std::string& document) {
  SCOPED_TRACE(document.size() > 200 ? document.substr(0, 200) + "..." : document);
  const Outcome text = outcome(reading, document, Strategy::InMemoryText);
  const Outcome bytes = outcome(reading, document, Strategy::InMemoryBytes);
  const Outcome indexed = outcome(reading, document, Strategy::Indexed);
  const Outcome streamed = outcome(reading, document, Strategy::Streaming);
  for (const Outcome* o : {&text, &bytes, &indexed, &streamed}) {
    EXPECT_EQ(o->ok, text.ok) << o->text;
    if (!o->ok) {
      EXPECT_NE(o->text.rfind("other", 0), 0u) << o->text;
    }
  }
  if (text.ok) {
    EXPECT_EQ(bytes.text, text.text);
    EXPECT_EQ(indexed.text, text.text);
    EXPECT_EQ(streamed.text, text.text);
    expectMembersFoundByName(reading, reading.read(document, Strategy::Indexed));
    return;
  }
  // The byte readers see the same characters at the same positions; the indexed read differs
  // only where it checks an escape letter or a depth, and where it finds a syntax error after a
  // number the in-memory read could not convert.
  const bool exempt = bytes.text.find("nesting") != std::string::npos || bytes.text.find("Unexpected character ", 0) == 7;
  if (!bytes.numberFailure && !indexed.numberFailure && !exempt) {
    EXPECT_EQ(indexed.text, bytes.text);
  }
}

TEST(JsonDifferentialTest, TheStrategiesAgreeOnAGeneratedCorpus) {
  Generator generator(20240611);
  for (int round = 0; round < 6; ++round) {
    JsonReading reading;
    for (int i = 0; i < 100; ++i) {
      const std::string document = generator.document();
      compare(reading, document);
      compare(reading, generator.damage(document));
      compare(reading, generator.damage(generator.damage(document)));
    }
  }
}

// Documents larger than the file reader's window, so that tokens straddle its refills.
TEST(JsonDifferentialTest, TheStrategiesAgreeOnDocumentsLongerThanAReadWindow) {
  Generator generator(7);
  JsonReading reading;
  for (int round = 0; round < 4; ++round) {
    std::string document = "[";
    while (document.size() < 100000) {
      if (document.size() > 1) document += round % 2 ? ",\n" : ",";
      document += generator.document();
    }
    // Without the number no strategy converts, so that the whole document reads.
    for (std::size_t at; (at = document.find("1e99999999999")) != std::string::npos;) document.replace(at, 13, "1e9");
    document += "]";
    compare(reading, document);
    compare(reading, generator.damage(document));
  }
}

// Tokens, sound and damaged, on either side of the file reader's first window end and of the
// end of the input, where the bulk steps hand over to the character-wise ones.
TEST(JsonDifferentialTest, TheStrategiesAgreeWhereTokensMeetTheEndOfWhatIsRead) {
  const std::string items[] = {
      R"({"abcdefghijklmnop":1,"abcdefghijklmnopq":2,"\u00e9t\u00e9":3,"\u00e9":4})", R"("a\nb\u00e9x")", "\"\xC3\xA9t\xC3\xA9\"",
      "12345678901234567890", "-0.5e-7", "[true, false ,null]", "[[[]],{}]", "\"a\\u12\"", "[1 2]", "tru", "{\"a\" 1}", "[1,]", "\"ab"};
  JsonReading reading;
  for (const std::string& item : items) {
    for (std::size_t pad = 0; pad <= 80; pad += 3) {
      compare(reading, "[\"" + std::string(pad, 'x') + "\"," + item + "]");
      compare(reading, "[\"" + std::string(32768 - 90 + pad, 'x') + "\"," + item + ",0]");
    }
  }
}

TEST(JsonDifferentialTest, TheStrategiesAgreeOnEdgeDocuments) {
  auto nested = [](int n, const std::string& inner) {
    return std::string(static_cast<std::size_t>(n), '[') + inner + std::string(static_cast<std::size_t>(n), ']');
  };
  const std::string documents[] = {
      nested(4095, ""), nested(4096, ""), nested(4094, "1"), nested(4095, "1"), nested(4094, "{}"), nested(4094, "{\"a\":1}"),
      "012", "[012]", "1.50", "9223372036854775808", "1e99999999999", "[1e99999999999, x]", "{\"Aa\":1,\"BB\":2,\"Aa\":3}",
      "\"\\u0041\"", "[\"\\u\",\"x\"]", "\"\\u+041\"", "", " ", "[1,]", "{\"a\":1,}", "[1 2]", "[1] 2",
  };
  JsonReading reading;
  for (const std::string& document : documents) compare(reading, document);
}

// Objects that repeat the names of the one before at each position, then differ from them in
// ways a comparison of the names could miss (a prefix, a longer name, an escaped or spaced form,
// a missing colon or quote, a name of seven to nine units), and numbers of every form where they
// end a document or a container.
TEST(JsonDifferentialTest, TheStrategiesAgreeWhereObjectsRepeatTheirNames) {
  const std::string record = R"({"id":1,"name":"user","tags":["a",{"k":2.50}]})";
  const std::string variants[] = {
      R"({"id":1,"name":"user","tags":[]})",       R"({"i":1,"nam":"user","tag":[]})",      R"({"idd":1,"names":"u","tagsx":0})",
      R"({"\u0069d":1,"na\"me":2})",             R"({"id" :1,"name"  : 2})",              R"({"name":1,"id":2,"id":3,"extra":4})",
      R"({"id":1,"name":"user","tags":[{"k":1,"k":2}]})", R"({})",                          R"({"id":1})",
      R"({"id"1})",                                 R"({"id:1})",                            R"({"id":})",
      R"({"id":-})",                                R"({"id":1.})",                          R"({"id":1e})",
      R"({"id":1e+})",                              R"({"id":-0,"name":-0.0,"tags":0.10})",  R"({"id":012})",
      R"({"id":123456789012345678,"name":1234567890123456789,"tags":9223372036854775808})",
      R"({"id":1.5e3,"name":1E-2,"tags":-12.500})", R"({"id":123456789012345678.5,"name":0.1234567890123456789})",
  };
  JsonReading reading;
  for (const std::string& variant : variants) {
    std::string document = "[";
    for (int i = 0; i < 3; ++i) document += record + ",";
    document += variant + "," + record + "]";
    compare(reading, document);
    compare(reading, "[" + record + "," + variant);  // cut off after the variant
  }
  // Names of seven to nine units, differing in their last unit, standing in for one another, and
  // cut off where fewer than eight units are left.
  const std::string longNames = R"({"abcdefg":1,"abcdefgh":2,"abcdefghi":3})";
  const std::string longVariants[] = {
      R"({"abcdefx":1,"abcdefgx":2,"abcdefghx":3})", R"({"abcdefgh":1,"abcdefghi":2,"abcdefg":3})",
      R"({"abcdef":1,"abcdefg":2,"abcdefgh":3})",     R"({"Abcdefg":1,"abcdefgH":2,"abcdefghi":3})",
      R"({"abcdefg":1,"abcdefgh":2,"abcdefghi")",     R"({"abcdefg":1,"abcdefgh")",
      R"({"abcdefg":1,"abcdefgh":2,"abcdefghi":3)",   R"({"abcdefg" :1,"abcdefgh": 2,"abcdefghi" : 3})",
  };
  for (const std::string& variant : longVariants) {
    std::string document = "[";
    for (int i = 0; i < 3; ++i) document += longNames + ",";
    compare(reading, document + variant + "," + longNames + "]");
    compare(reading, document + variant);
    compare(reading, "[" + longNames + "," + variant.substr(0, variant.size() - 1));
  }
  for (const char* number : {"0", "-0", "12", "-12", "1.50", "1e2", "-1.5E-3", "123456789012345678901234", "1.", "-", "01"}) {
    compare(reading, number);
    compare(reading, std::string("[") + number + "]");
    compare(reading, std::string("{\"a\":") + number + "}");
  }
}

// The values a read makes with each one's place, in document order, then its failure (message
// and place) if it fails; a streamed value is consumed as it is walked.
std::string placedReading(JsonReading& reading, const std::string& document, Strategy strategy) {
  model::EvaluationContext& ctx = reading.ctx();
  std::string out;
  auto placeOf = [](const model::ValueRef& value) {
    const auto location = value->location();  // made on asking: held while it is read
    const auto* at = dynamic_cast<const JsonLocation*>(location.get());
    return at ? "@" + std::to_string(at->index()) : std::string("@-");
  };
  try {
    std::vector<model::ValueRef> pending{reading.read(document, strategy)};
    while (!pending.empty()) {
      const model::ValueRef value = std::move(pending.back());
      pending.pop_back();
      const model::Content content = value->evaluate(ctx);
      std::vector<model::ValueRef> items;
      if (const auto* array = content.getIf<model::ArraySeqRef>()) {
        out += "[" + placeOf(value) + " ";
        for (auto it = (*array)->toIterator(); it->hasNext();) items.push_back(it->next());
      } else if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
        out += "{" + placeOf(value) + " ";
        for (auto it = (*object)->toIterator(ctx); it->hasNext();) {
          const model::KeyValuePair pair = it->next();
          out += JsonReading::quoted(model::ObjectSeq::nameOf(*pair.key(), ctx).name()) + placeOf(pair.key()) + ": ";
          items.push_back(pair.value());
        }
      } else {
        const std::string text = reading.describeValue(value);
        out += (text.size() > 40 ? text.substr(0, 20) + "..." + std::to_string(text.size()) : text) + placeOf(value) + " ";
      }
      pending.insert(pending.end(), items.rbegin(), items.rend());
    }
  } catch (const ReaderParsingException& e) {
    out += "failure: " + e.innerMessage().value_or("") + " | " + e.message();
  } catch (const parser::LocatableException& e) {
    out += "failure: " + e.message();
    if (const auto* at = dynamic_cast<const JsonLocation*>(e.location().get())) out += " @" + std::to_string(at->index());
  }
  return out;
}

// Records whose members the parser reads in place (scalars and arrays of scalars, names repeated
// from the record before) give the values, places and failures of the general way, whatever
// stands where it has to leave off, and wherever the reader's buffer ends among them.
TEST(JsonDifferentialTest, MembersReadInPlaceAgreeWithTheGeneralWay) {
  const std::string record =
      R"({"id":7,"name":"user000007","age":58,"dept":"eng","salary":1200.09,"active":true,"tags":["b","c"],"x":null,"f":false})";
  // Each variant replaces the member of its name.
  const std::pair<const char*, const char*> variants[] = {
      {"tags", "[]"},         {"tags", "[ ]"},        {"tags", "[ \"a\"]"},   {"tags", "[\"a\" ,\"b\"]"}, {"tags", "[\"a\",[\"b\"]]"},
      {"tags", "[1,{\"k\":2}]"}, {"tags", "[1e5,-0,0.5]"}, {"tags", "[\"a\", \"b\"]"}, {"tags", "[\"a\",]"},
      {"tags", "[\"a\" \"b\"]"}, {"tags", "[,]"},     {"tags", "["},          {"tags", "[\"a\""},      {"tags", "[tru]"},
      {"tags", "[\"a\\nb\"]"}, {"tags", "[[]]"},      {"name", "\"us\\ner\""}, {"name", "\"\""},      {"name", "\"\\u00e9t\""},
      {"age", "1e3"},         {"age", "12345678901234567890"}, {"age", "-0"},   {"age", "01"},          {"age", "1."},
      {"age", "-"},           {"age", " 5"},          {"age", "5 "},          {"age", "{\"k\":1}"},   {"age", "tru"},
      {"age", "nul"},         {"age", "fals"},        {"age", "\"a"},        {"age", "5,"},          {"age", "5 \"x\":1"},
      {"f", "false}"},        {"f", "false "},        {"x", "[null]"},        {"x", "true"},
      {"tags", "[\"\"]"},      {"tags", "[\"a\",\"\",\"bc\"]"}, {"tags", "[\"a\",\"b\",1]"}, {"tags", "[\"a\",\"\xC3\xA9\"]"},
      {"tags", "[\"a\",\"b\""}, {"tags", "[\"a\",\"b\"}"}, {"tags", "[\"a\",\"b\" ]"}, {"tags", "[\"a\",\"b\"]]"},
  };
  std::vector<std::string> documents;
  for (const auto& [name, value] : variants) {
    std::string changed = record;
    const std::size_t at = changed.find(std::string("\"") + name + "\":") + std::strlen(name) + 3;
    std::size_t next = changed.find(",\"", changed[at] == '[' ? changed.find(']', at) : at);
    if (next == std::string::npos) next = changed.size() - 1;
    changed.replace(at, next - at, value);
    documents.push_back("[" + record + "," + record + "," + changed + "," + record + "]");
  }
  // Names taken otherwise than in place: a name the record before did not have there, blanks.
  documents.push_back("[" + record + ",{\"id\":1,\"nam\":2,\"age\":3}," + record + "]");
  documents.push_back("[" + record + ",{\"id\":1 ,\"name\" :2, \"age\":3}," + record + "]");
  JsonReading reading;
  for (const std::string& body : documents) {

    // The buffer's end falls at every place of the records after the first.
    for (std::size_t pad = 8192 - 2 * record.size() - 40; pad <= 8192 - record.size() + 40; ++pad) {
      const std::string document = "[\"" + std::string(pad, 'x') + "\"," + body.substr(1);
      SCOPED_TRACE(body + " pad " + std::to_string(pad));
      for (Strategy strategy : {Strategy::Streaming, Strategy::InMemoryBytes}) {
        jsonMembersInPlace = false;
        const std::string general = placedReading(reading, document, strategy);
        jsonMembersInPlace = true;
        const std::string inPlace = placedReading(reading, document, strategy);
        ASSERT_EQ(inPlace, general) << jsontest::nameOf(strategy);
      }
    }
  }
  // Records at the deepest levels: the depth is checked at every value, an array's elements too.
  for (std::size_t depth = 4090; depth <= 4095; ++depth) {
    for (const char* record : {"{\"a\":1,\"b\":[2,3]}", "{\"a\":1,\"b\":[\"c\",\"d\"]}"}) {
      const std::string document = std::string(depth, '[') + record + std::string(depth, ']');
      for (Strategy strategy : {Strategy::Streaming, Strategy::InMemoryBytes}) {
        jsonMembersInPlace = false;
        const std::string general = placedReading(reading, document, strategy);
        jsonMembersInPlace = true;
        EXPECT_EQ(placedReading(reading, document, strategy), general) << depth << " " << record << " " << jsontest::nameOf(strategy);
      }
    }
  }
}

}  // namespace
}  // namespace corvane::module
