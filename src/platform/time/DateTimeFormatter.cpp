/*
 * Compiles a date-time pattern into a flat list of elements and runs that list in two directions.
 * Builder fills a Program; Printer walks it to write a temporal's values, and Reader walks it to
 * collect field values and a zone from text, which resolveParsed turns into the result. An
 * optional section is one element followed by its contents, so both walkers recurse into it and
 * then jump past its end. Reader methods return the next position, or the bitwise complement of
 * the failing index, which is negative even for index 0.
 */
#include "platform/time/DateTimeFormatter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "core/Utf.h"
#include "platform/time/TemporalResolver.h"
#include "platform/time/WeekFields.h"
#include "platform/time/ZoneText.h"

namespace corvane::platform {
namespace {

using F = TemporalField;

enum class Kind : std::uint8_t { Char, String, Number, Reduced, Fraction, Text, Offset, LocalizedOffset, Zone, ZoneText, Section };
enum class Sign : std::uint8_t { Normal, Always, Never, NotNegative, ExceedsPad };

// One step of a compiled pattern; which members count depends on kind, and the rest keep their
// defaults. The slot is a TemporalField value or one of the weeks:: slots, told apart by
// weeks::isLocalized. Widths are digit counts, and 19 digits are the most an int64 value can have.
struct Element {
  Kind kind = Kind::Char;
  std::uint8_t slot = 0;
  std::uint8_t minWidth = 1;
  std::uint8_t maxWidth = 19;
  Sign sign = Sign::Normal;
  // When positive, the number of digits that the fixed-width numbers right after this one need;
  // Reader::number leaves that many unread.
  std::int16_t subsequentWidth = 0;  // -1: fixed width inside a run of adjacent numbers
  TextStyle style = TextStyle::Short;
  TextField textField = TextField::MonthOfYear;
  bool decimalPoint = false;
  bool full = false;
  bool generic = false;
  zonetext::OffsetShape shape = zonetext::OffsetShape::HH_MM_ss;
  std::uint8_t padWidth = 0;
  char16_t ch = 0;
  std::uint32_t textStart = 0;
  std::uint32_t textLength = 0;
  std::uint32_t end = 0;     // Section: index past its last element
  std::int32_t base = 2000;  // Reduced: the first year of the hundred read
};

// Bounds the recursion of Printer::range and Reader::range, which go one call deeper for each
// nested section.
constexpr int kMaxSectionDepth = 64;
// Powers of ten indexed by exponent, 0 to 18. Ten to the 19th exceeds int64, so an index of 19
// must be ruled out before the lookup.
constexpr std::int64_t kPowers[] = {1LL,
                                    10LL,
                                    100LL,
                                    1000LL,
                                    10000LL,
                                    100000LL,
                                    1000000LL,
                                    10000000LL,
                                    100000000LL,
                                    1000000000LL,
                                    10000000000LL,
                                    100000000000LL,
                                    1000000000000LL,
                                    10000000000000LL,
                                    100000000000000LL,
                                    1000000000000000LL,
                                    10000000000000000LL,
                                    100000000000000000LL,
                                    1000000000000000000LL};

// Compares through both case mappings, as neither alone pairs everything: dotless i and i meet
// only in upper case, the Kelvin sign and k only in lower case. It looks at single UTF-16 units,
// so the halves of a surrogate pair match only themselves.
bool charEquals(char16_t a, char16_t b) {
  return a == b || u_toupper(a) == u_toupper(b) || u_tolower(a) == u_tolower(b);
}

bool matches(std::u16string_view text, std::size_t pos, std::u16string_view expected) {
  if (pos + expected.size() > text.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!charEquals(text[pos + i], expected[i])) return false;
  }
  return true;
}

std::string narrow(char16_t c) {
  std::string s;
  core::appendCodePoint(s, c);
  return s;
}

}  // namespace

// The compiled form. Literal and no-offset texts are copied into one string and elements refer to
// them by offset, so the pattern need not outlive the build and growth of the string does no harm.
struct DateTimeFormatter::Program {
  std::vector<Element> elements;
  std::u16string texts;

  std::u16string_view text(const Element& e) const { return std::u16string_view(texts).substr(e.textStart, e.textLength); }
};

namespace {

using Program = DateTimeFormatter::Program;

// Compiles a pattern, following the rules of adjacent number parsing: a number of variable
// width followed directly by numbers of fixed width leaves them their digits.
class Builder {
 public:
  Builder(Program& program, std::u16string_view pattern, const TimeLocale& locale)
      : p_(program), pattern_(pattern), locale_(locale) {}

