// The watchdog's report of a run that outlives its budget quotes the script as the installed
// source printer writes it (the engine installs it when it starts; so does every test program).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "model/service/CpuLimitService.h"
#include "model/service/ThreadHandle.h"
#include "support/CapturedLog.h"
#include "support/DocumentRun.h"
#include "support/TestContexts.h"

namespace corvane::codegen {
namespace {

using Watchdog = model::DefaultCpuLimitService::Watchdog;
using namespace std::chrono_literals;

TEST(WatchdogReport, QuotesTheRunningScriptAsThePrinterWritesIt) {
  Watchdog::setTimingForTesting({20ms, 60ms, 10ms});
  testing::TestContext ctx;
  testing::CapturedLog log;
  testgrammar::DocumentRun script("%cv 2.0\nvar limit = 3\n---\n[1,2,3]   map (x)->x*limit // tripled\n");
  ASSERT_TRUE(script.ok());
  std::atomic<bool> reported{false};
  std::string code;
  model::DefaultCpuLimitService service(ctx.settings, nullptr,
                                        [&](const std::string&, const std::string&, const std::string& printed) {
                                          code = printed;
                                          reported = true;
                                        });
  std::thread worker([&] {
    const auto& self = model::ThreadHandle::current();
    service.executionStarted(script.root(), 10, *ctx.context);
    EXPECT_FALSE(self->sleepFor(60s));  // interrupted, and still running when the report is made
    while (!reported) std::this_thread::sleep_for(1ms);
    service.executionEnded(script.root(), *ctx.context);
  });
  worker.join();
  Watchdog::setTimingForTesting({});
  Watchdog::shutdown();
  EXPECT_EQ(code, "%cv 2.0\nvar limit = 3\n---\n[1, 2, 3] map (x) -> x * limit");
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_NE(log.messages()[0].find("CV code is:\n" + code + ".\n"), std::string::npos) << log.messages()[0];
}

}  // namespace
}  // namespace corvane::codegen
