#pragma once

// The class tags of function values (FunctionClasses.def), kept in a byte of FunctionValue, and the
// KindOf and GroupOf entries through which core::isa, cast and dynCast test them (core/Casting.h).
// Function values keep the value kind Other (a function's type is its signature, and the call
// sites' caches key on the value kind): their classes have this tag of their own.

#include <cstdint>

#include "core/Casting.h"
#include "model/values/ValueKind.h"

#define CORVANE_FUNCTION(NS, C) \
  namespace corvane::NS {       \
  class C;                      \
  }
#include "model/values/FunctionClasses.def"

namespace corvane::model {

class FunctionValue;

// The listed classes are numbered past every value kind: FunctionValue::classTag, which hides the
// value kind's tag, then never answers a value kind a test of a function could mistake.
enum class FunctionClass : std::uint8_t {
  Other,
  BeforeListed = 0x7f,
#define CORVANE_FUNCTION(NS, C) C,
#include "model/values/FunctionClasses.def"
};
static_assert(kValueKindCount <= static_cast<std::size_t>(FunctionClass::BeforeListed));

}  // namespace corvane::model

namespace corvane::core {

#define CORVANE_FUNCTION(NS, C)                                                                               \
  template <>                                                                                                 \
  struct KindOf<NS::C>                                                                                        \
      : KindRange<model::FunctionValue, model::FunctionClass, model::FunctionClass::C, model::FunctionClass::C> {};
#define CORVANE_FUNCTION_GROUP(NS, C, FIRST, LAST)                                                            \
  template <>                                                                                                 \
  struct GroupOf<NS::C> : KindRange<model::FunctionValue, model::FunctionClass, model::FunctionClass::FIRST, \
                                    model::FunctionClass::LAST, true, true> {};
#include "model/values/FunctionClasses.def"

}  // namespace corvane::core
