#pragma once

#include "model/capabilities/LocationCapabilities.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"

namespace corvane::model {

// The common shape of most value kinds: a location provider asked on every location call and an
// optional schema (null: none), which the provider keeps beside the place (most values have none).
class LocatedValue : public Value {
 public:
  parser::LocationRef location() const override { return delegate_.location(); }
  // A string's or number's provider may name a place that lives only as long as the value (the
  // in-memory JSON read's): copy a provider out of a value only for containers, as materialize does.
  // A copy leaves the schema behind.
  const LocationProvider& delegate() const noexcept { return delegate_; }
  SchemaRef schema(EvaluationContext&) const override { return heldSchema(); }

 protected:
  LocatedValue(LocationProvider delegate, SchemaRef schema)
      : delegate_(schema ? LocationProvider::withSchema(std::move(delegate), std::move(schema)) : std::move(delegate)) {}
  // Without a schema: the provider moved in whole.
  explicit LocatedValue(LocationProvider&& delegate) noexcept : delegate_(std::move(delegate)) {}

  // The schema the value was made with (null: none).
  SchemaRef heldSchema() const noexcept {
    const SchemaRef* schema = delegate_.schema();
    return schema ? *schema : SchemaRef();
  }

  LocationProvider delegate_;
};

// Raises UnableToCompareException for a value of a kind without an order.
[[noreturn]] void throwUnableToCompare(const Value& value, TypeKind kind);

}  // namespace corvane::model
