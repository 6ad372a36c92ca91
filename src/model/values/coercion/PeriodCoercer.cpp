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
  const auto refuse = [&](std::optional<std::string> cause) {
    return core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx),
                                                         RuntimeTypes::ref(TypeKind::Period), value,
                                                         std::move(cause), ctx);
  };
  const LocationProvider at = LocationProvider::from(location);
  if (TemporalCoercion::accepts(TypeKind::Period, *value, ctx)) {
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
  try {
    const auto amount = fromString(TemporalCoercion::textOf(content));
    if (const auto* duration = std::get_if<platform::Duration>(&amount)) {
      return makeRef<const DefaultPeriodValue>(*duration, at, schema);
    }
    return makeRef<const DefaultPeriodValue>(std::get<platform::Period>(amount), at, schema);
  } catch (const platform::DateTimeParseError& e) {
    std::string message = e.what();
    throw refuse(message.empty() ? std::nullopt : std::optional<std::string>(std::move(message)));
  }
}

std::variant<platform::Period, platform::Duration> PeriodCoercer::fromString(std::u16string_view text) {
  if (text.find(u'T') != std::u16string_view::npos) return platform::Duration::parse(text);
  return platform::Period::parse(text);
}

}  // namespace corvane::model
