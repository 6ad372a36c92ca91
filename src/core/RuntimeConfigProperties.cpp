/*
 * Builds one process-wide object that declares the engine's settings against their property keys,
 * and serves derived values through static accessors. The first call to instance() constructs it:
 * the character buffer size is read first, since the default of another setting depends on it, and
 * the settings are declared after that. Each accessor fetches the singleton and hands its
 * OnceValue a lambda that reads and converts the setting, so a property must be set before the
 * first read of its accessor to have an effect there. Accessors share lock_, while creation and
 * reset share creationLock.
 */
#include "core/RuntimeConfigProperties.h"
#include "model/values/Content.h"

#include <atomic>
#include <limits>
#include <stdexcept>

namespace corvane::core {
namespace {

// Used both by the early read in the delegating constructor and by the declaration of
// charBufferSize, so the two cannot drift to different properties.
constexpr const char* kCharBufferSizeKey = "com.ostrandel.cv.charbuffersize";
constexpr std::int32_t kCharBufferSizeDefault = 4096;
// Zero is the lowest count in the range; negative numbers lie outside it.
constexpr model::WholeNumberRange kCountRange{0, std::numeric_limits<std::int64_t>::max()};
constexpr const char* kTrackCursorCloseHelp =
    "When set to `true`, tracks the stack trace from which the {CursorProvider#close()} method is called. Use this "
    "property for troubleshooting, for example, if {CursorProvider#openCursor()} is called on a cursor that is "
    "already closed.";

// Null until the first instance() call has finished construction, and null again after
// resetForTesting.
std::atomic<RuntimeConfigProperties*> current{nullptr};
std::mutex creationLock;

}  // namespace

// Double-checked creation. The acquire load pairs with the release store below, so a thread that
// sees the pointer also sees the finished object, without taking the lock. If the constructor
// throws, current stays null and the next call tries again. The constructor runs with creationLock
// held, so nothing it calls may come back to instance().
RuntimeConfigProperties& RuntimeConfigProperties::instance() {
  if (RuntimeConfigProperties* p = current.load(std::memory_order_acquire)) return *p;
  std::lock_guard guard(creationLock);
  // Another thread may have created the object while this one waited for the lock. Relaxed is
  // enough here, because the mutex already orders this load after that thread's store.
  if (RuntimeConfigProperties* p = current.load(std::memory_order_relaxed)) return *p;
  auto* created = new RuntimeConfigProperties();
  current.store(created, std::memory_order_release);
  return *created;
}

// References returned earlier by the accessors point into the deleted object and dangle after
// this. With no singleton present, the delete acts on null and does nothing.
void RuntimeConfigProperties::resetForTesting() {
  std::lock_guard guard(creationLock);
  delete current.exchange(nullptr, std::memory_order_acq_rel);
}

RuntimeConfigProperties::RuntimeConfigProperties() : RuntimeConfigProperties(makeRef<model::SystemPropertiesSettings>()) {}

// Reads the character buffer size ahead of the member initialisers, falling back to 4096 when
// there is no value. The reference s is copied and not moved, because the same argument list also
// reads through it and the order of evaluation is unspecified. The cast to 32 bits relies on
// kCharBufferSizeRange, whose top is 536870911.
RuntimeConfigProperties::RuntimeConfigProperties(Ref<model::RuntimeSettings> s)
    : RuntimeConfigProperties(s, static_cast<std::int32_t>(s->wholeNumberProp(kCharBufferSizeKey, kCharBufferSizeRange)
                                                                .value_or(kCharBufferSizeDefault))) {}

// In these initialisers settings means the member, which is declared first in the class and so is
// set before the others use it; s must not be used after the move. Doubling cannot overflow or
// leave kBufferSizeRange: the smallest value, 4, gives 8, and the largest, 536870911, gives
// 1073741822, just under the limit of 1073741823.
RuntimeConfigProperties::RuntimeConfigProperties(Ref<model::RuntimeSettings> s, std::int32_t charBufferSizeValue)
    : settings(std::move(s)),
      jsonSchemaTypesToLowerCase(false, "com.ostrandel.cv.jsonschema.types_to_lower_case",
                                 "If True the types will be generated in lower case", settings),
      errorValueLength(80, "com.ostrandel.cv.error_value_length",
                       "Sets the maximum length of exception messages to display to the user. The message is "
                       "truncated to the maximum length. This setting is useful for avoiding long exception messages.",
                       settings, {4, std::numeric_limits<std::int32_t>::max()}),
      cpuLimitCheckFrequency(300, "com.ostrandel.cv.cpu_limit_check_frequency",
                             "Sets the frequency to check for CPU limits every x iterations. This setting is useful "
                             "for avoiding CPU penalty performance when settings timeout for scripts executions.",
                             settings, {1, std::numeric_limits<std::int32_t>::max()}),
      charBufferSize(kCharBufferSizeDefault, kCharBufferSizeKey,
                     "Determines the size (in bytes) of the buffer used by the writer.", settings, kCharBufferSizeRange),
      bufferSize(2 * charBufferSizeValue,
                 "com.ostrandel.cv.buffersize",
                 "Sets the size (in bytes) of in-memory input and output buffers that Corvane uses to retain "
                 "processed inputs and outputs.",
                 settings, kBufferSizeRange),
      fillStacktrace(false, "com.ostrandel.cv.fill_stacktrace", "Internal usage: Add stack traces to exception",
                     settings),
      beanCacheSize(1000, "com.ostrandel.cv.bean.cache.size", "", settings, kCountRange),
      hostMapperCacheSize(1000, "com.ostrandel.cv.host.mapper.cache.size", "", settings, kCountRange),
      trackCursorClose(false, "com.ostrandel.cv.track.cursor.close", kTrackCursorCloseHelp, settings),
      legacyTrackCursorClose(false, "pelko.track.cursorProvider.close", kTrackCursorCloseHelp, settings),
      cacheServiceName("", "com.ostrandel.cv.cache.service.name", "The name of the cache implementation to be used",
                       settings),
      disableHostModuleLoader(false, "com.ostrandel.cv.disable.host_module_loader", "", settings),
      supportDtd(false, "com.ostrandel.cv.xml.supportDTD",
                 "Controls whether DTD handling is enabled or disabled. When this property is set to `false`, Corvane "
                 "skips processing of both internal and external subsets.",
                 settings),
      multipartDefaultContentType("application/octet-stream", "com.ostrandel.cv.multipart.defaultContentType",
                                  "Sets the default Content-Type to use on parts of the `multipart/*` format when a "
                                  "`Content-Type` is not specified.",
                                  settings),
      defaultLocale("", "com.ostrandel.cv.defaultLocale",
                    "Sets the language (a language tag such as `tr`) whose case rules `lower`, `upper`, `underscore` "
                    "and `camelize` follow. Only Turkish, Azerbaijani and Lithuanian change the rules; when unset, "
                    "the root rules apply.",
                    settings) {
  // The read that gave the doubled default above also fixes CHAR_BUFFER_SIZE.
  charBufferSize_.get(lock_, [charBufferSizeValue] { return charBufferSizeValue; });
}

// Takes its value from errorValueLength, 80 by default. The lambda runs under lock_, which is not
// recursive, so it must read settings through getValue and never call another accessor. This holds
// for the accessors below too.
std::int32_t RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH() {
  auto& p = instance();
  return p.maxStringValueMessageLength_.get(p.lock_, [&] {
    // The converter gives an optional; value() throws std::bad_optional_access if it is empty.
    return p.errorValueLength.getValue(IntegerSettingConverter::instance).value();
  });
}

std::int32_t RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY() {
  auto& p = instance();
  return p.cpuLimitCheckFrequency_.get(p.lock_, [&] {
    return p.cpuLimitCheckFrequency.getValue(IntegerSettingConverter::instance).value();
  });
}

// The constructor has already fixed this value, so it agrees with the doubled default of
// bufferSize even if the property changes in between.
std::int32_t RuntimeConfigProperties::CHAR_BUFFER_SIZE() {
  auto& p = instance();
  return p.charBufferSize_.get(p.lock_, [&] { return p.charBufferSize.getValue(IntSettingConverter::instance); });
}

// With neither key set this gives 2 * 4096 = 8192; with only the character buffer size set, to
// 1000, it gives 2000.
std::int32_t RuntimeConfigProperties::INITIAL_BUFFER_SIZE() {
  auto& p = instance();
  return p.initialBufferSize_.get(p.lock_, [&] { return p.bufferSize.getValue(IntegerSettingConverter::instance).value(); });
}

bool RuntimeConfigProperties::FILL_STACKTRACE() {
  auto& p = instance();
  return p.fillStacktrace_.get(p.lock_, [&] { return p.fillStacktrace.getValue(BooleanSettingConverter::instance); });
}

// True when either key is true. Setting the newer key to false does not override a legacy key that
// is true.
bool RuntimeConfigProperties::TRACK_CURSOR_CLOSE() {
  auto& p = instance();
  return p.trackCursorClose_.get(p.lock_, [&] {
    return p.trackCursorClose.getValue(BooleanSettingConverter::instance) ||
           p.legacyTrackCursorClose.getValue(BooleanSettingConverter::instance);
  });
}

// The reference points into the singleton, so it stays valid until resetForTesting.
const std::string& RuntimeConfigProperties::CACHE_SERVICE_NAME() {
  auto& p = instance();
  return p.cacheServiceName_.get(p.lock_, [&] { return p.cacheServiceName.getValue(StringSettingConverter::instance); });
}

// Later changes to the property show in supportDtd.getValue but not here.
bool RuntimeConfigProperties::SUPPORT_DTD_DEFAULT_VALUE() {
  auto& p = instance();
  return p.supportDtdDefaultValue_.get(p.lock_, [&] { return p.supportDtd.getValue(BooleanSettingConverter::instance); });
}

// Text that does not parse is reported when this value is first asked for, not when the singleton
// is built.
const parser::MimeType& RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE() {
  auto& p = instance();
  return p.defaultMultipartContentType_.get(p.lock_, [&] {
    const std::string text = p.multipartDefaultContentType.getValue(StringSettingConverter::instance);
    try {
      return parser::MimeType::fromSimpleString(text);
    } catch (const parser::InvalidMimeTypeExpression&) {
      // Replaces the parser's exception with one that quotes the configured text; other exceptions
      // pass through unchanged.
      throw std::invalid_argument("Expected MimeType, found: " + text);
    }
  });
}

const std::string& RuntimeConfigProperties::DEFAULT_LOCALE() {
  auto& p = instance();
  return p.defaultLocale_.get(p.lock_, [&] { return p.defaultLocale.getValue(StringSettingConverter::instance); });
}

}  // namespace corvane::core
