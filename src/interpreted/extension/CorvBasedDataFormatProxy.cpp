#include "interpreted/extension/CorvBasedDataFormatProxy.h"

#include <stdexcept>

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

CorvBasedDataFormatProxy::CorvBasedDataFormatProxy(model::ValueRef declaration, Description description,
                                                   module::OptionMap readerOptions, module::OptionMap writerOptions)
    : declaration_(std::move(declaration)),
      description_(std::move(description)),
      readerOptions_(std::move(readerOptions)),
      writerOptions_(std::move(writerOptions)) {
  if (description_.acceptedMimeTypes.empty()) {
    throw std::invalid_argument("The data format `" + description_.name + "` declares no accepted media type");
  }
}

model::FunctionValueRef CorvBasedDataFormatProxy::moduleFunction(std::u16string_view member,
                                                                 model::EvaluationContext& ctx) const {
  const model::ObjectSeqRef members = declaration_->evaluate(ctx).as<model::ObjectSeqRef>();
  if (std::optional<model::FunctionValueRef> function = core::ObjectValueUtils::selectFunction(*members, member, ctx)) {
    return *function;
  }
  throw parser::CorvRuntimeException("Missing field `" + core::toUtf8(member) + "` with function value was found.",
                                     declaration_->location());
}

Ref<module::Reader> CorvBasedDataFormatProxy::reader(Ref<module::SourceProvider> source,
                                                     model::EvaluationContext& ctx) const {
  model::FunctionValueRef function = moduleFunction(u"reader", ctx);
  return makeRef<CorvBasedReaderProxy>(*this, std::move(function), std::move(source),
                                       staticRefCast<CorvBasedDataFormatSettings>(createReaderSettings()));
}

Ref<module::Settings> CorvBasedDataFormatProxy::readerSettings() const {
  return makeRef<CorvBasedDataFormatSettings>(readerOptions_);
}

Ref<module::Writer> CorvBasedDataFormatProxy::writer(const module::TargetProvider::Target& target,
                                                     std::optional<parser::MimeType>,
                                                     model::EvaluationContext& ctx) const {
  Ref<model::EvaluationContext> context(&ctx);
  return module::DeferredWriter::apply(
      [this, context](const Ref<module::TargetProvider>& provider, const Ref<module::Settings>& settings) -> Ref<module::Writer> {
        return makeRef<CorvBasedWriterProxy>(*this, moduleFunction(u"writer", *context), provider,
                                             staticRefCast<CorvBasedDataFormatWriterSettings>(settings));
      },
      module::TargetProvider::apply(target), createWriterSettings());
}

Ref<module::Settings> CorvBasedDataFormatProxy::writerSettings() const {
  return makeRef<CorvBasedDataFormatWriterSettings>(writerOptions_);
}

model::ValueRef CorvBasedReaderProxy::doRead(const std::string&, model::EvaluationContext& ctx) {
  const model::ValueRef content = model::BinaryValues::apply(source_->asInputStream(ctx), ctx);
  const model::ValueRef charset = model::StringValue::fromUtf8(source_->charset().name());
  return function_->call(content, charset, settings_->toObjectValue(), ctx);
}

void CorvBasedWriterProxy::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  const model::ValueRef written = function_->call(value, settings_->toObjectValue(), ctx);
  const model::Content content = written->evaluate(ctx);
  const model::BinaryRef* bytes = content.getIf<model::BinaryRef>();
  if (!bytes) {
    throw parser::CorvRuntimeException("The writer of the data format `" + format_.name() + "` gave " +
                                           written->valueType(ctx)->name() + " where Binary was expected",
                                       written->location());
  }
  written_ = (*bytes)->copyTo(target_->asOutputStream(ctx), ctx);
  written_->flush();
}

module::WriterResult CorvBasedWriterProxy::result() {
  if (!written_) return {};
  return written_;
}

}  // namespace corvane::interpreted
