/*
 * Turns a store of parsed field values into a date, a time, a zone and an offset, then offers them
 * as temporal types. Resolver works on its own copy of the fields: its rules consume the fields
 * they combine and write back simpler ones or set date_ and time_. Calendar and clock fields go
 * first, then localized week fields, then a time with defaulted parts, and finally what is left is
 * compared with the result. Contradictions throw DateTimeError, while fields that could not be
 * used stay in the leftover store.
 */
#include "platform/time/TemporalResolver.h"

#include "platform/time/Checked.h"
#include "platform/time/TemporalAccessor.h"
#include "platform/time/WeekFields.h"

namespace corvane::platform {

// Stores the parts without further checks, so they must already agree when they arrive here.
struct ParsedBuilder {
  static ParsedTemporal make(std::optional<LocalDate> date, std::optional<LocalTime> time, std::optional<ZoneId> zone,
                             std::optional<ZoneOffset> offset, const Period& excess, const detail::FieldStore& leftover,
                             const WeekDefinition& weeks) {
    ParsedTemporal p;
    p.date_ = date;
    p.time_ = time;
    p.zone_ = zone;
    p.parsedOffset_ = offset;
    p.excessDays_ = excess;
    p.leftover_ = leftover;
    p.weeks_ = weeks;
    return p;
  }
};

namespace {

using F = TemporalField;

// ISO fields sit in the store at their enum value; localized week fields use the slots named in
// weeks.
constexpr int slot(F f) { return static_cast<int>(f); }

// Resolving consumes fv_, so one object serves a single run.
class Resolver {
 public:
  Resolver(const detail::FieldStore& fields, const std::optional<ZoneId>& zone, ResolverStyle style,
           const WeekDefinition& weeks)
      : fv_(fields), zone_(zone), style_(style), weeks_(weeks) {}

  // The cross-check must come before the excess days are added, because leftover fields describe
  // the date as written. For 31 December 24:00 in smart style a weekday is compared with the 31st,
  // and only then does the date become 1 January. Without a date the excess is passed on in the
  // result.
  ParsedTemporal run() {
    resolveFields();
    resolveTimeLenient();
    crossCheck();
    if (date_ && time_ && !excess_.isZero()) {
      date_ = date_->plus(excess_);
      excess_ = Period();
    }
    std::optional<ZoneOffset> offset;
    // Taken out of the store so that toString, which prints the parsed offset itself, does not
    // list it twice.
    if (fv_.has(slot(F::OffsetSeconds))) {
      offset = ZoneOffset::ofTotalSeconds(take(F::OffsetSeconds));
    }
    return ParsedBuilder::make(date_, time_, zone_, offset, excess_, fv_, weeks_);
  }

 private:
  bool lenient() const { return style_ == ResolverStyle::Lenient; }
  bool strict() const { return style_ == ResolverStyle::Strict; }
  bool has(F f) const { return fv_.has(slot(f)); }
  std::int64_t get(F f) const { return fv_.get(slot(f)); }
  std::int64_t take(F f) {
    const std::int64_t v = fv_.get(slot(f));
    fv_.remove(slot(f));
    return v;
  }
  std::string name(int s) const { return weeks::slotName(s, weeks_); }

  // Storing the same value again is accepted, so redundant input passes while contradictory input
  // throws.
  void addFieldValue(F field, std::int64_t value) {
    if (has(field) && get(field) != value) {
      throw DateTimeError("Conflict found: " + name(slot(field)) + " " + std::to_string(get(field)) + " differs from " +
                          name(slot(field)) + " " + std::to_string(value));
    }
    fv_.put(slot(field), value);
  }

  // Works as addFieldValue does, but the message also names target, the field being broken down
  // into change.
  void updateCheckConflict(F target, F change, std::int64_t value) {
    if (has(change) && get(change) != value) {
      throw DateTimeError("Conflict found: " + name(slot(change)) + " " + std::to_string(get(change)) +
                          " differs from " + name(slot(change)) + " " + std::to_string(value) + " while resolving " +
                          name(slot(target)));
    }
    fv_.put(slot(change), value);
  }

  // More than one route may yield a date, for instance year-month-day and then a week-based year
  // with its week; they must agree.
  void updateDate(const LocalDate& date) {
    if (date_ && *date_ != date) {
      throw DateTimeError("Conflict found: Fields resolved to two different dates: " + date_->toString() + " " +
                          date.toString());
    }
    date_ = date;
  }