  // Splits the pattern into letter runs, quoted literals, section brackets and single literal
  // characters. Sections still open at the end are closed there, so "yyyy[-MM" compiles like
  // "yyyy[-MM]".
  void build() {
    std::size_t pos = 0;
    while (pos < pattern_.size()) {
      char16_t cur = pattern_[pos];
      if ((cur >= 'A' && cur <= 'Z') || (cur >= 'a' && cur <= 'z')) {
        std::size_t start = pos++;
        while (pos < pattern_.size() && pattern_[pos] == cur) ++pos;
        int count = static_cast<int>(pos - start);
        // A run of p is a modifier: its length is the pad width of the letter run right after it.
        // For "ppH" pad becomes 2, cur and count are replaced by H and 1, and the next element
        // appended takes the pad.
        if (cur == 'p') {
          int pad = 0;
          if (pos < pattern_.size()) {
            cur = pattern_[pos];
            if ((cur >= 'A' && cur <= 'Z') || (cur >= 'a' && cur <= 'z')) {
              pad = count;
              start = pos++;
              while (pos < pattern_.size() && pattern_[pos] == cur) ++pos;
              count = static_cast<int>(pos - start);
            }
          }
          if (pad == 0) fail("Pad letter 'p' must be followed by valid pad pattern: " + core::toUtf8(pattern_));
          if (pad > 255) fail("The pad width must be at most 255 but was " + std::to_string(pad));
          padNext_ = pad;
        }
        letter(cur, count);
      } else if (cur == '\'') {
        // Finds the closing quote first, stepping over doubled quotes, then copies the text with
        // each doubled quote written once: 'o''clock' becomes o'clock.
        const std::size_t start = pos++;
        for (; pos < pattern_.size(); ++pos) {
          if (pattern_[pos] == '\'') {
            if (pos + 1 < pattern_.size() && pattern_[pos + 1] == '\'') {
              ++pos;
            } else {
              break;
            }
          }
        }
        if (pos >= pattern_.size()) fail("Pattern ends with an incomplete string literal: " + core::toUtf8(pattern_));
        std::u16string literal;
        for (std::size_t i = start + 1; i < pos; ++i) {
          literal.push_back(pattern_[i]);
          if (pattern_[i] == '\'') ++i;  // '' inside quotes
        }
        if (literal.empty()) appendLiteral(u"'");
        else appendLiteral(literal);
        ++pos;
      } else if (cur == '[') {
        optionalStart();
        ++pos;
      } else if (cur == ']') {
        // The bottom level belongs to no section and has to stay, as the append methods use
        // levels_.back().
        if (levels_.size() == 1) fail("Pattern invalid as it contains ] without previous [");
        optionalEnd();
        ++pos;
      } else if (cur == '{' || cur == '}' || cur == '#') {
        fail("Pattern includes reserved character: '" + narrow(cur) + "'");
      } else {
        appendLiteral(std::u16string_view(&pattern_[pos], 1));
        ++pos;
      }
    }
    while (levels_.size() > 1) optionalEnd();
  }

 private:
  // The state of one open section. valueParser is the index of the number that still gives up
  // digits to fixed-width numbers after it, or -1. Indices are kept because growing the element
  // vector would invalidate pointers.
  struct Level {
    int section;
    int valueParser;
  };

  [[noreturn]] static void fail(const std::string& message) { throw DateTimePatternError(message); }
  [[noreturn]] static void tooMany(char16_t letter) { fail("Too many pattern letters: " + narrow(letter)); }

  // Every element but a section goes through here. It spends a pending pad width and ends the run
  // of adjacent numbers; appendValue sets valueParser again afterwards when the run goes on.
  int appendInternal(Element e) {
    if (padNext_ > 0) {
      e.padWidth = static_cast<std::uint8_t>(padNext_);
      padNext_ = 0;
    }
    p_.elements.push_back(e);
    levels_.back().valueParser = -1;
    return static_cast<int>(p_.elements.size() - 1);
  }

  // Links adjacent numbers so that parsing can split an unbroken string of digits. In "yyyyMMdd"
  // the year becomes the active number, MM and dd each add 2 to its subsequentWidth, and
  // Reader::number later holds 4 digits back from it.
  void appendValue(Element e) {
    Level& level = levels_.back();
    // The pad width sets the extent of a padded number, so it stays out of the run, and the next
    // number starts a new one.
    if (padNext_ > 0) {
      appendInternal(e);
      return;
    }
    if (level.valueParser >= 0) {
      const int active = level.valueParser;
      // The reference holds only until appendInternal grows the vector, so base is updated before
      // that call.
      Element& base = p_.elements[static_cast<std::size_t>(active)];
      if (e.minWidth == e.maxWidth && e.sign == Sign::NotNegative) {
        base.subsequentWidth = static_cast<std::int16_t>(base.subsequentWidth + e.maxWidth);
        e.subsequentWidth = -1;
        appendInternal(e);
        levels_.back().valueParser = active;
      } else {
        // A number of variable width takes over as the active one, and whatever the former active
        // number had held back is dropped.
        base.subsequentWidth = -1;
        const int index = appendInternal(e);
        levels_.back().valueParser = index;
      }
    } else {
      const int index = appendInternal(e);
      levels_.back().valueParser = index;
    }
  }

  void appendNumber(int slot, int minWidth, int maxWidth, Sign sign) {
    if (minWidth < 1 || minWidth > 19) {
      fail("The minimum width must be from 1 to 19 inclusive but was " + std::to_string(minWidth));
    }
    if (maxWidth < 1 || maxWidth > 19) {
      fail("The maximum width must be from 1 to 19 inclusive but was " + std::to_string(maxWidth));
    }
    if (maxWidth < minWidth) {
      fail("The maximum width must exceed or equal the minimum width but " + std::to_string(maxWidth) + " < " +
           std::to_string(minWidth));
    }
    Element e;
    e.kind = Kind::Number;
    e.slot = static_cast<std::uint8_t>(slot);
    e.minWidth = static_cast<std::uint8_t>(minWidth);
    e.maxWidth = static_cast<std::uint8_t>(maxWidth);
    e.sign = sign;
    appendValue(e);
  }

