// The rule tables of the inflector, in lookup order, and its word operations. The constructor
// adds each table from its last entry to its first, every addition going to the front, so the
// irregular rules stand before the regular ones.

#include "runtime/core/functions/strings/Inflector.h"

#include <mutex>

#include "core/util/BinaryHelper.h"

namespace corvane::runtime {

namespace {

using platform::CaseRules;

// One table row as plain text; the constructor turns it into a compiled Rule. The views point at
// string literals, so they stay valid for the whole run.
struct RuleText {
  std::u16string_view pattern;
  std::u16string_view replacement;
};

// The first matching rule decides, so a special ending has to stand before a general one: "(bu)s$"
// makes "buses" before "s$" is tried. "s$" gives a word such as "news" back unchanged and so keeps
// the last rule, which matches at the end of a text, from adding a second "s". In the "fe" and "f"
// rule only one of the two groups takes part: "wife" gives "wives" through $1, "half" gives
// "halves" through $2.
constexpr RuleText kPlurals[] = {
    {u"(quiz)$", u"$1zes"},
    {u"^(ox)$", u"$1en"},
    {u"([m|l])ouse$", u"$1ice"},
    {u"(matr|vert|ind)ix|ex$", u"$1ices"},
    {u"(x|ch|ss|sh)$", u"$1es"},
    {u"([^aeiouy]|qu)y$", u"$1ies"},
    {u"(hive)$", u"$1s"},
    {u"(?:([^f])fe|([lr])f)$", u"$1$2ves"},
    {u"sis$", u"ses"},
    {u"([ti])um$", u"$1a"},
    {u"(buffal|tomat|volcan)o$", u"$1oes"},
    {u"(bu)s$", u"$1ses"},
    {u"(alias|status)$", u"$1es"},
    {u"(octop|vir|alumn|fung)us$", u"$1i"},
    {u"(ax|test)is$", u"$1es"},
    {u"s$", u"s"},
    {u"$", u"s"},
};

// Several rules are here to shield a word from a later one. "(alias|status)$" returns "status"
// before "s$" could cut it to "statu", "(s)eries$" keeps "miniseries" from becoming "minisery",
// and "(hive)s$" and "(tive)s$" stand before "([^f])ves$", which would make "hife" of "hives".
constexpr RuleText kSingulars[] = {
    {u"(quiz)zes$", u"$1"},
    {u"(matr)ices$", u"$1ix"},
    {u"(vert|ind)ices$", u"$1ex"},
    {u"^(ox)en", u"$1"},
    {u"(alias|status)$", u"$1"},
    {u"(alias|status)es$", u"$1"},
    {u"(octop|vir|alumn|fung)i$", u"$1us"},
    {u"(cris|ax|test)es$", u"$1is"},
    {u"(shoe)s$", u"$1"},
    {u"(o)es$", u"$1"},
    {u"(bus)es$", u"$1"},
    {u"([m|l])ice$", u"$1ouse"},
    {u"(x|ch|ss|sh)es$", u"$1"},
    {u"(m)ovies$", u"$1ovie"},
    {u"(s)eries$", u"$1eries"},
    {u"([^aeiouy]|qu)ies$", u"$1y"},
    {u"([lr])ves$", u"$1f"},
    {u"(tive)s$", u"$1"},
    {u"(hive)s$", u"$1"},
    {u"([^f])ves$", u"$1fe"},
    {u"(^analy)ses$", u"$1sis"},
    {u"((a)naly|(b)a|(d)iagno|(p)arenthe|(p)rogno|(s)ynop|(t)he)ses$", u"$1$2sis"},
    {u"([ti])a$", u"$1um"},
    {u"(n)ews$", u"$1ews"},
    {u"s$", u""},
};

// Singular and plural.
constexpr RuleText kIrregulars[] = {
    {u"whiskey", u"whiskies"}, {u"pickaxe", u"pickaxes"}, {u"groove", u"grooves"}, {u"genie", u"genies"},
    {u"thief", u"thieves"},    {u"valve", u"valves"},     {u"carve", u"carves"},   {u"proof", u"proofs"},
    {u"human", u"humans"},     {u"quiz", u"quizzes"},     {u"tooth", u"teeth"},    {u"goose", u"geese"},
    {u"eave", u"eaves"},       {u"foot", u"feet"},        {u"yes", u"yeses"},      {u"die", u"dice"},
    {u"cow", u"kine"},         {u"alumna", u"alumnae"},   {u"move", u"moves"},     {u"sex", u"sexes"},
    {u"child", u"children"},   {u"man", u"men"},          {u"person", u"people"},
};

// Compared with the lowered word, so entries must be in lower case. Only the whole word counts:
// "fish" stays, while "goldfish" goes on to the rules and becomes "goldfishes".
constexpr std::u16string_view kUncountables[] = {u"equipment", u"information", u"rice",  u"money", u"species",
                                                 u"series",    u"fish",        u"sheep", u"deer",  u"aircraft"};

// The ASCII \w class, digits and underscore included, so titleize leaves the "d" of "3d" small.
bool isAsciiWordUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Works on its own copy of the text, one unit for one unit, so the length stays the same.
std::u16string replaced(std::u16string text, char16_t from, char16_t to) {
  for (char16_t& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// The first unit of the word mapped by the function, the rest kept.
template <class Map>
std::u16string withFirst(std::u16string_view word, Map map) {
  // The map gets one UTF-16 unit, so of a surrogate pair only the first half. Its result is put in
  // front of the rest and may have another length than one.
  if (word.empty()) return {};
  return map(word.substr(0, 1)) + std::u16string(word.substr(1));
}

}  // namespace

const Inflector& Inflector::instance() {
  static std::once_flag once;
  static const Inflector* inflector = nullptr;
  // The object is never deleted, so references to it stay valid until the process ends. If the
  // constructor throws, call_once leaves the flag unset and the next caller tries again.
  std::call_once(once, [] { inflector = new Inflector(); });
  return *inflector;
}

Inflector::Inflector()
    : capitalRun_(platform::Regex::compile(u"([A-Z]+)([A-Z][a-z])")),
      wordStart_(platform::Regex::compile(u"([a-z\\d])([A-Z])")),
      separator_(platform::Regex::compile(u"[-\\s]")) {
  for (auto it = std::rbegin(kPlurals); it != std::rend(kPlurals); ++it) addPlural(it->pattern, it->replacement);
  for (auto it = std::rbegin(kSingulars); it != std::rend(kSingulars); ++it) addSingular(it->pattern, it->replacement);
  // Has to run after the two loops above to end up in front of their rules. Within the table the
  // order counts too: "human" stands before "man", whose rule would otherwise turn "human" into
  // "humen".
  for (auto it = std::rbegin(kIrregulars); it != std::rend(kIrregulars); ++it) addIrregular(it->pattern, it->replacement);
  for (auto it = std::rbegin(kUncountables); it != std::rend(kUncountables); ++it) addUncountable(*it);
}

// The (?i) in front covers the whole pattern. A captured group brings back the word's own
// capitals: "Ox" matches "^(ox)$" and becomes "Oxen".
void Inflector::addPlural(std::u16string_view pattern, std::u16string_view replacement) {
  plurals_.insert(plurals_.begin(),
                  Rule{platform::Regex::compile(u"(?i)" + std::u16string(pattern)), std::u16string(replacement)});
}

void Inflector::addSingular(std::u16string_view pattern, std::u16string_view replacement) {
  singulars_.insert(singulars_.begin(),
                    Rule{platform::Regex::compile(u"(?i)" + std::u16string(pattern)), std::u16string(replacement)});
}

// A pair whose forms share their first letter keeps the word's own first letter and ends like
// the other form, so it acts on longer words with the same ending too ("woman", "women"); a pair
// whose first letters differ ("cow", "kine") is a rule for the whole word.
void Inflector::addIrregular(std::u16string_view singular, std::u16string_view plural) {
  if (singular.substr(0, 1) == plural.substr(0, 1)) {
    // For "person" and "people" this builds "(p)erson$" with "$1eople", and with the arguments
    // swapped "(p)eople$" with "$1erson". "Person" therefore becomes "People".
    const auto rule = [](std::u16string_view from, std::u16string_view to) {
      return std::pair(u"(" + std::u16string(from.substr(0, 1)) + u")" + std::u16string(from.substr(1)) + u"$",
                       u"$1" + std::u16string(to.substr(1)));
    };
    const auto [pluralPattern, pluralReplacement] = rule(singular, plural);
    const auto [singularPattern, singularReplacement] = rule(plural, singular);
    addPlural(pluralPattern, pluralReplacement);
    addSingular(singularPattern, singularReplacement);
    return;
  }
  // Without the start anchor "scow" would end as "skine"; with it the word falls through to the
  // regular rules and gives "scows".
  addPlural(u"^" + std::u16string(singular) + u"$", plural);
  addSingular(u"^" + std::u16string(plural) + u"$", singular);
}

void Inflector::addUncountable(std::u16string_view word) { uncountables_.insert(uncountables_.begin(), std::u16string(word)); }

// The search comes first because a match may leave the text as it was ("s$" on "news"), and that
// still counts as an answer and ends the lookup. A blank result does not count: "s" would
// singularize to nothing, so the word itself comes back.
std::optional<std::u16string> Inflector::Rule::apply(std::u16string_view word) const {
  if (!regex->find(word)) return std::nullopt;
  std::u16string result = regex->replaceAll(word, replacement);
  if (core::CharSequenceUtils::isBlank(result)) return std::nullopt;
  return result;
}

// Only the uncountable test uses the lowered copy; the rules see the word as written, so its
// capitals survive. The first rule with an answer ends the walk, and rules are never chained.
std::u16string Inflector::applyRules(const std::vector<Rule>& rules, std::u16string_view word) const {
  const std::u16string lowered = platform::toLowerCase(word, CaseRules::Root);
  for (const std::u16string& uncountable : uncountables_) {
    if (lowered == uncountable) return std::u16string(word);
  }
  for (const Rule& rule : rules) {
    if (std::optional<std::u16string> result = rule.apply(word)) return *std::move(result);
  }
  return std::u16string(word);
}

std::u16string Inflector::pluralize(std::u16string_view word) const { return applyRules(plurals_, word); }

std::u16string Inflector::singularize(std::u16string_view word) const { return applyRules(singulars_, word); }

// The digits and the minus sign are ASCII, so each char widens to one UTF-16 unit.
std::u16string Inflector::ordinalize(std::int32_t number) const {
  const std::string digits = std::to_string(number);
  return ordanize(number, std::u16string(digits.begin(), digits.end()));
}

// The number only picks the suffix; the text is taken as given and not compared with it. 112
// leaves 12 and takes "th" in spite of its last digit, 121 leaves 21 and takes "st". For -21 the
// remainder by 10 is -1, which meets no case.
std::u16string Inflector::ordanize(std::int32_t number, std::u16string_view numberText) const {
  const std::int32_t lastTwo = number % 100;  // with the sign of the number
  std::u16string_view suffix = u"th";
  if (lastTwo < 11 || lastTwo > 13) {
    switch (number % 10) {
      case 1: suffix = u"st"; break;
      case 2: suffix = u"nd"; break;
      case 3: suffix = u"rd"; break;
      default: break;
    }
  }
  return std::u16string(numberText) + std::u16string(suffix);
}

// Lowering comes last because the first two passes find word borders by capitals.
// "HTMLParserError" becomes "HTML_ParserError", then "HTML_Parser_Error". The separator pass
// replaces unit by unit, so two blanks give two underscores.
std::u16string Inflector::underscore(std::u16string_view word, CaseRules locale) const {
  std::u16string text = capitalRun_->replaceAll(word, u"$1_$2");
  text = wordStart_->replaceAll(text, u"$1_$2");
  text = separator_->replaceAll(text, u"_");
  return platform::toLowerCase(text, locale);
}

// Underscores already in the word turn into hyphens as well: "my_varName" gives "my-var-name".
std::u16string Inflector::dasherize(std::u16string_view word, CaseRules locale) const {
  return replaced(underscore(word, locale), u'_', u'-');
}

std::u16string Inflector::capitalize(std::u16string_view word) const {
  if (word.empty()) return {};
  return platform::toUpperCase(word.substr(0, 1), CaseRules::Root) +
         platform::toLowerCase(word.substr(1), CaseRules::Root);
}

// A leading underscore becomes the first character, so the letter after it stays small: "_id"
// gives " id".
std::u16string Inflector::humanize(std::u16string_view word) const {
  return capitalize(replaced(std::u16string(word), u'_', u' '));
}

// "HTMLParserError" passes through "html_parser_error" and "Html parser error" to "Html Parser
// Error".
std::u16string Inflector::titleize(std::u16string_view word, CaseRules locale) const {
  std::u16string text = humanize(underscore(word, locale));
  // Every match of \b([a-z]): a small ASCII letter after the start or a unit that is no ASCII
  // word character.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Punctuation and letters outside ASCII count as borders too, so a small letter after an
    // apostrophe is raised.
    if (text[i] >= u'a' && text[i] <= u'z' && (i == 0 || !isAsciiWordUnit(text[i - 1]))) {
      text[i] = static_cast<char16_t>(text[i] - (u'a' - u'A'));
    }
  }
  return text;
}

std::u16string Inflector::pascalize(std::u16string_view word, CaseRules locale) const {
  std::u16string result;
  bool first = true;
  // The bound includes word.size() so that an empty word or a trailing underscore yields one last
  // empty piece, which is skipped. The next start is then size + 1 and ends the loop before substr
  // could throw.
  for (std::size_t from = 0; from <= word.size();) {
    const std::size_t end = std::min(word.find(u'_', from), word.size());
    const std::u16string_view piece = word.substr(from, end - from);
    from = end + 1;
    if (piece.empty()) continue;
    // The flag falls only after a piece that is not empty, so leading underscores do not use up
    // the root rules. "_created__at" gives "CreatedAt"; the units after a piece's first keep their
    // case.
    const CaseRules rules = first ? CaseRules::Root : locale;
    result += withFirst(piece, [rules](std::u16string_view unit) { return platform::toUpperCase(unit, rules); });
    first = false;
  }
  return result;
}

// "created_at" becomes "CreatedAt" and then "createdAt"; a word of underscores alone gives the
// empty text.
std::u16string Inflector::camelize(std::u16string_view word, CaseRules locale) const {
  return withFirst(pascalize(word, locale),
                   [](std::u16string_view unit) { return platform::toLowerCase(unit, CaseRules::Root); });
}

}  // namespace corvane::runtime
