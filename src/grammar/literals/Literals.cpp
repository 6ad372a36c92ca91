// The literal rules that read no expression: numbers, booleans, null, regular expressions, URIs,
// plain names, the text segments of strings, "$name" pieces and the temporal literals.

#include "grammar/literals/Literals.h"

#include <string>
#include <utility>

#include "grammar/Foundations.h"
#include "grammar/literals/NumberRules.h"
#include "grammar/literals/TemporalRules.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"

namespace corvane::grammar {

namespace {

Value createTrue(Grammar& grammar) { return grammar.make<parser::BooleanNode>("true"); }
Value createFalse(Grammar& grammar) { return grammar.make<parser::BooleanNode>("false"); }
Value createNull(Grammar& grammar) { return grammar.make<parser::NullNode>(); }

// The body between the slashes, each "\/" taken as "/".
void pushRegexText(Grammar& grammar, const Matched& m) {
  // Only the backslash of "\/" is dropped: `a\/b` gives `a/b`, while `\d` keeps both characters. A
  // backslash right before a slash is dropped even when another backslash precedes it, which
  // agrees with how regexBody reads the pair. The bound on i + 1 keeps a final backslash from
  // looking past the text.
  std::string pattern;
  pattern.reserve(m.text.size());
  for (std::size_t i = 0; i < m.text.size(); ++i) {
    if (m.text[i] == '\\' && i + 1 < m.text.size() && m.text[i + 1] == '/') ++i;
    pattern += m.text[i];
  }
  grammar.values().push(grammar.textValue(pattern));
}

// The node is changed in place and handed back, so a marker can follow any builder that leaves a
// node.
Value quoted(Grammar& grammar, Value node, char16_t quote) {
  parser::AstNode* quotedNode = requireNode(node);
  grammar.annotateQuote(*quotedNode, quote);
  grammar.keepIfOlder(quotedNode);
  return node;
}

// --- Numbers, keywords, regular expressions, URIs, names

struct numberLiteralText : scanned<&detail::scanNumberText, pegtl::seq<integer, pegtl::opt<frac>, pegtl::opt<exp>>,
                                        &detail::numberTextReach> {};
// The pattern of the bodies below: pushPosition notes the start, the matched text is pushed,
// reduce<1> swaps that one value for a node, and injectPosition locates the node. It must come
// last, when the node is on the stack.
struct numberBody : atomic<"Number", pushPosition, on_match<numberLiteralText, &detail::pushMatchedText>,
                           reduce<1, &createNumberNode>, injectPosition> {};
struct trueLiteralBody : atomic<"true", pushPosition, trueKeyword, push<&createTrue>, injectPosition> {};
struct falseLiteralBody : atomic<"false", pushPosition, falseKeyword, push<&createFalse>, injectPosition> {};
struct nullLiteralBody : atomic<"null", pushPosition, nullKeyword, push<&createNull>, injectPosition> {};
// No position is taken here, because trueLiteral and falseLiteral already locate the nodes they
// leave.
struct booleanLiteralBody : atomic<"Boolean", pegtl::sor<trueLiteral, falseLiteral>> {};

// One or more characters up to the closing slash; "\/" is one of them. The end of the text is
// the only way to miss the closing slash, and then the literal cannot be anything else.
struct regexBody : pegtl::plus<pegtl::sor<text<"\\/">, pegtl::seq<pegtl::not_at<pegtl::one<'/'>>, any_char>>> {};
// regexBody needs at least one character, so "//" fails before the commit and the caller may go
// on. Once a body has been read, a missing closing slash ends the parse.
struct regexLiteralBody : atomic<"Regex", pushPosition, regexStart, on_match<regexBody, &pushRegexText>, commit<regexEnd>,
                                 reduce<1, &createRegexNode>, injectPosition> {};

struct endOfUri : quiet<named<"endOfUri", pegtl::plus<whiteSpaceOrNewLineChar>>> {};
// not_at only looks, so the blank that ends the URI stays unread: "a:b c" gives "a:b" and leaves "
// c". The star also accepts no characters, which gives a node with an empty text.
struct uriBody : atomic<"Uri", pushPosition, on_match<pegtl::star<pegtl::not_at<labelled<"", endOfUri>>, any_char>, &detail::pushMatchedText>,
                        reduce<1, &createUriNode>, injectPosition> {};

// nameIdentifier has to leave the name's text on the stack itself: nothing here pushes it, yet
// reduce<1> takes it.
struct nameStringBody : named<"NameIdentifier", pushPosition, nameIdentifier, reduce<1, &createStringNode>, injectPosition> {};

// --- Text segments of strings. A segment keeps its escapes as written; they are recognised only
// so that an escaped quote or "$" does not end the segment.

struct escapeChar : named<"escapeChar", pegtl::one<'\\', '$', '/', 'b', 'f', 'n', 'r', 't'>> {};
struct HexDigit : pegtl::ranges<'0', '9', 'a', 'f', 'A', 'F'> {
  static constexpr std::string_view corvane_label = "HexDigit";
};
// Exactly four digits are needed. With fewer this is no escape, and the segment rule takes the
// backslash as an ordinary character.
struct unicode : named<"unicode", pegtl::one<'u'>, HexDigit, HexDigit, HexDigit, HexDigit> {};
struct doubleQuote : named<"doubleQuote", pegtl::one<'"'>> {};
struct singleQuote : named<"singleQuote", pegtl::one<'\''>> {};
struct doubleQuoteEscapedChar : named<"doubleQuoteEscapedChar", pegtl::one<'\\'>, pegtl::sor<doubleQuote, escapeChar, unicode>> {};
struct singleQuoteEscapedChar : named<"singleQuoteEscapedChar", pegtl::one<'\\'>, pegtl::sor<singleQuote, escapeChar, unicode>> {};
// Back-ticks know just these three escapes. A "\n" is read as two ordinary characters, which
// cannot change where the segment ends.
struct backTickEscapedChar : named<"backTickEscapedChar", pegtl::one<'\\'>, pegtl::one<'\\', '$', '`'>> {};

constexpr bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// segment_text read directly: up to the quote or a "$" that no backslash escapes. Bytes are
// enough: neither is ever part of a longer character.
template <char Quote>
constexpr const char* scanSegmentText(const char* p, const char* end) {
  // For `a\"b"` in double quotes, q steps over `a`, then over `\"` as a pair, then over `b`, and
  // stops at the last quote: four characters matched.
  const char* q = p;
  while (q < end && *q != Quote && *q != '$') {
    // A backslash as the very last character has nothing to escape and is passed as an ordinary
    // one.
    if (*q == '\\' && q + 1 < end) {
      const char next = q[1];
      const bool escape = Quote == '`' ? next == '\\' || next == '$' || next == '`'
                                       : next == Quote || detail::anyOf<"\\$/bfnrt">(next);
      // Both characters are skipped together, so that the loop condition never sees the escaped
      // quote or "$".
      if (escape) {
        q += 2;
        continue;
      }
      if (Quote != '`' && next == 'u' && end - q >= 6 && isHexDigit(q[2]) && isHexDigit(q[3]) && isHexDigit(q[4]) &&
          isHexDigit(q[5])) {
        q += 6;
        continue;
      }
    }
    ++q;
  }
  // An empty run is a failure, like the `plus` in segment_text. The star over string parts needs
  // this: a segment that matched nothing would match again without end.
  return q == p ? nullptr : q;
}

// The furthest character the segment rule may fail at: an escape tried at a character before
// where the scan stopped looks at most five characters on.
constexpr const char* segmentReach(const char* p, const char* end, const char* matched) {
  // After a failed scan nothing was read, so the reach is counted from the start.
  const char* stop = matched ? matched : p;
  // The remaining length is compared first, so no pointer beyond `end` is formed: with 4
  // characters left the result is `end`, with 20 it is stop + 6.
  return end - stop > 6 ? stop + 6 : end;
}

// The scanner and the composed rule describe the same text, so a change to one needs the same
// change in the other and perhaps in segmentReach. In the rule, Escape is tried first; otherwise
// the backslash would be taken alone and the quote after it would end the segment.
template <char Quote, class Escape>
struct segment_text
    : scanned<&scanSegmentText<Quote>,
              pegtl::plus<pegtl::sor<Escape, pegtl::seq<pegtl::not_at<pegtl::one<Quote, '$'>>, any_char>>>,
              &segmentReach> {};
// Mark works on a node, so it has to follow createStringNode, which turns the pushed text into
// one.
template <Label L, char Quote, class Escape, auto Mark>
struct segment : atomic<L, pushPosition, on_match<segment_text<Quote, Escape>, &detail::pushMatchedText>,
                        reduce<1, &createStringNode>, reduce<1, Mark>, injectPosition> {};

// The quote, escape rule and marker of each line belong together. scanSegmentText picks its
// escapes from the quote character alone and does not look at the Escape rule, so a mismatched
// pair would make the two readings differ.
struct doubleQuoteStringSegmentBody : segment<"doubleQuoteStringSegment", '"', doubleQuoteEscapedChar, &markDoubleQuote> {};
struct singleQuoteStringSegmentBody : segment<"singleQuoteStringSegment", '\'', singleQuoteEscapedChar, &markSingleQuote> {};
struct backTickStringSegmentBody : segment<"backTickStringSegment", '`', backTickEscapedChar, &markBackTickQuote> {};

// The named form is tried first, since a "$name" also begins with the "$" that the other form
// accepts.
struct interpolationVariableRefBody : pegtl::seq<atomic<"$variable", pegtl::sor<dollarNamedVariable, dollarVariable>>,
                                                 reduce<1, &markVariableInterpolationExpression>> {};

// --- Temporal literals

struct TemporalBuilders {
  static void pushText(Grammar& grammar, const Matched& m) { detail::pushMatchedText(grammar, m); }
  // A missing part still leaves a value, so the builders get a fixed number of arguments; they
  // recognise it by its std::monostate.
  static Value absent(Grammar&) { return Value{}; }
  // The `grammar::` is needed: without it the name in the initialiser would mean the member being
  // declared.
  static constexpr auto createDateTimeNodeWithOptionalTimeZone = &grammar::createDateTimeNodeWithOptionalTimeZone;
  static constexpr auto createTimeNodeWithOptionalTimeZone = &grammar::createTimeNodeWithOptionalTimeZone;
  static constexpr auto createTimeZoneNode = &grammar::createTimeZoneNode;
  static constexpr auto createPeriodNode = &grammar::createPeriodNode;
};

// The form between pipes; once the opening pipe is read the literal must follow.
struct anyDateLiteralBody : named<"Date", pushPosition, dateSeparator, commit<anyDateExpression>, commit<dateSeparator>,
                                  injectPosition> {};

// Makes a new string of the two texts in source order: "2024-01-02" and "T10:00" give
// "2024-01-02T10:00".
std::string joined(Value& first, Value& second) {
  std::string text(textOf(first));
  text += textOf(second);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Builders. Literal nodes view the texts of their values (views of the input or copies in the
// grammar's arena, both kept as long as the unit's arena).

Value createNumberNode(Grammar& grammar, Value text) {
  // The digits are not converted here, so the node keeps the spelling of the source, exponent
  // included.
  return grammar.make<parser::NumberNode>(parser::KeptText{textOf(text)});
}
Value createRegexNode(Grammar& grammar, Value pattern) {
  return grammar.make<parser::RegexNode>(parser::KeptText{textOf(pattern)});
}
Value createUriNode(Grammar& grammar, Value text) {
  return grammar.make<parser::UriNode>(parser::KeptText{textOf(text)});
}
Value createStringNode(Grammar& grammar, Value text) {
  return grammar.make<parser::StringNode>(parser::KeptText{textOf(text)});
}

Value createStringParts(Grammar& grammar, std::span<Value> parts) {
  return grammar.nodeList(std::span<const Value>(parts));
}

Value createStringInterpolationNode(Grammar& grammar, Value parts) {
  const std::span<parser::AstNode* const> nodes = nodeListOf(parts);
  // A segment never matches an empty text, so `""` arrives here as an empty list.
  if (nodes.empty()) return grammar.make<parser::StringNode>("");
  // `"abc"` has one segment and stays a plain StringNode, which the string rule then marks and
  // locates again, now over the quotes. `"$b"` also has one part, but a variable reference, so it
  // becomes an interpolation.
  if (nodes.size() == 1 && nodeCast<parser::StringNode>(nodes.front())) return nodes.front();
  return grammar.make<parser::StringInterpolationNode>(nodesAs<parser::AstNode>(parts));
}

Value createForcedStringInterpolationNode(Grammar& grammar, Value parts) {
  // There is no shortcut for one segment or none: even plain text in back-ticks is wrapped.
  return grammar.make<parser::StringInterpolationNode>(nodesAs<parser::AstNode>(parts));
}

Value markSingleQuote(Grammar& grammar, Value node) { return quoted(grammar, std::move(node), u'\''); }
Value markDoubleQuote(Grammar& grammar, Value node) { return quoted(grammar, std::move(node), u'"'); }
Value markBackTickQuote(Grammar& grammar, Value node) { return quoted(grammar, std::move(node), u'`'); }

Value markInterpolationExpression(Grammar& grammar, Value node) {
  // The flag tells the two forms apart: true for "$( ... )", false in the variable marker below.
  grammar.markInterpolation(*requireNode(node), true);
  grammar.keepIfOlder(requireNode(node));
  return node;
}
Value markVariableInterpolationExpression(Grammar& grammar, Value node) {
  grammar.markInterpolation(*requireNode(node), false);
  grammar.keepIfOlder(requireNode(node));
  return node;
}

// The parameters follow the order in which the fieldName rule leaves its values, while NameNode
// takes the name first. The namespace may be absent, the name may not.
Value createNameNode(Grammar& grammar, Value annotations, Value ns, Value name) {
  return grammar.make<parser::NameNode>(requireNode(name), optionalNodeAs<parser::NamespaceNode>(ns),
                                        nodesAs<parser::AnnotationNode>(annotations));
}
Value createNameNodeWithoutAnnotations(Grammar& grammar, Value ns, Value name) {
  return grammar.make<parser::NameNode>(requireNode(name), optionalNodeAs<parser::NamespaceNode>(ns));
}

namespace {
template <class Node>
Value temporalNode(Grammar& grammar, Value text) {
  // The text is stored as it stands; checking its form and ranges is left to the rules that read
  // it.
  return grammar.make<Node>(parser::KeptText{textOf(text)});
}
}  // namespace

Value createLocalDateNode(Grammar& grammar, Value text) { return temporalNode<parser::LocalDateNode>(grammar, std::move(text)); }
Value createLocalDateTimeNode(Grammar& grammar, Value text) {
  return temporalNode<parser::LocalDateTimeNode>(grammar, std::move(text));
}
Value createDateTimeNode(Grammar& grammar, Value text) { return temporalNode<parser::DateTimeNode>(grammar, std::move(text)); }
Value createLocalTimeNode(Grammar& grammar, Value text) { return temporalNode<parser::LocalTimeNode>(grammar, std::move(text)); }
Value createTimeNode(Grammar& grammar, Value text) { return temporalNode<parser::TimeNode>(grammar, std::move(text)); }
Value createTimeZoneNode(Grammar& grammar, Value text) { return temporalNode<parser::TimeZoneNode>(grammar, std::move(text)); }
Value createPeriodNode(Grammar& grammar, Value text) { return temporalNode<parser::PeriodNode>(grammar, std::move(text)); }

Value createTimeNodeWithOptionalTimeZone(Grammar& grammar, Value time, Value zone) {
  if (std::holds_alternative<std::monostate>(zone)) return createLocalTimeNode(grammar, std::move(time));
  // The joined text is a new string, not one kept by the input or the arena, so it is passed
  // without KeptText.
  return grammar.make<parser::TimeNode>(joined(time, zone));
}

// Chooses the form by the same cases as ScanBuilders in DateParser.cpp, so a text read at run time
// and a literal in a script are classed alike; keep the two in step. The date "2024-01-02" alone
// gives a LocalDateNode, with "T10:00" a LocalDateTimeNode, and with "Z" after that a DateTimeNode
// of "2024-01-02T10:00Z".
Value createDateTimeNodeWithOptionalTimeZone(Grammar& grammar, Value date, Value time, Value zone) {
  const bool zoned = !std::holds_alternative<std::monostate>(zone);
  if (std::holds_alternative<std::monostate>(time)) {
    if (zoned) throw GrammarDefect("a zone after a date without a time of day");
    return createLocalDateNode(grammar, std::move(date));
  }
  std::string text = joined(date, time);
  if (!zoned) return grammar.make<parser::LocalDateTimeNode>(std::move(text));
  text += textOf(zone);
  return grammar.make<parser::DateTimeNode>(std::move(text));
}

// ---------------------------------------------------------------------------------------------
// Rules

CORVANE_GRAMMAR_DEFINE(number, Grammar, pegtl::nothing, numberBody)
CORVANE_GRAMMAR_DEFINE(trueLiteral, Grammar, pegtl::nothing, trueLiteralBody)
CORVANE_GRAMMAR_DEFINE(falseLiteral, Grammar, pegtl::nothing, falseLiteralBody)
CORVANE_GRAMMAR_DEFINE(nullLiteral, Grammar, pegtl::nothing, nullLiteralBody)
CORVANE_GRAMMAR_DEFINE(booleanLiteral, Grammar, pegtl::nothing, booleanLiteralBody)
CORVANE_GRAMMAR_DEFINE(regexLiteral, Grammar, pegtl::nothing, regexLiteralBody)
CORVANE_GRAMMAR_DEFINE(uri, Grammar, pegtl::nothing, uriBody)
CORVANE_GRAMMAR_DEFINE(nameString, Grammar, pegtl::nothing, nameStringBody)
CORVANE_GRAMMAR_DEFINE(doubleQuoteStringSegment, Grammar, pegtl::nothing, doubleQuoteStringSegmentBody)
CORVANE_GRAMMAR_DEFINE(singleQuoteStringSegment, Grammar, pegtl::nothing, singleQuoteStringSegmentBody)
CORVANE_GRAMMAR_DEFINE(backTickStringSegment, Grammar, pegtl::nothing, backTickStringSegmentBody)
CORVANE_GRAMMAR_DEFINE(interpolationVariableRef, Grammar, pegtl::nothing, interpolationVariableRefBody)
CORVANE_GRAMMAR_DEFINE(anyDateLiteral, Grammar, pegtl::nothing, anyDateLiteralBody)
CORVANE_GRAMMAR_DEFINE(anyDateExpression, Grammar, pegtl::nothing, anyDateExpressionOf<TemporalBuilders>)
CORVANE_GRAMMAR_DEFINE(dateTimeLiteral, Grammar, pegtl::nothing, dateTimeLiteralOf<TemporalBuilders>)
CORVANE_GRAMMAR_DEFINE(timeLiteral, Grammar, pegtl::nothing, timeLiteralOf<TemporalBuilders>)
CORVANE_GRAMMAR_DEFINE(timeZoneLiteral, Grammar, pegtl::nothing, timeZoneLiteralOf<TemporalBuilders>)
CORVANE_GRAMMAR_DEFINE(periodLiteral, Grammar, pegtl::nothing, periodLiteralOf<TemporalBuilders>)
CORVANE_GRAMMAR_DEFINE(timeExpr, Grammar, pegtl::nothing, timeExprOf<TemporalBuilders>)

}  // namespace corvane::grammar
