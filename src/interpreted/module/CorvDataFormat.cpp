#include "interpreted/module/CorvDataFormat.h"

#include "core/Utf.h"
#include "core/functions/WriteFunctionValue.h"
#include "interpreted/module/CorvValuePrinter.h"
#include "interpreted/module/CorvWriter.h"
#include "interpreted/module/reader/CorvReader.h"
#include "model/EvaluationContext.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::interpreted {

CorvDataFormat::CorvDataFormat() : defaultMimeType_("application", "cv"), accepted_{parser::MimeType("*", "cv")} {}

const CorvDataFormat& CorvDataFormat::instance() {
  static const CorvDataFormat* const format = new CorvDataFormat();
  return *format;
}

Ref<module::Reader> CorvDataFormat::reader(Ref<module::SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<CorvReader>(std::move(source), staticRefCast<CorvReaderSettings>(instance().createReaderSettings()));
}

Ref<module::Settings> CorvDataFormat::readerSettings() const { return makeRef<CorvReaderSettings>(); }

Ref<module::Writer> CorvDataFormat::writer(const module::TargetProvider::Target& target, std::optional<parser::MimeType>,
                                           model::EvaluationContext& ctx) const {
  Ref<model::EvaluationContext> context(&ctx);
  return module::DeferredWriter::apply(
      [context](const Ref<module::TargetProvider>& provider, const Ref<module::Settings>& settings) -> Ref<module::Writer> {
        return CorvWriter::apply(provider, staticRefCast<CorvWriterSettings>(settings), *context);
      },
      module::TargetProvider::apply(target), instance().createWriterSettings());
}

Ref<module::Settings> CorvDataFormat::writerSettings() const { return makeRef<CorvWriterSettings>(); }

namespace {

// The text output of a message, a bounded one stopping the printing once it has enough.
class MessageTextSink final : public CorvTextSink {
 public:
  explicit MessageTextSink(core::CvTextOutput& out) : out_(&out) {}
  void write(std::u16string_view text) override { out_->append(core::toUtf8(text)); }
  std::int32_t wanted() const override { return out_->remaining(); }

 private:
  core::CvTextOutput* out_;
};

void printValueText(const model::Value& value, bool ignoreSchema, core::CvTextOutput& out,
                    model::EvaluationContext& ctx) {
  MessageTextSink sink(out);
  CorvValuePrinter printer(sink, CorvValuePrinter::Layout{u"", ignoreSchema, -1, true});
  printer.printValue(value.self(), ctx);
}

}  // namespace

void installCorvValueTexts() noexcept { core::WriteFunctionValue::installCvWriter(&printValueText); }

}  // namespace corvane::interpreted
