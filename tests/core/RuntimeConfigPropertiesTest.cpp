#include "core/RuntimeConfigProperties.h"

#include <gtest/gtest.h>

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
  ScopedProperty length("com.ostrandel.cv.error_value_length", "+5");
  EXPECT_EQ(RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH(), 5);
  ScopedProperty changed("com.ostrandel.cv.error_value_length", "120");
  EXPECT_EQ(RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH(), 5);
  EXPECT_EQ(RuntimeConfigProperties::instance().errorValueLength.getValue(IntegerSettingConverter::instance), 120);
}

TEST_F(RuntimeConfigPropertiesTest, FailedReadStoresNothingAndIsRetried) {
  {
    ScopedProperty bad("com.ostrandel.cv.cpu_limit_check_frequency", "2147483648");
    EXPECT_THROW(RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY(), NumberFormatException);
  }
  EXPECT_EQ(RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY(), 300);
}

TEST_F(RuntimeConfigPropertiesTest, MalformedCharBufferSizeFailsTheFirstUser) {
  {
    ScopedProperty bad("com.ostrandel.cv.charbuffersize", "0x10");
    EXPECT_THROW(RuntimeConfigProperties::FILL_STACKTRACE(), NumberFormatException);
  }
  EXPECT_FALSE(RuntimeConfigProperties::FILL_STACKTRACE());
}

TEST_F(RuntimeConfigPropertiesTest, TrackCursorCloseHonoursTheLegacyName) {
  ScopedProperty legacy("pelko.track.cursorProvider.close", "true");
  EXPECT_TRUE(RuntimeConfigProperties::TRACK_CURSOR_CLOSE());
}

TEST_F(RuntimeConfigPropertiesTest, MultipartDefaultContentTypeIsParsed) {
  {
    ScopedProperty type("com.ostrandel.cv.multipart.defaultContentType", "text/plain; charset=UTF-8");
    const auto& mime = RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE();
    EXPECT_EQ(mime.toString(), "text/plain;charset=UTF-8");
  }
  RuntimeConfigProperties::resetForTesting();
  ScopedProperty type("com.ostrandel.cv.multipart.defaultContentType", "plain");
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
