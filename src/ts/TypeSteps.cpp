#include "ts/TypeSteps.h"

#include "core/NativeStack.h"
#include "parser/Message.h"
#include "parser/MessageCollector.h"
#include "parser/phase/listener/ParsingNotificationManager.h"

namespace corvane::ts {

bool TypesNestedTooDeeply::located() const noexcept {
  return location().get() != &parser::UnknownLocation::instance();
}

void detail::enterTypeStepSlowly() {
  TypeSteps& steps = typeSteps;
  if (steps.floor == TypeSteps::kUnlearnt) steps.floor = reinterpret_cast<std::uintptr_t>(core::nativeStackFloor());
  if (steps.untilPoll == 0) {
    // Counted again first: a step that raises below leaves the count going.
    steps.untilPoll = kTypeStepsPerPoll;
    // The forwarding manager tells the request of the calling thread, and no one in a quiet scope.
    parser::ParsingNotificationManager::forwardingToCurrentRequest()->progress();
  }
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
