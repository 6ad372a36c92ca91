/*
 * Checks the settings service, which hands out groups of typed settings read from a settings
 * source and answers compatibility flags according to a language level. A value once read by a
 * service stays as it was, so the tests fill the table first and build a new service when a later
 * change has to be seen. Tables cover the ranges of whole numbers, layered and prefixed sources,
 * and each listed flag at five language levels. The remaining tests follow the notices, from flags
 * kept at their old behaviour to the log that receives them.
 */
#include "model/service/SettingsService.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>

#include "core/Logger.h"
#include "core/exception/NumberFormatException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/service/LoggingService.h"
#include "support/CapturedLog.h"
#include "support/ScopedProperty.h"

namespace corvane::model {
namespace {

TEST(SettingsServiceTest, GroupsReadUnderTheirPrefixesOnceEach) {
  auto table = makeRef<MapPropertyTable>();
  SimpleSettingsService service(makeRef<PropertiesSettings>(table), DefaultLanguageLevelService::instance(),
                                LoggingNotificationService::instance());
  // The table is still empty, so these are the built-in defaults.
  EXPECT_EQ(service.memorySettings().maxMemoryAllocation(), 1572864);
  EXPECT_EQ(service.memorySettings().memoryPoolSize(), 60);
  EXPECT_EQ(service.memorySettings().bufferSize(), 8192);
  EXPECT_EQ(service.memorySettings().indexSize(), 1572864);
  EXPECT_EQ(service.workingDirectorySettings().maxOutputBufferSize(), -1);
  EXPECT_FALSE(service.workingDirectorySettings().deleteSyncMode());
  // Stored after the service was built but before its telemetry group is first asked for, which is
  // early enough to be seen.
  table->set("com.ostrandel.cv.telemetry.enabled", "true");
  table->set("pelko.cv.telemetry.memory", "true");  // the other prefix is never read by this group
  EXPECT_TRUE(service.telemetrySettings().enabled());
  EXPECT_FALSE(service.telemetrySettings().memory());
  // Too late for this service: telemetry has already been read as true and keeps that value, even
  // though the table now says false.
  table->set("com.ostrandel.cv.telemetry.enabled", "false");
  EXPECT_TRUE(service.telemetrySettings().enabled());
  // Compares addresses, so both calls have to return the same group object and not an equal copy.
  EXPECT_EQ(&service.memorySettings(), &service.memorySettings());
  EXPECT_EQ(service.memorySettings().settings().front()->fullName(), "com.ostrandel.cv.max_memory_allocation");
  // The position is part of the check, because code that indexes the list depends on its order.
  EXPECT_EQ(service.workingDirectorySettings().settings()[2]->fullName(), "com.ostrandel.cv.workingdirectory.delete_sync");
}

// The edge texts every whole-number setting is tried with.
constexpr const char* kEdgeTexts[] = {"0",          "1",          "-1",          "7",
                                      "8",          "2147483647", "2147483648",  "-2147483648",
                                      "9223372036854775807",      "abc",         ""};

// Each whole-number member answers a text of its range as that number and refuses any other text
// naming its key, its range and the text as given, whatever the text is.
TEST(SettingsServiceTest, WholeNumberMembersTakeTheirRangeAndRefuseTheRestByName) {
  using Read = std::int64_t (*)(const SettingsService&);
  // Both bounds are inclusive. The buffersize row takes 8 and refuses 7, and with a maximum of
  // 1073741823 it refuses 2147483647 too, though that is still an int. The working directory rows
  // accept the full 64-bit range, so -1 is an ordinary value there while most other rows refuse
  // it.
  const struct {
    const char* key;
    std::int64_t minimum;
    std::int64_t maximum;
    Read read;
  } members[] = {
      {"max_memory_allocation", 0, INT32_MAX, [](const SettingsService& s) -> std::int64_t { return s.memorySettings().maxMemoryAllocation(); }},
      {"buffersize", 8, INT32_MAX / 2, [](const SettingsService& s) -> std::int64_t { return s.memorySettings().bufferSize(); }},
      {"memory_pool_size", 0, 1 << 20, [](const SettingsService& s) -> std::int64_t { return s.memorySettings().memoryPoolSize(); }},
      {"indexsize", 0, INT32_MAX, [](const SettingsService& s) -> std::int64_t { return s.memorySettings().indexSize(); }},
      {"workingdirectory.max_output_buffer_size", INT64_MIN, INT64_MAX,
       [](const SettingsService& s) { return s.workingDirectorySettings().maxOutputBufferSize(); }},
      {"workingdirectory.max_input_buffer_size", INT64_MIN, INT64_MAX,
       [](const SettingsService& s) { return s.workingDirectorySettings().maxInputBufferSize(); }},
      {"scheduler.size", 1, INT32_MAX, [](const SettingsService& s) -> std::int64_t { return s.schedulerSettings().poolSize(); }},
      {"stacksize", 1, INT32_MAX, [](const SettingsService& s) -> std::int64_t { return s.executionSettings().stackSize(); }},
      {"range.rangeBatch", 1, INT32_MAX, [](const SettingsService& s) -> std::int64_t { return s.rangeSettings().rangeBatchSize(); }},
  };
  for (const auto& member : members) {
    const std::string key = std::string("com.ostrandel.cv.") + member.key;
    for (const std::string text : kEdgeTexts) {
      SCOPED_TRACE(key + "=" + text);
      // A table and a service for each text, since a reused service would go on answering with the
      // first value it read.
      auto table = makeRef<MapPropertyTable>();
      table->set(key, text);
      SimpleSettingsService service(makeRef<PropertiesSettings>(table), DefaultLanguageLevelService::instance(),
                                    LoggingNotificationService::instance());
      std::int64_t number = 0;
      // Works out the expected outcome without the service. Parsing can stop early and still
      // succeed, so the end pointer must have reached the end of the text; a number too large for
      // 64 bits is reported through the error code.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (!text.empty() && error == std::errc() && end == text.data() + text.size() && number >= member.minimum &&
          number <= member.maximum) {
        // For scheduler.size the text "1" is the lowest value that gets here; "0" parses as well
        // but lies below the minimum and goes on to the refusal check.
        EXPECT_EQ(member.read(service), number);
        continue;
      }
      try {
        member.read(service);
        // Reached when the service accepted a text that it should have refused; the loop goes on
        // with the next text.
        ADD_FAILURE() << "taken";
      } catch (const InvalidSettingValue& e) {
        EXPECT_EQ(std::string(e.what()), "Setting '" + key + "' must be a whole number from " +
                                             std::to_string(member.minimum) + " to " + std::to_string(member.maximum) +
                                             ", not \"" + text + "\"");
      }
    }
  }
}

// A script's service: its own table in front of the engine's. Each group reads both layers under
// its prefix.
TEST(SettingsServiceTest, GroupsOfALayeredSourceReadBothLayers) {
  auto own = makeRef<MapPropertyTable>();
  auto engine = makeRef<MapPropertyTable>();
  // The script's own table is the primary layer and the engine's the fallback. The service sees a
  // single source and need not know that there are two tables.
  SimpleSettingsService service(
      makeRef<CompositeRuntimeSettings>(makeRef<PropertiesSettings>(own), makeRef<PropertiesSettings>(engine)),
      DefaultLanguageLevelService::instance(), LoggingNotificationService::instance());
  engine->set("com.ostrandel.cv.telemetry.enabled", "true");
  own->set("com.ostrandel.cv.workingdirectory.delete_sync", "true");
  engine->set("com.ostrandel.cv.workingdirectory.delete_sync", "false");
  // Set in the engine's table alone, so this value has to come through the fallback.
  EXPECT_TRUE(service.telemetrySettings().enabled());
  // Both tables hold this key, and the script's true has to win over the engine's false.
  EXPECT_TRUE(service.workingDirectorySettings().deleteSyncMode());
  // Layering leaves no mark on the key: the name is the one a single table would give.
  EXPECT_EQ(service.workingDirectorySettings().settings()[2]->fullName(), "com.ostrandel.cv.workingdirectory.delete_sync");
}

// A group reads and names its members under the source's own prefix too, layered or not.
TEST(SettingsServiceTest, GroupsUnderASourceOfItsOwnPrefix) {
  struct Case {
    const char* prefix;
    bool layered;
  };
  // Covers a plain source, a layered one and a prefix that contains a dot itself.
  for (const Case& c : {Case{"outer", false}, Case{"outer", true}, Case{"a.b", true}}) {
    SCOPED_TRACE(std::string(c.prefix) + (c.layered ? " layered" : ""));
    auto own = makeRef<MapPropertyTable>();
    auto engine = makeRef<MapPropertyTable>();
    Ref<RuntimeSettings> source = makeRef<PropertiesSettings>(own, c.prefix);
    // Both layers get the same prefix, so a setting has the same full key whichever table holds
    // it.
    if (c.layered) source = makeRef<CompositeRuntimeSettings>(makeRef<PropertiesSettings>(own, c.prefix),
                                                              makeRef<PropertiesSettings>(engine, c.prefix));
    SimpleSettingsService service(source, DefaultLanguageLevelService::instance(), LoggingNotificationService::instance());
    // For the prefix "outer" this starts each key with "outer.com.ostrandel.cv.", the form in
    // which the values below are stored.
    const std::string full = std::string(c.prefix) + ".com.ostrandel.cv.";
    own->set("com.ostrandel.cv.telemetry.enabled", "true");  // not under the source's prefix
    (c.layered ? engine : own)->set(full + "workingdirectory.max_output_buffer_size", "77");
    // This value lies in the script's own table in every case, while the output buffer size above
    // moves to the engine's table when the source is layered. Between them they prove that the
    // prefix is applied in both layers.
    own->set(full + "buffersize", "4096");
    // The key stored above would turn telemetry on if the source's prefix were left out of the
    // lookup.
    EXPECT_FALSE(service.telemetrySettings().enabled());
    EXPECT_EQ(service.workingDirectorySettings().maxOutputBufferSize(), 77);
    EXPECT_EQ(service.memorySettings().bufferSize(), 4096);
    EXPECT_EQ(service.workingDirectorySettings().settings()[2]->fullName(), full + "workingdirectory.delete_sync");
    EXPECT_EQ(service.memorySettings().settings().front()->fullName(), full + "max_memory_allocation");
  }
}

// Each call makes a new service over the caller's table, so it sees the table as it is now, while
// services made earlier keep what they have read. The level is version text such as "2.10".
Ref<SimpleSettingsService> serviceAt(const char* level, const Ref<MapPropertyTable>& table) {
  return makeRef<SimpleSettingsService>(makeRef<PropertiesSettings>(table),
                                        makeRef<CorvLanguageLevelService>(utils::CorvaneVersion::apply(level)),
                                        LoggingNotificationService::instance());
}

// Every listed flag at the levels 2.4, 2.9, 2.10, 2.12 and 2.16 (one character each, T or F):
// without its property, with "true" and with "false".
TEST(SettingsServiceTest, CompatibilityFlagsAcrossLevels) {
  struct Row {
    const char* key;
    const char* absent;
    const char* setTrue;
    const char* setFalse;
  };
  // Position i of a string belongs to levels[i]. For stableOrderBy, "FFTTT" means that the flag is
  // on by itself from 2.10; "true" already turns it on at 2.9, and "false" holds it off up to
  // 2.12, while 2.16 ignores the property. Other rows have other windows: legacySizeOfNumber can
  // be turned on at 2.9 and 2.10 only, and output_types_as_string follows its property at all five
  // levels.
  const Row rows[] = {
      {"com.ostrandel.cv.date_minus_back_compatibility", "FFFFF", "TFFFF", "FFFFF"},
      {"com.ostrandel.cv.valueSelector.selectsAlwaysFirst", "FFFFF", "TFFFF", "FFFFF"},
      {"com.ostrandel.cv.hostSqlDateToDate", "FTTTT", "TTTTT", "FTTTT"},
      {"com.ostrandel.cv.defaultOperator.disableExceptionHandling", "FTTTT", "FTTTT", "FFTTT"},
      {"com.ostrandel.cv.stripTrailingZeroes", "FTTTT", "FTTTT", "FFTTT"},
      {"com.ostrandel.cv.stableOrderBy", "FFTTT", "FTTTT", "FFFFT"},
      {"com.ostrandel.cv.legacySizeOfNumber", "FFFFF", "FTTFF", "FFFFF"},
      {"com.ostrandel.cv.surrogateCharCodeSupport", "FFTTT", "FTTTT", "FFFTT"},
      {"com.ostrandel.cv.base64ChunksEnabled", "FFFTT", "FFFTT", "FFFFT"},
      {"pelko.cv.host_module_loader_deterministic_functions_ordering", "FTTTT", "FTTTT", "FTTTT"},
      {"pelko.cv.enable_vars_materialization_pass", "FFFTT", "FTTTT", "FFFFT"},
      // Platform-aware: the test process runs on no known host release, so the new default never applies.
      {"com.ostrandel.cv.host.disable_set_accessible", "FFFFF", "FTFFF", "FFFFF"},
      {"com.ostrandel.cv.host.honour_bean_definition_accessor", "FTTTT", "FTTTT", "FFFFT"},
      {"com.ostrandel.cv.host.enabled_class_definition_lookup", "FFFFF", "FTTFF", "FFFFF"},
      {"com.ostrandel.cv.host.output_types_as_string", "TTTTT", "TTTTT", "FFFFF"},
      {"com.ostrandel.cv.host.per_app_host_bean_cache", "FFFTT", "FTTTT", "FFFFT"},
      {"com.ostrandel.cv.csv_reader.indexed.retainStringValueInMemory", "TTFFF", "TTTTF", "TFFFF"},
      {"com.ostrandel.cv.csv_writer.alwaysEscapeQuotesInCSV", "FTTTT", "TTTTT", "FTTTT"},
      {"com.ostrandel.cv.xml_reader.honourMixedContentStructure", "FTTTT", "TTTTT", "FTTTT"},
      {"com.ostrandel.cv.xml_reader.honourXmlDeclarationEncoding", "FTTTT", "TTTTT", "FFFFT"},
      {"com.ostrandel.cv.xml_reader.allowIndexedLatin1", "TTFFF", "TTTTF", "TFFFF"},
      {"com.ostrandel.cv.xml_writer.declareXmlNamespace", "TFFFF", "TFFFF", "FFFFF"},
  };
  // The order matters, since the strings in the rows are indexed with the same i. 2.10 comes after
  // 2.9 because the parts of a version are compared as numbers.
  const char* levels[] = {"2.4", "2.9", "2.10", "2.12", "2.16"};
  testing::CapturedLog log;  // the notices of flags kept at their old behaviour
  auto table = makeRef<MapPropertyTable>();
  // Ties the table to the service's own list: a flag added there without a row here makes the
  // sizes differ.
  EXPECT_EQ(serviceAt("2.12", table)->compatibilityFlags().size(), std::size(rows));
  for (const Row& row : rows) {
    for (int column = 0; column < 3; ++column) {
      const char* expected = column == 0 ? row.absent : column == 1 ? row.setTrue : row.setFalse;
      // The first column needs the key to be missing, not set to some neutral text, because it
      // tests what the level decides by itself.
      if (column == 0) table->remove(row.key);
      else table->set(row.key, column == 1 ? "true" : "false");
      for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(std::string(row.key) + " at " + levels[i] + (column == 0 ? "" : column == 1 ? " = true" : " = false"));
        // Every cell gets a service of its own, so neither the level nor a value read earlier
        // carries over.
        EXPECT_EQ(serviceAt(levels[i], table)->evaluateCompatibilityFlag(row.key, nullptr), expected[i] == 'T');
      }
    }
    // Leaves the table empty for the next row, whose flag must not be read alongside this one's
    // setting.
    table->remove(row.key);
  }
}

