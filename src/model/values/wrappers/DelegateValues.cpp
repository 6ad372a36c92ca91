/*
 * Passes questions about a wrapper on to the value it stands for, and computes, caches and
 * publishes lazily supplied values. Forwarded calls use an already held value, else fetch one
 * through value(ctx). Readers of a lazy value take the published pointer without locking;
 * computing and replacing it happen under a recursive lock, with keep making the change. The rest
 * overrides schemas and compares or hashes values bound to contexts.
 */
#include "model/values/wrappers/DelegateValues.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/types/Type.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::model {

namespace {
// Asks the wrapped value: in place when the wrapper holds it, else through a handle.
template <class Ask>
auto askWrapped(const DelegateValue& wrapper, EvaluationContext& ctx, Ask&& ask) {
  if (const Value* held = wrapper.heldValue()) return ask(*held);
  // The handle keeps the wrapped value alive while it is asked; plain auto returns the answer by
  // value, not as a reference into it.
  const ValueRef wrapped = wrapper.value(ctx);
  return ask(*wrapped);
}
}  // namespace

Content DelegateValue::evaluate(EvaluationContext& ctx) const {
  return askWrapped(*this, ctx, [&](const Value& v) { return v.evaluate(ctx); });
}
TypeRef DelegateValue::valueType(EvaluationContext& ctx) const {
  return askWrapped(*this, ctx, [&](const Value& v) { return v.valueType(ctx); });
}
SchemaRef DelegateValue::schema(EvaluationContext& ctx) const {
  return askWrapped(*this, ctx, [&](const Value& v) { return v.schema(ctx); });
}
std::int32_t DelegateValue::hashCode(EvaluationContext& ctx) const {
  return askWrapped(*this, ctx, [&](const Value& v) { return v.hashCode(ctx); });
}
bool DelegateValue::equals(const Value& other, EvaluationContext& ctx) const {
  return askWrapped(*this, ctx, [&](const Value& v) { return v.equals(other, ctx); });
}
bool DelegateValue::isSimilarTo(const Value& other, EvaluationContext& ctx) const {
  return askWrapped(*this, ctx, [&](const Value& v) { return v.isSimilarTo(other, ctx); });
}
Number DelegateValue::compareTo(const Value& other, EvaluationContext& ctx) const {
  return askWrapped(*this, ctx, [&](const Value& v) { return v.compareTo(other, ctx); });
}

ValueRef DelegateValue::doEagerMaterialization(EvaluationContext& ctx) const {
  ValueRef materialized = value(ctx)->eagerMaterialize(ctx);
  ValueRef attrs = attributes(ctx);
  TypeRef type = valueType(ctx);
  return makeRef<const EagerMaterializedDelegateValue>(std::move(materialized), std::move(attrs), std::move(type));
}

ValueRef DelegateValue::attributes(EvaluationContext& ctx) const {
  const ValueRef wrapped = value(ctx);
  // A cross cast: AttributesCapable is an optional interface beside the object's class.
  if (auto* capable = dynamic_cast<const AttributesCapable*>(wrapped.get())) return capable->attributes(ctx);
  return nullptr;
}

std::unique_lock<std::recursive_mutex> LazyValue::held(EvaluationContext& ctx) const {
  // A kept value is computed by whichever run asks first; another run waits at most to its limit.
  lockWithinLimit(lock_, ctx.serviceManager().cpuLimitService().get());
  // The lock is already taken, so the guard adopts it; locking again would raise the recursive
  // count to two and leave the mutex held after one unlock.
  return std::unique_lock(lock_, std::adopt_lock);
}

void LazyValue::keep(ValueRef value) const {
  // Readers without the lock may still use the old raw pointer, so the replaced value stays owned
  // here; keeping the same object again adds no entry.
  if (cachedResult_ && cachedResult_.get() != value.get()) replaced_.push_back(std::move(cachedResult_));
  cachedResult_ = std::move(value);
  // Stored after the owning reference is in place; the release pairs with the readers' acquire
  // loads.
  published_.store(cachedResult_.get(), std::memory_order_release);
}

