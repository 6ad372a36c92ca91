#pragma once

// The guard of the walks over types that a script's declarations drive as deep as they reach:
// converting a type expression, resolving a reference, the algebra's relations and resolutions,
// copying and reading a type's metadata. Each step of such a walk calls `enterTypeStep` first.
// A step taken with the calling thread's stack nearly spent ends the check with a located error
// (TypesNestedTooDeeply), never an overflow; and the steps poll the time limit of the compilation
// the thread works for, so a check that walks long ends near its limit, not at the end of its
// phase.

#include <cstdint>

#include "parser/exception/ParseException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::parser {
class MessageCollector;
}

namespace corvane::ts {

// The walks over types went deeper than the checking thread's stack allows. Raised where the
// step stands, with no location; the type check locates it at the node or declaration whose
// typing took the step (`rethrowLocatedAt`).
class TypesNestedTooDeeply final : public parser::ParseException {
 public:
  explicit TypesNestedTooDeeply(parser::LocationRef location = parser::UnknownLocation::ref())
      : ParseException("The types are nested too deeply to be type-checked", std::move(location)) {}

  bool located() const noexcept;
};

// Steps between two polls of the time limit: some 10 to 100 µs of walking.
inline constexpr std::uint32_t kTypeStepsPerPoll = 256;

namespace detail {

// The calling thread's stack floor (core::nativeStackFloor, learnt at the thread's first step; 0
// when the stack is unknown) and its steps until the next poll, in one thread-local record.
struct TypeSteps {
  static constexpr std::uintptr_t kUnlearnt = UINTPTR_MAX;
  std::uintptr_t floor = kUnlearnt;
  std::uint32_t untilPoll = kTypeStepsPerPoll;
};
inline constinit thread_local TypeSteps typeSteps;

// Learns the floor, raises TypesNestedTooDeeply below it, polls when the steps are counted out.
void enterTypeStepSlowly();

}  // namespace detail

// Raises TypesNestedTooDeeply when the calling thread's stack is nearly spent; every
// kTypeStepsPerPoll steps of the thread, tells the compilation the thread works for of progress
// (its watchdog raises ParseTimeOutException past the time limit; nothing without one).
[[gnu::always_inline]] inline void enterTypeStep() {
  detail::TypeSteps& steps = detail::typeSteps;
  if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < steps.floor || --steps.untilPoll == 0)
      [[unlikely]] {
    detail::enterTypeStepSlowly();
  }
}

// Rethrows the exception in flight: a TypesNestedTooDeeply without a location at `location`,
// anything else as it is. Called from a handler.
[[noreturn]] void rethrowLocatedAt(const parser::CorvLocationRef& location);

// Reports TypesNestedTooDeeply at `location` as the type check reports it: for the checks that
// walk types outside the type graph and stop there.
void reportTypesNestedTooDeeply(parser::MessageCollector& collector, const parser::CorvLocationRef& location);

}  // namespace corvane::ts