TEST(SettingsServiceTest, FlagQueryByFullKeyOnly) {
  auto service = serviceAt("2.12", makeRef<MapPropertyTable>());
  // Four near misses: the last part of a listed key without its prefix, a setting that is not a
  // flag, a flag that is used but not listed, and a listed key in the wrong case. Each has to be
  // refused with the name repeated as given.
  for (const char* key : {"honourMixedContentStructure", "com.ostrandel.cv.stacksize",
                          "pelko.cv.functions.hide_based_on_language_level", "COM.ostrandel.cv.stableOrderBy"}) {
    try {
      service->evaluateCompatibilityFlag(key, nullptr);
      ADD_FAILURE() << key;
    } catch (const core::CorvIllegalArgumentException& e) {
      EXPECT_EQ(e.message(), std::string("Invalid compatibility flag name: `") + key + "`");
    }
  }
  // The group still uses the flag that is not listed.
  EXPECT_TRUE(service->functionSettings().filterSince());
}

TEST(SettingsServiceTest, NineteenGroupsBuiltOnce) {
  auto table = makeRef<MapPropertyTable>();
  auto service = serviceAt("2.12", table);
  const auto groups = service->settings();
  // Ends the test on a wrong count, since front() and back() below would be undefined on an empty
  // list.
  ASSERT_EQ(groups.size(), 19u);
  // The list holds pointers to the very groups that the accessors return, so addresses can be
  // compared.
  EXPECT_EQ(groups.front(), &service->telemetrySettings());
  EXPECT_EQ(groups.back(), &service->loggingSettings());
  // Equal lists of pointers mean that the second call built no new groups.
  EXPECT_EQ(groups, service->settings());
  // Defaults.
  EXPECT_EQ(service->executionSettings().stackSize(), 256);
  EXPECT_EQ(service->rangeSettings().rangeBatchSize(), 1000);
  EXPECT_EQ(service->schedulerSettings().poolSize(), 100);
  EXPECT_TRUE(service->cpuLimitSettings().watchdog());
  EXPECT_TRUE(service->coercionExceptionSettings().verbose());
  EXPECT_TRUE(service->bufferedCharSequenceSettings().enabled());
  EXPECT_FALSE(service->jsonWriterSettings().decodeBinariesWithWriterEncoding());
  EXPECT_FALSE(service->dumperSettings().enabled());
  EXPECT_TRUE(service->xmlReaderSettings().parseDtd());
  EXPECT_TRUE(service->executionSettings().eagerMaterializationSupport());
  // No property is set at this point, so the difference from the true above comes from the
  // language level alone.
  EXPECT_FALSE(serviceAt("2.4", table)->xmlReaderSettings().parseDtd());
  EXPECT_FALSE(serviceAt("2.6", table)->executionSettings().strictToBigInt());
  // Members are read once; the other prefix is never read for a group of the first.
  table->set("pelko.cv.cpulimit.watchdog", "false");
  EXPECT_TRUE(service->cpuLimitSettings().watchdog());
  table->set("com.ostrandel.cv.stacksize", "12");
  // The service had already read 256, so the 12 is seen only by the new service on the next line.
  EXPECT_EQ(service->executionSettings().stackSize(), 256);
  EXPECT_EQ(serviceAt("2.12", table)->executionSettings().stackSize(), 12);
  table->set("com.ostrandel.cv.stacksize", "twelve");
  // The range test catches a refused stacksize as InvalidSettingValue; here the same refusal has
  // to be catchable as a NumberFormatException, so callers may handle either.
  EXPECT_THROW(serviceAt("2.12", table)->executionSettings().stackSize(), core::NumberFormatException);
  // Listed member keys.
  const auto members = service->executionSettings().settings();
  // Guards the indexing below and pins the number of settings in the group.
  ASSERT_EQ(members.size(), 10u);
  EXPECT_EQ(members[0]->fullName(), "com.ostrandel.cv.stacksize");
  EXPECT_EQ(service->loggingSettings().settings()[0]->fullName(), "com.ostrandel.cv.messageLogging.debounceDuration");
  EXPECT_EQ(service->dumperSettings().settings()[2]->fullName(), "com.ostrandel.cv.dump_folder");
}

