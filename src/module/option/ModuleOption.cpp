/*
 * Converts plain option values to the typed value an option declares, and gives options their text
 * form, equality and hash. optionValueOf reduces runtime content to a plain value; toSettingValue
 * hands a plain value to the option class's own settingValueOf, which takes the alternatives it
 * knows directly and sends the others through optionValueText. Boolean and string conversions
 * accept whatever they get, while character and integer ones throw on values they can't represent.
 * The marks are set before an option is shared; after that the only state that changes is the
 * cached description, which has its own lock.
 */
#include "module/option/ModuleOption.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

#include "core/ClassIdentity.h"
#include "core/Utf.h"
#include "core/exception/NumberFormatException.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/service/LoggingService.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "module/DataFormat.h"
#include "parser/location/CorvLocation.h"
#include "utils/StringEscapeHelper.h"
#include "utils/StringHelper.h"

namespace corvane::module {

namespace {

// Merges several lambdas into one callable by inheriting all their call operators, so std::visit
// picks the one for the alternative held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string charText(char16_t c) {
  std::string text;
  core::appendUtf8(text, std::u16string_view(&c, 1));
  return text;
}

// The name of a value's type in the language: what toString shows for the data type.
const char* typeName(model::TypeKind kind) {
  switch (kind) {
    case model::TypeKind::Boolean: return "Boolean";
    case model::TypeKind::Number: return "Number";
    default: return "String";
  }
}

}  // namespace

// Yields only absent, boolean, Number or text, so a runtime number reaches an integer option as a
// Number and not as an int32.
OptionValue optionValueOf(const model::Content& content) {
  if (content.isAbsent()) return std::monostate{};
  if (const bool* b = content.getIf<bool>()) return *b;
  if (const model::Number* n = content.getIf<model::Number>()) return *n;
  if (const model::TextRef* text = content.getIf<model::TextRef>()) return (*text)->toUtf8();
  return content.toString();
}

std::string optionValueText(const OptionValue& value) {
  // Keep one lambda for each alternative: without the char16_t one, a character would silently
  // promote to int, and 'A' would print as 65.
  return std::visit(Overloaded{[](std::monostate) { return std::string("null"); },
                               [](const std::string& text) { return text; },
                               [](bool b) { return std::string(b ? "true" : "false"); },
                               [](std::int32_t i) { return std::to_string(i); },
                               [](const model::Number& n) { return n.toString(); },
                               [](char16_t c) { return charText(c); },
                               [](const std::optional<std::string>& text) { return text ? *text : std::string("null"); }},
                    value);
}

std::string settingValueText(const SettingValue& value) {
  return std::visit(Overloaded{[](bool b) { return std::string(b ? "true" : "false"); },
                               [](const std::string& text) { return text; },
                               [](const std::optional<std::string>& text) {
                                 // Unlike optionValueText, the wrapper stays visible: an optional
                                 // holding x shows as Some(x), so it differs from the plain text
                                 // x.
                                 return text ? "Some(" + *text + ")" : std::string("None");
                               },
                               [](char16_t c) { return charText(c); },
                               [](std::int32_t i) { return std::to_string(i); }},
                    value);
}

const char* settingValueTypeName(const SettingValue& value) {
  // Indexed by the variant's alternative, so the order must match that of SettingValue; a new
  // alternative needs its name at the same position.
  static const char* const names[] = {"Boolean", "String", "Optional", "Character", "Integer"};
  return names[value.index()];
}

// ---- ModuleOption ----

ModuleOption::ModuleOption(std::string name, SettingValue defaultValue, std::string simpleDescription,
                           std::set<SettingValue> possibleValues, bool required, std::int32_t optionKind,
                           std::string descriptionUrl, model::TypeKind dataType)
    : name_(std::move(name)),
      defaultValue_(std::move(defaultValue)),
      simpleDescription_(std::move(simpleDescription)),
      possibleValues_(std::move(possibleValues)),
      required_(required),
      optionKind_(optionKind),
      descriptionUrl_(std::move(descriptionUrl)),
      dataType_(dataType) {}

model::TypeRef ModuleOption::dataType() const { return model::RuntimeTypes::ref(dataType_); }

// The text is set once and never replaced, so the returned reference stays valid after the lock is
// released, for as long as the option lives. If loading throws, nothing is cached and the next
// call tries again.
const std::string& ModuleOption::description() const {
  std::lock_guard guard(descriptionLock_);
  if (!description_) {
    description_ = descriptionUrl_.empty() ? simpleDescription_ : DataFormat::docsFromResource(descriptionUrl_);
  }
  return *description_;
}

