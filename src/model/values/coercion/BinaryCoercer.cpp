/*
 * Turns binaries, numbers and texts into Binary values carrying the caller's location and the
 * target schema. The value's type picks the branch; for a text, the schema's base then chooses
 * between Base64, hexadecimal and character encoding. Bytes computed up front go through binaryOf,
 * while existing or decoding streams go through BinaryValues::apply.
 */
#include "model/values/coercion/BinaryCoercer.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/util/BinaryHelper.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CharsetProviderService.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/SettingsService.h"
#include "model/structure/Base64DecodedInputStream.h"
#include "model/structure/Schema.h"
#include "model/values/BinaryValue.h"
#include "model/values/coercion/CoercionSteps.h"
#include "model/values/coercion/CoercionSupport.h"
#include "platform/charset/Charset.h"

namespace corvane::model {

namespace {

// An in-memory binary over the bytes, its stream opened on first read and kept.
ValueRef binaryOf(std::vector<std::uint8_t> bytes, const SchemaRef& schema, const parser::LocationCapable& location) {
  // The bytes move into a shared buffer that the opening function captures, so they outlive this
  // call for as long as that function is held.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return makeRef<const MaterializedBinaryValue>(
      [shared] { return Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(shared)); },
      LocationProvider::from(location), schema);
}

// A failure of the charset branch, as a coercion error with its cause and without the value.
[[noreturn]] void refuseWithCause(const ValueRef& value, const parser::LocationCapable& location, std::string cause,
                                  EvaluationContext& ctx) {
  throw core::UnsupportedTypeCoercionException(location.location(), value->valueType(ctx),
                                               RuntimeTypes::ref(TypeKind::Binary), [] { return std::string(); },
                                               std::move(cause));
}

// Runs the step; its failures become coercion errors with the failure's text as cause.
template <class Step>
auto withCause(const ValueRef& value, const parser::LocationCapable& location, EvaluationContext& ctx, Step step)
    -> decltype(step()) {
  // The order of the handlers matters: internal failures and memory exhaustion are rethrown
  // unchanged, and would be reported as coercion errors if the std::exception handler stood before
  // them. An exception thrown by refuseWithCause inside a handler is not caught by its sibling
  // handlers.
  try {
    return step();
  } catch (const core::ExecutionException& e) {
    refuseWithCause(value, location, e.message(), ctx);
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    refuseWithCause(value, location, e.what(), ctx);
  }
}

// The character set is looked up before the text is produced.
ValueRef encoded(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                 EvaluationContext& ctx) {
  // Without a schema, or with one that gives no encoding, this stays empty and the name comes from
  // the charset service's fallback.
  const std::optional<std::u16string> encoding =
      withCause(value, location, ctx, [&] { return schema ? schema->encoding(ctx) : std::nullopt; });
  const std::string name = withCause(value, location, ctx, [&] {
    return encoding ? core::toUtf8(*encoding) : ctx.serviceManager().charsetProviderService()->fallbackCharset();
  });
  // Only a name taken from the schema is checked for legality; the fallback goes straight to the
  // lookup. An illegal name and a well-formed but unknown one thus get different causes. Both
  // refusals stand outside withCause, so their text is not wrapped a second time.
  if (encoding && !platform::Charset::isLegalName(*encoding)) refuseWithCause(value, location, "Illegal Charset:`" + name + "`.", ctx);
  const platform::Charset* charset = platform::Charset::forName(name);
  if (!charset) refuseWithCause(value, location, "Unsupported Charset: `" + name + "`.", ctx);
  // The conversion to text runs inside the step too, so its failure is reported in the same way as
  // an encoding failure.
  std::vector<std::uint8_t> bytes =
      withCause(value, location, ctx, [&] { return charset->encode(CoercionSteps::textOf(value, ctx)->text()); });
  return binaryOf(std::move(bytes), schema, location);
}

ValueRef decodedBase64(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                       EvaluationContext& ctx) {
  const TextRef text = CoercionSteps::textOf(value, ctx);
  // Streaming needs both a buffered text and the setting, which is read only for buffered text. In
  // the other cases the whole text is decoded into memory before the coercion returns.
  if (core::dynCast<BufferedCharSequence>(text.get()) &&
      ctx.serviceManager().settingsService()->executionSettings().base64ChunksEnabled()) {
    auto stream = makeRef<Base64DecodedInputStream>(text, location.location());
    return BinaryValues::apply(std::move(stream), LocationProvider::from(location), schema, ctx);
  }
  return binaryOf(core::BinaryHelper::fromBase64String(text->text(), location), schema, location);
}

}  // namespace

const Ref<const BinaryCoercer>& BinaryCoercer::instance() { return CoercionSteps::shared<BinaryCoercer>(); }

std::optional<ValueRef> BinaryCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                               const parser::LocationCapable& location, EvaluationContext& ctx,
                                               Refusal refusal) const {
  // The new value wraps the stream the old one evaluates to, so no bytes are copied here. The
  // schema is passed on, but this function looks at its base and encoding only for texts.
  if (CoercionSteps::isOf(TypeKind::Binary, *value, ctx)) {
    Ref<core::InputStream> stream(value->evaluate(ctx).as<BinaryRef>());
    return BinaryValues::apply(std::move(stream), LocationProvider::from(location), schema, ctx);
  }
  if (CoercionSteps::isOf(TypeKind::Number, *value, ctx)) {
    const Number number = RuntimeTypes::get(TypeKind::Number).coerce(value, ctx)->evaluate(ctx).asNumber();
    // The result is one byte whatever the size of the number: 300 is 0x12C and leaves 0x2C, or 44.
    // The cast keeps the bits of a negative byte, so -1 becomes 255.
    return binaryOf({static_cast<std::uint8_t>(number.toByte())}, schema, location);
  }
  if (CoercionSteps::isOf(TypeKind::String, *value, ctx)) {
    // No schema and a schema without a base both mean character encoding. A base that is present
    // is compared as exact text, so "064" matches neither branch and ends in the exception below.
    const std::optional<std::u16string> base = schema ? schema->base(ctx) : std::nullopt;
    if (!base) return encoded(value, schema, location, ctx);
    if (*base == u"64") return decodedBase64(value, schema, location, ctx);
    if (*base == u"16") {
      const TextRef text = CoercionSteps::textOf(value, ctx);
      return binaryOf(core::BinaryHelper::fromHexString(text->text(), location), schema, location);
    }
    // The schema cannot be null here, since a base was read from it. The error points to where the
    // base was written if the schema yields that value, otherwise to the place of the coercion.
    const ValueRef written = schema->valueOf(SchemaNames::BASE_PROPERTY_NAME, ctx);
    throw core::UnsupportedBasePropertyException(written ? written->location() : location.location(),
                                                 RuntimeTypes::ref(TypeKind::String),
                                                 RuntimeTypes::ref(TypeKind::Binary), core::toUtf8(*base));
  }
  // The refusal argument is consulted only here, for values that are not binary, number or text.
  // Failures in the branches above, such as an unsupported base or charset, throw whatever it
  // says.
  return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Binary, location, ctx); });
}

}  // namespace corvane::model
