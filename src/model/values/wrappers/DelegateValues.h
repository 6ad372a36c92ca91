#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/CapturedContext.h"
#include "model/capabilities/AttributesCapable.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/values/Content.h"
#include "model/values/Value.h"

namespace corvane::model {

// A value that stands for another and passes almost every question on to it; the wrapped value
// is asked with the same context on every call.
class DelegateValue : public Value, public AttributesCapable {
 public:
  virtual ValueRef value(EvaluationContext& ctx) const = 0;
  const DelegateValue* asDelegate() const noexcept final { return this; }
  // The wrapped value once this value holds it for its own life (computed or read, and kept): the
  // questions go to it with no counted step, which runs reading a kept value at once would all
  // take on its one count; null before, and for a wrapper that holds none.
  virtual const Value* heldValue() const noexcept { return nullptr; }

  Content evaluate(EvaluationContext& ctx) const override;
  TypeRef valueType(EvaluationContext& ctx) const override;
  SchemaRef schema(EvaluationContext& ctx) const override;
  std::int32_t hashCode(EvaluationContext& ctx) const override;
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  bool isSimilarTo(const Value& other, EvaluationContext& ctx) const override;
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  // The wrapped value's eager materialization, with this wrapper's attributes and type.
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;
  // The wrapped value's attributes when it can carry them, else none.
  ValueRef attributes(EvaluationContext& ctx) const override;
};

// Marks values that consumers may unwrap.
class WrapperValue {
 public:
  virtual ~WrapperValue() = default;
  virtual ValueRef value(EvaluationContext& ctx) const = 0;
};

// A value computed when first needed, then kept. The supplier runs at most once while it
// succeeds (a failure leaves the cache empty, so a later call tries again), under the value's
// own lock, from one thread or several; a thread that waits for another's computation fails at
// its run's time limit. Once computed, the value is read without the lock (a value that replaces
// it, its materialization, is published alike, and the one it replaced is kept for the readers
// that took it). Asking the location never computes the value. Derived classes only add what
// they tell about the supplier.
class LazyValue : public DelegateValue, public WrapperValue {
 public:
  using Supplier = std::function<ValueRef()>;
  // Given the context of the use that computes the value.
  using ContextSupplier = std::function<ValueRef(EvaluationContext&)>;

  LazyValue(Supplier supplier, LocationProvider location)
      : supplier_([supplier = std::move(supplier)](EvaluationContext&) { return supplier(); }),
        location_(std::move(location)) {}
  LazyValue(ContextSupplier supplier, LocationProvider location, std::nullptr_t)
      : supplier_(std::move(supplier)), location_(std::move(location)) {}
  static ValueRef apply(Supplier supplier, LocationProvider location) {
    return makeRef<const LazyValue>(std::move(supplier), std::move(location));
  }
  // A value computed under the context of its first use, not one kept from where it was made.
  static ValueRef underUsingContext(ContextSupplier supplier, LocationProvider location) {
    return makeRef<const LazyValue>(std::move(supplier), std::move(location), nullptr);
  }

  ValueRef value(EvaluationContext& ctx) const override;
  const Value* heldValue() const noexcept override { return published_.load(std::memory_order_acquire); }
  parser::LocationRef location() const override { return location_.location(); }
  // The cached value's materialization; fills the cache with it when nothing was computed yet.
  ValueRef materialize(EvaluationContext& ctx) const override;
  // The eager flag is set before the work starts: a value that refers to itself gets what the
  // cache holds meanwhile. A failure clears the flag again.
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override;
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override { return legacyEagerMaterialization(ctx); }
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return Value::isSimilarValue(other, ctx); }

 private:
  ValueRef computeLocked(EvaluationContext& ctx) const;
  // The lock, waited for at most to the limit of the context's run.
  std::unique_lock<std::recursive_mutex> held(EvaluationContext& ctx) const;
  // Under the lock: the value to answer from now on, published to the readers without the lock.
  void keep(ValueRef value) const;

