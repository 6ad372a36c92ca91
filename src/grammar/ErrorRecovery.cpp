#include "grammar/ErrorRecovery.h"

namespace corvane::grammar::detail {

Value absentValue(Grammar&) { return Value{}; }

Value injectErrorPositionStep(Grammar& grammar, Value node) {
  requireNode(node)->_location(grammar.locationOf(grammar.errorSpan()));
  return node;
}

}  // namespace corvane::grammar::detail