// The execution group's own reads, its flags first made after its stack size, answer as the flag
// query of the same key does.
TEST(SettingsServiceTest, ExecutionFlagReadsAnswerAsTheirQuery) {
  using Read = bool (ExecutionSettings::*)() const;
  const std::pair<const char*, Read> reads[] = {
      {"com.ostrandel.cv.date_minus_back_compatibility", &ExecutionSettings::dateMinusCompatibility},
      {"com.ostrandel.cv.valueSelector.selectsAlwaysFirst", &ExecutionSettings::selectAlwaysFirst},
      {"com.ostrandel.cv.defaultOperator.disableExceptionHandling",
       &ExecutionSettings::disableExceptionHandlingOnDefaultOperator},
      {"com.ostrandel.cv.stripTrailingZeroes", &ExecutionSettings::stripTrailingZeroes},
      {"com.ostrandel.cv.stableOrderBy", &ExecutionSettings::stableOrderBy},
      {"com.ostrandel.cv.surrogateCharCodeSupport", &ExecutionSettings::surrogateCharCodeSupport},
      {"com.ostrandel.cv.base64ChunksEnabled", &ExecutionSettings::base64ChunksEnabled},
  };
  testing::CapturedLog log;
  auto table = makeRef<MapPropertyTable>();
  for (const auto& [key, read] : reads) {
    for (const char* value : {"", "true", "false"}) {
      // Only a non-empty value is stored, so the first pass over the levels runs with the key
      // missing.
      if (*value) table->set(key, value);
      for (const char* level : {"2.4", "2.9", "2.12", "2.16"}) {
        SCOPED_TRACE(std::string(key) + " = '" + value + "' at " + level);
        auto service = serviceAt(level, table);
        // Has to stay ahead of the flag read, because the point is a flag first read from a group
        // that is already in use.
        EXPECT_EQ(service->executionSettings().stackSize(), 256);
        // The query goes to a second service over the same table, so its answer cannot come from
        // what the first one has already read.
        EXPECT_EQ((service->executionSettings().*read)(), serviceAt(level, table)->evaluateCompatibilityFlag(key, nullptr));
      }
    }
    // The next key starts from an empty table, as its first pass needs the property to be absent.
    table->remove(key);
  }
}

