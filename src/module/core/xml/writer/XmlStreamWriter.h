#pragma once

// The calls through which the XML writer produces its output, and the layers around the output
// core: the indenting layer (indent on) and the namespace bindings of one element's scope.

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/structure/CharSequence.h"

namespace corvane::module {

class XmlStreamWriter {
 public:
  virtual ~XmlStreamWriter() = default;
  virtual void writeCharSequenceAsCData(const model::CharSequence& text) = 0;
  virtual void close() = 0;
  virtual void flush() = 0;
  virtual void writeAttribute(std::u16string_view localName, std::u16string_view value) = 0;
  virtual void writeAttribute(std::u16string_view prefix, std::u16string_view uri, std::u16string_view localName,
                              std::u16string_view value) = 0;
  virtual void writeCharacters(std::u16string_view text) = 0;
  // A line feed and two spaces a level, as character data.
  virtual void writeIndentation(int depth);
  virtual void writeDTD(std::u16string_view text) = 0;
  virtual void writeDefaultNamespace(std::u16string_view uri) = 0;
  virtual void writeEmptyElement(std::u16string_view localName) = 0;
  virtual void writeEmptyElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri) = 0;
  virtual void writeEndDocument() = 0;
  virtual void writeEndElement() = 0;
  virtual void writeNamespace(std::u16string_view prefix, std::u16string_view uri) = 0;
  virtual void writeStartDocument(std::u16string_view encoding, std::u16string_view version) = 0;
  virtual void writeStartElement(std::u16string_view localName) = 0;
  virtual void writeStartElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri) = 0;
};

// A layer that passes every call on to the writer below.
class DelegatingXMLStreamWriter : public XmlStreamWriter {
 public:
  explicit DelegatingXMLStreamWriter(XmlStreamWriter& writer) : writer_(writer) {}
  void writeCharSequenceAsCData(const model::CharSequence& text) override { writer_.writeCharSequenceAsCData(text); }
  void close() override { writer_.close(); }
  void flush() override { writer_.flush(); }
  void writeAttribute(std::u16string_view localName, std::u16string_view value) override {
    writer_.writeAttribute(localName, value);
  }
  void writeAttribute(std::u16string_view prefix, std::u16string_view uri, std::u16string_view localName,
                      std::u16string_view value) override {
    writer_.writeAttribute(prefix, uri, localName, value);
  }
  void writeCharacters(std::u16string_view text) override { writer_.writeCharacters(text); }
  void writeIndentation(int depth) override { writer_.writeIndentation(depth); }
  void writeDTD(std::u16string_view text) override { writer_.writeDTD(text); }
  void writeDefaultNamespace(std::u16string_view uri) override { writer_.writeDefaultNamespace(uri); }
  void writeEmptyElement(std::u16string_view localName) override { writer_.writeEmptyElement(localName); }
  void writeEmptyElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri) override {
    writer_.writeEmptyElement(prefix, localName, uri);
  }
  void writeEndDocument() override { writer_.writeEndDocument(); }
  void writeEndElement() override { writer_.writeEndElement(); }
  void writeNamespace(std::u16string_view prefix, std::u16string_view uri) override { writer_.writeNamespace(prefix, uri); }
  void writeStartDocument(std::u16string_view encoding, std::u16string_view version) override {
    writer_.writeStartDocument(encoding, version);
  }
  void writeStartElement(std::u16string_view localName) override { writer_.writeStartElement(localName); }
  void writeStartElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri) override {
    writer_.writeStartElement(prefix, localName, uri);
  }

 protected:
  XmlStreamWriter& writer_;
};

// Line feeds and two spaces a level: an element starts on a line of its own, and an element that
// held child elements ends on a line of its own; one that held only text (or nothing) ends on its
// start tag's line. The line breaks are character data of the layer below.
class IndentingXMLStreamWriter final : public DelegatingXMLStreamWriter {
 public:
  using DelegatingXMLStreamWriter::DelegatingXMLStreamWriter;

  void writeStartDocument(std::u16string_view encoding, std::u16string_view version) override;
  void writeDTD(std::u16string_view text) override;
  void writeStartElement(std::u16string_view localName) override;
  void writeStartElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri) override;
  void writeEmptyElement(std::u16string_view localName) override;
  void writeEmptyElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri) override;
  void writeEndElement() override;
  void writeCharacters(std::u16string_view text) override;
  void writeCharSequenceAsCData(const model::CharSequence& text) override;

  // A line feed and two spaces a level (built once for the levels up to 24).
  static std::u16string lineAt(int depth);

 private:
  enum class Seen : unsigned char { Nothing, Element, Data };
  void onStartElement();
  void onEmptyElement();
  void onEndElement();

  Seen state_ = Seen::Nothing;
  std::vector<Seen> stateStack_;
  int depth_ = 0;
};

// The namespace bindings made in one element's scope: prefixes to URIs both ways, and the
// default namespace declared there ("" when none).
class LocalNamespaceContext {
 public:
  void addNamespace(const std::u16string& prefix, const std::u16string& uri) {
    uriToPrefix_[uri] = prefix;
    prefixToUri_[prefix] = uri;
  }
  const std::u16string* getPrefix(const std::u16string& uri) const {
    auto it = uriToPrefix_.find(uri);
    return it == uriToPrefix_.end() ? nullptr : &it->second;
  }
  const std::u16string* getUri(const std::u16string& prefix) const {
    auto it = prefixToUri_.find(prefix);
    return it == prefixToUri_.end() ? nullptr : &it->second;
  }
  const std::u16string& defaultNS() const noexcept { return defaultNS_; }
  void defaultNS(std::u16string uri) { defaultNS_ = std::move(uri); }
  bool empty() const noexcept { return prefixToUri_.empty() && defaultNS_.empty(); }
  void clear() {
    uriToPrefix_.clear();
    prefixToUri_.clear();
    defaultNS_.clear();
  }
  friend bool operator==(const LocalNamespaceContext&, const LocalNamespaceContext&) = default;

 private:
  std::unordered_map<std::u16string, std::u16string> uriToPrefix_;
  std::unordered_map<std::u16string, std::u16string> prefixToUri_;
  std::u16string defaultNS_;
};

}  // namespace corvane::module
