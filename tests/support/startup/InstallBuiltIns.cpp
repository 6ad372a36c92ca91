// Linked into every test program: the programs reach the engine's services without starting an
// engine first, so they hand the composition root to the runtime before the first test, as an
// engine does when it starts.
#include <gtest/gtest.h>

#include "runtime/engine/BuiltInServices.h"

namespace {

class BuiltInServicesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { corvane::runtime::installBuiltInServices(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new BuiltInServicesEnvironment());

}  // namespace
