// The JSON reader: the descriptor and its option, the strategies and their sources, the reader
// errors with their places, numbers and strings, nesting limits.
#include <gtest/gtest.h>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/OptionExceptions.h"
#include "module/core/json/exception/JsonReaderException.h"
#include "module/core/json/reader/indexed/JsonValues.h"
#include "module/reader/Reader.h"
#include "module/core/json/JsonTestSupport.h"

namespace corvane::module {
namespace {

using testing::JsonReading;
using testing::Strategy;

constexpr Strategy kAll[] = {Strategy::InMemoryText, Strategy::InMemoryBytes, Strategy::Indexed, Strategy::Pipe,
                             Strategy::Streaming};

TEST(JsonReaderTest, ReadsOneDocumentAsTheSameValueInEveryStrategy) {
  const std::string document =
      R"( {"a": [1, -0, 1.50, 1e2, 9223372036854775807, 9223372036854775808, "x\u00e9\n", true, false, null],
          "b": {}, "c": [], "a": {"d": "\"\\\/"}} )";
  const std::string expected =
      R"({"a":[L:1,L:0,D:1.50,D:1E+2,L:9223372036854775807,I:9223372036854775808,"x\u00e9\u000a",true,false,null],)"
      R"("b":{},"c":[],"a":{"d":"\u0022\u005c/"}})";
  for (Strategy s : kAll) {
    JsonReading reading;
    EXPECT_EQ(reading.describe(document, s), expected) << testing::nameOf(s);
  }
}

}  // namespace
}  // namespace corvane::module
