/*
 * Turns a text, a binary or the content behind a URL into a value by way of a data format's
 * reader. ReadFunctionValue::doExecute coerces its arguments, finds the format and charset, wraps
 * the content in a source provider, sets the reader's options and then reads. ReadUrlFunctionValue
 * puts a privilege check in front of the same path and replaces only the step that makes a source
 * from text. Errors are wrapped only around the final read, so those from the preparation keep
 * their own type.
 */
#include "runtime/core/functions/ReadFunctionValue.h"

#include <new>

#include "core/Utf.h"
#include "core/functions/EmptyFunctionValue.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SecurityManagerService.h"
#include "model/service/UrlSourceProviderResolverService.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/types/UnionType.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormatManager.h"
#include "module/option/SharedOptions.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

namespace {

const model::Type& typeOf(TypeKind kind) { return model::RuntimeTypes::get(kind); }

// The charset named by the schema's "encoding", else UTF-8.
const platform::Charset& contentCharset(const model::Value& content, EvaluationContext& ctx) {
  // The schema is asked for on the content as passed in, before any coercion to text or binary. A
  // missing schema and a schema without an encoding both give UTF-8, while a name that forName
  // does not know is an error rather than a fallback.
  const model::SchemaRef schema = content.schema(ctx);
  if (!schema) return platform::Charset::utf8();
  const ValueRef encoding = schema->valueOf(model::SchemaNames::ENCODING_PROPERTY_NAME, ctx);
  if (!encoding) return platform::Charset::utf8();
  const std::string name = encoding->evaluate(ctx).toString();
  const platform::Charset* charset = platform::Charset::forName(name);
  if (!charset) throw module::UnsupportedCharsetException(content.location(), name);
  return *charset;
}

}  // namespace

// The two defaults are constants built once per instance, so calls that omit the arguments share
// them.
ReadFunctionValue::ReadFunctionValue(parser::LocationRef location)
    : location_(core::orUnknown(std::move(location))),
      first_(model::UnionType::of({model::RuntimeTypes::ref(TypeKind::String), model::RuntimeTypes::ref(TypeKind::Binary)})),
      secondDefault_(model::ValueProvider::constant(model::StringValue::fromUtf8("application/cv"))),
      thirdDefault_(model::ValueProvider::constant(model::ObjectValues::empty())) {}

FunctionValueRef ReadFunctionValue::locatedCopy(parser::LocationRef location) const {
  return makeRef<const ReadFunctionValue>(std::move(location));
}

