#include "support/TestRuntimeTypes.h"

#include <mutex>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "platform/math/MathErrors.h"

namespace corvane::testing {

using namespace model;

namespace {

[[noreturn]] void refuse(const ValueRef& value, TypeKind target, const parser::LocationCapable& location,
                         EvaluationContext& ctx) {
  throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx),
                                                      RuntimeTypes::ref(target), value, std::nullopt, ctx);
}

bool hasKind(const Value& value, TypeKind kind, EvaluationContext& ctx) {
  return value.valueType(ctx)->baseType(ctx).get() == &RuntimeTypes::get(kind);
}

class TestCoercer final : public ValueCoercer {
 public:
  explicit TestCoercer(TypeKind target) : target_(target) {}

  ValueRef coerce(const ValueRef& value, const SchemaRef&, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override {
    const Content content = value->evaluate(ctx);
    switch (target_) {
      case TypeKind::String:
        if (content.is<Number>() || content.is<bool>()) return StringValue::fromUtf8(content.toString());
        if (const auto* name = content.getIf<QualifiedName>()) return StringValue::apply(name->name());
        break;
      case TypeKind::Number:
        if (const auto* text = content.getIf<TextRef>()) {
          try {
            return NumberValue::apply(Number::parse((*text)->text()));
          } catch (const platform::NumberFormatError&) {
            throw core::InvalidNumberException(location.location(), (*text)->toUtf8());
          }
        }
        break;
      case TypeKind::Boolean:
        if (const auto* text = content.getIf<TextRef>()) {
          if ((*text)->text() == u"true") return BooleanValue::apply(true);
          if ((*text)->text() == u"false") return BooleanValue::apply(false);
          throw core::InvalidBooleanException(location.location(), value->valueType(ctx), (*text)->toUtf8());
        }
        break;
      case TypeKind::Key:
        if (const auto* text = content.getIf<TextRef>()) return makeRef<const DefaultKeyValue>(QualifiedName((*text)->text()));
        if (const auto* name = content.getIf<QualifiedName>()) return makeRef<const DefaultKeyValue>(*name);
        break;
      case TypeKind::Name:
        if (const auto* text = content.getIf<TextRef>()) return makeRef<const NameValue>(QualifiedName((*text)->text()));
        if (const auto* name = content.getIf<QualifiedName>()) return makeRef<const NameValue>(*name);
        break;
      case TypeKind::Null:
        if (content.isAbsent()) return NullValue::instance();
        break;
      default:
        break;
    }
    refuse(value, target_, location, ctx);
  }

 private:
  TypeKind target_;
};

}  // namespace

bool TestType::accepts(const Value& value, EvaluationContext& ctx) const {
  if (kind_ == TypeKind::Null) return value.evaluate(ctx).isAbsent();
  if (kind_ == TypeKind::Any) return true;
  return hasKind(value, kind_, ctx);
}

ValueCoercerRef TestType::coercer(EvaluationContext&) const { return makeRef<const TestCoercer>(kind_); }

void installTestRuntimeTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::pair<TypeKind, const char*> names[] = {
        {TypeKind::Null, "Null"},
        {TypeKind::Boolean, "Boolean"},
        {TypeKind::String, "String"},
        {TypeKind::Number, "Number"},
        {TypeKind::Array, "Array"},
        {TypeKind::Object, "Object"},
        {TypeKind::Binary, "Binary"},
        {TypeKind::Range, "Range"},
        {TypeKind::Key, "Key"},
        {TypeKind::Name, "Name"},
        {TypeKind::KeyValuePair, "KeyValuePair"},
        {TypeKind::NameValuePair, "NameValuePair"},
        {TypeKind::Attributes, "Attributes"},
        {TypeKind::Namespace, "Namespace"},
        {TypeKind::DateTime, "DateTime"},
        {TypeKind::LocalDateTime, "LocalDateTime"},
        {TypeKind::LocalDate, "Date"},
        {TypeKind::LocalTime, "LocalTime"},
        {TypeKind::Time, "Time"},
        {TypeKind::TimeZone, "TimeZone"},
        {TypeKind::Period, "Period"},
        {TypeKind::Type, "Type"},
        {TypeKind::Schema, "Schema"},
        {TypeKind::SchemaProperty, "SchemaProperty"},
        {TypeKind::Regex, "Regex"},
        {TypeKind::Uri, "Uri"},
        {TypeKind::Function, "Function"},
        {TypeKind::Any, "Any"},
    };
    for (const auto& [kind, name] : names) RuntimeTypes::install(kind, makeRef<const TestType>(kind, name));
  });
}

}  // namespace corvane::testing