  void updateTime(const LocalTime& time, const Period& excess) {
    if (time_) {
      if (*time_ != time) {
        throw DateTimeError("Conflict found: Fields resolved to different times: " + time_->toString() + " " +
                            time.toString());
      }
      // The times are equal at this point. Excess periods clash only when both are non-zero;
      // otherwise the later one replaces the earlier.
      if (!excess_.isZero() && !excess.isZero() && excess_ != excess) {
        throw DateTimeError("Conflict found: Fields resolved to different excess periods: " + excess_.toString() + " " +
                            excess.toString());
      }
      excess_ = excess;
      return;
    }
    time_ = time;
    excess_ = excess;
  }

  // The other week fields need DayOfWeek, which the localized day of week supplies, so that slot
  // is tried first and the scan restarts after each success. A success removes the slot it
  // handled, and the round limit bounds the loop as well. The second pass picks up what the week
  // rules wrote, such as a DayOfWeek that completes a year, month and aligned week.
  void resolveFields() {
    resolveDateFields();
    resolveTimeFields();
    bool changed = false;
    for (int round = 0; round < 8; ++round) {
      bool any = false;
      for (int s : {weeks::kDayOfWeek, weeks::kWeekOfMonth, weeks::kWeekOfWeekBasedYear, weeks::kWeekBasedYear}) {
        if (resolveWeekField(s)) {
          any = true;
          break;
        }
      }
      if (!any) break;
      changed = true;
    }
    if (changed) {
      resolveDateFields();
      resolveTimeFields();
    }
  }

  // Dates.
  void resolveDateFields() {
    if (auto date = resolveDate()) updateDate(*date);
  }

  // Picks the first complete combination. Year, month and day win over a day of year, which then
  // stays in the store for crossCheck. A month without a day does not block the day of year.
  std::optional<LocalDate> resolveDate() {
    resolveYearOfEra();
    if (!has(F::Year)) return std::nullopt;
    if (has(F::MonthOfYear)) {
      if (has(F::DayOfMonth)) return resolveYearMonthDay();
      if (has(F::AlignedWeekOfMonth) && has(F::DayOfWeek)) return resolveYearMonthWeekDay();
    }
    if (has(F::DayOfYear)) return resolveYearDay();
    return std::nullopt;
  }

  // Rewrites YearOfEra and Era as Year, so the later rules deal with one signed year. Era 0 counts
  // backwards: year-of-era 1 is year 0 and 2 is year -1.
  void resolveYearOfEra() {
    if (has(F::YearOfEra)) {
      const std::int64_t yoe = take(F::YearOfEra);
      if (!lenient()) checkValidValue(F::YearOfEra, yoe);
      if (!has(F::Era)) {
        if (strict()) {
          // Strict resolution does not invent an era; a year is only cross-checked.
          if (has(F::Year)) {
            addFieldValue(F::Year, get(F::Year) > 0 ? yoe : checked::sub(1, yoe));
          } else {
            fv_.put(slot(F::YearOfEra), yoe);
          }
        } else {
          // Without an era the value is taken as era 1, unless a Year of 0 or below shows that it
          // counts backwards.
          addFieldValue(F::Year, !has(F::Year) || get(F::Year) > 0 ? yoe : checked::sub(1, yoe));
        }
      } else {
        const std::int64_t era = take(F::Era);
        if (era == 1) addFieldValue(F::Year, yoe);
        else if (era == 0) addFieldValue(F::Year, checked::sub(1, yoe));
        else throw DateTimeError("Invalid value for era: " + std::to_string(era));
      }
    } else if (has(F::Era)) {
      checkValidValue(F::Era, get(F::Era));
    }
  }

  // The lenient branch treats month and day as distances from 1 January, months first: 2023 month
  // 14 day 30 goes to 1 February 2024, then 29 days on to 1 March. Adding months to a day 1 never
  // meets a month too short for it. The year is range-checked in every style.
  LocalDate resolveYearMonthDay() {
    const std::int64_t y = checkValidValue(F::Year, take(F::Year));
    if (lenient()) {
      const std::int64_t months = checked::sub(take(F::MonthOfYear), 1);
      const std::int64_t days = checked::sub(take(F::DayOfMonth), 1);
      return LocalDate::of(y, 1, 1).plusMonths(months).plusDays(days);
    }
    const std::int64_t moy = checkValidValue(F::MonthOfYear, take(F::MonthOfYear));
    std::int64_t dom = checkValidValue(F::DayOfMonth, take(F::DayOfMonth));
    // SMART moves a day 29 to 31 past the end of its month to the month's last day.
    if (style_ == ResolverStyle::Smart) {
      const int length = LocalDate::monthLength(static_cast<int>(moy), LocalDate::isLeap(y));
      if (dom > length) dom = length;
    }
    return LocalDate::of(y, moy, dom);
  }

