/*
 * Hands out an XML document one event at a time. UTF-8 and US-ASCII input is first read by an
 * XmlStreamScanner, whose steps are turned into scannedEvent_; when it asks for a relay, its state
 * is replayed into an XmlParser, which serves the rest. Other charsets use the XmlParser from the
 * start. That parser calls the handler methods, which push events into a queue; queued() hands
 * them out and calls fill() for more input when none is left. A parser failure waits in failure_
 * until the events queued before it have been taken.
 */
#include "module/core/xml/reader/parser/XmlPullParser.h"

#include <algorithm>
#include <cctype>

#include "core/Utf.h"
#include "core/io/InputStream.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "module/core/xml/reader/XmlReaderSettings.h"

namespace corvane::module {

XmlPullParser::XmlPullParser(Ref<core::InputStream> input, const XmlReaderSettings& settings,
                             const platform::Charset& charset)
    : input_(std::move(input)), settings_(settings), charset_(charset), make_(!settings.hasCollectionPath()) {
  make_.shareShortStrings();
  make_.inSizedGroups();
  std::string name = charset.name();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (charset.isUtf8() || name == "US-ASCII") {
    scanner_ = std::make_unique<XmlStreamScanner>(*input_, settings.attributeSizeLimit(), !charset.isUtf8(),
                                                  XmlParser::chunkSizeFor(settings));
  } else {
    xml();
  }
}

XmlPullParser::~XmlPullParser() = default;

void XmlPullParser::limitTimeBy(const TimeLimitPoll& limit) {
  timeLimit_ = limit;
  make_.limitTimeBy(limit);
  if (scanner_) scanner_->limitTimeBy(limit);
  if (parser_) parser_->limitTimeBy(limit);
}

XmlPullParser::Event& XmlPullParser::push(Kind kind) {
  // Slots are reused rather than freed, so what the last event left in them is cleared here.
  // `text` stays empty until queued() sets it.
  if (count_ == events_.size()) events_.emplace_back();
  Event& event = events_[count_++];
  event.kind = kind;
  event.key = nullptr;
  event.nil = false;
  event.localName = nullptr;
  event.text = {};
  event.textStore.clear();
  event.cdata = false;
  event.dtd.reset();
  event.line = xml().line();
  event.column = xml().column();
  event.offset = xml().offset();
  return event;
}

void XmlPullParser::startElement(const XmlStartTag& tag) {
  if (dropping_) {
    droppedText_ = 0;
    return;
  }
  strip_ = 0;
  Event& event = push(Kind::StartElement);
  event.key = xmlElementKey(tag, *parser_, names_, make_);
  event.nil = xmlIsNil(tag);
  event.localName = tag.name.local;
}

void XmlPullParser::endElement() {
  if (dropping_) {
    droppedText_ = 0;
    return;
  }
  strip_ = 0;
  push(Kind::EndElement);
}

void XmlPullParser::text(std::string_view utf8, bool cdata) {
  if (dropping_) {
    droppedText_ += utf8.size();
    return;
  }
  // Cuts off the text that the relay still has to skip, across pieces if need be: with 4 to strip,
  // a piece `abc` vanishes whole and the next one loses a byte.
  if (strip_ > 0) {
    const std::size_t n = std::min(strip_, utf8.size());
    utf8.remove_prefix(n);
    strip_ -= n;
    if (utf8.empty()) return;
  }
  // Appends only while the consumer has not taken the last event (count_ > head_) and the kind of
  // text is the same. Pieces `ab` and `cd` thus become one event, while a CDATA section after them
  // starts another.
  if (count_ > head_ && events_[count_ - 1].kind == Kind::Text && events_[count_ - 1].cdata == cdata) {
    events_[count_ - 1].textStore.append(utf8);
    return;
  }
  Event& event = push(Kind::Text);
  event.cdata = cdata;
  event.textStore.assign(utf8);
}

void XmlPullParser::docType(XmlDTDInfo info) {
  if (!dropping_) push(Kind::DocType).dtd = std::move(info);
}

void XmlPullParser::endDocument() {
  if (!dropping_) push(Kind::EndDocument);
}

bool XmlPullParser::scanned() {
  XmlStreamScanner::Step step;
  try {
    step = scanner_->next();
  } catch (...) {
    failure_ = std::current_exception();
    scanner_.reset();
    return false;
  }
  Event& event = scannedEvent_;
  anyScanned_ = true;
  switch (step) {
    case XmlStreamScanner::Step::StartElement:
      startScanned();
      return true;
    case XmlStreamScanner::Step::EndElement:
      event.kind = Kind::EndElement;
      return true;
    case XmlStreamScanner::Step::Text:
      event.kind = Kind::Text;
      event.text = scanner_->text();
      event.cdata = scanner_->cdata();
      return true;
    case XmlStreamScanner::Step::EndDocument:
      event.kind = Kind::EndDocument;
      return true;
    case XmlStreamScanner::Step::Relay:
      relay();
      return false;
    case XmlStreamScanner::Step::Abandon:
      // Puts back the event saved by mark() and leaves by exception. The throw stands outside the
      // try above, so it reaches the caller instead of becoming failure_.
      event.kind = markedEvent_.kind;
      event.key = std::move(markedEvent_.key);
      event.nil = markedEvent_.nil;
      event.localName = markedEvent_.localName;
      throw Abandoned{};
  }
  return false;
}

void XmlPullParser::startScanned() {
  Event& event = scannedEvent_;
  anyScanned_ = true;
  const XmlStartTag& tag = scanner_->tag();
  event.kind = Kind::StartElement;
  if (tag.attributes.empty()) {
    event.key = plainKey(tag.name);
    event.nil = false;
  } else if (tag.attributes.size() == 1 && (event.key = oneAttribute_.make(tag, names_, make_))) {
    event.nil = false;
  } else {
    event.key = xmlElementKey(tag, *scanner_, names_, make_);
    event.nil = xmlIsNil(tag);
  }
  event.localName = tag.name.local;
}

model::ValueRef XmlPullParser::plainKey(const XmlName& name) {
  // The scanner's names are interned: a slot is found and checked by their addresses.
  PlainKey& slot = plainKeys_[(reinterpret_cast<std::uintptr_t>(name.local) * 0x9E3779B97F4A7C15ull) >> 58];
  // The shift by 58 leaves six bits of the product, a slot from 0 to 63. The local name alone
  // picks the slot, so prefix and URI are compared too, and a different name landing there
  // replaces the key.
  if (slot.key && slot.local == name.local && slot.prefix == name.prefix && slot.uri == name.uri) return slot.key.take();
  slot.local = name.local;
  slot.prefix = name.prefix;
  slot.uri = name.uri;
  slot.key.reset(names_.plainKey(name));
  return slot.key.take();
}

void XmlPullParser::mark(std::size_t limit) {
  scanner_->mark(limit);
  markedEvent_.kind = scannedEvent_.kind;
  // Moved, not copied: no counted step on a record's key, which the consumer lets go.
  markedEvent_.key = std::move(scannedEvent_.key);
  markedEvent_.nil = scannedEvent_.nil;
  markedEvent_.localName = scannedEvent_.localName;
}

void XmlPullParser::relay() {
  // Taken out of scanner_ but kept alive to the end of the relay, as the prefix and the remaining
  // bytes are still read from it.
  std::unique_ptr<XmlStreamScanner> scanner = std::move(scanner_);
  try {
    const std::string& prefix = scanner->relayPrefix();
    if (!prefix.empty()) {
      dropping_ = true;
      droppedText_ = 0;
      xml().feedOpening(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()));
      dropping_ = false;
      // droppedText_ holds the text bytes reported since the last tag of the prefix. With a
      // padding of 10 and 6 of them dropped, 4 are still to come and text() strips them.
      strip_ = scanner->relayPadding() > droppedText_ ? scanner->relayPadding() - droppedText_ : 0;
    }
    // The parser counts the prefix itself: with relayOffset() at 1000 and a prefix of 40 bytes the
    // shift is 960, so offset() gives 1000 where the rest begins.
    xml().setOffsetShift(scanner->relayOffset() - static_cast<std::int64_t>(prefix.size()));
    xml().feed(scanner->relayRest());
    if (scanner->inputEnded()) {
      inputEnded_ = true;
      xml().finish();
    }
  } catch (...) {
    dropping_ = false;
    failure_ = std::current_exception();
  }
}

