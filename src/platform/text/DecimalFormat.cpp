/*
 * Turns a number pattern such as "#,##0.00" into digit counts and affixes, then uses them to write
 * BigDecimal values as text and to read text back. ofPattern has readSubPattern count the
 * placeholders and derives the limits that the other methods work from. format multiplies, rounds,
 * reduces the value to Digits and hands it to formatFixed or formatExponent; parse goes the other
 * way, from scan through a digit string to an unscaled integer and a scale, and divides by the
 * multiplier last. Both directions describe a number as 0.digits * 10^decimalAt, so 1200 is "12"
 * with decimalAt 4.
 */
#include "platform/text/DecimalFormat.h"

#include <unicode/uchar.h>

#include <string>

#include "core/Utf.h"
#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"

namespace corvane::platform {

namespace {

constexpr char16_t kQuote = u'\'';
constexpr char16_t kPerMille = u'\u2030';

bool isNumberChar(char16_t c) { return c == u'#' || c == u'0' || c == u',' || c == u'.'; }

// An empty `what` matches at every position up to the end of the text. Empty affixes rely on this,
// while a separator has to be tested for emptiness before it is looked for. The bound on pos comes
// first because substr throws beyond the end.
bool matchesAt(std::u16string_view text, std::size_t pos, std::u16string_view what) {
  return pos <= text.size() && text.substr(pos).starts_with(what);
}

[[noreturn]] void refuse(const std::string& reason, std::u16string_view pattern) {
  throw DecimalPatternError(reason + " in pattern \"" + core::toUtf8(pattern) + "\"");
}

// The counts one subpattern declares.
struct SubPattern {
  // Both affixes are stored ready for output: quotes are removed and the percent, per mille and
  // minus characters are replaced by their symbols.
  std::u16string prefix;
  std::u16string suffix;
  std::int32_t digitLeft = 0;   // '#' before the first '0'
  std::int32_t zeroDigits = 0;  // '0'
  std::int32_t digitRight = 0;  // '#' after the '0's
  std::int32_t grouping = -1;   // digits after the last ',' (-1: no ',')
  // The number of placeholders before the '.', or -1 without one. In "#,##0.00" it is 4.
  std::int32_t decimalPos = -1;
  std::int32_t multiplier = 1;
  std::int32_t minExponentDigits = 0;
  bool exponential = false;
};

// Reads one subpattern from `pos`; answers where the next one starts, or npos.
std::size_t readSubPattern(std::u16string_view pattern, std::size_t pos, bool negative, const DecimalSymbols& symbols,
                           SubPattern& out) {
  // Stays npos unless a ';' ends this subpattern.
  std::size_t next = std::u16string_view::npos;
  int phase = 0;  // 0 prefix, 1 number part, 2 suffix
  bool inQuote = false;
  std::u16string* affix = &out.prefix;
  auto addMultiplier = [&](std::int32_t factor) {
    // The factor is still 1 until a first sign sets it, so "0%%" and a percent sign mixed with a
    // per mille sign are refused.
    if (out.multiplier != 1) refuse("Too many percent/per mille characters", pattern);
    out.multiplier = factor;
  };
  for (; pos < pattern.size(); ++pos) {
    const char16_t ch = pattern[pos];
    if (phase == 1) {
      if (negative) {
        // The negative subpattern supplies only its affixes: its number part is skipped.
        if (isNumberChar(ch) || ch == u'E') continue;
        phase = 2;
        affix = &out.suffix;
        // Steps back so that the loop's increment brings the same character up again, now as part
        // of the suffix.
        --pos;
        continue;
      }
      switch (ch) {
        case u'#':
          // A '#' counts as left until a '0' has been seen, even after the point. The step after
          // the loop sorts out patterns that have no '0' at all.
          if (out.zeroDigits > 0) {
            ++out.digitRight;
          } else {
            ++out.digitLeft;
          }
          if (out.grouping >= 0 && out.decimalPos < 0) ++out.grouping;
          continue;
        case u'0':
          // Zeros must form one run: "0#0" is refused.
          if (out.digitRight > 0) refuse("Unexpected '0'", pattern);
          ++out.zeroDigits;
          if (out.grouping >= 0 && out.decimalPos < 0) ++out.grouping;
          continue;
        case u',':
          // Each ',' restarts the count, so the last one decides: "#,##,##0" groups by 3. A ','
          // after the point leaves the count at 0, which the final check refuses.
          out.grouping = 0;
          continue;
        case u'.':
          if (out.decimalPos >= 0) refuse("Multiple decimal separators", pattern);
          out.decimalPos = out.digitLeft + out.zeroDigits + out.digitRight;
          continue;
        case u'E':
          if (out.exponential) refuse("Multiple exponential symbols", pattern);
          out.exponential = true;
          // Takes the zeros after the 'E' here, leaving pos on the last of them. "0.0E00" asks for
          // at least two exponent digits; "0E" has none and is refused.
          while (pos + 1 < pattern.size() && pattern[pos + 1] == u'0') {
            ++out.minExponentDigits;
            ++pos;
          }
          if (out.digitLeft + out.zeroDigits < 1 || out.minExponentDigits < 1) {
            throw DecimalPatternError("Malformed exponential pattern \"" + core::toUtf8(pattern) + "\"");
          }
          phase = 2;
          affix = &out.suffix;
          continue;
        default:
          phase = 2;
          affix = &out.suffix;
          --pos;
          continue;
      }
    }
    if (ch == kQuote) {
      // '' is a quote, in quoted text or not; a single quote opens or closes quoted text.
      if (pos + 1 < pattern.size() && pattern[pos + 1] == kQuote) {
        ++pos;
        affix->push_back(kQuote);
      } else {
        // A quote still open at the end of the pattern makes it malformed.
        inQuote = !inQuote;
      }
      continue;
    }
    if (inQuote) {
      affix->push_back(ch);
      continue;
    }
    if (isNumberChar(ch)) {
      if (phase == 2) refuse(std::string("Unquoted special character '") + static_cast<char>(ch) + "'", pattern);
      phase = 1;
      // The character is read again in phase 1. At pos 0 the unsigned index wraps around and the
      // loop's increment brings it back to 0.
      --pos;
      continue;
    }
    switch (ch) {
      case u';':
        // A ';' needs a number part before it, and only one may stand unquoted in the whole
        // pattern.
        if (phase == 0 || negative) refuse("Unquoted special character ';'", pattern);
        next = pos + 1;
        // The loop's increment now reaches the end, so the checks below still run for this
        // subpattern.
        pos = pattern.size() - 1;
        continue;
      case u'%':
        addMultiplier(100);
        affix->append(symbols.percent);
        continue;
      case kPerMille:
        addMultiplier(1000);
        affix->append(symbols.perMille);
        continue;
      case u'-':
        affix->append(symbols.minusSign);
        continue;
      default:
        affix->push_back(ch);
        continue;
    }
  }
  // "###.###" reads as "#0.###", ".###" as ".0##".
  if (out.zeroDigits == 0 && out.digitLeft > 0 && out.decimalPos >= 0) {
    // In "###.###" all six '#' were counted left and decimalPos is 3. With n = 3 this becomes two
    // '#' left, one '0' and three '#' right.
    const std::int32_t n = out.decimalPos == 0 ? 1 : out.decimalPos;
    out.digitRight = out.digitLeft - n;
    out.digitLeft = n - 1;
    out.zeroDigits = 1;
  }
  // Refuses '#' after '0' without a point ("0#"), a point outside the run of zeros ("#.#0"), a ','
  // with no digit between it and the point or end, and an open quote. The counts ofPattern
  // subtracts are therefore never negative.
  if ((out.decimalPos < 0 && out.digitRight > 0) ||
      (out.decimalPos >= 0 && (out.decimalPos < out.digitLeft || out.decimalPos > out.digitLeft + out.zeroDigits)) ||
      out.grouping == 0 || inQuote) {
    throw DecimalPatternError("Malformed pattern \"" + core::toUtf8(pattern) + "\"");
  }
  return next;
}

// Reads a run of ASCII digits into an int64; false on overflow.
bool digitsToLong(const std::string& digits, std::int64_t decimalAt, std::int64_t& value) {
  value = 0;
  // Every number of 18 digits fits in an int64, so the loop below cannot overflow.
  if (decimalAt > 18) return false;
  for (std::int64_t i = 0; i < decimalAt; ++i) {
    const int d = i < static_cast<std::int64_t>(digits.size()) ? digits[static_cast<std::size_t>(i)] - '0' : 0;
    value = value * 10 + d;
  }
  return true;
}

}  // namespace

// Significant digits without leading or trailing zeros; the value is 0.digits * 10^decimalAt.
struct DecimalFormat::Digits {
  std::string digits;
  std::int64_t decimalAt = 0;
  bool isZero() const { return digits.empty(); }