Ref<ModuleOption> ModuleOption::markAsInternal() {
  internal_ = true;
  return Ref<ModuleOption>(this);
}

Ref<ModuleOption> ModuleOption::markAsSecurity() {
  securityKind_ = true;
  return Ref<ModuleOption>(this);
}

// Calls description(), so the first call may load the resource.
std::string ModuleOption::toString() const {
  std::string values = "Set(";
  bool first = true;
  // Goes through the virtual method, not the field: a boolean option stores an empty set but
  // prints Set(false, true).
  for (const auto& v : possibleValues()) {
    if (!first) values += ", ";
    first = false;
    values += settingValueText(v);
  }
  values += ")";
  return "ModuleOption(" + name_ + ", " + typeName(dataType_) + ", " + description() + ", " +
         settingValueText(defaultValue_) + ", " + values + ")";
}

// The data type is left out because each option class fixes it in its constructor, and equals has
// already compared the classes.
bool ModuleOption::sameFields(const ModuleOption& other) const {
  return name_ == other.name_ && defaultValue_ == other.defaultValue_ &&
         simpleDescription_ == other.simpleDescription_ && possibleValues_ == other.possibleValues_ &&
         required_ == other.required_ && optionKind_ == other.optionKind_ && descriptionUrl_ == other.descriptionUrl_;
}

// Agrees with equals: equal options hash alike. Allowed values count only by their number, and
// subclass fields such as minValue are left out, which merely allows collisions.
std::size_t ModuleOption::hash() const {
  std::size_t h = std::hash<std::string>()(name_);
  h = h * 31 + std::hash<std::string>()(settingValueText(defaultValue_));
  h = h * 31 + std::hash<std::string>()(simpleDescription_);
  h = h * 31 + possibleValues_.size();
  h = h * 31 + (required_ ? 1 : 0);
  h = h * 31 + static_cast<std::size_t>(optionKind_);
  return h * 31 + std::hash<std::string>()(descriptionUrl_);
}

bool BooleanModuleOption::equals(const ModuleOption& other) const {
  return core::sameClass<BooleanModuleOption>(other) && sameFields(other);
}

bool StringModuleOption::equals(const ModuleOption& other) const {
  return core::sameClass<StringModuleOption>(other) && sameFields(other);
}

bool OptionalStringModuleOption::equals(const ModuleOption& other) const {
  return core::sameClass<OptionalStringModuleOption>(other) && sameFields(other);
}

// ---- Conversions ----

SettingValue ModuleOption::toSettingValue(const OptionValue& value, const parser::LocationRef& location) const {
  return settingValueOf(value, location, *model::DefaultLoggingService::instance());
}

// Only the text decides for non-boolean values: "TRUE" gives true, while "yes" and the number 1
// give false.
SettingValue BooleanModuleOption::settingValueOf(const OptionValue& value, const parser::LocationRef&,
                                                 const model::LoggingService&) const {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (std::holds_alternative<std::monostate>(value)) return false;
  return utils::StringHelper::equalsIgnoreCase(optionValueText(value), "true");
}

// An absent value becomes the four-letter text "null", not an empty string.
SettingValue StringModuleOption::settingValueOf(const OptionValue& value, const parser::LocationRef&,
                                                const model::LoggingService&) const {
  return optionValueText(value);
}

SettingValue OptionalStringModuleOption::settingValueOf(const OptionValue& value, const parser::LocationRef&,
                                                        const model::LoggingService&) const {
  if (const auto* text = std::get_if<std::string>(&value)) {
    // Case matters here: "null" gives none, but "NULL" is kept as text.
    return *text == "null" ? std::optional<std::string>() : std::optional<std::string>(*text);
  }
  // An optional is passed on untouched, so one that holds the text "null" keeps it.
  if (const auto* optional = std::get_if<std::optional<std::string>>(&value)) return *optional;
  if (std::holds_alternative<std::monostate>(value)) return std::optional<std::string>();
  return std::optional<std::string>(optionValueText(value));
}

