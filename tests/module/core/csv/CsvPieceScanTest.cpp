#include <gtest/gtest.h>

#include "module/core/csv/CSVTestSupport.h"
#include "module/core/csv/reader/parser/CsvPieceScan.h"
#include "support/CapturedLog.h"

namespace corvane::module {
namespace {

using csvtest::CsvReading;
using csvtest::Options;
using csvtest::Source;

// Pieces from the first body record on, of the given size, for one test.
class SmallPieces {
 public:
  explicit SmallPieces(std::int64_t size) { CsvPieceScan::setPieces(0, size); }
  ~SmallPieces() { CsvPieceScan::setPieces(CsvPieceScan::kFrom, CsvPieceScan::kPiece); }
  SmallPieces(const SmallPieces&) = delete;
  SmallPieces& operator=(const SmallPieces&) = delete;
};

struct Read {
  std::string records;
  std::vector<std::string> warnings;
};

Read readFile(const std::string& input, const Options& options, Source kind) {
  corvane::testing::CapturedLog log;
  CsvReading reading;
  Read read{reading.describe(input, kind, options), {}};
  read.warnings = log.messages();
  return read;
}

// Lines that cuts may fall inside: line feeds in quotes and after an escape, blank lines, CR LF,
// quoting oddities with their warnings, a record longer than several pieces, non-ASCII text.
std::string oddLines() {
  const std::string lines[] = {"plain,line,1",
                               "\"quoted\nline feed\",x,\"and\nanother\"",
                               "esc\\\naped,line,feed",
                               "",
                               "   ",
                               "crlf,ended,line\r",
                               "\"x\"junk,after,quote",
                               "caf\xC3\xA9,\xE2\x82\xAC,x",
                               std::string(300, 'w') + ",long,\"" + std::string(200, '\n') + "\"",
                               "short"};
  std::string input = "h1,h2,h3\n";
  for (int i = 0; i < 400; ++i) input += lines[static_cast<std::size_t>(i * 7 % 10)] + "\n";
  return input;
}

// A file scanned in pieces gives the records and the warnings, in order, of the file read in one
// scan, whatever the pieces' size and wherever their cuts fall.
TEST(CSVPieces, RecordsAndWarningsOfOneScan) {
  if (CsvPieceScan::threads() == 0) GTEST_SKIP() << "one processor";
  const std::string input = oddLines();
  for (const std::string& text : {input, input + "\"unclosed,at the end\n", input + "last,unended"}) {
    for (const Options& options : {Options{}, Options{{"ignoreEmptyLine", false}}, Options{{"escape", std::string("")}}}) {
      const Read once = readFile(text, options, Source::File);  // smaller than the pieces' start
      for (const std::int64_t size : {1, 7, 64, 1000}) {
        SmallPieces pieces(size);
        const Read inPieces = readFile(text, options, Source::File);
        EXPECT_EQ(inPieces.records, once.records) << "pieces of " << size;
        EXPECT_EQ(inPieces.warnings, once.warnings) << "pieces of " << size;
      }
    }
  }
}

// Records indexed from pieces, then asked for in any order, and a walk stopped part of the way.
TEST(CSVPieces, RecordsInAnyOrderAfterPieces) {
  if (CsvPieceScan::threads() == 0) GTEST_SKIP() << "one processor";
  SmallPieces pieces(16);
  std::string input = "n,m\n";
  for (int i = 0; i < 200; ++i) input += std::to_string(i) + ",\"v\n" + std::to_string(i) + "\"\n";
  CsvReading reading;
  auto array = reading.read(input, Source::File)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
  for (const std::int64_t i : {150, 5, 2, 199, 5, 151}) {
    EXPECT_EQ(reading.describeValue(array->apply(i, reading.ctx())),
              "{\"n\":\"" + std::to_string(i) + "\",\"m\":\"v\\u000a" + std::to_string(i) + "\"}");
  }
  EXPECT_EQ(array->apply(200, reading.ctx()), nullptr);
  EXPECT_EQ(array->size(), 200);
  // Left part of the way: the execution's end stops the pieces' threads.
  CsvReading left;
  auto some = left.read(input, Source::File)->evaluate(left.ctx()).as<model::ArraySeqRef>();
  EXPECT_EQ(left.describeValue(some->apply(3, left.ctx())), "{\"n\":\"3\",\"m\":\"v\\u000a3\"}");
}

// Plain lines, taken whole by the pieces' scans: their records read back from the index in any
// order, and their fields' places.
TEST(CSVPieces, PlainLinesReadBackFromTheIndex) {
  if (CsvPieceScan::threads() == 0) GTEST_SKIP() << "one processor";
  SmallPieces pieces(64);
  std::string input = "n,m,o\n";
  for (int i = 0; i < 300; ++i) input += std::to_string(i) + ",w" + std::to_string(i) + ",tail\n";
  CsvReading reading;
  auto array = reading.read(input, Source::File)->evaluate(reading.ctx()).as<model::ArraySeqRef>();
  for (const std::int64_t i : {250, 5, 2, 299, 5, 251}) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(reading.describeValue(array->apply(i, reading.ctx())), "{\"n\":\"" + n + "\",\"m\":\"w" + n + "\",\"o\":\"tail\"}");
  }
  const auto field = array->apply(7, reading.ctx())->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->apply(1, reading.ctx());
  EXPECT_EQ(field->value()->location()->locationString(), "w7 : " + std::to_string(input.find("\n7,w7,") + 3));
  EXPECT_EQ(array->size(), 300);
}

// A piece holding a record of more fields than a record token counts: the records before it read,
// then that record fails with the overflow, as in one scan.
TEST(CSVPieces, ATooWideRecordFailsAfterTheRecordsBeforeIt) {
  if (CsvPieceScan::threads() == 0) GTEST_SKIP() << "one processor";
  SmallPieces pieces(CsvPieceScan::kPiece);
  std::string input;
  for (int i = 0; i < 10; ++i) input += std::to_string(i) + ",x\n";
  input += std::string(1048576, ',') + "\nlast,y\n";
  CsvReading reading;
  auto array = reading.read(input, Source::File, {{"header", false}})->evaluate(reading.ctx()).as<model::ArraySeqRef>();
  for (std::int64_t i = 0; i < 10; ++i) {
    EXPECT_EQ(reading.describeValue(array->apply(i, reading.ctx())),
              "{\"column_0\":\"" + std::to_string(i) + "\",\"column_1\":\"x\"}");
  }
  EXPECT_NE(csvtest::failureOf([&] { array->apply(10, reading.ctx()); }).find("Entry Count `1048577`"), std::string::npos);
}

}  // namespace
}  // namespace corvane::module
