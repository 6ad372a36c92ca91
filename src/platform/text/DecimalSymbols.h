#pragma once

#include <string>
#include <string_view>

namespace corvane::platform {

// The symbols decimal patterns are written out and read with in one locale. Every symbol is a
// text, since some locales write one as several code units (the Arabic minus sign carries a
// direction mark). Plain copyable data.
struct DecimalSymbols {
  char16_t zeroDigit = u'0';
  std::u16string decimalSeparator = u".";
  std::u16string groupingSeparator = u",";
  std::u16string minusSign = u"-";
  std::u16string percent = u"%";
  std::u16string perMille = u"\u2030";
  std::u16string exponent = u"E";
  std::u16string nan = u"NaN";
  std::u16string infinity = u"\u221E";

  // The symbols used when no locale is given: those above. Nothing depends on the process locale.
  static const DecimalSymbols& neutral();
  // The symbols of a BCP 47 language tag ("de", "es-AR"), from ICU's locale data. Subtags from the
  // first ill-formed one on are dropped; a tag with no well-formed language ("en_US", "") and a
  // language ICU has no data for give the neutral symbols (never those of the process locale).
  // Built once per locale (at most 64 kept).
  static DecimalSymbols forLanguageTag(std::string_view tag);

  friend bool operator==(const DecimalSymbols&, const DecimalSymbols&) = default;
};

}  // namespace corvane::platform