  ContextSupplier supplier_;
  LocationProvider location_;
  mutable std::recursive_mutex lock_;
  mutable ValueRef cachedResult_;
  mutable std::atomic<const Value*> published_{nullptr};
  mutable std::vector<ValueRef> replaced_;
  mutable bool eagerStarted_ = false;
  mutable std::thread::id computingThread_;
};

// A value seen with another schema (null: none) and another location.
class AsValue final : public DelegateValue {
 public:
  AsValue(ValueRef value, SchemaRef schema, LocationProvider location)
      : value_(std::move(value)), schema_(std::move(schema)), location_(std::move(location)) {}
  // The value itself when neither the schema nor the value's own schema is present.
  static ValueRef apply(const ValueRef& value, const SchemaRef& schema, LocationProvider location, EvaluationContext& ctx);

  ValueRef value(EvaluationContext&) const override { return value_; }
  SchemaRef schema(EvaluationContext&) const override { return schema_; }
  parser::LocationRef location() const override { return location_.location(); }
  // The wrapped value's type without schema.
  TypeRef valueType(EvaluationContext& ctx) const override;
  ValueRef materialize(EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return Value::isSimilarValue(other, ctx); }

 private:
  ValueRef value_;
  SchemaRef schema_;
  LocationProvider location_;
};

// The materialized form of a wrapper: the wrapped value, already materialized, with the
// attributes and type the wrapper reported.
class MaterializedDelegateValue : public DelegateValue {
 public:
  MaterializedDelegateValue(ValueRef value, ValueRef attributes, TypeRef valueType)
      : value_(std::move(value)), attributes_(std::move(attributes)), valueType_(std::move(valueType)) {}

  ValueRef value(EvaluationContext&) const override { return value_; }
  ValueRef attributes(EvaluationContext&) const override { return attributes_; }
  TypeRef valueType(EvaluationContext&) const override { return valueType_; }
  parser::LocationRef location() const override { return value_->location(); }
  ValueRef materialize(EvaluationContext&) const override { return self(); }
  ValueRef legacyEagerMaterialization(EvaluationContext&) const override { return self(); }
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return Value::isSimilarValue(other, ctx); }

 private:
  ValueRef value_;
  ValueRef attributes_;
  TypeRef valueType_;
};

class EagerMaterializedDelegateValue final : public MaterializedDelegateValue {
 public:
  using MaterializedDelegateValue::MaterializedDelegateValue;
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
};

// A value bound to a context so that plain hash sets can hold values by their value equality
// (dropping duplicates): equal when either value equals the other under its own context; the
// hash is the value's hash, computed once. Used once its context is closed, it fails with
// ContextClosedException.
class ContextualizedValue {
 public:
  ContextualizedValue(ValueRef value, EvaluationContext& ctx) : value_(std::move(value)), ctx_(ctx) {}
  ContextualizedValue(const ContextualizedValue& other) : value_(other.value_), ctx_(other.ctx_), hash_(other.hash_.load()) {}
  ContextualizedValue& operator=(const ContextualizedValue& other) {
    value_ = other.value_;
    ctx_ = other.ctx_;
    hash_.store(other.hash_.load());
    return *this;
  }

  const ValueRef& value() const noexcept { return value_; }
  // Equal to a plain value when it is the wrapped object or the wrapped value equals it.
  bool equalsValue(const Value& other) const;
  friend bool operator==(const ContextualizedValue& a, const ContextualizedValue& b);
  std::int32_t hashCode() const;
  // "ContextualizedValue(" + the value's text + ")".
  std::string toString() const { return "ContextualizedValue(" + value_->toString() + ")"; }

 private:
  ValueRef value_;
  CapturedContext ctx_;
  // Bit 32 set once filled.
  mutable std::atomic<std::uint64_t> hash_{0};
};

}  // namespace corvane::model

template <>
struct std::hash<corvane::model::ContextualizedValue> {
  std::size_t operator()(const corvane::model::ContextualizedValue& v) const {
    return static_cast<std::uint32_t>(v.hashCode());
  }
};
