// The in-memory read of a top-level array in pieces on several threads against the read on one
// thread: the same values, number forms and places (index, line, column), or the same error,
// with pieces cut at many places of each document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/memory/ParallelJsonRead.h"
#include "module/reader/SourceReader.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;
using jsontest::Strategy;

// Pieces of the given bytes on the given threads while it lives; the defaults after.
class Pieces {
 public:
  Pieces(std::size_t least, std::size_t threads) { ParallelJsonRead::setPieces(least, threads); }
  ~Pieces() { ParallelJsonRead::setPieces(ParallelJsonRead::kMinimumPiece, 0); }
};


// The document read from bytes in memory: its description with places, or "!" and the failure.
std::string readDescribed(const std::string& document, bool lines = false) {
  JsonReading reading;
  std::string text;
  const std::string failure =
      jsontest::failureOf([&] { text = jsontest::describeWithPlaces(reading.read(document, Strategy::InMemoryBytes), reading.ctx(), lines); });
  return failure.empty() ? text : "!" + failure;
}

// The pieces the parallel read joined from other threads for the document (0 when it left the
// document to the whole read).
std::size_t piecesJoined(const std::string& document) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  Ref<SourceReader> input = SourceReader::apply(*reading.source(document, Strategy::InMemoryBytes), nullptr, ctx);
  std::size_t joined = 0;
  model::ValueRef value = ParallelJsonRead::read("payload", input, *ctx.serviceManager().memoryService(), &joined);
  return value ? joined : 0;
}

// The document read in pieces of many sizes from least to a few hundred bytes on 2, 3 and 5 threads
// equals the read on one thread; with lines and columns in pieces of the least size.
void expectSameAsOneThread(const std::string& document, std::size_t least = 4) {
  std::string sequential;
  {
    Pieces one(ParallelJsonRead::kMinimumPiece, 1);
    sequential = readDescribed(document, true);
  }
  {
    Pieces pieces(least, 4);
    ASSERT_EQ(readDescribed(document, true), sequential);
  }
  {
    Pieces one(ParallelJsonRead::kMinimumPiece, 1);
    sequential = readDescribed(document);
  }
  for (const std::size_t threads : {2, 3, 5}) {
    for (std::size_t piece = least; piece < document.size() / 2 && piece < 400; piece += 1 + piece / 2) {
      Pieces pieces(piece, threads);
      ASSERT_EQ(readDescribed(document), sequential) << threads << " threads, pieces of at least " << piece << " bytes";
    }
  }
}

std::string recordsArray(int count, const std::string& separator = ",") {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"u" + std::to_string(i % 5) + "\",\"salary\":" +
            std::to_string(1000 + i) + "." + std::to_string(i % 100) + ",\"on\":" + (i % 3 ? "true" : "false") +
            ",\"tags\":[\"a\",null," + std::to_string(i * 7) + "]}";
  }
  return text + "]";
}

TEST(ParallelJsonReadTest, ValuesAndPlacesEqualTheReadOnOneThread) {
  const std::string cases[] = {
      // Compact records, and records on lines of their own (lines and columns), with a CR LF.
      recordsArray(40),
      recordsArray(30, ",\n  "),
      "[\r\n" + recordsArray(20, " ,\r\n\t").substr(1),
      // Strings that look like element boundaries, with escaped quotes and non-ASCII text.
      R"([{"a":"x\"},{\"y","b":[1,2]},{"a":"},{","b":[]},{"a":"\\\"},{","c":"\u00e9,{\u20ac"},)"
      R"({"a":"é,{ü€😀","b":"\"\"\"},{\"a\":1}"},{"a":"}, {","b":{"c":[{"d":"],{"}]}},{"a":1e400,"b":-0.000}])",
      // Nested arrays and objects whose inner elements look like the top ones.
      R"([[1,[2,3]],[{"a":[{"b":1},{"b":2},{"b":[{"c":3},{"c":4}]}]}],[],{},[{}],[[[]]],[{"x":[{},{},{}]}],[1,{"q":[[],[]]}]])",
      R"([{"k":[{"k":[{"k":1},{"k":2}]},{"k":3}]},{"k":[{"k":4},{"k":5}]},{"k":6},{"k":[{"k":[{"k":[{"k":7}]}]}]}])",
      // Scalars and strings as elements; numbers of every form.
      "[1,2,3,-4,5.50,6e2,70000000000000000000,8,9,10,11,12,13,14,15,16,17,18,19,20,true,false,null]",
      R"(["a,\"b","c\",\"d",",",",\"","\\",""," , ","x","y","z","[","]","{","}"])",
      // One element; one huge element between small ones; blanks around everything.
      "[ " + recordsArray(30).substr(1, recordsArray(30).size() - 2) + " ]",
      R"([ {"only":"one element, with \"quotes\" and , commas"} ])",
      "[1,{\"big\":" + recordsArray(60) + "},2]",
      "  \n [ " + recordsArray(12, " , \n ").substr(1) + "  \n ",
      // A byte-order mark before the array.
      "\xEF\xBB\xBF" + recordsArray(15),
      // Documents that are no array, or an empty one.
      R"({"a":[1,2,3],"b":{"c":[{"d":1},{"d":2}]}})",
      R"("a string, {with} [brackets]")",
      "[]",
      "[ ]",
      "  42  ",
  };
  for (const std::string& document : cases) {
    SCOPED_TRACE(document.substr(0, 120));
    expectSameAsOneThread(document);
  }
}

