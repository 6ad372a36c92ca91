/*
 * Checks that the environment and property services hand out snapshots that later changes do not
 * reach.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/service/EnvironmentService.h"
#include "support/ScopedProperty.h"

namespace corvane::model {
namespace {

TEST(EnvironmentServiceTest, SnapshotsOfEnvironmentAndProperties) {
  ::setenv("CORVANE_ENV_SERVICE_TEST", "Value", 1);
  // Taken while the variable is set; the value must still be there after the variable is removed.
  const auto variables = DefaultEnvironmentService::instance()->envVars();
  ::unsetenv("CORVANE_ENV_SERVICE_TEST");
  ASSERT_TRUE(variables.count("CORVANE_ENV_SERVICE_TEST"));
  EXPECT_EQ(variables.at("CORVANE_ENV_SERVICE_TEST"), "Value");

  testing::ScopedProperty before("test.props.before", "1");
  const auto props = PlatformSystemPropertiesService::instance()->props();
  testing::ScopedProperty after("test.props.after", "2");
  EXPECT_EQ(props.at("test.props.before"), "1");
  EXPECT_FALSE(props.count("test.props.after"));
  // A new call takes a new snapshot, so the later property is missing from the earlier map but not
  // from the service.
  EXPECT_TRUE(PlatformSystemPropertiesService::instance()->props().count("test.props.after"));
}

}  // namespace
}  // namespace corvane::model
