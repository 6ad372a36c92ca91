#include "interpreted/ReaderValue.h"

#include <algorithm>
#include <cctype>

#include "interpreted/ConfigurationHelper.h"
#include "interpreted/ExecutionContext.h"
#include "model/CapturedContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/service/TelemetryService.h"
#include "model/structure/Schema.h"
#include "model/values/BinaryValue.h"
#include "model/values/NullValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormatManager.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"

namespace corvane::interpreted {

namespace {

// The raw content of a source that can be read again: through the host-object format when one is
// registered (the value "<input>.raw"), else as bytes; null when the source cannot be read again
// or its stream cannot be opened.
model::ValueRef rawInputValue(module::SourceProvider* source, const std::string& name, model::EvaluationContext& ctx) {
  if (!source || !source->consumedMultipleTimes()) return model::NullValue::instance();
  if (const module::DataFormat* host = module::DataFormatManager::byContentType("application/host", ctx)) {
    Ref<module::Reader> reader = host->reader(module::SourceProvider::apply(Ref<module::SourceProvider>(source)), ctx);
    return reader->read(name + ".raw", ctx)->materialize(ctx);
  }
  Ref<core::InputStream> stream;
  try {
    stream = source->asInputStream(ctx);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return model::NullValue::instance();
  }
  return model::BinaryValues::apply(std::move(stream), ctx)->materialize(ctx);
}

// The raw content of one source, computed once (under its own lock) when first evaluated, under
// the context of the schema request. Shared by the schema and the lazy values it hands out.
class RawInputContent final : public RefCounted {
 public:
  RawInputContent(Ref<module::SourceProvider> source, std::string name, model::EvaluationContext& ctx)
      : source_(std::move(source)), name_(std::move(name)), context_(ctx) {}
  const model::ValueRef& value() const {
    return raw_.get([&] { return rawInputValue(source_.get(), name_, context_.get()); });
  }

 private:
  Ref<module::SourceProvider> source_;
  std::string name_;
  model::CapturedContext context_;
  mutable core::OnceValue<model::ValueRef> raw_;
};

// What the input's source tells without reading its content: "raw" (a lazy value, internal),
// "encoding" and "mediaType", each computed once under the schema's lock.
class ReaderValueSchema final : public model::Schema {
 public:
  ReaderValueSchema(const Ref<module::Reader>& reader, const std::string& name, model::EvaluationContext& ctx) {
    // A cross cast: SourceProviderAwareReader is an optional interface beside the object's class.
    if (auto* aware = dynamic_cast<module::SourceProviderAwareReader*>(reader.get())) source_ = aware->sourceProvider();
    raw_ = makeRef<const RawInputContent>(source_, name, ctx);
  }

  bool materialized() const override { return false; }
  bool eagerMaterialized() const override { return false; }

  model::ValueRef valueOf(std::u16string_view property, model::EvaluationContext&) const override {
    if (property == model::SchemaNames::RAW_PROPERTY_NAME) return rawLazy();
    if (property == model::SchemaNames::ENCODING_PROPERTY_NAME) return encodingValue();
    if (property == model::SchemaNames::MEDIA_TYPE_PROPERTY_NAME) return mediaType();
    return nullptr;
  }

  const std::vector<model::SchemaProperty>& properties(model::EvaluationContext&) const override {
    return properties_.get(lock_, [&] {
      return std::vector<model::SchemaProperty>{
          model::SchemaProperty(propertyName(model::SchemaNames::RAW_PROPERTY_NAME), rawLazy(), true),
          model::SchemaProperty(propertyName(model::SchemaNames::ENCODING_PROPERTY_NAME), encodingValue()),
          model::SchemaProperty(propertyName(model::SchemaNames::MEDIA_TYPE_PROPERTY_NAME), mediaType())};
    });
  }

 private:
  static model::ValueRef propertyName(std::u16string_view name) { return model::StringValue::apply(std::u16string(name)); }

  model::ValueRef rawLazy() const {
    Ref<const RawInputContent> raw = raw_;
    return model::LazyValue::apply([raw] { return raw->value(); }, {});
  }
  const model::ValueRef& encodingValue() const {
    return encoding_.get(lock_, [&]() -> model::ValueRef {
      if (!source_) return model::NullValue::instance();
      return model::StringValue::fromUtf8(source_->charset().name());
    });
  }
  const model::ValueRef& mediaType() const {
    return mediaType_.get(lock_, [&]() -> model::ValueRef {
      if (!source_ || !source_->mimeType()) return model::NullValue::instance();
      return model::StringValue::fromUtf8(source_->mimeType()->toString());
    });
  }

