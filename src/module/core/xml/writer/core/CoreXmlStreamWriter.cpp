#include "module/core/xml/writer/core/CoreXmlStreamWriter.h"

#include <cstdio>

#include "core/Utf.h"

namespace corvane::module {

namespace {

bool isNameStart(char32_t c) noexcept {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) noexcept {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

std::string utf8(std::u16string_view text) { return core::toUtf8(text); }

std::string codeOf(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

char32_t CoreXmlStreamWriter::codePointAt(std::u16string_view text, std::size_t& i) noexcept {
  const char16_t c = text[i++];
  if (core::isHighSurrogate(c) && i < text.size() && core::isLowSurrogate(text[i])) {
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[i++]) - 0xDC00);
  }
  return c;
}

bool CoreXmlStreamWriter::isXmlChar(char32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool CoreXmlStreamWriter::isNCName(std::u16string_view name) noexcept {
  if (name.empty()) return false;
  std::size_t i = 0;
  if (!isNameStart(codePointAt(name, i))) return false;
  while (i < name.size()) {
    if (!isNameChar(codePointAt(name, i))) return false;
  }
  return true;
}

bool CoreXmlStreamWriter::isQName(std::u16string_view name) noexcept {
  const std::size_t colon = name.find(u':');
  if (colon == std::u16string_view::npos) return isNCName(name);
  return isNCName(name.substr(0, colon)) && isNCName(name.substr(colon + 1));
}

CoreXmlStreamWriter::CoreXmlStreamWriter(Ref<CharacterWriter> out, Options options)
    : out_(std::move(out)), options_(options) {
  buffer_.reserve(kFlushAt + 1024);
}

void CoreXmlStreamWriter::drain() {
  for (char16_t c : buffer_) {
    if (c == u'\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
  if (!buffer_.empty()) out_->write(buffer_);
  buffer_.clear();
}

parser::LocationRef CoreXmlStreamWriter::place() const {
  std::int64_t line = line_, column = column_;
  for (char16_t c : buffer_) {
    if (c == u'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return parser::SimpleLocation::make("[line,column][" + std::to_string(line) + "," + std::to_string(column) + "]");
}

void CoreXmlStreamWriter::fail(std::string message) const { throw XmlStreamException(std::move(message), place()); }

void CoreXmlStreamWriter::putReference(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "&#x%x;", static_cast<unsigned>(c));
  for (const char* p = text; *p; ++p) put(static_cast<char16_t>(*p));
}

void CoreXmlStreamWriter::closeTag() {
  if (openTag_ == OpenTag::None) return;
  if (openTag_ == OpenTag::Empty) {
    put(u"/>");
    if (elements_.empty()) rootEnded_ = true;
  } else {
    put(u'>');
  }
  openTag_ = OpenTag::None;
  tagAttributes_.clear();
  tagPrefixes_.clear();
}

void CoreXmlStreamWriter::beforeContent() {
  closeTag();
  anythingWritten_ = true;
}

void CoreXmlStreamWriter::writeStartDocument(std::u16string_view encoding, std::u16string_view version) {
  if (anythingWritten_) fail("The XML declaration can only come first in the document");
  anythingWritten_ = true;
  const char16_t quote = options_.doubleQuoteInDeclaration ? u'"' : u'\'';
  put(u"<?xml version=");
  put(quote);
  put(version);
  put(quote);
  put(u" encoding=");
  put(quote);
  put(encoding);
  put(quote);
  put(u"?>");
}

void CoreXmlStreamWriter::writeDTD(std::u16string_view text) {
  if (rootStarted_) fail("The document type declaration can only come before the root element");
  if (dtdWritten_) fail("The document has a document type declaration already");
  dtdWritten_ = true;
  beforeContent();
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = codePointAt(text, i);
    if (!isXmlChar(c)) fail("The character " + codeOf(c) + " is not allowed in XML, in the document type declaration");
    if (c > options_.maxChar) fail("The character " + codeOf(c) + " of the document type declaration cannot be written in the output's charset");
  }
  put(text);
  drainIfFull();
}

void CoreXmlStreamWriter::startTag(std::u16string_view prefix, std::u16string_view localName, bool empty) {
  std::u16string name;
  if (prefix.empty()) {
    if (!isQName(localName)) fail("Invalid element name `" + utf8(localName) + "`");
    name = localName;
  } else {
    if (!isNCName(prefix)) fail("Invalid namespace prefix `" + utf8(prefix) + "` of element `" + utf8(localName) + "`");
    if (!isNCName(localName)) fail("Invalid element name `" + utf8(localName) + "`");
    name.reserve(prefix.size() + 1 + localName.size());
    name.append(prefix).append(u":").append(localName);
  }
  closeTag();
  if (elements_.empty()) {
    if (rootStarted_) fail("The document has a root element already: `" + utf8(name) + "` would be a second one");
    rootStarted_ = true;
  }
  anythingWritten_ = true;
  put(u'<');
  put(name);
  if (empty) {
    openTag_ = OpenTag::Empty;
    pendingName_ = std::move(name);
  } else {
    openTag_ = OpenTag::Start;
    elements_.push_back(std::move(name));
  }
  drainIfFull();
}

void CoreXmlStreamWriter::writeStartElement(std::u16string_view localName) { startTag({}, localName, false); }

void CoreXmlStreamWriter::writeStartElement(std::u16string_view prefix, std::u16string_view localName,
                                            std::u16string_view) {
  startTag(prefix, localName, false);
}

void CoreXmlStreamWriter::writeEmptyElement(std::u16string_view localName) { startTag({}, localName, true); }

void CoreXmlStreamWriter::writeEmptyElement(std::u16string_view prefix, std::u16string_view localName,
                                            std::u16string_view) {
  startTag(prefix, localName, true);
}

void CoreXmlStreamWriter::writeEndElement() {
  if (openTag_ == OpenTag::Empty) closeTag();
  if (elements_.empty()) fail("There is no open element to end");
  if (openTag_ == OpenTag::Start) {
    if (options_.autoEmpty) {
      put(u"/>");
    } else {
      put(u"></");
      put(elements_.back());
      put(u'>');
    }
    openTag_ = OpenTag::None;
    tagAttributes_.clear();
    tagPrefixes_.clear();
  } else {
    put(u"</");
    put(elements_.back());
    put(u'>');
  }
  elements_.pop_back();
  if (elements_.empty()) rootEnded_ = true;
  drainIfFull();
}

void CoreXmlStreamWriter::attribute(std::u16string_view prefix, std::u16string_view uri, std::u16string_view localName,
                                    std::u16string_view value) {
  if (openTag_ == OpenTag::None) fail("Attribute `" + utf8(localName) + "` stands outside a start tag");
  if (prefix.empty() ? !isQName(localName) : !isNCName(localName)) {
    fail("Invalid attribute name `" + utf8(localName) + "`");
  }
  if (!prefix.empty() && !isNCName(prefix)) {
    fail("Invalid namespace prefix `" + utf8(prefix) + "` of attribute `" + utf8(localName) + "`");
  }
  std::u16string written = prefix.empty() ? std::u16string(localName)
                                           : std::u16string(prefix) + u":" + std::u16string(localName);
  for (const TagAttribute& other : tagAttributes_) {
    if (other.written == written || (!uri.empty() && other.uri == uri && other.localName == localName)) {
      fail("Attribute `" + utf8(written) + "` is written twice on one element");
    }
  }
  tagAttributes_.push_back(TagAttribute{std::u16string(uri), std::u16string(localName), std::move(written)});
  put(u' ');
  if (!prefix.empty()) {
    put(prefix);
    put(u':');
  }
  put(localName);
  put(u"=\"");
  escapeAttribute(value);
  put(u'"');
  drainIfFull();
}

void CoreXmlStreamWriter::writeAttribute(std::u16string_view localName, std::u16string_view value) {
  attribute({}, {}, localName, value);
}

void CoreXmlStreamWriter::writeAttribute(std::u16string_view prefix, std::u16string_view uri,
                                         std::u16string_view localName, std::u16string_view value) {
  attribute(prefix, uri, localName, value);
}

void CoreXmlStreamWriter::declaration(std::u16string_view prefix, std::u16string_view uri) {
  if (openTag_ == OpenTag::None) fail("A namespace declaration stands outside a start tag");
  if (!prefix.empty() && !isNCName(prefix)) fail("Invalid namespace prefix `" + utf8(prefix) + "`");
  if (!prefix.empty() && uri.empty()) fail("Namespace prefix `" + utf8(prefix) + "` cannot be bound to the empty URI");
  for (const auto& declared : tagPrefixes_) {
    if (declared == prefix) {
      fail(prefix.empty() ? std::string("The default namespace is declared twice on one element")
                          : "Namespace prefix `" + utf8(prefix) + "` is declared twice on one element");
    }
  }
  tagPrefixes_.emplace_back(prefix);
  put(prefix.empty() ? u" xmlns" : u" xmlns:");
  put(prefix);
  put(u"=\"");
  escapeAttribute(uri);
  put(u'"');
  drainIfFull();
}

void CoreXmlStreamWriter::writeNamespace(std::u16string_view prefix, std::u16string_view uri) {
  declaration(prefix, uri);
}

void CoreXmlStreamWriter::writeDefaultNamespace(std::u16string_view uri) { declaration({}, uri); }

void CoreXmlStreamWriter::escapeAttribute(std::u16string_view value) {
  for (std::size_t i = 0; i < value.size();) {
    const char32_t c = codePointAt(value, i);
    switch (c) {
      case '&': put(u"&amp;"); continue;
      case '<': put(u"&lt;"); continue;
      case '"': put(u"&quot;"); continue;
      case '\t': put(u"&#x9;"); continue;
      case '\n': put(u"&#xa;"); continue;
      case '\r':
        if (options_.escapeCR) {
          put(u"&#xd;");
        } else {
          put(u'\r');
        }
        continue;
      default: break;
    }
    if (!isXmlChar(c)) fail("The character " + codeOf(c) + " is not allowed in XML, in an attribute value");
    if (c > options_.maxChar) {
      putReference(c);
    } else if (c >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
}

void CoreXmlStreamWriter::escapeText(std::u16string_view text) {
  char32_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = codePointAt(text, i);
    const char32_t before = previous;
    previous = c;
    if (options_.escapeGT) {
      switch (c) {
        case '"': put(u"&quot;"); continue;
        case '&': put(u"&amp;"); continue;
        case '\'': put(u"&apos;"); continue;
        case '<': put(u"&lt;"); continue;
        case '>': put(u"&gt;"); continue;
        default: break;
      }
    } else {
      switch (c) {
        case '&': put(u"&amp;"); continue;
        case '<': put(u"&lt;"); continue;
        case '>':
          if (at == 0 || before == ']') {
            put(u"&gt;");
          } else {
            put(u'>');
          }
          continue;
        case '\r':
          if (options_.escapeCR) {
            put(u"&#xd;");
          } else {
            put(u'\r');
          }
          continue;
        default: break;
      }
    }
    if (!isXmlChar(c)) fail("The character " + codeOf(c) + " is not allowed in XML, in character data");
    if (c > options_.maxChar) {
      putReference(c);
    } else if (c >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
}

void CoreXmlStreamWriter::writeCharacters(std::u16string_view text) {
  if (elements_.empty() && openTag_ != OpenTag::Start) {
    for (char16_t c : text) {
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') fail("Text stands outside the root element");
    }
  }
  beforeContent();
  escapeText(text);
  drainIfFull();
}

void CoreXmlStreamWriter::writeCharSequenceAsCData(const model::CharSequence& text) {
  if (elements_.empty() && openTag_ != OpenTag::Start) fail("A CDATA section stands outside the root element");
  beforeContent();
  put(u"<![CDATA[");
  // The last two characters put, across the chunks: every "]]>" is split into two sections.
  char32_t previous = 0, beforePrevious = 0;
  text.foreach([&](std::u16string_view chunk) {
    for (std::size_t i = 0; i < chunk.size();) {
      const char32_t c = codePointAt(chunk, i);
      if (!isXmlChar(c)) fail("The character " + codeOf(c) + " is not allowed in XML, in a CDATA section");
      if (c > options_.maxChar) {
        fail("The character " + codeOf(c) + " of a CDATA section cannot be written in the output's charset");
      }
      if (c == '>' && previous == ']' && beforePrevious == ']') put(u"]]><![CDATA[");
      if (c >= 0x10000) {
        put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        put(static_cast<char16_t>(c));
      }
      beforePrevious = previous;
      previous = c;
    }
    drainIfFull();
  });
  put(u"]]>");
  drainIfFull();
}

void CoreXmlStreamWriter::writeEndDocument() {
  closeTag();
  while (!elements_.empty()) writeEndElement();
  if (!rootStarted_) fail("The document has no root element");
  flush();
}

void CoreXmlStreamWriter::flush() {
  drain();
  out_->flush();
}

void CoreXmlStreamWriter::close() { flush(); }

}  // namespace corvane::module