ValueRef LazyValue::computeLocked(EvaluationContext& ctx) const {
  if (cachedResult_) return cachedResult_;
  // The recursive lock lets a supplier that asks for its own value back in on the same thread;
  // this test stops the endless recursion.
  if (computingThread_ == std::this_thread::get_id()) {
    throw parser::CorvRuntimeException("A lazily computed value depends on itself", location());
  }
  computingThread_ = std::this_thread::get_id();
  try {
    ValueRef result = supplier_(ctx);
    computingThread_ = std::thread::id();
    keep(std::move(result));
  } catch (...) {
    // Without this reset, a retry on the same thread would be mistaken for self-dependence.
    computingThread_ = std::thread::id();
    throw;
  }
  return cachedResult_;
}

ValueRef LazyValue::value(EvaluationContext& ctx) const {
  if (const Value* known = published_.load(std::memory_order_acquire)) return ValueRef(known);
  const auto guard = held(ctx);
  return computeLocked(ctx);
}

ValueRef LazyValue::materialize(EvaluationContext& ctx) const {
  if (const Value* known = published_.load(std::memory_order_acquire)) return known->materialize(ctx);
  const auto guard = held(ctx);
  // Another thread may have computed the value during the wait; its materialization is then
  // returned but not cached.
  if (cachedResult_) return cachedResult_->materialize(ctx);
  ValueRef computed = computeLocked(ctx);
  keep(computed->materialize(ctx));
  return cachedResult_;
}

ValueRef LazyValue::legacyEagerMaterialization(EvaluationContext& ctx) const {
  const auto guard = held(ctx);
  if (eagerStarted_) return cachedResult_;
  eagerStarted_ = true;
  try {
    ValueRef computed = computeLocked(ctx);
    // The plain value is already cached here, so a re-entry during this call gets that one.
    keep(computed->eagerMaterialize(ctx));
  } catch (...) {
    eagerStarted_ = false;
    throw;
  }
  return cachedResult_;
}

ValueRef AsValue::apply(const ValueRef& value, const SchemaRef& schema, LocationProvider location, EvaluationContext& ctx) {
  // With a null schema, a value that has its own is still wrapped, since the wrapper's null answer
  // hides it.
  if (!schema && !value->schema(ctx)) return value;
  return makeRef<const AsValue>(value, schema, std::move(location));
}

TypeRef AsValue::valueType(EvaluationContext& ctx) const { return value_->valueType(ctx)->baseType(ctx); }

ValueRef AsValue::materialize(EvaluationContext& ctx) const {
  ValueRef rewrapped = apply(value_->materialize(ctx), schema_, location_, ctx);
  ValueRef attrs = attributes(ctx);
  TypeRef type = valueType(ctx);
  return makeRef<const MaterializedDelegateValue>(std::move(rewrapped), std::move(attrs), std::move(type));
}

bool ContextualizedValue::equalsValue(const Value& other) const {
  return value_.get() == &other || value_->equals(other, ctx_.get());
}

bool operator==(const ContextualizedValue& a, const ContextualizedValue& b) {
  if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
  if (a.value_ == b.value_) return true;
  // Either direction suffices, each under its own context; a is asked only when b says no.
  return b.value_->equals(*a.value_, b.ctx_.get()) || a.value_->equals(*b.value_, a.ctx_.get());
}

std::int32_t ContextualizedValue::hashCode() const {
  // Bit 32 tells a cached hash of 0 from an empty cache: 0 is stored as 0x100000000 and -1 as
  // 0x1FFFFFFFF, whose low 32 bits read back as -1.
  constexpr std::uint64_t kFilled = std::uint64_t{1} << 32;
  const std::uint64_t cached = hash_.load(std::memory_order_acquire);
  if (cached & kFilled) return static_cast<std::int32_t>(static_cast<std::uint32_t>(cached));
  const std::int32_t h = value_ ? value_->hashCode(ctx_.get()) : 0;
  hash_.store(kFilled | static_cast<std::uint32_t>(h), std::memory_order_release);
  return h;
}

}  // namespace corvane::model
