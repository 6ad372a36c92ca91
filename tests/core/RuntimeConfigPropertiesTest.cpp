/*
 * Checks how RuntimeConfigProperties turns string properties into typed settings, and above all
 * when each value becomes fixed. The first accessor call creates the singleton, which reads the
 * char buffer size at once; the other values exercised here are read on first use and then kept.
 * Each test therefore sets its properties through ScopedProperty before the first read, and resets
 * the singleton wherever it needs a second fresh read. Failures must surface as exceptions and
 * leave nothing stored.
 */
#include "core/RuntimeConfigProperties.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "core/exception/NumberFormatException.h"
#include "support/ScopedProperty.h"

namespace corvane::core {
namespace {

using testing::ScopedProperty;

// Every test starts and ends with a fresh singleton, so that lazily fixed values do not leak
// between tests.
class RuntimeConfigPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override { RuntimeConfigProperties::resetForTesting(); }
  void TearDown() override { RuntimeConfigProperties::resetForTesting(); }
};

TEST_F(RuntimeConfigPropertiesTest, DefaultsWithoutProperties) {
  EXPECT_EQ(RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH(), 80);
  EXPECT_EQ(RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY(), 300);
  EXPECT_EQ(RuntimeConfigProperties::CHAR_BUFFER_SIZE(), 4096);
  EXPECT_EQ(RuntimeConfigProperties::INITIAL_BUFFER_SIZE(), 8192);
  EXPECT_FALSE(RuntimeConfigProperties::FILL_STACKTRACE());
  EXPECT_FALSE(RuntimeConfigProperties::TRACK_CURSOR_CLOSE());
  EXPECT_EQ(RuntimeConfigProperties::CACHE_SERVICE_NAME(), "");
  EXPECT_FALSE(RuntimeConfigProperties::SUPPORT_DTD_DEFAULT_VALUE());
  EXPECT_EQ(RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE(), parser::MimeType::OCTET_STREAM());
}

// The buffer size defaults to twice the char buffer size: 1000 gives 2000, just as the built-in
// 4096 gives 8192.
TEST_F(RuntimeConfigPropertiesTest, BufferSizeDefaultFollowsCharBufferSizeAtCreation) {
  ScopedProperty chars("com.ostrandel.cv.charbuffersize", "1000");
  EXPECT_EQ(RuntimeConfigProperties::INITIAL_BUFFER_SIZE(), 2000);
  EXPECT_EQ(RuntimeConfigProperties::CHAR_BUFFER_SIZE(), 1000);
  // Fixed at creation: a later change of the property reaches neither value.
  ScopedProperty changed("com.ostrandel.cv.charbuffersize", "10");
  EXPECT_EQ(RuntimeConfigProperties::CHAR_BUFFER_SIZE(), 1000);
  EXPECT_EQ(RuntimeConfigProperties::instance().bufferSize.defaultValue(), 2000);
}

TEST_F(RuntimeConfigPropertiesTest, LazyValuesAreFixedAtFirstReadWhileSettingsStayLive) {
  // A leading plus sign is accepted, so "+5" reads as 5.
  ScopedProperty length("com.ostrandel.cv.error_value_length", "+5");
  EXPECT_EQ(RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH(), 5);
  ScopedProperty changed("com.ostrandel.cv.error_value_length", "120");
  EXPECT_EQ(RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH(), 5);
  // Reading through the setting itself bypasses the stored value and sees the current property,
  // 120, while the accessor stays at 5.
  EXPECT_EQ(RuntimeConfigProperties::instance().errorValueLength.getValue(IntegerSettingConverter::instance), 120);
}

TEST_F(RuntimeConfigPropertiesTest, FailedReadStoresNothingAndIsRetried) {
  {
    // One more than INT32_MAX, so the text is a well-formed number that does not fit the setting.
    ScopedProperty bad("com.ostrandel.cv.cpu_limit_check_frequency", "2147483648");
    EXPECT_THROW(RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY(), NumberFormatException);
  }
  // The bad property ended with the block; getting the default now shows that the failed read did
  // not fix a value.
  EXPECT_EQ(RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY(), 300);
}

TEST_F(RuntimeConfigPropertiesTest, MalformedCharBufferSizeFailsTheFirstUser) {
  {
    ScopedProperty bad("com.ostrandel.cv.charbuffersize", "0x10");
    // This flag has nothing to do with buffers; it fails because creating the singleton parses the
    // char buffer size first. The same call succeeds below, so a failed creation must leave the
    // next caller free to try again.
    EXPECT_THROW(RuntimeConfigProperties::FILL_STACKTRACE(), NumberFormatException);
  }
  EXPECT_FALSE(RuntimeConfigProperties::FILL_STACKTRACE());
}

// The engine-wide whole numbers take their range and refuse any other text by name; the doubled
// default of the buffer size stays in the buffer size's range.
TEST_F(RuntimeConfigPropertiesTest, WholeNumbersTakeTheirRangeAndRefuseTheRestByName) {
  const struct {
    const char* key;
    // The bounds are 64-bit so that they compare directly with parsed texts that lie outside the
    // 32-bit range.
    std::int64_t minimum;
    std::int64_t maximum;
    std::int32_t (*read)();
  } members[] = {
      {"error_value_length", 4, INT32_MAX, &RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH},
      {"cpu_limit_check_frequency", 1, INT32_MAX, &RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY},
      {"charbuffersize", 4, INT32_MAX / 4, &RuntimeConfigProperties::CHAR_BUFFER_SIZE},
      {"buffersize", 8, INT32_MAX / 2, &RuntimeConfigProperties::INITIAL_BUFFER_SIZE},
  };
  // The texts sit around the limits: 1 is in range only for the CPU check frequency, 7 and 8
  // straddle the buffer size's minimum, and 2147483647 is too large for both buffer settings.
  const char* const texts[] = {"0", "1", "-1", "7", "8", "2147483647", "2147483648", "-2147483648",
                               "9223372036854775807", "abc", ""};
  for (const auto& member : members) {
    const std::string key = std::string("com.ostrandel.cv.") + member.key;
    for (const std::string text : texts) {
      SCOPED_TRACE(key + "=" + text);
      // An accepted text would stay fixed for the following ones, so each text needs a new
      // singleton.
      RuntimeConfigProperties::resetForTesting();
      ScopedProperty property(key, text);
      std::int64_t number = 0;
      // The expected outcome is worked out independently of the converter. 9223372036854775807
      // still parses into 64 bits and is then refused by the range check, whereas "abc" and the
      // empty text yield no number.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (!text.empty() && error == std::errc() && end == text.data() + text.size() && number >= member.minimum &&
          number <= member.maximum) {
        EXPECT_EQ(member.read(), number);
        continue;
      }
      try {
        member.read();
        ADD_FAILURE() << "taken";
      } catch (const NumberFormatException& e) {
        // The message carries the full key, both bounds and the raw text in quotes, so an empty
        // property shows up as "".
        EXPECT_EQ(std::string(e.what()), "Setting '" + key + "' must be a whole number from " +
                                             std::to_string(member.minimum) + " to " + std::to_string(member.maximum) +
                                             ", not \"" + text + "\"");
      }
    }
  }
  RuntimeConfigProperties::resetForTesting();
  // The largest char buffer size, INT32_MAX / 4, doubles to 1073741822, one below the buffer
  // size's own maximum of 1073741823. At the other end, the minimum of 4 doubles to exactly 8.
  ScopedProperty top("com.ostrandel.cv.charbuffersize", "536870911");
  EXPECT_EQ(RuntimeConfigProperties::INITIAL_BUFFER_SIZE(), 1073741822);
}

TEST_F(RuntimeConfigPropertiesTest, TrackCursorCloseHonoursTheLegacyName) {
  // The default is false, so a true result has to come from this key, which lacks the prefix the
  // other settings use.
  ScopedProperty legacy("pelko.track.cursorProvider.close", "true");
  EXPECT_TRUE(RuntimeConfigProperties::TRACK_CURSOR_CLOSE());
}

TEST_F(RuntimeConfigPropertiesTest, MultipartDefaultContentTypeIsParsed) {
  {
    ScopedProperty type("com.ostrandel.cv.multipart.defaultContentType", "text/plain; charset=UTF-8");
    const auto& mime = RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE();
    // The text is rebuilt from the parsed type, which drops the space after the semicolon.
    EXPECT_EQ(mime.toString(), "text/plain;charset=UTF-8");
  }
  RuntimeConfigProperties::resetForTesting();
  ScopedProperty type("com.ostrandel.cv.multipart.defaultContentType", "plain");
  // The second attempt shows that a failed parse is not remembered as a value: it throws the same
  // message again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE();
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Expected MimeType, found: plain");
    }
  }
}

}  // namespace
}  // namespace corvane::core
