/*
 * Checks how settings are read from a table of text properties: full keys built from nested
 * prefixes, conversion to boolean, int and long, and defaults for missing keys. The fixture puts
 * one settings view over one table. Reads go to the table at the time of the call, so the tests
 * change the table between reads and expect the new value at once. Other tests layer one table
 * over another and read the process-wide properties.
 */
#include "model/service/RuntimeSettings.h"

#include <gtest/gtest.h>

#include "core/exception/NumberFormatException.h"
#include "core/versioning/Setting.h"
#include "support/ScopedProperty.h"

namespace corvane::model {
namespace {

// GoogleTest makes a new fixture object for each test, so every test starts with an empty table.
class RuntimeSettingsTest : public ::testing::Test {
 protected:
  Ref<MapPropertyTable> table = makeRef<MapPropertyTable>();
  // Has to stay below the table, since members are initialised in declaration order and this
  // initialiser uses it.
  Ref<PropertiesSettings> root = makeRef<PropertiesSettings>(table);
};

TEST_F(RuntimeSettingsTest, FullKeysNestUnderPrefixes) {
  EXPECT_EQ(root->fullPropName("x"), "x");
  auto a = root->settings("a");
  EXPECT_EQ(a->fullPropName("x"), "a.x");
  // Nested views append their prefixes from the outside in, each followed by a dot.
  EXPECT_EQ(a->settings("b")->fullPropName("x"), "a.b.x");
  EXPECT_EQ(a->fullPropName(""), "a.");
  auto watchdog = root->settings(RuntimeSettings::FIRST_PREFIX)->settings("cpulimit");
  EXPECT_EQ(watchdog->fullPropName("watchdog"), "com.ostrandel.cv.cpulimit.watchdog");
  EXPECT_EQ(RuntimeSettings::prop("stacksize"), "com.ostrandel.cv.stacksize");
  EXPECT_EQ(RuntimeSettings::STACK_SIZE(), "com.ostrandel.cv.stacksize");
  EXPECT_EQ(RuntimeSettings::WORKING_DIRECTORY_MAX_OUTPUT_BUFFER_SIZE(),
            "com.ostrandel.cv.workingdirectory.max_output_buffer_size");
}

TEST_F(RuntimeSettingsTest, ConversionTable) {
  struct Case {
    const char* text;
    std::optional<bool> asBoolean;
    std::optional<std::int32_t> asInt;  // nullopt: the read fails
    std::optional<std::int64_t> asLong;
  };
  // A boolean read does not fail: "TRUE" and "True" count as true, while "yes" and "1" are simply
  // false. Whole numbers take an optional sign and decimal digits; a space, a fraction, a hex
  // prefix or a lone sign makes the read throw. 2147483648 is one past the int range, so it fails
  // as an int and is read as a long.
  const Case cases[] = {
      {"true", true, std::nullopt, std::nullopt},
      {"TRUE", true, std::nullopt, std::nullopt},
      {"True", true, std::nullopt, std::nullopt},
      {"yes", false, std::nullopt, std::nullopt},
      {"1", false, 1, 1},
      {" true", false, std::nullopt, std::nullopt},
      {"", false, std::nullopt, std::nullopt},
      {"+5", false, 5, 5},
      {"-5", false, -5, -5},
      {" 5", false, std::nullopt, std::nullopt},
      {"5 ", false, std::nullopt, std::nullopt},
      {"5.0", false, std::nullopt, std::nullopt},
      {"0x10", false, std::nullopt, std::nullopt},
      {"+", false, std::nullopt, std::nullopt},
      {"2147483647", false, 2147483647, 2147483647},
      {"-2147483648", false, -2147483647 - 1, -2147483648LL},
      {"2147483648", false, std::nullopt, 2147483648LL},
      {"-9223372036854775808", false, std::nullopt, INT64_MIN},
      {"9223372036854775808", false, std::nullopt, std::nullopt},
      {"00042", false, 42, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    table->set("key", c.text);
    // With true as the default, a false result shows that the stored text was used and that text
    // such as "yes" does not bring the default back.
    EXPECT_EQ(root->booleanProp("key", true), *c.asBoolean);
    // The default 7 is not among the expected numbers, so getting it back would reveal a read that
    // missed the stored text.
    if (c.asInt) EXPECT_EQ(root->intProp("key", 7), *c.asInt);
    else EXPECT_THROW(root->intProp("key", 7), core::NumberFormatException);
    if (c.asLong) EXPECT_EQ(root->longProp("key", 7), *c.asLong);
    else EXPECT_THROW(root->longProp("key", 7), core::NumberFormatException);
    EXPECT_EQ(root->stringProp("key", "default"), c.text);
  }
  // Defaults apply once the key is gone from the table; unreadable text made the number reads
  // throw instead.
  table->remove("key");
  EXPECT_TRUE(root->booleanProp("key", true));
  EXPECT_EQ(root->intProp("key", 7), 7);
  EXPECT_EQ(root->longProp("key", 7), 7);
  EXPECT_EQ(root->stringProp("key", "default"), "default");
  EXPECT_FALSE(root->stringProp("key").has_value());
}

TEST_F(RuntimeSettingsTest, SettingsReadTheLiveTableThroughConverters) {
  // The setting holds its default and its source but no value, so this one object answers 300,
  // then 12, then throws as the table changes.
  core::SystemSetting<std::int32_t> setting(300, "frequency", "", root->settings("com.ostrandel.cv"));
  EXPECT_EQ(setting.fullName(), "com.ostrandel.cv.frequency");
  EXPECT_EQ(setting.getValue(core::IntSettingConverter::instance), 300);
  table->set("com.ostrandel.cv.frequency", "12");
  EXPECT_EQ(setting.getValue(core::IntSettingConverter::instance), 12);
  // The trailing space is not trimmed, and the exception has to report the text exactly as stored.
  table->set("com.ostrandel.cv.frequency", "12 ");
  try {
    setting.getValue(core::IntSettingConverter::instance);
    FAIL();
  } catch (const core::NumberFormatException& e) {
    EXPECT_EQ(e.text(), "12 ");
  }
  // An optional value type lets a missing key be told apart from every number.
  core::SystemSetting<std::optional<std::int32_t>> boxed(std::nullopt, "absent", "", root);
  EXPECT_FALSE(boxed.getValue(core::IntegerSettingConverter::instance).has_value());
}

TEST_F(RuntimeSettingsTest, CompositeLayersPrimaryOverFallback) {
  auto fallbackTable = makeRef<MapPropertyTable>();
  // The first argument is the primary layer and wins wherever both tables hold a key.
  auto composite = makeRef<CompositeRuntimeSettings>(root, makeRef<PropertiesSettings>(fallbackTable));
  fallbackTable->set("a.flag", "true");
  table->set("a.flag", "false");
  // The child is taken once and still follows later changes to both tables, under the prefix "a"
  // in each.
  auto child = composite->settings("a");
  EXPECT_EQ(child->fullPropName("flag"), "a.flag");
  EXPECT_FALSE(child->booleanProp("flag", true));
  table->remove("a.flag");
  // Passing false as the default shows that the true comes from the fallback table.
  EXPECT_TRUE(child->booleanProp("flag", false));
  table->set("a.text", "");
  fallbackTable->set("a.text", "fallback");
  EXPECT_EQ(child->stringProp("text", "default"), "");
  fallbackTable->set("a.count", "0x10");
  // Bad text found in the fallback throws as it would in the primary; it is not replaced by the
  // default 1.
  EXPECT_THROW(child->intProp("count", 1), core::NumberFormatException);
}

// Full keys of every length read the text stored under them, short ones and those longer than any
// declared setting's alike.
TEST_F(RuntimeSettingsTest, KeysOfAnyLengthReadTheirText) {
  // Each prefix stores its own length as the value, so a read that cut a key short or confused two
  // keys would return another number.
  for (const std::size_t prefixLength : {1, 60, 125, 126, 127, 128, 200}) {
    const std::string prefix(prefixLength, 'p');
    const Ref<RuntimeSettings> view = root->settings(prefix);
    table->set(prefix + ".name", std::to_string(prefixLength));
    EXPECT_EQ(view->intProp("name", -1), static_cast<std::int32_t>(prefixLength)) << prefixLength;
    // Checked before the nested key exists: the group must not pick up the name stored one level
    // above it.
    EXPECT_EQ(view->settings("group")->stringProp("name"), std::nullopt) << prefixLength;
    table->set(prefix + ".group.name", "nested");
    EXPECT_EQ(view->settings("group")->stringProp("name"), "nested") << prefixLength;
  }
}

TEST(SystemPropertiesSettingsTest, ReadsTheProcessTableLive) {
  SystemPropertiesSettings settings;
  EXPECT_EQ(settings, SystemPropertiesSettings());
  EXPECT_EQ(settings.toString(), "SystemPropertiesSettings()");
  {
    // The property lasts for this block, so the read after the closing brace gets the default
    // again.
    testing::ScopedProperty property("test.runtime.settings.flag", "TRUE");
    EXPECT_TRUE(settings.booleanProp("test.runtime.settings.flag", false));
    // The split between prefix and name may fall at another dot, because "test.runtime" and
    // "settings.flag" join to the same full key.
    EXPECT_TRUE(settings.settings("test.runtime")->booleanProp("settings.flag", false));
  }
  EXPECT_FALSE(settings.booleanProp("test.runtime.settings.flag", false));
}

}  // namespace
}  // namespace corvane::model
