#pragma once

// location(value) of cv::Runtime: where a value comes from, as an object; LocationBuilder also
// describes the places of nested-run failures.

#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// Location objects: {start, end, locationString, text, sourceIdentifier} for a script location
// (the unknown one included), {locationString} for any other place.
struct LocationBuilder {
  static ValueRef buildLocation(const parser::Location& location);
  static ValueRef buildLocation(const parser::CorvLocation& location);
  // {index, line, column}.
  static ValueRef buildPosition(const parser::Position& position);
};

// The location object of the place the argument reports; the argument is not evaluated.
class LocationFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Any>> {
 public:
  static const Ref<const LocationFunctionValue>& instance() { return sharedInstance<LocationFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
