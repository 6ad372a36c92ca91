#pragma once

#include <new>
#include <optional>
#include <utility>

#include "core/Ref.h"
#include "core/exception/ExecutionException.h"
#include "model/values/ValueFwd.h"
#include "parser/location/Location.h"

namespace corvane::model {

// How a conversion meets a value it cannot convert: by raising the coercion error, or by
// answering absent without making one.
enum class Refusal : bool { Raise, Answer };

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
  // coerce with its coercion errors (the UnsupportedTypeCoercionException family) answered as
  // absent; any other error is raised as coerce raises it. The common refusals (a kind the
  // coercer does not convert, a literal that differs, a text that does not read) make no error
  // and throw nothing.
  std::optional<ValueRef> tryCoerce(const ValueRef& value, const SchemaRef& schema,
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

 protected:
  // The conversion with the refusals this coercer can tell without an error answered as absent;
  // by default coerce.
  virtual std::optional<ValueRef> tryConvert(const ValueRef& value, const SchemaRef& schema,
                                             const parser::LocationCapable& location, EvaluationContext& ctx) const;
};

// A coercer written once for both forms: convert raises its refusals or answers them absent, as
// asked.
class ConvertingCoercer : public ValueCoercer {
 public:
  ValueRef coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const final;

 protected:
  std::optional<ValueRef> tryConvert(const ValueRef& value, const SchemaRef& schema,
                                     const parser::LocationCapable& location, EvaluationContext& ctx) const final;
  // The converted value; absent only for a refusal under Refusal::Answer.
  virtual std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                          const parser::LocationCapable& location, EvaluationContext& ctx,
                                          Refusal refusal) const = 0;
};

}  // namespace corvane::model