SettingValue CharModuleOption::settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                                              const model::LoggingService& log) const {
  // Always throws; the declared return type lets it stand in return statements and conditional
  // expressions.
  auto invalid = [&]() -> SettingValue {
    throw core::InvalidOptionValueException(core::orUnknown(location), name());
  };
  auto firstOf = [&](const std::u16string& text) -> SettingValue {
    SettingsValidation::validateIsChar(name(), text, log);
    if (text.empty()) return invalid();
    return text[0];
  };
  if (const auto* text = std::get_if<std::string>(&value)) {
    // Must come before the general path: without allowEmpty, "null" is ordinary text and gives 'n'
    // with a warning.
    if (allowEmpty_ && (text->empty() || *text == "null")) return u'\0';
    if (text->empty()) return invalid();
    // A lone backslash is too short to be an escape and stands for itself; a backslash followed by
    // n becomes one newline character, so no warning is logged.
    if (text->size() >= 2 && (*text)[0] == '\\') {
      // Unescaping takes a CorvLocation, so a location of another kind is replaced by the unknown
      // one.
      auto corv = parser::CorvLocationRef(core::dynCast<parser::CorvLocation>(location.get()));
      const std::u16string unescaped =
          utils::StringEscapeHelper::unescapeString(core::toUtf16(*text), u'"', corv ? corv : parser::UnknownLocation::ref());
      return firstOf(unescaped);
    }
    return firstOf(core::toUtf16(*text));
  }
  if (std::holds_alternative<std::monostate>(value)) return allowEmpty_ ? SettingValue(u'\0') : invalid();
  if (const auto* optional = std::get_if<std::optional<std::string>>(&value)) {
    if (!*optional) return allowEmpty_ ? SettingValue(u'\0') : invalid();
    // The contained text runs through the same empty, "null" and escape rules as a plain text.
    return settingValueOf(**optional, location, log);
  }
  if (const char16_t* c = std::get_if<char16_t>(&value)) return *c;
  // Booleans and numbers go by their text: 7 gives '7', while true gives 't' and a warning.
  return firstOf(core::toUtf16(optionValueText(value)));
}

bool CharModuleOption::equals(const ModuleOption& other) const {
  const auto* o = core::sameClass<CharModuleOption>(other);
  return o && sameFields(*o) && allowEmpty_ == o->allowEmpty_;
}

SettingValue IntModuleOption::settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                                             const model::LoggingService&) const {
  std::int32_t result;
  if (const std::int32_t* i = std::get_if<std::int32_t>(&value)) {
    result = *i;
  } else if (const model::Number* n = std::get_if<model::Number>(&value)) {
    result = n->toInt();
  } else {
    const std::string text = optionValueText(value);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const bool plus = begin != end && *begin == '+';  // from_chars takes a minus only
    if (plus) ++begin;
    // Once the plus is skipped, from_chars would read "+-5" as -5, so a second sign is refused
    // here, as are an empty text and a sign alone.
    if (begin == end || *begin == '+' || (*begin == '-' && (plus || begin + 1 == end))) {
      throw core::NumberFormatException(text);
    }
    const auto [rest, error] = std::from_chars(begin, end, result);
    // Requiring the whole text to be consumed rejects "12a"; 2147483648 fails as out of range. The
    // exception carries the text with its plus sign.
    if (error != std::errc() || rest != end) throw core::NumberFormatException(text);
  }
  // Both bounds are inclusive and apply to every source of the number: with 1 and 10, 0 and 11
  // throw while 1 and 10 pass. A missing bound doesn't limit.
  if (minValue_ && result < *minValue_) {
    throw core::InvalidNumberRangeException(core::orUnknown(location), result, minValue_, maxValue_);
  }
  if (maxValue_ && result > *maxValue_) {
    throw core::InvalidNumberRangeException(core::orUnknown(location), result, minValue_, maxValue_);
  }
  return result;
}

bool IntModuleOption::equals(const ModuleOption& other) const {
  const auto* o = core::sameClass<IntModuleOption>(other);
  return o && sameFields(*o) && minValue_ == o->minValue_ && maxValue_ == o->maxValue_;
}

void SettingsValidation::validateIsChar(const std::string& optionName, const std::u16string& text,
                                        const model::LoggingService& log) {
  // Empty text passes silently; the caller rejects it afterwards.
  if (text.size() < 2) return;
  const std::string shown = core::toUtf8(text);
  log.logWarn("Option `" + optionName + "=" + shown + "` expects a value of length `1` but got `" + shown +
              "`. Only the first character is going to be used and the rest is going to be ignored.");
}

}  // namespace corvane::module
