/*
 * Turns a language tag into the locale's number symbols through ICU and remembers the results. A
 * tag is first reduced to an ICU locale name, which is also the cache key, so spellings that ICU
 * maps to one name share an entry. On a miss the name is checked for locale data before its
 * symbols are read, and the neutral symbols stand in when the check or the read fails.
 */
#include "platform/text/DecimalSymbols.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

#include <map>
#include <mutex>
#include <string>

namespace corvane::platform {

namespace {

constexpr std::size_t kCacheLimit = 64;

struct Cache {
  std::mutex lock;
  std::map<std::string, DecimalSymbols> byName;
};

Cache& cache() {
  static Cache* instance = new Cache();  // never destroyed: threads may outlive statics
  return *instance;
}

std::u16string symbolText(const icu::DecimalFormatSymbols& symbols, icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
  const icu::UnicodeString& text = symbols.getConstSymbol(which);
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// The ICU name of the tag's well-formed leading part, or empty.
std::string localeName(std::string_view tag) {
  const std::string text(tag);
  char name[ULOC_FULLNAME_CAPACITY] = {};
  std::int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  uloc_forLanguageTag(text.c_str(), name, ULOC_FULLNAME_CAPACITY, &parsed, &status);
  // ICU reports a name that fills the buffer without a terminator as a warning, which U_FAILURE
  // does not catch, and the name is used as a C string afterwards.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || parsed <= 0) return {};
  return name;
}

// Whether ICU has locale data for the name's language itself: opening its bundle must not fall
// back to the process's default locale.
bool hasOwnData(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, name.c_str(), &status);
  // Fallback to a parent, as from a region to its language, is only U_USING_FALLBACK_WARNING and
  // still counts as own data.
  const bool own = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
  if (bundle) ures_close(bundle);
  return own;
}

DecimalSymbols build(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(icu::Locale(name.c_str()), status);
  if (U_FAILURE(status)) return DecimalSymbols::neutral();
  using S = icu::DecimalFormatSymbols;
  DecimalSymbols out;
  const std::u16string zero = symbolText(symbols, S::kZeroDigitSymbol);
  // The field holds one UTF-16 unit, so a zero digit outside the basic plane, which takes two,
  // falls back to '0'.
  out.zeroDigit = zero.size() == 1 ? zero[0] : u'0';
  out.decimalSeparator = symbolText(symbols, S::kDecimalSeparatorSymbol);
  out.groupingSeparator = symbolText(symbols, S::kGroupingSeparatorSymbol);
  out.minusSign = symbolText(symbols, S::kMinusSignSymbol);
  out.percent = symbolText(symbols, S::kPercentSymbol);
  out.perMille = symbolText(symbols, S::kPerMillSymbol);
  out.exponent = symbolText(symbols, S::kExponentialSymbol);
  out.nan = symbolText(symbols, S::kNaNSymbol);
  out.infinity = symbolText(symbols, S::kInfinitySymbol);
  return out;
}

}  // namespace

const DecimalSymbols& DecimalSymbols::neutral() {
  static const DecimalSymbols* symbols = new DecimalSymbols();  // never destroyed
  return *symbols;
}

DecimalSymbols DecimalSymbols::forLanguageTag(std::string_view tag) {
  const std::string name = localeName(tag);
  if (name.empty() || name == "root") return neutral();
  Cache& c = cache();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (auto it = c.byName.find(name); it != c.byName.end()) return it->second;
  }
  // Runs without the lock, so loading from ICU does not hold up other lookups. Two threads may
  // build the same name; emplace then keeps the first entry.
  DecimalSymbols symbols = hasOwnData(name) ? build(name) : neutral();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.byName.size() < kCacheLimit) c.byName.emplace(name, symbols);
  return symbols;
}

}  // namespace corvane::platform
