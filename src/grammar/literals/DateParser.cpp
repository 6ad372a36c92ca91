/*
 * Turns a temporal text into a value of the platform's time layer in two stages. First the
 * temporal rules run over a DateScan, where ScanBuilders leave one TemporalText on the value
 * stack: the form found and the span it covers. Then toValue hands that span to the time layer's
 * reader for the form. A refusal by the rules is worded by describe, one by the time layer keeps
 * that layer's own words. The spans point into the scan's text, so the scan has to live until the
 * value is made.
 */
#include "grammar/literals/DateParser.h"

#include <cstdint>
#include <utility>

#include "core/Utf.h"
#include "grammar/Harness.h"
#include "grammar/literals/TemporalRules.h"
#include "platform/time/IsoText.h"
#include "platform/time/TimeError.h"
#include "platform/time/ZoneOffset.h"

namespace corvane::grammar {

namespace {

// The form the rules found and its text (a view into the parsed text: nothing is copied).
enum class TemporalKind : std::uint8_t { LocalDate, LocalDateTime, DateTime, LocalTime, Time, TimeZone, Period };
struct TemporalText {
  TemporalKind kind;
  std::string_view text;
};
using DateValue = std::variant<std::monostate, std::string_view, TemporalText>;

// A base of DateScan, listed before ParseContext: bases are built in that order, so the text and
// its offset table exist when ParseContext is given them. The member order matters too, as
// datePositions is built from dateText.
struct DateSource {
  explicit DateSource(std::string_view text) : dateText(SourceText::fromUtf8(text)), datePositions(dateText.text()) {}
  SourceText dateText;
  Utf16OffsetTable datePositions;
};

// The parse state of one text.
class DateScan final : private DateSource, public ParseContext<DateValue> {
 public:
  explicit DateScan(std::string_view text) : DateSource(text), ParseContext(dateText, datePositions) {}
};

std::string_view textOf(const DateValue& value) {
  const auto* text = std::get_if<std::string_view>(&value);
  if (!text) throw GrammarDefect("expected a text on the value stack");
  return *text;
}
bool absentPart(const DateValue& value) { return std::holds_alternative<std::monostate>(value); }

// The parts of a form stand next to each other in the text.
std::string_view across(std::string_view first, std::string_view last) {
  // Both views must lie in one buffer, `last` after `first`. With "2024-01-02" at offset 0 and
  // "T10:00" at 10, the length is 10 + 6 - 0 = 16.
  return {first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data())};
}

// Takes the place that TemporalBuilders has for scripts: the same rule templates use these names,
// but get spans instead of syntax nodes.
struct ScanBuilders {
  static void pushText(DateScan& scan, const Matched& m) { scan.values().push(m.text); }
  static DateValue absent(DateScan&) { return {}; }
  static DateValue createDateTimeNodeWithOptionalTimeZone(DateScan&, DateValue date, DateValue time, DateValue zone) {
    const std::string_view dateText = textOf(date);
    if (absentPart(time)) {
      if (!absentPart(zone)) throw GrammarDefect("a zone after a date without a time of day");
      return TemporalText{TemporalKind::LocalDate, dateText};
    }
    if (absentPart(zone)) return TemporalText{TemporalKind::LocalDateTime, across(dateText, textOf(time))};
    // The span from date to zone takes in the time between them, so the time's own text is not
    // needed.
    return TemporalText{TemporalKind::DateTime, across(dateText, textOf(zone))};
  }
  static DateValue createTimeNodeWithOptionalTimeZone(DateScan&, DateValue time, DateValue zone) {
    if (absentPart(zone)) return TemporalText{TemporalKind::LocalTime, textOf(time)};
    return TemporalText{TemporalKind::Time, across(textOf(time), textOf(zone))};
  }
  static DateValue createTimeZoneNode(DateScan&, DateValue text) { return TemporalText{TemporalKind::TimeZone, textOf(text)}; }
  static DateValue createPeriodNode(DateScan&, DateValue text) { return TemporalText{TemporalKind::Period, textOf(text)}; }
};

struct wholeText : pegtl::seq<anyDateExpressionOf<ScanBuilders>, pegtl::eof> {};

TemporalValue toValue(const TemporalText& form) {
  namespace iso = platform::iso;
  const std::string_view text = form.text;
  switch (form.kind) {
    case TemporalKind::LocalDate:
      // A calendar date, else a week date, else a day of the year.
      if (auto date = iso::tryParseLocalDate(text)) return *date;
      if (auto date = iso::tryParseWeekDate(text)) return *date;
      // There is no fallback after this one: when no reading fits, its error is the one reported.
      return iso::parseOrdinalDate(text);
    case TemporalKind::LocalDateTime:
      return iso::parseLocalDateTime(text);
    case TemporalKind::DateTime:
      return iso::parseZonedDateTime(text);
    case TemporalKind::LocalTime:
      return iso::parseLocalTime(text);
    case TemporalKind::Time:
      return iso::parseOffsetTime(text);
    case TemporalKind::TimeZone:
      return platform::ZoneId(platform::ZoneOffset::parse(text));
    case TemporalKind::Period:
      // PT5M and P1DT2H hold a "T" and go to Duration, P1D goes to Period.
      if (text.find('T') != std::string_view::npos) return platform::Duration::parse(text);
      return platform::Period::parse(text);
  }
  throw GrammarDefect("unknown temporal form");
}

// The characters of the text, with line ends, tabs and other controls escaped.
std::string escaped(std::string_view text) {
  std::string out;
  // decodeUtf8 moves `at` past the character it reads; the loop has no other step.
  for (std::size_t at = 0; at < text.size();) {
    const std::string quoted = detail::quoteChar(core::decodeUtf8(text, at), '\'');
    out.append(quoted, 1, quoted.size() - 2);
  }
  return out;
}

std::string joinedAlternatives(const std::vector<std::string>& items) {
  if (items.empty()) return "???";
  std::string out = items.front();
  for (std::size_t i = 1; i < items.size(); ++i) {
    out += i + 1 == items.size() ? " or " : ", ";
    out += items[i];
  }
  return out;
}

// "Invalid input 'x', expected A, B or C (line 1, column 5)"; a range failure gives its own text.
std::string describe(const ParseFailure& failure, std::string_view text) {
  std::string out;
  switch (failure.kind) {
    case FailureKind::Fatal:
      out = joinedAlternatives(failure.expected);
      break;
    case FailureKind::TooDeep:
      out = failure.message;
      break;
    case FailureKind::Syntax: {
      const std::size_t begin = failure.position.byteOffset;
      if (begin >= text.size()) {
        out = "Unexpected end of input";
      } else {
        // `principal` is where the last offending character starts, so decoding moves `end` past
        // it. With begin and principal both 4 and an ASCII character there, `end` becomes 5 and
        // one character is quoted.
        std::size_t end = failure.principal.byteOffset;
        if (end < text.size()) core::decodeUtf8(text, end);
        const std::string_view offending = text.substr(begin, end - begin);
        std::size_t first = 0;
        core::decodeUtf8(offending, first);
        // A single character gets single quotes, a longer run double quotes. Decoding decides
        // this, since a byte count would take "é" for two characters.
        const char quote = first == offending.size() ? '\'' : '"';
        out = "Invalid input ";
        out.append(1, quote).append(escaped(offending)).append(1, quote);
      }
      out += ", expected " + joinedAlternatives(failure.expected);
      break;
    }
  }
  out += " (line " + std::to_string(failure.position.line) + ", column " + std::to_string(failure.position.column) + ")";
  return out;
}

}  // namespace

DateParseResult DateParser::parse(std::string_view text) {
  DateScan scan(text);
  DateParseResult result;
  if (std::optional<ParseFailure> failure = grammar::parse<wholeText>(scan)) {
    // describe has to run before the failure is moved into the result.
    result.error = describe(*failure, scan.text());
    result.parseFailure = std::move(failure);
    return result;
  }
  const auto* form = std::get_if<TemporalText>(&scan.values().top());
  if (!form) throw GrammarDefect("the temporal rules left no form");
  // A refusal by the time layer becomes an error text with parseFailure left empty. A
  // GrammarDefect means that rules and builders disagree, and it goes on to the caller.
  try {
    result.value = toValue(*form);
  } catch (const platform::DateTimeError& error) {
    result.error = error.what();
  }
  return result;
}

// The byteOffset of a kept failure counts bytes of the UTF-8 conversion, not UTF-16 units of the
// argument.
DateParseResult DateParser::parse(std::u16string_view text) { return parse(core::toUtf8(text)); }

}  // namespace corvane::grammar
