/*
 * Represents a stretch of source text and renders it for messages. A location holds either two
 * position objects or a pair of indices over a shared input, and positioned_ tells which; in the
 * second form positions are made from the indices on request. Rendering goes through
 * startPosition() and endPosition(), so it works for both forms, while comparison and hashing take
 * a shorter way when an input is at hand. The conversions at the end reduce a location to indices,
 * lines and columns without the text.
 */
#include "parser/location/CorvLocation.h"

#include <algorithm>
#include <stdexcept>

#include "core/ObjectBlocks.h"
#include "core/Utf.h"
#include "parser/location/ExcerptWindow.h"

namespace corvane::parser {

namespace {

std::size_t digitCount(std::int32_t n) { return std::to_string(n).size(); }

bool startsWith(const std::string& s, char c) { return !s.empty() && s.front() == c; }
bool endsWith(const std::string& s, char c) { return !s.empty() && s.back() == c; }

// The line an excerpt quotes, around the columns it marks; its line feed is kept.
ExcerptWindow quoted(const std::string& line, std::int32_t column, std::int32_t endColumn) {
  // The line feed is taken off before the window is cut and put back afterwards, so that it
  // neither counts as quoted text nor gets lost in the cut.
  const bool feed = endsWith(line, '\n');
  ExcerptWindow window =
      ExcerptWindow::around(std::string_view(line).substr(0, line.size() - (feed ? 1 : 0)), column, endColumn);
  if (feed) window.text += '\n';
  return window;
}

}  // namespace

const Ref<const SafeStringBasedParserInput> CorvLocation::kNoInput;
// Stops the build when a changed or added field alters the object's size.
static_assert(sizeof(CorvLocation) == 40);

CorvLocation::CorvLocation(PositionRef startPosition, PositionRef endPosition, ResourceIdentifier resourceName)
    : positioned_(true), start_(), end_(), resource_(std::move(resourceName)) {
  // The destructor does not run for an object whose constructor throws, so the two members it
  // would end by hand are ended here. They start out empty and take the arguments only after the
  // check, which keeps this path simple.
  if (!startPosition || !endPosition) {
    start_.~PositionRef();
    end_.~PositionRef();
    throw std::invalid_argument("A location needs a start and an end position");
  }
  start_ = std::move(startPosition);
  end_ = std::move(endPosition);
}

CorvLocation::CorvLocation(Ref<const SafeStringBasedParserInput> input, std::int32_t begin, std::int32_t end,
                           ResourceIdentifier resourceName)
    : input_(std::move(input)), span_{begin, end}, resource_(std::move(resourceName)) {
  // As in the constructor above, the hand-managed member has to be ended before throwing;
  // resource_ is cleaned up by the language.
  if (!input_) {
    input_.~Ref();
    throw std::invalid_argument("A location over an input needs the input");
  }
}

CorvLocation::~CorvLocation() {
  // Only the members of the form chosen at construction are alive. Ending those of the other form
  // would run destructors on objects that were never constructed, so positioned_ must keep its
  // constructed value.
  if (positioned_) {
    start_.~PositionRef();
    end_.~PositionRef();
  } else {
    input_.~Ref();
  }
}

CorvLocationRef CorvLocation::make(PositionRef startPosition, PositionRef endPosition, ResourceIdentifier resourceName) {
  return CorvLocationRef(new CorvLocation(std::move(startPosition), std::move(endPosition), std::move(resourceName)));
}

CorvLocationRef CorvLocation::make(core::ObjectBlocks& blocks, PositionRef startPosition, PositionRef endPosition,
                                   ResourceIdentifier resourceName) {
  return blocks.make<const CorvLocation>(std::move(startPosition), std::move(endPosition), std::move(resourceName));
}

CorvLocationRef CorvLocation::over(Ref<const SafeStringBasedParserInput> input, std::int32_t begin, std::int32_t end,
                                   ResourceIdentifier resourceName) {
  return CorvLocationRef(new CorvLocation(std::move(input), begin, end, std::move(resourceName)));
}

CorvLocationRef CorvLocation::over(core::ObjectBlocks& blocks, Ref<const SafeStringBasedParserInput> input,
                                   std::int32_t begin, std::int32_t end, ResourceIdentifier resourceName) {
  return blocks.make<const CorvLocation>(std::move(input), begin, end, std::move(resourceName));
}

CorvLocationRef CorvLocation::between(const CorvLocation& first, const CorvLocation& last,
                                      ResourceIdentifier resourceName) {
  // Two spans over the same input object join by index without making positions: 3 to 7 and 10 to
  // 15 give 3 to 15. The arguments must be in source order, as nothing here sorts them. The
  // resource name is the caller's, not taken from either location.
  if (first.input() && first.input() == last.input()) {
    return over(first.input(), first.span_.begin, last.span_.end, std::move(resourceName));
  }
  return make(first.startPosition(), last.endPosition(), std::move(resourceName));
}

PositionRef CorvLocation::positionAt(std::int32_t index) const {
  return PositionRef(IndexedParserPosition::make(index, input()));
}

CorvLocationRef CorvLocation::spanOf(std::int32_t begin, std::int32_t end) const {
  return over(input(), begin, end, resource_);
}

PositionRef CorvLocation::startPosition() const { return positioned_ ? start_ : positionAt(span_.begin); }

PositionRef CorvLocation::endPosition() const { return positioned_ ? end_ : positionAt(span_.end); }

std::vector<std::string> CorvLocation::sourceLines() const {
  const PositionRef start = startPosition();
  const PositionRef end = endPosition();
  // Only the first and last lines are returned; lines between them are left out.
  if (start->line() == end->line()) return {start->source()};
  return {start->source(), end->source()};
}

std::string CorvLocation::source() const {
  auto lines = sourceLines();
  return lines.size() == 1 ? lines[0] : lines[0] + "...\n" + lines[1];
}

std::string CorvLocation::leftPad(std::int64_t number, std::size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string CorvLocation::noErrorMarkerLocationString() const {
  const PositionRef start = startPosition();
  const PositionRef end = endPosition();
  const std::int32_t s = start->line();
  // A line below 1 marks a place that is not in any source. This text has no line feeds around it,
  // unlike the excerpts below.
  if (s < 1) return "Unknown location";
  const std::int32_t e = end->line();
  const std::size_t w = std::max(digitCount(s), digitCount(e));
  std::string text = leftPad(s, w) + "| ";
  // A long line is quoted around the span's start (its end on the last line).
  const std::int32_t c1 = start->column();
  if (s == e) {
    text += quoted(start->source(), c1, end->column()).text;
  } else if (static_cast<std::int64_t>(e) == static_cast<std::int64_t>(s) + 1) {
    // Neighbouring lines: the second follows the "..." without a number of its own. The comparison
    // is made in 64 bits so that adding 1 cannot overflow.
    text += quoted(start->source(), c1, c1).text + "...\n" + quoted(end->source(), end->column(), end->column()).text;
  } else {
    text += quoted(start->source(), c1, c1).text;
    text.append(w, ' ');
    text += "|  ...\n";
    text += leftPad(e, w) + "| " + quoted(end->source(), end->column(), end->column()).text;
  }
  // locationString appends its marker row directly to this text, so the excerpt has to end its
  // last line.
  if (!endsWith(text, '\n')) text += '\n';
  if (!startsWith(text, '\n')) text.insert(0, 1, '\n');
  return text;
}

std::string CorvLocation::locationString() const {
  const PositionRef start = startPosition();
  const PositionRef end = endPosition();
  const std::int32_t s = start->line();
  if (s < 1) return "Unknown location";
  std::string text = noErrorMarkerLocationString();
  const std::int32_t e = end->line();
  // Carets are drawn only for a span within one line; a longer span gets the plain excerpt.
  if (start->column() >= 1 && s == e) {
    // Cut with the same arguments as the quoted line in noErrorMarkerLocationString, so the
    // window's shifted columns match the text shown. Using the original columns would misplace the
    // carets on a shortened line.
    const ExcerptWindow window = quoted(start->source(), start->column(), end->column());
    const std::int32_t c1 = window.column;
    const std::size_t w = std::max(digitCount(s), digitCount(e));
    // An empty span still gets one caret.
    const std::int64_t carets = std::max<std::int64_t>(static_cast<std::int64_t>(window.endColumn) - c1, 1);
    text.append(w + static_cast<std::size_t>(c1) + 1, ' ');
    text.append(static_cast<std::size_t>(carets), '^');
  }
  return text;
}

std::string CorvLocation::resourceWithLocation() const {
  const PositionRef start = startPosition();
  return resource_.name() + " (line: " + std::to_string(start->line()) +
         ", column:" + std::to_string(start->column()) + ")";
}

std::string CorvLocation::locationExactString() const {
  // Columns are applied as UTF-16 units, so the text is converted before cutting and converted
  // back afterwards.
  std::u16string text = core::toUtf16(source());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t from = std::clamp<std::int64_t>(static_cast<std::int64_t>(startPosition()->column()) - 1, 0, length);
  // Columns count from 1 and the end is exclusive: 5 to 8 on one line gives offsets 4 to 7, three
  // units. The lower bound is from, so an end before the start yields an empty text instead of a
  // negative length.
  std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(endPosition()->column()) - 1, from, length);
  return core::toUtf8(std::u16string_view(text).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

// The end index counts as inside: a span of 3 to 7 contains 7. Only indices are compared, so both
// overloads make sense only for places in the same input.
bool CorvLocation::contains(std::int32_t index) const { return startIndex() <= index && index <= endIndex(); }

bool CorvLocation::contains(const CorvLocation& other) const {
  return contains(other.startIndex()) && contains(other.endIndex());
}

bool CorvLocation::equals(const CorvLocation& other) const {
  if (this == &other) return true;
  if (!(resource_ == other.resource_)) return false;
  // With two inputs the indices and the input contents decide, and no positions are made. If
  // either side has no input, both are compared through their positions, so locations of different
  // forms can be equal.
  if (input() && other.input()) {
    return span_.begin == other.span_.begin && span_.end == other.span_.end && input_->equals(*other.input_);
  }
  return startPosition()->equals(*other.startPosition()) && endPosition()->equals(*other.endPosition());
}

std::size_t CorvLocation::hashCode() const {
  // Since equals can match locations of different forms, the hash taken from an input and index
  // must agree with the hash of the equal position object. Change both together, or equal
  // locations will land apart in hashed containers.
  const std::size_t start = positioned_ ? start_->hashCode()
                            : input_    ? IndexedParserPosition::hashOf(span_.begin, *input_)
                                        : positionAt(span_.begin)->hashCode();
  const std::size_t end = positioned_ ? end_->hashCode()
                          : input_    ? IndexedParserPosition::hashOf(span_.end, *input_)
                                      : positionAt(span_.end)->hashCode();
  return mixHash(mixHash(mixHash(0xCAFEBABEu, start), end), resource_.hashCode());
}

std::string CorvLocation::toString() const {
  return "CorvLocation(" + startPosition()->toString() + "," + endPosition()->toString() + "," + resource_.name() + ")";
}

CorvLocationRef ExtendedCorvLocation::make(PositionRef startPosition, PositionRef endPosition,
                                           ResourceIdentifier resourceName) {
  return CorvLocationRef(
      new ExtendedCorvLocation(std::move(startPosition), std::move(endPosition), std::move(resourceName)));
}

UnknownLocation::UnknownLocation()
    : CorvLocation(UnknownPosition::ref(), UnknownPosition::ref(), ResourceIdentifier::anonymous()) {}

const UnknownLocation& UnknownLocation::instance() {
  // Made on the first call and not deleted, so references to it remain usable until the program
  // ends.
  static const UnknownLocation* const location = [] {
    auto* l = new UnknownLocation();
    l->makeImmortal();
    return l;
  }();
  return *location;
}

CorvLocationRef NoSourceLocation::make(Ref<const NoSourcePosition> startPosition,
                                       Ref<const NoSourcePosition> endPosition, ResourceIdentifier resourceName) {
  return CorvLocationRef(new NoSourceLocation(std::move(startPosition), std::move(endPosition), std::move(resourceName)));
}

CorvLocationRef NoSourceLocation::make(core::ObjectBlocks& blocks, Ref<const NoSourcePosition> startPosition,
                                       Ref<const NoSourcePosition> endPosition, ResourceIdentifier resourceName) {
  return blocks.make<const NoSourceLocation>(std::move(startPosition), std::move(endPosition), std::move(resourceName));
}

CorvLocationRef NoSourceLocation::fromLocation(const CorvLocationRef& location) {
  if (const auto& input = location->input()) {
    // Over an input (no positions of its own, so never equal to the unknown location): the ends'
    // lines and columns come from the input.
    const auto [startLine, startColumn] = input->getLineAndColumn(location->startIndex());
    const auto [endLine, endColumn] = input->getLineAndColumn(location->endIndex());
    return make(NoSourcePosition::make(location->startIndex(), startLine, startColumn),
                NoSourcePosition::make(location->endIndex(), endLine, endColumn), location->resourceName());
  }
  // Tested before the type check below, so that a location equal to the unknown one becomes the
  // shared anonymous instance.
  if (UnknownLocation::instance().equals(*location)) return AnonymousNoSourceLocation::ref();
  // Already without source, so the same object is returned and not a copy.
  if (core::dynCast<NoSourceLocation>(location.get())) return location;
  const PositionRef s = location->startPosition();
  const PositionRef e = location->endPosition();
  // Only numbers and the resource name are passed on, so the positions made here have no link to
  // the source text.
  return make(NoSourcePosition::make(s->index(), s->line(), s->column()),
              NoSourcePosition::make(e->index(), e->line(), e->column()), location->resourceName());
}

AnonymousNoSourceLocation::AnonymousNoSourceLocation()
    : NoSourceLocation(NoSourcePosition::make(0, 0, 0), NoSourcePosition::make(0, 0, 0),
                       ResourceIdentifier::anonymous()) {}

const AnonymousNoSourceLocation& AnonymousNoSourceLocation::instance() {
  static const AnonymousNoSourceLocation* const location = [] {
    auto* l = new AnonymousNoSourceLocation();
    l->makeImmortal();
    return l;
  }();
  return *location;
}

}  // namespace corvane::parser
