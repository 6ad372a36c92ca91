/*
 * Implements the tests of a match expression, each answering whether one value matches. Patterns
 * built from an operand evaluate it anew at each test, while the array and object patterns have no
 * state and are shared single instances. Those four rest on two helpers that report acceptance and
 * emptiness separately.
 */
#include "model/values/Pattern.h"

#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"

namespace corvane::model {

namespace {

// False alone would be ambiguous, so accepted tells the cases apart. A number gives accepted false
// and matches neither array pattern; [] gives accepted true and result true; [1] gives accepted
// true and result false.
bool emptyArray(const ValueRef& value, EvaluationContext& ctx, bool& accepted) {
  const Type& array = RuntimeTypes::get(TypeKind::Array);
  accepted = array.accepts(*value, ctx);
  if (!accepted) return false;
  return array.coerce(value, ctx)->evaluate(ctx).as<ArraySeqRef>()->isEmpty();
}

bool emptyObject(const ValueRef& value, EvaluationContext& ctx, bool& accepted) {
  const Type& object = RuntimeTypes::get(TypeKind::Object);
  accepted = object.accepts(*value, ctx);
  if (!accepted) return false;
  // Coercion comes after acceptance, so a value that could merely be converted to an object does
  // not match.
  return object.coerce(value, ctx)->evaluate(ctx).as<ObjectSeqRef>()->isEmpty(ctx);
}

}  // namespace

bool LiteralPattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  return value->isSimilarTo(*literal_, ctx);
}

bool TypePattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  return type_->evaluate(ctx).as<TypeRef>()->accepts(*value, ctx);
}

bool RegexPattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  const platform::RegexRef regex = regex_->evaluate(ctx).as<platform::RegexRef>();
  // Coercion is tried on any value without asking acceptance first, so a number can be matched by
  // its text.
  const TextRef text = RuntimeTypes::get(TypeKind::String).coerce(value, ctx)->evaluate(ctx).asText();
  return regex->matches(text->text());
}

bool ExpressionPattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  const FunctionContent function = function_->evaluate(ctx).as<FunctionContent>();
  const ValueRef result = function({value});
  // The guard need not return a Boolean itself, just something that coerces to one.
  return RuntimeTypes::get(TypeKind::Boolean).coerce(result, ctx)->evaluate(ctx).truthy();
}

const ArrayPattern& ArrayPattern::instance() {
  static const ArrayPattern pattern;
  return pattern;
}

bool ArrayPattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  bool accepted = false;
  const bool empty = emptyArray(value, ctx, accepted);
  return accepted && !empty;
}

const EmptyArrayPattern& EmptyArrayPattern::instance() {
  static const EmptyArrayPattern pattern;
  return pattern;
}

bool EmptyArrayPattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  bool accepted = false;
  const bool empty = emptyArray(value, ctx, accepted);
  return accepted && empty;
}

const ObjectPattern& ObjectPattern::instance() {
  static const ObjectPattern pattern;
  return pattern;
}

bool ObjectPattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  bool accepted = false;
  const bool empty = emptyObject(value, ctx, accepted);
  return accepted && !empty;
}

const EmptyObjectPattern& EmptyObjectPattern::instance() {
  static const EmptyObjectPattern pattern;
  return pattern;
}

bool EmptyObjectPattern::matches(const ValueRef& value, EvaluationContext& ctx) const {
  bool accepted = false;
  const bool empty = emptyObject(value, ctx, accepted);
  return accepted && empty;
}

}  // namespace corvane::model
