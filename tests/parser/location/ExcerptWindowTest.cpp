#include "parser/location/ExcerptWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::parser {
namespace {

TEST(ExcerptWindowTest, LongLinesAreCutAroundTheMarkedColumn) {
  const std::string digits = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += static_cast<char>('0' + i % 10);
    return text;
  }();
  struct Case {
    std::string line;
    std::int32_t column, endColumn;
    std::string text;
    std::int32_t windowColumn, windowEnd;
  };
  const Case cases[] = {
      // Short lines whole, columns as given.
      {"abc", 2, 3, "abc", 2, 3},
      {digits.substr(0, ExcerptWindow::kWidth), 100, 101, digits.substr(0, ExcerptWindow::kWidth), 100, 101},
      // Near the start: cut at the end only.
      {digits, 10, 12, digits.substr(0, 120) + "...", 10, 12},
      // In the middle: kBefore characters before the column, and the marker on each side.
      {digits, 501, 503, "..." + digits.substr(460, 120) + "...", 44, 46},
      // Near the end, and past it (one past the text); a span is cut at the window's end.
      {digits, 1000, 1001, "..." + digits.substr(880), 123, 124},
      {digits, 2000, 2001, "..." + digits.substr(880), 124, 124},
      {digits, 501, 900, "..." + digits.substr(460, 120) + "...", 44, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line.size()) + " at " + std::to_string(c.column));
    const ExcerptWindow window = ExcerptWindow::around(std::string_view(c.line), c.column, c.endColumn);
    EXPECT_EQ(window.text, c.text);
    EXPECT_EQ(window.column, c.windowColumn);
    EXPECT_EQ(window.endColumn, c.windowEnd);
  }
}

TEST(ExcerptWindowTest, ColumnsCountUtf16UnitsAndPairsStayWhole) {
  // 200 emoji (two units each) and the marked one at unit 201: the cut never halves a pair.
  std::u16string line;
  for (int i = 0; i < 200; ++i) line += u"\U0001F600";
  const ExcerptWindow window = ExcerptWindow::around(std::u16string_view(line), 201, 203);
  EXPECT_EQ(window.text.substr(0, 3), "...");
  EXPECT_EQ(window.text.substr(3, 4), "\xF0\x9F\x98\x80");
  EXPECT_EQ(window.text.substr(window.text.size() - 3), "...");
  EXPECT_EQ(window.text.size(), 3 + 60 * 4 + 3);
}

}  // namespace
}  // namespace corvane::parser
