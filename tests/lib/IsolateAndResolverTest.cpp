/*
 * Follows host-facing isolate and thread handles through their life, and checks the resolver that
 * fetches module sources from a host callback. The isolate test is one sequence in which the order
 * matters: create, attach, detach, then tear down, with stale and invented handles tried along the
 * way. The resolver tests hand over a C function and a user pointer; serveUtils records what it
 * was asked in a Host, while failingHost throws so that standard error can be compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "corvane.h"
#include "lib/CallbackCorvResourceResolver.h"
#include "lib/Isolate.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::lib {
namespace {

TEST(IsolateTest, ThreadsAttachOnceAndForeignHandlesAreRefused) {
  graal_isolate* isolate = nullptr;
  graal_isolatethread* main = nullptr;
  ASSERT_EQ(Isolates::create(&isolate, &main), 0);
  EXPECT_EQ(Isolates::currentThread(isolate), main);
  EXPECT_EQ(Isolates::isolateOf(main), isolate);
  graal_isolatethread* again = nullptr;
  EXPECT_EQ(Isolates::attach(isolate, &again), 0);
  EXPECT_EQ(again, main);  // the same thread keeps its handle

  graal_isolatethread* other = nullptr;
  // Attachment belongs to a thread, so a new one has no handle until it attaches. The join comes
  // before `other` is read, so its value is settled by then.
  std::thread([&] {
    EXPECT_EQ(Isolates::currentThread(isolate), nullptr);
    EXPECT_EQ(Isolates::attach(isolate, &other), 0);
    EXPECT_EQ(Isolates::detach(other), 0);
  }).join();
  EXPECT_NE(other, main);
  EXPECT_EQ(Isolates::isolateOf(other), nullptr);  // detached: unknown from now on

  // A local's address is a non-null pointer that create and attach did not hand out, so a null
  // check alone would not refuse it.
  int local = 0;
  auto* foreign = reinterpret_cast<graal_isolatethread*>(&local);
  EXPECT_NE(Isolates::detach(foreign), 0);
  EXPECT_NE(Isolates::detach(nullptr), 0);
  EXPECT_EQ(Isolates::isolateOf(foreign), nullptr);
  EXPECT_NE(Isolates::attach(reinterpret_cast<graal_isolate*>(&local), &again), 0);
  EXPECT_NE(Isolates::create(nullptr, &again), 0);

  EXPECT_EQ(Isolates::tearDown(main), 0);
  EXPECT_EQ(Isolates::isolateOf(main), nullptr);
  EXPECT_NE(Isolates::tearDown(main), 0);
}

struct Host {
  std::vector<std::string> asked;
  graal_isolatethread* thread = nullptr;
};

const char* serveUtils(graal_isolatethread* thread, void* user, const char* path) {
  auto& host = *static_cast<Host*>(user);
  host.asked.emplace_back(path);
  host.thread = thread;
  return std::string_view(path) == "/mylib/Utils.cvl" ? "fun f() = 1" : nullptr;
}

TEST(CallbackCorvResourceResolverTest, AsksTheHostByModulePath) {
  Host host;
  const CallbackCorvResourceResolver resolver(serveUtils, &host);
  int marker = 0;
  // The marker's address serves as a handle to be recognized; it is compared later, not used as a
  // real thread.
  ThreadEntry entry(reinterpret_cast<graal_isolatethread*>(&marker));
  auto found = resolver.resolve(parser::ResourceIdentifier("mylib::Utils"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)->url(), "/mylib/Utils.cvl");
  EXPECT_EQ((*found)->content(), "fun f() = 1");
  EXPECT_EQ(host.thread, reinterpret_cast<graal_isolatethread*>(&marker));  // the caller's handle
  EXPECT_FALSE(resolver.resolve(parser::ResourceIdentifier("mylib::text::Other")).has_value());
  EXPECT_EQ(resolver.resolveAll(parser::ResourceIdentifier("mylib::Utils")).size(), 1u);
  EXPECT_FALSE(resolver.resolveBinary(parser::ResourceIdentifier("mylib::Utils")).has_value());
  // Four lookups leave three records: resolveBinary does not reach the callback, and resolveAll
  // asks again for a module already found.
  EXPECT_EQ(host.asked, (std::vector<std::string>{"/mylib/Utils.cvl", "/mylib/text/Other.cvl", "/mylib/Utils.cvl"}));
  EXPECT_THROW(CallbackCorvResourceResolver(nullptr, nullptr), std::invalid_argument);
}

const char* failingHost(graal_isolatethread*, void*, const char*) { throw std::runtime_error("host broke"); }

TEST(CallbackCorvResourceResolverTest, FailuresAreOneLineOnStandardError) {
  const CallbackCorvResourceResolver resolver(failingHost, nullptr);
  for (const char* debug : {"true", "01", "1"}) {
    setenv("CORVANE_RESOLVER_DEBUG", debug, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(resolver.resolve(parser::ResourceIdentifier("a::B")).has_value());
    const std::string line = ::testing::internal::GetCapturedStderr();
    if (std::string_view(debug) == "1") {
      EXPECT_EQ(line, "Error resolving module /a/B.cvl: host broke\n");
    } else {
      EXPECT_EQ(line,
                "Error resolving module (details suppressed; set CORVANE_RESOLVER_DEBUG=1 to log path/message \u2014 may "
                "expose resolver-controlled data).\n");
    }
  }
  // The environment belongs to the process, so a value left here would reach later tests.
  unsetenv("CORVANE_RESOLVER_DEBUG");
}

}  // namespace
}  // namespace corvane::lib
