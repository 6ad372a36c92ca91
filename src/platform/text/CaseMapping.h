#pragma once

#include <string>
#include <string_view>

namespace corvane::platform {

// The language rules of case mapping: the root rules, or the special rules of Turkish and
// Azerbaijani (dotted and dotless i) or of Lithuanian (the dot above kept on i and j under
// further accents). No other language changes a mapping.
enum class CaseRules { Root, Turkish, Azerbaijani, Lithuanian };

// The rules of a language tag ("tr", "tr-TR", "az_Latn_AZ", "LT"): those of its language, the
// root ones for any other language and for the empty tag.
CaseRules caseRulesOf(std::string_view languageTag);

// The full Unicode case mapping of the text by code point (a surrogate pair counts as one): one
// character may become several (U+0130 lowers to i and U+0307, the sharp s uppers to SS), capital
// sigma lowers to the final form at the end of a word (Final_Sigma, in every language); units
// without a mapping, unpaired surrogates among them, stay as they are.
std::u16string toLowerCase(std::u16string_view text, CaseRules rules);
std::u16string toUpperCase(std::u16string_view text, CaseRules rules);

}  // namespace corvane::platform