  // Equal widths and NotNegative make this a fixed-width number to appendValue, so after an active
  // number it gets its two digits reserved.
  void appendReduced(int slot) {
    Element e;
    e.kind = Kind::Reduced;
    e.slot = static_cast<std::uint8_t>(slot);
    e.minWidth = 2;
    e.maxWidth = 2;
    e.sign = Sign::NotNegative;
    // The hundred starts at the field's value on 2000-01-01.
    e.base = static_cast<std::int32_t>(weeks::dateValue(slot, LocalDate::of(2000, 1, 1), locale_.weeks()));
    appendValue(e);
  }

  // The letter count is both minimum and maximum, so "SSS" writes and reads exactly three digits.
  // Nine is the limit because a nanosecond is the ninth decimal place of a second.
  void appendFraction(int width) {
    if (width > 9) fail("Minimum width must be from 0 to 9 inclusive but was " + std::to_string(width));
    Element e;
    e.kind = Kind::Fraction;
    e.slot = static_cast<std::uint8_t>(F::NanoOfSecond);
    e.minWidth = static_cast<std::uint8_t>(width);
    e.maxWidth = static_cast<std::uint8_t>(width);
    e.sign = Sign::NotNegative;
    appendValue(e);
  }

  void appendText(F field, TextStyle style) {
    Element e;
    e.kind = Kind::Text;
    e.slot = static_cast<std::uint8_t>(field);
    e.style = style;
    switch (field) {
      case F::Era: e.textField = TextField::Era; break;
      case F::DayOfWeek: e.textField = TextField::DayOfWeek; break;
      case F::AmPmOfDay: e.textField = TextField::AmPmOfDay; break;
      case F::QuarterOfYear: e.textField = TextField::QuarterOfYear; break;
      default: e.textField = TextField::MonthOfYear; break;
    }
    appendInternal(e);
  }

  std::uint32_t storeText(std::u16string_view text) {
    const auto start = static_cast<std::uint32_t>(p_.texts.size());
    p_.texts.append(text);
    return start;
  }

  void appendOffset(zonetext::OffsetShape shape, std::u16string_view noOffsetText) {
    Element e;
    e.kind = Kind::Offset;
    e.slot = static_cast<std::uint8_t>(F::OffsetSeconds);
    e.shape = shape;
    e.textStart = storeText(noOffsetText);
    e.textLength = static_cast<std::uint32_t>(noOffsetText.size());
    appendInternal(e);
  }

  void appendSimple(Kind kind, bool full, bool generic = false) {
    Element e;
    e.kind = kind;
    e.slot = static_cast<std::uint8_t>(F::OffsetSeconds);
    e.full = full;
    e.generic = generic;
    appendInternal(e);
  }

  // One character is kept in the element itself, longer text in the pool. Going through
  // appendInternal, a literal also ends the run of adjacent numbers, so in "HH:mm" no digits are
  // held back from HH.
  void appendLiteral(std::u16string_view text) {
    Element e;
    if (text.size() == 1) {
      e.kind = Kind::Char;
      e.ch = text[0];
    } else {
      e.kind = Kind::String;
      e.textStart = storeText(text);
      e.textLength = static_cast<std::uint32_t>(text.size());
    }
    appendInternal(e);
  }

  // levels_ starts with one entry, so a 64th nested section still opens and a 65th fails. Clearing
  // valueParser keeps numbers inside the section from reserving digits of a number before it, as
  // the section may be absent from the text.
  void optionalStart() {
    if (levels_.size() > kMaxSectionDepth) fail("Pattern nests optional sections too deeply");
    levels_.back().valueParser = -1;
    Element e;
    e.kind = Kind::Section;
    p_.elements.push_back(e);
    levels_.push_back({static_cast<int>(p_.elements.size() - 1), -1});
  }

  // Fills in the end index left open by optionalStart. The parent has no active number afterwards,
  // so a number behind the section starts a new run.
  void optionalEnd() {
    const int section = levels_.back().section;
    p_.elements[static_cast<std::size_t>(section)].end = static_cast<std::uint32_t>(p_.elements.size());
    levels_.pop_back();
    levels_.back().valueParser = -1;
  }

  // Gives nothing for letters that stand for no single TemporalField, such as those for zones,
  // offsets and localized weeks, which letter() handles itself. S and n share NanoOfSecond;
  // field() tells them apart by the letter.
  static std::optional<F> fieldOf(char16_t letter) {
    switch (letter) {
      case 'G': return F::Era;
      case 'y': return F::YearOfEra;
      case 'u': return F::Year;
      case 'Q':
      case 'q': return F::QuarterOfYear;
      case 'M':
      case 'L': return F::MonthOfYear;
      case 'D': return F::DayOfYear;
      case 'd': return F::DayOfMonth;
      case 'F': return F::AlignedDayOfWeekInMonth;
      case 'E':
      case 'c':
      case 'e': return F::DayOfWeek;
      case 'a': return F::AmPmOfDay;
      case 'H': return F::HourOfDay;
      case 'k': return F::ClockHourOfDay;
      case 'K': return F::HourOfAmPm;
      case 'h': return F::ClockHourOfAmPm;
      case 'm': return F::MinuteOfHour;
      case 's': return F::SecondOfMinute;
      case 'S': return F::NanoOfSecond;
      case 'A': return F::MilliOfDay;
      case 'n': return F::NanoOfSecond;
      case 'N': return F::NanoOfDay;
      default: return std::nullopt;
    }
  }

