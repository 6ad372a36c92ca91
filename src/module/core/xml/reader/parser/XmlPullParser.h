#pragma once

// The events of one XML input taken one at a time. A UTF-8 or US-ASCII input goes through the
// engine's scanner, an event a call, until it hands the input to the parser (or to its end).
// The parser's input is read a chunk at a time and its events for it are queued, so that nothing
// is read before the consumer needs it and what is held stays bounded by a chunk. A failure takes
// its place in the queue: the events before it are handed out first.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ObjectBlocks.h"
#include "model/values/Value.h"
#include "module/core/xml/reader/XmlDTDInfo.h"
#include "module/core/xml/reader/memory/XmlParserHelper.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"
#include "module/core/xml/reader/parser/XmlParser.h"
#include "module/core/xml/reader/parser/XmlStreamScanner.h"

namespace corvane::core {
class InputStream;
}

namespace corvane::module {

class XmlPullParser final : private XmlEventHandler {
 public:
  enum class Kind : std::uint8_t { StartElement, EndElement, Text, DocType, EndDocument };
  struct Event {
    Kind kind = Kind::EndDocument;
    // StartElement: the key (name and attributes), xsi:nil, the interned local name.
    model::ValueRef key;
    bool nil = false;
    const char* localName = nullptr;
    // Text (UTF-8): neighbouring pieces of one kind may come as one event.
    std::string_view text;
    std::string textStore;  // what text shows for a queued event
    bool cdata = false;
    std::optional<XmlDTDInfo> dtd;
    // Where the parser stood when it reported the event.
    std::int32_t line = 1;
    std::int32_t column = 1;
    std::int64_t offset = 0;
  };

  // The settings outlive the parser. While the scanner reads, the XML library is not loaded.
  XmlPullParser(Ref<core::InputStream> input, const XmlReaderSettings& settings, const platform::Charset& charset);
  ~XmlPullParser() override;
  // The run's time limit, polled by the scanner or libxml2's parser, whichever reads.
  void limitTimeBy(const TimeLimitPoll& limit);
  const TimeLimitPoll& timeLimit() const noexcept { return timeLimit_; }

  // The next event, which becomes the current one (valid until the next call); the parser's
  // failure once the events before it are taken (and again on every later call). After the end
  // of the document it answers EndDocument again.
  const Event& next() {
    if (scanner_) {
      // (A record's start tag, repeating the last, is read without the scanner's walk.)
      if (scanner_->repeatedStartNext()) {
        startScanned();
        return scannedEvent_;
      }
      if (scanned()) return scannedEvent_;
    }
    return queued();
  }
  // The place of the current event (the start of the input before the first).
  parser::LocationRef location() const;
  // The same place as its parts.
  struct Place {
    std::int32_t line = 1;
    std::int32_t column = 1;
    std::int64_t offset = 0;
  };
  Place place() const;
  // The offset after the current event, while the scanner reads (markable()).
  std::int64_t scannedOffset() const noexcept { return scanner_->offset(); }
  // Whether the element around the one whose start tag is the current event likely ends within
  // the next limit bytes held (a hint; false once the parser reads the input).
  bool closesWithin(std::size_t limit) const noexcept { return scanner_ && scanner_->closesWithin(limit); }
  // Events that can be taken back: after mark(), next() throws Abandoned where the scanner would
  // need more input or hand the input to the parser, and the current event is again the one at
  // the mark. Only while the scanner reads (closesWithin is true); unmark() keeps what was read.
  // Past limit bytes from the mark the next event is abandoned too. The current event's key moves
  // to the mark (markedKey(); back to the event when abandoned).
  struct Abandoned {};
  void mark(std::size_t limit);
  const model::ValueRef& markedKey() const noexcept { return markedEvent_.key; }
  void unmark() noexcept {
    if (scanner_) scanner_->unmark();
  }
  // Right after a start tag, while the scanner reads: a chunk more read when fewer than want bytes
  // are held ahead (XmlStreamScanner::topUp); false when nothing was read.
  bool topUp(std::size_t want) { return scanner_ && scanner_->topUp(want); }
  // Whether mark() may be called now (the scanner reads the root's content).
  bool markable() const noexcept { return scanner_ && scanner_->markable(); }
  // The bytes read since the mark (before unmark()).
  std::size_t marked() const noexcept { return scanner_ ? scanner_->marked() : 0; }
  // Right after a start tag, while the scanner reads: a plain text and the element's end tag
  // read at once (the two events not handed out), the text given; false when nothing was read.
  bool leaf(std::string_view& text) { return scanner_ && scanner_->leaf(text); }
  // Under a mark, while the scanner reads: a whole child `<n>text</n>` of a short plain name and
  // a plain text read at once (XmlStreamScanner::plainLeaf; no event handed out), its key (as the
  // start tag's event would have it) returned and the text given; null when nothing was read.
  [[gnu::always_inline]] model::ValueRef plainLeaf(std::string_view& text);
  // For the leaf plainLeaf read last: its name's count of short texts in a row that met no shared
  // one (XmlValueMaker::plainAscii).
  std::uint8_t& leafUnshared() noexcept { return lastLeaf_->unshared; }
  // Under a mark, while the scanner reads: the innermost open element's end tag read at once when
  // it comes next, written plainly (XmlStreamScanner::closed; the EndElement event not handed
  // out); false when nothing was read.
  bool closed() noexcept { return scanner_ && scanner_->closed(); }
  // While the scanner reads the root's content: blanks right before a start or end tag skipped
  // (XmlStreamScanner::skipBlankBeforeTag; the Text event not handed out); false when none were.
  bool skipBlankBeforeTag() noexcept { return scanner_ && scanner_->skipBlankBeforeTag(); }
  // Whether the next event is surely an end tag (false when the parser reads the input).
  bool endTagNext() const noexcept { return scanner_ && scanner_->endTagNext(); }
  // Whether the next event is surely a start or end tag (false when the parser reads the input).
  bool tagNext() const noexcept { return scanner_ && scanner_->tagNext(); }
  // What the values of the input are made with.
  XmlValueMaker& make() noexcept { return make_; }

