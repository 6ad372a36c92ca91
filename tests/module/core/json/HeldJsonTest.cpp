// The held form of a JSON document (bytes in memory read into a tape, values made on demand) against the in-memory tree
// it replaces: the same values, number forms and places (index, line, column), the same failures, read in one piece or
// in pieces on threads.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/structure/HeldPositions.h"
#include "model/values/Content.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NumberValue.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/held/HeldJson.h"
#include "module/core/json/reader/memory/ParallelJsonRead.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;
using jsontest::Strategy;


// The document read from bytes in memory, held or as the tree: its description, or "!" and the failure.
std::string heldRead(const std::string& document, bool held) {
  jsonHeldDocuments = held;
  JsonReading reading;
  std::string text;
  const std::string failure = jsontest::failureOf([&] {
    const model::ValueRef root = reading.read(document, Strategy::InMemoryBytes);
    text = jsontest::describeWithPlaces(root, reading.ctx(), document.size() < 4096, true);
  });
  jsonHeldDocuments = true;
  return failure.empty() ? text : "!" + failure;
}

void expectHeldAsTheTree(const std::string& document) {
  const std::string tree = heldRead(document, false);
  EXPECT_EQ(heldRead(document, true), tree) << document.substr(0, 200);
}

class HeldPieces {
 public:
  HeldPieces(std::size_t least, std::size_t threads) { ParallelJsonRead::setPieces(least, threads); }
  ~HeldPieces() { ParallelJsonRead::setPieces(ParallelJsonRead::kMinimumPiece, 0); }
};

// A document of the generator's choosing: every kind of value, names repeated and not, nesting.
std::string heldGenerated(std::mt19937& random, int depth) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const scalars[] = {"0",
                                        "-0",
                                        "7",
                                        "-12",
                                        "1.50",
                                        "0.001",
                                        "-3.25",
                                        "2097151",
                                        "2097152",
                                        "-2097151",
                                        "1234567.125",
                                        "9.999",
                                        "1.2345",
                                        "1e2",
                                        "-2.5E-3",
                                        "1E+400",
                                        "123456789012345678",
                                        "12345678901234567890123",
                                        "0.1234567890123456789",
                                        "true",
                                        "false",
                                        "null",
                                        "\"\"",
                                        "\"plain\"",
                                        "\"a\\\"b\\\\c\\/\\n\\t\\u00e9\\ud83d\\ude00\"",
                                        "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
                                        "\"\\ud800\"",
                                        "\"a somewhat longer string that no slot keeps, past sixteen bytes\""};
  static const char* const names[] = {
      "id",     "name",        "a",
      "",       "caf\xc3\xa9", "esc\\u0041ped",
      "x\\\"y", "tags",        "a name of more than thirty-two units, shared by no key"};
  if (depth <= 0 || pick(3) == 0) return scalars[pick(static_cast<int>(std::size(scalars)))];
  std::string text;
  const int n = pick(6);
  const char* blank = pick(4) == 0 ? " \n\t" : "";
  if (pick(2) == 0) {
    text = std::string("[") + blank;
    for (int i = 0; i < n; ++i)
      text += (i ? std::string(",") + blank : std::string()) + heldGenerated(random, depth - 1);
    return text + blank + "]";
  }
  text = std::string("{") + blank;
  for (int i = 0; i < n; ++i) {
    text += (i ? std::string(",") + blank : std::string()) + "\"" + names[pick(static_cast<int>(std::size(names)))] +
            "\"" + blank + ":" + blank + heldGenerated(random, depth - 1);
  }
  return text + blank + "}";
}

std::string heldRecords(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += i % 7 ? "," : ",\n ";
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"user" + std::to_string(i) +
            "\",\"age\":" + std::to_string(18 + i % 60) + ",\"salary\":" + std::to_string(1000 + i) + "." +
            std::to_string(10 + i % 90) + ",\"note\":\"a,{\\\"x\\\":[1]\"" +
            ",\"active\":" + (i % 3 ? "true" : "false") + ",\"tags\":[" + (i % 4 ? "\"a\",\"b\"" : "") + "]}";
  }
  return text + "]";
}

TEST(HeldJsonTest, ValuesAndPlacesAreTheTreesOnAGeneratedCorpus) {
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) expectHeldAsTheTree(heldGenerated(random, 1 + i % 6));
}

