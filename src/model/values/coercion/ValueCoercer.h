#pragma once

#include <new>
#include <optional>
#include <utility>

#include "core/Ref.h"
#include "core/exception/ExecutionException.h"
#include "model/values/ValueFwd.h"
#include "parser/location/Location.h"

namespace corvane::model {

// Turns a value of another kind into a value of one target type, under the target schema's
// properties (null: none). Holds no per-call state; may be shared between threads.
class ValueCoercer : public RefCounted {
 public:
  // Raises an error of the UnsupportedTypeCoercionException family when it cannot convert.
  virtual ValueRef coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                          EvaluationContext& ctx) const = 0;
  // coerce, performed at once, with any runtime error answered as absent. Running out of memory
  // and the run's time-out pass through.
  virtual std::optional<ValueRef> coerceMaybe(const ValueRef& value, const SchemaRef& schema,
                                              const parser::LocationCapable& location, EvaluationContext& ctx) const;

  // The result of the conversion, or absent when it raised a runtime error (the same rule).
  template <class Conversion>
  static std::optional<ValueRef> attempt(Conversion&& conversion) {
    try {
      return std::forward<Conversion>(conversion)();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const core::ExecutionTimeOutException&) {
      throw;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
};

}  // namespace corvane::model
