/*
 * Folds one more value into a running record hash through mixHash.
 */
#include "parser/messages/RecordMessage.h"

namespace corvane::parser::diag {

std::size_t mix(std::size_t h, std::size_t value) noexcept { return mixHash(h, value); }

}  // namespace corvane::parser::diag
