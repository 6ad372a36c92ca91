/*
 * Fixes the exact text of source excerpts and the value semantics of locations and positions.
 * Small helpers turn line and column pairs into positions over an input, and spans of them go
 * through rendering, containment, equality and conversion to locations without source. Lines and
 * columns count from 1, and the end of a span is exclusive. The last test compares the project's
 * own kind test with the language's dynamic_cast over a set of location classes.
 */
#include "parser/location/CorvLocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::parser {
namespace {

using Input = Ref<const SafeStringBasedParserInput>;

Input twelveLines() {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line" + std::to_string(i) + "\n";
  return SafeStringBasedParserInput::create(text);
}

PositionRef at(const Input& in, int line, int column) {
  return IndexedParserPosition::make(in->getLineIndex(line) + column - 1, in);
}

CorvLocationRef span(const Input& in, int l1, int c1, int l2, int c2) {
  return CorvLocation::make(at(in, l1, c1), at(in, l2, c2), ResourceIdentifier("my::Script"));
}

// Builds positions from bare numbers over a fixed text. This allows columns and lines that an
// indexed input could not yield, such as column 0 or line -1; the index stays 0 throughout.
CorvLocationRef simpleSpan(int line, int c1, int c2) {
  auto source = std::make_shared<const std::function<std::string()>>([] { return std::string("line7\n"); });
  return CorvLocation::make(SimpleParserPosition::make(0, line, c1, source),
                            SimpleParserPosition::make(0, line, c2, source), ResourceIdentifier("s"));
}

TEST(CorvLocationTest, ExcerptRenderingsAreExact) {
  Input lines = twelveLines();
  Input lastLine = SafeStringBasedParserInput::create("a\nlast");
  Input crlf = SafeStringBasedParserInput::create("x\r\ny = 1\r\n");
  Input tab = SafeStringBasedParserInput::create("\tx");
  // The literal is split before the b because a hex escape takes in every hex digit that follows,
  // and b is one.
  Input astral = SafeStringBasedParserInput::create("a\xF0\x9F\x98\x80" "b");
  // One line of 300 characters: 200 a, the span bc, 98 d; and a second line.
  const std::string longLine = std::string(200, 'a') + "bc" + std::string(98, 'd');
  Input wide = SafeStringBasedParserInput::create(longLine + "\nz");
  // The window holds 120 characters, 40 of them before the marked column: 40 + 2 + 78, with the
  // cut marker on both sides.
  const std::string windowed = "..." + std::string(40, 'a') + "bc" + std::string(78, 'd') + "...";
  struct Case {
    const char* what;
    CorvLocationRef location;
    std::string withCarets;
    std::string withoutCarets;
  };
  // Columns 3 to 6 give three carets, placed after the gutter "7| " and two more characters; an
  // empty span still gets one caret. A span over several lines has no carets and shows just its
  // first and last line, with the gutter padded to the wider number only where one is printed. In
  // the long line the caret is moved by 3 for the gutter, 3 for the cut marker and 40 for the text
  // before it.
  const Case cases[] = {
      {"one line", span(lines, 7, 3, 7, 6), "\n7| line7\n     ^^^", "\n7| line7\n"},
      {"empty span", span(lines, 7, 3, 7, 3), "\n7| line7\n     ^", "\n7| line7\n"},
      {"wide gutter", span(lines, 12, 1, 12, 5), "\n12| line12\n    ^^^^", "\n12| line12\n"},
      {"adjacent lines", span(lines, 9, 2, 10, 3), "\n 9| line9\n...\nline10\n", "\n 9| line9\n...\nline10\n"},
      {"lines between", span(lines, 9, 2, 12, 3), "\n 9| line9\n  |  ...\n12| line12\n",
       "\n 9| line9\n  |  ...\n12| line12\n"},
      {"last line without line feed", span(lastLine, 2, 1, 2, 5), "\n2| last\n   ^^^^", "\n2| last\n"},
      {"carriage return is a column", span(crlf, 2, 1, 2, 2), "\n2| y = 1\r\n   ^", "\n2| y = 1\r\n"},
      {"tab is one column", span(tab, 1, 2, 1, 3), "\n1| \tx\n    ^", "\n1| \tx\n"},
      {"supplementary character counts two", span(astral, 1, 4, 1, 5),
       "\n1| a\xF0\x9F\x98\x80" "b\n      ^", "\n1| a\xF0\x9F\x98\x80" "b\n"},
      {"start column 0", simpleSpan(7, 0, 4), "\n7| line7\n", "\n7| line7\n"},
      {"long line quoted around the span", span(wide, 1, 201, 1, 203),
       "\n1| " + windowed + "\n" + std::string(3 + 3 + 40, ' ') + "^^", "\n1| " + windowed + "\n"},
      {"long first line of two", span(wide, 1, 201, 2, 2), "\n1| " + windowed + "\n...\nz\n", "\n1| " + windowed + "\n...\nz\n"},
      {"injected line", simpleSpan(-1, -1, -1), "Unknown location", "Unknown location"},
      {"unknown", UnknownLocation::ref(), "Unknown location", "Unknown location"},
      {"no source", NoSourceLocation::fromLocation(span(lines, 7, 3, 7, 6)), "", ""},
      {"anonymous no source", AnonymousNoSourceLocation::ref(), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.location->locationString(), c.withCarets) << c.what;
    // For spans without carets both renderings agree, so those rows hold the same text twice.
    EXPECT_EQ(c.location->noErrorMarkerLocationString(), c.withoutCarets) << c.what;
  }
}

TEST(CorvLocationTest, ResourceLineAndCoveredText) {
  Input lines = twelveLines();
  EXPECT_EQ(span(lines, 7, 3, 7, 6)->resourceWithLocation(), "my::Script (line: 7, column:3)");
  // The unknown location still has a line and column to print, both 0, and an empty source.
  EXPECT_EQ(UnknownLocation::instance().resourceWithLocation(), "anonymous (line: 0, column:0)");
  EXPECT_EQ(UnknownLocation::instance().source(), "");

  // Columns 3, 4 and 5 of "line7"; column 6 is the exclusive end.
  EXPECT_EQ(span(lines, 7, 3, 7, 6)->locationExactString(), "ne7");
  // The source of a span over lines is the excerpt without gutter, with dots between first and
  // last line.
  EXPECT_EQ(span(lines, 9, 1, 10, 3)->source(), "line9\n...\nline10\n");
  EXPECT_EQ(span(lines, 9, 1, 10, 3)->locationExactString(), "li");
  // Columns that do not fit the text are clamped instead of failing.
  EXPECT_EQ(span(lines, 9, 6, 10, 3)->locationExactString(), "");
  // The end column is cut back to the end of the text, and the line feed belongs to that text.
  EXPECT_EQ(simpleSpan(7, 3, 50)->locationExactString(), "ne7\n");
  // With the start past the end as well, nothing is left.
  EXPECT_EQ(simpleSpan(7, 90, 95)->locationExactString(), "");
}

TEST(CorvLocationTest, ContainmentEqualityAndConversion) {
  Input lines = twelveLines();
  CorvLocationRef outer = span(lines, 2, 1, 4, 1);
  CorvLocationRef inner = span(lines, 3, 1, 3, 3);
  EXPECT_TRUE(outer->contains(outer->startPosition()->index()));
  // Unlike the rendering, containment by index includes the end position.
  EXPECT_TRUE(outer->contains(outer->endPosition()->index()));
  EXPECT_FALSE(outer->contains(outer->endPosition()->index() + 1));
  // Both bounds are inclusive, so a location contains itself.
  EXPECT_TRUE(outer->contains(*outer));
  EXPECT_TRUE(outer->contains(*inner));
  EXPECT_FALSE(inner->contains(*outer));

  // Structural equality across location kinds and across inputs with equal texts.
  CorvLocationRef again = CorvLocation::make(at(twelveLines(), 2, 1), at(lines, 4, 1), ResourceIdentifier("my::Script"));
  EXPECT_TRUE(outer->equals(*again));
  EXPECT_EQ(outer->hashCode(), again->hashCode());
  // A different class with equal positions and resource name is still equal.
  CorvLocationRef extended =
      ExtendedCorvLocation::make(outer->startPosition(), outer->endPosition(), outer->resourceName());
  EXPECT_TRUE(extended->equals(*outer));
  EXPECT_FALSE(outer->equals(*inner));
  // The resource name takes part in equality even when both positions are the very same objects.
  EXPECT_FALSE(outer->equals(*CorvLocation::make(outer->startPosition(), outer->endPosition(), ResourceIdentifier("other"))));
  CorvLocationRef lookalike = CorvLocation::make(UnknownPosition::ref(), UnknownPosition::ref(), ResourceIdentifier("anonymous"));
  EXPECT_TRUE(UnknownLocation::instance().equals(*lookalike));

  CorvLocationRef converted = NoSourceLocation::fromLocation(outer);
  EXPECT_FALSE(converted->equals(*outer));  // the position kinds differ
  EXPECT_EQ(converted->startPosition()->line(), 2);
  EXPECT_EQ(converted->endPosition()->index(), outer->endPosition()->index());
  EXPECT_EQ(converted->resourceName(), outer->resourceName());
  // Converting a location that already has no source hands back the same object instead of a new
  // one.
  EXPECT_EQ(NoSourceLocation::fromLocation(converted).get(), converted.get());
  // A location equal to the unknown one maps to the shared anonymous instance, although it is
  // itself a separate object.
  EXPECT_EQ(NoSourceLocation::fromLocation(lookalike).get(), AnonymousNoSourceLocation::ref().get());
}

TEST(CorvLocationTest, PositionsOrderByIndexAndPrintTheirFields) {
  Input lines = twelveLines();
  PositionRef a = at(lines, 2, 3);
  // Same index as a, but another line and column, to show that ordering looks at the index alone.
  PositionRef b = NoSourcePosition::make(a->index(), 99, 99);
  EXPECT_EQ(a->compare(*b), 0);
  EXPECT_LT(at(lines, 1, 1)->compare(*a), 0);
  EXPECT_EQ(a->toString(), "[index: 8, line: 2, column: 3]");
  EXPECT_EQ(UnknownPosition::instance().toString(), "[index: 0, line: 0, column: 0]");
  EXPECT_EQ(IndexedParserPosition::make(0, lines)->line(), 1);
  // The input has 75 characters (9 lines of 6 and 3 of 7), so index 1000 belongs to no line.
  EXPECT_THROW(IndexedParserPosition::make(1000, lines)->line(), std::out_of_range);
  // Only an indexed position answers asIndexed; equality holds within one kind.
  const SimpleParserPosition::SourceText source;
  const std::vector<PositionRef> positions{IndexedParserPosition::make(8, lines), b,
                                           SimpleParserPosition::make(8, 2, 3, source), UnknownPosition::ref()};
  for (const PositionRef& p : positions) {
    SCOPED_TRACE(p->toString());
    EXPECT_EQ(p->asIndexed(), dynamic_cast<const IndexedParserPosition*>(p.get()));
    // Within this list a position equals only itself; the checks after the loop use fresh objects
    // of the same kind and value.
    for (const PositionRef& q : positions) EXPECT_EQ(p->equals(*q), p.get() == q.get());
  }
  EXPECT_TRUE(positions[0]->equals(*IndexedParserPosition::make(8, lines)));
  EXPECT_TRUE(b->equals(*NoSourcePosition::make(a->index(), 99, 99)));
  EXPECT_TRUE(positions[2]->equals(*SimpleParserPosition::make(8, 2, 3, source)));
  EXPECT_EQ(CorvLocation::leftPad(7, 3), "  7");
  // Text already wider than the requested width is kept whole, sign included.
  EXPECT_EQ(CorvLocation::leftPad(-7, 1), "-7");
  EXPECT_EQ(span(lines, 7, 3, 7, 6)->toString(),
            "CorvLocation([index: 38, line: 7, column: 3],[index: 41, line: 7, column: 6],my::Script)");
}

// A location class outside the list, and one over the indexed marker.
class UnlistedLocation final : public Location {
 public:
  std::string locationString() const override { return "unlisted"; }
};
// Has no kind of its own either, but must still be recognised as an indexed location.
class SomeIndexedLocation final : public IndexedLocation {
 public:
  std::string locationString() const override { return "indexed"; }
};

// The kind tests of locations answer as their classes do: the source locations (a group with a
// group inside), a subclass of the indexed marker (it keeps the marker's kind), a class outside.
TEST(CorvLocationTest, KindTestsAnswerAsTheClassesDo) {
  Input lines = twelveLines();
  const CorvLocationRef plain = span(lines, 2, 1, 2, 3);
  // The unlisted location has to stay last: the check after the loop reads it through back().
  const std::vector<LocationRef> locations{
      plain,
      ExtendedCorvLocation::make(plain->startPosition(), plain->endPosition(), plain->resourceName()),
      UnknownLocation::ref(),
      NoSourceLocation::fromLocation(plain),
      AnonymousNoSourceLocation::ref(),
      SimpleLocation::make("text"),
      makeRef<const SomeIndexedLocation>(),
      makeRef<const UnlistedLocation>(),
  };
  for (const LocationRef& location : locations) {
    const Location* l = location.get();
    SCOPED_TRACE(l->locationString());
    // dynamic_cast serves as the reference, and comparing pointers covers both the match and the
    // null answer.
    EXPECT_EQ(core::dynCast<CorvLocation>(l), dynamic_cast<const CorvLocation*>(l));
    EXPECT_EQ(core::dynCast<NoSourceLocation>(l), dynamic_cast<const NoSourceLocation*>(l));
    EXPECT_EQ(core::dynCast<UnknownLocation>(l), dynamic_cast<const UnknownLocation*>(l));
    EXPECT_EQ(core::dynCast<ExtendedCorvLocation>(l), dynamic_cast<const ExtendedCorvLocation*>(l));
    EXPECT_EQ(core::dynCast<IndexedLocation>(l), dynamic_cast<const IndexedLocation*>(l));
    EXPECT_EQ(core::dynCast<SimpleLocation>(l), dynamic_cast<const SimpleLocation*>(l));
  }
  EXPECT_EQ(locations.back()->classTag(), static_cast<std::uint8_t>(LocationKind::Other));
}

}  // namespace
}  // namespace corvane::parser
