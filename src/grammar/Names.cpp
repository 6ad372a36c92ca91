// Names, loader prefixes and module-qualified names.

#include "grammar/Foundations.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

// Keeps the order of the values and passes each text through grammar.textValue before the list is
// built. An empty span gives an empty list.
Value textList(Grammar& grammar, std::span<Value> values) {
  std::vector<Text> texts;
  texts.reserve(values.size());
  for (const Value& value : values) texts.push_back(grammar.textValue(textOf(value)));
  return grammar.textList(texts);
}
// The true marks the loader as present. absentLoader supplies the empty OptionalText for the other
// branch, so the loader rule leaves one value whether or not a loader was written.
void pushLoader(Grammar& grammar, const Matched& m) { grammar.values().push(OptionalText{grammar.textValue(m.text), true}); }
Value absentLoader(Grammar&) { return OptionalText{}; }

struct nameIdentifierBody : named<"Name Identifier", on_match<validName, &detail::pushMatchedText>> {};
// "!=" after a name is the operator, never a loader prefix.
struct loaderBody : named<"loader", pegtl::sor<pegtl::seq<on_match<validName, &pushLoader>, text<"!">,
                                                          pegtl::not_at<pegtl::one<'='>>>,
                                               push<&absentLoader>>> {};
// For "a::b::c" this collects "a" and "b" and leaves "c" to the nameIdentifier that follows it in
// fullQualifiedName.
struct prefixBody : named<"fullQualifiedNamePrefix",
                          collect<pegtl::star<atomic<"fullQualifiedNamePrefix", nameIdentifier, fqnSeparator>>,
                                  &textList>> {};
}  // namespace

// The three parts read at once: an optional loader, the "name::" segments and the last name.
bool detail::readFullQualifiedName(Input& in, Grammar& grammar, bool actions) {
  // From here on p is the start of the name being read and `name` is one past its end. The input
  // itself does not move until the whole name is known.
  const char* p = in.current();
  const char* end = in.end();
  const char* first = detail::scanValidName(p, end);
  if (!first) return false;
  OptionalText loaderName;
  const char* name = first;
  // "a!b" has the loader "a", while "a!=b" is read as the plain name "a" with "!=" left in the
  // input. The test against end keeps a "!" that closes the text from reading past it.
  if (first < end && *first == '!' && !(first + 1 < end && first[1] == '=')) {
    loaderName = {grammar.textValue(std::string_view(p, static_cast<std::size_t>(first - p))), true};
    p = first + 1;
    name = detail::scanValidName(p, end);
  }
  // Most names have no segments; they are kept here until the last name is found.
  std::vector<Text> segments;
  // For "x!a::b::c" the loader is "x", the loop stores "a" and then "b", and it stops with p and
  // `name` around "c". A null `name`, from a loader with no name after it, skips the loop and
  // fails below.
  while (name && end - name >= 2 && name[0] == ':' && name[1] == ':') {
    const char* next = detail::scanValidName(name + 2, end);
    if (!next) return false;  // a segment without the last name
    segments.push_back(grammar.textValue(std::string_view(p, static_cast<std::size_t>(name - p))));
    p = name + 2;
    name = next;
  }
  if (!name) return false;
  // Values are pushed only after the last point of failure, so a false return needs no rollback.
  // The order of loader, segments and last name matches the parameters of
  // createFullQualifiedNameIdentifier.
  if (actions) {
    grammar.values().push(loaderName);
    grammar.values().push(grammar.textList(segments));
    grammar.values().push(grammar.textValue(std::string_view(p, static_cast<std::size_t>(name - p))));
  }
  // p has moved past the loader and segments by now, so the distance is taken from in.current().
  // The input advances even when actions are off.
  in.bump(static_cast<std::size_t>(name - in.current()));
  return true;
}

namespace {

struct fullQualifiedNameBody
    : read_directly<&detail::readFullQualifiedName, &detail::nameReach,
                    named<"fullQualifiedName", loader, fullQualifiedNamePrefix, nameIdentifier>> {};
struct nameIdentifierNodeBody : named<"nameIdentifierNode", pushPosition, nameIdentifier,
                                      reduce<1, &createNameIdentifier>, injectPosition> {};

}  // namespace

// Copies the texts into strings of their own, so the result stays valid after the values are gone.
// The values are left unchanged.
std::vector<std::string> takeTexts(std::span<Value> values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const Value& v : values) texts.emplace_back(textOf(v));
  return texts;
}

namespace detail {

void pushMatchedText(Grammar& grammar, const Matched& matched) { grammar.values().push(grammar.textValue(matched.text)); }

std::string_view notAKeywordLabel() {
  // Built on the first call and kept in a static, because the returned view points into this
  // string. Initialisation of a local static is thread-safe.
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
  return grammar.make<parser::NameIdentifier>(grammar.nameOf(textOf(name)));
}

// Without a loader the full text is put together here and shared through nameOf; with one,
// fromElements builds the node from the separate parts.
Value createFullQualifiedNameIdentifier(Grammar& grammar, Value loader, Value segments, Value last) {
  const std::span<const Text> elements = valueAs<TextList>(segments).items();
  const std::string_view lastName = textOf(last);
  std::optional<std::string> loaderName = optionalTextOf(loader);
  if (!loaderName) {
    // The text fromElements would join, its name shared through the grammar's table.
    if (elements.empty()) return grammar.make<parser::NameIdentifier>(grammar.nameOf(lastName));
    std::string text;
    for (const Text& element : elements) text.append(element.view()).append(parser::ResourceIdentifier::SEPARATOR);
    text += lastName;
    return grammar.make<parser::NameIdentifier>(grammar.nameOf(text));
  }
  // The last name joins the segments as the final element, so "x!a::b" passes the names "a" and
  // "b" with the loader "x".
  std::vector<std::string> names;
  for (const Text& element : elements) names.emplace_back(element.view());
  names.emplace_back(lastName);
  return parser::NameIdentifier::fromElements(grammar.arena(), names, std::move(loaderName));
}

Value createInvalidVariableNameIdentifier(Grammar& grammar, Value name) {
  return grammar.make<parser::InvalidVariableNameIdentifierError>(std::string(textOf(name)));
}

Value createInvalidFieldNameIdentifier(Grammar& grammar, Value name) {
  return grammar.make<parser::InvalidFieldNameIdentifierError>(std::string(textOf(name)));
}

CORVANE_GRAMMAR_DEFINE(nameIdentifier, Grammar, pegtl::nothing, nameIdentifierBody)
CORVANE_GRAMMAR_DEFINE(loader, Grammar, pegtl::nothing, loaderBody)
CORVANE_GRAMMAR_DEFINE(fullQualifiedNamePrefix, Grammar, pegtl::nothing, prefixBody)
CORVANE_GRAMMAR_DEFINE(fullQualifiedName, Grammar, pegtl::nothing, fullQualifiedNameBody)
CORVANE_GRAMMAR_DEFINE(nameIdentifierNode, Grammar, pegtl::nothing, nameIdentifierNodeBody)

}  // namespace corvane::grammar
