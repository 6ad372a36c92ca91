/*
 * Drives the fail and log functions and reads back what reached the logging service.
 * LoggingContext wires a recording service and a fixed configuration into an evaluation context,
 * logOne sends a single value through LogFunctionValue in that context, and the tests compare the
 * recorded lines. A message has to pass two gates, the configured level for its module or function
 * and the service's own debug and info switches, so the tests vary one or both of them.
 */
#include "runtime/core/functions/LogFunctionValues.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/exception/DataFormatExceptions.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "module/ResourceManager.h"
#include "support/LoggingFixtures.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

using testing::FixedLoggingConfiguration;
using testing::RecordingLoggingService;
using testing::ValueTest;

// A context whose logging goes to a recording service under the given configuration entries.
struct LoggingContext {
  // The two flags are the service's own switches for Debug and Info; the entries are the
  // configuration's say. They are independent, and a message blocked by either is not recorded.
  LoggingContext(std::vector<model::LogConfig> entries, bool debug = true, bool info = true)
      : log(makeRef<RecordingLoggingService>(debug, info)) {
    // Info is the level that applies when no entry matches the module or function of the call.
    const auto configuration = makeRef<FixedLoggingConfiguration>(
        model::LoggingConfiguration(std::move(entries), model::LogLevel::Info()));
    auto services = makeRef<model::UserDefinedServicesProvider>(model::UserDefinedServicesProvider::Services{
        model::UserDefinedServicesProvider::entry<model::LoggingConfigurationService>(configuration)});
    context = model::EvaluationContext::create(
        makeRef<model::ServiceManager>(log, makeRef<module::ResourceManager>(), std::move(services)));
  }
  // The context is closed here, so a test must read the log before its LoggingContext goes out of
  // scope.
  ~LoggingContext() { context->close(); }
  // A copy would share the context, and both destructors would close it.
  LoggingContext(const LoggingContext&) = delete;
  LoggingContext& operator=(const LoggingContext&) = delete;

  // Keeps hold of the same service object the context logs to, which is how the tests get at the
  // recorded lines.
  Ref<RecordingLoggingService> log;
  Ref<model::EvaluationContext> context;
};

class LogFunctionValuesTest : public ValueTest {
 protected:
  // Logs the value 1 at the level from inside the module "m" (and the function, when given).
  void logOne(LoggingContext& logging, const char* level, const char* function = nullptr, const char* prefix = "p") {
    std::vector<std::pair<const char*, model::ValueRef>> members = {{"module", str("m")}};
    // Left out altogether when no function is given, so the call can match only entries for the
    // module.
    if (function) members.emplace_back("function", str(function));
    // The order is location, level, prefix, value.
    LogFunctionValue::instance()->call(model::Arguments{object(members), str(level), str(prefix), num(1)},
                                       *logging.context);
  }
};

TEST_F(LogFunctionValuesTest, FailRaisesItsMessageAndTheEmptyDefault) {
  const auto& fail = *FailFunctionValue::instance();
  EXPECT_EQ(fail.minParams(), 0);
  // The second pair passes no argument at all, which minParams() of 0 allows, and expects an empty
  // message.
  for (const auto& [arguments, message] : {std::pair{model::Arguments{str("Data was empty")}, "Data was empty"},
                                           std::pair{model::Arguments{}, ""}}) {
    try {
      fail.call(arguments, ctx());
      // Reached only if the call returns normally; it records the failure and leaves the test.
      FAIL();
    } catch (const core::UserException& e) {
      EXPECT_EQ(e.message(), message);
      EXPECT_EQ(e.getKind(), "UserException");
    }
  }
}

