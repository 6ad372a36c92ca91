// The selector chain after a primary value: dot selectors, bracket selectors, descendants and
// calls, then exactly one modifier around the whole chain. Each step and each modifier chooses
// its alternatives by one look at the current character.

#include <span>

#include "core/Casting.h"
#include "grammar/Selectors.h"

#include "grammar/Documents.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/structure/Structures.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

// ---------------------------------------------------------------------------------------------
// Choice by the current character

// The alternatives tried when the current character is one of `Cs`.
template <class Rule, char... Cs>
struct on {
  using rule = Rule;
  static bool takes(int c) { return ((c == static_cast<unsigned char>(Cs)) || ...); }
};

// Runs only the rule of the first case whose characters include the current one, else
// `Otherwise` (also at the end of the text). Nothing else is tried.
template <class Otherwise, class... Cases>
struct by_char {
  using rule_t = by_char;
  using subs_t = pegtl::type_list<typename Cases::rule..., Otherwise>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const int c = in.empty() ? -1 : static_cast<unsigned char>(*in.current());
    bool chosen = false;
    bool matched = false;
    (void)((Cases::takes(c) &&
            (chosen = true, matched = Ctrl<typename Cases::rule>::template match<A, M, Action, Ctrl>(in, state), true)) ||
           ...);
    if (chosen) return matched;
    return Ctrl<Otherwise>::template match<A, M, Action, Ctrl>(in, state);
  }
};

// ---------------------------------------------------------------------------------------------
// Builders

Value markBracketSelector(Grammar& grammar, Value node) {
  grammar.markBracketSelector(*requireNode(node));
  grammar.keepIfOlder(requireNode(node));
  return node;
}

// The operand of the selector a child selector of ".." built is the descendants node.
Value markDescendantIncludeThisSelector(Grammar& grammar, Value node) {
  parser::AstNode* selector = requireNode(node);
  parser::AstNode* operand = nullptr;
  if (auto* binary = core::dynCast<parser::BinaryOpNode>(selector)) operand = binary->lhs();
  else if (auto* unary = core::dynCast<parser::UnaryOpNode>(selector)) operand = unary->rhs();
  if (!operand) throw GrammarDefect("a descendants child selector needs an operand");
  operand->annotate(grammar.make<parser::DescendantsIncludeThisAnnotation>(), grammar.arena());
  grammar.keepIfOlder(operand);
  return node;
}

// The parameters `$` and `$$` of a filter's implicit function (not written, so without a span).
Value createFilterParameters(Grammar& grammar) {
  parser::FunctionParameter* const parameters[] = {grammar.make<parser::FunctionParameter>(grammar.dollarName()),
                                                    grammar.make<parser::FunctionParameter>(grammar.dollarDollarName())};
  return static_cast<parser::AstNode*>(
      grammar.make<parser::FunctionParameters>(grammar.arena(), std::span<parser::FunctionParameter* const>(parameters)));
}

Value createNullSafe(Grammar& grammar, Value chain) { return grammar.make<parser::NullSafeNode>(requireNode(chain)); }
Value createNullUnSafe(Grammar& grammar, Value chain) { return grammar.make<parser::NullUnSafeNode>(requireNode(chain)); }
Value createExists(Grammar& grammar, Value chain) { return grammar.make<parser::ExistsSelectorNode>(requireNode(chain)); }

// ---------------------------------------------------------------------------------------------
// Selector forms (each replaces the selected value on top by its node)

using fieldNameComposed = fieldNameWithoutAnnotations<expr, namespacePrefix>;

// A field name that is a plain name (the common case) read at once, as the composed field name
// reads it: no prefix, the name as a located string in a NameNode located over it.
bool readPlainFieldName(Input& in, Grammar& grammar, bool actions) {
  return readPlainName<"">(in, grammar, actions, [](Grammar& g, const Value& string) {
    return createNameNodeWithoutAnnotations(g, Value{}, string);
  });
}
struct fieldNameNoAnnotations
    : read_first<&readPlainFieldName, &grammar::detail::unprefixedNameReach<"">, fieldNameComposed> {};
inline constexpr Label kMissingFieldName = "Missing Field Name for Selector Expression.";

template <const UnaryOpIdentifier& Id, char C>
struct unary_selector : pegtl::seq<pegtl::one<C>, reduce<1, &createUnaryOpNode<Id>>, injectUnaryPosition> {};

