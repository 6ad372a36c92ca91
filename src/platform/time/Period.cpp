/*
 * Parses, computes, combines and prints calendar periods. The public parsers share one scanner for
 * both character types and differ only in how they report failure: parse throws, tryParse returns
 * empty. Component arithmetic is done with checked 32-bit helpers, and years, months and days are
 * not carried into one another, except that parsed weeks are folded into days.
 */
#include "platform/time/Period.h"

#include "platform/time/Checked.h"
#include "platform/time/LocalDate.h"
#include "platform/time/TextScan.h"
#include "platform/time/TimeError.h"

namespace corvane::platform {
namespace {

// Reads the period form; false when the text does not have it or a count overflows.
template <class Char>
bool scanPeriod(std::basic_string_view<Char> text, Period& out) {
  std::size_t pos = 0;
  bool negate = false;
  // A leading sign applies to each count on top of its own sign: "-P1Y-2M" is -1 year and +2
  // months.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negate = text[pos++] == '-';
  if (pos >= text.size() || (text[pos] != 'P' && text[pos] != 'p')) return false;
  ++pos;
  static constexpr char kDesignators[] = {'Y', 'M', 'W', 'D'};
  std::int64_t values[4] = {0, 0, 0, 0};
  int next = 0;  // index of the first designator still allowed
  bool any = false;
  while (pos < text.size()) {
    std::int64_t value;
    // The 32-bit limits here make the narrowing casts below lossless.
    if (!scan::signedInteger(text, pos, value, INT32_MIN, INT32_MAX)) return false;
    if (pos >= text.size()) return false;
    const char letter = scan::upper(text[pos++]);
    // The search starts after the last designator used, so a repeated or misplaced letter runs to
    // 4 and is refused: in "P1D2Y", D leaves nothing allowed for Y.
    int index = next;
    while (index < 4 && kDesignators[index] != letter) ++index;
    if (index == 4) return false;
    values[index] = value;
    next = index + 1;
    any = true;
  }
  // A bare "P" carries no count and is not a period.
  if (!any) return false;
  try {
    const std::int32_t sign = negate ? -1 : 1;
    const std::int32_t years = checked::mulInt(static_cast<std::int32_t>(values[0]), sign);
    const std::int32_t months = checked::mulInt(static_cast<std::int32_t>(values[1]), sign);
    const std::int32_t weeks = checked::mulInt(static_cast<std::int32_t>(values[2]), sign);
    const std::int32_t days = checked::mulInt(static_cast<std::int32_t>(values[3]), sign);
    // Weeks become days here, so "P1W3D" is 10 days. Negation, the product and the sum can each
    // overflow, for example in "-P-2147483648D"; out is then left unassigned.
    out = Period(years, months, checked::addInt(days, checked::mulInt(weeks, 7)));
  } catch (const DateTimeArithmeticError&) {
    return false;
  }
  return true;
}

template <class Char>
Period parsePeriodOrThrow(std::basic_string_view<Char> text) {
  Period result;
  if (!scanPeriod(text, result)) {
    throw DateTimeParseError("Text cannot be parsed to a Period", scan::toUtf8(text), 0);
  }
  return result;
}

}  // namespace

Period Period::parse(std::string_view text) { return parsePeriodOrThrow(text); }
Period Period::parse(std::u16string_view text) { return parsePeriodOrThrow(text); }

std::optional<Period> Period::tryParse(std::string_view text) noexcept {
  Period p;
  return scanPeriod(text, p) ? std::optional<Period>(p) : std::nullopt;
}

std::optional<Period> Period::tryParse(std::u16string_view text) noexcept {
  Period p;
  return scanPeriod(text, p) ? std::optional<Period>(p) : std::nullopt;
}

Period Period::between(const LocalDate& start, const LocalDate& end) {
  std::int64_t totalMonths = end.prolepticMonth() - start.prolepticMonth();
  std::int64_t days = end.dayOfMonth() - start.dayOfMonth();
  // Months and days must not have opposite signs. From 2024-01-31 to 2024-03-01 the raw difference
  // is 2 months and -30 days; stepping back to 1 month reaches 2024-02-29, which leaves 1 day.
  if (totalMonths > 0 && days < 0) {
    --totalMonths;
    days = end.toEpochDay() - start.plusMonths(totalMonths).toEpochDay();
  } else if (totalMonths < 0 && days > 0) {
    // The backward case borrows the length of the end month: from 2024-03-01 to 2024-01-31, -2
    // months and 30 days become -1 month and -1 day.
    ++totalMonths;
    days -= end.lengthOfMonth();
  }
  return Period(checked::toInt(totalMonths / 12), static_cast<std::int32_t>(totalMonths % 12),
                static_cast<std::int32_t>(days));
}

Period Period::negated() const {
  // Checked multiplication is needed because the smallest 32-bit count cannot be negated.
  return Period(checked::mulInt(years_, -1), checked::mulInt(months_, -1), checked::mulInt(days_, -1));
}

Period Period::plus(const Period& other) const {
  return Period(checked::addInt(years_, other.years_), checked::addInt(months_, other.months_),
                checked::addInt(days_, other.days_));
}

std::int64_t Period::get(TemporalUnit unit) const {
  switch (unit) {
    case TemporalUnit::Years: return years_;
    case TemporalUnit::Months: return months_;
    case TemporalUnit::Days: return days_;
    default: throwUnsupportedUnit(unit);
  }
}

std::int32_t Period::hashCode() const {
  auto rotl = [](std::int32_t v, int n) {
    const auto u = static_cast<std::uint32_t>(v);
    return (u << n) | (u >> (32 - n));
  };
  // The rotations keep equal counts in different components apart: one year hashes to 1, one month
  // to 256, one day to 65,536. The sum is unsigned so that it may wrap.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(years_) + rotl(months_, 8) + rotl(days_, 16));
}

std::string Period::toString() const {
  // Without this case a zero period would print as "P", which the scanner refuses.
  if (isZero()) return "P0D";
  std::string out = "P";
  if (years_ != 0) out += std::to_string(years_) + 'Y';
  if (months_ != 0) out += std::to_string(months_) + 'M';
  if (days_ != 0) out += std::to_string(days_) + 'D';
  return out;
}

}  // namespace corvane::platform
