/*
 * Connects a declaration object to the reader and writer interfaces of the format machinery. The
 * constructor installs four static factories in the description; when called, they cast the format
 * back to the proxy, find the script function through moduleFunction and hand it to a reader or
 * writer proxy. Those two keep a plain reference to the format, so it must outlive them. A write
 * leaves its stream in written_, and result() answers from that.
 */
#include "interpreted/extension/CorvBasedDataFormatProxy.h"

#include "core/Utf.h"
#include "core/util/ObjectValueUtils.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/DeferredWriter.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::interpreted {

// Static and working on its own copy, because it runs in the constructor's initializer list before
// the base class exists; the caller's description stays unchanged.
module::DataFormatDescriptor CorvBasedDataFormatProxy::withFactories(module::DataFormatDescriptor description) {
  description.reader = &newReader;
  description.readerSettings = &newReaderSettings;
  description.writer = &newWriter;
  description.writerSettings = &newWriterSettings;
  return description;
}

CorvBasedDataFormatProxy::CorvBasedDataFormatProxy(model::ValueRef declaration,
                                                   const module::DataFormatDescriptor& description,
                                                   module::OptionMap readerOptions, module::OptionMap writerOptions)
    : DescribedDataFormat(withFactories(description)),
      declaration_(std::move(declaration)),
      readerOptions_(std::move(readerOptions)),
      writerOptions_(std::move(writerOptions)) {}

// Evaluates the declaration on each call, under the context passed in, so no function is cached
// from one run to another.
model::FunctionValueRef CorvBasedDataFormatProxy::moduleFunction(std::u16string_view member,
                                                                 model::EvaluationContext& ctx) const {
  const model::ObjectSeqRef members = declaration_->evaluate(ctx).as<model::ObjectSeqRef>();
  if (std::optional<model::FunctionValueRef> function = core::ObjectValueUtils::selectFunction(*members, member, ctx)) {
    return *function;
  }
  throw parser::CorvRuntimeException("Missing field `" + core::toUtf8(member) + "` with function value was found.",
                                     declaration_->location());
}

// The factories are only ever given the proxy they were installed in (withFactories).
Ref<module::Reader> CorvBasedDataFormatProxy::newReader(const module::DataFormat& format,
                                                        Ref<module::SourceProvider> source,
                                                        model::EvaluationContext& ctx) {
  const auto& self = static_cast<const CorvBasedDataFormatProxy&>(format);
  // Looked up before the reader is made, so a missing `reader` function fails here and not at the
  // first read.
  model::FunctionValueRef function = self.moduleFunction(u"reader", ctx);
  // The unchecked cast relies on newReaderSettings creating exactly this settings type; a change
  // there has to be made here as well.
  return makeRef<CorvBasedReaderProxy>(self, std::move(function), std::move(source),
                                       staticRefCast<CorvBasedDataFormatSettings>(self.createReaderSettings()));
}

Ref<module::Settings> CorvBasedDataFormatProxy::newReaderSettings(const module::DataFormat& format) {
  const auto& self = static_cast<const CorvBasedDataFormatProxy&>(format);
  return makeRef<CorvBasedDataFormatSettings>(self.readerOptions_);
}

Ref<module::Writer> CorvBasedDataFormatProxy::newWriter(const module::DataFormat& format,
                                                        const module::TargetProvider::Target& target,
                                                        std::optional<parser::MimeType>, model::EvaluationContext& ctx) {
  const auto* self = static_cast<const CorvBasedDataFormatProxy*>(&format);
  // A counted reference, because the lambda below may run after this call has returned and still
  // needs the context to find the function.
  Ref<model::EvaluationContext> context(&ctx);
  // The lookup of `writer` sits inside the lambda, so a missing function is reported when the
  // deferred writer is created, not here. The settings passed to the lambda must be the type
  // newWriterSettings makes, as the cast is unchecked.
  return module::DeferredWriter::apply(
      [self, context](const Ref<module::TargetProvider>& provider,
                      const Ref<module::Settings>& settings) -> Ref<module::Writer> {
        return makeRef<CorvBasedWriterProxy>(*self, self->moduleFunction(u"writer", *context), provider,
                                             staticRefCast<CorvBasedDataFormatWriterSettings>(settings));
      },
      module::TargetProvider::apply(target), self->createWriterSettings());
}

Ref<module::Settings> CorvBasedDataFormatProxy::newWriterSettings(const module::DataFormat& format) {
  const auto& self = static_cast<const CorvBasedDataFormatProxy&>(format);
  return makeRef<CorvBasedDataFormatWriterSettings>(self.writerOptions_);
}

// The script function receives its arguments by position: content, charset name, options. The
// input's name is not passed on.
model::ValueRef CorvBasedReaderProxy::doRead(const std::string&, model::EvaluationContext& ctx) {
  const model::ValueRef content = model::BinaryValues::apply(source_->asInputStream(ctx), ctx);
  const model::ValueRef charset = model::StringValue::fromUtf8(source_->charset().name());
  return function_->call(content, charset, settings_->toObjectValue(), ctx);
}

void CorvBasedWriterProxy::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  // The value goes to the script function first and the target is opened only after the result has
  // proved to be binary, so a wrong result leaves the target untouched.
  const model::ValueRef written = function_->call(value, settings_->toObjectValue(), ctx);
  const model::Content content = written->evaluate(ctx);
  // Asks for the binary content without throwing, so that the error below can name the format and
  // the type it got: a function that returns a string is reported with that string type.
  const model::BinaryRef* bytes = content.getIf<model::BinaryRef>();
  if (!bytes) {
    throw parser::CorvRuntimeException("The writer of the data format `" + format_.name() + "` gave " +
                                           written->valueType(ctx)->name() + " where Binary was expected",
                                       written->location());
  }
  // Assigned only after the copy has succeeded, so after a failed first write result() still has
  // nothing to give.
  written_ = (*bytes)->copyTo(target_->asOutputStream(ctx), ctx);
  written_->flush();
}

module::WriterResult CorvBasedWriterProxy::result() {
  if (!written_) return {};
  return written_;
}

}  // namespace corvane::interpreted
