/*
 * Drives a writer through one document and decides which exception a failure leaves as.
 * WriterHelper::writeAndGetResult has the document written by the helper's writeValue, then
 * fetches the result and picks a charset. A failure while writing the value passes first through
 * Writer::writeValue, which adds the writer's name and a location where the failure is of a kind
 * to be wrapped, and then through failAfter, which may run the written action before raising it.
 */
#include "module/writer/Writer.h"

#include <exception>
#include <new>
#include <typeinfo>

#include "core/Immortal.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/exception/ExecutionException.h"
#include "core/exception/ReaderException.h"
#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/AttributesValue.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/Value.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/ModuleServices.h"
#include "module/option/SharedOptions.h"
#include "module/reader/Reader.h"
#include "parser/exception/CorvException.h"
#include "platform/library/OpenedLibrary.h"

namespace corvane::module {

// The class's name for a text, not a class test.
std::string Writer::getName() { return nameWithout(typeid(*this), "Writer"); }

// A cross cast: ConfigurableEncoding is an optional interface beside the settings' class.
const ConfigurableEncoding* Writer::encodingOption() { return dynamic_cast<const ConfigurableEncoding*>(&settings()); }

void Writer::writeValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  try {
    doWriteValue(value, ctx);
  } catch (...) {
    rethrowAsWriteFailure(*value);
  }
}

void Writer::rethrowAsWriteFailure(const model::Value& value) {
  // The bare throw raises the failure in flight again so that the handlers below can sort it by
  // type. With no exception being handled it would terminate the program.
  try {
    throw;
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const core::WriterExecutionException&) {
    // Wrapped already by a nested writeValue. Passing it on keeps the innermost value's location
    // instead of adding a wrapper at each level.
    throw;
  } catch (const core::ExecutionException& e) {
    // An exception's class: exceptions keep no kind tag, the cast is their test.
    if (!dynamic_cast<const core::WriterException*>(&e)) throw;
    throw core::WriterExecutionException(e.location(), getName(), failureText(e));
  } catch (const parser::LocatableException& e) {
    throw core::WriterExecutionException(e.location(), getName(), failureText(e));
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception and handlers are tried in order, so this one has
    // to come before the general one, or exhausted memory would be reported as a write failure.
    throw;
  } catch (const platform::LibraryUnavailable&) {
    throw;
  } catch (const std::exception& e) {
    // A plain exception carries no script location, so the location of the value being written
    // stands in for it.
    throw core::WriterExecutionException(value.location(), getName(),
                                         // the exception's class name for the message, not a class test
                                         parser::simpleClassName(typeid(e)) + " - " + e.what());
  }
}

void Writer::endDocument(const parser::LocationCapable& location) {
  try {
    doEndDocument(location);
  } catch (const core::WriterExecutionException&) {
    throw;
  } catch (const parser::LocatableException& e) {
    // Runtime errors, internal signals and located compile-time errors alike.
    throw core::WriterExecutionException(e.location(), getName(), failureText(e));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const platform::LibraryUnavailable&) {
    throw;
  } catch (const std::exception& e) {
    throw core::WriterExecutionException(location.location(), getName(), std::string(e.what()));
  }
}

const Ref<EmptyWriter>& EmptyWriter::instance() {
  // Created on the first call, once even if several threads arrive together; later calls return
  // the same writer.
  static const Ref<EmptyWriter> writer = core::immortal(new EmptyWriter());
  return writer;
}

model::ValueRef WriterWithAttributes::attributedValue(const model::KeyValuePair& entry, bool writeAttributes,
                                                     model::EvaluationContext& ctx) {
  const model::ValueRef& value = entry.value();
  if (!writeAttributes) return value;
  const model::ValueRef attributes = model::AttributeHelper::attributesAsObject(entry.key(), ctx);
  // Without attributes the value goes out unchanged, so a plain value is not turned into an
  // object. The same holds for an empty attribute sequence below.
  if (!attributes) return value;
  const model::ObjectSeqRef attributeSeq = attributes->evaluate(ctx).as<model::ObjectSeqRef>();
  if (attributeSeq->isEmpty(ctx)) return value;

  // Each attribute as an entry of its own, named "@" and the attribute's name.
  std::vector<model::KeyValuePair> shown;
  for (auto it = attributeSeq->toIterator(ctx); it->hasNext();) {
    const model::KeyValuePair attribute = it->next();
    const model::QualifiedName name = attribute.key()->evaluate(ctx).as<model::QualifiedName>();
    shown.emplace_back(makeRef<const model::DefaultKeyValue>(model::QualifiedName(u"@" + name.name(), name.ns())),
                       attribute.value());
  }
  // The kind of the evaluated content decides the shape. With an attribute id of 1, an object with
  // the entry a: 2 becomes "@id": 1, a: 2, while the text x becomes "@id": 1, "__text": x.
  const model::Content content = value->evaluate(ctx);
  model::ObjectSeqRef body;
  if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
    body = *object;
  } else {
    body = makeRef<model::ArrayObjectSeq>(std::vector<model::KeyValuePair>{
        model::KeyValuePair(makeRef<const model::DefaultKeyValue>(model::QualifiedName(std::u16string(u"__text"))), value)});
  }
  const model::ObjectSeqRef head = makeRef<model::ArrayObjectSeq>(std::move(shown));
  // The attributes are the head, so they precede the value's own entries. The new object takes the
  // original value's location, which is what a failure in writing it can then report.
  return makeRef<const model::ObjectSeqObjectValue>(head->append(body, ctx), model::LocationProvider::from(*value));
}