 private:
  void startElement(const XmlStartTag& tag) override;
  void endElement() override;
  void text(std::string_view utf8, bool cdata) override;
  void docType(XmlDTDInfo info) override;
  void endDocument() override;

  Event& push(Kind kind);
  // The next of the parser's queued events (next() once the scanner is done).
  const Event& queued();
  // Reads and parses the next chunk; false when nothing more will come.
  bool fill();
  // The scanner's next event, or false when it has handed the input to the parser.
  bool scanned();
  // The start tag the scanner read, as the current event.
  void startScanned();
  void relay();
  // The key of a scanned element without attributes (the name cache's, found by the name's address).
  model::ValueRef plainKey(const XmlName& name);

  // The parser, made when first needed.
  XmlParser& xml() {
    if (!parser_) {
      parser_ = std::make_unique<XmlParser>(settings_, charset_, static_cast<XmlEventHandler&>(*this));
      parser_->limitTimeBy(timeLimit_);
    }
    return *parser_;
  }

  Ref<core::InputStream> input_;
  const XmlReaderSettings& settings_;
  const platform::Charset& charset_;
  std::unique_ptr<XmlParser> parser_;
  TimeLimitPoll timeLimit_;
  // In shared blocks unless collectionPath is set: without it every value read is kept (objects
  // remember their members), and read once a kept value pins no more than keeping all would; with it
  // a kept value would pin the block of values let go of around it.
  XmlValueMaker make_;
  XmlNameCache names_;
  XmlOneAttributeKey oneAttribute_;
  // The plain keys of recent scanned names (the cache's entries stay where they are).
  // Their handles come from a bank: no counted step a key (which a reading thread would take on
  // lines the consuming thread's releases write to).
  struct PlainKey {
    const char* local = nullptr;
    const char* prefix = nullptr;
    const char* uri = nullptr;
    core::HandleBank<const model::Value> key;
  };
  static constexpr std::size_t kPlainKeys = 64;
  PlainKey plainKeys_[kPlainKeys]{};
  // The keys of recent children read by plainLeaf, by their names' bytes.
  struct LeafKey {
    std::uint64_t word = 0;
    std::size_t length = 0;
    const char* uri = nullptr;
    core::HandleBank<const model::Value> key;
    std::uint8_t unshared = 0;
  };
  LeafKey leafKeys_[kPlainKeys]{};
  LeafKey* lastLeaf_ = leafKeys_;
  // Slots reused from one chunk to the next: events_[head_] to events_[count_ - 1] are waiting,
  // events_[head_ - 1] is the current one.
  std::vector<Event> events_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  Event end_;  // the current event once nothing more comes
  std::unique_ptr<XmlStreamScanner> scanner_;
  Event scannedEvent_;
  Event markedEvent_;  // the current event at the mark (a start tag)
  bool anyScanned_ = false;
  // While the parser reads the relay's prefix its events are dropped; then the blanks of its end
  // are taken off the text that follows.
  bool dropping_ = false;
  std::size_t droppedText_ = 0;
  std::size_t strip_ = 0;
  std::vector<std::uint8_t> chunk_;
  std::exception_ptr failure_;
  bool inputEnded_ = false;
};

inline model::ValueRef XmlPullParser::plainLeaf(std::string_view& text) {
  std::uint64_t word;
  std::size_t length;
  if (!scanner_ || !scanner_->plainLeaf(word, length, text)) return nullptr;
  const char* uri = scanner_->defaultUri();
  LeafKey& slot = leafKeys_[((word ^ length) * 0x9E3779B97F4A7C15ull) >> 58];
  lastLeaf_ = &slot;
  if (slot.key && slot.word == word && slot.length == length && slot.uri == uri) return slot.key.take();
  slot.word = word;
  slot.length = length;
  slot.uri = uri;
  slot.unshared = 0;
  slot.key.reset(plainKey(XmlName{scanner_->shortName(word, length), nullptr, uri}));
  return slot.key.take();
}

}  // namespace corvane::module
