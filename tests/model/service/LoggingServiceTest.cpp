/*
 * Checks the path of a log message from a logging service to its entries or the captured log, and
 * the rules that hold lines back on the way. A DebounceLogger drops a text repeated within its
 * interval, using a clock that the fixture controls. A LoggingConfiguration turns document entries
 * into a default level and answers per module or function, and its service reads the document once
 * and keeps the result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingConfigurationService.h"
#include "model/service/LoggingService.h"
#include "model/service/MessageLoggingService.h"
#include "model/values/Content.h"
#include "model/values/Value.h"
#include "module/ResourceManager.h"
#include "parser/Message.h"
#include "platform/time/Clock.h"
#include "platform/time/Instant.h"
#include "platform/time/ZoneId.h"
#include "support/CapturedLog.h"
#include "support/TestContexts.h"

namespace corvane::model {
namespace {

TEST(InMemoryLoggingServiceTest, CollectsEntriesWithoutDebugLines) {
  // The list is shared with the service, so the test can read what the service appends to it.
  auto entries = std::make_shared<InMemoryLoggingService::Entries>();
  InMemoryLoggingService service(entries);
  EXPECT_TRUE(service.isInfoEnabled());
  EXPECT_FALSE(service.isDebugEnabled());
  service.logDebug("hidden");
  service.logInfo("one");
  service.logWarn("");
  service.logError("three");
  // Four calls leave three entries: the debug line is dropped, while the empty warning is kept as
  // a line without text.
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].toString(), "INFO: one");
  EXPECT_EQ((*entries)[1].toString(), "WARN: ");
  EXPECT_EQ((*entries)[2].toString(), "ERROR: three");
  EXPECT_EQ(NullLoggingService::instance()->isInfoEnabled(), false);
  EXPECT_TRUE(DefaultLoggingService::instance()->isDebugEnabled());
}

TEST(InMemoryLoggingServiceTest, EntryAsAnObjectValue) {
  testing::TestContext ctx;
  const ValueRef object = LogEntry("WARN", "m", "t").toCvValue();
  // Kept in a variable because members below is a reference into it.
  const Content content = object->evaluate(*ctx.context);
  const ObjectSeqRef& members = content.as<ObjectSeqRef>();
  ASSERT_EQ(members->size(*ctx.context), 3);
  // The members come as level, timestamp, message, which is not the order of the LogEntry
  // arguments (level, message, timestamp).
  const char* expected[][2] = {{"level", "WARN"}, {"timestamp", "t"}, {"message", "m"}};
  for (int i = 0; i < 3; ++i) {
    const auto pair = *members->apply(i, *ctx.context);
    EXPECT_EQ(core::toUtf8(pair.key()->evaluate(*ctx.context).as<QualifiedName>().name()), expected[i][0]);
    EXPECT_EQ(pair.value()->evaluate(*ctx.context).toString(), expected[i][1]);
  }
}

TEST(InMemoryLoggingServiceTest, TimestampsInTheHostZone) {
  const auto zone = platform::ZoneId::of("+02:00");
  struct Case {
    std::int64_t epochSecond;
    std::int64_t nanos;
    const char* timestamp;
  };
  // The first instant is 10:15 UTC and so 12:15 in the zone +02:00. Seconds are left out when they
  // and the fraction are zero; a fraction is written with 3, 6 or 9 digits, as few as hold it, and
  // brings the seconds back even when they are 00.
  const Case cases[] = {{1710497700, 0, "2024-03-15T12:15"},
                        {1710497730, 0, "2024-03-15T12:15:30"},
                        {1710497730, 120'000'000, "2024-03-15T12:15:30.120"},
                        {1710497700, 1'000, "2024-03-15T12:15:00.000001"},
                        {1710497700, 1, "2024-03-15T12:15:00.000000001"}};
  for (const Case& c : cases) {
    platform::FixedClock clock(platform::Instant::ofEpochSecond(c.epochSecond, c.nanos), zone);
    // Puts the fixed clock in place for this pass of the loop; the LogEntry below is given no
    // timestamp and takes it from there.
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(LogEntry("INFO", "m").timestamp, c.timestamp);
  }
}

class DebounceLoggerTest : public ::testing::Test {
 protected:
  Ref<parser::Message> message(const char* text) {
    // Kind and category are the same for each message made here, so the text alone tells them
    // apart.
    return parser::DefaultMessage::make("SortWarning", text, parser::TypePhaseCategory::instance());
  }
  // The logger's clock in milliseconds, moved by hand so that no test has to wait. It is atomic
  // because the threads of the concurrent test read it through the logger.
  std::atomic<std::int64_t> now{0};
  DebounceLogger logger{std::chrono::milliseconds(500), [this] { return now.load(); }};
};

TEST_F(DebounceLoggerTest, OneLinePerTextPerInterval) {
  auto entries = std::make_shared<InMemoryLoggingService::Entries>();
  // The manager is put together by hand so that the context logs into entries instead of the
  // default logging service.
  auto manager = makeRef<ServiceManager>(makeRef<InMemoryLoggingService>(entries), makeRef<module::ResourceManager>(),
                                         EmptyCorvServicesProvider::instance());
  auto context = EvaluationContext::create(manager);
  logger.log(core::LogLevel::Warning, *message("mixed kinds"), *context);
  now = 100;
  // Dropped: 100 ms after the written line is within the interval of 500, while the other text on
  // the next line has an interval of its own.
  logger.log(core::LogLevel::Warning, *message("mixed kinds"), *context);
  logger.log(core::LogLevel::Info, *message("other text"), *context);
  now = 600;
  // Written again, being 600 ms after the first line. The level plays no part in telling texts
  // apart, but it does pick the label, here ERROR.
  logger.log(core::LogLevel::Severe, *message("mixed kinds"), *context);
  // A level that the logger does not handle is refused with an exception and adds no line.
  EXPECT_THROW(logger.log(core::LogLevel::Fine, *message("fine"), *context), std::invalid_argument);
  std::vector<std::string> lines;
  for (const auto& e : *entries) lines.push_back(e.toString());
  EXPECT_EQ(lines, (std::vector<std::string>{"WARN: mixed kinds", "INFO: other text", "ERROR: mixed kinds"}));
}

TEST_F(DebounceLoggerTest, ConcurrentWarningsWriteOneLine) {
  testing::CapturedLog log;
  auto context = EvaluationContext::create(ServiceManager::apply(EmptyCorvServicesProvider::instance()));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // The clock stays at 0, so the 400 calls fall into one interval. Looking up the text and
      // marking it as written must be one step, or two threads could both write it.
      for (int j = 0; j < 50; ++j) logger.log(core::LogLevel::Warning, *message("same"), *context);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(log.messages(), std::vector<std::string>{"same"});
}

TEST(DefaultMessageLoggingServiceTest, DebouncedWarningWorksOutOfTheBox) {
  // The process-wide logger builds its cache from the built-in cache service.
  testing::CapturedLog log;
  auto context = EvaluationContext::create(ServiceManager::apply(EmptyCorvServicesProvider::instance()));
  auto text = parser::DefaultMessage::make("Kind", "debounced once", parser::TypePhaseCategory::instance());
  // Both calls come well within the default interval of 3000 ms, so the second is dropped. The
  // logger is shared by the process, hence a text that no other test here uses.
  context->serviceManager().messageLoggingService()->logWarnDebounce(*text, *context);
  context->serviceManager().messageLoggingService()->logWarnDebounce(*text, *context);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"debounced once"});
  EXPECT_EQ(DebounceLogger::instance().interval(), std::chrono::milliseconds(3000));
}

using Document = std::vector<LoggingConfiguration::DocumentEntry>;
using Members = std::map<std::string, std::optional<std::string>, std::less<>>;

TEST(LoggingConfigurationTest, DocumentsAndQueries) {
  const Document document{Members{{"scope", "Runtime"}, {"level", "debug"}},
                          Members{{"scope", "Module"}, {"module", "M"}, {"level", "Error"}},
                          Members{{"scope", "Function"}, {"module", "M"}, {"function", "F"}, {"level", "Info"}}};
  const auto config = LoggingConfiguration::fromDocument(document);
  // Levels are shared objects, so comparing addresses is enough to tell them apart.
  EXPECT_EQ(&config.defaultLevel(), &LogLevel::Debug());
  // Module M is set to Error: Warn lies below it and is refused, Error itself passes.
  EXPECT_EQ(config.canLogModuleAtLevel("M", LogLevel::Warn()), false);
  EXPECT_EQ(config.canLogModuleAtLevel("M", LogLevel::Error()), true);
  EXPECT_EQ(config.canLogFunctionAtLevel("M", "F", LogLevel::Info()), true);
  // No entry names function G. The empty answer leaves the decision to the caller and is not the
  // same as false.
  EXPECT_EQ(config.canLogFunctionAtLevel("M", "G", LogLevel::Info()), std::nullopt);
  EXPECT_EQ(config.canLogModuleAtLevel("N", LogLevel::Info()), std::nullopt);

  // The last matching entry decides; an entry at a level that is no level name answers false.
  const auto overridden =
      LoggingConfiguration::fromDocument(Document{Members{{"scope", "Module"}, {"module", "M"}, {"level", "Debug"}},
                                                  Members{{"scope", "Module"}, {"module", "M"}, {"level", "Error"}},
                                                  Members{{"scope", "Module"}, {"module", "W"}, {"level", "WARN"}},
                                                  Members{{"scope", "Function"}, {"module", "M"}, {"level", "Debug"}}});
  // The second entry for M raises it from Debug to Error, so Info is refused although the first
  // entry would allow it.
  EXPECT_EQ(overridden.canLogModuleAtLevel("M", LogLevel::Info()), false);
  // WARN in capitals is no level name, and such an entry refuses even Error; it is not skipped,
  // which would give an empty answer.
  EXPECT_EQ(overridden.canLogModuleAtLevel("W", LogLevel::Error()), false);
  EXPECT_EQ(overridden.canLogFunctionAtLevel("M", "", LogLevel::Error()), std::nullopt);  // no function member

  // A failure keeps the default level read so far and drops every entry.
  for (const Document& broken :
       {Document{document[0], document[1], Members{{"scope", "Function"}, {"level", "Info"}}},
        Document{document[0], document[1], std::nullopt},
        Document{document[0], Members{{"scope", std::nullopt}, {"level", "Info"}}},
        Document{document[0],
                 Members{{"scope", "Module"}, {"module", "M"}, {"level", "Info"}, {"function", std::nullopt}}}}) {
    // In each case the first entry has already set Debug when a later one fails: a function entry
    // without its names, a null entry, a null scope, or a null function even on a module entry.
    // The valid entry for M is dropped along with the broken one.
    const auto fallback = LoggingConfiguration::fromDocument(broken);
    EXPECT_TRUE(fallback.configs().empty());
    EXPECT_EQ(&fallback.defaultLevel(), &LogLevel::Debug());
  }
  // An unknown level in the Runtime scope falls back to Info and is not an error.
  EXPECT_EQ(
      &LoggingConfiguration::fromDocument(Document{Members{{"scope", "Runtime"}, {"level", "loud"}}}).defaultLevel(),
      &LogLevel::Info());
}

TEST(LoggingConfigurationTest, LevelNames) {
  EXPECT_EQ(LogLevel::fromString("warn"), &LogLevel::Warn());
  EXPECT_EQ(LogLevel::fromString("Error"), &LogLevel::Error());
  // Names match in lower case or with a capital first letter, without trimming; other spellings
  // give null rather than a default.
  for (const char* text : {"WARN", "", " debug", "dEBUG", "Fine"})
    EXPECT_EQ(LogLevel::fromString(text), nullptr) << text;
  EXPECT_LT(LogLevel::Debug().compare(LogLevel::Info()), 0);
  EXPECT_TRUE(LogLevel::Warn().isAtLeast(LogLevel::Warn()));
  EXPECT_EQ(LogLevel::Info().weight(), 200);
}

TEST(LoggingConfigurationTest, ServiceReadsOnceWithTheFirstContext) {
  int reads = 0;
  // The reader is handed in so that the test can count how often the document is read.
  DefaultLoggingConfigurationService service([&](EvaluationContext&) {
    ++reads;
    return std::optional<Document>(Document{Members{{"scope", "Runtime"}, {"level", "Warn"}}});
  });
  auto context = EvaluationContext::create(ServiceManager::apply(EmptyCorvServicesProvider::instance()));
  EXPECT_EQ(&service.configuration(*context).defaultLevel(), &LogLevel::Warn());
  // The second context differs from the first, yet the same object comes back: the configuration
  // belongs to the service and not to the context that asks.
  EXPECT_EQ(&service.configuration(DummyEvaluationContext::instance()), &service.configuration(*context));
  EXPECT_EQ(reads, 1);
  // An exception from the reader does not reach the caller; the service answers with the default
  // level Info instead.
  DefaultLoggingConfigurationService unreadable(
      [](EvaluationContext&) -> std::optional<Document> { throw std::runtime_error("cannot parse"); });
  EXPECT_EQ(&unreadable.configuration(*context).defaultLevel(), &LogLevel::Info());
  // Without a document: Info and no entries.
  const auto& none = DefaultLoggingConfigurationService::instance()->configuration(*context);
  EXPECT_EQ(&none.defaultLevel(), &LogLevel::Info());
  EXPECT_TRUE(none.configs().empty());
}

}  // namespace
}  // namespace corvane::model