TEST(SettingsServiceTest, NoticeOnceForAFlagKeptAtItsOldBehaviour) {
  testing::CapturedLog log;
  auto table = makeRef<MapPropertyTable>();
  // Asks for the old behaviour at three levels in turn. At 2.5 it applies without a notice, at 2.6
  // it still applies but is announced, and at 2.7 the property no longer counts.
  table->set("com.ostrandel.cv.xml_writer.declareXmlNamespace", "true");
  EXPECT_TRUE(serviceAt("2.5", table)->xmlWriterSettings().declareXmlNamespace());
  EXPECT_TRUE(log.messages().empty());
  // Held in a variable so that both reads below reach the same service; a new service for each
  // read would not show that the notice comes once.
  auto service = serviceAt("2.6", table);
  EXPECT_TRUE(service->xmlWriterSettings().declareXmlNamespace());
  EXPECT_TRUE(service->xmlWriterSettings().declareXmlNamespace());
  // Compares the whole list, so a second notice from the second read would fail here.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"The behavior for property declareXmlNamespace has been changed. Note "
                                                     "that you can change the behaviour until 2.7 version"});
  EXPECT_FALSE(serviceAt("2.7", table)->xmlWriterSettings().declareXmlNamespace());
}

TEST(SettingsServiceTest, DefaultServiceReadsSystemProperties) {
  const auto& service = DefaultSettingsService::instance();
  EXPECT_EQ(service, DefaultSettingsService::instance());
  EXPECT_EQ(service->languageLevelService()->get(), utils::CorvaneVersion(2, 12));
  // The two sources differ only in the prefix they add, so the same name leads to two separate
  // keys.
  EXPECT_EQ(service->corvSettings()->fullPropName("x"), "com.ostrandel.cv.x");
  EXPECT_EQ(service->pelkoCorvSettings()->fullPropName("x"), "pelko.cv.x");
}