  // Moves forward 0 to 6 days. From Friday (5) to Monday (1) the difference is 4, so 3 days are
  // added; from 2 to 4 it is -2, so 2 are added.
  static LocalDate nextOrSame(const LocalDate& date, int dow) {
    const int current = date.dayOfWeek();
    if (current == dow) return date;
    const int diff = current - dow;
    return date.plusDays(diff >= 0 ? 7 - diff : -diff);
  }

  // Aligned weeks begin on days 1, 8, 15, 22 and 29. March 2024, week 2, Sunday starts at Friday
  // the 8th and moves on to the 10th. Week 5 with Monday starts at the 29th and lands on 1 April,
  // which smart accepts and strict rejects.
  LocalDate resolveYearMonthWeekDay() {
    const std::int64_t y = checkValidValue(F::Year, take(F::Year));
    if (lenient()) {
      const std::int64_t months = checked::sub(take(F::MonthOfYear), 1);
      const std::int64_t weeks = checked::sub(take(F::AlignedWeekOfMonth), 1);
      std::int64_t dow = take(F::DayOfWeek);
      LocalDate date = LocalDate::of(y, 1, 1).plusMonths(months).plusWeeks(weeks);
      // Day numbers past 7 spill into later weeks: 8 means one week more and Monday.
      if (dow > 7) {
        date = date.plusWeeks((dow - 1) / 7);
        dow = (dow - 1) % 7 + 1;
      } else if (dow < 1) {
        date = date.plusWeeks(checked::sub(dow, 7) / 7);
        dow = (dow + 6) % 7 + 1;
      }
      return nextOrSame(date, static_cast<int>(dow));
    }
    const std::int64_t moy = checkValidValue(F::MonthOfYear, take(F::MonthOfYear));
    const std::int64_t aw = checkValidValue(F::AlignedWeekOfMonth, take(F::AlignedWeekOfMonth));
    const std::int64_t dow = checkValidValue(F::DayOfWeek, take(F::DayOfWeek));
    const LocalDate date = nextOrSame(LocalDate::of(y, moy, 1).plusDays((aw - 1) * 7), static_cast<int>(dow));
    if (strict() && date.month() != moy) {
      throw DateTimeError("Strict mode rejected resolved date as it is in a different month");
    }
    return date;
  }

  // In lenient style day 366 of 2023 runs on to 1 January 2024. Otherwise the range check admits
  // 366 for any year, and ofYearDay gets the number unchanged.
  LocalDate resolveYearDay() {
    const std::int64_t y = checkValidValue(F::Year, take(F::Year));
    if (lenient()) return LocalDate::ofYearDay(y, 1).plusDays(checked::sub(take(F::DayOfYear), 1));
    return LocalDate::ofYearDay(y, checkValidValue(F::DayOfYear, take(F::DayOfYear)));
  }

  // Localized week fields.
  bool resolveWeekField(int s) {
    if (!fv_.has(s)) return false;
    const std::int64_t value = checked::toInt(fv_.get(s));
    if (s == weeks::kDayOfWeek) {
      const std::int64_t checkedValue = weeks::checkSlot(s, value, weeks_);
      // Maps the local number to ISO, where Monday is 1. With weeks starting on Sunday (7), local
      // day 1 gives 6 mod 7 + 1 = 7, and local day 2 gives 7 mod 7 + 1 = 1.
      const std::int64_t isoDow = checked::floorMod((weeks_.firstDayOfWeek - 1) + (checkedValue - 1), 7) + 1;
      fv_.remove(s);
      fv_.put(slot(F::DayOfWeek), isoDow);
      return true;
    }
    if (!has(F::DayOfWeek)) return false;
    const int isoDow = static_cast<int>(checkValidValue(F::DayOfWeek, get(F::DayOfWeek)));
    const int dow = weeks::localizedDayOfWeek(isoDow, weeks_);
    // While Year is present the week-based pair is left alone; it is resolved once Year is absent
    // or already consumed. Either slot of the pair can trigger this, but both must be there.
    if (has(F::Year)) {
      const std::int64_t year = checkValidValue(F::Year, get(F::Year));
      if (s == weeks::kWeekOfMonth && has(F::MonthOfYear)) {
        updateDate(resolveWeekOfMonth(year, get(F::MonthOfYear), value, dow));
        return true;
      }
    } else if ((s == weeks::kWeekOfWeekBasedYear || s == weeks::kWeekBasedYear) && fv_.has(weeks::kWeekBasedYear) &&
               fv_.has(weeks::kWeekOfWeekBasedYear)) {
      updateDate(resolveWeekBasedYear(dow));
      return true;
    }
    return false;
  }