  Ref<module::SourceProvider> source_;
  Ref<const RawInputContent> raw_;
  // Listing the properties computes the other two under it.
  mutable std::recursive_mutex lock_;
  mutable core::OnceValue<model::ValueRef> encoding_, mediaType_;
  mutable core::OnceValue<std::vector<model::SchemaProperty>> properties_;
};

module::OptionValue optionValueOfSetting(const module::SettingValue& value) {
  return std::visit([](const auto& v) -> module::OptionValue { return v; }, value);
}

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Writes the value with the reader's own format, the writer options that the reader was given
// (matched by name in any letter case) set on the writer. A failure of the writing itself is
// ignored; making the writer and setting its options fail as they fail.
void writeWithReaderFormat(module::Reader& reader, const model::ValueRef& value, const std::filesystem::path& file,
                           model::EvaluationContext& ctx) {
  const module::DataFormat& format = reader.dataFormat();
  Ref<module::Writer> writer = format.writer(module::TargetProvider::Target(file), std::nullopt, ctx);
  const auto& given = reader.settings().settingsValues();
  for (const module::ModuleOptionRef& option : format.writerOptions()) {
    const std::string wanted = lowerAscii(option->name());
    for (const auto& [name, setting] : given) {
      if (lowerAscii(name) != wanted) continue;
      writer->setOption(parser::UnknownLocation::ref(), option->name(), optionValueOfSetting(setting), ctx);
      break;
    }
  }
  try {
    const module::FixedLocationCapable place(parser::UnknownLocation::ref());
    module::WriterHelper::writeValue(*writer, [&] { return value; }, place, {}, ctx);
    writer->close();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
}

}  // namespace

class ReaderValue::Input final : public RefCounted {
 public:
  Input(Ref<module::Reader> reader, std::string name, std::vector<const DirectiveOption*> options)
      : reader(std::move(reader)), name(std::move(name)), options(std::move(options)) {}

  // The first read: telemetry around it, the directive's options, the read itself.
  const model::ValueRef& value(model::EvaluationContext& ctx) const {
    if (cached) return cached;
    model::ServiceManager& services = ctx.serviceManager();
    const bool telemetry = services.settingsService()->telemetrySettings().enabled();
    const Ref<model::TelemetryService> reporter = telemetry ? services.telemetryService() : nullptr;
    if (reporter) reporter->inputReadStarted(reader->getName(), name);
    for (const DirectiveOption* option : options) ConfigurationHelper::configure(*reader, *option, ctx);
    model::ValueRef read = reader->read(name, ctx);
    if (materializeOnRead) read = read->materialize(ctx);
    cached = std::move(read);
    if (reporter) reporter->inputReadEnded(reader->getName(), name);
    return cached;
  }

  const Ref<module::Reader> reader;
  const std::string name;
  const std::vector<const DirectiveOption*> options;
  mutable model::ValueRef cached;
  mutable bool materializeOnRead = false;
};

ReaderValue::ReaderValue(Ref<module::Reader> reader, std::string name, std::vector<const DirectiveOption*> inputOptions)
    : input_(makeRef<Input>(std::move(reader), std::move(name), std::move(inputOptions))) {}

ReaderValue::~ReaderValue() = default;

const std::string& ReaderValue::name() const noexcept { return input_->name; }
const Ref<module::Reader>& ReaderValue::reader() const noexcept { return input_->reader; }
bool ReaderValue::isRead() const noexcept { return static_cast<bool>(input_->cached); }

void ReaderValue::readRest(model::EvaluationContext& ctx) const {
  if (isRead()) input_->reader->readRest(input_->name, ctx);
}

model::ValueRef ReaderValue::value(model::EvaluationContext& ctx) const { return input_->value(ctx); }

model::ValueRef ReaderValue::materialize(model::EvaluationContext& ctx) const {
  if (input_->cached) input_->cached = input_->cached->materialize(ctx);
  else input_->materializeOnRead = true;
  return self();
}

model::SchemaRef ReaderValue::schema(model::EvaluationContext& ctx) const {
  if (cachedSchema_) return cachedSchema_;
  Ref<Input> input = input_;
  model::CapturedContext reading(ctx);
  cachedSchema_ = makeRef<const model::CompositeSchema>(
      makeRef<const ReaderValueSchema>(input_->reader, input_->name, ctx), [input, reading]() -> model::SchemaRef {
        model::EvaluationContext& context = reading.get();
        model::SchemaRef own = input->value(context)->schema(context);
        return own ? own : model::SchemaNames::EMPTY_SCHEMA();
      });
  return cachedSchema_;
}

std::string ReaderValue::dumpExtension() const {
  const std::vector<std::string> extensions = input_->reader->dataFormat().fileExtensions();
  return extensions.empty() ? std::string(".cvl") : extensions.front();
}

void ReaderValue::dumpValue(const std::filesystem::path& file, NotationWriter inNotation,
                            model::EvaluationContext& ctx) const {
  // A cross cast: SourceProviderAwareReader is an optional interface beside the object's class.
  auto* aware = dynamic_cast<module::SourceProviderAwareReader*>(input_->reader.get());
  if (!isRead()) {
    if (aware) aware->copyContent(file, ctx);
    else inNotation(file, value(ctx), ctx);
    return;
  }
  if (aware && aware->sourceProvider()->consumedMultipleTimes()) aware->copyContent(file, ctx);
  else if (aware) writeWithReaderFormat(*input_->reader, input_->cached, file, ctx);
  else inNotation(file, input_->cached, ctx);
}

}  // namespace corvane::interpreted
