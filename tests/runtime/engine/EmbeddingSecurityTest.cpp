/*
 * Checks which privileges the embedding interface's security manager grants, and that the service
 * managers built for runs keep its answer. The first test passes settings in directly and
 * questions the manager made from them. The second goes through the process's system properties,
 * from the interface's service manager to a run's and on to a nested run's. Those properties are
 * shared by the whole process, so that test clears the setting before it starts and again when it
 * ends.
 */
#include <gtest/gtest.h>

#include "core/SystemProperties.h"
#include "model/ServiceManager.h"
#include "model/service/SecurityManagerService.h"
#include "model/values/StringValue.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/EmbeddingSecurity.h"
#include "support/TestContexts.h"

namespace corvane::runtime {
namespace {

using model::CorvRuntimePrivilege;
using model::ValueRef;

// Holds a comma-separated list of privilege names, given as a context setting in one test and as a
// system property in the other.
constexpr const char* kPrivileges = "com.ostrandel.cv.security.default_privileges";

// Asks with no arguments. That matters for Resource, whose answer can depend on the URL passed
// along with the request.
bool grants(const model::SecurityManagerService& manager, const CorvRuntimePrivilege& privilege) {
  return manager.supports(privilege, {});
}

TEST(EmbeddingSecurityTest, RefusesPrivilegedAccessUnlessTheSettingGrantsIt) {
  const testing::TestContext unset;
  const Ref<model::SecurityManagerService> byDefault = embeddingSecurityManager(*unset.settings);
  EXPECT_TRUE(grants(*byDefault, CorvRuntimePrivilege::Execution()));
  EXPECT_TRUE(grants(*byDefault, CorvRuntimePrivilege::Deferred()));
  for (const CorvRuntimePrivilege* refused : {&CorvRuntimePrivilege::Environment(), &CorvRuntimePrivilege::Properties(),
                                              &CorvRuntimePrivilege::Root(), &CorvRuntimePrivilege::Resource()}) {
    EXPECT_FALSE(grants(*byDefault, *refused)) << refused->name();
  }

  // The listed names add to the default grants and don't replace them: Execution is still granted
  // though it isn't listed, while Properties stays refused.
  const testing::TestContext granting({{kPrivileges, "Resource, Environment"}});
  const Ref<model::SecurityManagerService> configured = embeddingSecurityManager(*granting.settings);
  EXPECT_TRUE(grants(*configured, CorvRuntimePrivilege::Resource()));
  EXPECT_TRUE(grants(*configured, CorvRuntimePrivilege::Environment()));
  EXPECT_TRUE(grants(*configured, CorvRuntimePrivilege::Execution()));
  EXPECT_FALSE(grants(*configured, CorvRuntimePrivilege::Properties()));

  // Resource is granted for the embedded resources only, as readUrl asks with the URL.
  const ValueRef embedded[] = {model::StringValue::fromUtf8("classpath://test/read.json")};
  const ValueRef file[] = {model::StringValue::fromUtf8("file:///etc/passwd")};
  // The same manager refused Resource above when asked without arguments, so here it's the URL's
  // scheme that separates the two answers.
  EXPECT_TRUE(byDefault->supports(CorvRuntimePrivilege::Resource(), embedded));
  EXPECT_FALSE(byDefault->supports(CorvRuntimePrivilege::Resource(), file));

  const testing::TestContext empty({{kPrivileges, ""}});
  EXPECT_FALSE(grants(*embeddingSecurityManager(*empty.settings), CorvRuntimePrivilege::Resource()));
  EXPECT_TRUE(grants(*embeddingSecurityManager(*empty.settings), CorvRuntimePrivilege::Deferred()));
}

// A run's manager, and a nested run's over it, keep the refusal of the interface's manager; the
// setting is read from the process's properties when the run starts.
TEST(EmbeddingSecurityTest, RunsAndNestedRunsInheritTheInterfaceRefusal) {
  // A value left in the process would change the grants, so it has to go before the managers are
  // built.
  core::SystemProperties::remove(kPrivileges);
  const Ref<model::ServiceManager> caller = embeddingServiceManager();
  const Ref<model::ServiceManager> run = resolvedServiceManager(*caller, {});
  const Ref<model::ServiceManager> nested = resolvedServiceManager(*run, {});
  for (const Ref<model::ServiceManager>& manager : {run, nested}) {
    EXPECT_FALSE(grants(*manager->securityManager(), CorvRuntimePrivilege::Environment()));
    EXPECT_TRUE(grants(*manager->securityManager(), CorvRuntimePrivilege::Execution()));
  }
  // The run uses the caller's own resource manager object and doesn't build another.
  EXPECT_EQ(run->resourceManager(), caller->resourceManager());

  // Set before a new interface manager and run are built, since the managers above were made
  // without it.
  core::SystemProperties::set(kPrivileges, "Properties");
  const Ref<model::ServiceManager> granted = resolvedServiceManager(*embeddingServiceManager(), {});
  EXPECT_TRUE(grants(*granted->securityManager(), CorvRuntimePrivilege::Properties()));
  EXPECT_FALSE(grants(*granted->securityManager(), CorvRuntimePrivilege::Environment()));
  // Keeps the grant from reaching tests that run later in the same process.
  core::SystemProperties::remove(kPrivileges);
}

}  // namespace
}  // namespace corvane::runtime