  // Starts at the 1st of the month and moves by the difference in weeks and in local weekdays.
  // With Sunday-first weeks, 1 March 2024 is a Friday, local day 6. If it counts as week 1, then
  // week 2 with local day 1 is 7 - 5 = 2 days on, 3 March. Week 1 with local day 1 gives 25
  // February, which strict rejects.
  LocalDate resolveWeekOfMonth(std::int64_t year, std::int64_t month, std::int64_t wom, int localDow) {
    LocalDate date;
    if (lenient()) {
      date = LocalDate::of(year, 1, 1).plusMonths(checked::sub(month, 1));
      const std::int64_t weeks = checked::sub(wom, weeks::weekOfMonth(date, weeks_));
      const int days = localDow - weeks::localizedDayOfWeek(date.dayOfWeek(), weeks_);
      date = date.plusDays(checked::add(checked::mul(weeks, 7), days));
    } else {
      const std::int64_t monthValid = checkValidValue(F::MonthOfYear, month);
      date = LocalDate::of(year, monthValid, 1);
      const std::int64_t womValid = weeks::checkSlot(weeks::kWeekOfMonth, wom, weeks_);
      const std::int64_t weeks = womValid - weeks::weekOfMonth(date, weeks_);
      const int days = localDow - weeks::localizedDayOfWeek(date.dayOfWeek(), weeks_);
      date = date.plusDays(weeks * 7 + days);
      if (strict() && date.month() != month) {
        throw DateTimeError("Strict mode rejected resolved date as it is in a different month");
      }
    }
    // Cleared only once a date exists. Fields left behind would make resolveWeekField repeat the
    // step in the next round.
    fv_.remove(weeks::kWeekOfMonth);
    fv_.remove(slot(F::Year));
    fv_.remove(slot(F::MonthOfYear));
    fv_.remove(slot(F::DayOfWeek));
    return date;
  }

  // The week-based year is checked in every style. In lenient style the week is a distance from
  // week 1 and may run into another year; otherwise it is checked too.
  LocalDate resolveWeekBasedYear(int localDow) {
    const std::int64_t yowby = weeks::checkSlot(weeks::kWeekBasedYear, fv_.get(weeks::kWeekBasedYear), weeks_);
    LocalDate date;
    if (lenient()) {
      date = weeks::ofWeekBasedYear(yowby, 1, localDow, weeks_);
      date = date.plusWeeks(checked::sub(fv_.get(weeks::kWeekOfWeekBasedYear), 1));
    } else {
      const std::int64_t wowby = weeks::checkSlot(weeks::kWeekOfWeekBasedYear, fv_.get(weeks::kWeekOfWeekBasedYear), weeks_);
      date = weeks::ofWeekBasedYear(yowby, wowby, localDow, weeks_);
      // Recomputes the year from the finished date, since a week near the year's end can belong to
      // the next week-based year.
      if (strict() && weeks::weekBasedYear(date, weeks_) != yowby) {
        throw DateTimeError("Strict mode rejected resolved date as it is in a different week-based-year");
      }
    }
    fv_.remove(weeks::kWeekOfWeekBasedYear);
    fv_.remove(weeks::kWeekBasedYear);
    fv_.remove(slot(F::DayOfWeek));
    return date;
  }