  void letter(char16_t cur, int count) {
    using zonetext::OffsetShape;
    // X and x pick a shape by letter count: 1 takes index 1, and 2 to 5 take count + 1, so XX is
    // HHMM and XXXXX is HH_MM_ss.
    static constexpr OffsetShape kShapes[] = {OffsetShape::HH,       OffsetShape::HHmm,     OffsetShape::HH_mm,
                                              OffsetShape::HHMM,     OffsetShape::HH_MM,    OffsetShape::HHMMss,
                                              OffsetShape::HH_MM_ss, OffsetShape::HHMMSS,   OffsetShape::HH_MM_SS,
                                              OffsetShape::HHmmss,   OffsetShape::HH_mm_ss};
    if (const auto field = fieldOf(cur)) {
      this->field(cur, count, *field);
      return;
    }
    switch (cur) {
      case 'z':
        if (count > 4) tooMany(cur);
        appendSimple(Kind::ZoneText, count == 4);
        return;
      case 'V':
        if (count != 2) fail("Pattern letter count must be 2: V");
        appendSimple(Kind::Zone, false);
        return;
      case 'v':
        if (count == 1) appendSimple(Kind::ZoneText, false, true);
        else if (count == 4) appendSimple(Kind::ZoneText, true, true);
        else fail("Wrong number of pattern letters: v");
        return;
      case 'Z':
        if (count < 4) appendOffset(OffsetShape::HHMM, u"+0000");
        else if (count == 4) appendSimple(Kind::LocalizedOffset, true);
        else if (count == 5) appendOffset(OffsetShape::HH_MM_ss, u"Z");
        else tooMany(cur);
        return;
      case 'O':
        if (count == 1) appendSimple(Kind::LocalizedOffset, false);
        else if (count == 4) appendSimple(Kind::LocalizedOffset, true);
        else fail("Pattern letter count must be 1 or 4: O");
        return;
      case 'X':
        if (count > 5) tooMany(cur);
        appendOffset(kShapes[count + (count == 1 ? 0 : 1)], u"Z");
        return;
      case 'x': {
        if (count > 5) tooMany(cur);
        // The zero text follows the shape: one letter has hours only, even counts have no colon
        // and odd ones have it, so xx pairs "+0000" with HHMM.
        const std::u16string_view zero = count == 1 ? u"+00" : (count % 2 == 0 ? u"+0000" : u"+00:00");
        appendOffset(kShapes[count + (count == 1 ? 0 : 1)], zero);
        return;
      }
      case 'W':
        if (count > 1) tooMany(cur);
        appendNumber(weeks::kWeekOfMonth, 1, 1, Sign::NotNegative);
        return;
      case 'w':
        if (count > 2) tooMany(cur);
        appendNumber(weeks::kWeekOfWeekBasedYear, count, 2, Sign::NotNegative);
        return;
      case 'Y':
        if (count == 2) appendReduced(weeks::kWeekBasedYear);
        else appendNumber(weeks::kWeekBasedYear, count, 19, count < 4 ? Sign::Normal : Sign::ExceedsPad);
        return;
      default: fail("Unknown pattern letter: " + narrow(cur));
    }
  }

  void field(char16_t cur, int count, F field) {
    const int slot = static_cast<int>(field);
    bool standalone = false;
    // For M the count picks the form: 1 is a number of free width, 2 a two-digit number, and 3, 4
    // and 5 the short, full and narrow name. L and q fall through into the same switch and differ
    // only in text style; c joins them from three letters on.
    switch (cur) {
      case 'u':
      case 'y':
        // Four or more letters use ExceedsPad, so yyyy writes 2024 plainly but 12024 as +12024,
        // and reads these years back only in those forms.
        if (count == 2) appendReduced(slot);
        else appendNumber(slot, count, 19, count < 4 ? Sign::Normal : Sign::ExceedsPad);
        return;
      case 'c':
        if (count == 1) {
          appendNumber(weeks::kDayOfWeek, 1, 1, Sign::NotNegative);
          return;
        }
        if (count == 2) fail("Invalid pattern \"cc\"");
        [[fallthrough]];
      case 'L':
      case 'q': standalone = true; [[fallthrough]];
      case 'M':
      case 'Q':
      case 'E':
      case 'e':
        switch (count) {
          case 1:
          case 2:
            if (cur == 'e') appendNumber(weeks::kDayOfWeek, count, count, Sign::NotNegative);
            else if (cur == 'E') appendText(field, TextStyle::Short);
            else if (count == 1) appendNumber(slot, 1, 19, Sign::Normal);
            else appendNumber(slot, 2, 2, Sign::NotNegative);
            return;
          case 3: appendText(field, standalone ? TextStyle::ShortStandalone : TextStyle::Short); return;
          case 4: appendText(field, standalone ? TextStyle::FullStandalone : TextStyle::Full); return;
          case 5: appendText(field, standalone ? TextStyle::NarrowStandalone : TextStyle::Narrow); return;
          default: tooMany(cur);
        }
      case 'a':
        if (count != 1) tooMany(cur);
        appendText(field, TextStyle::Short);
        return;
      case 'G':
        if (count <= 3) appendText(field, TextStyle::Short);
        else if (count == 4) appendText(field, TextStyle::Full);
        else if (count == 5) appendText(field, TextStyle::Narrow);
        else tooMany(cur);
        return;
      case 'S': appendFraction(count); return;
      case 'F':
        if (count != 1) tooMany(cur);
        appendNumber(slot, 1, 19, Sign::Normal);
        return;
      case 'd':
      case 'h':
      case 'H':
      case 'k':
      case 'K':
      case 'm':
      case 's':
        if (count == 1) appendNumber(slot, 1, 19, Sign::Normal);
        else if (count == 2) appendNumber(slot, 2, 2, Sign::NotNegative);
        else tooMany(cur);
        return;
      case 'D':
        if (count == 1) appendNumber(slot, 1, 19, Sign::Normal);
        else if (count <= 3) appendNumber(slot, count, 3, Sign::NotNegative);
        else tooMany(cur);
        return;
      case 'A':
      case 'n':
      case 'N': appendNumber(slot, count, 19, Sign::NotNegative); return;
      default:
        if (count == 1) appendNumber(slot, 1, 19, Sign::Normal);
        else appendNumber(slot, count, count, Sign::NotNegative);
        return;
    }
  }

