#pragma once

// The reader of every XML input. It opens the input when it is made and, on the first read,
// picks the reader that reads it: "streaming" gives the streaming reader; an input held in
// memory the in-memory reader; any other input the indexed reader when "indexedReader" is on and
// the charset is one it reads; else the in-memory reader. With the runtime setting
// honourXmlDeclarationEncoding, the charset is first taken from the input's byte-order mark or
// XML declaration.

#include <mutex>
#include <string>

#include "module/core/xml/reader/XmlSourceReader.h"

namespace corvane::module {

class DelegatingXmlReader final : public XmlSourceReader {
 public:
  // Opens the source's stream (a source that cannot be opened fails here).
  DelegatingXmlReader(Ref<SourceProvider> source, Ref<XmlReaderSettings> settings, model::EvaluationContext& ctx);

  // The chosen reader's read (chosen on the first call, once).
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  // The reader that reads the input.
  Ref<Reader> createReader(model::EvaluationContext& ctx);
  enum class Choice { Streaming, InMemory, Indexed };
  // The choice for an input held in memory or not, in the charset.
  static Choice choose(const XmlReaderSettings& settings, bool inMemory, const platform::Charset& charset,
                       model::EvaluationContext& ctx);
  // Whether the indexed reader may read text in the charset: UTF-8 and US-ASCII, and ISO-8859-1
  // with the runtime setting allowIndexedLatin1.
  static bool supportsByteLocationParser(const platform::Charset& charset, model::EvaluationContext& ctx);
  // The reader of an input that the indexed reader may read.
  static Ref<Reader> indexedReader(Ref<SourceProvider> source, Ref<XmlReaderSettings> settings);

 protected:
  // The chosen reader's.
  void doReadRest(const std::string& name, model::EvaluationContext& ctx) override;

 private:
  Ref<core::InputStream> input_;  // until the reader is made
  std::mutex lock_;
  Ref<Reader> reader_;
};

}  // namespace corvane::module
