/*
 * Copies parser positions and locations into the debugger's records, sending whatever is not a
 * source location to one fallback place.
 */
#include "debugger/DebuggerConverters.h"

namespace corvane::debugger {

DebuggerPosition toDebuggerPosition(const parser::ResourceIdentifier& resource, const parser::Position& position) {
  return DebuggerPosition{position.index(), position.line(), position.column(), resource.name()};
}

DebuggerLocation toDebuggerLocation(const parser::CorvLocation& location) {
  const parser::PositionRef start = location.startPosition();
  const parser::PositionRef end = location.endPosition();
  return DebuggerLocation{toDebuggerPosition(location.resourceName(), *start),
                          toDebuggerPosition(location.resourceName(), *end)};
}

DebuggerLocation toDebuggerLocation(const parser::Location* location) {
  // Dereferencing selects the reference overload, so this does not call itself.
  if (const auto* source = core::dynCast<parser::CorvLocation>(location)) return toDebuggerLocation(*source);
  return unknownLocation();
}

// UnknownLocation binds to the CorvLocation overload, so the fallback cannot loop back here.
DebuggerLocation unknownLocation() { return toDebuggerLocation(*parser::UnknownLocation::ref()); }

}  // namespace corvane::debugger