TEST(HeldJsonTest, EdgeDocumentsReadAsTheTreeOrFailAsIt) {
  std::string wide = "{";  // past the short form's 4095 words and members
  for (int i = 0; i < 5000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i % 4500) + "\":" + std::to_string(i);
  wide += "}";
  std::string longArray = "[";
  for (int i = 0; i < 5000; ++i)
    longArray += (i ? ",[" : "[") + std::to_string(i) + ",{\"v\":\"" + std::to_string(i) + "\"}]";
  longArray += "]";
  std::string deep(3990, '[');
  deep += std::string(3990, ']');
  std::string tooDeep(5000, '[');
  tooDeep += std::string(5000, ']');
  const std::string cases[] = {"1", " -0.5 ", "\"alone\"", "true", "null", "[]", "{}", "[[],{},[{}]]",
                               "{\"a\":1,\"a\":2}", wide, longArray, deep, heldRecords(50),
                               // Failures the whole read names.
                               "", " ", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{,}", "[01]", "[1.]", "[-]", "[1e]",
                               "[tru]", "[nul]", "\"open", "[\"a\\x\"]", "[\"\\u12G4\"]", "[\"ctl\x01\"]",
                               "[\"bad \xff byte\"]", "[\"cut \xe2\x82\"]", "[1] 2", "{\"a\":1", "[1e99999999999]",
                               tooDeep,
                               // A byte-order mark, then the document.
                               "\xef\xbb\xbf[1,{\"a\":\"b\"}]"};
  for (const std::string& document : cases) expectHeldAsTheTree(document);
}

TEST(HeldJsonTest, LongStringsReadAsTheTree) {
  // Strings made a piece at a time (a piece ends before a sequence's lead byte, an escape may span two), and strings
  // longer than the word's length field, whose closing quote is found past it (the quote there escaped, or not).
  const auto repeated = [](const std::string& unit, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += unit;
    return text;
  };
  const std::size_t field = heldjson::kFieldMask;
  const std::string cases[] = {
      "[\"" + repeated("abcdefgh", 300000) + "\"]",
      "[\"" + repeated("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 1 << 20) + "\"]",
      "[\"" + repeated("a\xc3\xa9\xe2\x82\xac\\\"\\\\\\n\\u00e9", 1 << 20) + "\"]",
      "[\"" + std::string(field - 1, 'x') + "\\\"" + std::string(10, 'y') + "\"]",
      "[\"" + std::string(field - 2, 'x') + "\\\\\\\"y\\\\\"]",
  };
  for (const std::string& document : cases) expectHeldAsTheTree(document);
}

TEST(HeldJsonTest, PiecesOnThreadsReadAsOnePiece) {
  const std::string documents[] = {heldRecords(200),
                                   "[" + heldRecords(30).substr(1, 2000) + "]",
                                   "[1,2,3,\"a,b\",[4,5],{\"c\":6}]",
                                   "[{\"a\":1},{\"b\":2},{\"a\":1,\"b\":2},{\"b\":2,\"a\":1}]",
                                   heldRecords(60).substr(0, 3000) /* cut off */,
                                   "[" + std::string(100, ' ') + "1]"};
  for (const std::string& document : documents) {
    const std::string whole = heldRead(document, false);
    for (const std::size_t threads : {2, 3, 5}) {
      for (std::size_t piece = 4; piece < document.size() / 2 && piece < 600; piece += 1 + piece / 2) {
        HeldPieces pieces(piece, threads);
        ASSERT_EQ(heldRead(document, true), whole) << threads << " threads, pieces of " << piece;
      }
    }
  }
}

TEST(HeldJsonTest, ContainersAreViewsAndMembersAreMadeWhenAsked) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const model::ValueRef root = reading.read(heldRecords(10), Strategy::InMemoryBytes);
  EXPECT_NE(dynamic_cast<const HeldJsonArray*>(root.get()), nullptr);
  const model::ArraySeqRef top = root->evaluate(ctx).as<model::ArraySeqRef>();
  const model::ValueRef record = top->apply(3, ctx);
  EXPECT_NE(dynamic_cast<const HeldJsonObject*>(record.get()), nullptr);
  const model::ObjectSeqRef members = record->evaluate(ctx).as<model::ObjectSeqRef>();
  model::IndexedObjectSeq* indexed = members->indexed();
  ASSERT_NE(indexed, nullptr);
  // Records of one shape hold the same keys, so a selection remembered in one finds the next.
  const model::ObjectSeqRef next = top->apply(4, ctx)->evaluate(ctx).as<model::ObjectSeqRef>();
  EXPECT_EQ(indexed->heldKeyAt(1), next->indexed()->heldKeyAt(1));
  EXPECT_EQ(indexed->valueAt(1, ctx)->toString(), "user3");
  EXPECT_EQ(members->selectValue(*indexed->heldKeyAt(3), ctx)->evaluate(ctx).as<model::Number>().toString(), "1003.13");
  EXPECT_EQ(top->apply(10, ctx), nullptr);
}

