#include "core/util/ByteCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace corvane::core {
namespace {

struct Place {
  std::int64_t line;
  std::int64_t chars;
};

Place advanced(const std::string& text, Place from = {1, 0}) {
  advancePlace(text.data(), text.size(), from.line, from.chars);
  return from;
}

TEST(ByteCountsTest, AdvancePlaceCountsLinesAndTheCharactersAfterTheLast) {
  const std::string block(16, 'a');
  struct Case {
    std::string text;
    Place from;
    Place expected;
  } cases[] = {
      {"", {3, 7}, {3, 7}},
      {"abc", {3, 7}, {3, 10}},
      {block + block, {1, 2}, {1, 34}},
      {"\n", {1, 5}, {2, 0}},
      {block + "\n", {1, 0}, {2, 0}},
      // A line feed first, last and twice in one block of sixteen.
      {"\n" + std::string(15, 'a') + "bc", {1, 9}, {2, 17}},
      {std::string(15, 'a') + "\n" + "bc", {1, 9}, {2, 2}},
      {"ab\ncd\nefghijklmnopqrstu", {4, 1}, {6, 17}},
      // Line feeds in several blocks, the last in the bytes past the last whole block (read over
      // sixteen that overlap a block with one), or in that block but not past it.
      {"\n" + block + "abc\n" + std::string(11, 'c') + "\nde", {2, 4}, {5, 2}},
      {std::string(5, 'a') + "\n" + block + std::string(9, 'b') + "\n" + "xyz", {1, 0}, {3, 3}},
      {"\n" + block + block + std::string(10, 'z'), {7, 3}, {8, 42}},
      // Continuation bytes are no characters, before and after a line feed, across blocks.
      {std::string(14, 'a') + "\xC3\xA9" + "\xE2\x82\xAC" + "x", {1, 0}, {1, 17}},
      {"\xC3\xA9\xC3\xA9\n\xC3\xA9" + std::string(10, 'b') + "\xF0\x9F\x98\x80z", {1, 0}, {2, 13}},
      // A carriage return is a character: lines end at line feeds alone.
      {"a\r\nb\rc", {1, 0}, {2, 3}},
  };
  for (const Case& c : cases) {
    const Place got = advanced(c.text, c.from);
    EXPECT_EQ(got.line, c.expected.line) << c.text;
    EXPECT_EQ(got.chars, c.expected.chars) << c.text;
  }
}

TEST(ByteCountsTest, AdvancePlaceInPiecesMatchesTheWholeAndTheCounts) {
  // Any cut of the text into two pieces ends at the same place, which the counts over the whole agree with.
  std::string text;
  // (Long enough that the longer pieces take the count apart.)
  for (int i = 0; i < 24; ++i) text += "<r a=\"\xC3\xA9t\xC3\xA9\">" + std::string(i * 5, 'x') + "</r>\n\t";
  text += "tail \xE2\x82\xAC" + std::string(kLongPlaceRun, 'y');
  const std::size_t lastFeed = text.rfind('\n');
  const Place whole = advanced(text);
  EXPECT_EQ(whole.line, 1 + lineFeedsIn(text.data(), text.size()));
  EXPECT_EQ(whole.chars, charactersIn(text.data() + lastFeed + 1, text.size() - lastFeed - 1));
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const Place got = advanced(text.substr(cut), advanced(text.substr(0, cut)));
    EXPECT_EQ(got.line, whole.line) << cut;
    EXPECT_EQ(got.chars, whole.chars) << cut;
  }
}

}  // namespace
}  // namespace corvane::core
