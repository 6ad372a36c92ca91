/*
 * Turns ICU locale data into tables that copies of a TimeLocale share. A language tag is cut to
 * its well-formed part, made into an ICU locale and looked up in a locked cache; on a miss, build
 * fills the name tables and the week rule, which are only read from then on. Zone names and the
 * zone parser are created on the first zone call instead, behind a once flag, and the parser runs
 * under a lock of its own. The neutral data sits outside the cache in a single object.
 */
#include "platform/time/TimeLocale.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>
#include <unicode/tznames.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>

namespace corvane::platform {
namespace detail {

// Both directions of one set of names: byValue answers value to name, forParsing name to value.
// forParsing is derived from byValue, so it has to be rebuilt after a change there.
struct TextTable {
  std::int64_t first = 0;                                           // value of byValue[0]
  std::vector<std::u16string> byValue;                              // empty entries: no name
  std::vector<std::pair<std::u16string, std::int64_t>> forParsing;  // longest first
};

// Shared between threads as const once built, so what is filled or locked later has to be mutable.
struct LocaleData {
  std::string name;
  // The locale zone names are taken from; it is English when ICU has no names for the requested
  // language, while name keeps the requested one.
  icu::Locale locale;
  WeekDefinition weeks;
  std::array<std::array<TextTable, 6>, 5> tables;  // [field][style]

  // Guards the creation of zoneNames and zoneFormat. Either can stay null afterwards if ICU fails,
  // and creation is not tried again.
  mutable std::once_flag zoneNamesOnce;
  mutable std::unique_ptr<icu::TimeZoneNames> zoneNames;
  mutable std::unique_ptr<icu::TimeZoneFormat> zoneFormat;
  mutable std::mutex zoneFormatLock;  // TimeZoneFormat::parse is not documented as thread-safe

