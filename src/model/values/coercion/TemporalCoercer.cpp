#include "model/values/coercion/TemporalCoercer.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

namespace {

std::string upperCase(std::u16string_view text) {
  icu::UnicodeString unicode(false, text.data(), static_cast<std::int32_t>(text.size()));
  icu::UnicodeString upper(unicode);
  upper.toUpper(icu::Locale::getRoot());
  return core::toUtf8(std::u16string_view(upper.getBuffer(), static_cast<std::size_t>(upper.length())));
}

}  // namespace

platform::DateTimeFormatter TemporalCoercion::formatter(std::u16string_view format,
                                                        const std::optional<std::u16string>& locale,
                                                        const std::optional<std::u16string>& mode,
                                                        const parser::LocationCapable& location) {
  const platform::TimeLocale timeLocale =
      locale ? platform::TimeLocale::forLanguageTag(core::toUtf8(*locale)) : platform::TimeLocale::neutral();
  platform::DateTimeFormatter formatter = platform::DateTimeFormatter::ofPattern(format, timeLocale);
  if (!mode) return formatter;
  const std::optional<platform::ResolverStyle> style = platform::resolverStyleNamed(upperCase(*mode));
  if (!style) {
    throw core::InvalidUnitException(location.location(), core::toUtf8(*mode), {"LENIENT", "SMART", "STRICT"});
  }
  return formatter.withResolverStyle(*style);
}

core::UnsupportedTypeCoercionException TemporalCoercion::refuseText(std::u16string_view text, TypeKind target,
                                                                    std::optional<std::string> cause,
                                                                    const parser::LocationCapable& location) {
  return core::UnsupportedTypeCoercionException(
      location.location(), RuntimeTypes::ref(TypeKind::String), RuntimeTypes::ref(target),
      [shown = core::toUtf8(text)] { return shown; }, std::move(cause));
}

core::UnsupportedTypeCoercionException TemporalCoercion::refuseValue(const ValueRef& value, TypeKind target,
                                                                     const SchemaRef& schema,
                                                                     const parser::LocationCapable& location,
                                                                     EvaluationContext& ctx) {
  return core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx),
                                                       RuntimeTypes::get(target).withSchema(schema), value,
                                                       std::nullopt, ctx);
}

const std::u16string& TemporalCoercion::textOf(const Content& content) { return content.as<TextRef>()->text(); }

}  // namespace corvane::model