  Program& p_;
  std::u16string_view pattern_;
  const TimeLocale& locale_;
  std::vector<Level> levels_{{-1, -1}};
  int padNext_ = 0;
};

// Formatting.
class Printer {
 public:
  Printer(const Program& program, const TemporalAccessor& temporal, const TimeLocale& locale)
      : p_(program), t_(temporal), locale_(locale) {}

  // The result can be ignored: outside any section a missing value throws instead of giving false.
  void run(std::u16string& out) { range(0, p_.elements.size(), out); }

 private:
  // False when a value is missing inside an optional section.
  bool range(std::size_t begin, std::size_t end, std::u16string& out) {
    for (std::size_t i = begin; i < end; ++i) {
      const Element& e = p_.elements[i];
      if (e.kind == Kind::Section) {
        // If a value in the section is missing, what the section had written so far is cut off and
        // printing goes on behind it. An inner section that lacks a value is dropped alone, and
        // the outer one stays.
        const std::size_t mark = out.size();
        ++optional_;
        if (!range(i + 1, e.end, out)) out.resize(mark);
        --optional_;
        // One before the end, as the loop's ++i then lands on the first element past the section.
        i = e.end - 1;
        continue;
      }
      if (!padded(e, out)) return false;
    }
    return true;
  }

  // The element is written to a buffer of its own, as its length must be known before the leading
  // spaces: "ppH" gives " 9" for hour 9. Output wider than the pad throws, even inside an optional
  // section.
  bool padded(const Element& e, std::u16string& out) {
    if (e.padWidth == 0) return element(e, out);
    std::u16string inner;
    if (!element(e, inner)) return false;
    if (inner.size() > e.padWidth) {
      throw DateTimeError("Cannot print as output of " + std::to_string(inner.size()) +
                          " characters exceeds pad width of " + std::to_string(e.padWidth));
    }
    out.append(e.padWidth - inner.size(), u' ');
    out.append(inner);
    return true;
  }

  // Looks the slot up as a localized week field, which needs a date, or as a plain field. Inside a
  // section a value that is not there gives nullopt, which drops the section; elsewhere it throws.
  std::optional<std::int64_t> value(int slot) const {
    if (weeks::isLocalized(slot)) {
      if (!t_.date) {
        if (optional_ > 0) return std::nullopt;
        throw UnsupportedTemporalError("Unsupported field: " + weeks::slotName(slot, locale_.weeks()));
      }
      return weeks::dateValue(slot, *t_.date, locale_.weeks());
    }
    const auto field = static_cast<F>(slot);
    if (!t_.isSupported(field)) {
      if (optional_ > 0) return std::nullopt;
      throwUnsupportedField(field);
    }
    return t_.get(field);
  }

  const ZoneId* zone() const {
    if (t_.zone) return &*t_.zone;
    if (optional_ > 0) return nullptr;
    throw DateTimeError("Unable to extract ZoneId from temporal " + t_.toString());
  }

  void number(const Element& e, std::int64_t v, std::u16string& out) const {
    // The smallest int64 has no positive counterpart, so negating it would overflow; its digits
    // are spelled out instead.
    std::string digits = v == INT64_MIN ? std::string("9223372036854775808") : std::to_string(v < 0 ? -v : v);
    const std::string name = weeks::slotName(e.slot, locale_.weeks());
    if (digits.size() > e.maxWidth) {
      throw DateTimeError("Field " + name + " cannot be printed as the value " + std::to_string(v) +
                          " exceeds the maximum print width of " + std::to_string(e.maxWidth));
    }
    if (v >= 0) {
      // The plus marks a value with more digits than the minimum width: at width 4, 10000 gets it
      // and 9999 does not. At width 19 no int64 value is longer, and kPowers has no such entry.
      if ((e.sign == Sign::ExceedsPad && e.minWidth < 19 && v >= kPowers[e.minWidth]) || e.sign == Sign::Always) {
        out.push_back(u'+');
      }
    } else if (e.sign == Sign::NotNegative) {
      throw DateTimeError("Field " + name + " cannot be printed as the value " + std::to_string(v) +
                          " cannot be negative according to the SignStyle");
    } else if (e.sign != Sign::Never) {
      out.push_back(u'-');
    }
    for (std::size_t i = digits.size(); i < e.minWidth; ++i) out.push_back(u'0');
    for (char c : digits) out.push_back(static_cast<char16_t>(c));
  }

