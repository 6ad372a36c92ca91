#include "parser/location/CorvLocation.h"

#include <algorithm>
#include <stdexcept>

#include "core/Utf.h"

namespace corvane::parser {

namespace {

std::size_t digitCount(std::int32_t n) { return std::to_string(n).size(); }

bool startsWith(const std::string& s, char c) { return !s.empty() && s.front() == c; }
bool endsWith(const std::string& s, char c) { return !s.empty() && s.back() == c; }

}  // namespace

CorvLocation::CorvLocation(PositionRef startPosition, PositionRef endPosition, ResourceIdentifier resourceName)
    : start_(std::move(startPosition)), end_(std::move(endPosition)), resource_(std::move(resourceName)) {
  if (!start_ || !end_) throw std::invalid_argument("A location needs a start and an end position");
}

CorvLocationRef CorvLocation::make(PositionRef startPosition, PositionRef endPosition, ResourceIdentifier resourceName) {
  return CorvLocationRef(new CorvLocation(std::move(startPosition), std::move(endPosition), std::move(resourceName)));
}

std::vector<std::string> CorvLocation::sourceLines() const {
  if (start_->line() == end_->line()) return {start_->source()};
  return {start_->source(), end_->source()};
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
  const std::int32_t s = start_->line();
  if (s < 1) return "Unknown location";
  const std::int32_t e = end_->line();
  const std::size_t w = std::max(digitCount(s), digitCount(e));
  std::string text = leftPad(s, w) + "| ";
  if (static_cast<std::int64_t>(e) <= static_cast<std::int64_t>(s) + 1) {
    text += source();
  } else {
    text += start_->source();
    text.append(w, ' ');
    text += "|  ...\n";
    text += leftPad(e, w) + "| " + end_->source();
  }
  if (!endsWith(text, '\n')) text += '\n';
  if (!startsWith(text, '\n')) text.insert(0, 1, '\n');
  return text;
}

std::string CorvLocation::locationString() const {
  const std::int32_t s = start_->line();
  if (s < 1) return "Unknown location";
  std::string text = noErrorMarkerLocationString();
  const std::int32_t e = end_->line();
  const std::int32_t c1 = start_->column();
  if (c1 >= 1 && s == e) {
    const std::size_t w = std::max(digitCount(s), digitCount(e));
    const std::int64_t carets = std::max<std::int64_t>(static_cast<std::int64_t>(end_->column()) - c1, 1);
    text.append(w + static_cast<std::size_t>(c1) + 1, ' ');
    text.append(static_cast<std::size_t>(carets), '^');
  }
  return text;
}

std::string CorvLocation::resourceWithLocation() const {
  return resource_.name() + " (line: " + std::to_string(start_->line()) +
         ", column:" + std::to_string(start_->column()) + ")";
}

std::string CorvLocation::locationExactString() const {
  std::u16string text = core::toUtf16(source());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t from = std::clamp<std::int64_t>(static_cast<std::int64_t>(start_->column()) - 1, 0, length);
  std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(end_->column()) - 1, from, length);
  return core::toUtf8(std::u16string_view(text).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

bool CorvLocation::contains(std::int32_t index) const {
  return start_->index() <= index && index <= end_->index();
}

bool CorvLocation::contains(const CorvLocation& other) const {
  return contains(other.start_->index()) && contains(other.end_->index());
}

bool CorvLocation::equals(const CorvLocation& other) const {
  if (this == &other) return true;
  return start_->equals(*other.start_) && end_->equals(*other.end_) && resource_ == other.resource_;
}

std::size_t CorvLocation::hashCode() const {
  return mixHash(mixHash(mixHash(0xCAFEBABEu, start_->hashCode()), end_->hashCode()), resource_.hashCode());
}

std::string CorvLocation::toString() const {
  return "CorvLocation(" + start_->toString() + "," + end_->toString() + "," + resource_.name() + ")";
}

CorvLocationRef ExtendedCorvLocation::make(PositionRef startPosition, PositionRef endPosition,
                                           ResourceIdentifier resourceName) {
  return CorvLocationRef(
      new ExtendedCorvLocation(std::move(startPosition), std::move(endPosition), std::move(resourceName)));
}

UnknownLocation::UnknownLocation()
    : CorvLocation(UnknownPosition::ref(), UnknownPosition::ref(), ResourceIdentifier::anonymous()) {}

const UnknownLocation& UnknownLocation::instance() {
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

CorvLocationRef NoSourceLocation::fromLocation(const CorvLocationRef& location) {
  if (UnknownLocation::instance().equals(*location)) return AnonymousNoSourceLocation::ref();
  if (dynamic_cast<const NoSourceLocation*>(location.get())) return location;
  const Position& s = *location->startPosition();
  const Position& e = *location->endPosition();
  return make(NoSourcePosition::make(s.index(), s.line(), s.column()),
              NoSourcePosition::make(e.index(), e.line(), e.column()), location->resourceName());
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
