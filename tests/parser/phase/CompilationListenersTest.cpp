/*
 * Drives the listeners that watch a compilation, a time limit and a metrics collector, and the
 * manager that passes notifications on to them. Time comes from a counter moved by hand, so
 * durations and printed text can be compared exactly. Notifications arrive either by direct calls
 * or from small phases, whose call reports start and end through the context's manager. The later
 * tests use the forwarding manager, which takes no listeners and hands each notification to the
 * request current on the calling thread. Scope objects make a request current or silence progress
 * for as long as they live.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "parser/exception/ParseException.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/WatchdogParsingListener.h"
#include "parser/phase/listener/ParsingNotificationManager.h"
#include "parser/phase/metrics/ParsingMetricsCollectorListener.h"

namespace corvane::parser {
namespace {

// The returned clock captures this, so the FakeClock must outlive the listeners that were given
// it. A write to now takes effect at their next reading.
struct FakeClock {
  std::int64_t now = 5000;
  CompilationClock clock() {
    return [this] { return now; };
  }
};

struct Named final : CompilationPhaseBase {
  std::string kindName() const override { return "TypeCheckingPhase"; }
};

// The watchdog counts from its construction, when the clock reads 5000. At 6000 the elapsed 1000
// equals the limit and passes, since only a longer time fails; at 6500 the elapsed 1500 throws.
TEST(CompilationListenersTest, WatchdogFailsTheFirstNotificationPastItsLimit) {
  FakeClock time;
  WatchdogParsingListener watchdog(1000, time.clock());
  Named phase;
  const ResourceIdentifier unit("a::B");
  time.now += 1000;  // exactly at the limit
  EXPECT_NO_THROW(watchdog.progress());
  EXPECT_NO_THROW(watchdog.startPhase(unit, phase));
  time.now += 500;
  try {
    watchdog.progress();
    FAIL() << "no time-out";
  } catch (const ParseTimeOutException& e) {
    EXPECT_EQ(e.message(), "Parsing took: 1500ms, which exceeds the max time: 1000ms");
    EXPECT_EQ(e.timeTaken(), 1500);
    EXPECT_EQ(e.maxTime(), 1000);
    EXPECT_EQ(e.location(), UnknownLocation::ref());
  }
  // Throwing once does not use up the time-out: the clock still reads 6500, so other kinds of
  // notification fail too.
  EXPECT_THROW(watchdog.endPhase(unit, phase, PhaseResult<int>::failure(std::make_shared<MessageCollector>())),
               ParseTimeOutException);
  EXPECT_THROW(watchdog.startCompilation(unit), ParseTimeOutException);

  // Chains only chain: their notifications never fail; the phases inside them do.
  auto context = ParsingContext::apply(unit, nullptr, nullptr);
  // The clock is not reset, so this watchdog counts from 6500. The first Slow phase moves it to
  // 8500, and the exception leaves chain->call itself instead of being turned into a panic result.
  auto watched = std::make_shared<WatchdogParsingListener>(1000, time.clock());
  context->notificationManager().addListener(watched);
  struct Slow final : CompilationPhase<int, int> {
    FakeClock& time;
    explicit Slow(FakeClock& t) : time(t) {}
    PhaseResult<int> doCall(const int& v, ParsingContext& c) const override {
      time.now += 2000;
      return successResult(v, c);
    }
  };
  PhasePtr<int, int> slow = std::make_shared<Slow>(time);
  auto chain = slow->chainWith(PhasePtr<int, int>(std::make_shared<Slow>(time)));
  EXPECT_THROW(chain->call(0, *context), ParseTimeOutException);  // at the first phase's end
}

// Inside a quiet scope a watchdog past its limit hears no progress on that thread (nested scopes
// included); other notifications, and progress on other threads meanwhile, still fail.
TEST(CompilationListenersTest, QuietScopesSilenceProgressOnTheirThreadAlone) {
  FakeClock time;
  ParsingNotificationManager manager;
  manager.addListener(std::make_shared<WatchdogParsingListener>(1000, time.clock()));
  time.now += 1500;
  EXPECT_THROW(manager.progress(), ParseTimeOutException);
  {
    QuietProgressScope quiet;
    EXPECT_NO_THROW(manager.progress());
    {
      // The end of the inner scope must not end the outer silence. A plain flag cleared by the
      // destructor would fail at the progress call after this block.
      QuietProgressScope nested;
      EXPECT_NO_THROW(manager.progress());
    }
    EXPECT_NO_THROW(manager.progress());
    EXPECT_THROW(manager.startCompilation(ResourceIdentifier("a::B")), ParseTimeOutException);
    // A plain bool is enough because join orders the thread's write before the read below. The
    // catch has to stay inside the thread, as an exception leaving a thread function ends the
    // program through std::terminate.
    bool otherFailed = false;
    std::thread other([&] {
      try {
        manager.progress();
      } catch (const ParseTimeOutException&) {
        otherFailed = true;
      }
    });
    other.join();
    EXPECT_TRUE(otherFailed);
  }
  EXPECT_THROW(manager.progress(), ParseTimeOutException);
}

// The two ticks sit side by side under the root because the first ends before the second starts.
// The chain around them adds no line of its own, and the root's time does not include theirs.
TEST(CompilationListenersTest, MetricsFollowTheNestingOfPhases) {
  FakeClock time;
  std::ostringstream out;
  auto metrics = std::make_shared<ParsingMetricsCollectorListener>(false, time.clock(), &out);
  auto context = ParsingContext::apply(ResourceIdentifier("a::B"), nullptr, nullptr);
  context->notificationManager().addListener(metrics);
  struct Tick final : CompilationPhase<int, int> {
    FakeClock& time;
    std::int64_t cost;
    Tick(FakeClock& t, std::int64_t c) : time(t), cost(c) {}
    PhaseResult<int> doCall(const int& v, ParsingContext& c) const override {
      time.now += cost;
      return successResult(v, c);
    }
  };
  PhasePtr<int, int> first = std::make_shared<Tick>(time, 7);
  first->chainWith(PhasePtr<int, int>(std::make_shared<Tick>(time, 3)))->call(0, *context);
  // Compilations are reported by hand here and are kept apart from the phases. The first lasts 42
  // between start and end; the second is cached and, with nullopt for its origin, prints no
  // fromBinary part.
  metrics->startCompilation(ResourceIdentifier("cv::Core"));
  time.now += 42;
  metrics->endCompilation(ResourceIdentifier("cv::Core"), false, true, nullptr);
  metrics->startCompilation(ResourceIdentifier("cv::Core"));
  metrics->endCompilation(ResourceIdentifier("cv::Core"), true, std::nullopt, nullptr);

  std::ostringstream phases, compilations;
  metrics->parsingMetrics().print(phases);
  metrics->compileMetrics().print(compilations);
  EXPECT_EQ(phases.str(), "|[<root>] - [<root>] took 0ms\n|--|[a::B] - [Tick] took 7ms\n|--|[a::B] - [Tick] took 3ms\n");
  EXPECT_EQ(compilations.str(),
            "|[<root>] took 0 ms [cached: false]\n|--|[cv::Core] took 42 ms [cached: false, fromBinary: true]\n"
            "|--|[cv::Core] took 0 ms [cached: true]\n");
  EXPECT_EQ(out.str(), "");  // printing off
}

TEST(CompilationListenersTest, ListenersHearEveryNotificationInOrderUntilOneFails) {
  struct Failing final : BaseParsingNotificationListener {
    void progress() override { throw std::runtime_error("stop"); }
  };
  struct Counting final : BaseParsingNotificationListener {
    int progressCalls = 0;
    void progress() override { ++progressCalls; }
  };
  ParsingNotificationManager empty;
  EXPECT_NO_THROW(empty.progress());
  ParsingNotificationManager manager;
  auto before = std::make_shared<Counting>(), after = std::make_shared<Counting>();
  manager.addListener(before);
  manager.addListener(std::make_shared<Failing>());
  manager.addListener(after);
  EXPECT_THROW(manager.progress(), std::runtime_error);
  EXPECT_EQ(before->progressCalls, 1);
  EXPECT_EQ(after->progressCalls, 0);
  // The forwarding manager reaches the current request only.
  const auto& forwarding = ParsingNotificationManager::forwardingToCurrentRequest();
  // With no request current on the thread, the progress call below is dropped without an error and
  // the count stays at 1.
  EXPECT_THROW(forwarding->addListener(before), std::logic_error);
  forwarding->progress();
  EXPECT_EQ(before->progressCalls, 1);
  {
    ParsingNotificationManager request;
    request.addListener(before);
    // Declared after request, so it is destroyed first and the thread is not left with a dead
    // manager. Inside the block the count goes from 1 to 2, and the progress after it reaches
    // nobody.
    CurrentRequestScope scope(request);
    forwarding->progress();
  }
  forwarding->progress();
  EXPECT_EQ(before->progressCalls, 2);
}

// What a phase forwards (as a shared module compiled inside it does) reaches the innermost request
// whose compilation runs on the thread, or nobody; a request hears its own phases.
TEST(CompilationListenersTest, ForwardedNotificationsReachTheInnermostRequest) {
  struct Recording final : BaseParsingNotificationListener {
    std::vector<std::string> heard;
    void startCompilation(const ResourceIdentifier& name) override { heard.push_back("compile " + name.name()); }
    void endCompilation(const ResourceIdentifier& name, bool, std::optional<bool>, const void*) override {
      heard.push_back("compiled " + name.name());
    }
    void startPhase(const ResourceIdentifier& name, const CompilationPhaseBase&) override {
      heard.push_back("start " + name.name());
    }
    void endPhase(const ResourceIdentifier& name, const CompilationPhaseBase&, const PhaseOutcome&) override {
      heard.push_back("end " + name.name());
    }
    void progress() override { heard.push_back("progress"); }
  };
  // Sends its notifications through the forwarding manager and not through the context it was
  // given. The failure outcome passed to endPhase belongs to s::M alone; the phase itself still
  // returns success.
  struct Forwards final : CompilationPhase<int, int> {
    PhaseResult<int> doCall(const int& v, ParsingContext& c) const override {
      const auto& shared = ParsingNotificationManager::forwardingToCurrentRequest();
      const ResourceIdentifier module("s::M");
      shared->startCompilation(module);
      shared->startPhase(module, *this);
      shared->progress();
      shared->endPhase(module, *this, failureResult<int>(c));
      shared->endCompilation(module, false, std::nullopt, nullptr);
      return successResult(v, c);
    }
  };
  using Heard = std::vector<std::string>;
  const Heard forwarded = {"compile s::M", "start s::M", "progress", "end s::M", "compiled s::M"};
  Heard own = forwarded;
  own.insert(own.begin(), "start a::B");
  own.push_back("end a::B");
  struct Case {
    std::optional<bool> outerListened;  // none: no enclosing request
    bool innerListened;
    Heard outerHears, innerHears;
  };
  // A request without listeners still hides the one around it: with a listened outer and a quiet
  // inner request, both lists stay empty.
  const Case cases[] = {
      {std::nullopt, true, {}, own},
      {std::nullopt, false, {}, {}},
      {true, true, {}, own},
      {true, false, {}, {}},
      {false, false, {}, {}},
      {false, true, {}, own},
  };
  const PhasePtr<int, int> phase = std::make_shared<Forwards>();
  for (const Case& c : cases) {
    auto outerHeard = std::make_shared<Recording>(), innerHeard = std::make_shared<Recording>();
    ParsingNotificationManager outer;
    if (c.outerListened.value_or(false)) outer.addListener(outerHeard);
    auto inner = ParsingContext::apply(ResourceIdentifier("a::B"), nullptr, nullptr);
    if (c.innerListened) inner->notificationManager().addListener(innerHeard);
    {
      // The optional lets the scope be opened in some cases only and still last to the end of the
      // block.
      std::optional<CurrentRequestScope> enclosing;
      if (c.outerListened) enclosing.emplace(outer);
      // No scope is opened for inner here; the call itself makes the context's manager current,
      // which is how the forwarded notifications find it.
      EXPECT_TRUE(phase->call(0, *inner).isSuccessful());
    }
    ParsingNotificationManager::forwardingToCurrentRequest()->progress();  // no request: nobody
    const std::string label = (c.outerListened ? (*c.outerListened ? "listened" : "quiet") : std::string("none")) +
                              (c.innerListened ? " / listened" : " / quiet");
    EXPECT_EQ(outerHeard->heard, c.outerHears) << label;
    EXPECT_EQ(innerHeard->heard, c.innerHears) << label;
  }
}

}  // namespace
}  // namespace corvane::parser
