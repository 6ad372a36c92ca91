#include "grammar/ErrorRecovery.h"

namespace corvane::grammar::detail {

Value absentValue(Grammar&) { return Value{}; }

}  // namespace corvane::grammar::detail
