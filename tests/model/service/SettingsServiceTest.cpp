#include "model/service/SettingsService.h"

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "support/ScopedProperty.h"

namespace corvane::model {
namespace {

TEST(SettingsServiceTest, GroupsReadUnderTheirPrefixesOnceEach) {
  auto table = makeRef<MapPropertyTable>();
  SimpleSettingsService service(makeRef<PropertiesSettings>(table), DefaultLanguageLevelService::instance(),
                                LoggingNotificationService::instance());
  EXPECT_EQ(service.memorySettings().maxMemoryAllocation(), 1572864);
  EXPECT_EQ(service.memorySettings().memoryPoolSize(), 60);
  EXPECT_EQ(service.memorySettings().bufferSize(), 8192);
  EXPECT_EQ(service.memorySettings().indexSize(), 1572864);
  EXPECT_EQ(service.workingDirectorySettings().maxOutputBufferSize(), -1);
  EXPECT_FALSE(service.workingDirectorySettings().deleteSyncMode());
  table->set("com.ostrandel.cv.telemetry.enabled", "true");
  table->set("pelko.cv.telemetry.memory", "true");  // the other prefix is never read by this group
  EXPECT_TRUE(service.telemetrySettings().enabled());
  EXPECT_FALSE(service.telemetrySettings().memory());
  table->set("com.ostrandel.cv.telemetry.enabled", "false");
  EXPECT_TRUE(service.telemetrySettings().enabled());
  EXPECT_EQ(&service.memorySettings(), &service.memorySettings());
  EXPECT_EQ(service.memorySettings().settings().front()->fullName(), "com.ostrandel.cv.max_memory_allocation");
  EXPECT_EQ(service.workingDirectorySettings().settings()[2]->fullName(), "com.ostrandel.cv.workingdirectory.delete_sync");
}

TEST(SettingsServiceTest, DefaultServiceReadsSystemProperties) {
  const auto& service = DefaultSettingsService::instance();
  EXPECT_EQ(service, DefaultSettingsService::instance());
  EXPECT_EQ(service->languageLevelService()->get(), utils::CorvaneVersion(2, 12));
  EXPECT_EQ(service->corvSettings()->fullPropName("x"), "com.ostrandel.cv.x");
  EXPECT_EQ(service->pelkoCorvSettings()->fullPropName("x"), "pelko.cv.x");
}

TEST(LanguageLevelServiceTest, DefaultAndFixedLevels) {
  const auto level = DefaultLanguageLevelService::instance()->get();
  EXPECT_EQ(level, utils::CorvaneVersion::apply("2.12"));
  EXPECT_GT(level, utils::CorvaneVersion(2, 9));
  EXPECT_LT(level, utils::CorvaneVersion(2, 15));
  EXPECT_TRUE(CorvLanguageLevelService(utils::CorvaneVersion(2, 5)) == CorvLanguageLevelService(utils::CorvaneVersion::apply("2.5")));
  EXPECT_FALSE(CorvLanguageLevelService(utils::CorvaneVersion(2, 5)) == CorvLanguageLevelService(utils::CorvaneVersion::apply("2.50")));
  EXPECT_EQ(CorvLanguageLevelService(utils::CorvaneVersion(2, 5)).toString(), "CorvLanguageLevelService(2.5)");
}

TEST(NotificationServiceTest, LogsAtInfoLevelThroughTheDefaultLogger) {
  std::vector<std::string> lines;
  auto previous = core::Logger::setSink([&](const core::LogRecord& r) {
    lines.push_back(std::string(core::levelName(r.level)) + " " + std::string(r.logger) + " " + std::string(r.message));
  });
  LoggingNotificationService::instance()->notify("notice");
  core::Logger::setSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "INFO org.pelko.corv.v2.model.service.DefaultLoggingService$ notice");
}

}  // namespace
}  // namespace corvane::model
