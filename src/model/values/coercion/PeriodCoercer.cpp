/*
 * Produces period values from values that already hold a period or duration, or from text.
 * Existing values are rewrapped with the new location and schema. Text goes first through the
 * non-throwing reader, then through the throwing one when an error has to explain itself. Both
 * readers pick the form by the same test for "T", so they must be changed together.
 */
#include "model/values/coercion/PeriodCoercer.h"

#include "core/Immortal.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/TemporalValues.h"
#include "model/values/coercion/TemporalCoercer.h"

namespace corvane::model {

const PeriodCoercer& PeriodCoercer::instance() {
  static const PeriodCoercer& coercer = *core::immortal(new const PeriodCoercer());
  return coercer;
}

std::optional<ValueRef> PeriodCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                               const parser::LocationCapable& location, EvaluationContext& ctx,
                                               Refusal refusal) const {
  // Builds the exception without throwing it; the throw stands at each use.
  const auto refuse = [&](std::optional<std::string> cause) {
    return core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx),
                                                         RuntimeTypes::ref(TypeKind::Period), value,
                                                         std::move(cause), ctx);
  };
  const LocationProvider at = LocationProvider::from(location);
  if (TemporalCoercion::accepts(TypeKind::Period, *value, ctx)) {
    // The one Period kind covers two representations, so the content is asked for a Duration first
    // and taken as a Period otherwise.
    const Content content = value->evaluate(ctx);
    if (const auto* duration = content.getIf<platform::Duration>()) {
      return makeRef<const DefaultPeriodValue>(*duration, at, schema);
    }
    return makeRef<const DefaultPeriodValue>(content.as<platform::Period>(), at, schema);
  }
  if (!TemporalCoercion::accepts(TypeKind::String, *value, ctx)) {
    return refused(refusal, [&] { throw refuse(std::nullopt); });
  }
  const Content content = value->evaluate(ctx);
  const std::u16string& text = TemporalCoercion::textOf(content);
  auto amount = tryFromString(text);
  if (!amount) {
    // A caller that wants an answer gets absent here, before any parse exception is raised.
    if (refusal == Refusal::Answer) return std::nullopt;
    // The reading again, for the parser's explanation as the cause.
    try {
      amount = fromString(text);
    } catch (const platform::DateTimeParseError& e) {
      std::string message = e.what();
      throw refuse(message.empty() ? std::nullopt : std::optional<std::string>(std::move(message)));
    }
  }
  if (const auto* duration = std::get_if<platform::Duration>(&*amount)) {
    return makeRef<const DefaultPeriodValue>(*duration, at, schema);
  }
  return makeRef<const DefaultPeriodValue>(std::get<platform::Period>(*amount), at, schema);
}

std::variant<platform::Period, platform::Duration> PeriodCoercer::fromString(std::u16string_view text) {
  // "PT1M" holds a T and is read as a duration of one minute; "P1M" has none and is a period of
  // one month.
  if (text.find(u'T') != std::u16string_view::npos) return platform::Duration::parse(text);
  return platform::Period::parse(text);
}

std::optional<std::variant<platform::Period, platform::Duration>> PeriodCoercer::tryFromString(
    std::u16string_view text) noexcept {
  // The function is noexcept, so an exception escaping from here would end the program; hence
  // tryParse in place of parse.
  if (text.find(u'T') != std::u16string_view::npos) {
    if (const std::optional<platform::Duration> duration = platform::Duration::tryParse(text)) return *duration;
    return std::nullopt;
  }
  if (const std::optional<platform::Period> period = platform::Period::tryParse(text)) return *period;
  return std::nullopt;
}

}  // namespace corvane::model