bool XmlPullParser::fill() {
  if (xml().finished()) return false;
  try {
    // Made only when the parser reads the input: the scanner has a buffer of its own.
    if (chunk_.empty()) chunk_.resize(xml().chunkSize());
    const std::int64_t n = input_->read(std::span<std::uint8_t>(chunk_));
    if (n < 0) {
      inputEnded_ = true;
      xml().finish();
    } else {
      xml().feed(std::span<const std::uint8_t>(chunk_.data(), static_cast<std::size_t>(n)));
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
  return true;
}

const XmlPullParser::Event& XmlPullParser::queued() {
  for (;;) {
    if (head_ < count_) {
      Event& event = events_[head_++];
      // Bound only now, since until the event is taken another piece may be appended to textStore
      // and move its characters.
      if (event.kind == Kind::Text) event.text = event.textStore;
      return event;
    }
    // Checked before finished(): a parser that failed counts as finished too, and would otherwise
    // pass for a complete document.
    if (failure_) std::rethrow_exception(failure_);
    if (xml().finished()) {
      // The end of the document comes again; its place is where the parser stopped.
      end_.kind = Kind::EndDocument;
      end_.line = xml().line();
      end_.column = xml().column();
      end_.offset = xml().offset();
      head_ = count_ = 0;
      return end_;
    }
    // The slots are taken again only now, when the consumer has asked past the last of them.
    head_ = count_ = 0;
    fill();
  }
}

XmlPullParser::Place XmlPullParser::place() const {
  if (scanner_) {
    if (!anyScanned_) return Place{};
    return Place{scanner_->line(), scanner_->column(), scanner_->offset()};
  }
  // The place of the event last handed out, not the one the parser has reached, which may be
  // further on in the same chunk.
  const Event& current = head_ > 0 ? events_[head_ - 1] : end_;
  return Place{current.line, current.column, current.offset};
}

parser::LocationRef XmlPullParser::location() const {
  const Place at = place();
  return XmlLocation::make(at.line, at.column, at.offset);
}

}  // namespace corvane::module
