/*
 * Expands the catalogue to define the texts of the record diagnostics.
 */
#include "parser/messages/Diagnostics.h"

#include <string>

#include "parser/messages/DiagnosticText.h"

namespace corvane::parser {

CORVANE_DIAGNOSTICS(CORVANE_DEFINE_DIAGNOSTIC_TEXT)

}  // namespace corvane::parser