// The process's address space, in bytes (/proc/self/statm).
std::size_t addressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * 4096;
}

// The tape of a short document is built on the heap and fitted to its words: documents of short texts kept by the
// thousand take no mapping each (4 MiB of address space and a page, whatever the document's size: 10,000 of them took
// 40 GiB, past any address-space limit); a long one's tape is mapped as before. Both read as the tree.
TEST(HeldJsonTest, AShortDocumentsTapeTakesNoMappingOfItsOwn) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  std::vector<model::ValueRef> kept;
  reading.read("{\"u\": \"a0\"}", Strategy::InMemoryBytes);
  const std::size_t before = addressSpace();
  for (int i = 0; i < 200; ++i) kept.push_back(reading.read("{\"u\": \"a" + std::to_string(i % 5) + "\"}", Strategy::InMemoryBytes));
  EXPECT_LT(addressSpace() - std::min(before, addressSpace()), std::size_t{64} << 20);
  EXPECT_NE(dynamic_cast<const HeldJsonObject*>(kept[7].get()), nullptr);
  EXPECT_EQ(kept[7]->evaluate(ctx).as<model::ObjectSeqRef>()->selectValue(*model::MaterializedKeyValue::of("u"), ctx)->toString(), "a2");
  expectHeldAsTheTree("{\"u\": \"a1\", \"n\": [1, 2.5, true, null, {\"k\": \"v\\n\"}]}");
  const std::string records = heldRecords(4000);
  ASSERT_GT(records.size() / 3 * 2 + 16, std::size_t{8192});
  expectHeldAsTheTree(records);
}

// A list of a document's containers keeps their positions and remakes each value, places and all, in its order; the
// first item that is not one of them (a scalar, a container of another document) turns the list into handles, the items
// before it kept; the content keeps the document past every other handle to it.
TEST(HeldJsonTest, ListsOfContainersKeepPositionsUntilAnotherItemComes) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const std::string records = heldRecords(12);
  const std::string document = records.substr(0, records.size() - 1) + ",[1,{\"a\":2}],7,\"s\"]";
  const auto describe = [&](const model::ValueRef& value) { return jsontest::describeWithPlaces(value, ctx, true); };
  const auto describeAll = [&](const model::ArraySeqRef& seq) {
    std::vector<std::string> all;
    const model::ValueIteratorRef items = seq->toIterator();
    while (items->hasNext()) all.push_back(describe(items->next()));
    return all;
  };
  const model::ValueRef root = reading.read(document, Strategy::InMemoryBytes);
  const model::ArraySeqRef top = root->evaluate(ctx).as<model::ArraySeqRef>();
  ASSERT_EQ(top->size(), 15);
  JsonReading another;
  const model::ValueRef other = another.read("[{\"a\":1}]", Strategy::InMemoryBytes);
  const model::ValueRef otherRecord = other->evaluate(ctx).as<model::ArraySeqRef>()->apply(0, ctx);

  struct Case {
    const char* what;
    std::vector<std::int64_t> picked;  // of top; -1: otherRecord
    bool positions;
  };
  const Case cases[] = {
      {"records in a sorted order", {5, 0, 11, 3, 3}, true},
      {"records and an array", {2, 12, 1}, true},
      {"a number after records", {4, 13, 0}, false},
      {"a text first", {14, 6}, false},
      {"a record of another document", {1, -1, 2}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    model::HeldItemList list;
    std::vector<std::string> expected;
    for (const std::int64_t at : c.picked) {
      model::ValueRef item = at < 0 ? otherRecord : top->apply(at, ctx);
      expected.push_back(describe(item));
      list.add(std::move(item));
    }
    EXPECT_EQ(list.size(), c.picked.size()) << c.what;
    EXPECT_EQ(list.holder() != nullptr, c.positions) << c.what;
    const model::ArraySeqRef seq = list.take();
    EXPECT_EQ(dynamic_cast<const model::HeldPositionsArraySeq*>(seq.get()) != nullptr, c.positions) << c.what;
    ASSERT_EQ(seq->size(), static_cast<std::int64_t>(expected.size())) << c.what;
    EXPECT_EQ(describeAll(seq), expected) << c.what;
    std::vector<std::string> byIndex, fromArray, fromSeq;
    for (std::int64_t i = 0; i < seq->size(); ++i) byIndex.push_back(describe(seq->apply(i, ctx)));
    const model::ValueArray array = seq->toArray();
    for (const model::ValueRef& value : *array) fromArray.push_back(describe(value));
    const model::ValueSeqRef values = seq->toSeq();
    for (std::int64_t i = 0; i < values->size(); ++i) fromSeq.push_back(describe(*values->at(i)));
    EXPECT_EQ(byIndex, expected) << c.what;
    EXPECT_EQ(fromArray, expected) << c.what;
    EXPECT_EQ(fromSeq, expected) << c.what;
    EXPECT_EQ(seq->apply(seq->size(), ctx), nullptr) << c.what;
  }

  // A content of positions keeps its document past every other handle to it.
  model::ArraySeqRef kept;
  {
    const model::ArraySeqRef again = reading.read(records, Strategy::InMemoryBytes)->evaluate(ctx).as<model::ArraySeqRef>();
    model::HeldItemList list;
    for (const std::int64_t at : {9, 2}) list.add(again->apply(at, ctx));
    kept = list.take();
  }
  EXPECT_EQ(describe(kept->apply(0, ctx)), describe(top->apply(9, ctx)));
  EXPECT_EQ(describe(kept->apply(1, ctx)), describe(top->apply(2, ctx)));
}

