#include "support/TestRuntimeTypes.h"

#include <mutex>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/types/ExtendedType.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/TypeCoercers.h"
#include "model/values/BooleanValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "platform/math/MathErrors.h"

namespace corvane::testing {

using namespace model;

namespace {

class TestCoercer final : public ValueCoercer {
 public:
  TestCoercer(CoercerKind kind, TypeRef target) : kind_(kind), target_(std::move(target)) {}

  ValueRef coerce(const ValueRef& value, const SchemaRef&, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override {
    const Content content = value->evaluate(ctx);
    switch (kind_) {
      case CoercerKind::String:
        if (content.is<Number>() || content.is<bool>()) return StringValue::fromUtf8(content.toString());
        if (const auto* name = content.getIf<QualifiedName>()) return StringValue::apply(name->name());
        break;
      case CoercerKind::Number:
        if (const auto* text = content.getIf<TextRef>()) {
          try {
            return NumberValue::apply(Number::parse((*text)->text()));
          } catch (const platform::NumberFormatError&) {
            throw core::InvalidNumberException(location.location(), (*text)->toUtf8());
          }
        }
        break;
      case CoercerKind::Boolean:
        if (const auto* text = content.getIf<TextRef>()) {
          if ((*text)->text() == u"true") return BooleanValue::apply(true);
          if ((*text)->text() == u"false") return BooleanValue::apply(false);
          throw core::InvalidBooleanException(location.location(), value->valueType(ctx), (*text)->toUtf8());
        }
        break;
      case CoercerKind::Key:
        if (const auto* text = content.getIf<TextRef>())
          return makeRef<const DefaultKeyValue>(QualifiedName((*text)->text()));
        if (const auto* name = content.getIf<QualifiedName>()) return makeRef<const DefaultKeyValue>(*name);
        break;
      case CoercerKind::Name:
        if (const auto* text = content.getIf<TextRef>())
          return makeRef<const NameValue>(QualifiedName((*text)->text()));
        if (const auto* name = content.getIf<QualifiedName>()) return makeRef<const NameValue>(*name);
        break;
      case CoercerKind::Null:
        if (content.isAbsent()) return NullValue::instance();
        break;
      default:
        break;
    }
    throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx), target_, value,
                                                        std::nullopt, ctx);
  }

 private:
  CoercerKind kind_;
  TypeRef target_;
};

template <CoercerKind K>
ValueCoercerRef standIn(const Type& target, EvaluationContext&) {
  return makeRef<const TestCoercer>(K, target.self());
}

// A function value, or the first one inside delegating wrappers.
class FunctionStandIn final : public ValueCoercer {
 public:
  ValueRef coerce(const ValueRef& value, const SchemaRef&, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override {
    ValueRef current = value;
    while (true) {
      if (dynamic_cast<const FunctionValue*>(current.get())) return current;
      const auto* wrapper = dynamic_cast<const DelegateValue*>(current.get());
      if (!wrapper) break;
      current = wrapper->value(ctx);
    }
    throw core::UnsupportedTypeCoercionException::apply(location.location(), current->valueType(ctx),
                                                        RuntimeTypes::ref(TypeKind::Function), current, std::nullopt,
                                                        ctx);
  }
};

ValueCoercerRef functions(const Type&, EvaluationContext&) { return makeRef<const FunctionStandIn>(); }

ValueCoercerRef throughBase(const Type& target, EvaluationContext& ctx) { return target.baseType(ctx)->coercer(ctx); }

void installStandIn(CoercerKind kind, TypeCoercers::Factory factory) {
  if (!TypeCoercers::isInstalled(kind)) TypeCoercers::install(kind, factory);
}

}  // namespace

void installTestRuntimeTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerRuntimeTypes();
    installStandIn(CoercerKind::String, &standIn<CoercerKind::String>);
    installStandIn(CoercerKind::Number, &standIn<CoercerKind::Number>);
    installStandIn(CoercerKind::Boolean, &standIn<CoercerKind::Boolean>);
    installStandIn(CoercerKind::Key, &standIn<CoercerKind::Key>);
    installStandIn(CoercerKind::Name, &standIn<CoercerKind::Name>);
    installStandIn(CoercerKind::Null, &standIn<CoercerKind::Null>);
    installStandIn(CoercerKind::Extended, &throughBase);
    installStandIn(CoercerKind::Function, &functions);
  });
}

}  // namespace corvane::testing
