#pragma once

// The engine's source places as the debugger's records: positions and locations copied field by
// field (nothing checked or adjusted), the resource named by its plain name.

#include "debugger/DebuggerRecords.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Location.h"
#include "parser/location/Position.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::debugger {

DebuggerPosition toDebuggerPosition(const parser::ResourceIdentifier& resource, const parser::Position& position);
DebuggerLocation toDebuggerLocation(const parser::CorvLocation& location);
// A source location of any kind converts; another kind of location, or none, is the unknown one.
DebuggerLocation toDebuggerLocation(const parser::Location* location);
// Index, line and column 0 in "anonymous", at both ends.
DebuggerLocation unknownLocation();

}  // namespace corvane::debugger
