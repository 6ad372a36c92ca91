#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "core/OnceValue.h"
#include "core/versioning/Setting.h"
#include "parser/module/MimeType.h"

namespace corvane::core {

// The engine-wide settings of the core, read from the system properties, and the values derived
// from them. Each derived value is computed on its first read, under the one lock of the
// singleton, and then fixed for the process; the settings themselves read the property again on
// every getValue.
class RuntimeConfigProperties {
 public:
  static RuntimeConfigProperties& instance();

  // "buffersize" (the memory settings read the same key): at least a writer's 8 bytes, at most a
  // size whose double (a writer's byte buffer beside its characters) is still a 32-bit size.
  static constexpr model::WholeNumberRange kBufferSizeRange{8, std::numeric_limits<std::int32_t>::max() / 2};
  // "charbuffersize": twice it is the default of "buffersize", so it takes half that range.
  static constexpr model::WholeNumberRange kCharBufferSizeRange{4, std::numeric_limits<std::int32_t>::max() / 4};

  // Drops the singleton so that the next use builds it afresh. For tests only: no other thread may
  // use the singleton meanwhile.
  static void resetForTesting();

  static std::int32_t MAX_STRING_VALUE_MESSAGE_LENGTH();
  static std::int32_t CPU_LIMIT_CHECK_FREQUENCY();
  static std::int32_t CHAR_BUFFER_SIZE();
  static std::int32_t INITIAL_BUFFER_SIZE();
  static bool FILL_STACKTRACE();
  static bool TRACK_CURSOR_CLOSE();
  static const std::string& CACHE_SERVICE_NAME();
  static bool SUPPORT_DTD_DEFAULT_VALUE();
  static const parser::MimeType& DEFAULT_MULTIPART_CONTENT_TYPE();
  // The language tag whose case rules the text functions follow (lower, upper, underscore,
  // camelize); empty for the root rules. A setting of the host, never taken from the process's
  // own locale.
  static const std::string& DEFAULT_LOCALE();

  const Ref<model::RuntimeSettings> settings;
  const SystemSetting<bool> jsonSchemaTypesToLowerCase;
  const SystemSetting<std::optional<std::int32_t>> errorValueLength;
  const SystemSetting<std::optional<std::int32_t>> cpuLimitCheckFrequency;
  const SystemSetting<std::int32_t> charBufferSize;
  const SystemSetting<std::optional<std::int32_t>> bufferSize;
  const SystemSetting<bool> fillStacktrace;
  const SystemSetting<std::int64_t> beanCacheSize;
  const SystemSetting<std::int64_t> hostMapperCacheSize;
  const SystemSetting<bool> trackCursorClose;
  const SystemSetting<bool> legacyTrackCursorClose;
  const SystemSetting<std::string> cacheServiceName;
  const SystemSetting<bool> disableHostModuleLoader;
  const SystemSetting<bool> supportDtd;
  const SystemSetting<std::string> multipartDefaultContentType;
  const SystemSetting<std::string> defaultLocale;

 private:
  RuntimeConfigProperties();
  // CHAR_BUFFER_SIZE is computed before the settings are declared: twice it is the default of
  // the input and output buffer size.
  explicit RuntimeConfigProperties(Ref<model::RuntimeSettings> settings);
  RuntimeConfigProperties(Ref<model::RuntimeSettings> settings, std::int32_t charBufferSizeValue);

  std::mutex lock_;
  OnceValue<std::int32_t> maxStringValueMessageLength_;
  OnceValue<std::int32_t> cpuLimitCheckFrequency_;
  OnceValue<std::int32_t> charBufferSize_;
  OnceValue<std::int32_t> initialBufferSize_;
  OnceValue<bool> fillStacktrace_;
  OnceValue<bool> trackCursorClose_;
  OnceValue<std::string> cacheServiceName_;
  OnceValue<bool> supportDtdDefaultValue_;
  OnceValue<parser::MimeType> defaultMultipartContentType_;
  OnceValue<std::string> defaultLocale_;
};

}  // namespace corvane::core
