#pragma once

// Reading XML for the tests: a document read by each reader from the source kind that selects
// it, and values described as text with everything the XML mapping puts in them (namespaces,
// attributes, CDATA and qualified-name marks, nulls, the document's docType).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/Content.h"
#include "module/writer/Writer.h"
#include "model/structure/NameSeq.h"
#include "model/structure/Schema.h"
#include "model/values/KeyValue.h"
#include "model/values/Value.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/DataFormats.h"
#include "module/core/xml/reader/XmlDTDInfo.h"
#include "module/core/xml/values/XmlValues.h"
#include "module/reader/SourceProvider.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::module::xmltest {

// How the input reaches the reader, and so which reader reads it.
enum class Source { Bytes, Text, File, Pipe, Streaming, StreamedPipe };
inline const char* nameOf(Source s) {
  switch (s) {
    case Source::Bytes: return "bytes";
    case Source::Text: return "text";
    case Source::File: return "file";
    case Source::Pipe: return "pipe";
    case Source::Streaming: return "streaming";
    case Source::StreamedPipe: return "streamed pipe";
  }
  return "?";
}
inline constexpr Source kAllSources[] = {Source::Bytes, Source::Text, Source::File, Source::Pipe, Source::Streaming,
                                         Source::StreamedPipe};

// The message of the failure the function raises, "" when it raises none.
template <class F>
std::string failureOf(F&& f) {
  return jsontest::failureOf(std::forward<F>(f));
}