struct valueSelector : named<"Value Selector e.g `payload.fieldName`",
                             pegtl::sor<fieldNameNoAnnotations, missingSelectorName<kMissingFieldName>>,
                             fold<&createBinaryOpNode<ValueSelectorOpId>>> {};
struct valueSelectorWithoutRecovery
    : named<"Value Selector e.g `payload.fieldName`", fieldNameNoAnnotations, fold<&createBinaryOpNode<ValueSelectorOpId>>> {};
// `Guard` is tested after the name, before the selected value is taken.
template <class Guard = pegtl::success>
struct array_value_selector : named<"MultiValue Selector e.g `payload.*fieldName`", starToken, fieldNameNoAnnotations, Guard,
                                    fold<&createBinaryOpNode<MultiValueSelectorOpId>>> {};
struct arrayValueSelector : array_value_selector<> {};
struct arrayAttributeSelectorAlternative
    : named<"MultiValue Attribute Selector e.g `payload.*@attributeName`", text<"*@">,
            commit<attributeNameWithoutAnnotations>, fold<&createBinaryOpNode<MultiAttributeValueSelectorOpId>>> {};
struct arrayAttributeSelector
    : named<"MultiValue Attribute Selector e.g `payload.@*attributeName`", text<"@*">,
            commit<attributeNameWithoutAnnotations>, fold<&createBinaryOpNode<MultiAttributeValueSelectorOpId>>> {};
struct attributeSelector
    : named<"Attribute Value Selector e.g `payload.@attributeName`", pegtl::one<'@'>, pegtl::not_at<pegtl::one<'*'>>,
            attributeNameWithoutAnnotations, fold<&createBinaryOpNode<AttributeValueSelectorOpId>>> {};
struct allAttributeSelector
    : named<"All Attribute Selector e.g `payload.@`", unary_selector<AllAttributesSelectorOpId, '@'>> {};
struct schemaSelector : named<"Metadata Selector e.g `payload.^metadataFieldName`", pegtl::one<'^'>,
                              attributeNameWithoutAnnotations, fold<&createBinaryOpNode<SchemaValueSelectorOpId>>> {};
struct allSchemaSelector : named<"All Metadata Selector e.g `payload.^`", unary_selector<AllSchemaSelectorOpId, '^'>> {};
struct namespaceSelector : named<"Namespace Selector e.g `payload.#`", unary_selector<NamespaceSelectorOpId, '#'>> {};
struct objectKeyFilter
    : named<"Object Key Pair Selector e.g `payload.&fieldName`", pegtl::one<'&'>, ws,
            fieldName<expr, annotations, namespacePrefix>, fold<&createBinaryOpNode<ObjectKeyValueSelectorOpId>>> {};
struct objectKeyDynamicSelector : named<"objectKeyDynamicSelector", pegtl::one<'&'>, expr,
                                        fold<&createBinaryOpNode<ObjectKeyValueSelectorOpId>>> {};

// ---------------------------------------------------------------------------------------------
// Bracket selectors

struct notBeforePrefixSeparator : pegtl::not_at<pegtl::one<'#'>> {};

struct dynamicSelector : named<"Dynamic selector e.g `payload[vars.fieldName]`", expr, notBeforePrefixSeparator,
                               fold<&createBinaryOpNode<DynamicSelectorOpId>>> {};
struct dynamicArrayValueSelector
    : pegtl::seq<atomic<"Dynamic MultiValue Selector e.g `payload[*vars.fieldName]`", pegtl::one<'*'>, ws, expr,
                        notBeforePrefixSeparator>,
                 fold<&createBinaryOpNode<MultiValueSelectorOpId>>> {};

// The condition as a function of the element `$` and its index or key `$$`, located from just
// after "?" to the end of the condition.
struct filterSelectorLambda
    : named<"filterSelectorLambda", pushPosition, push<&detail::absentValue>, push<&createFilterParameters>,
            push<&detail::absentValue>, pegtl::sor<booleanOrExpr, missingExpression<"Missing filter selector expression.">>,
            reduce<4, &createFunctionNode>, injectPosition> {};
struct filterSelector : named<"Filter selector e.g `payload[?$.fieldName == 'condition']`", quiet<pegtl::one<'?'>>,
                              filterSelectorLambda, fold<&createBinaryOpNode<FilterSelectorOpId>>> {};

