/*
 * Holds the coercers whose conversion is a kind test, an unwrapping or a short reading of text.
 * Those built on ConvertingCoercer hand their failures to refused as a lambda, so the exception is
 * built just when that lambda runs. AnyValueCoercer and SchemaCoercer override coerce directly and
 * raise no refusal of their own. Coercers without state are handed out by instance as one shared
 * object per class, while the boolean one carries an optional literal and is constructed with it.
 */
#include "model/values/coercion/SimpleCoercers.h"

#include <string>

#include "core/Immortal.h"
#include "core/Utf.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/structure/CharSequence.h"
#include "model/structure/Schema.h"
#include "model/types/KeyType.h"
#include "model/types/SimpleTypes.h"
#include "model/values/BooleanValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/NullValue.h"
#include "model/values/TypeValue.h"
#include "model/values/coercion/CoercionSupport.h"
#include "model/values/wrappers/DelegateValues.h"

namespace corvane::model {

namespace {

// Each class C gets its own static, made on the first call and made once even when threads race
// for it.
template <class C>
const ValueCoercerRef& shared() {
  static const ValueCoercerRef coercer = core::immortal(new const C());
  return coercer;
}

const KindType& kind(TypeKind k) { return KindType::of(k); }

// Letter case aside, the text is `word` (ASCII letters only).
bool equalsIgnoringCase(std::u16string_view text, std::u16string_view word) {
  // No trimming is done: " true" has five characters against four and fails at once. `word` must
  // already be in lower case, since the loop folds `text` alone.
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // 'T' is 84, so 84 - 65 + 97 gives 116, which is 't'. Characters outside A to Z are compared
    // as they are.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

const ValueCoercerRef& AnyValueCoercer::instance() { return shared<AnyValueCoercer>(); }

ValueRef AnyValueCoercer::coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable&,
                                 EvaluationContext& ctx) const {
  if (!schema) return value;
  // The value's own type is extended with the schema and coerces the value again, so the schema is
  // applied by that type's coercion and not here.
  return value->valueType(ctx)->withSchema(schema)->coerce(value, ctx);
}

const ValueCoercerRef& NothingValueCoercer::instance() { return shared<NothingValueCoercer>(); }

std::optional<ValueRef> NothingValueCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                     const parser::LocationCapable& location, EvaluationContext& ctx,
                                                     Refusal refusal) const {
  // The value is not tested; the schema serves to describe the target in the refusal.
  return refused(refusal, [&] { refuseCoercion(value, NothingType::instance().withSchema(schema), location, ctx); });
}

const ValueCoercerRef& NullValueCoercer::instance() { return shared<NullValueCoercer>(); }

std::optional<ValueRef> NullValueCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                                  Refusal refusal) const {
  // The old null is not passed on, so the result carries the schema argument and not one the value
  // had.
  if (NullType::instance().accepts(*value, ctx)) return makeRef<const DefaultNullValue>(schema);
  return refused(refusal, [&] { refuseCoercion(value, NullType::instance().withSchema(schema), location, ctx); });
}

const ValueCoercerRef& TypeCoercer::instance() { return shared<TypeCoercer>(); }

std::optional<ValueRef> TypeCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                             const parser::LocationCapable& location, EvaluationContext& ctx,
                                             Refusal refusal) const {
  if (!kind(TypeKind::Type).accepts(*value, ctx)) {
    return refused(refusal, [&] { refuseCoercion(value, kind(TypeKind::Type).self(), location, ctx); });
  }
  TypeRef type = value->evaluate(ctx).as<TypeRef>();
  return makeRef<const DefaultTypeValue>(std::move(type), LocationProvider::from(location),
                                         DefaultSchemaProvider::fixed(schema));
}

const ValueCoercerRef& SchemaCoercer::instance() { return shared<SchemaCoercer>(); }

ValueRef SchemaCoercer::coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                               EvaluationContext& ctx) const {
  // Two schemas are in play: the one found on the value becomes the content of the result, and the
  // `schema` argument is attached to the result as its own.
  SchemaRef content = value->schema(ctx);
  if (!content) content = SchemaNames::EMPTY_SCHEMA();
  return makeRef<const SchemaValue>(std::move(content), LocationProvider::from(location), schema);
}

const ValueCoercerRef& SchemaPropertyCoercer::instance() { return shared<SchemaPropertyCoercer>(); }

std::optional<ValueRef> SchemaPropertyCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                       const parser::LocationCapable& location, EvaluationContext& ctx,
                                                       Refusal refusal) const {
  const KindType& target = kind(TypeKind::SchemaProperty);
  // An accepted value goes back as the same reference, so `schema` and `location` matter just for
  // the refusal.
  if (target.accepts(*value, ctx)) return value;
  return refused(refusal, [&] { refuseCoercion(value, target.withSchema(schema), location, ctx); });
}

const ValueCoercerRef& FunctionValueCoercer::instance() { return shared<FunctionValueCoercer>(); }

std::optional<ValueRef> FunctionValueCoercer::convert(const ValueRef& value, const SchemaRef&,
                                                      const parser::LocationCapable& location, EvaluationContext& ctx,
                                                      Refusal refusal) const {
  ValueRef current = value;
  while (true) {
    // asFunction is asked before asDelegate, so unwrapping stops at the first value in the chain
    // that answers as a function.
    if (current && current->asFunction()) return current;
    const DelegateValue* wrapper = current ? current->asDelegate() : nullptr;
    if (!wrapper) break;
    current = wrapper->value(ctx);
  }
  // The refusal is given the value where unwrapping stopped, not the wrapper that was passed in.
  return refused(refusal, [&] { refuseCoercion(current, RuntimeTypes::ref(TypeKind::Function), location, ctx); });
}

std::optional<ValueRef> BooleanCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                const parser::LocationCapable& location, EvaluationContext& ctx,
                                                Refusal refusal) const {
  const TypeRef target = BooleanType::instance().self();
  std::optional<bool> candidate;
  if (BooleanType::instance().accepts(*value, ctx)) {
    candidate = value->evaluate(ctx).as<bool>();
  } else if (StringType::instance().accepts(*value, ctx) || KeyType::instance().accepts(*value, ctx) ||
             NameType::instance().accepts(*value, ctx)) {
    // Texts, keys and names go through the same string coercion, so one comparison serves the
    // three.
    const ValueRef text = StringType::instance().coerce(value, ctx);
    const std::u16string& chars = text->evaluate(ctx).as<TextRef>()->text();
    if (equalsIgnoringCase(chars, u"true")) {
      candidate = true;
    } else if (equalsIgnoringCase(chars, u"false")) {
      candidate = false;
    } else {
      // Text that is neither word ends here, before the literal is looked at: "yes" is an invalid
      // boolean even for a coercer restricted to true.
      return refused(refusal, [&] {
        throw core::InvalidBooleanException(value->location(), value->valueType(ctx), core::toUtf8(chars));
      });
    }
  }
  // A value of another kind leaves no candidate and is refused as a literal mismatch too. With the
  // literal true, "FALSE" gives the candidate false and is refused.
  if (literal_ && (!candidate || *candidate != *literal_)) {
    return refused(refusal, [&] { refuseLiteralCoercion(value, target, *literal_ ? "true" : "false", location, ctx); });
  }
  if (!candidate) return refused(refusal, [&] { refuseCoercion(value, target, location, ctx); });
  return BooleanValue::apply(*candidate, LocationProvider::from(location), schema);
}

}  // namespace corvane::model