// What the document reads from its words without making values (the members of records at positions, a member's ASCII
// bytes, a number) is what the views' own selection makes: found for every record or refused, never another member.
TEST(HeldJsonTest, MembersReadFromTheWordsAreTheMembersTheViewsSelect) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const auto describe = [&](const model::ValueRef& value) { return jsontest::describeWithPlaces(value, ctx, true); };
  struct Case {
    const char* document;
    const char* name;
    bool allFound;      // heldMemberPositions answers
    const char* ascii;  // for each record, whether its member is read as ASCII bytes: y, n, or ? for either
  };
  const Case cases[] = {
      {R"([{"a":1,"k":"x"},{"a":2,"k":"yz"},{"k":"x","a":3}])", "k", true, "yyy"},
      {R"([{"a":1.50,"k":1},{"a":-2.25e2,"k":2},{"a":12345678901234567890,"k":3},{"a":-0,"k":4}])", "a", true, "nnnn"},
      {R"([{"k":"caf\u00e9"},{"k":"a\"b"},{"k":"caf)" "\xc3\xa9" R"("},{"k":""},{"k":null},{"k":[1]},{"k":{"j":true}}])",
       "k", true, "nnn?nnn"},
      {R"([{"k":"x"},{"j":"y"},{"k":"z"}])", "k", false, "yny"},
      {R"([{"k":"x"},["k"],{"k":"z"}])", "k", false, "yny"},
      {R"([{"k":"x","k":"second"},{"k":"y"}])", "k", true, "yy"},
      {R"([{},{"k":1}])", "k", false, "nn"},
  };

  for (const Case& c : cases) {
    const model::ValueRef root = reading.read(c.document, Strategy::InMemoryBytes);
    const model::ArraySeqRef top = root->evaluate(ctx).as<model::ArraySeqRef>();
    std::vector<std::uint32_t> positions;
    model::ValueRef anchor;
    const model::HeldValues* holder = top->heldElements(positions, anchor);
    ASSERT_NE(holder, nullptr) << c.document;
    const model::ValueRef key = makeRef<const model::NameValue>(model::QualifiedName(std::string_view(c.name)));
    std::vector<std::uint32_t> members;
    ASSERT_EQ(holder->heldMemberPositions(positions, *key, members, ctx), c.allFound) << c.document;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const model::ValueRef selected = holder->heldMemberAt(positions[i], *key, ctx);
      if (c.allFound) {
        ASSERT_NE(selected, nullptr) << c.document << " " << i;
        EXPECT_EQ(describe(holder->heldValueAt(members[i])), describe(selected)) << c.document << " " << i;
      }
      // A member's number and ASCII bytes, read where it is one, equal the value's.
      std::string_view text;
      const bool ascii = holder->heldAsciiTextAt(positions[i], *key, nullptr, text, ctx);
      ASSERT_EQ(std::strlen(c.ascii), positions.size()) << c.document;
      if (c.ascii[i] != '?') {
        EXPECT_EQ(ascii, c.ascii[i] == 'y') << c.document << " " << i;
      }
      if (ascii) {
        ASSERT_NE(selected, nullptr) << c.document << " " << i;
        EXPECT_EQ(std::string(text), selected->toString()) << c.document << " " << i;
      }
      if (!c.allFound) continue;
      model::Number number;
      const bool isNumber = selected->valueKind() == model::ValueKind::NumberValue;
      EXPECT_EQ(holder->heldNumberAt(members[i], number), isNumber) << c.document << " " << i;
      if (isNumber) {
        const model::Number& made = static_cast<const model::NumberValue&>(*selected).number();
        EXPECT_EQ(number.toString(), made.toString()) << c.document << " " << i;
        EXPECT_EQ(number.form(), made.form()) << c.document << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::module