  static Digits of(const BigDecimal& value) {
    Digits d;
    // Zero is the empty digit string with decimalAt 0, whatever its scale.
    if (value.signum() == 0) return d;
    std::string text = toDecimalString(::abs(value.unscaled()));
    // Taken before the trailing zeros are cut, since they count towards the magnitude. For 0.05,
    // unscaled 5 with scale 2, it is 1 - 2 = -1.
    d.decimalAt = static_cast<std::int64_t>(text.size()) - value.scale();
    const std::size_t last = text.find_last_not_of('0');
    text.resize(last + 1);
    d.digits = std::move(text);
    return d;
  }
};

DecimalFormat DecimalFormat::ofPattern(std::u16string_view pattern, const DecimalSymbols& symbols, RoundingMode mode) {
  DecimalFormat f;
  f.symbols_ = symbols;
  f.mode_ = mode;
  if (pattern.empty()) {
    f.minInt_ = 0;
    f.maxFrac_ = kUnlimited;
    f.negativePrefix_ = symbols.minusSign;
    return f;
  }
  SubPattern positive;
  const std::size_t next = readSubPattern(pattern, 0, false, symbols, positive);
  bool gotNegative = false;
  SubPattern negative;
  // A pattern that ends in ';' has next equal to its size and counts as having no negative
  // subpattern.
  if (next != std::u16string_view::npos && next < pattern.size()) {
    readSubPattern(pattern, next, true, symbols, negative);
    gotNegative = true;
  }
  const std::int32_t total = positive.digitLeft + positive.zeroDigits + positive.digitRight;
  const std::int32_t effectiveDecimalPos = positive.decimalPos >= 0 ? positive.decimalPos : total;
  // For "#,##0.00" there are 3 '#' left and 3 zeros, with the point at 4. That gives minInt_ 4 - 3
  // = 1, maxFrac_ 6 - 4 = 2 and minFrac_ 3 + 3 - 4 = 2.
  f.minInt_ = effectiveDecimalPos - positive.digitLeft;
  // Only the exponent form limits the integer digits; there the limit also sets the step of the
  // exponent.
  f.maxInt_ = positive.exponential ? positive.digitLeft + f.minInt_ : kUnlimited;
  f.maxFrac_ = positive.decimalPos >= 0 ? total - positive.decimalPos : 0;
  f.minFrac_ = positive.decimalPos >= 0 ? positive.digitLeft + positive.zeroDigits - positive.decimalPos : 0;
  f.groupingSize_ = positive.grouping > 0 ? positive.grouping : 0;
  f.multiplier_ = positive.multiplier;
  f.exponential_ = positive.exponential;
  f.minExponentDigits_ = positive.minExponentDigits;
  // True for a pattern whose point comes first or last, as in "0.", which writes 5 as "5.".
  f.decimalAlwaysShown_ = positive.decimalPos == 0 || positive.decimalPos == total;
  f.positivePrefix_ = std::move(positive.prefix);
  f.positiveSuffix_ = std::move(positive.suffix);
  // Negative affixes equal to the positive ones would hide the sign, so "0;0" falls back to the
  // minus sign before the positive prefix. The affixes in f are compared because those in
  // `positive` have been moved from.
  if (gotNegative && !(negative.prefix == f.positivePrefix_ && negative.suffix == f.positiveSuffix_)) {
    f.negativePrefix_ = std::move(negative.prefix);
    f.negativeSuffix_ = std::move(negative.suffix);
  } else {
    f.negativePrefix_ = symbols.minusSign + f.positivePrefix_;
    f.negativeSuffix_ = f.positiveSuffix_;
  }
  return f;
}

void DecimalFormat::appendDigit(int digit, std::u16string& out) const {
  out.push_back(static_cast<char16_t>(symbols_.zeroDigit + digit));
}

std::u16string DecimalFormat::format(const BigDecimal& value) const {
  // The multiplier comes before the rounding: 0.125 under "0%" is rounded as 12.5, not as 0.125.
  BigDecimal v = multiplier_ == 1 ? value : value.multiply(BigDecimal(std::int64_t{multiplier_}));
  // The sign is taken before the rounding, so a negative value that rounds to zero keeps its
  // negative affixes.
  const bool negative = v.signum() < 0;
  // Rounded with its sign, so that CEILING and FLOOR go the right way.
  if (!exponential_) {
    if (maxFrac_ != kUnlimited && v.scale() > maxFrac_) v = v.setScale(maxFrac_, mode_);
  } else {
    // The exponent form limits significant digits instead of decimals: "##0.##E0" keeps 3 + 2 = 5.
    const std::int64_t significant = std::int64_t{maxInt_} + maxFrac_;
    if (significant < kUnlimited && v.precision() > significant) {
      v = v.round(MathContext(static_cast<std::int32_t>(significant), mode_));
    }
  }
  const Digits digits = Digits::of(v);
  std::u16string out = negative ? negativePrefix_ : positivePrefix_;
  if (exponential_) {
    formatExponent(digits, out);
  } else {
    formatFixed(digits, out);
  }
  out.append(negative ? negativeSuffix_ : positiveSuffix_);
  return out;
}

void DecimalFormat::formatFixed(const Digits& d, std::u16string& out) const {
  // The number of integer places: those of the value, or minInt_ if that is more.
  std::int64_t count = minInt_;
  if (d.decimalAt > count) count = d.decimalAt;
  // The leading fraction zeros of a pattern without a fraction limit.
  const std::int64_t leadingZeros = d.decimalAt < 0 && maxFrac_ == kUnlimited ? -d.decimalAt : 0;
  // Checked before anything is written, because a short digit string can stand for a very long
  // text when the scale is far from zero.
  checkDecimalDigits(static_cast<std::uint64_t>(count) + static_cast<std::uint64_t>(leadingZeros));
  const std::int64_t available = static_cast<std::int64_t>(d.digits.size());
  std::int64_t index = 0;
  const std::size_t before = out.size();
  for (std::int64_t i = count - 1; i >= 0; --i) {
    // i is the power of ten of the place. Places above the value's first digit get zeros (5 under
    // "000" is "005"), as do places after the digits have run out (1200 is "12" and two zeros).
    if (i < d.decimalAt && index < available) {
      appendDigit(d.digits[static_cast<std::size_t>(index++)] - '0', out);
    } else {
      appendDigit(0, out);
    }
    // i places are still to come, so 1234567 in groups of 3 gets separators after places 6 and 3.
    if (groupingSize_ > 0 && i > 0 && i % groupingSize_ == 0) out.append(symbols_.groupingSeparator);
  }
  // Digits the integer loop did not use belong to the fraction.
  const bool fractionPresent = minFrac_ > 0 || index < available;
  // Some digit is always written, so that the text reads back.
  if (!fractionPresent && out.size() == before) appendDigit(0, out);
  if (decimalAlwaysShown_ || fractionPresent) out.append(symbols_.decimalSeparator);
  for (std::int64_t i = 0; i < maxFrac_; ++i) {
    // Past the required decimals, the fraction ends with the last significant digit, so there are
    // no optional trailing zeros.
    if (i >= minFrac_ && index >= available) break;
    // Decimal i has the power -1 - i and the first significant digit the power decimalAt - 1. For
    // 0.05 these are -1 and -2 at i = 0, which writes a zero; at i = 1 they agree and the 5
    // follows.
    if (-1 - i > d.decimalAt - 1) {
      appendDigit(0, out);
      continue;
    }
    appendDigit(index < available ? d.digits[static_cast<std::size_t>(index++)] - '0' : 0, out);
  }
}

void DecimalFormat::formatExponent(const Digits& d, std::u16string& out) const {
  std::int64_t exponent = d.decimalAt;
  const std::int64_t repeat = maxInt_;
  std::int64_t minimumIntegerDigits = minInt_;
  if (repeat > 1 && repeat > minInt_) {
    // Engineering form: the exponent is a multiple of the integer digit count.
    exponent = exponent >= 1 ? ((exponent - 1) / repeat) * repeat : ((exponent - repeat) / repeat) * repeat;
    minimumIntegerDigits = 1;
  } else {
    // Without that form the mantissa has exactly minInt_ integer digits: 0.00123 under "00.###E0"
    // has decimalAt -2 and exponent -4, giving "12.3E-4".
    exponent -= minimumIntegerDigits;
  }
  std::int64_t minimumDigits = std::int64_t{minInt_} + minFrac_;
  const std::int64_t integerDigits = d.isZero() ? minimumIntegerDigits : d.decimalAt - exponent;
  if (minimumDigits < integerDigits) minimumDigits = integerDigits;
  const std::int64_t available = static_cast<std::int64_t>(d.digits.size());
  // Zeros fill the mantissa when the value has fewer digits than its integer part or the pattern
  // needs.
  const std::int64_t total = minimumDigits > available ? minimumDigits : available;
  for (std::int64_t i = 0; i < total; ++i) {
    // Reached only when a digit follows the integer part; a point that ends the mantissa is added
    // after the loop.
    if (i == integerDigits) out.append(symbols_.decimalSeparator);
    appendDigit(i < available ? d.digits[static_cast<std::size_t>(i)] - '0' : 0, out);
  }
  if (decimalAlwaysShown_ && total == integerDigits) out.append(symbols_.decimalSeparator);
  out.append(symbols_.exponent);
  // Zero has no magnitude, and the exponent computed above would otherwise show as, say, -1.
  if (d.isZero()) exponent = 0;
  if (exponent < 0) {
    out.append(symbols_.minusSign);
    exponent = -exponent;
  }
  const std::string text = std::to_string(exponent);
  for (std::size_t i = text.size(); i < static_cast<std::size_t>(minExponentDigits_); ++i) appendDigit(0, out);
  for (char c : text) appendDigit(c - '0', out);
}

namespace {

// What one scan read: the significant digits, where the point stands, the sign, and the end.
struct Scan {
  // Digits from the first nonzero one on, trailing zeros included. If the scan fails, the contents
  // are partial and must not be used.
  std::string digits;
  std::int64_t decimalAt = 0;
  bool positive = true;
  bool infinite = false;
  std::size_t end = 0;
};

struct ScanSymbols {
  const DecimalSymbols& symbols;
  bool grouping;
};

// The symbols' own digits come first, then decimal digits of other scripts; a unit that is no
// digit gives -1.
int digitValue(char16_t ch, char16_t zero) {
  const int local = static_cast<int>(ch) - static_cast<int>(zero);
  if (local >= 0 && local <= 9) return local;
  return u_charDigitValue(ch);
}

// Reads prefix, digits and suffix from pos; the exponent form reads only a signed integer.
bool scan(std::u16string_view text, std::size_t pos, std::u16string_view positivePrefix,
          std::u16string_view negativePrefix, std::u16string_view positiveSuffix, std::u16string_view negativeSuffix,
          bool isExponent, const ScanSymbols& with, Scan& out) {
  const DecimalSymbols& symbols = with.symbols;
  const std::size_t start = pos;
  bool gotPositive = matchesAt(text, pos, positivePrefix);
  bool gotNegative = matchesAt(text, pos, negativePrefix);
  // When both prefixes fit, the longer one wins: "-5" fits an empty prefix as well as "-". With
  // equal lengths both stay open and the suffix decides.
  if (gotPositive && gotNegative) {
    if (positivePrefix.size() > negativePrefix.size()) {
      gotNegative = false;
    } else if (positivePrefix.size() < negativePrefix.size()) {
      gotPositive = false;
    }
  }
  if (gotPositive) {
    pos += positivePrefix.size();
  } else if (gotNegative) {
    pos += negativePrefix.size();
  } else {
    return false;
  }
  if (!isExponent && matchesAt(text, pos, symbols.infinity)) {
    pos += symbols.infinity.size();
    out.infinite = true;
  } else {
    bool sawDecimal = false;
    bool sawDigit = false;
    bool sawExponent = false;
    std::int64_t digitCount = 0;
    std::int64_t exponent = 0;
    std::size_t backup = std::u16string_view::npos;
    while (pos < text.size()) {
      const int digit = digitValue(text[pos], symbols.zeroDigit);
      if (digit == 0) {
        backup = std::u16string_view::npos;
        sawDigit = true;
        if (out.digits.empty()) {
          // Leading zeros count only after the point, where they move it.
          if (sawDecimal) --out.decimalAt;
        } else {
          // A zero after the first nonzero digit is kept, so "12.50" is read with scale 2.
          ++digitCount;
          out.digits.push_back('0');
        }
      } else if (digit > 0 && digit <= 9) {
        sawDigit = true;
        ++digitCount;
        out.digits.push_back(static_cast<char>('0' + digit));
        backup = std::u16string_view::npos;
      } else if (!isExponent && !symbols.decimalSeparator.empty() && matchesAt(text, pos, symbols.decimalSeparator)) {
        if (sawDecimal) break;
        // Digits so far give the point's place: 2 for "12.5". Zeros that follow before any nonzero
        // digit lower it, so "0.05" ends with "5" and -1.
        out.decimalAt = digitCount;
        sawDecimal = true;
        pos += symbols.decimalSeparator.size();
        continue;
      } else if (!isExponent && with.grouping && !symbols.groupingSeparator.empty() &&
                 matchesAt(text, pos, symbols.groupingSeparator)) {
        if (sawDecimal) break;
        // A grouping separator counts only when a digit follows it.
        backup = pos;
        pos += symbols.groupingSeparator.size();
        continue;
      } else if (!isExponent && !sawExponent && !symbols.exponent.empty() && matchesAt(text, pos, symbols.exponent)) {
        Scan power;
        std::int64_t value = 0;
        // The exponent is read by the same function with only an optional minus sign before it. If
        // no usable number follows, pos stays on the exponent symbol and the number ends there.
        if (scan(text, pos + symbols.exponent.size(), u"", symbols.minusSign, u"", u"", true, with, power) &&
            digitsToLong(power.digits, power.decimalAt, value)) {
          pos = power.end;
          exponent = power.positive ? value : -value;
          sawExponent = true;
        }
        break;
      } else {
        break;
      }
      ++pos;
    }
    if (backup != std::u16string_view::npos) pos = backup;
    // Without a point, the digits are all integer digits.
    if (!sawDecimal) out.decimalAt = digitCount;
    if (__builtin_add_overflow(out.decimalAt, exponent, &out.decimalAt)) {
      throw NumberFormatError("Exponent out of range");
    }
    // A text of zeros leaves digits empty, so sawDigit is what tells "0" from a text without a
    // number.
    if (!sawDigit && digitCount == 0) return false;
  }
  if (!isExponent) {
    if (gotPositive) gotPositive = matchesAt(text, pos, positiveSuffix);
    if (gotNegative) gotNegative = matchesAt(text, pos, negativeSuffix);
    if (gotPositive && gotNegative) {
      if (positiveSuffix.size() > negativeSuffix.size()) {
        gotNegative = false;
      } else if (positiveSuffix.size() < negativeSuffix.size()) {
        gotPositive = false;
      }
    }
    // Refuses a text that fits neither suffix, or one that fits both signs equally well.
    if (gotPositive == gotNegative) return false;
    pos += gotPositive ? positiveSuffix.size() : negativeSuffix.size();
  }
  out.positive = gotPositive;
  out.end = pos;
  return pos != start;
}

}  // namespace

// Reads from the start of the text and may stop before its end; result.end tells the caller how
// far it got. Text that does not fit gives nullopt, while an exponent out of range throws.
std::optional<DecimalParseResult> DecimalFormat::parse(std::u16string_view text) const {
  DecimalParseResult result;
  // NaN is matched before any affix, so it is expected without prefix or suffix.
  if (!symbols_.nan.empty() && matchesAt(text, 0, symbols_.nan)) {
    result.kind = DecimalParseResult::Kind::NaN;
    result.end = symbols_.nan.size();
    return result;
  }
  Scan read;
  if (!scan(text, 0, positivePrefix_, negativePrefix_, positiveSuffix_, negativeSuffix_, false,
            ScanSymbols{symbols_, groupingSize_ > 0}, read)) {
    return std::nullopt;
  }
  result.end = read.end;
  if (read.infinite) {
    result.kind = DecimalParseResult::Kind::Infinity;
    result.negative = !read.positive;
    return result;
  }
  checkDecimalDigits(read.digits.size());
  // "12.50" has four digits and decimalAt 2, hence scale 2. An exponent can push the scale beyond
  // the int32 that BigDecimal takes, so the range is checked before the cast.
  const std::int64_t scale = static_cast<std::int64_t>(read.digits.size()) - read.decimalAt;
  if (scale < INT32_MIN || scale > INT32_MAX) throw NumberFormatError("Exponent out of range");
  mpz_class unscaled;
  // Zero has no digits, and a new mpz_class is already 0.
  if (!read.digits.empty()) unscaled.set_str(read.digits, 10);
  BigDecimal value(std::move(unscaled), static_cast<std::int32_t>(scale));
  // Undoes the multiplication in format: "12.5%" gives 0.125.
  if (multiplier_ != 1) value = value.divide(BigDecimal(std::int64_t{multiplier_}));
  result.value = read.positive ? std::move(value) : value.negate();
  return result;
}

}  // namespace corvane::platform