ValueRef ReadFunctionValue::doExecute(const ValueRef& content, const ValueRef& contentType,
                                      const ValueRef& readerProperties, EvaluationContext& ctx) const {
  const ValueRef typeName = typeOf(TypeKind::String).coerce(contentType, *contentType, ctx);
  const std::string typeText = typeName->evaluate(ctx).asText()->toUtf8();
  const model::ObjectSeqRef properties =
      typeOf(TypeKind::Object).coerce(readerProperties, *readerProperties, ctx)->evaluate(ctx).as<model::ObjectSeqRef>();
  // Format and charset are settled before the content is coerced and evaluated, so an unknown
  // format or charset fails without a source being made.
  const module::DataFormat& format = module::DataFormatManager::byContentTypeOrNameValue(*typeName, ctx);
  const platform::Charset& charset = contentCharset(*content, ctx);

  Ref<module::SourceProvider> source;
  model::TextRef description;
  // Binary is tested first; whatever the Binary type does not accept is coerced to String.
  if (typeOf(TypeKind::Binary).accepts(*content, ctx)) {
    // Registering the stream with the context leaves its closing to the execution, not to this
    // call: the value returned may still read from it lazily after this method ends.
    const model::BinaryRef stream = ctx.registerCloseable(
        typeOf(TypeKind::Binary).coerce(content, *content, ctx)->evaluate(ctx).as<model::BinaryRef>());
    source = makeRef<module::InputStreamSourceProvider>(stream, charset, format.defaultMimeType());
    description = model::StringCharSequence::make(u"Binary Content");
  } else {
    description = typeOf(TypeKind::String).coerce(content, *content, ctx)->evaluate(ctx).asText();
    // The virtual step: here the text itself becomes the source, while the override in
    // ReadUrlFunctionValue resolves it as a URL. The description stays the text passed in, so a
    // failed URL read shows the URL.
    source = createSourceProvider(description, *content, charset, ctx);
  }

  const Ref<module::Reader> reader = format.reader(source, ctx);
  // The reader reads its content under the name "root": memory running out names the call instead,
  // as the read goes on and as its values are made later.
  const parser::LocationRef call = ctx.callLocation();
  // Has to be set before the read starts, since the message also serves for values made later.
  reader->sayWhenMemoryRunsOut(core::outOfMemoryText(
      "Memory ran out while reading the content of `read` as " + reader->getName() + ".", call.get()));
  // Every option value is passed on as text, so a number or boolean is coerced to String first.
  // The key's location goes along so that setOption can point at the property concerned. This loop
  // stands outside the try block, which lets option errors pass unwrapped.
  for (model::PairIteratorRef it = properties->toIterator(ctx); it->hasNext();) {
    const model::KeyValuePair pair = it->next();
    const std::string name = core::toUtf8(pair.key()->evaluate(ctx).as<model::QualifiedName>().name());
    const std::string value = typeOf(TypeKind::String).coerce(pair.value(), *pair.value(), ctx)->evaluate(ctx).asText()->toUtf8();
    reader->setOption(pair.key()->location(), name, module::OptionValue(value), ctx);
  }
  // Covers only what is raised while read runs; a lazy value that fails later does so outside this
  // block.
  try {
    return reader->read("root", ctx);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler must stand before the general one,
    // which would otherwise report a lack of memory as a reading failure.
    throw;
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const std::exception& e) {
    // Keeps only the reason's text from the caught exception; the new one is placed at the content
    // argument and names the content type as the caller gave it.
    ReadExecutionException failure = ReadExecutionException::apply(content->location(), *description, typeText, reasonOf(e));
    failure.fillInStackTrace();
    throw failure;
  }
}

Ref<module::SourceProvider> ReadFunctionValue::createSourceProvider(const model::TextRef& text, const model::Value&,
                                                                    const platform::Charset& charset,
                                                                    EvaluationContext&) const {
  return module::SourceProvider::apply(text, charset);
}

FunctionValueRef ReadUrlFunctionValue::locatedCopy(parser::LocationRef location) const {
  // Without this override a located copy would be a plain ReadFunctionValue, which parses the
  // URL's own text and asks for no privilege.
  return makeRef<const ReadUrlFunctionValue>(std::move(location));
}

ValueRef ReadUrlFunctionValue::doExecute(const ValueRef& url, const ValueRef& contentType,
                                         const ValueRef& readerProperties, EvaluationContext& ctx) const {
  // The manager is asked with the URL's text: one may grant some URLs only.
  const ValueRef arguments[] = {model::StringValue::fromUtf8(
      typeOf(TypeKind::String).coerce(url, *url, ctx)->evaluate(ctx).asText()->toUtf8())};
  // Must come before the base class runs, because that is where the resource is resolved. The base
  // receives the original url value, not the text made here, so its schema still decides the
  // charset.
  core::checkPrivilege(*this, model::CorvRuntimePrivilege::Resource(), arguments, ctx);
  return ReadFunctionValue::doExecute(url, contentType, readerProperties, ctx);
}

Ref<module::SourceProvider> ReadUrlFunctionValue::createSourceProvider(const model::TextRef& text,
                                                                       const model::Value& content,
                                                                       const platform::Charset& charset,
                                                                       EvaluationContext& ctx) const {
  return ctx.serviceManager().resourceResolver()->resolveResource(text->toUtf8(), content, charset);
}

}  // namespace corvane::runtime
