/*
 * Writes numbers as digit text in a chosen radix and reads such text back, with GMP integers in
 * between. Writing reduces the number to a whole value first; reading validates the text itself
 * and hands GMP only plain ASCII digits. The two directions treat a radix outside 2 to 36
 * differently: writing falls back to 10, reading throws.
 */
#include "runtime/core/functions/math/RadixFunctionValues.h"

#include <gmpxx.h>

#include <string>

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"
#include "platform/text/CharacterClasses.h"

namespace corvane::runtime {

using model::Number;
using platform::NumberFormatError;

namespace {

constexpr int kMinRadix = 2;
constexpr int kMaxRadix = 36;

// The most digits of the radix whose every value fits a signed 32-bit integer.
int digitsPerGroup(int radix) {
  // Counts the powers of the radix below 2^31: radix 10 gives 9, radix 16 gives 7 and radix 36
  // gives 5. The radix must be at least 2, since with 1 or 0 the power would never grow and the
  // loop would not end.
  int digits = 0;
  for (std::int64_t power = radix; power < (std::int64_t{1} << 31); power *= radix) ++digits;
  return digits;
}

[[noreturn]] void strayDigit(std::u16string_view group, int radix) {
  std::string message = "For input string: \"" + core::toUtf8(group) + "\"";
  if (radix != 10) message += " under radix " + std::to_string(radix);
  throw NumberFormatError(message);
}

mpz_class parseInRadix(std::u16string_view text, int radix) {
  if (radix < kMinRadix || radix > kMaxRadix) throw NumberFormatError("Radix out of range");
  if (text.empty()) throw NumberFormatError("Zero length BigInteger");
  // Looking at the last sign of each kind is enough to refuse a second one: "--5" has its last
  // minus at 1, and "+-5" and "-+5" contain both kinds.
  const std::size_t minus = text.rfind(u'-');
  const std::size_t plus = text.rfind(u'+');
  std::size_t cursor = 0;
  bool negative = false;
  if (minus != std::u16string_view::npos) {
    if (minus != 0 || plus != std::u16string_view::npos) throw NumberFormatError("Illegal embedded sign character");
    negative = true;
    cursor = 1;
  } else if (plus != std::u16string_view::npos) {
    if (plus != 0) throw NumberFormatError("Illegal embedded sign character");
    cursor = 1;
  }
  if (cursor == text.size()) throw NumberFormatError("Zero length BigInteger");
  while (cursor < text.size() && platform::CharacterClasses::digitValue(text[cursor], radix) == 0) ++cursor;
  // Text of zeros alone, such as "-000", ends here as plain zero, without a sign.
  if (cursor == text.size()) return mpz_class(0);
  // The sign and leading zeros are already skipped, so they do not count towards the size checked
  // here, before the buffer is reserved.
  platform::checkDecimalDigits(text.size() - cursor);
  // The digits in groups, the first one holding the remainder, each refused as a whole.
  const std::size_t perGroup = static_cast<std::size_t>(digitsPerGroup(radix));
  // Grouping decides which text an error quotes. In radix 10, "1234567x90" has 10 characters, so
  // the groups are "1" and "234567x90", and the second is quoted whole.
  std::size_t groupLength = (text.size() - cursor) % perGroup;
  if (groupLength == 0) groupLength = perGroup;
  std::string digits;
  digits.reserve(text.size() - cursor);
  while (cursor < text.size()) {
    const std::u16string_view group = text.substr(cursor, groupLength);
    for (const char16_t unit : group) {
      const int value = platform::CharacterClasses::digitValue(unit, radix);
      if (value < 0) strayDigit(group, radix);
      // Rewrites each digit in ASCII for GMP: a full-width A in radix 16 has value 10 and becomes
      // 'a'.
      digits += static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
    }
    cursor += groupLength;
    groupLength = perGroup;
  }
  mpz_class magnitude(digits, radix);
  return negative ? mpz_class(-magnitude) : magnitude;
}

}  // namespace

ValueRef NumberToRadixFunction::doExecute(const ValueRef& number, const ValueRef& radix,
                                          EvaluationContext& ctx) const {
  const Number n = number->evaluate(ctx).asNumber();
  int r = radix->evaluate(ctx).asNumber().toInt();
  const bool strict = ctx.serviceManager().settingsService()->executionSettings().strictToBigInt();
  // toBigInt refuses a fraction with "Rounding necessary".
  const mpz_class value = n.isWhole() || strict ? n.toBigInt() : n.floor().toBigInt();
  // The fallback comes after the whole value is taken, so a refused fraction fails even when the
  // radix is out of range.
  if (r < kMinRadix || r > kMaxRadix) r = 10;
  return model::StringValue::fromUtf8(value.get_str(r));
}

ValueRef StringWithRadixToNumber::doExecute(const ValueRef& text, const ValueRef& radix, EvaluationContext& ctx) const {
  const std::u16string digits = text->evaluate(ctx).asText()->toString();
  const int r = radix->evaluate(ctx).asNumber().toInt();
  return model::NumberValue::apply(Number(parseInRadix(digits, r)));
}

}  // namespace corvane::runtime