TEST_F(LogFunctionValuesTest, MessagesAndLevelNames) {
  // Without entries the default Info decides for all calls in this test.
  LoggingContext logging({});
  const model::ValueRef value = str("Ann");
  const model::ValueRef logged = LogFunctionValue::instance()->call(
      model::Arguments{object({{"module", str("m")}}), str("Warn"), str("User"), value}, *logging.context);
  // The log function hands its value back, so it can be wrapped around an expression without
  // changing the result.
  EXPECT_TRUE(logged->equals(*value, ctx()));
  // An empty prefix drops the separator too: the line is "Error: 1", not "Error:  - 1".
  logOne(logging, "Error", nullptr, "");
  // "warn" is Warn; "WARN" and "Trace" name no level and log at Debug, which the default Info denies.
  logOne(logging, "warn");
  logOne(logging, "WARN");
  logOne(logging, "Trace");
  // Five calls leave three lines, in call order. The string value appears in quotes while the
  // number does not.
  EXPECT_EQ(logging.log->taken(), (std::vector<std::string>{"Warn: User - \"Ann\"", "Error: 1", "Warn: p - 1"}));
}

TEST_F(LogFunctionValuesTest, TheDefaultLevelAndTheServiceGateDebugAndInfo) {
  // Debug falls to the default level Info, and Info passes that level but is stopped by the
  // service's switch. Warn and Error have no such switch here and get through.
  LoggingContext quiet({}, /*debug=*/true, /*info=*/false);
  for (const char* level : {"Debug", "Info", "Warn", "Error"}) logOne(quiet, level);
  EXPECT_EQ(quiet.log->taken(), (std::vector<std::string>{"Warn: p - 1", "Error: p - 1"}));
  // The reverse case: the entry admits Debug for module "m", yet the service has debug off, so
  // Info alone is recorded.
  LoggingContext chatty({{"Module", "m", std::nullopt, "Debug"}}, /*debug=*/false, /*info=*/true);
  for (const char* level : {"Debug", "Info"}) logOne(chatty, level);
  EXPECT_EQ(chatty.log->taken(), (std::vector<std::string>{"Info: p - 1"}));
}

TEST_F(LogFunctionValuesTest, ConfigurationScopes) {
  // The function entry is narrower than the module entry and overrides it for "quiet" only, where
  // Info is below the demanded Error.
  LoggingContext logging({{"Module", "m", std::nullopt, "Info"}, {"Function", "m", "quiet", "Error"}});
  logOne(logging, "Info", "quiet");
  logOne(logging, "Info", "other");
  logOne(logging, "Info");
  logOne(logging, "Debug");
  // The two lines come from "other" and from the call without a function; both fall back to the
  // module entry. Info from "quiet" and Debug from the module are denied.
  EXPECT_EQ(logging.log->taken(), (std::vector<std::string>{"Info: p - 1", "Info: p - 1"}));

  // The later of two matching entries decides; an entry naming no level denies every level.
  LoggingContext later({{"Module", "m", std::nullopt, "Debug"}, {"Module", "m", std::nullopt, "Error"}});
  logOne(later, "Info");
  logOne(later, "Error");
  EXPECT_EQ(later.log->taken(), (std::vector<std::string>{"Error: p - 1"}));
  LoggingContext denied({{"Module", "m", std::nullopt, "Loud"}});
  logOne(denied, "Error");
  EXPECT_TRUE(denied.log->taken().empty());
}

TEST_F(LogFunctionValuesTest, ADeniedLevelPassesTheValueUntouchedWithoutEvaluatingThePrefix) {
  LoggingContext logging({}, /*debug=*/false);
  const model::ValueRef value = array({num(1)});
  const model::ValueRef unreadable = object({});  // would fail the coercion of the prefix to String
  const model::ValueRef result = LogFunctionValue::instance()->call(
      model::Arguments{object({{"module", str("m")}}), str("Debug"), unreadable, value}, *logging.context);
  // The refs themselves are compared, without the equals() used for an admitted message. The
  // prefix {} would have made the call throw had it been coerced, so getting here also shows it
  // was left alone.
  EXPECT_EQ(result, value);
  EXPECT_TRUE(logging.log->taken().empty());
}

}  // namespace
}  // namespace corvane::runtime
