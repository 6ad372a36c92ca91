/*
 * Supplies the behaviour that value kinds inherit unless they override it. Equality and hashing
 * work on the evaluated content, similarity puts coercion in front of equality, and both
 * materialization paths end in materialize, which hands back the value itself.
 */
#include "model/values/Value.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "parser/exception/CorvException.h"

namespace corvane::model {

std::string Value::toString() const { return parser::simpleClassName(typeid(*this)); }

ValueRef Value::doEagerMaterialization(EvaluationContext& ctx) const { return materialize(ctx); }

ValueRef Value::eagerMaterialize(EvaluationContext& ctx) const {
  // By default both branches end in materialize, so the setting matters only for kinds that
  // override one of the two methods.
  if (ctx.serviceManager().settingsService()->executionSettings().eagerMaterializationSupport()) {
    return doEagerMaterialization(ctx);
  }
  return legacyEagerMaterialization(ctx);
}

bool Value::equals(const Value& other, EvaluationContext& ctx) const {
  const TypeRef mine = valueType(ctx)->baseType(ctx);
  const TypeRef theirs = other.valueType(ctx)->baseType(ctx);
  // Base types are compared as objects, and before evaluation, so values of different types are
  // told apart without evaluating either.
  if (mine.get() != theirs.get()) return false;
  const Content a = evaluate(ctx);
  const Content b = other.evaluate(ctx);
  // Two absent contents are equal, an absent and a present one are not; contentEquals is reached
  // only with both present.
  if (a.isAbsent() || b.isAbsent()) return a.isAbsent() && b.isAbsent();
  return contentEquals(a, b);
}

std::int32_t Value::hashCode(EvaluationContext& ctx) const { return evaluate(ctx).hashCode(); }

bool Value::isSimilarTo(const Value& other, EvaluationContext& ctx) const {
  // First the other value is brought to this value's type and compared here. A failed coercion and
  // an unequal result both lead on to the opposite direction, where the other value makes the
  // comparison.
  if (const std::optional<ValueRef> coerced = valueType(ctx)->tryCoerce(other.self(), ctx)) {
    if (isSimilarValue(**coerced, ctx)) return true;
  }
  const std::optional<ValueRef> coerced = other.valueType(ctx)->tryCoerce(self(), ctx);
  return coerced && other.isSimilarValue(**coerced, ctx);
}

bool Value::isSimilarValue(const Value& other, EvaluationContext& ctx) const { return equals(other, ctx); }

ValueRef Value::legacyEagerMaterialization(EvaluationContext& ctx) const { return materialize(ctx); }

ValueRef Value::materialize(EvaluationContext&) const { return self(); }

SchemaRef Value::schema(EvaluationContext&) const { return nullptr; }

namespace {
class ConstantValueProvider final : public ValueProvider {
 public:
  explicit ConstantValueProvider(ValueRef value) : value_(std::move(value)) {}
  ValueRef value(EvaluationContext&) const override { return value_; }

 private:
  ValueRef value_;
};
}  // namespace

Ref<const ValueProvider> ValueProvider::constant(ValueRef value) {
  return makeRef<const ConstantValueProvider>(std::move(value));
}

}  // namespace corvane::model
