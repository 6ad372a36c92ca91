#include "ts/TypeSteps.h"

#include "core/NativeStack.h"
#include "parser/Message.h"
#include "parser/MessageCollector.h"

namespace corvane::ts {

bool TypesNestedTooDeeply::located() const noexcept {
  return location().get() != &parser::UnknownLocation::instance();
}

void detail::enterTypeStepSlowly() {
  TypeSteps& steps = typeSteps;
  if (steps.floor == TypeSteps::kUnlearnt) steps.floor = reinterpret_cast<std::uintptr_t>(core::nativeStackFloor());
  if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < steps.floor) throw TypesNestedTooDeeply();
}

void rethrowLocatedAt(const parser::CorvLocationRef& location) {
  try {
    throw;
  } catch (const TypesNestedTooDeeply& tooDeep) {
    if (tooDeep.located()) throw;
    throw TypesNestedTooDeeply(location);
  }
}

void reportTypesNestedTooDeeply(parser::MessageCollector& collector, const parser::CorvLocationRef& location) {
  collector.error(parser::DefaultMessage::make("UnexpectedException", TypesNestedTooDeeply().message(),
                                               parser::TypePhaseCategory::instance()),
                  location);
}

}  // namespace corvane::ts
