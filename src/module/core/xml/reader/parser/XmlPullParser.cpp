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
  if (count_ == events_.size()) events_.emplace_back();
  Event& event = events_[count_++];
  event.kind = kind;
  event.key = nullptr;
  event.nil = false;
  event.localName = nullptr;
  event.text.clear();
  event.cdata = false;
  event.dtd.reset();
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
  if (count_ > head_ && events_[count_ - 1].kind == Kind::Text && events_[count_ - 1].cdata == cdata) {
    events_[count_ - 1].text.append(utf8);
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
    if (head_ < count_) return events_[head_++];
    if (failure_) std::rethrow_exception(failure_);
    if (parser_->finished()) {
      // The end of the document comes again; its place is where the parser stopped.
      end_.kind = Kind::EndDocument;
      end_.line = parser_->line();
      end_.column = parser_->column();
      end_.offset = parser_->offset();
      head_ = count_ = 0;
      return end_;
    }
    // The slots are taken again only now, when the consumer has asked past the last of them.
    head_ = count_ = 0;
    fill();
  }
}

parser::LocationRef XmlPullParser::location() const {
  const Event& current = head_ > 0 ? events_[head_ - 1] : end_;
  return XmlLocation::make(current.line, current.column, current.offset);
}

}  // namespace corvane::module
