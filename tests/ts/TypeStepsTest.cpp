#include "ts/TypeSteps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "parser/exception/ParseException.h"
#include "parser/phase/WatchdogParsingListener.h"
#include "parser/phase/listener/ParsingNotificationManager.h"
#include "ts/TypeFixture.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

// Two chains of one shape, 300 levels each: comparing them takes a step per level at least.
std::string sameShapeChains() {
  std::string header = "type D0 = String\ntype E0 = String\n";
  for (int i = 1; i < 300; ++i) {
    header += "type D" + std::to_string(i) + " = {l: D" + std::to_string(i - 1) + "}\n";
    header += "type E" + std::to_string(i) + " = {l: E" + std::to_string(i - 1) + "}\n";
  }
  return header;
}

// A walk polls the time limit of the compilation its thread works for (the current request), with
// no progress report of its own (a helper without one): a walk longer than the limit ends with the
// watchdog's time-out, not at the end of its phase. Work that must run to its end (a quiet scope)
// and a thread that compiles for no request are not stopped.
TEST(TypeStepsTest, AWalkPollsTheTimeLimitOfTheCompilationItsThreadWorksFor) {
  TypeScript script(sameShapeChains());
  const CorvType& d = script.declared("D299");
  const CorvType& e = script.declared("E299");
  std::int64_t now = 0;
  parser::ParsingNotificationManager manager;
  manager.addListener(std::make_shared<parser::WatchdogParsingListener>(10, [&now] { return now; }));
  now = 11;  // past the limit
  TypeArena arena(4096);
  const TypeHelper helper(arena);
  EXPECT_TRUE(helper.canBeAssignedTo(d, e));
  {
    parser::CurrentRequestScope request(manager);
    EXPECT_THROW(helper.canBeAssignedTo(d, e), parser::ParseTimeOutException);
    parser::QuietProgressScope quiet;
    EXPECT_TRUE(helper.canBeAssignedTo(d, e));
  }
  now = 5;  // within the limit
  parser::CurrentRequestScope request(manager);
  EXPECT_TRUE(helper.canBeAssignedTo(d, e));
}

}  // namespace
}  // namespace corvane::ts