  // Kinds that need no field value are finished in the first switch. For the others the value is
  // fetched once, and a missing one returns false, which ends the section.
  bool element(const Element& e, std::u16string& out) {
    switch (e.kind) {
      case Kind::Char: out.push_back(e.ch); return true;
      case Kind::String: out.append(p_.text(e)); return true;
      case Kind::Zone:
      case Kind::ZoneText: {
        const ZoneId* z = zone();
        if (z == nullptr) return false;
        if (e.kind == Kind::Zone) core::appendUtf16(out, z->id());
        else zoneText(e, *z, out);
        return true;
      }
      case Kind::Section: return true;
      default: break;
    }
    const auto v = value(e.slot);
    if (!v) return false;
    switch (e.kind) {
      case Kind::Number: number(e, *v, out); break;
      // Only the last two digits are written, zero-padded by number(): 2005 gives "05".
      case Kind::Reduced: number(e, (*v < 0 ? -*v : *v) % 100, out); break;
      case Kind::Fraction: fraction(e, *v, out); break;
      case Kind::Text:
        if (const std::u16string* name = locale_.text(e.textField, *v, e.style)) {
          out.append(*name);
        } else {
          Element plain = e;
          plain.minWidth = 1;
          plain.maxWidth = 19;
          plain.sign = Sign::Normal;
          number(plain, *v, out);
        }
        break;
      case Kind::Offset: zonetext::appendOffset(out, static_cast<std::int32_t>(*v), {e.shape, p_.text(e)}); break;
      case Kind::LocalizedOffset: zonetext::appendLocalizedOffset(out, static_cast<std::int32_t>(*v), e.full); break;
      default: break;
    }
    return true;
  }

  // Writes the nanoseconds as a decimal fraction, cut and not rounded: 123456789 at width 3 gives
  // "123". Trailing zeros are dropped only down to the minimum width, so 500000000 has scale 1 but
  // still gives "500".
  void fraction(const Element& e, std::int64_t nanos, std::u16string& out) const {
    if (nanos == 0) {
      if (e.minWidth > 0) {
        if (e.decimalPoint) out.push_back(u'.');
        out.append(e.minWidth, u'0');
      }
      return;
    }
    char digits[9];
    std::int64_t n = nanos;
    for (int i = 8; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    int scale = 9;
    while (scale > 0 && digits[scale - 1] == '0') --scale;
    const int shown = std::min<int>(std::max<int>(scale, e.minWidth), e.maxWidth);
    if (e.decimalPoint) out.push_back(u'.');
    for (int i = 0; i < shown; ++i) out.push_back(static_cast<char16_t>(digits[i]));
  }

  void zoneText(const Element& e, const ZoneId& zone, std::u16string& out) const {
    if (zone.kind() != ZoneId::Kind::Region) {
      core::appendUtf16(out, zone.id());
      return;
    }
    std::int64_t second = 0;
    bool daylight = false;
    // The instant decides between the standard and the daylight name. Without one, the generic
    // name is asked for and second stays 0, the epoch, for the abbreviation and offset below.
    if (t_.isSupported(F::InstantSeconds)) {
      second = t_.get(F::InstantSeconds);
      daylight = zone.rules()->isDaylightSavings(second);
    }
    const std::u16string name = locale_.zoneName(zone.id(), daylight, e.full, e.generic || !t_.isSupported(F::InstantSeconds),
                                                 static_cast<double>(second) * 1000.0);
    if (!name.empty()) {
      out.append(name);
      return;
    }
    if (!e.full) {
      // Without a short name in the locale: the database's abbreviation when it has letters,
      // else the localized offset.
      const std::string abbreviation = zone.rules()->abbreviation(second);
      if (!abbreviation.empty() && std::all_of(abbreviation.begin(), abbreviation.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
          })) {
        core::appendUtf16(out, abbreviation);
      } else {
        zonetext::appendLocalizedOffset(out, zone.offsetAt(second).totalSeconds(), true);
      }
      return;
    }
    core::appendUtf16(out, zone.id());
  }

  const Program& p_;
  const TemporalAccessor& t_;
  const TimeLocale& locale_;
  int optional_ = 0;
};

// Parsing.
struct ParseState {
  // Whatever an element may change while reading belongs in this struct, because Reader::range
  // copies it whole to undo a failed section.
  detail::FieldStore fields;
  std::optional<ZoneId> zone;
};

class Reader {
 public:
  Reader(const Program& program, std::u16string_view text, const TimeLocale& locale)
      : p_(program), t_(text), length_(static_cast<int>(text.size())), locale_(locale) {}

  int run(ParseState& state) { return range(0, p_.elements.size(), state, 0); }

 private:
  int range(std::size_t begin, std::size_t end, ParseState& state, int pos) {
    for (std::size_t i = begin; i < end; ++i) {
      const Element& e = p_.elements[i];
      if (e.kind == Kind::Section) {
        // A failed section leaves no trace: fields and zone are restored, pos keeps its value from
        // before the section, and reading goes on behind it. A section that has matched is not
        // reopened when a later element fails.
        ParseState saved = state;
        const int r = range(i + 1, e.end, state, pos);
        if (r < 0) state = saved;
        else pos = r;
        i = e.end - 1;
        continue;
      }
      pos = padded(e, state, pos);
      if (pos < 0) return pos;
    }
    return pos;
  }

  // A field may be read twice if both values agree: with "HH:mm HH", "10:15 10" fits and "10:15
  // 11" fails at the second hour.
  static int set(ParseState& state, int slot, std::int64_t value, int errorPos, int successPos) {
    if (state.fields.has(slot) && state.fields.get(slot) != value) return ~errorPos;
    state.fields.put(slot, value);
    return successPos;
  }

