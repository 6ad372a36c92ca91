#pragma once

// The rules of temporal literals, for any parse state: the script grammar (Literals.cpp) and the
// run-time date parser (DateParser.cpp) instantiate the same rules, so a date string read while
// a script runs is held to exactly the forms and range checks of a literal in the script.
//
// The field rules push nothing. The forms (`...Of<B>`) capture the text of their parts and build
// through the builder set B, which the state supplies:
//   B::pushText(state, Matched)          pushes the text of a part
//   B::absent(state)                     an absent part
//   B::createDateTimeNodeWithOptionalTimeZone(state, date, time, zone)
//   B::createTimeNodeWithOptionalTimeZone(state, time, zone)
//   B::createTimeZoneNode(state, text), B::createPeriodNode(state, text)
//
// Range failures stop the parse with a fixed text naming the field and its range (quotes
// included). Besides each field by itself, the calendar is checked: the day of month against the
// month (and the year for February), day 366 and week 53 against the year, and zone offsets
// against -18:00..+18:00.

#include <string_view>

#include "grammar/Blanks.h"
#include "grammar/Harness.h"
#include "grammar/literals/NumberRules.h"

namespace corvane::grammar {

// ---------------------------------------------------------------------------------------------
// Digit sets

template <char Lo, char Hi, Label L>
struct digit_set : pegtl::range<Lo, Hi> {
  static constexpr std::string_view corvane_label = L.view();
};
struct digit01 : digit_set<'0', '1', "digit01"> {};
struct digit02 : digit_set<'0', '2', "digit02"> {};
struct digit03 : digit_set<'0', '3', "digit03"> {};
struct digit04 : digit_set<'0', '4', "digit04"> {};
struct digit09 : digit_set<'0', '9', "digit09"> {};
struct digit12 : digit_set<'1', '2', "digit12"> {};
struct digit14 : digit_set<'1', '4', "digit14"> {};
struct digit15 : digit_set<'1', '5', "digit15"> {};
struct digit17 : digit_set<'1', '7', "digit17"> {};
struct digit19 : digit_set<'1', '9', "digit19"> {};

// ---------------------------------------------------------------------------------------------
// Checks that need more than one digit pattern

// The problem with a date as `date` matched it (its year against the day of year, the week or the
// month and day), or nothing.
std::string_view dateRangeProblem(std::string_view date);
// The problem with a day of year "ddd" by itself (000, 367 to 999), or nothing.
std::string_view dayOfYearProblem(std::string_view ddd);
// The problem with a zone offset "hh:mm" beyond 18 hours, or nothing.
std::string_view offsetRangeProblem(std::string_view offset);

// R, then Check on the text R matched: an answer that is not empty stops the parse at the cursor
// with that text, as the fixed-text rules do.
template <class R, auto Check>
struct range_check {
  using rule_t = range_check;
  using subs_t = pegtl::type_list<R>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* begin = in.current();
    if (!Ctrl<R>::template match<A, M, Action, Ctrl>(in, state)) return false;
    const std::string_view problem = Check(std::string_view(begin, static_cast<std::size_t>(in.current() - begin)));
    if (!problem.empty()) throw detail::StopRun{detail::StopRun::Kind::Fatal, state.offsetOf(in.current()), problem};
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// Dates: a year, optionally "-" and a day of year, a week with an optional day of week, or a
// month with an optional day of month

struct ot9 : named<"ot9", pegtl::one<'0'>, digit19> {};                     // 01..09
struct zt9 : named<"zt9", pegtl::sor<text<"00">, ot9>> {};                  // 00..09
// Four digits, or a sign and five (the cut guards the first digit after the sign only).
struct year : named<"year", pegtl::sor<pegtl::seq<pegtl::one<'-', '+'>, commit<Digit>, Digit, Digit, Digit, Digit>,
                                       pegtl::seq<Digit, Digit, Digit, Digit>>> {};
struct ddd : named<"ddd", range_check<pegtl::seq<digit09, digit09, digit09>, &dayOfYearProblem>> {};  // 001..366
struct www : named<"www", pegtl::one<'W'>,
                   commit<pegtl::sor<ot9, pegtl::seq<digit14, digit09>, pegtl::seq<pegtl::one<'5'>, digit03>,
                                     pegtl::seq<digit09, digit09, fatal<"'Year week needs to be between [01 - 53]'">>>>> {};
struct dayOfWeek : named<"dayOfWeek", pegtl::sor<digit17, pegtl::seq<digit09, fatal<"'Days of week needs to be between [1 - 7]'">>>> {};
struct day : named<"day", pegtl::sor<ot9, pegtl::seq<digit12, digit09>, pegtl::seq<pegtl::one<'3'>, digit01>,
                                     pegtl::seq<digit09, digit09, fatal<"'Day of month needs to be between [01 - 31]'">>>> {};
struct ordinalDate : named<"ordinalDate", ddd> {};
struct weekDate : named<"weekDate", www, pegtl::opt<pegtl::one<'-'>, commit<dayOfWeek>>> {};
struct calendarDate : named<"calendarDate", pegtl::sor<ot9, pegtl::seq<pegtl::one<'1'>, digit02>>,
                            pegtl::opt<pegtl::one<'-'>, commit<day>>> {};
struct date : named<"date", range_check<pegtl::seq<year, pegtl::opt<pegtl::one<'-'>, commit<pegtl::sor<ordinalDate, weekDate,
                                                                                                      calendarDate>>>>,
                                        &dateRangeProblem>> {};

// ---------------------------------------------------------------------------------------------
// Times of day: "HH:mm", optionally ":ss" and a fraction. Hour 24 and second 60 are read (what
// they stand for is the converting stage's business).

struct hh : named<"hh", pegtl::sor<zt9, pegtl::seq<pegtl::one<'1'>, digit09>, pegtl::seq<pegtl::one<'2'>, digit04>,
                                   pegtl::seq<digit09, digit09, fatal<"'Hour needs to be between [00 - 24]'">>>> {};
struct mm : named<"mm", pegtl::sor<zt9, pegtl::seq<digit15, digit09>,
                                   pegtl::seq<digit09, digit09, fatal<"'Minutes needs to be between [00 - 59]'">>>> {};
struct ss : named<"ss", pegtl::sor<zt9, pegtl::seq<digit15, digit09>, text<"60">>,
                  pegtl::opt<pegtl::one<'.'>, pegtl::plus<digit09>>> {};
struct localTime : named<"localTime", hh, pegtl::one<':'>, commit<mm>, pegtl::opt<pegtl::one<':'>, commit<ss>>> {};

// ---------------------------------------------------------------------------------------------
// Zones: "Z" or a sign and "hh:mm", -18:00 to +18:00

struct offsetHours : named<"hh", digit09, digit09> {};
struct timeZoneOffset : named<"timeZoneOffset",
                              range_check<pegtl::seq<offsetHours, pegtl::one<':'>, commit<mm>>, &offsetRangeProblem>> {};
struct timeZone : atomic<"TimeZone<'Z' | '+-'HH:mm>",
                         pegtl::sor<pegtl::one<'Z'>, pegtl::seq<pegtl::one<'+', '-'>, commit<timeZoneOffset>>>> {};

// A zone straight after a date without a time is refused rather than read and dropped.
struct noZoneAfterDate
    : pegtl::sor<pegtl::not_at<labelled<"", pegtl::sor<pegtl::one<'Z'>, pegtl::seq<pegtl::one<'+', '-'>, digit09>>>>,
                 fatal<"'A time zone needs a time of day before it'">> {};

// ---------------------------------------------------------------------------------------------
// Periods: "P", then days, "T", hours, minutes, seconds (with a fraction), or years, months, days;
// each component optional, signed with "-" only, digits unbounded

template <Label L, char Designator>
struct period_component : named<L, pegtl::opt<pegtl::one<'-'>>, digits, pegtl::one<Designator>> {};
struct years : period_component<"years", 'Y'> {};
struct months : period_component<"months", 'M'> {};
struct days : period_component<"days", 'D'> {};
struct hours : period_component<"hours", 'H'> {};
struct minutes : period_component<"minutes", 'M'> {};
struct seconds : named<"seconds", pegtl::opt<pegtl::one<'-'>>, digits, pegtl::opt<pegtl::one<'.'>, digits>,
                       pegtl::one<'S'>> {};
struct timeDuration : named<"timeDuration", pegtl::opt<days>, pegtl::one<'T'>, pegtl::opt<hours>, pegtl::opt<minutes>,
                            pegtl::opt<seconds>> {};
struct dateDuration : named<"dateDuration", pegtl::opt<years>, pegtl::opt<months>, pegtl::opt<days>> {};
// Once "P" is read the period cannot fail: at worst it is "P" alone.
struct duration : named<"duration", pegtl::one<'P'>, pegtl::sor<timeDuration, dateDuration>> {};

// ---------------------------------------------------------------------------------------------
// The forms

template <class B>
struct timeExprOf : named<"Time<'T'HH:mm:ss>", on_match<pegtl::seq<pegtl::one<'T'>, commit<localTime>>, B::pushText>> {};

// A date; then a time and an optional zone, or nothing (and no zone).
template <class B>
struct dateTimeLiteralOf
    : named<"DateTime<YYYY-MM-DD('T'HH:mm:ss)?('Z')?>", on_match<date, B::pushText>,
            pegtl::sor<pegtl::seq<timeExprOf<B>, opt_child<on_match<timeZone, B::pushText>>>,
                       pegtl::seq<noZoneAfterDate, push<B::absent>, push<B::absent>>>,
            reduce<3, B::createDateTimeNodeWithOptionalTimeZone>> {};

template <class B>
struct timeLiteralOf : named<"Time<HH:mm:ss>", on_match<localTime, B::pushText>,
                             opt_child<on_match<timeZone, B::pushText>>, reduce<2, B::createTimeNodeWithOptionalTimeZone>> {};

template <class B>
struct timeZoneLiteralOf
    : atomic<"TimeZone<'Z'|+-HH:mm>", on_match<timeZone, B::pushText>, reduce<1, B::createTimeZoneNode>> {};

template <class B>
struct periodLiteralOf : atomic<"Period<'P'('T'HH:mm:ss | YYYY'Y'MM'M'DD'D')>", on_match<duration, B::pushText>,
                                reduce<1, B::createPeriodNode>> {};

// The first form that matches; what follows it is the caller's.
template <class B>
struct anyDateExpressionOf : named<"anyDateExpression", pegtl::sor<periodLiteralOf<B>, dateTimeLiteralOf<B>,
                                                                   timeLiteralOf<B>, timeZoneLiteralOf<B>>> {};

}  // namespace corvane::grammar
