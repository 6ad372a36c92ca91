#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/Value.h"
#include "model/values/coercion/CoercionSupport.h"
#include "model/values/coercion/ValueCoercer.h"
#include "platform/time/DateTimeFormatter.h"

namespace corvane::model {

// The steps the temporal coercers share, apart from the kind they build.
struct TemporalCoercion {
  // A new case-insensitive formatter for the pattern under the locale (a language tag; the
  // neutral locale when absent), with the resolver style the mode names (SMART when absent).
  // An invalid pattern throws DateTimePatternError; a mode that is not "STRICT", "SMART" or
  // "LENIENT" in any case then throws InvalidUnitException at the location.
  static platform::DateTimeFormatter formatter(std::u16string_view format, const std::optional<std::u16string>& locale,
                                               const std::optional<std::u16string>& mode,
                                               const parser::LocationCapable& location);

  // The refusal of a text: source String, the target as given, the text itself shown as the
  // value, with or without a cause.
  static core::UnsupportedTypeCoercionException refuseText(std::u16string_view text, TypeKind target,
                                                           std::optional<std::string> cause,
                                                           const parser::LocationCapable& location);

  // The refusal of a value of a kind the coercer does not convert: the value's type, the target
  // (with the schema attached when given), the value rendered by the error factory.
  static core::UnsupportedTypeCoercionException refuseValue(const ValueRef& value, TypeKind target,
                                                            const SchemaRef& schema,
                                                            const parser::LocationCapable& location,
                                                            EvaluationContext& ctx);

  // The text of a String value's content (kept alive by the content).
  static const std::u16string& textOf(const Content& content);

  // Whether the plain type of the kind accepts the value (the value is not evaluated).
  static bool accepts(TypeKind kind, const Value& value, EvaluationContext& ctx) {
    return RuntimeTypes::get(kind).accepts(value, ctx);
  }
};

// A coercer that reads text with the target schema's `format` (under `locale` and `mode`), or
// without `format` through its own chain of standard ISO forms. T is the temporal kind built.
template <class T>
class TemporalCoercer : public ConvertingCoercer {
 public:
  using Query = std::function<T(const platform::ParsedTemporal&)>;

  // The runtime type the coercer builds; the target its text errors name.
  virtual TypeKind targetType() const = 0;
  // The query applied to the fields a pattern parse of the text found.
  virtual Query query(std::u16string_view text) const = 0;
  // The value of the first standard form that reads the text; absent when none does.
  virtual std::optional<T> fallbackStringCoercion(std::u16string_view text) const = 0;

  // With a `format` in the schema, the pattern parse (reading `locale`, then `mode`); else the
  // chain of standard forms, whose refusal names the text without a cause.
  std::optional<T> stringCoercion(std::u16string_view text, const parser::LocationCapable& location,
                                  const SchemaRef& schema, EvaluationContext& ctx, Refusal refusal) const {
    std::optional<std::u16string> format;
    if (schema) format = schema->format(ctx);
    if (!format) {
      if (std::optional<T> read = fallbackStringCoercion(text)) return read;
      return refused(refusal, [&] { throw TemporalCoercion::refuseText(text, targetType(), std::nullopt, location); });
    }
    std::optional<std::u16string> locale = schema->locale(ctx);
    std::optional<std::u16string> mode = schema->mode(ctx);
    return parseTemporal(text, *format, locale, mode, query(text), location, ctx);
  }

  // Parses the whole text with the pattern and applies the query. Any failure of the date and
  // time layer (text not matching, fields that give no value of the kind, an invalid pattern, a
  // date out of range) is refused as a coercion of the text with the failure as the cause.
  T parseTemporal(std::u16string_view text, std::u16string_view format, const std::optional<std::u16string>& locale,
                  const std::optional<std::u16string>& mode, const Query& query,
                  const parser::LocationCapable& location, EvaluationContext&) const {
    try {
      const platform::DateTimeFormatter formatter = TemporalCoercion::formatter(format, locale, mode, location);
      return formatter.parse(text, query);
    } catch (const platform::DateTimeError& e) {
      throw TemporalCoercion::refuseText(text, targetType(), causeOf(e), location);
    } catch (const std::invalid_argument& e) {
      throw TemporalCoercion::refuseText(text, targetType(), causeOf(e), location);
    }
  }

 protected:
  // A kind of value the coercer converts by taking parts of its content.
  struct Source {
    TypeKind kind;
    T (*convert)(const Content& content);
  };

  // The first source whose kind accepts the value converts its content; else a String is read
  // by stringCoercion; any other value is refused, naming the target with the schema. The result
  // is a new value of the kind with the location and the schema.
  template <class ValueKind, std::size_t N>
  std::optional<ValueRef> fromSources(const ValueRef& value, const SchemaRef& schema,
                                      const parser::LocationCapable& location, EvaluationContext& ctx,
                                      Refusal refusal, const Source (&sources)[N]) const {
    std::optional<T> result;
    for (const Source& source : sources) {
      if (TemporalCoercion::accepts(source.kind, *value, ctx)) {
        result = source.convert(value->evaluate(ctx));
        break;
      }
    }
    if (!result) {
      if (!TemporalCoercion::accepts(TypeKind::String, *value, ctx)) {
        return refused(refusal,
                       [&] { throw TemporalCoercion::refuseValue(value, targetType(), schema, location, ctx); });
      }
      const Content content = value->evaluate(ctx);
      result = stringCoercion(TemporalCoercion::textOf(content), location, schema, ctx, refusal);
      if (!result) return std::nullopt;
    }
    return makeRef<const ValueKind>(*result, LocationProvider::from(location), schema);
  }

 private:
  static std::optional<std::string> causeOf(const std::exception& e) {
    std::string message = e.what();
    if (message.empty()) return std::nullopt;
    return message;
  }
};

}  // namespace corvane::model
