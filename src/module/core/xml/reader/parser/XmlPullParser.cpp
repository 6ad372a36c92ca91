#include "module/core/xml/reader/parser/XmlPullParser.h"

#include "core/Utf.h"
#include "core/io/InputStream.h"
#include "module/core/xml/exception/XmlExceptions.h"

namespace corvane::module {

XmlPullParser::XmlPullParser(Ref<core::InputStream> input, const XmlReaderSettings& settings,
                             const platform::Charset& charset)
    : input_(std::move(input)), parser_(std::make_unique<XmlParser>(settings, charset, static_cast<XmlEventHandler&>(*this))) {
  chunk_.resize(parser_->chunkSize());
}

XmlPullParser::~XmlPullParser() = default;

XmlPullParser::Event& XmlPullParser::push(Kind kind) {
  Event& event = events_.emplace_back();
  event.kind = kind;
  event.line = parser_->line();
  event.column = parser_->column();
  event.offset = parser_->offset();
  return event;
}

void XmlPullParser::startElement(const XmlStartTag& tag) {
  Event& event = push(Kind::StartElement);
  event.key = xmlElementKey(tag, *parser_, names_, make_);
  event.nil = xmlIsNil(tag);
  event.localName = tag.name.local;
}

void XmlPullParser::endElement() { push(Kind::EndElement); }

void XmlPullParser::text(std::string_view utf8, bool cdata) {
  if (events_.size() > head_ && events_.back().kind == Kind::Text && events_.back().cdata == cdata) {
    events_.back().text.append(utf8);
    return;
  }
  Event& event = push(Kind::Text);
  event.cdata = cdata;
  event.text.assign(utf8);
}

void XmlPullParser::docType(XmlDTDInfo info) { push(Kind::DocType).dtd = std::move(info); }

void XmlPullParser::endDocument() { push(Kind::EndDocument); }

bool XmlPullParser::fill() {
  if (parser_->finished()) return false;
  try {
    const std::int64_t n = input_->read(std::span<std::uint8_t>(chunk_));
    if (n < 0) {
      inputEnded_ = true;
      parser_->finish();
    } else {
      parser_->feed(std::span<const std::uint8_t>(chunk_.data(), static_cast<std::size_t>(n)));
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
  return true;
}

const XmlPullParser::Event& XmlPullParser::next() {
  for (;;) {
    if (head_ < events_.size()) {
      current_ = std::move(events_[head_++]);
      return current_;
    }
    events_.clear();
    head_ = 0;
    if (failure_) std::rethrow_exception(failure_);
    if (current_.kind == Kind::EndDocument && parser_->finished()) return current_;
    if (!fill() && events_.empty()) {
      current_ = Event();
      current_.line = parser_->line();
      current_.column = parser_->column();
      current_.offset = parser_->offset();
      return current_;
    }
  }
}

parser::LocationRef XmlPullParser::location() const {
  return XmlLocation::make(current_.line, current_.column, current_.offset);
}

}  // namespace corvane::module