// One execution's reading (and writing) of XML documents.
class XmlReading {
 public:
  XmlReading() { corvane::testing::installTestRuntimeTypes(); }
  explicit XmlReading(corvane::testing::TestContext::Properties properties, Ref<model::LanguageLevelService> level = nullptr)
      : context(properties, std::move(level)) {
    corvane::testing::installTestRuntimeTypes();
  }
  // Grouped mode is the mapping of language levels before 2.5 (mixed content cannot be turned off
  // from there on).
  static Ref<model::LanguageLevelService> groupedLevel() {
    return makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 4));
  }
  model::EvaluationContext& ctx() { return *context.context; }

  Ref<SourceProvider> source(const std::string& bytes, Source kind, const platform::Charset& charset) {
    switch (kind) {
      case Source::Text:
        return SourceProvider::apply(core::toUtf16(bytes), charset);
      case Source::Bytes:
      case Source::Streaming:
        return SourceProvider::apply(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), charset);
      case Source::File: {
        const auto file = temp.path() / ("input" + std::to_string(files++) + ".xml");
        std::ofstream(file, std::ios::binary) << bytes;
        return SourceProvider::apply(file, charset);
      }
      case Source::Pipe:
      case Source::StreamedPipe:
        feeders.push_back(std::make_unique<jsontest::PipeFeeder>(bytes));
        return SourceProvider::apply(Ref<core::InputStream>(feeders.back()->source()), charset);
    }
    return nullptr;
  }
  // Reads through the reader contract with the options (name, text) set first.
  model::ValueRef read(const std::string& bytes, Source kind,
                       const std::vector<std::pair<std::string, OptionValue>>& options = {},
                       const platform::Charset& charset = platform::Charset::utf8()) {
    Ref<Reader> reader = builtInFormat<kXmlDataFormat>().reader(source(bytes, kind, charset), ctx());
    if (kind == Source::Streaming || kind == Source::StreamedPipe) {
      reader->setOption(parser::UnknownLocation::ref(), "streaming", true, ctx());
    }
    for (const auto& [name, value] : options) reader->setOption(parser::UnknownLocation::ref(), name, value, ctx());
    return reader->read("payload", ctx());
  }
  std::string describe(const std::string& bytes, Source kind,
                       const std::vector<std::pair<std::string, OptionValue>>& options = {}) {
    return describeValue(read(bytes, kind, options));
  }

  // Strings quoted (CDATA ones as c"..", xsi:type references as q(prefix,uri)".."), null, objects
  // as {key:value,...}; a key as its local name, then {uri} when it has a namespace with a URI
  // (prefix:name{uri} with a prefix), then @(attributes) when it has them.
  std::string describeValue(const model::ValueRef& value) {
    const model::Content content = value->evaluate(ctx());
    if (const auto* object = content.getIf<model::ObjectSeqRef>()) {
      std::string text = "{";
      bool first = true;
      for (auto it = (*object)->toIterator(ctx()); it->hasNext();) {
        const model::KeyValuePair pair = it->next();
        if (!first) text += ",";
        first = false;
        text += describeKey(*pair.key()) + ":" + describeValue(pair.value());
      }
      return text + "}";
    }
    if (content.isAbsent()) return "null";
    if (content.getIf<model::ArraySeqRef>() != nullptr) return "[array]";
    std::string mark;
    if (const model::SchemaRef schema = value->schema(ctx())) {
      if (schema->cdata(ctx()).value_or(false)) mark = "c";
      if (auto prefix = schema->nsPrefix(ctx())) mark = "q(" + core::toUtf8(*prefix) + "," + core::toUtf8(*schema->nsUri(ctx())) + ")";
    }
    return mark + jsontest::JsonReading::quoted(content.asText()->text());
  }
  std::string describeName(const model::QualifiedName& name) {
    std::string text;
    if (name.ns() && !name.ns()->prefix().empty()) text += core::toUtf8(name.ns()->prefix()) + ":";
    text += core::toUtf8(name.name());
    if (name.hasNamespace()) text += "{" + core::toUtf8(name.ns()->uri()) + "}";
    return text;
  }
  std::string describeKey(const model::Value& key) {
    std::string text = describeName(model::ObjectSeq::nameOf(key, ctx()));
    if (const auto* held = dynamic_cast<const model::KeyValue*>(&key); held && held->attributes()) {
      text += "@(";
      const model::Content attributes = held->attributes()->evaluate(ctx());
      bool first = true;
      for (auto it = attributes.as<model::NameSeqRef>()->toIterator(); it->hasNext();) {
        const model::NameValuePair pair = it->next();
        if (!first) text += ",";
        first = false;
        text += describeName(pair.name()->evaluate(ctx()).as<model::QualifiedName>()) + "=" + describeValue(pair.value());
      }
      text += ")";
    }
    return text;
  }
  // The value written as XML with the writer options, the namespaces the script would declare
  // given; the output as UTF-8, or the failure's message.
  using WriterOptions = std::vector<std::pair<std::string, OptionValue>>;
  std::string write(const model::ValueRef& value, const WriterOptions& options = {},
                    const std::vector<std::pair<std::string, std::string>>& namespaces = {}) {
    auto out = makeRef<core::FastByteArrayOutputStream>(ctx().serviceManager().memoryService());
    Ref<Writer> writer = builtInFormat<kXmlDataFormat>().writer(Ref<core::OutputStream>(out), std::nullopt, ctx());
    std::vector<NamespaceDeclaration> declared;
    for (const auto& [prefix, uri] : namespaces) declared.push_back({parser::UnknownLocation::ref(), prefix, uri});
    const std::string failure = failureOf([&] {
      for (const auto& [name, option] : options) writer->setOption(parser::UnknownLocation::ref(), name, option, ctx());
      WriterHelper::writeValue(*writer, [&] { return value; }, FixedLocationCapable(parser::UnknownLocation::ref()),
                               declared, ctx());
      writer->close();
    });
    return failure + out->toString();
  }
  // The document read (as bytes in memory) and written back.
  std::string rewrite(const std::string& xml, const WriterOptions& options = {}) {
    return write(read(xml, Source::Bytes), options);
  }

  // The docType of the document's schema as its declaration text, "" without one.
  std::string docTypeOf(const model::ValueRef& document) {
    const model::SchemaRef schema = document->schema(ctx());
    if (!schema) return "";
    const model::ValueRef docType = schema->valueOf(model::SchemaNames::DTD_DOC_TYPE, ctx());
    if (!docType) return "";
    const model::Content object = docType->evaluate(ctx());
    return core::toUtf8(XmlDTDInfo::apply(*object.as<model::ObjectSeqRef>(), ctx()).toDTDRawValue());
  }

  corvane::testing::TempDirectory temp;
  corvane::testing::TestContext context;
  int files = 0;
  std::vector<std::unique_ptr<jsontest::PipeFeeder>> feeders;
};

}  // namespace corvane::module::xmltest
