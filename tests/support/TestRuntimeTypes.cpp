/*
 * Passes the installation on to the model's own type registration.
 */
#include "support/TestRuntimeTypes.h"

#include "model/types/RuntimeTypeRegistration.h"

namespace corvane::testing {

void installTestRuntimeTypes() { model::registerRuntimeTypes(); }

}  // namespace corvane::testing
