/*
 * Connects the value printer to the writer contract and declares the options that shape its text.
 * The first call that needs the printer builds a chain of buffered UTF-8 output, sink and printer
 * from the settings of that moment; later calls reuse it, so option changes after that do not
 * reach the layout.
 */
#include "interpreted/module/CorvWriter.h"

#include "core/Utf.h"
#include "module/DataFormats.h"

namespace corvane::interpreted {

module::OptionMap CorvWriterSettings::loadSettingsOptions() const {
  auto text = [](const char* name, const char* defaultValue) {
    return makeRef<module::StringModuleOption>(name, defaultValue, "", std::set<module::SettingValue>{}, false, 2,
                                               std::string("data-format/cv/") + name + ".asciidoc");
  };
  return WithOnlyData::loadSettingsOptions()
      .add(text("indent", "  "))
      .add(makeRef<module::BooleanModuleOption>("ignoreSchema", false, "", false, 2,
                                                "data-format/cv/ignoreSchema.asciidoc"))
      .add(makeRef<module::IntModuleOption>("maxCollectionSize", -1, "", std::set<module::SettingValue>{}, false, 2,
                                            "data-format/cv/maxCollectionSize.asciidoc"));
}

// std::get needs the type each option was declared with: a string, a boolean and an int32. Names
// not handled here go to the base class.
void CorvWriterSettings::writeSettingsValue(const std::string& name, const module::SettingValue& value) {
  if (name == "indent") {
    indent_ = core::toUtf16(std::get<std::string>(value));
  } else if (name == "ignoreSchema") {
    ignoreSchema_ = std::get<bool>(value);
  } else if (name == "maxCollectionSize") {
    maxCollectionSize_ = std::get<std::int32_t>(value);
  } else {
    WithOnlyData::writeSettingsValue(name, value);
  }
}

CorvValuePrinter& CorvWriter::printer() {
  std::call_once(made_, [this] {
    output_ = module::BufferedIOWriter::apply(out_, platform::Charset::utf8(), settings_->bufferSize());
    // The order matters: the sink points to the output and the printer to the sink. Both live in
    // members of this writer, so the pointers hold as long as it does.
    sink_.emplace(*output_);
    printer_.emplace(*sink_,
                     CorvValuePrinter::Layout{settings_->indent(), settings_->ignoreSchema(),
                                              settings_->maxCollectionSize()},
                     this);
  });
  return *printer_;
}

const module::DataFormat* CorvWriter::dataFormat() { return &module::builtInFormat<kCorvDataFormat>(); }

void CorvWriter::startDocument(const parser::LocationCapable&) { printer().startDocument(); }

void CorvWriter::defineNamespace(const parser::LocationCapable&, const std::string& prefix, const std::string& uri) {
  printer().defineNamespace(core::toUtf16(prefix), core::toUtf16(uri));
}

void CorvWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  printer().printValue(value, ctx);
}

void CorvWriter::flush() {
  // Before the first use there is no buffer and nothing to flush, so none is made just for this.
  if (output_) output_->flush();
}

module::WriterResult CorvWriter::result() {
  flush();
  return out_;
}

void CorvWriter::close() {
  if (output_) {
    output_->close();
  } else {
    // Nothing was printed or declared, but the target's stream still has to be closed.
    out_->close();
  }
}

}  // namespace corvane::interpreted
