/*
 * Throws the comparison error with the value's own location and the caller's type kind.
 */
#include "model/values/BasicValue.h"

#include "model/values/UnableToCompareException.h"

namespace corvane::model {

void throwUnableToCompare(const Value& value, TypeKind kind) {
  throw UnableToCompareException(value.location(), RuntimeTypes::ref(kind));
}

}  // namespace corvane::model
