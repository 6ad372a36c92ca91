/*
 * Turns named texts into typed settings. A typed read goes through propValue, which finds the text
 * under the source's prefix, and then through the strict readers parseBooleanText and
 * parseLongText. An absent text stays an empty optional on the way up, and only the overloads with
 * a default replace it; a malformed number throws instead of falling back to the default. A
 * composite source asks its primary first and its fallback second, and converts the text it gets
 * by the same rules.
 */
#include "model/service/RuntimeSettings.h"

#include <cstring>
#include <limits>

#include "core/Immortal.h"
#include "core/SystemProperties.h"
#include "core/exception/NumberFormatException.h"

namespace corvane::model {
namespace {

// Reads an optional sign and one or more decimal digits within [minimum, maximum].
std::int64_t parseDecimal(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Refuses the empty text and a sign with no digit after it.
  if (i == text.size()) throw core::NumberFormatException(std::string(text));
  // Accumulate negatively so that the minimum of the range is reachable.
  std::int64_t value = 0;
  // The limit is negative in both cases: for 32 bits it is -2147483648 after a minus sign, else
  // -2147483647. Negating the maximum fits the type, whereas negating the 64-bit minimum would
  // overflow.
  const std::int64_t limit = negative ? minimum : -maximum;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw core::NumberFormatException(std::string(text));
    const int digit = c - '0';
    // Tested before the multiplication, which therefore cannot overflow. The division rounds
    // towards zero: with limit -2147483647 and digit 8 it gives -214748363, so a value of
    // -214748364 is refused and "2147483648" throws. With digit 7 it gives -214748364, and
    // "2147483647" passes.
    if (value < (limit + digit) / 10) throw core::NumberFormatException(std::string(text));
    value = value * 10 - digit;
    if (value < limit) throw core::NumberFormatException(std::string(text));
  }
  return negative ? value : -value;
}

}  // namespace

