#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/TemporalField.h"

namespace corvane::platform {

class LocalDate;

// A date-based amount of time: years, months and days, each a signed 32-bit count held as given
// (never normalised). Immutable.
class Period {
 public:
  constexpr Period() = default;
  constexpr Period(std::int32_t years, std::int32_t months, std::int32_t days)
      : years_(years), months_(months), days_(days) {}

  static constexpr Period ofDays(std::int32_t days) { return Period(0, 0, days); }
  static constexpr Period zero() { return Period(); }

  // ISO 8601 period text: optional sign, "P", then at least one of nY, nM, nW, nD in this order,
  // each count optionally signed; letters in any case; a week is seven days. Throws
  // DateTimeParseError ("Text cannot be parsed to a Period").
  static Period parse(std::string_view text);
  static Period parse(std::u16string_view text);
  static std::optional<Period> tryParse(std::string_view text) noexcept;
  static std::optional<Period> tryParse(std::u16string_view text) noexcept;

  // The calendar period from start (counted) to end (not counted).
  static Period between(const LocalDate& start, const LocalDate& end);

  std::int32_t years() const { return years_; }
  std::int32_t months() const { return months_; }
  std::int32_t days() const { return days_; }
  std::int64_t toTotalMonths() const { return std::int64_t{years_} * 12 + months_; }
  bool isZero() const { return years_ == 0 && months_ == 0 && days_ == 0; }
  bool isNegative() const { return years_ < 0 || months_ < 0 || days_ < 0; }

  Period negated() const;
  Period plus(const Period& other) const;

  // Years, Months or Days; any other unit throws UnsupportedTemporalError.
  std::int64_t get(TemporalUnit unit) const;

  friend bool operator==(const Period&, const Period&) = default;
  std::int32_t hashCode() const;

  // "P1Y2M3D", zero components left out; "P0D" when zero.
  std::string toString() const;

 private:
  std::int32_t years_ = 0;
  std::int32_t months_ = 0;
  std::int32_t days_ = 0;
};

}  // namespace corvane::platform