  // Times.
  void resolveTimeFields() {
    if (has(F::ClockHourOfDay)) {
      const std::int64_t ch = take(F::ClockHourOfDay);
      // Smart lets 0 through as a clock hour, while strict insists on 1 to 24.
      if (strict() || (style_ == ResolverStyle::Smart && ch != 0)) checkValidValue(F::ClockHourOfDay, ch);
      updateCheckConflict(F::ClockHourOfDay, F::HourOfDay, ch == 24 ? 0 : ch);
    }
    if (has(F::ClockHourOfAmPm)) {
      const std::int64_t ch = take(F::ClockHourOfAmPm);
      if (strict() || (style_ == ResolverStyle::Smart && ch != 0)) checkValidValue(F::ClockHourOfAmPm, ch);
      // The 12 on this clock is hour 0 of its half day, so 12 pm becomes 1 * 12 + 0 = 12 and 12 am
      // becomes 0.
      updateCheckConflict(F::ClockHourOfAmPm, F::HourOfAmPm, ch == 12 ? 0 : ch);
    }
    if (has(F::AmPmOfDay) && has(F::HourOfAmPm)) {
      const std::int64_t ap = take(F::AmPmOfDay);
      const std::int64_t hap = take(F::HourOfAmPm);
      if (lenient()) {
        updateCheckConflict(F::AmPmOfDay, F::HourOfDay, checked::add(checked::mul(ap, 12), hap));
      } else {
        checkValidValue(F::AmPmOfDay, ap);
        checkValidValue(F::HourOfAmPm, hap);
        updateCheckConflict(F::AmPmOfDay, F::HourOfDay, ap * 12 + hap);
      }
    }
    if (has(F::NanoOfDay)) {
      const std::int64_t nod = take(F::NanoOfDay);
      if (!lenient()) checkValidValue(F::NanoOfDay, nod);
      updateCheckConflict(F::NanoOfDay, F::HourOfDay, nod / 3'600'000'000'000LL);
      updateCheckConflict(F::NanoOfDay, F::MinuteOfHour, nod / 60'000'000'000LL % 60);
      updateCheckConflict(F::NanoOfDay, F::SecondOfMinute, nod / 1'000'000'000LL % 60);
      updateCheckConflict(F::NanoOfDay, F::NanoOfSecond, nod % 1'000'000'000LL);
    }
    if (has(F::MilliOfDay)) {
      const std::int64_t lod = take(F::MilliOfDay);
      if (!lenient()) checkValidValue(F::MilliOfDay, lod);
      // A value of 45,296,789 gives second 45,296 and milli 789; the next step turns that second
      // into 12:34:56.
      updateCheckConflict(F::MilliOfDay, F::SecondOfDay, lod / 1000);
      updateCheckConflict(F::MilliOfDay, F::MilliOfSecond, lod % 1000);
    }
    if (has(F::SecondOfDay)) {
      const std::int64_t sod = take(F::SecondOfDay);
      if (!lenient()) checkValidValue(F::SecondOfDay, sod);
      updateCheckConflict(F::SecondOfDay, F::HourOfDay, sod / 3600);
      updateCheckConflict(F::SecondOfDay, F::MinuteOfHour, sod / 60 % 60);
      updateCheckConflict(F::SecondOfDay, F::SecondOfMinute, sod % 60);
    }
    if (has(F::NanoOfSecond)) {
      std::int64_t nos = get(F::NanoOfSecond);
      if (!lenient()) checkValidValue(F::NanoOfSecond, nos);
      if (has(F::MilliOfSecond)) {
        const std::int64_t los = take(F::MilliOfSecond);
        if (!lenient()) checkValidValue(F::MilliOfSecond, los);
        // Rebuilds the nanos from the milli and the digits below it. Nano 123,456,789 agrees with
        // milli 123, while milli 124 gives 124,456,789 and throws.
        updateCheckConflict(F::MilliOfSecond, F::NanoOfSecond, checked::add(checked::mul(los, 1'000'000), nos % 1'000'000));
      }
    }
    if (has(F::HourOfDay) && has(F::MinuteOfHour) && has(F::SecondOfMinute) && has(F::NanoOfSecond)) {
      const std::int64_t hod = take(F::HourOfDay);
      const std::int64_t moh = take(F::MinuteOfHour);
      const std::int64_t som = take(F::SecondOfMinute);
      const std::int64_t nos = take(F::NanoOfSecond);
      resolveTime(hod, moh, som, nos);
    }
  }

  void resolveTime(std::int64_t hod, std::int64_t moh, std::int64_t som, std::int64_t nos) {
    // Amounts beyond a day are carried through a total in nanoseconds: 25:00 becomes 01:00 with
    // one excess day, and hour -1 becomes 23:00 with minus one.
    if (lenient()) {
      std::int64_t total = checked::mul(hod, 3'600'000'000'000LL);
      total = checked::add(total, checked::mul(moh, 60'000'000'000LL));
      total = checked::add(total, checked::mul(som, 1'000'000'000LL));
      total = checked::add(total, nos);
      const std::int64_t excessDays = checked::floorDiv(total, LocalTime::kNanosPerDay);
      const std::int64_t nod = checked::floorMod(total, LocalTime::kNanosPerDay);
      // An int64 total covers about 106,751 days either way, so the cast to int32 loses nothing.
      updateTime(LocalTime::ofNanoOfDay(nod), Period::ofDays(static_cast<std::int32_t>(excessDays)));
      return;
    }
    const std::int64_t mohVal = checkValidValue(F::MinuteOfHour, moh);
    const std::int64_t nosVal = checkValidValue(F::NanoOfSecond, nos);
    // Must come before the hour check, whose upper limit is 23. Smart accepts hour 24 only when
    // the other parts are zero, as midnight of the next day.
    if (style_ == ResolverStyle::Smart && hod == 24 && mohVal == 0 && som == 0 && nosVal == 0) {
      updateTime(LocalTime::midnight(), Period::ofDays(1));
      return;
    }
    const std::int64_t hodVal = checkValidValue(F::HourOfDay, hod);
    const std::int64_t somVal = checkValidValue(F::SecondOfMinute, som);
    updateTime(LocalTime::of(hodVal, mohVal, somVal, nosVal), Period());
  }

  // Runs in every style, despite its name, and fills absent trailing parts with 0, so hour 10
  // alone gives 10:00.
  void resolveTimeLenient() {
    if (!time_) {
      if (has(F::MilliOfSecond)) {
        // No nano can be overwritten here: resolveTimeFields has already merged the milli if a
        // nano was present.
        fv_.put(slot(F::NanoOfSecond), checked::mul(take(F::MilliOfSecond), 1'000'000));
      }
      if (has(F::HourOfDay)) {
        const bool m = has(F::MinuteOfHour), s = has(F::SecondOfMinute), n = has(F::NanoOfSecond);
        // Fields that cannot be defaulted: seconds without minutes, a fraction without seconds.
        if ((!m && (s || n)) || (m && !s && n)) return;
        resolveTime(get(F::HourOfDay), m ? get(F::MinuteOfHour) : 0, s ? get(F::SecondOfMinute) : 0,
                    n ? get(F::NanoOfSecond) : 0);
        fv_.remove(slot(F::HourOfDay));
        fv_.remove(slot(F::MinuteOfHour));
        fv_.remove(slot(F::SecondOfMinute));
        fv_.remove(slot(F::NanoOfSecond));
      }
    }
    // Time fields that no rule used still get a range check. Slots from kTemporalFieldCount on
    // have no TemporalField, hence the loop's limit.
    if (!lenient()) {
      for (int s = 0; s < kTemporalFieldCount; ++s) {
        if (fv_.has(s) && isTimeBased(static_cast<F>(s))) checkValidValue(static_cast<F>(s), fv_.get(s));
      }
    }
  }

  // Fields left over must agree with the date and time they resolved to.
  void crossCheck() {
    for (int s = 0; s < detail::kFieldSlots; ++s) {
      if (!fv_.has(s)) continue;
      if (s == slot(F::OffsetSeconds) || s == slot(F::InstantSeconds)) continue;
      std::optional<std::int64_t> derived;
      std::string target;
      if (weeks::dateHas(s)) {
        if (!date_) continue;
        // A value that cannot be derived from this date is not treated as a contradiction; the
        // field stays in the store.
        try {
          derived = weeks::dateValue(s, *date_, weeks_);
        } catch (const DateTimeError&) {
          continue;
        }
        target = date_->toString();
      } else if (isTimeBased(static_cast<F>(s))) {
        if (!time_) continue;
        derived = TemporalAccessor(*time_).get(static_cast<F>(s));
        target = time_->toString();
      } else {
        continue;
      }
      if (*derived != fv_.get(s)) {
        throw DateTimeError("Conflict found: Field " + name(s) + " " + std::to_string(*derived) + " differs from " +
                            name(s) + " " + std::to_string(fv_.get(s)) + " derived from " + target);
      }
      fv_.remove(s);
    }
  }

  detail::FieldStore fv_;
  std::optional<ZoneId> zone_;
  ResolverStyle style_;
  WeekDefinition weeks_;
  std::optional<LocalDate> date_;
  std::optional<LocalTime> time_;
  // Whole days by which the time ran outside its day, held until run adds them to the date.
  Period excess_;
};

}  // namespace

// The Resolver copies the store, so the caller's fields are left unchanged.
ParsedTemporal resolveParsed(const detail::FieldStore& fields, const std::optional<ZoneId>& zone, ResolverStyle style,
                             const WeekDefinition& weeks) {
  return Resolver(fields, zone, style, weeks).run();
}

// A parsed offset wins over one implied by a fixed-offset zone. Other zones give none, since their
// offset depends on the instant.
std::optional<ZoneOffset> ParsedTemporal::offset() const {
  if (parsedOffset_) return parsedOffset_;
  if (zone_ && zone_->isOffset()) return zone_->fixedOffset();
  return std::nullopt;
}

// A parsed offset stands in where no zone was given, so text with only an offset can still become
// a ZonedDateTime.
std::optional<ZoneId> ParsedTemporal::zone() const {
  if (zone_) return zone_;
  if (parsedOffset_) return ZoneId(*parsedOffset_);
  return std::nullopt;
}

namespace {
// Never returns, which is what lets the callers dereference their optionals after the test.
[[noreturn]] void unableToObtain(const char* kind, const ParsedTemporal& p) {
  throw DateTimeError(std::string("Unable to obtain ") + kind + " from TemporalAccessor: " + p.toString());
}
}  // namespace

LocalDate ParsedTemporal::toLocalDate() const {
  if (!date_) unableToObtain("LocalDate", *this);
  return *date_;
}

LocalTime ParsedTemporal::toLocalTime() const {
  if (!time_) unableToObtain("LocalTime", *this);
  return *time_;
}

// Neither part is defaulted: a date alone is not taken as midnight.
LocalDateTime ParsedTemporal::toLocalDateTime() const {
  if (!date_ || !time_) unableToObtain("LocalDateTime", *this);
  return LocalDateTime(*date_, *time_);
}

OffsetTime ParsedTemporal::toOffsetTime() const {
  const std::optional<ZoneOffset> o = offset();
  if (!time_ || !o) unableToObtain("OffsetTime", *this);
  return OffsetTime(*time_, *o);
}

// A parsed offset is passed on with the zone, which matters where clocks go back and one local
// time occurs twice. A DateTimeError from the conversion is replaced by one that shows the whole
// parsed state.
ZonedDateTime ParsedTemporal::toZonedDateTime() const {
  const std::optional<ZoneId> z = zone();
  if (!z || !date_ || !time_) unableToObtain("ZonedDateTime", *this);
  const LocalDateTime local(*date_, *time_);
  try {
    if (parsedOffset_) return ZonedDateTime::ofInstant(local, *parsedOffset_, *z);
    return ZonedDateTime::ofLocal(local, *z);
  } catch (const DateTimeError&) {
    unableToObtain("ZonedDateTime", *this);
  }
}

// Lists the leftover fields, then the parsed offset, mainly for the messages of unableToObtain. An
// offset of one hour with nothing left over starts the text as {OffsetSeconds=3600},ISO.
std::string ParsedTemporal::toString() const {
  std::string out = "{";
  bool first = true;
  auto field = [&](const std::string& name, std::int64_t value) {
    if (!first) out.append(", ");
    first = false;
    out.append(name).append("=").append(std::to_string(value));
  };
  for (int s = 0; s < detail::kFieldSlots; ++s) {
    if (leftover_.has(s)) field(weeks::slotName(s, weeks_), leftover_.get(s));
  }
  if (parsedOffset_) field("OffsetSeconds", parsedOffset_->totalSeconds());
  out.append("},ISO");
  if (zone_) out.append(",").append(zone_->id());
  if (date_ || time_) {
    out.append(" resolved to ");
    if (date_) {
      out.append(date_->toString());
      if (time_) out.append("T").append(time_->toString());
    } else {
      out.append(time_->toString());
    }
  }
  return out;
}

}  // namespace corvane::platform
