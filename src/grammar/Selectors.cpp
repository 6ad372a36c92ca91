// A first, minimal selector chain: field selection by name, selection in brackets by an
// expression, calls, and the three modifiers around the whole chain.

#include "grammar/Selectors.h"

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/structure/Structures.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/selectors/NullSafeNode.h"

namespace corvane::grammar {

namespace {

Value createDynamicSelector(Grammar& grammar, Value lhs, Value rhs) {
  Value node = createBinaryOpNode<DynamicSelectorOpId>(grammar, std::move(lhs), std::move(rhs));
  requireNode(node)->annotate(grammar.make<parser::BracketSelectorAnnotation>());
  return node;
}
Value createNullSafe(Grammar& grammar, Value chain) { return grammar.make<parser::NullSafeNode>(requireNode(chain)); }
Value createNullUnSafe(Grammar& grammar, Value chain) { return grammar.make<parser::NullUnSafeNode>(requireNode(chain)); }
Value createExists(Grammar& grammar, Value chain) { return grammar.make<parser::ExistsSelectorNode>(requireNode(chain)); }

struct valueSelector : named<"valueSelector", dot, fieldNameWithoutAnnotations<expr, namespacePrefix>,
                             fold<&createBinaryOpNode<ValueSelectorOpId>>> {};
struct dynamicSelector
    : named<"dynamicSelector", squareBracketOpen, expr, squareBracketEnd, fold<&createDynamicSelector>> {};
struct baseSelector : named<"baseSelector", pegtl::sor<valueSelector, dynamicSelector>, injectBinaryPosition> {};

struct selectorModifier
    : named<"selectorModifier",
            pegtl::sor<pegtl::seq<exclamationMark, reduce<1, &createNullUnSafe>>,
                       pegtl::seq<quiet<questionMark>, reduce<1, &createExists>>, reduce<1, &createNullSafe>>,
            injectBinaryPosition> {};
struct selectorsBody : named<"selectors", pegtl::plus<ws, pegtl::sor<baseSelector, functionCall>>, selectorModifier> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(selectors, Grammar, pegtl::nothing, selectorsBody)

}  // namespace corvane::grammar