TEST(LanguageLevelServiceTest, DefaultAndFixedLevels) {
  const auto level = DefaultLanguageLevelService::instance()->get();
  EXPECT_EQ(level, utils::CorvaneVersion::apply("2.12"));
  // Versions are ordered part by part as numbers, so 2.12 comes after 2.9, although as text or as
  // a decimal it would come before.
  EXPECT_GT(level, utils::CorvaneVersion(2, 9));
  EXPECT_LT(level, utils::CorvaneVersion(2, 15));
  EXPECT_TRUE(CorvLanguageLevelService(utils::CorvaneVersion(2, 5)) == CorvLanguageLevelService(utils::CorvaneVersion::apply("2.5")));
  // The minor part is a whole number: 2.50 is minor version fifty and not 2.5 with a zero added.
  EXPECT_FALSE(CorvLanguageLevelService(utils::CorvaneVersion(2, 5)) == CorvLanguageLevelService(utils::CorvaneVersion::apply("2.50")));
  EXPECT_EQ(CorvLanguageLevelService(utils::CorvaneVersion(2, 5)).toString(), "CorvLanguageLevelService(2.5)");
}

TEST(NotificationServiceTest, LogsAtInfoLevelThroughTheDefaultLogger) {
  std::vector<std::string> lines;
  // The sink is shared by the whole process and this one refers to a local vector. It has to be
  // replaced before the test returns, or a later log call would write to a destroyed object.
  // setSink returns the sink it replaces, which makes that possible.
  auto previous = core::Logger::setSink([&](const core::LogRecord& r) {
    lines.push_back(std::string(core::levelName(r.level)) + " " + std::string(r.logger) + " " + std::string(r.message));
  });
  LoggingNotificationService::instance()->notify("notice");
  // Comes before the assertions, because a failing ASSERT returns at once and would skip the
  // restoring.
  core::Logger::setSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "INFO org.pelko.corv.v2.model.service.DefaultLoggingService$ notice");
}

TEST(NotificationServiceTest, OverALogLogsThereAlone) {
  std::vector<std::string> lines;
  // Collects whatever reaches the default logger; that the list stays empty shows that the notice
  // did not go there as well.
  auto previous = core::Logger::setSink([&](const core::LogRecord& r) { lines.push_back(std::string(r.message)); });
  // Shared between the test and the logging service, so the entries can still be read once the
  // temporary service below is gone.
  auto entries = std::make_shared<InMemoryLoggingService::Entries>();
  makeRef<LoggingNotificationService>(makeRef<InMemoryLoggingService>(entries))->notify("notice");
  core::Logger::setSink(previous);
  EXPECT_TRUE(lines.empty());
  // Ends the test before front() would be called on an empty list.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().toString(), "INFO: notice");
}

}  // namespace
}  // namespace corvane::model