  // Reads a field that must fill exactly padWidth characters. After the leading spaces the element
  // sees the text only up to endPos, so it cannot read past the pad: for "pppH" and "  9", two
  // spaces are skipped and the hour ends at 3.
  int padded(const Element& e, ParseState& state, int position) {
    if (e.padWidth == 0) return element(e, state, t_, position);
    if (position == length_) return ~position;
    int endPos = position + e.padWidth;
    if (endPos > length_) return ~position;
    int pos = position;
    while (pos < endPos && t_[static_cast<std::size_t>(pos)] == u' ') ++pos;
    const int result = element(e, state, t_.substr(0, static_cast<std::size_t>(endPos)), pos);
    // A field that fails reports its own place; one that stops short of the padded width, its start.
    if (result < 0) return result;
    if (result != endPos) return ~pos;
    return result;
  }

  static bool signAllowed(Sign sign, bool positive) {
    switch (sign) {
      case Sign::Normal: return !positive;
      case Sign::Always:
      case Sign::ExceedsPad: return true;
      default: return false;
    }
  }

  // Reads digits greedily up to the maximum width; if fixed-width numbers follow, it works out how
  // many digits belong to them and reads again. For "yyyyMMdd" and "20240115" the first pass takes
  // 8 digits, maxWidth becomes max(4, 8 - 4) = 4, and the second pass gives 2024.
  int number(const Element& e, ParseState& state, std::u16string_view text, int position) const {
    const auto length = static_cast<int>(text.size());
    if (position == length) return ~position;
    const char16_t sign = text[static_cast<std::size_t>(position)];
    bool negative = false, positive = false;
    if (sign == u'+') {
      if (!signAllowed(e.sign, true)) return ~position;
      positive = true;
      ++position;
    } else if (sign == u'-') {
      if (!signAllowed(e.sign, false)) return ~position;
      negative = true;
      ++position;
    } else if (e.sign == Sign::Always) {
      return ~position;
    }
    const int minEnd = position + e.minWidth;
    if (minEnd > length) return ~position;
    int maxWidth = e.maxWidth + std::max<int>(e.subsequentWidth, 0);
    // Nineteen digits can already exceed int64, so the sum is kept in a wider type and brought
    // into range below.
    __int128 total = 0;
    int pos = position;
    for (int pass = 0; pass < 2; ++pass) {
      const int maxEnd = std::min(pos + maxWidth, length);
      while (pos < maxEnd) {
        const char16_t ch = text[static_cast<std::size_t>(pos++)];
        if (ch < u'0' || ch > u'9') {
          --pos;
          if (pos < minEnd) return ~position;
          break;
        }
        if (total < (__int128{1} << 100)) total = total * 10 + (ch - u'0');
      }
      if (e.subsequentWidth > 0 && pass == 0) {
        // Leave the digits of the fixed-width numbers that follow.
        maxWidth = std::max<int>(e.minWidth, pos - position - e.subsequentWidth);
        pos = position;
        total = 0;
      } else {
        break;
      }
    }
    if (negative) {
      // A negative zero such as "-0" is refused, at the position of its sign.
      if (total == 0) return ~(position - 1);
      total = -total;
    } else if (e.sign == Sign::ExceedsPad) {
      const int parsed = pos - position;
      // Mirrors the printer: at width 4 a plus needs more than four digits, and more than four
      // digits need a plus, so "+2024" and "12024" both fail while "+12024" fits.
      if (positive ? parsed <= e.minWidth : parsed > e.minWidth) return positive ? ~(position - 1) : ~position;
    }
    // Digits that do not fit are given back to the text: nineteen nines become eighteen, and pos
    // moves back so that the last 9 is still unread.
    while (total > INT64_MAX || total < INT64_MIN) {
      total /= 10;
      --pos;
    }
    auto value = static_cast<std::int64_t>(total);
    // Exactly two digits are placed in the hundred years that start at base. With a base of 1999,
    // basePart is 1900: 99 gives 1999, while 24 gives 1924, which lies below the base and becomes
    // 2024.
    if (e.kind == Kind::Reduced && pos - position == e.minWidth && value >= 0) {
      const std::int64_t basePart = e.base - e.base % 100;
      value = e.base > 0 ? basePart + value : basePart - value;
      if (value < e.base) value += 100;
    }
    return set(state, e.slot, value, position, pos);
  }

  int fraction(const Element& e, ParseState& state, std::u16string_view text, int position) const {
    const auto length = static_cast<int>(text.size());
    if (position == length) return e.minWidth > 0 ? ~position : position;
    if (e.decimalPoint) {
      if (text[static_cast<std::size_t>(position)] != u'.') return e.minWidth > 0 ? ~position : position;
      ++position;
    }
    if (position + e.minWidth > length) return ~position;
    const int maxEnd = std::min(position + e.maxWidth, length);
    std::int64_t total = 0;
    int pos = position;
    while (pos < maxEnd && text[static_cast<std::size_t>(pos)] >= u'0' && text[static_cast<std::size_t>(pos)] <= u'9') {
      total = total * 10 + (text[static_cast<std::size_t>(pos++)] - u'0');
    }
    if (pos - position < e.minWidth) return ~position;
    // Scales what was read to nine digits: "12" becomes 120000000 nanoseconds.
    for (int i = pos - position; i < 9; ++i) total *= 10;
    return set(state, e.slot, total, position, pos);
  }

