/*
 * Gives tests a fixture that turns values into text and text into values, with no file involved.
 * Both directions use the same built-in format and the context of the base fixture, and set their
 * options one by one before any data passes. What write returns can be handed to read, which is
 * how round trips are built.
 */
#pragma once

// Writes values with the "application/cv" writer and reads texts with its reader, in memory.

#include <string>
#include <utility>
#include <vector>

#include "core/Utf.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "module/DataFormats.h"
#include "interpreted/module/reader/CorvReaderException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/Schema.h"
#include "model/values/BinaryValue.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"
#include "support/ValueFixtures.h"

namespace corvane::interpreted::corvtest {

using Options = std::vector<std::pair<std::string, module::OptionValue>>;

class CorvFormatTest : public corvane::testing::ValueTest {
 protected:
  // The text written for the value; namespaces are declared in the header first.
  std::string write(const model::ValueRef& value, const Options& options = {},
                    const std::vector<module::NamespaceDeclaration>& header = {}) {
    auto out = makeRef<core::FastByteArrayOutputStream>(ctx().serviceManager().memoryService());
    Ref<module::Writer> writer = module::builtInFormat<kCorvDataFormat>().writer(Ref<core::OutputStream>(out), std::nullopt, ctx());
    for (const auto& [name, option] : options) writer->setOption(parser::UnknownLocation::ref(), name, option, ctx());
    module::WriterHelper::writeValue(*writer, [&] { return value; },
                                     module::FixedLocationCapable(parser::UnknownLocation::ref()), header, ctx());
    // Closed before the text is taken, so that whatever the writer still holds back reaches the
    // stream.
    writer->close();
    return out->toString();
  }
  // One line, schemas kept.
  std::string line(const model::ValueRef& value) { return write(value, {{"indent", std::string()}}); }

  // The value of a text read as data, from its UTF-8 bytes.
  model::ValueRef read(std::string_view text, const Options& options = {}) {
    Ref<module::Reader> reader = module::builtInFormat<kCorvDataFormat>().reader(
        module::SourceProvider::apply(std::vector<std::uint8_t>(text.begin(), text.end())), ctx());
    for (const auto& [name, option] : options) reader->setOption(parser::UnknownLocation::ref(), name, option, ctx());
    // doRead lets the reader's own exception through, which readFailure depends on; read would
    // wrap it with the input's name and place.
    return reader->doRead("payload", ctx());
  }
  // The message of the reader failure a text gives.
  std::string readFailure(std::string_view text) {
    try {
      read(text);
    } catch (const CorvReaderException& e) {
      return e.message();
    }
    // An ordinary string, so that a text read without failure shows up as a mismatch in the
    // comparison.
    return "no failure";
  }

  static model::ValueRef text(std::u16string s) { return model::StringValue::apply(std::move(s)); }
  static model::SchemaRef schemaOf(std::vector<std::pair<const char*, model::ValueRef>> properties) {
    std::vector<model::SchemaProperty> list;
    for (auto& [name, value] : properties) list.emplace_back(str(name), value);
    return makeRef<const model::DefaultSchema>(std::move(list));
  }
  // The view carries its length, so zero bytes inside the content are kept; a char of FF becomes
  // the byte 255 even where char is signed.
  static model::ValueRef bytes(std::string_view content) {
    return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(content.begin(), content.end()));
  }
};

}  // namespace corvane::interpreted::corvtest
