#include "interpreted/module/CorvDataFormat.h"

#include "core/Utf.h"
#include "core/functions/WriteFunctionValue.h"
#include "interpreted/module/CorvValuePrinter.h"
#include "interpreted/module/CorvWriter.h"
#include "interpreted/module/reader/CorvReader.h"
#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"

namespace corvane::interpreted {

namespace {
constexpr std::string_view kCorvMimeTypes[] = {"*/cv"};
constexpr std::string_view kCorvExtensions[] = {".cvl"};
}  // namespace

// The language's own notation. It writes the result of every script without an output directive.
// Its reader is a CorvReader; its writer a deferred writer around a CorvWriter.
constinit const module::DataFormatDescriptor kCorvDataFormat{
    .name = "cv",
    .defaultMimeType = "application/cv",
    .acceptedMimeTypes = kCorvMimeTypes,
    .fileExtensions = kCorvExtensions,
    .defaultCharset = "UTF-8",
    .reader = module::readerWithSettings<CorvReader, CorvReaderSettings>,
    .readerSettings = module::settingsOf<CorvReaderSettings>,
    .writer = module::deferredWriter<CorvWriter, CorvWriterSettings>,
    .writerSettings = module::settingsOf<CorvWriterSettings>,
};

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
