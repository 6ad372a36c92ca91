/*
 * Builds literal nodes by parsing their text in the constructor and wrapping the result in a value
 * object that the shared base class hands out on execution. The base constructor stores the place
 * first, because the parsing that follows needs it for its errors and the value takes its location
 * provider from the node. Parser errors from the platform and number code are rethrown here as
 * exceptions that carry the literal's location and text. The expression that stands for missing
 * code is the exception: it has no value and throws when executed.
 */
#include "interpreted/node/structure/LiteralNodes.h"

#include <optional>

#include "core/Arena.h"
#include "core/Casting.h"
#include "core/Utf.h"
#include "core/exception/ValueContentExceptions.h"
#include "interpreted/binary/LazyPositions.h"
#include "interpreted/exception/InterpreterExceptions.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "model/values/TemporalValues.h"
#include "model/values/TypeValue.h"
#include "parser/exception/ParseException.h"
#include "platform/math/MathErrors.h"
#include "platform/regex/Regex.h"
#include "platform/time/Duration.h"
#include "platform/time/IsoText.h"
#include "platform/time/Period.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

// The parsed temporal, or the invalid-literal failure at the node's place.
template <class T>
T temporalOrFail(std::optional<T> parsed, std::string_view text, const ValueNode& node) {
  // An empty optional is the parser's only sign of failure, so it must be tested before the
  // dereference below. The parameter is a copy or a moved temporary, which is why its content can
  // be moved out.
  if (!parsed) throw parser::InvalidDateLiteralException(node.location(), std::string(text));
  return std::move(*parsed);
}

// Folds only the ASCII letters A to Z and only in the first argument, so the second must already
// be in lower case. For 'T' the sum is 84 - 65 + 97 = 116, which is 't'; "TRUE" thus equals
// "true", while "true " fails on its length.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// A node with a record of its own (a marked one) that stores a span is read as one without: the
// span's location is the one over the input, whether the record counts it or not.
void locateNodeHeldBy(parser::CorvLocationCapable& made, const parser::CorvLocationCapable& syntax, core::Arena& owner) {
  // Stays null when the syntax node stores no location or has no span to share; both cases end in
  // the plain locateNodeAt.
  const parser::CorvLocation* borrowed = nullptr;
  if (syntax.hasStoredLocation()) {
    borrowed = syntax._borrowedLocation();
    if (borrowed == nullptr) borrowed = syntax._spanOver();
  }
  // A span is shared only when its location has an input or is a lazy one. Other locations go
  // through locateNodeAt, and the arena is not asked to hold anything.
  if (borrowed == nullptr || (!borrowed->input() && !core::isa<LazyCorvLocation>(borrowed))) {
    locateNodeAt(made, syntax);
    return;
  }
  // The span stored next does not count its reference, so the arena has to hold the location
  // first. Without this the node could point to a destroyed location once the syntax tree is gone.
  owner.hold(*borrowed);
  made._locationSpanBorrowed(*borrowed, syntax._storedStartIndex(), syntax._storedEndIndex());
}

BooleanNode::BooleanNode(bool value) { value_ = model::BooleanValue::apply(value, locationProvider()); }

BooleanNode::BooleanNode(std::string_view text, LiteralPlace place) : LiteralValueNode(std::move(place)) {
  // After this check the text is one of the two words, so the single comparison with "true" below
  // decides the value and a mismatch can only mean false.
  if (!equalsIgnoringCase(text, "true") && !equalsIgnoringCase(text, "false")) {
    throw parser::ParseException("Invalid boolean literal `" + std::string(text) + "`", this->location());
  }
  value_ = model::BooleanValue::apply(equalsIgnoringCase(text, "true"), locationProvider());
}

// The shared null instance takes no location provider, unlike the values built by the other
// constructors here.
NullNode::NullNode() { value_ = model::NullValue::instance(); }

NumberNode::NumberNode(model::Number number) : number_(std::move(number)) {
  value_ = model::NumberValue::apply(number_, locationProvider());
}

NumberNode::NumberNode(std::string_view text, LiteralPlace place) : LiteralValueNode(std::move(place)) {
  try {
    // The member is assigned inside the try block rather than in the initializer list, so that a
    // parse error can be caught and rethrown with the location and the offending text.
    number_ = model::Number::parse(text);
  } catch (const platform::NumberFormatError& error) {
    throw core::InvalidNumberExpressionException(this->location(), std::string(text), error.what());
  }
  value_ = model::NumberValue::apply(number_, locationProvider());
}

