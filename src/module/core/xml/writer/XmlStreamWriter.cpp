#include "module/core/xml/writer/XmlStreamWriter.h"

namespace corvane::module {

namespace {
constexpr int kCachedLevels = 25;

const std::array<std::u16string, kCachedLevels>& cachedLines() {
  static const std::array<std::u16string, kCachedLevels> lines = [] {
    std::array<std::u16string, kCachedLevels> built;
    for (int i = 0; i < kCachedLevels; ++i) built[i] = u"\n" + std::u16string(static_cast<std::size_t>(2 * i), u' ');
    return built;
  }();
  return lines;
}
}  // namespace

std::u16string IndentingXMLStreamWriter::lineAt(int depth) {
  if (depth < kCachedLevels) return cachedLines()[static_cast<std::size_t>(depth)];
  return u"\n" + std::u16string(static_cast<std::size_t>(2 * depth), u' ');
}

void XmlStreamWriter::writeIndentation(int depth) {
  if (depth < kCachedLevels) {
    writeCharacters(cachedLines()[static_cast<std::size_t>(depth)]);
  } else {
    writeCharacters(IndentingXMLStreamWriter::lineAt(depth));
  }
}

void IndentingXMLStreamWriter::writeStartDocument(std::u16string_view encoding, std::u16string_view version) {
  writer_.writeStartDocument(encoding, version);
  writer_.writeCharacters(u"\n");
}

void IndentingXMLStreamWriter::writeDTD(std::u16string_view text) {
  writer_.writeDTD(text);
  writer_.writeCharacters(u"\n");
}

void IndentingXMLStreamWriter::onStartElement() {
  stateStack_.push_back(Seen::Element);
  state_ = Seen::Nothing;
  if (depth_ > 0) writer_.writeIndentation(depth_);
  ++depth_;
}

void IndentingXMLStreamWriter::onEmptyElement() {
  state_ = Seen::Element;
  if (depth_ > 0) writer_.writeIndentation(depth_);
}

void IndentingXMLStreamWriter::onEndElement() {
  --depth_;
  if (state_ == Seen::Element) writer_.writeIndentation(depth_);
  if (stateStack_.empty()) {
    state_ = Seen::Nothing;
  } else {
    state_ = stateStack_.back();
    stateStack_.pop_back();
  }
}

void IndentingXMLStreamWriter::writeStartElement(std::u16string_view localName) {
  onStartElement();
  writer_.writeStartElement(localName);
}

void IndentingXMLStreamWriter::writeStartElement(std::u16string_view prefix, std::u16string_view localName,
                                                 std::u16string_view uri) {
  onStartElement();
  writer_.writeStartElement(prefix, localName, uri);
}

void IndentingXMLStreamWriter::writeEmptyElement(std::u16string_view localName) {
  onEmptyElement();
  writer_.writeEmptyElement(localName);
}

void IndentingXMLStreamWriter::writeEmptyElement(std::u16string_view prefix, std::u16string_view localName,
                                                 std::u16string_view uri) {
  onEmptyElement();
  writer_.writeEmptyElement(prefix, localName, uri);
}

void IndentingXMLStreamWriter::writeEndElement() {
  onEndElement();
  writer_.writeEndElement();
}

void IndentingXMLStreamWriter::writeCharacters(std::u16string_view text) {
  state_ = Seen::Data;
  writer_.writeCharacters(text);
}

void IndentingXMLStreamWriter::writeCharSequenceAsCData(const model::CharSequence& text) {
  state_ = Seen::Data;
  writer_.writeCharSequenceAsCData(text);
}

}  // namespace corvane::module