// Folds ASCII letters only, whatever the locale. "TRUE" and "True" are true; "1", "yes" and "
// true" are false rather than errors.
bool parseBooleanText(std::string_view text) noexcept {
  if (text.size() != 4) return false;
  static constexpr char kTrue[] = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

std::int32_t parseIntText(std::string_view text) {
  return static_cast<std::int32_t>(
      parseDecimal(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t parseLongText(std::string_view text) {
  return parseDecimal(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::optional<std::string> MapPropertyTable::get(std::string_view key) const {
  std::shared_lock guard(lock_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // Copied while the shared lock is held, so a later set or remove cannot change the caller's
  // text.
  return it->second;
}

void MapPropertyTable::set(std::string_view key, std::string_view value) {
  std::unique_lock guard(lock_);
  entries_.insert_or_assign(std::string(key), std::string(value));
}

void MapPropertyTable::remove(std::string_view key) {
  std::unique_lock guard(lock_);
  auto it = entries_.find(key);
  if (it != entries_.end()) entries_.erase(it);
}

const Ref<SystemPropertyTable>& SystemPropertyTable::instance() {
  static const Ref<SystemPropertyTable> table = core::immortal(new SystemPropertyTable());
  return table;
}

std::optional<std::string> SystemPropertyTable::get(std::string_view key) const { return core::SystemProperties::get(key); }

std::string RuntimeSettings::prop(std::string_view name) {
  std::string key(FIRST_PREFIX);
  key += '.';
  key += name;
  return key;
}

// Each accessor builds its key on the first call and never frees it, so the reference stays valid
// during static teardown too.
#define CORVANE_FULL_KEY(accessor, name)                \
  const std::string& RuntimeSettings::accessor() {        \
    static const std::string* key = new std::string(prop(name)); \
    return *key;                                          \
  }
CORVANE_FULL_KEY(DUMP_FILES, "dump_files")
CORVANE_FULL_KEY(STACK_SIZE, "stacksize")
CORVANE_FULL_KEY(TELEMETRY_ENABLED, "telemetry.enabled")
CORVANE_FULL_KEY(TELEMETRY_MEMORY, "telemetry.memory")
CORVANE_FULL_KEY(WORKING_DIRECTORY_BASE, "workingdirectory.base")
CORVANE_FULL_KEY(WORKING_DIRECTORY_TRACKING, "workingdirectory.tracking")
CORVANE_FULL_KEY(WORKING_DIRECTORY_DELETE_SYNC, "workingdirectory.delete_sync")
CORVANE_FULL_KEY(WORKING_DIRECTORY_MAX_OUTPUT_BUFFER_SIZE, "workingdirectory.max_output_buffer_size")
CORVANE_FULL_KEY(WORKING_DIRECTORY_MAX_INPUT_BUFFER_SIZE, "workingdirectory.max_input_buffer_size")
CORVANE_FULL_KEY(BUFFERED_CHAR_SEQUENCE_ENABLED, "buffered_char_sequence.enabled")
#undef CORVANE_FULL_KEY

bool RuntimeSettings::booleanProp(std::string_view name, bool defaultValue) const {
  return booleanProp(name).value_or(defaultValue);
}

std::string RuntimeSettings::fullPropName(std::string_view name) const {
  const auto& prefix = parent();
  // No prefix and an empty prefix differ: without one "a" stays "a", with an empty one it becomes
  // ".a".
  if (!prefix) return std::string(name);
  std::string key;
  key.reserve(prefix->size() + 1 + name.size());
  key += *prefix;
  key += '.';
  key += name;
  return key;
}

std::optional<std::int32_t> RuntimeSettings::intProp(std::string_view name) const {
  // Read as a 64-bit number with the 32-bit range passed along, so the cast below loses nothing
  // and "3000000000" is refused with the 32-bit bounds in the message.
  const std::optional<std::int64_t> value = wholeNumberProp(name, WholeNumberRange::of<std::int32_t>());
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::int32_t RuntimeSettings::intProp(std::string_view name, std::int32_t defaultValue) const {
  return intProp(name).value_or(defaultValue);
}

std::optional<std::int64_t> RuntimeSettings::longProp(std::string_view name) const {
  return wholeNumberProp(name, WholeNumberRange::of<std::int64_t>());
}

std::int64_t RuntimeSettings::longProp(std::string_view name, std::int64_t defaultValue) const {
  return longProp(name).value_or(defaultValue);
}

std::string RuntimeSettings::stringProp(std::string_view name, std::string_view defaultValue) const {
  auto value = stringProp(name);
  return value ? std::move(*value) : std::string(defaultValue);
}

std::optional<bool> BaseFlatRuntimeSettings::booleanProp(std::string_view name) const {
  auto text = propValue(name);
  if (!text) return std::nullopt;
  // A present text other than "true" gives false, not an empty optional, so a caller's default of
  // true does not replace it.
  return parseBooleanText(*text);
}

std::optional<std::int64_t> BaseFlatRuntimeSettings::wholeNumberProp(std::string_view name, WholeNumberRange range) const {
  const std::optional<std::string> text = propValue(name);
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  try {
    // Parsed over all 64 bits first and held to the range afterwards. Malformed text and a number
    // outside the range end in the same InvalidSettingValue, which names the full key and the
    // range the caller asked for.
    value = parseLongText(*text);
  } catch (const core::NumberFormatException&) {
    throw InvalidSettingValue(fullPropName(name), *text, range);
  }
  if (value < range.minimum || value > range.maximum) throw InvalidSettingValue(fullPropName(name), *text, range);
  return value;
}

std::optional<std::string> PropertiesSettings::propValue(std::string_view name) const {
  const std::optional<std::string>& prefix = parent();
  if (!prefix) return table_->get(name);
  // The full key of a declared setting fits on the stack; a longer one takes a string.
  char key[128];
  const std::size_t length = prefix->size() + 1 + name.size();
  // A key of exactly 128 characters still fits, since the view passed on carries its length and no
  // terminator is stored.
  if (length > sizeof key) return table_->get(fullPropName(name));
  std::memcpy(key, prefix->data(), prefix->size());
  key[prefix->size()] = '.';
  std::memcpy(key + prefix->size() + 1, name.data(), name.size());
  return table_->get(std::string_view(key, length));
}

Ref<PropertiesSettings> PropertiesSettings::child(std::string_view name) const {
  // Under the prefix "a", child("b") reads its setting "c" from the key "a.b.c".
  return makeRef<PropertiesSettings>(table_, fullPropName(name));
}

std::optional<std::string> CompositeRuntimeSettings::propValue(std::string_view name) const {
  if (auto own = primary_->propValue(name)) return own;
  // Asked through stringProp because the fallback may be any RuntimeSettings, and propValue is not
  // part of that interface. It gets the bare name and applies its own prefix, so the two sources
  // may look under different keys.
  return fallback_->stringProp(name);
}

Ref<RuntimeSettings> CompositeRuntimeSettings::settings(std::string_view name) const {
  // Both layers step down together; otherwise the fallback would look up the child's names under
  // its old prefix.
  return makeRef<CompositeRuntimeSettings>(primary_->child(name), fallback_->settings(name));
}

}  // namespace corvane::model
