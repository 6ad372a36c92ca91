#pragma once

// The English inflector of the string built-ins: plural and singular forms by ordered rules,
// ordinals, and the underscored, dashed, camel-case and title forms of a text. One process-wide
// instance, built once (the first users wait for it) and only read afterwards, so any number of
// threads use it without locking.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/Regex.h"
#include "platform/text/CaseMapping.h"

namespace corvane::runtime {

class Inflector {
 public:
  static const Inflector& instance();

  // The whole text is one word: the uncountable test compares all of it, the rules act on its
  // end (or anywhere, for a rule without end anchor). A word no rule changes comes back as it is.
  std::u16string pluralize(std::u16string_view word) const;
  std::u16string singularize(std::u16string_view word) const;
  // The decimal text and "st", "nd", "rd" or "th" by the last two digits; negatives take "th".
  std::u16string ordinalize(std::int32_t number) const;
  std::u16string ordanize(std::int32_t number, std::u16string_view numberText) const;

  // The operations that follow the default locale take its rules; the others follow the root
  // (English) rules.
  // Words joined by underscores and lowered: "HTMLParserError" is "html_parser_error".
  std::u16string underscore(std::u16string_view word, platform::CaseRules locale) const;
  // underscore with hyphens for the underscores.
  std::u16string dasherize(std::u16string_view word, platform::CaseRules locale) const;
  // The first character upper-cased, the rest lowered.
  std::u16string capitalize(std::u16string_view word) const;
  // Underscores as blanks, then capitalize.
  std::u16string humanize(std::u16string_view word) const;
  // underscore, humanize, then every ASCII small letter that starts a word upper-cased.
  std::u16string titleize(std::u16string_view word, platform::CaseRules locale) const;
  // The pieces between underscores (empty ones dropped), each with its first character
  // upper-cased (the first by the root rules, the others by the locale's), joined.
  std::u16string pascalize(std::u16string_view word, platform::CaseRules locale) const;
  // pascalize with its first character lowered.
  std::u16string camelize(std::u16string_view word, platform::CaseRules locale) const;

 private:
  // A pattern, matched case-insensitively (ASCII letters), and its replacement ($n for a group).
  struct Rule {
    platform::RegexRef regex;
    std::u16string replacement;
    // Every match replaced; nothing when nothing matches or only blanks remain.
    std::optional<std::u16string> apply(std::u16string_view word) const;
  };

  Inflector();
  void addPlural(std::u16string_view pattern, std::u16string_view replacement);
  void addSingular(std::u16string_view pattern, std::u16string_view replacement);
  void addIrregular(std::u16string_view singular, std::u16string_view plural);
  void addUncountable(std::u16string_view word);
  std::u16string applyRules(const std::vector<Rule>& rules, std::u16string_view word) const;

  // In lookup order: additions go to the front.
  std::vector<Rule> plurals_;
  std::vector<Rule> singulars_;
  std::vector<std::u16string> uncountables_;
  // The three passes of underscore.
  platform::RegexRef capitalRun_;
  platform::RegexRef wordStart_;
  platform::RegexRef separator_;
};

}  // namespace corvane::runtime