void WriterHelper::writeValue(Writer& writer, const ValueProducer& value, const parser::LocationCapable& location,
                              const std::vector<NamespaceDeclaration>& namespaces, model::EvaluationContext& ctx,
                              const WrittenAction& written) {
  writer.startDocument(location);
  for (const auto& declaration : namespaces) {
    writer.defineNamespace(FixedLocationCapable(declaration.location), declaration.prefix, declaration.uri);
  }
  bool later = false;
  try {
    // Produced only after the document has started and its namespaces are defined. Inside the try,
    // so a failure to produce the value is treated like a failure to write it.
    const model::ValueRef produced = value();
    // Offered before writeValue, because a writer that defers has to hold the action when the
    // value reaches it. An empty action is not offered, and later then stays false.
    later = written && writer.runWhenWritten(written);
    writer.writeValue(produced, ctx);
  } catch (...) {
    // Does not return, so after a failure neither the action below nor endDocument is reached.
    failAfter(written, ctx);
  }
  // Outside the try on purpose of order: an action that fails here leaves directly, and failAfter
  // does not run it a second time.
  if (written && !later) written(ctx);
  writer.endDocument(location);
}

void WriterHelper::failAfter(const WrittenAction& written, model::EvaluationContext& ctx) {
  const std::exception_ptr failure = std::current_exception();
  if (!written) throw;
  try {
    throw;
  } catch (const ReaderParsingException&) {
    throw;
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const std::bad_alloc&) {
    // Memory that ran out ends the run as it is: reading on needs memory too, and a read cut off
    // inside a value cannot go on.
    throw;
  } catch (...) {
  }
  // Example: writing failed with A. If the action raises a ReaderParsingException B, B leaves; if
  // it ends normally or raises some other ordinary failure, A leaves.
  try {
    written(ctx);
  } catch (const ReaderParsingException&) {
    throw;
  } catch (const core::InternalExecutionException&) {
    // The time limit, met as the inputs are read on, ends the run as it would have met the
    // read's failure had it gone on.
    throw;
  } catch (...) {
    // Anything else met on the way leaves the run's own failure.
  }
  std::rethrow_exception(failure);
}

std::pair<WriterResult, const platform::Charset*> WriterHelper::writeAndGetResult(
    Writer& writer, const ValueProducer& value, const parser::LocationCapable& location,
    const std::vector<NamespaceDeclaration>& namespaces, model::EvaluationContext& ctx, const WrittenAction& written) {
  writeValue(writer, value, location, namespaces, ctx, written);
  WriterResult result = writer.result();
  if (const auto* out = std::get_if<Ref<core::OutputStream>>(&result)) {
    // Other streams, such as a file or one the caller passed in, stay in the result as the output
    // stream.
    if (auto* persisted = core::dynCast<AutoPersistedOutputStream>(out->get())) {
      // The input stream is complete before the assignment drops the reference held in result, so
      // persisted is valid during the call. Afterwards neither out nor persisted may be used.
      result = Ref<core::InputStream>(persisted->toInputStream(ctx));
    }
  }
  // Set to a non-null pointer by each of the three branches. The returned pair borrows the charset
  // and does not own it.
  const platform::Charset* charset = nullptr;
  const ConfigurableEncoding* encoding = writer.encodingOption();
  if (encoding) {
    charset = &encoding->charset(ctx);
  } else if (const DataFormat* format = writer.dataFormat(); format && format->defaultCharset()) {
    charset = format->defaultCharset();
  } else {
    charset = &ModuleServices::fallbackCharset(ctx);
  }
  return {std::move(result), charset};
}

}  // namespace corvane::module
