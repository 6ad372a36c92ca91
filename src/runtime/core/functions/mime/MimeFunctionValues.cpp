/*
 * Converts between parser::MimeType and an object with the members type, subtype and parameters,
 * and builds three built-ins on that. Arguments that are objects enter through fromArgument, which
 * materializes them and leaves the reading to toMimeType. Parsing a string reports most failures
 * inside its result object, while the other two built-ins let failures propagate.
 */
#include "runtime/core/functions/mime/MimeFunctionValues.h"

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "core/util/ObjectValueUtils.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/BooleanValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

namespace {

// An absent field reads as empty text and is no failure here, so an object without a subtype still
// reaches the MimeType constructor.
std::string memberText(model::ObjectSeq& content, std::u16string_view field, EvaluationContext& ctx) {
  return core::toUtf8(core::ObjectValueUtils::selectString(content, field, ctx).value_or(u""));
}

}  // namespace

ValueRef MimeTypeConverter::toObjectValue(const parser::MimeType& mimeType) {
  model::ObjectValueBuilder parameters;
  // The parameters member is present in the result even when the type has none; it is then an
  // empty object.
  for (const auto& [name, value] : mimeType.parameters()) parameters.addPair(name, model::StringValue::fromUtf8(value));
  return model::ObjectValueBuilder()
      .addPair("type", model::StringValue::fromUtf8(mimeType.mainType()))
      .addPair("subtype", model::StringValue::fromUtf8(mimeType.subtype()))
      .addPair("parameters", parameters.build())
      .build();
}

// Reads the same content up to three times, for type, subtype and parameters, so the sequence must
// allow repeated selection.
parser::MimeType MimeTypeConverter::toMimeType(model::ObjectSeq& content, EvaluationContext& ctx) {
  std::string mainType = memberText(content, u"type", ctx);
  std::string subtype = memberText(content, u"subtype", ctx);
  return parser::MimeType(std::move(mainType), std::move(subtype), extractParameters(content, ctx));
}

parser::MimeType::Parameters MimeTypeConverter::extractParameters(model::ObjectSeq& content, EvaluationContext& ctx) {
  parser::MimeType::Parameters parameters;
  const std::optional<model::ObjectSeqRef> members = core::ObjectValueUtils::selectObject(content, u"parameters", ctx);
  if (!members) return parameters;
  const model::Type& stringType = model::RuntimeTypes::get(TypeKind::String);
  const model::PairIteratorRef it = (*members)->toIterator(ctx);
  while (it->hasNext()) {
    const model::KeyValuePair pair = it->next();
    std::string name = core::toUtf8(pair.key()->evaluate(ctx).as<model::QualifiedName>().name());
    // The value passes through String coercion before its text is read, so it need not be written
    // as a string; a failed coercion propagates to the caller.
    std::string value = core::toUtf8(stringType.coerce(pair.value(), ctx)->evaluate(ctx).asText()->text());
    parameters.emplace_back(std::move(name), std::move(value));
  }
  // The MimeType constructor keeps a repeated name at its first place with its last value.
  return parameters;
}

parser::MimeType MimeTypeConverter::fromArgument(const ValueRef& value, EvaluationContext& ctx) {
  const model::ObjectSeqRef content = value->materialize(ctx)->evaluate(ctx).as<model::ObjectSeqRef>();
  return toMimeType(*content, ctx);
}

ValueRef FromMimeTypeStringFunctionValue::doExecute(const ValueRef& mimeType, EvaluationContext& ctx) const {
  // Declared outside the try block so that the handlers only record the text and the failure
  // object is built once, after them.
  std::string message;
  try {
    // The argument is evaluated inside the try block, so a failure in evaluating it can also end
    // as success false, not only a failure in parsing.
    const std::string source = core::toUtf8(mimeType->evaluate(ctx).asText()->text());
    const ValueRef result = MimeTypeConverter::toObjectValue(parser::MimeType::fromSimpleString(source));
    return model::ObjectValueBuilder()
        .addPair("success", model::BooleanValue::of(true))
        .addPair("result", result)
        .build();
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const parser::LocatableException& failure) {
    message = failure.getMessage();
  } catch (const std::bad_alloc&) {
    // Must stand before the std::exception handler: bad_alloc derives from it, and running out of
    // memory would otherwise be reported as an invalid MIME type.
    throw;
  } catch (const std::exception& failure) {
    message = failure.what();
  }
  // Callers tell the outcomes apart by success: a failure has error.message and no result member,
  // a success has result and no error.
  return model::ObjectValueBuilder()
      .addPair("success", model::BooleanValue::of(false))
      .addPair("error", model::ObjectValueBuilder().addPair("message", model::StringValue::fromUtf8(message)).build())
      .build();
}

ValueRef ToMimeTypeStringFunctionValue::doExecute(const ValueRef& mimeType, EvaluationContext& ctx) const {
  return model::StringValue::fromUtf8(MimeTypeConverter::fromArgument(mimeType, ctx).toString());
}

ValueRef IsHandledByFunctionValue::doExecute(const ValueRef& base, const ValueRef& other, EvaluationContext& ctx) const {
  // The direction matters: base is the side that includes and other the side tested against it.
  // Base is also converted first, so its failure surfaces first.
  const parser::MimeType pattern = MimeTypeConverter::fromArgument(base, ctx);
  return model::BooleanValue::of(pattern.includes(MimeTypeConverter::fromArgument(other, ctx)));
}

}  // namespace corvane::runtime
