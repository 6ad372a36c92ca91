#pragma once

#include <string>
#include <string_view>

#include "parser/messages/DiagnosticsTable.h"
#include "parser/messages/RecordMessage.h"

// The record diagnostics of the compiler, one final class per entry of DiagnosticsTable.h. Each
// is built with make(fields...) in constructor order and read through one accessor per field:
//
//   collector.error(DuplicatedVariableMessage::make("x"), directive->location());
namespace corvane::parser {

CORVANE_DIAGNOSTICS(CORVANE_DECLARE_DIAGNOSTIC)

}  // namespace corvane::parser