  // The enum values are the indexes, so the order of TextField and TextStyle fixes the layout that
  // build fills with literal numbers.
  const TextTable& table(TextField f, TextStyle s) const {
    return tables[static_cast<std::size_t>(f)][static_cast<std::size_t>(s)];
  }
};

}  // namespace detail

namespace {

using detail::LocaleData;
using detail::TextTable;

std::u16string toU16(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

// Copies n names from names[from] on, so that byValue[i] belongs to the value first + i. A null
// array, an index past count or a bogus string leaves the entry empty, which text() reports as
// null.
void fill(TextTable& table, std::int64_t first, const icu::UnicodeString* names, std::int32_t count, std::int32_t from,
          std::int32_t n) {
  table.first = first;
  table.byValue.assign(static_cast<std::size_t>(n), std::u16string());
  for (std::int32_t i = 0; i < n; ++i) {
    if (names != nullptr && from + i < count && !names[from + i].isBogus()) table.byValue[i] = toU16(names[from + i]);
  }
}

void sortForParsing(TextTable& table) {
  // A name given to two values reads as the later one.
  std::map<std::u16string, std::int64_t> unique;
  // English narrow months show the effect: "J" stands for 1, 6 and 7 and is read as 7.
  for (std::size_t i = 0; i < table.byValue.size(); ++i) {
    if (!table.byValue[i].empty()) unique[table.byValue[i]] = table.first + static_cast<std::int64_t>(i);
  }
  table.forParsing.assign(unique.begin(), unique.end());
  // A name has to come before any shorter name that is its prefix, or a scan that takes the first
  // match would stop too early. Equal lengths keep the sorted order of the map.
  std::stable_sort(table.forParsing.begin(), table.forParsing.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

icu::DateFormatSymbols::DtWidthType width(TextStyle s) {
  switch (s) {
    case TextStyle::Full:
    case TextStyle::FullStandalone: return icu::DateFormatSymbols::WIDE;
    case TextStyle::Short:
    case TextStyle::ShortStandalone: return icu::DateFormatSymbols::ABBREVIATED;
    default: return icu::DateFormatSymbols::NARROW;
  }
}

// Relies on the three standalone styles being last in the enum.
icu::DateFormatSymbols::DtContextType context(TextStyle s) {
  return s >= TextStyle::FullStandalone ? icu::DateFormatSymbols::STANDALONE : icu::DateFormatSymbols::FORMAT;
}

// Never returns null. If ICU fails for the requested locale, English symbols are tried; if those
// fail too, the tables stay empty and lookups find no name.
std::shared_ptr<LocaleData> build(const icu::Locale& requested, bool neutral) {
  auto data = std::make_shared<LocaleData>();
  data->name = neutral ? std::string() : std::string(requested.getName());
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale textLocale = neutral ? icu::Locale::getEnglish() : requested;
  auto symbols = std::make_unique<icu::DateFormatSymbols>(textLocale, status);
  if (U_SUCCESS(status) && !neutral) {
    // A language ICU has no names for falls back to the English names, not to the root ones.
    UErrorCode s2 = U_ZERO_ERROR;
    // The actual locale is the one whose data ICU ended up using, so an empty language or "root"
    // here means the requested language had none.
    const icu::Locale actual = symbols->getLocale(ULOC_ACTUAL_LOCALE, s2);
    if (U_SUCCESS(s2) && (actual.getLanguage()[0] == '\0' || std::string_view(actual.getName()) == "root")) {
      textLocale = icu::Locale::getEnglish();
      status = U_ZERO_ERROR;
      symbols = std::make_unique<icu::DateFormatSymbols>(textLocale, status);
    }
  }
  data->locale = textLocale;
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    symbols = std::make_unique<icu::DateFormatSymbols>(icu::Locale::getEnglish(), status);
  }
  if (U_SUCCESS(status)) {
    for (int s = 0; s < 6; ++s) {
      const auto style = static_cast<TextStyle>(s);
      std::int32_t count = 0;
      const icu::UnicodeString* months = symbols->getMonths(count, context(style), width(style));
      fill(data->tables[1][s], 1, months, count, 0, 12);
      // ICU lists the days from Sunday (index 1); ISO numbers them from Monday.
      const icu::UnicodeString* days = symbols->getWeekdays(count, context(style), width(style));
      TextTable& dayTable = data->tables[2][s];
      // Slots 0 to 5 take names[2] to names[7], Monday to Saturday. Slot 6 would need names[8],
      // past the eight entries ICU returns, so it stays empty until Sunday is copied from
      // names[1].
      fill(dayTable, 1, days, count, 2, 7);
      if (days != nullptr && count > 1) dayTable.byValue[6] = toU16(days[1]);
      // ICU's era getters take no context, so s % 3 picks the width alone and the standalone
      // styles 3 to 5 repeat 0 to 2.
      const icu::UnicodeString* eras = s % 3 == 0   ? symbols->getEraNames(count)
                                       : s % 3 == 1 ? symbols->getEras(count)
                                                    : symbols->getNarrowEras(count);
      fill(data->tables[0][s], 0, eras, count, 0, 2);
      const icu::UnicodeString* ampm = symbols->getAmPmStrings(count);
      fill(data->tables[3][s], 0, ampm, count, 0, 2);
      const icu::UnicodeString* quarters = symbols->getQuarters(count, context(style), width(style));
      TextTable& quarterTable = data->tables[4][s];
      fill(quarterTable, 1, quarters, count, 0, 4);
      // Stand-alone quarter names that only repeat the format names print as the number.
      const bool inherited = s >= 3 && quarterTable.byValue == data->tables[4][s - 3].byValue;
      // If "Q1" is both the short and the short standalone name, Short keeps "Q1" and
      // ShortStandalone becomes "1". The comparison reads the table of style s - 3, so the styles
      // must be filled in ascending order.
      for (int q = 0; q < 4; ++q) {
        if (inherited || quarterTable.byValue[q].empty()) {
          quarterTable.byValue[q] = std::u16string(1, static_cast<char16_t>(u'1' + q));
        }
      }
    }
    // Sorting waits until here because the Sunday and quarter steps still change byValue after
    // fill.
    for (auto& field : data->tables) {
      for (auto& table : field) sortForParsing(table);
    }
  }
  // Weeks: a locale without a region keeps the default rule (Sunday, one day).
  if (!neutral && requested.getCountry()[0] != '\0') {
    status = U_ZERO_ERROR;
    // Uses the requested locale, not textLocale, so a region keeps its own week rule even when its
    // names fell back to English.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(requested, status));
    if (U_SUCCESS(status)) {
      const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
      if (U_SUCCESS(status)) {
        // ICU counts from Sunday 1 to Saturday 7, ISO from Monday 1 to Sunday 7: Monday 2 becomes
        // 1, Saturday 7 becomes 6, and Sunday needs its own case.
        data->weeks.firstDayOfWeek = first == UCAL_SUNDAY ? 7 : static_cast<int>(first) - 1;
        data->weeks.minimalDays = calendar->getMinimalDaysInFirstWeek();
      }
    }
  }
  return data;
}

// The cast to unsigned char is required here and in the next two helpers, since the ctype
// functions are undefined for negative char values.
bool alnum(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}
bool alpha(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}
bool digitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The well-formed leading part of a language tag: language, then script, region and variants;
// the first subtag that does not fit ends it.
std::string wellFormedPrefix(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= tag.size()) {
    const std::size_t dash = tag.find('-', start);
    const std::size_t end = dash == std::string_view::npos ? tag.size() : dash;
    parts.push_back(tag.substr(start, end - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  std::string out;
  std::size_t i = 0;
  if (parts.empty() || !alpha(parts[0]) || parts[0].size() < 2 || parts[0].size() > 8) return out;
  out = std::string(parts[i++]);
  // Appends the subtag and moves on to the next. When an optional part is absent, i stays put and
  // the same subtag is tried as the next kind.
  auto take = [&](std::string_view p) {
    out.push_back('-');
    out.append(p);
    ++i;
  };
  if (i < parts.size() && parts[i].size() == 4 && alpha(parts[i])) take(parts[i]);
  if (i < parts.size() && ((parts[i].size() == 2 && alpha(parts[i])) || (parts[i].size() == 3 && digitsOnly(parts[i])))) {
    take(parts[i]);
  }
  // Variants have 5 to 8 characters, or 4 starting with a digit, as in "de-1996". A one-letter
  // subtag fits nowhere, so "en-US-u-hc-h12" ends as "en-US".
  while (i < parts.size() && alnum(parts[i]) &&
         ((parts[i].size() >= 5 && parts[i].size() <= 8) || (parts[i].size() == 4 && std::isdigit(static_cast<unsigned char>(parts[i][0]))))) {
    take(parts[i]);
  }
  return out;
}

struct TimeLocaleCache {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<const LocaleData>> byName;
};

TimeLocaleCache& timeLocaleCache() {
  static TimeLocaleCache* instance = new TimeLocaleCache();  // never destroyed: threads may outlive statics
  return *instance;
}

// Nothing is evicted: once 64 locales are held, a further one still works but is built again on
// each request.
constexpr std::size_t kTimeLocaleCacheLimit = 64;

}  // namespace

TimeLocale TimeLocale::neutral() {
  // Never destroyed: threads may outlive statics.
  static const auto* data = new std::shared_ptr<const LocaleData>(build(icu::Locale::getRoot(), true));
  return TimeLocale(*data);
}

TimeLocale TimeLocale::forLanguageTag(std::string_view tag) {
  const std::string prefix = wellFormedPrefix(tag);
  if (prefix.empty() || prefix == "und") return neutral();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(prefix, status);
  if (U_FAILURE(status) || locale.isBogus() || locale.getLanguage()[0] == '\0') return neutral();
  // The ICU name is the cache key, so tags that differ only in case, such as "fr-fr" and "fr-FR",
  // share one entry.
  const std::string name = locale.getName();
  TimeLocaleCache& c = timeLocaleCache();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (auto it = c.byName.find(name); it != c.byName.end()) return TimeLocale(it->second);
  }
  // Built with the lock released, so slow ICU work does not hold up other lookups. Two threads may
  // build the same locale; emplace keeps the first, and the other caller goes on with its own
  // equal copy.
  std::shared_ptr<const LocaleData> data = build(locale, false);
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.byName.size() < kTimeLocaleCacheLimit) c.byName.emplace(name, data);
  return TimeLocale(data);
}

const std::string& TimeLocale::name() const { return data_->name; }

const WeekDefinition& TimeLocale::weeks() const { return data_->weeks; }

// The pointer leads into the shared tables and stays valid while a copy of this TimeLocale exists.
// Month 1 is index 0; month 13 gives index 12, out of range, hence null.
const std::u16string* TimeLocale::text(TextField field, std::int64_t value, TextStyle style) const {
  const TextTable& table = data_->table(field, style);
  const std::int64_t index = value - table.first;
  if (index < 0 || index >= static_cast<std::int64_t>(table.byValue.size())) return nullptr;
  const std::u16string& s = table.byValue[static_cast<std::size_t>(index)];
  return s.empty() ? nullptr : &s;
}

const std::vector<std::pair<std::u16string, std::int64_t>>& TimeLocale::texts(TextField field, TextStyle style) const {
  return data_->table(field, style).forParsing;
}

namespace {

// Must run before zoneNames or zoneFormat is read; threads arriving during the first call wait for
// it to finish.
void ensureZoneNames(const LocaleData& data) {
  std::call_once(data.zoneNamesOnce, [&data] {
    UErrorCode status = U_ZERO_ERROR;
    data.zoneNames.reset(icu::TimeZoneNames::createInstance(data.locale, status));
    if (U_FAILURE(status)) data.zoneNames.reset();
    status = U_ZERO_ERROR;
    data.zoneFormat.reset(icu::TimeZoneFormat::createInstance(data.locale, status));
    if (U_FAILURE(status)) data.zoneFormat.reset();
  });
}

}  // namespace

std::u16string TimeLocale::zoneName(const std::string& regionId, bool daylight, bool full, bool generic,
                                    double epochMillis) const {
  ensureZoneNames(*data_);
  if (!data_->zoneNames) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  // Zone names are looked up by canonical id, so an alias is mapped first; an id that cannot be
  // mapped is tried as it stands.
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(regionId), canonical, status);
  if (U_FAILURE(status) || canonical.isEmpty()) canonical = icu::UnicodeString::fromUTF8(regionId);
  UTimeZoneNameType type;
  if (generic) type = full ? UTZNM_LONG_GENERIC : UTZNM_SHORT_GENERIC;
  else if (daylight) type = full ? UTZNM_LONG_DAYLIGHT : UTZNM_SHORT_DAYLIGHT;
  else type = full ? UTZNM_LONG_STANDARD : UTZNM_SHORT_STANDARD;
  icu::UnicodeString name;
  data_->zoneNames->getDisplayName(canonical, type, epochMillis, name);
  if (name.isBogus() || name.isEmpty()) return {};
  return toU16(name);
}

int TimeLocale::parseZoneName(std::u16string_view text, int pos, std::string& regionId) const {
  ensureZoneNames(*data_);
  // The complement is negative even at position 0, where ~0 is -1; a plain minus sign would give 0
  // there.
  if (!data_->zoneFormat) return ~pos;
  // Wraps the caller's characters without copying them; false says they need not end in a NUL.
  const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  std::lock_guard<std::mutex> guard(data_->zoneFormatLock);
  // Specific names are tried before generic ones, and the first style that consumes at least one
  // character wins.
  for (UTimeZoneFormatStyle style : {UTZFMT_STYLE_SPECIFIC_LONG, UTZFMT_STYLE_SPECIFIC_SHORT, UTZFMT_STYLE_GENERIC_LONG,
                                     UTZFMT_STYLE_GENERIC_SHORT}) {
    icu::ParsePosition position(pos);
    UTimeZoneFormatTimeType timeType = UTZFMT_TIME_TYPE_UNKNOWN;
    std::unique_ptr<icu::TimeZone> zone(
        data_->zoneFormat->parse(style, source, position, UTZFMT_PARSE_OPTION_ALL_STYLES, &timeType));
    if (zone && position.getErrorIndex() < 0 && position.getIndex() > pos) {
      icu::UnicodeString id;
      zone->getID(id);
      // toUTF8String appends, so the old content has to go first. On failure regionId is left
      // untouched.
      regionId.clear();
      id.toUTF8String(regionId);
      return position.getIndex();
    }
  }
  return ~pos;
}

}  // namespace corvane::platform
