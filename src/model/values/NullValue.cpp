/*
 * Supplies the one shared null, which is immortal and so may be held anywhere for the life of the
 * process, and the null's location, comparison and equality.
 */
#include "model/values/NullValue.h"

#include "core/Immortal.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

const ValueRef& NullValue::instance() {
  static const ValueRef null = core::immortal(new NullValue());
  return null;
}

parser::LocationRef NullValue::location() const { return parser::UnknownLocation::ref(); }

Number NullValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Null); }

bool NullValue::equals(const Value& other, EvaluationContext& ctx) const { return other.evaluate(ctx).isAbsent(); }

}  // namespace corvane::model
