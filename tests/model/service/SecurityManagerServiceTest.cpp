/*
 * Checks which privileges a security manager grants and what follows a refusal. Privileges are
 * names divided by "::", and a grant covers the named privilege and those below it. executeWith
 * asks for the privilege first, then either runs the callback and returns its result or throws an
 * exception naming the missing privilege. The last test goes through a whole service manager,
 * whose security manager depends on a setting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ServiceManager.h"
#include "model/service/SecurityManagerService.h"
#include "parser/exception/LocatableException.h"
#include "support/TestContexts.h"

namespace corvane::model {
namespace {

// Builds a manager that grants just the listed names and what lies below them; with an empty list
// it refuses everything asked of it here. The list is taken by value so that its strings can be
// moved into the privileges.
Ref<SecurityManagerService> granting(std::vector<std::string> names) {
  std::vector<CorvRuntimePrivilege> granted;
  for (auto& name : names) granted.emplace_back(std::move(name));
  return makeRef<DefaultSecurityManagerService>(std::move(granted));
}

TEST(CorvRuntimePrivilegeTest, Parents) {
  struct Case {
    const char* name;
    const char* parent;  // nullptr: none
  };
  // The rows act like a split at "::" from the left, dropping empty parts at the end and then the
  // last part that remains. "A::B::" is A and B, so its parent is A; "A::" is A alone and has no
  // parent; "a:::b" is a and :b, so its parent is a.
  const Case cases[] = {{"Host::Reflection", "Host"},
                        {"Host", nullptr},
                        {"Root", nullptr},
                        {"A::B::C", "A::B"},
                        {"A::", nullptr},
                        {"A::B::", "A"},
                        {"::A", ""},
                        {"a:::b", "a"},
                        {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CorvRuntimePrivilege privilege(c.name);
    if (!c.parent) {
      EXPECT_EQ(privilege.parent(), nullptr);
    } else {
      // Stops the test before the next line would dereference a null parent.
      ASSERT_NE(privilege.parent(), nullptr);
      EXPECT_EQ(privilege.parent()->name(), c.parent);
    }
  }
  EXPECT_EQ(CorvRuntimePrivilege("A::B::C").parent()->parent()->name(), "A");
  EXPECT_EQ(CorvRuntimePrivilege::Reflection().name(), "Host::Reflection");
  // The vectors are compared element by element, so the order of the host privileges is checked
  // too.
  EXPECT_EQ(CorvRuntimePrivilege::hostPrivileges(),
            (std::vector<CorvRuntimePrivilege>{CorvRuntimePrivilege::Reflection(), CorvRuntimePrivilege::LoadClass()}));
  EXPECT_EQ(CorvRuntimePrivilege("Resource"), CorvRuntimePrivilege::Resource());
  // Equal privileges must hash alike, or a hashed container would fail to find them.
  EXPECT_EQ(CorvRuntimePrivilege("Resource").hash(), CorvRuntimePrivilege::Resource().hash());
  EXPECT_EQ(CorvRuntimePrivilege::Root().toString(), "CorvRuntimePrivilege(Root)");
}

TEST(SecurityManagerServiceTest, HierarchyTable) {
  struct Case {
    std::vector<std::string> granted;
    const char* asked;
    bool supported;
  };
  // A grant reaches down through any number of levels, so A covers A::B::C, but it reaches neither
  // up to a parent nor across to a sibling. Root is not a parent of plain names: granting it gives
  // neither Resource nor Execution. Names are case-sensitive, so "resource" does not grant
  // Resource.
  const Case cases[] = {
      {{"Host"}, "Host::Reflection", true},
      {{"Host"}, "Host::LoadClass", true},
      {{"Host::Reflection"}, "Host", false},
      {{"Host::Reflection"}, "Host::LoadClass", false},
      {{"Root"}, "Resource", false},
      {{"Root"}, "Execution", false},
      {{"resource"}, "Resource", false},
      {{}, "Resource", false},
      {{"A"}, "A::B::C", true},
      {{"A::B"}, "A::B::C", true},
      {{"A::B::C"}, "A::B", false},
      {{"Environment", "Properties"}, "Properties", true},
  };
  for (const Case& c : cases) {
    // Calling front() on an empty vector is undefined, hence the separate wording for a case with
    // no grants.
    SCOPED_TRACE(std::string(c.asked) + " granted by " + (c.granted.empty() ? "nothing" : c.granted.front()));
    EXPECT_EQ(granting(c.granted)->supports(CorvRuntimePrivilege(c.asked), {}), c.supported);
  }
  for (const char* name : {"Resource", "Anything::At::All", ""}) {
    EXPECT_TRUE(NoSecurityManagerService::instance()->supports(CorvRuntimePrivilege(name), {}));
  }
  // Both managers have to agree. The first grants everything, so the refusal of Execution comes
  // from the second.
  CompositeSecurityMangerService composite(NoSecurityManagerService::instance(), granting({"Resource"}));
  EXPECT_TRUE(composite.supports(CorvRuntimePrivilege::Resource(), {}));
  EXPECT_FALSE(composite.supports(CorvRuntimePrivilege::Execution(), {}));
}

TEST(SecurityManagerServiceTest, ExecuteWithRunsOrRefuses) {
  // Counts how often the location is requested, to show that it is worked out for a refusal and
  // not for a run that goes ahead.
  int locationsAsked = 0;
  auto location = [&] {
    ++locationsAsked;
    return parser::CorvLocationRef();
  };
  auto manager = granting({"Resource"});
  EXPECT_EQ(manager->executeWith(CorvRuntimePrivilege::Resource(), {}, location, [] { return 42; }), 42);
  EXPECT_EQ(locationsAsked, 0);
  bool ran = false;
  try {
    // Resource is the only grant, so this call has to throw; the flag shows whether the callback
    // was entered first.
    manager->executeWith(CorvRuntimePrivilege::Execution(), {}, location, [&] {
      ran = true;
      return 0;
    });
    FAIL();
  } catch (const SecurityPrivilegeViolation& e) {
    EXPECT_EQ(e.getKind(), "SecurityPrivilegeViolation");
    EXPECT_EQ(e.privilege(), CorvRuntimePrivilege::Execution());
    EXPECT_EQ(e.message(), "The given required privilege: `Execution` was not being granted for this execution.");
  }
  // The check has to come before the callback, since a refusal after it would leave the guarded
  // action already done.
  EXPECT_FALSE(ran);
  EXPECT_EQ(locationsAsked, 1);
  try {
    // Thrown directly and caught through its base class, so the kind and the message must survive
    // handling as a general execution exception.
    throw SecurityPropertyPrivilegeViolation("streaming", nullptr);
  } catch (const core::ExecutionException& e) {
    EXPECT_EQ(e.getKind(), "SecurityPropertyPrivilegeViolation");
    EXPECT_EQ(e.message(),
              "The given reader property `streaming` requires: `Root` privilege that was not being granted for this "
              "execution.");
  }
}

TEST(SecurityManagerServiceTest, DefaultPrivilegesAreASetting) {
  {
    testing::TestContext all;
    // Without the setting, the manager in use is the one that grants everything.
    EXPECT_EQ(all.manager->securityManager(), Ref<SecurityManagerService>(NoSecurityManagerService::instance()));
  }
  {
    // An untrusted host grants only what it names: no environment, properties, files or nested runs.
    testing::TestContext untrusted({{"com.ostrandel.cv.security.default_privileges", " Deferred , Host "}});
    auto manager = untrusted.manager->securityManager();
    EXPECT_TRUE(manager->supports(CorvRuntimePrivilege::Deferred(), {}));
    // Reflection is not listed in the setting; it is granted because its full name,
    // Host::Reflection, lies below Host.
    EXPECT_TRUE(manager->supports(CorvRuntimePrivilege::Reflection(), {}));
    // Pointers let the loop refer to the shared privilege objects without copying them.
    for (const auto* refused : {&CorvRuntimePrivilege::Environment(), &CorvRuntimePrivilege::Properties(),
                                &CorvRuntimePrivilege::Resource(), &CorvRuntimePrivilege::Execution()}) {
      EXPECT_FALSE(manager->supports(*refused, {})) << refused->name();
    }
  }
  {
    testing::TestContext none({{"com.ostrandel.cv.security.default_privileges", ""}});
    EXPECT_FALSE(none.manager->securityManager()->supports(CorvRuntimePrivilege::Deferred(), {}));
  }
}

}  // namespace
}  // namespace corvane::model