StringNode::StringNode(std::u16string text) : text_(std::move(text)) {
  value_ = model::StringValue::apply(text_, locationProvider());
}

// Converts to UTF-16 and delegates, so that the text member and the value are made in one place
// for both constructors.
StringNode::StringNode(std::string_view utf8) : StringNode(core::toUtf16(utf8)) {}

RegexNode::RegexNode(std::string_view text, LiteralPlace place) : LiteralValueNode(std::move(place)) {
  try {
    // Compilation happens once here; a pattern with a syntax error leaves through the handler, and
    // no node comes into being.
    value_ = makeRef<const model::RegexValue>(platform::Regex::compile(core::toUtf16(text)), locationProvider());
  } catch (const platform::RegexSyntaxError& error) {
    throw parser::ParseException("Invalid regular expression `" + std::string(text) + "`: " + error.what(),
                                 this->location());
  }
}

// A static helper because it runs in the initializer list, before the URI member exists. It may
// ask the node for its location, since the base part is already complete by then.
platform::Uri UriNode::parse(std::string_view text, const ValueNode& node) {
  try {
    return platform::Uri::parse(core::toUtf16(text));
  } catch (const platform::UriSyntaxError& error) {
    throw InvalidUriException(std::string(text), error.what(), node.location());
  }
}

UriNode::UriNode(std::string_view text, LiteralPlace place)
    : LiteralValueNode(std::move(place)), uri_(parse(text, *this)) {
  value_ = makeRef<const model::UriValue>(uri_, locationProvider());
}

DateTimeNode::DateTimeNode(std::string_view text, LiteralPlace place)
    : LiteralValueNode(std::move(place)) {
  value_ = makeRef<const model::DateTimeValue>(
      temporalOrFail(platform::iso::tryParseZonedDateTime(text), text, *this), locationProvider());
}

LocalDateNode::LocalDateNode(std::string_view text, LiteralPlace place)
    : LiteralValueNode(std::move(place)) {
  std::optional<platform::LocalDate> date = platform::iso::tryParseLocalDate(text);
  // Each further form is tried only when the previous one refused the text, and the error is
  // raised after all three have. "2021-W05-3" is taken by the second parser as 3 February 2021,
  // and "2021-035" by the third as 4 February 2021 (31 days of January plus 4).
  if (!date) date = platform::iso::tryParseWeekDate(text);
  if (!date) date = platform::iso::tryParseOrdinalDate(text);
  value_ = makeRef<const model::LocalDateValue>(temporalOrFail(date, text, *this), locationProvider());
}

LocalDateTimeNode::LocalDateTimeNode(std::string_view text, LiteralPlace place)
    : LiteralValueNode(std::move(place)) {
  value_ = makeRef<const model::LocalDateTimeValue>(
      temporalOrFail(platform::iso::tryParseLocalDateTime(text), text, *this), locationProvider());
}

LocalTimeNode::LocalTimeNode(std::string_view text, LiteralPlace place)
    : LiteralValueNode(std::move(place)) {
  value_ = makeRef<const model::LocalTimeValue>(
      temporalOrFail(platform::iso::tryParseLocalTime(text), text, *this), locationProvider());
}

TimeNode::TimeNode(std::string_view text, LiteralPlace place) : LiteralValueNode(std::move(place)) {
  value_ = makeRef<const model::TimeValue>(temporalOrFail(platform::iso::tryParseOffsetTime(text), text, *this),
                                           locationProvider());
}

TimeZoneNode::TimeZoneNode(std::string_view text, LiteralPlace place)
    : LiteralValueNode(std::move(place)) {
  value_ = model::TimeZoneValue::apply(core::toUtf16(text), locationProvider());
}

PeriodNode::PeriodNode(std::string_view text, LiteralPlace place) : LiteralValueNode(std::move(place)) {
  // The capital T, which introduces the time part in ISO 8601, selects the parser: "PT5M" is a
  // duration of five minutes, "P5M" a period of five months. The two results have different types,
  // but both end up in a PeriodValue.
  if (text.find('T') != std::string_view::npos) {
    value_ = makeRef<const model::PeriodValue>(temporalOrFail(platform::Duration::tryParse(text), text, *this),
                                               locationProvider());
  } else {
    value_ = makeRef<const model::PeriodValue>(temporalOrFail(platform::Period::tryParse(text), text, *this),
                                               locationProvider());
  }
}

model::ValueRef UndefinedExpressionNode::doExecute(ExecutionContext&) const {
  throw runtime::NotImplementedYetException(location());
}

}  // namespace corvane::interpreted
