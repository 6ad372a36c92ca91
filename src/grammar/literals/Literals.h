#pragma once

// The literal rules other grammar areas call, and the builders of literal nodes. The rules that
// read an expression (strings with interpolation, the literal dispatch, field names, if-conditions)
// are templates over the expression rule, in ExpressionLiterals.h.

#include <span>

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// Each pushes one located node unless said otherwise; none reads blanks before or after.
CORVANE_GRAMMAR_RULE(number, Grammar);          // -12.5e-3 -> NumberNode of the text as written
CORVANE_GRAMMAR_RULE(booleanLiteral, Grammar);  // true | false -> BooleanNode
CORVANE_GRAMMAR_RULE(trueLiteral, Grammar);
CORVANE_GRAMMAR_RULE(falseLiteral, Grammar);
CORVANE_GRAMMAR_RULE(nullLiteral, Grammar);     // -> NullNode
CORVANE_GRAMMAR_RULE(regexLiteral, Grammar);    // /a\/b/ -> RegexNode "a/b"
CORVANE_GRAMMAR_RULE(uri, Grammar);             // up to a blank or line end -> UriNode; never fails
CORVANE_GRAMMAR_RULE(nameString, Grammar);      // a name -> StringNode without quote

// Temporal literals. anyDateLiteral reads the form between pipes and locates its node; the others
// leave their node without a location.
CORVANE_GRAMMAR_RULE(anyDateLiteral, Grammar);
CORVANE_GRAMMAR_RULE(anyDateExpression, Grammar);
CORVANE_GRAMMAR_RULE(dateTimeLiteral, Grammar);
CORVANE_GRAMMAR_RULE(timeLiteral, Grammar);
CORVANE_GRAMMAR_RULE(timeZoneLiteral, Grammar);
CORVANE_GRAMMAR_RULE(periodLiteral, Grammar);
CORVANE_GRAMMAR_RULE(timeExpr, Grammar);        // "T" and a time of day -> its text, "T" included

// Pieces of strings that read no expression: the text segments of the three quotings (each a
// located StringNode carrying its quote) and "$name" or a "$" run (a VariableReferenceNode marked
// as an unparenthesised interpolation).
CORVANE_GRAMMAR_RULE(doubleQuoteStringSegment, Grammar);
CORVANE_GRAMMAR_RULE(singleQuoteStringSegment, Grammar);
CORVANE_GRAMMAR_RULE(backTickStringSegment, Grammar);
CORVANE_GRAMMAR_RULE(interpolationVariableRef, Grammar);

// ---------------------------------------------------------------------------------------------
// Builders (values as the rules push them)

Value createNumberNode(Grammar& grammar, Value text);
Value createRegexNode(Grammar& grammar, Value pattern);  // the pattern with "\/" already reduced
Value createUriNode(Grammar& grammar, Value text);
Value createStringNode(Grammar& grammar, Value text);

// The parts of a quoted string, in source order, as one list.
Value createStringParts(Grammar& grammar, std::span<Value> parts);
// Single and double quotes: no part gives an empty StringNode, one text segment is that segment
// itself, anything else a StringInterpolationNode of the parts.
Value createStringInterpolationNode(Grammar& grammar, Value parts);
// Back-ticks: always a StringInterpolationNode of the parts.
Value createForcedStringInterpolationNode(Grammar& grammar, Value parts);
// Node -> the same node with a QuotedStringAnnotation for its quote.
Value markSingleQuote(Grammar& grammar, Value node);
Value markDoubleQuote(Grammar& grammar, Value node);
Value markBackTickQuote(Grammar& grammar, Value node);
// Node -> the same node with an InterpolationExpressionAnnotation: parenthesised "$( ... )", or
// a "$name" or "$" run.
Value markInterpolationExpression(Grammar& grammar, Value node);
Value markVariableInterpolationExpression(Grammar& grammar, Value node);

// Annotation list, optional NamespaceNode, name node -> NameNode; the second without annotations.
Value createNameNode(Grammar& grammar, Value annotations, Value ns, Value name);
Value createNameNodeWithoutAnnotations(Grammar& grammar, Value ns, Value name);

// Temporal nodes of a text (the literal as written, without the pipes).
Value createLocalDateNode(Grammar& grammar, Value text);
Value createLocalDateTimeNode(Grammar& grammar, Value text);
Value createDateTimeNode(Grammar& grammar, Value text);
Value createLocalTimeNode(Grammar& grammar, Value text);
Value createTimeNode(Grammar& grammar, Value text);
Value createTimeZoneNode(Grammar& grammar, Value text);
Value createPeriodNode(Grammar& grammar, Value text);
// Time text, optional zone text -> TimeNode of both, or LocalTimeNode.
Value createTimeNodeWithOptionalTimeZone(Grammar& grammar, Value time, Value zone);
// Date text, optional time text ("T..."), optional zone text -> DateTimeNode, LocalDateTimeNode or
// LocalDateNode. The rules never read a zone after a date without a time; given one, this is a
// grammar defect rather than a zone dropped.
Value createDateTimeNodeWithOptionalTimeZone(Grammar& grammar, Value date, Value time, Value zone);

}  // namespace corvane::grammar
