#pragma once

// Literals: the text is read and checked once, when the node is built (a text that is no value
// of its kind is a located compile error), and every execution answers the same value object,
// in every run and thread. The values report the node's place, except null, which has none.
// Only ??? fails, and only when it runs.

#include <cstddef>
#include <string>
#include <string_view>

#include "interpreted/ValueNode.h"
#include "model/values/Value.h"
#include "model/values/math/Number.h"
#include "parser/location/CorvLocation.h"
#include "platform/uri/Uri.h"

namespace corvane::core {
class Arena;
}

namespace corvane::interpreted {

// locateNodeAt for a node `owner` destroys: a location over the input that the syntax tree's arena
// keeps alive is held by `owner` as well (once), and the node stores its span without a count.
void locateNodeHeldBy(parser::CorvLocationCapable& made, const parser::CorvLocationCapable& syntax, core::Arena& owner);

// Where a literal built from text stands: a location, or the syntax node it translates, of which
// the node stores what that node stores (a span: the location object is made only when asked).
class LiteralPlace {
 public:
  LiteralPlace(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  LiteralPlace(parser::CorvLocationRef location) noexcept : location_(std::move(location)) {}  // NOLINT(google-explicit-constructor)
  LiteralPlace(const parser::CorvLocationCapable& syntax) noexcept : syntax_(&syntax) {}  // NOLINT(google-explicit-constructor)
  // The syntax node, for a literal node `owner` destroys (locateNodeHeldBy).
  LiteralPlace(const parser::CorvLocationCapable& syntax, core::Arena& owner) noexcept : syntax_(&syntax), owner_(&owner) {}

 private:
  friend class LiteralValueNode;
  parser::CorvLocationRef location_;
  const parser::CorvLocationCapable* syntax_ = nullptr;
  core::Arena* owner_ = nullptr;
};

// What the literal kinds share: the value built with the node, answered without reading anything.
class LiteralValueNode : public ValueNode {
 public:
  model::ValueRef doExecute(ExecutionContext&) const final { return value_; }
  const model::ValueRef& value() const noexcept { return value_; }
  std::vector<ProductElement> productElements() const override { return {value_}; }

 protected:
  // The parsing constructors store the literal's location first, so that a failure and the
  // values report it.
  explicit LiteralValueNode(LiteralPlace place = nullptr) {
    if (place.owner_) {
      locateNodeHeldBy(*this, *place.syntax_, *place.owner_);
    } else if (place.syntax_) {
      locateAt(*place.syntax_);
    } else if (place.location_) {
      _location(std::move(place.location_));
    }
  }
  model::ValueRef value_;
};

// true / false; the text in any letter case.
class BooleanNode final : public LiteralValueNode {
 public:
  explicit BooleanNode(bool value);
  BooleanNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::BooleanNode> kindStamp_{this};
};

// The engine's one null value, which reports no location.
class NullNode final : public LiteralValueNode {
 public:
  NullNode();
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::NullNode> kindStamp_{this};
};

// A 64-bit integer, else an integer of any size, else an exact decimal ("1.0" is a decimal).
class NumberNode final : public LiteralValueNode {
 public:
  explicit NumberNode(model::Number number);
  // InvalidNumberExpressionException at the location when the text is no number.
  NumberNode(std::string_view text, LiteralPlace place);
  const model::Number& number() const noexcept { return number_; }

 private:
  model::Number number_;
  [[no_unique_address]] NodeKindStamp<NodeKind::NumberNode> kindStamp_{this};
};

// The final text of a string literal (the compiler unescapes it first) or a text of the engine's
// own; other nodes read the text of a string node as the literal's characters.
class StringNode final : public LiteralValueNode {
 public:
  explicit StringNode(std::u16string text);
  explicit StringNode(std::string_view utf8);
  const std::u16string& text() const noexcept { return text_; }

 private:
  std::u16string text_;
  [[no_unique_address]] NodeKindStamp<NodeKind::StringNode> kindStamp_{this};
};

// A regular expression compiled once, without flags; a pattern that does not compile is a
// ParseException at the literal naming the problem and its place in the pattern.
class RegexNode final : public LiteralValueNode {
 public:
  RegexNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::RegexNode> kindStamp_{this};
};

// A URI of the generic syntax; InvalidUriException at the literal when the parser refuses it.
class UriNode final : public LiteralValueNode {
 public:
  UriNode(std::string_view text, LiteralPlace place);
  const platform::Uri& uri() const noexcept { return uri_; }

 private:
  static platform::Uri parse(std::string_view text, const ValueNode& node);
  platform::Uri uri_;
  [[no_unique_address]] NodeKindStamp<NodeKind::UriNode> kindStamp_{this};
};

// The temporal literals: ISO 8601 extended forms read strictly; a text that is not one, or names
// no real date or time, is InvalidDateLiteralException ("'<text>' is not valid") at the literal.
// A date-time has an offset (lenient: +hh, +hh:mm, +hh:mm:ss) and an optional [Region].
class DateTimeNode final : public LiteralValueNode {
 public:
  DateTimeNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::DateTimeNode> kindStamp_{this};
};

// A calendar date, else a week date (2021-W05-3), else an ordinal date (2021-035); an offset
// after the last two is read and dropped.
class LocalDateNode final : public LiteralValueNode {
 public:
  LocalDateNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::LocalDateNode> kindStamp_{this};
};

class LocalDateTimeNode final : public LiteralValueNode {
 public:
  LocalDateTimeNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::LocalDateTimeNode> kindStamp_{this};
};

class LocalTimeNode final : public LiteralValueNode {
 public:
  LocalTimeNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::LocalTimeNode> kindStamp_{this};
};

// A time of day with a strict offset (Z, +hh:mm, +hh:mm:ss).
class TimeNode final : public LiteralValueNode {
 public:
  TimeNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::TimeNode> kindStamp_{this};
};

// A fixed offset, else a zone id after the 28 three-letter aliases (PST is America/Los_Angeles).
class TimeZoneNode final : public LiteralValueNode {
 public:
  TimeZoneNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::TimeZoneNode> kindStamp_{this};
};

// With a "T" a duration (days count 24 hours; years, months and weeks are refused), else a
// period of years, months and days (weeks count seven days).
class PeriodNode final : public LiteralValueNode {
 public:
  PeriodNode(std::string_view text, LiteralPlace place);
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::PeriodNode> kindStamp_{this};
};

// ???: compiles, and fails with NotImplementedYetException at its place when it runs.
class UndefinedExpressionNode final : public ValueNode {
 public:
  explicit UndefinedExpressionNode(parser::CorvLocationRef location = nullptr) {
    if (location) _location(std::move(location));
  }
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::UndefinedExpressionNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
