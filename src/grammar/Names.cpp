// Names, loader prefixes and module-qualified names.

#include "grammar/Foundations.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

Value textList(Grammar&, std::span<Value> values) { return takeTexts(values); }
void pushLoader(Grammar& grammar, const Matched& m) {
  grammar.values().push(std::optional<std::string>(std::string(m.text)));
}
Value absentLoader(Grammar&) { return std::optional<std::string>(); }

struct nameIdentifierBody : named<"Name Identifier", on_match<validName, &detail::pushMatchedText>> {};
// "!=" after a name is the operator, never a loader prefix.
struct loaderBody : named<"loader", pegtl::sor<pegtl::seq<on_match<validName, &pushLoader>, text<"!">,
                                                          pegtl::not_at<pegtl::one<'='>>>,
                                               push<&absentLoader>>> {};
struct prefixBody : named<"fullQualifiedNamePrefix",
                          collect<pegtl::star<atomic<"fullQualifiedNamePrefix", nameIdentifier, fqnSeparator>>,
                                  &textList>> {};
// The three parts read at once: an optional loader, the "name::" segments and the last name.
bool readFullQualifiedName(Input& in, Grammar& grammar, bool actions) {
  const char* p = in.current();
  const char* end = in.end();
  const char* first = detail::scanValidName(p, end);
  if (!first) return false;
  std::optional<std::string> loaderName;
  if (first < end && *first == '!' && !(first + 1 < end && first[1] == '=')) {
    loaderName.emplace(p, first);
    p = first + 1;
  }
  std::vector<std::string> segments;
  const char* name = detail::scanValidName(p, end);
  while (name && end - name >= 2 && name[0] == ':' && name[1] == ':') {
    const char* next = detail::scanValidName(name + 2, end);
    if (!next) return false;  // a segment without the last name
    segments.emplace_back(p, name);
    p = name + 2;
    name = next;
  }
  if (!name) return false;
  if (actions) {
    grammar.values().push(std::move(loaderName));
    grammar.values().push(std::move(segments));
    grammar.values().push(std::string(p, name));
  }
  in.bump(static_cast<std::size_t>(name - in.current()));
  return true;
}

struct fullQualifiedNameBody
    : read_directly<&readFullQualifiedName,
                    named<"fullQualifiedName", loader, fullQualifiedNamePrefix, nameIdentifier>> {};
struct nameIdentifierNodeBody : named<"nameIdentifierNode", pushPosition, nameIdentifier,
                                      reduce<1, &createNameIdentifier>, injectPosition> {};

}  // namespace

std::vector<std::string> takeTexts(std::span<Value> values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (Value& v : values) texts.push_back(std::move(valueAs<std::string>(v)));
  return texts;
}

namespace detail {

void pushMatchedText(Grammar& grammar, const Matched& matched) { grammar.values().push(std::string(matched.text)); }

std::string_view notAKeywordLabel() {
  static const std::string label = [] {
    std::string text = "Not being any of: ";
    bool first = true;
    for (std::string_view word : Identifiers::reservedWords) {
      if (!first) text += ", ";
      first = false;
      text += word;
    }
    return text;
  }();
  return label;
}

}  // namespace detail

Value createNameIdentifier(Grammar& grammar, Value name) {
  return grammar.make<parser::NameIdentifier>(grammar.nameOf(valueAs<std::string>(name)));
}

Value createFullQualifiedNameIdentifier(Grammar& grammar, Value loader, Value segments, Value last) {
  auto& elements = valueAs<std::vector<std::string>>(segments);
  auto& lastName = valueAs<std::string>(last);
  auto& loaderName = valueAs<std::optional<std::string>>(loader);
  if (!loaderName) {
    // The text fromElements would join, its name shared through the grammar's table.
    if (elements.empty()) return grammar.make<parser::NameIdentifier>(grammar.nameOf(lastName));
    std::string text;
    for (const std::string& element : elements) text.append(element).append(parser::ResourceIdentifier::SEPARATOR);
    text += lastName;
    return grammar.make<parser::NameIdentifier>(grammar.nameOf(text));
  }
  elements.push_back(std::move(lastName));
  return parser::NameIdentifier::fromElements(grammar.arena(), elements, std::move(loaderName));
}

Value createInvalidVariableNameIdentifier(Grammar& grammar, Value name) {
  return grammar.make<parser::InvalidVariableNameIdentifierError>(std::move(valueAs<std::string>(name)));
}

Value createInvalidFieldNameIdentifier(Grammar& grammar, Value name) {
  return grammar.make<parser::InvalidFieldNameIdentifierError>(std::move(valueAs<std::string>(name)));
}

CORVANE_GRAMMAR_DEFINE(nameIdentifier, Grammar, pegtl::nothing, nameIdentifierBody)
CORVANE_GRAMMAR_DEFINE(loader, Grammar, pegtl::nothing, loaderBody)
CORVANE_GRAMMAR_DEFINE(fullQualifiedNamePrefix, Grammar, pegtl::nothing, prefixBody)
CORVANE_GRAMMAR_DEFINE(fullQualifiedName, Grammar, pegtl::nothing, fullQualifiedNameBody)
CORVANE_GRAMMAR_DEFINE(nameIdentifierNode, Grammar, pegtl::nothing, nameIdentifierNodeBody)

}  // namespace corvane::grammar
