/*
 * Converts values to regular expressions and URIs. Both coercers take the same path: a value
 * already of the target kind is wrapped again, a textual one is read by the platform parser, and
 * any other kind goes to the refusal the caller asked for. Parser errors are translated into the
 * engine's own exceptions, so platform exception types do not leave these methods.
 */
#include "model/values/coercion/TextPatternCoercers.h"

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/regex/PatternSyntaxException.h"
#include "model/values/TypeValue.h"
#include "model/values/coercion/CoercionSteps.h"
#include "model/values/coercion/CoercionSupport.h"
#include "platform/regex/Regex.h"
#include "platform/uri/Uri.h"

namespace corvane::model {

const Ref<const RegexCoercer>& RegexCoercer::instance() { return CoercionSteps::shared<RegexCoercer>(); }

std::optional<ValueRef> RegexCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                              const parser::LocationCapable& location, EvaluationContext& ctx,
                                              Refusal refusal) const {
  if (CoercionSteps::isOf(TypeKind::Regex, *value, ctx)) {
    // Wraps the compiled expression again without compiling it, because the result must carry the
    // new location and schema instead of those of the source value.
    return makeRef<const RegexValue>(value->evaluate(ctx).as<platform::RegexRef>(), LocationProvider::from(location),
                                     schema);
  }
  if (!CoercionSteps::isOf(TypeKind::String, *value, ctx) && !CoercionSteps::isOf(TypeKind::Key, *value, ctx) &&
      !CoercionSteps::isOf(TypeKind::Name, *value, ctx)) {
    // The error is raised from inside the lambda, so a refusal under Refusal::Answer can come back
    // absent without one being built.
    return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Regex, location, ctx); });
  }
  const TextRef pattern = CoercionSteps::textOf(value, ctx);
  platform::RegexRef regex;
  try {
    regex = platform::Regex::compile(pattern->text());
  } catch (const platform::RegexSyntaxError& e) {
    // Thrown whatever the refusal mode is: under Refusal::Answer a malformed pattern still leaves
    // as an exception, not as an absent result.
    throw core::PatternSyntaxException(e.what(), location.location());
  }
  return makeRef<const RegexValue>(std::move(regex), LocationProvider::from(location), schema);
}

const Ref<const UriCoercer>& UriCoercer::instance() { return CoercionSteps::shared<UriCoercer>(); }

std::optional<ValueRef> UriCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                            const parser::LocationCapable& location, EvaluationContext& ctx,
                                            Refusal refusal) const {
  if (CoercionSteps::isOf(TypeKind::Uri, *value, ctx)) {
    return makeRef<const UriValue>(value->evaluate(ctx).as<platform::Uri>(), LocationProvider::from(location), schema);
  }
  // Narrower than the regex case: Key and Name values are refused here, even if their text would
  // read as a URI.
  if (!CoercionSteps::isOf(TypeKind::String, *value, ctx)) {
    return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Uri, location, ctx); });
  }
  // The reference is held in a local, which keeps the text alive while the parser reads it and
  // until the error path is done.
  const TextRef text = value->evaluate(ctx).asText();
  try {
    return makeRef<const UriValue>(platform::Uri::parse(text->text()), LocationProvider::from(location), schema);
  } catch (const platform::UriSyntaxError& e) {
    // Also ignores the refusal mode; on the tryCoerce path it is the catch there that turns this
    // error into absent.
    throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx),
                                                        RuntimeTypes::ref(TypeKind::Uri), value, e.what(), ctx);
  }
}

}  // namespace corvane::model