TEST(ParallelJsonReadTest, ErrorsInAnyPieceAreTheErrorsOfTheReadOnOneThread) {
  const std::string valid = recordsArray(24);
  std::vector<std::string> cases = {
      valid + "x", valid + " ]", valid.substr(0, valid.size() - 1), valid.substr(0, valid.size() / 2),
      "[1,2,3,]", "[1,2,,3]", "[1,2 3]", "[{\"a\":1},{\"a\":2}}", "[\"unterminated,{\"a\":1}]",
  };
  // A fault in every record: a member without its colon, a bad escape, a bad number, a bad word.
  const std::string faults[] = {"\"name\";", "\\q", "01", "x"};
  for (std::size_t at = valid.find("{\"id\""); at != std::string::npos; at = valid.find("{\"id\"", at + 1)) {
    const std::string_view fault = faults[cases.size() % 4];
    std::string broken = valid;
    const std::size_t name = broken.find("\"name\":", at);
    if (fault == "\"name\";") {
      broken.replace(name, 7, fault);
    } else if (fault == "\\q") {
      broken.insert(name + 9, fault);
    } else if (fault == "01") {
      broken.replace(broken.find("\"id\":", at) + 5, 0, fault);
    } else {
      broken.replace(broken.find("\"on\":", at) + 5, 1, fault);
    }
    cases.push_back(std::move(broken));
  }
  for (const std::string& document : cases) {
    SCOPED_TRACE(document);
    expectSameAsOneThread(document, 16);
    Pieces pieces(8, 3);
    EXPECT_EQ(readDescribed(document).substr(0, 1), "!");
  }
}

TEST(ParallelJsonReadTest, NestingStopsAtTheSameDepthInAnyPiece) {
  for (const int depth : {4094, 4095}) {
    SCOPED_TRACE(depth);
    const std::string deep = std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
    // Elements at depth 1; the deep one's innermost array stands at depth (4095 fails).
    const std::string document = "[" + recordsArray(6).substr(1, recordsArray(6).size() - 2) + "," + deep + ",1,2,3]";
    const std::string sequential = [&] {
      Pieces one(ParallelJsonRead::kMinimumPiece, 1);
      return readDescribed(document);
    }();
    EXPECT_EQ(sequential.substr(0, 1) == "!", depth == 4095);
    for (const std::size_t threads : {2, 4}) {
      Pieces pieces(64, threads);
      EXPECT_EQ(readDescribed(document), sequential) << threads;
    }
  }
}

TEST(ParallelJsonReadTest, PiecesOfRecordsAreJoinedFromTheirThreads) {
  const std::string document = recordsArray(400);
  for (const std::size_t threads : {2, 3, 5}) {
    Pieces pieces(256, threads);
    // The pieces start at record boundaries, which the piece before ends at: each is joined.
    EXPECT_GE(piecesJoined(document), threads - 1) << threads;
  }
  // Too small for pieces, or one thread: left to the whole read.
  {
    Pieces pieces(document.size(), 4);
    EXPECT_EQ(piecesJoined(document), 0u);
  }
  Pieces one(16, 1);
  EXPECT_EQ(piecesJoined(document), 0u);
}

// Records read in different pieces, and in another document, hand out one key object for a
// short name (so a selection that remembered it finds it in every record); a name past the
// shared length gets a key of its own.
TEST(ParallelJsonReadTest, ShortNamesShareOneKeyAcrossPiecesAndDocuments) {
  const std::string longName(80, 'n');
  std::string document = "[";
  for (int i = 0; i < 400; ++i) document += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"" + longName + "\":1}";
  document += "]";
  Pieces pieces(256, 4);
  const auto keysOf = [&](std::size_t record) {
    JsonReading reading;
    auto& ctx = reading.ctx();
    Ref<SourceReader> input = SourceReader::apply(*reading.source(document, Strategy::InMemoryBytes), nullptr, ctx);
    std::size_t joined = 0;
    const model::ValueRef root = ParallelJsonRead::read("payload", input, *ctx.serviceManager().memoryService(), &joined);
    EXPECT_GE(joined, 1u);
    const model::ValueRef item = root->evaluate(ctx).as<model::ArraySeqRef>()->apply(static_cast<std::int64_t>(record), ctx);
    auto members = item->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
    const model::ValueRef id = members->next().key();
    return std::pair(id, members->next().key());
  };
  const auto [firstId, firstLong] = keysOf(0);
  const auto [lastId, lastLong] = keysOf(399);
  EXPECT_EQ(firstId.get(), lastId.get());
  EXPECT_TRUE(firstId->isImmortal());
  EXPECT_NE(firstLong.get(), lastLong.get());
}

}  // namespace
}  // namespace corvane::module
