#pragma once

// The kind tags of the record diagnostics: one per entry of the catalogue (DiagnosticsTable.h),
// kept in the TaggedRefCounted byte of every Message; Other for the diagnostics outside it
// (DefaultMessage and the like). A record class declares its kind as kDiagnosticKind and its
// stamp; core::isa, cast and dynCast test a record class by the tag (Message.h).

#include <cstdint>

#include "parser/messages/DiagnosticsTable.h"

namespace corvane::parser {

enum class DiagnosticKind : std::uint8_t {
  Other,
#define CORVANE_DIAGNOSTIC_KIND(Name, ...) Name,
  CORVANE_DIAGNOSTICS(CORVANE_DIAGNOSTIC_KIND) CORVANE_TYPE_DIAGNOSTICS(CORVANE_DIAGNOSTIC_KIND)
#undef CORVANE_DIAGNOSTIC_KIND
};

}  // namespace corvane::parser