// "*name" is the selection by name only when the bracket closes after the name; otherwise the
// text after the star is read as an expression ("[*vars.fieldName]").
struct closedArrayValueSelector : array_value_selector<pegtl::at<squareBracketEnd>> {};

struct baseBracketSelector
    : named<"baseBracketSelector",
            by_char<pegtl::sor<dynamicSelector, valueSelector>,
                    on<valueSelector, '"', '\''>,
                    on<objectKeyDynamicSelector, '&'>,
                    on<pegtl::sor<closedArrayValueSelector, arrayAttributeSelectorAlternative, dynamicArrayValueSelector>, '*'>,
                    on<filterSelector, '?'>,
                    on<pegtl::sor<attributeSelector, arrayAttributeSelector, allAttributeSelector>, '@'>>,
            reduce<1, &markBracketSelector>> {};
struct bracketSelector : named<"bracketSelector", squareBracketOpen, commit<baseBracketSelector>,
                               expect<"']' for the selector expression.", squareBracketEnd>> {};

// ---------------------------------------------------------------------------------------------
// Descendants

template <class Rule>
struct including_this : pegtl::seq<Rule, reduce<1, &markDescendantIncludeThisSelector>> {};

struct standaloneDescendantsSelector
    : named<"standaloneDescendantsSelector", unary_selector<DescendantsSelectorOpId, '.'>> {};
struct descendantChildSelector
    : named<"Selector Identifier",
            by_char<including_this<pegtl::sor<arrayValueSelector, valueSelectorWithoutRecovery>>,
                    on<including_this<namespaceSelector>, '#'>,
                    on<including_this<objectKeyFilter>, '&'>,
                    on<including_this<pegtl::sor<arrayAttributeSelector, attributeSelector, allAttributeSelector>>, '@'>,
                    on<bracketSelector, '['>,
                    on<including_this<pegtl::sor<schemaSelector, allSchemaSelector>>, '^'>>> {};
struct descendantsSelector : named<"Descendant Selector e.g `payload..fieldName`", standaloneDescendantsSelector,
                                   pegtl::opt<descendantChildSelector>> {};

// ---------------------------------------------------------------------------------------------
// Dot selectors

struct baseDotSelector
    : named<"Selector Identifier",
            by_char<pegtl::sor<first_after_blanks<"*", arrayValueSelector>, first_is<"*", arrayAttributeSelectorAlternative>,
                               valueSelector>,
                    on<namespaceSelector, '#'>,
                    on<objectKeyFilter, '&'>,
                    on<descendantsSelector, '.'>,
                    on<pegtl::sor<arrayAttributeSelector, attributeSelector, allAttributeSelector>, '@'>,
                    on<pegtl::sor<schemaSelector, allSchemaSelector>, '^'>>> {};
struct dotSelector : named<"dotSelector", dot, commit<baseDotSelector>> {};

// ---------------------------------------------------------------------------------------------
// The chain and its modifier

struct baseSelector
    : named<"baseSelector", by_char<pegtl::failure, on<dotSelector, '.'>, on<bracketSelector, '['>>, injectBinaryPosition> {};

// "!=" after a chain is the comparison, so "!" is the modifier only when no "=" follows it.
struct unsafeMark : pegtl::seq<exclamationMark, pegtl::not_at<pegtl::one<'='>>> {};
struct nullSafeModifier : named<"nullSafeModifier", pegtl::not_at<labelled<"", unsafeMark>>, reduce<1, &createNullSafe>> {};
struct nullUnSafeModifier : named<"nullUnSafeModifier", unsafeMark, reduce<1, &createNullUnSafe>> {};
struct keyExistsModifier
    : named<"Key Exists e.g `payload.fieldName?`", quiet<questionMark>, reduce<1, &createExists>> {};
struct selectorModifier
    : named<"selectorModifier",
            by_char<nullSafeModifier, on<pegtl::sor<nullUnSafeModifier, nullSafeModifier>, '!'>, on<keyExistsModifier, '?'>>, injectBinaryPosition> {};

struct selectorStep : pegtl::seq<ws, pegtl::sor<baseSelector, functionCall>> {};
struct selectorsBody : named<"selectors", ws, pegtl::plus<selectorStep>, quiet<selectorModifier>> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(selectors, Grammar, pegtl::nothing, selectorsBody)

}  // namespace corvane::grammar
