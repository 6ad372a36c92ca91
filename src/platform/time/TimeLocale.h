#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::platform {

// How a text field is written: full ("January"), short ("Jan") or narrow ("J"), in the form
// used inside a date or standing alone.
enum class TextStyle : std::uint8_t { Full, Short, Narrow, FullStandalone, ShortStandalone, NarrowStandalone };

// The fields that have names.
enum class TextField : std::uint8_t { Era, MonthOfYear, DayOfWeek, AmPmOfDay, QuarterOfYear };

// The first day of a week (ISO number, Monday 1) and the fewest days of a first week.
struct WeekDefinition {
  int firstDayOfWeek = 7;
  int minimalDays = 1;
  friend bool operator==(const WeekDefinition&, const WeekDefinition&) = default;
};

namespace detail {
struct LocaleData;
}

// The locale that month and day names, era and am/pm markers, zone names and week rules are
// taken from (through ICU). The neutral locale, used when none is given, has English names and
// weeks that start on Sunday; nothing depends on the process locale. Cheap to copy; the data of
// a locale is built once.
class TimeLocale {
 public:
  static TimeLocale neutral();
  // A BCP 47 language tag ("fr-FR", "en-US"). Subtags from the first ill-formed one on are
  // dropped, so a tag that starts ill-formed ("en_US") gives the neutral locale.
  static TimeLocale forLanguageTag(std::string_view tag);

  // The ICU name ("fr_FR"); empty for the neutral locale.
  const std::string& name() const;
  const WeekDefinition& weeks() const;

  // The name of a field value, or null when the locale has none.
  const std::u16string* text(TextField field, std::int64_t value, TextStyle style) const;
  // The names of a style with their values, longest first, for parsing.
  const std::vector<std::pair<std::u16string, std::int64_t>>& texts(TextField field, TextStyle style) const;

  // The name of a zone (by region id) at an instant; generic names ignore daylight time.
  // Empty when the locale has none.
  std::u16string zoneName(const std::string& regionId, bool daylight, bool full, bool generic,
                          double epochMillis) const;
  // Reads a zone name at pos of text; returns the end position (or a negative value) and the
  // region id read.
  int parseZoneName(std::u16string_view text, int pos, std::string& regionId) const;

  const detail::LocaleData& data() const { return *data_; }

 private:
  explicit TimeLocale(std::shared_ptr<const detail::LocaleData> data) : data_(std::move(data)) {}
  std::shared_ptr<const detail::LocaleData> data_;
};

}  // namespace corvane::platform
