/*
 * Runs splitting and matching over UTF-16 text through two pattern services, the default one and
 * the CPU-limited one. The first tests fix which pieces a split yields, how empty matches move on
 * and what groups report. The last two start a match that backtracks far too long to finish and
 * stop it, once by an execution time limit and once by interrupting the matching thread. Both
 * expect an exception that carries the location handed over when the matcher was made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/PatternService.h"
#include "model/service/ThreadHandle.h"
#include "support/TestContexts.h"

namespace corvane::model {
namespace {

// A fixed location with a recognisable text, so that a test can tell whether an exception carries
// the location given to the service.
class Here final : public parser::LocationCapable {
 public:
  parser::LocationRef location() const override { return parser::SimpleLocation::make("here"); }
};

// Converts to UTF-16 and back so that cases can be plain literals. The service yields string
// views, so the converted text is held in a local that outlives the loop, and the strings returned
// are copies of their own.
std::vector<std::string> split(const PatternService& service, const char* pattern, const char* text,
                               EvaluationContext& context) {
  const std::u16string text16 = core::toUtf16(text);
  std::vector<std::string> pieces;
  for (const auto& piece : service.split(*platform::Regex::compile(core::toUtf16(pattern)), text16, Here(), context)) {
    pieces.push_back(core::toUtf8(piece));
  }
  return pieces;
}

TEST(PatternServiceTest, SplitTable) {
  testing::TestContext ctx;
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<std::string> pieces;
  };
  // Empty pieces at the end are dropped, so "a,b,," yields two pieces and ",,," none. A text
  // without a match comes back whole. The lookahead consumes nothing, so each b stays with the
  // piece that follows: abab becomes a, ba, b.
  const Case cases[] = {
      {",", "a,b,,", {"a", "b"}},
      {",", "a;b", {"a;b"}},
      {",", "", {""}},
      {",", ",a", {"", "a"}},
      {",", ",,,", {}},
      {"", "abc", {"a", "b", "c"}},
      {"(?=b)", "abab", {"a", "ba", "b"}},
      {"\\s*,\\s*", "x , y,z", {"x", "y", "z"}},
  };
  // The time-limited service has to split exactly as the default one does, so each case runs on
  // both.
  for (const PatternService* service :
       {static_cast<const PatternService*>(DefaultPatternService::instance().get()),
        static_cast<const PatternService*>(CpuLimitedPatternService::instance().get())}) {
    for (const Case& c : cases) {
      EXPECT_EQ(split(*service, c.pattern, c.text, *ctx.context), c.pieces) << c.pattern << " over " << c.text;
    }
  }
}

// An empty match moves the search on by one code unit, so the halves of a pair come apart.
TEST(PatternServiceTest, EmptyMatchesStepByCodeUnit) {
  testing::TestContext ctx;
  // Three code units: the letter, then the pair D83D DE00 for one character beyond the 16-bit
  // range.
  const std::u16string text = u"a\U0001F600";
  const auto pieces = DefaultPatternService::instance()->split(*platform::Regex::compile(u""), text, Here(), *ctx.context);
  EXPECT_EQ(pieces, (std::vector<std::u16string_view>{u"a", u"\xD83D", u"\xDE00"}));
  auto m = DefaultPatternService::instance()->matcher(*platform::Regex::compile(u"x*"), text, Here(), *ctx.context);
  std::vector<std::int32_t> starts;
  while (m->find()) starts.push_back(m->start());
  // There is no x in the text, so x* matches nothing at each position, the end included: four
  // starts for three code units.
  EXPECT_EQ(starts, (std::vector<std::int32_t>{0, 1, 2, 3}));
  m->reset();
  EXPECT_TRUE(m->find());
  EXPECT_EQ(m->start(), 0);
}

TEST(PatternServiceTest, MatcherGroups) {
  testing::TestContext ctx;
  const std::u16string text = u"key=value; other=";
  // The second group is optional, which lets "other=" match with nothing after the equals sign.
  auto m = CpuLimitedPatternService::instance()->matcher(*platform::Regex::compile(u"(\\w+)=(\\w+)?"), text, Here(),
                                                         *ctx.context);
  ASSERT_TRUE(m->find());
  EXPECT_EQ(m->groupCount(), 2);
  EXPECT_EQ(*m->group(1), u"key");
  EXPECT_EQ(*m->group(2), u"value");
  ASSERT_TRUE(m->find());
  // "key=value" takes indexes 0 to 8, then come the semicolon and a space, so "other" starts at
  // 11.
  EXPECT_EQ(m->start(), 11);
  EXPECT_FALSE(m->group(2).has_value());
  // A group that took no part in the match reports -1 here and no value above, which sets it apart
  // from a group that matched empty text.
  EXPECT_EQ(m->start(2), -1);
  EXPECT_FALSE(m->find());
  // matches has to cover the whole text, which goes on after "value", whereas lookingAt needs only
  // a match at the beginning. Neither depends on the find above having run out.
  EXPECT_FALSE(m->matches());
  EXPECT_TRUE(m->lookingAt());
}

TEST(PatternServiceTest, CatastrophicPatternStopsAtTheTimeLimit) {
  // With the watchdog switched off, the stop has to come from the limit check made during the
  // match itself.
  testing::TestContext ctx({{"com.ostrandel.cv.cpulimit.watchdog", "false"}});
  auto& limit = dynamic_cast<DefaultCpuLimitService&>(*ctx.manager->cpuLimitService());
  // Sets the limit of 1000 milliseconds, so it has to come before the match begins.
  limit.executionStarted(nullptr, 1000, *ctx.context);
  // No b follows the run of a's, so the match must fail, but (a+)+ can divide forty a's in 2^39
  // ways and a backtracking engine tries them before giving up.
  const std::u16string text = std::u16string(40, u'a') + u"c";
  auto pattern = platform::Regex::compile(u"(a+)+b");
  auto matcher = CpuLimitedPatternService::instance()->matcher(*pattern, text, Here(), *ctx.context);
  const auto started = std::chrono::steady_clock::now();
  try {
    matcher->find();
    FAIL() << "the match ended";
  } catch (const core::ExecutionTimeOutException& e) {
    // The elapsed time differs from run to run, so the message is matched as a pattern.
    EXPECT_TRUE(std::regex_match(e.message(), std::regex("Execution took: \\d+ms, which exceeds the max time: 1000ms")))
        << e.message();
    EXPECT_EQ(e.location()->locationString(), "here");
  }
  // A hang guard: the pattern alone would run for hours.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

// Without a time limit too: code that has no budget to check (a module's header) stops when the
// watchdog interrupts the thread.
TEST(PatternServiceTest, AnInterruptOfItsThreadStopsAMatchOfEitherService) {
  testing::TestContext ctx;
  const std::u16string text = std::u16string(40, u'a') + u"c";
  auto pattern = platform::Regex::compile(u"(a+)+b");
  for (const PatternService* service :
       {static_cast<const PatternService*>(DefaultPatternService::instance().get()),
        static_cast<const PatternService*>(CpuLimitedPatternService::instance().get())}) {
    // Hands the worker's thread handle to this thread. Waiting for it also ensures that the
    // matcher has been built.
    std::promise<std::shared_ptr<ThreadHandle>> matching;
    // Written by the worker alone and read after join, which orders the two accesses without a
    // lock.
    std::string outcome;
    const auto started = std::chrono::steady_clock::now();
    std::thread worker([&] {
      auto matcher = service->matcher(*pattern, text, Here(), *ctx.context);
      // Has to run on the worker, because this is the handle through which the worker is
      // interrupted.
      matching.set_value(ThreadHandle::current());
      try {
        matcher->find();
        outcome = "the match ended";
      } catch (const core::ExecutionInterruptedException& e) {
        outcome = e.message() + " at " + e.location()->locationString();
      }
    });
    std::shared_ptr<ThreadHandle> thread = matching.get_future().get();
    // Gives the worker time to enter find, so that the interrupt normally arrives in the middle of
    // the match.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    thread->interrupt();
    worker.join();
    EXPECT_EQ(outcome, "Execution was interrupted: it ran past its allowed time at here");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
}

}  // namespace
}  // namespace corvane::model