  int element(const Element& e, ParseState& state, std::u16string_view text, int pos) {
    const auto length = static_cast<int>(text.size());
    switch (e.kind) {
      case Kind::Char:
        if (pos >= length || !charEquals(text[static_cast<std::size_t>(pos)], e.ch)) return ~pos;
        return pos + 1;
      case Kind::String:
        if (!matches(text, static_cast<std::size_t>(pos), p_.text(e))) return ~pos;
        return pos + static_cast<int>(e.textLength);
      case Kind::Number:
      case Kind::Reduced: return number(e, state, text, pos);
      case Kind::Fraction: return fraction(e, state, text, pos);
      case Kind::Text:
        // The first name that fits wins, so where one name begins another, the order of the
        // locale's list decides.
        for (const auto& [name, value] : locale_.texts(e.textField, e.style)) {
          if (matches(text, static_cast<std::size_t>(pos), name)) {
            return set(state, e.slot, value, pos, pos + static_cast<int>(name.size()));
          }
        }
        return ~pos;
      case Kind::Offset: {
        std::int32_t seconds = 0;
        const int end = zonetext::parseOffset(text, pos, {e.shape, p_.text(e)}, false, seconds);
        return end < 0 ? end : set(state, e.slot, seconds, pos, end);
      }
      case Kind::LocalizedOffset: {
        std::int32_t seconds = 0;
        const int end = zonetext::parseLocalizedOffset(text, pos, e.full, seconds);
        return end < 0 ? end : set(state, e.slot, seconds, pos, end);
      }
      case Kind::Zone: {
        ZoneId zone;
        const int end = zonetext::parseZoneId(text, pos, false, zone);
        if (end >= 0) state.zone = zone;
        return end;
      }
      case Kind::ZoneText: return zoneText(state, text, pos);
      case Kind::Section: break;
    }
    return pos;
  }

  // Accepts a zone id or a localized zone name at the same place. When both can be read, the one
  // that ends further wins, and the id wins a tie.
  int zoneText(ParseState& state, std::u16string_view text, int pos) {
    ZoneId byId;
    const int idEnd = zonetext::parseZoneId(text, pos, false, byId);
    std::string regionId;
    int nameEnd = locale_.parseZoneName(text, pos, regionId);
    std::optional<ZoneId> byName;
    if (nameEnd >= 0) {
      byName = ZoneId::tryOf(regionId);
      if (!byName) nameEnd = ~pos;
    }
    if (nameEnd > idEnd) {
      state.zone = *byName;
      return nameEnd;
    }
    if (idEnd >= 0) state.zone = byId;
    return idEnd;
  }

  const Program& p_;
  std::u16string_view t_;
  int length_;
  const TimeLocale& locale_;
};

}  // namespace

std::optional<ResolverStyle> resolverStyleNamed(std::string_view name) {
  if (name == "STRICT") return ResolverStyle::Strict;
  if (name == "SMART") return ResolverStyle::Smart;
  if (name == "LENIENT") return ResolverStyle::Lenient;
  return std::nullopt;
}

// The locale already matters while compiling, as its week rules go into the start of two-digit
// years, and it is then handed on for printing and reading.
DateTimeFormatter DateTimeFormatter::ofPattern(std::u16string_view pattern, const TimeLocale& locale) {
  auto program = std::make_shared<Program>();
  Builder(*program, pattern, locale).build();
  return DateTimeFormatter(std::move(program), locale, ResolverStyle::Smart);
}

DateTimeFormatter DateTimeFormatter::ofPattern(std::string_view pattern, const TimeLocale& locale) {
  // The UTF-16 copy lives until the end of the full expression, and the program copies the texts
  // it keeps, so nothing refers to the copy later.
  return ofPattern(std::u16string_view(core::toUtf16(pattern)), locale);
}

// Shares the compiled program instead of building it again; the style matters only when parse
// resolves the fields.
DateTimeFormatter DateTimeFormatter::withResolverStyle(ResolverStyle style) const {
  return DateTimeFormatter(program_, locale_, style);
}

void DateTimeFormatter::formatTo(const TemporalAccessor& temporal, std::u16string& out) const {
  // A failure part-way removes what was appended, so text the caller already had in out is left as
  // it was.
  const std::size_t mark = out.size();
  try {
    Printer(*program_, temporal, locale_).run(out);
  } catch (...) {
    out.resize(mark);
    throw;
  }
}

std::u16string DateTimeFormatter::format(const TemporalAccessor& temporal) const {
  std::u16string out;
  formatTo(temporal, out);
  return out;
}

// Reads the elements, demands that the whole text was used, then resolves the fields. Errors from
// the first and last steps are rethrown together with the text; the two index errors lie outside
// the try blocks and are not wrapped again.
ParsedTemporal DateTimeFormatter::parse(std::u16string_view text) const {
  ParseState state;
  int pos;
  try {
    pos = Reader(*program_, text, locale_).run(state);
  } catch (const DateTimeError& e) {
    throw DateTimeParseError::because(text, e.what());
  }
  if (pos < 0) throw DateTimeParseError::atIndex(text, static_cast<std::size_t>(~pos));
  if (pos < static_cast<int>(text.size())) throw DateTimeParseError::unparsed(text, static_cast<std::size_t>(pos));
  try {
    return resolveParsed(state.fields, state.zone, style_, locale_.weeks());
  } catch (const DateTimeError& e) {
    throw DateTimeParseError::because(text, e.what());
  }
}

ParsedTemporal DateTimeFormatter::parse(std::string_view text) const { return parse(std::u16string_view(core::toUtf16(text))); }

}  // namespace corvane::platform
