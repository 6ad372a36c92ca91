#pragma once

// The engine's own scanner of a streamed XML input (UTF-8 or US-ASCII), one event at a time over
// a buffer refilled from the stream: start tags, end tags, texts (references replaced, line ends
// normalised) and the document's end. It checks well-formedness as the parser does for what it
// takes and hands everything else to the parser (a relay): a DOCTYPE, another entity, any fault,
// nesting at the parser's limit, a long attribute. For the relay it rebuilds the parser's view
// of the document: the open elements' start tags at their lines and columns, then the bytes from
// the construct it did not take, so the parser's events, failures and places are its own. The
// markup and its checks are the scanner core's (`xmlscan::ScanCore`), over the buffer.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "module/core/xml/reader/XmlScanCore.h"
#include "module/core/xml/reader/XmlScanTables.h"
#include "module/core/xml/reader/parser/XmlParser.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::core {
class InputStream;
}

namespace corvane::module {

class XmlStreamScanner final : public XmlNamespaces, private xmlscan::ScanCore<XmlStreamScanner> {
  using Core = xmlscan::ScanCore<XmlStreamScanner>;
  friend Core;

 public:
  // Abandon: under a mark, what would need more input or a relay; the scanner is back at the mark.
  enum class Step : std::uint8_t { StartElement, EndElement, Text, EndDocument, Relay, Abandon };

  // The input is read in chunks of chunkSize; ascii: a byte above 127 is the parser's.
  XmlStreamScanner(core::InputStream& input, std::int64_t attributeSizeLimit, bool ascii, std::size_t chunkSize);
  ~XmlStreamScanner() override;
  // The run's time limit, counted per event and per byte read.
  void limitTimeBy(const TimeLimitPoll& limit) { timeLimit_ = limit; }

  // Scans the next event (its data valid until the next call). Relay: the scanner is done, the
  // parser goes on from relayPrefix() and relayRest(). A failure of the input is thrown.
  Step next();

  const XmlStartTag& tag() const noexcept { return tag_; }
  std::string_view text() const noexcept { return text_; }
  bool cdata() const noexcept { return cdata_; }

  // The place after the current event (lines and columns counted in characters from 1).
  std::int64_t offset() const noexcept { return base_ + static_cast<std::int64_t>(eventEnd_); }
  std::int32_t line();
  std::int32_t column();

  std::optional<std::string_view> namespaceUri(std::string_view prefix) const override;

  // Whether the bytes held, at most limit of them from the scan's place, look as if they end the
  // element around the one whose start tag was the last event: a rough count of tags, only a hint (the events
  // that follow are scanned and checked as always).
  bool closesWithin(std::size_t limit) const noexcept;
  // A mark at the current event: the events after it can be taken back (rewind) while they come
  // from the bytes held; what would read more bytes or relay is given up as Abandon instead.
  // limit: an event that starts further than that many bytes from the mark is given up as well.
  void mark(std::size_t limit);
  void unmark() noexcept { marked_ = false; }
  // Whether a mark can be set (the root's content is being read from the bytes held).
  bool markable() const noexcept { return started_ && !rootDone_; }
  // The bytes scanned since the mark.
  std::size_t marked() const noexcept { return p_ - mark_.p; }
  // Right after a start tag, without a mark: when fewer than want bytes are held past the scan's
  // place, the bytes before the tag are dropped and a chunk more is read (reads of at least 4
  // times want); false when nothing was read (the input has ended, or enough is held).
  bool topUp(std::size_t want);
  void rewind();
  // Right after a start tag: when the bytes held next are a plain text (no reference, CR, "]" or
  // byte above 127) and at once the element's end tag written without blanks, both are read
  // (as the Text and EndElement events would be) and the text is given; else nothing is read.
  bool leaf(std::string_view& text);
  // Inside an element (not the parser's yet), under a mark: when the bytes held next are a whole
  // child `<n>text</n>`, n a name of at most 8 ASCII name characters without prefix and the text
  // plain (as leaf() takes it), all of it is read (as the StartElement, Text and EndElement
  // events would be) and the name's bytes (as one word), its length and the text are given.
  // Else nothing is read. The element is in the default namespace (defaultUri()).
  [[gnu::always_inline]] bool plainLeaf(std::uint64_t& word, std::size_t& length, std::string_view& text);
  // Under a mark, below the root: when the bytes held next are the innermost open element's end
  // tag written `</name>` (a name of at most 8 bytes), it is read (as the EndElement event would
  // be); else nothing is read.
  bool closed() noexcept {
    if (!marked_ || p_ - mark_.p > markLimit_ || pendingEnd_ || depth_ < 2) return false;
    const Open& open = open_[depth_ - 1];
    const char* const b = buf_.data();
    const std::size_t length = open.nameLength;
    if (open.word == 0 || p_ + 3 + length > size_ || p_ + 10 > buf_.size() || b[p_] != '<' || b[p_ + 1] != '/') return false;
    if (wordOf(b + p_ + 2, length) != open.word || b[p_ + 2 + length] != '>') return false;
    construct_ = p_;
    p_ = eventEnd_ = p_ + 3 + length;
    if (scope_.size() != open.scope) scope_.resize(open.scope);
    --depth_;
    return true;
  }
  // Inside the root, without a mark: a start tag that repeats the last one of one plain attribute
  // up to its value (repeatedTag) read when it comes next, as next() would read it; false when
  // nothing was read.
  bool repeatedStartNext() {
    if (marked_ || pendingEnd_ || !started_ || rootDone_ || repeatBytes_.empty() || p_ >= size_ || buf_[p_] != '<') {
      return false;
    }
    const std::size_t at = p_;
    if (!repeatedTag(at)) return false;
    eventEnd_ = p_;
    delivered_ = true;
    return true;
  }
  // Inside the root, without a mark: a run of blanks held right before a start or end tag is
  // skipped (as if its Text event had been taken); false when nothing was skipped.
  bool skipBlankBeforeTag() noexcept {
    if (marked_ || pendingEnd_ || !started_ || rootDone_) return false;
    const char* const b = buf_.data();
    std::size_t i = p_;
    while (i < size_ && (xmlscan::classOf(b[i]) & xmlscan::Space)) ++i;
    if (i == p_ || i + 1 >= size_ || b[i] != '<' || !(b[i + 1] == '/' || (xmlscan::classOf(b[i + 1]) & xmlscan::NameStart))) {
      return false;
    }
    construct_ = p_;
    p_ = eventEnd_ = i;
    return true;
  }
  // The URI the default namespace is bound to where the scan stands (null: none).
  const char* defaultUri() const noexcept { return lookup({})->uri; }
  // The interned name of a short name's bytes (as plainLeaf gives them).
  const char* shortName(std::uint64_t word, std::size_t length) { return internShort(word, length); }
  // Whether the bytes held next are an end tag's start.
  bool endTagNext() const noexcept { return !pendingEnd_ && size_ - p_ >= 2 && buf_[p_] == '<' && buf_[p_ + 1] == '/'; }
  // Whether the bytes held next are a start or end tag's start.
  bool tagNext() const noexcept {
    return !pendingEnd_ && size_ - p_ >= 2 && buf_[p_] == '<' &&
           (buf_[p_ + 1] == '/' || (xmlscan::classOf(buf_[p_ + 1]) & xmlscan::NameStart));
  }

  // After Relay: what the parser reads first (a text of blanks, start tags at their places), how
  // many blanks of text at its end the parser reports as text of the construct's element, the
  // bytes from the construct on that the scanner has read, whether the input has ended, and the
  // construct's offset in the input.
  const std::string& relayPrefix() const noexcept { return relayPrefix_; }
  std::size_t relayPadding() const noexcept { return relayPadding_; }
  std::span<const std::uint8_t> relayRest() const noexcept;
  bool inputEnded() const noexcept { return eof_; }
  std::int64_t relayOffset() const noexcept { return base_ + static_cast<std::int64_t>(construct_); }

 private:
  struct More {};  // the construct goes past the bytes read
  using Leave = xmlscan::Leave;

  struct Binding {
    const char* prefix;  // null: the default namespace
    const char* uri;     // null: none (xmlns="")
  };
  struct Open {
    std::string raw;  // the start tag as written, once kept
    std::size_t nameLength = 0;
    std::uint64_t word = 0;  // a name of at most 8 bytes as wordOf() them (0: compared byte by byte)
    std::int64_t line = 1;  // the place of the tag, once counted
    std::int64_t column = 1;
    std::size_t at = 0;  // where it starts in buf_, until counted and kept
    std::size_t length = 0;
    std::size_t scope = 0;
  };

  Step scan();
  void startTag();
  // The start tag at `at` read at once when it repeats the last tag of one plain attribute up to
  // that attribute's value (false: nothing read).
  bool repeatedTag(std::size_t at);
  void endTag();
  // The element whose start tag was just read is open.
  void opened(std::size_t tagName, std::size_t nameEnd, std::size_t scope, bool empty);
  // Equal bytes, compared inline (names are short).
  static bool sameBytes(const char* a, const char* b, std::size_t n) noexcept {
    for (; n >= 8; n -= 8, a += 8, b += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    for (; n > 0; --n, ++a, ++b) {
      if (*a != *b) return false;
    }
    return true;
  }
  void textRun();
  // The CDATA section whose body starts at body and ends 3 bytes before p_.
  void cdataSection(std::size_t body);

  // The core's view of the input: the buffer; past it, More until the input has ended.
  const char* bytes() const noexcept { return buf_.data(); }
  std::size_t held() const noexcept { return size_; }
  bool more() {
    if (eof_) return false;
    throw More{};
  }
  static constexpr bool kHashNames = false;
  static std::int32_t hashOfName(std::string_view) noexcept { return 0; }
  void constructStarts() noexcept { construct_ = p_; }
  std::string_view attributeValue(const xmlscan::RawAttribute& a, std::string& store);
  const Binding* lookup(std::string_view prefix) const {
    if (!prefix.empty()) return lookupPrefix(prefix);
    // The default namespace: scope_[0] binds it to none (and nothing is declared past the
    // binding of "xml" after it, most often).
    if (scope_.size() == kFixedScopes) return &scope_[0];
    std::size_t i = scope_.size() - 1;
    while (scope_[i].prefix) --i;
    return &scope_[i];
  }
  const Binding* lookupPrefix(std::string_view prefix) const;
  const char* intern(std::string_view text) {
    const std::size_t slot =
        (text.size() * 31 + (text.empty() ? 0 : static_cast<unsigned char>(text.front()) * 7 + static_cast<unsigned char>(text.back()))) &
        63;
    Recent& recent = recent_[slot];
    if (recent.length == text.size() && recent.text && sameBytes(recent.text, text.data(), text.size())) return recent.text;
    return internNew(text, recent);
  }
  struct Recent;
  const char* internNew(std::string_view text, Recent& recent);
  // A name of 1 to 8 bytes given as wordOf() them.
  struct ShortName;
  const char* internShort(std::uint64_t word, std::size_t length) {
    ShortName& slot = short_[((word ^ length) * 0x9E3779B97F4A7C15ull) >> 58];
    if (slot.word == word && slot.length == length && slot.text) return slot.text;
    return internShortNew(word, length, slot);
  }
  const char* internShortNew(std::uint64_t word, std::size_t length, ShortName& slot);
  // The n (at most 8) bytes at p as one word, the bytes above them zero; 8 bytes at p are readable.
  static std::uint64_t wordOf(const char* p, std::size_t n) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return n == 8 ? word : word & ((std::uint64_t{1} << (8 * n)) - 1);
  }

  // Drops the bytes before the construct and reads a chunk more (one read).
  void refill();
  // After a scan that needed more: reads on until the bytes read can end the construct, or the
  // input ends; a construct that needs more again is read on until its bytes held have doubled.
  // (A scan again at each chunk read made a construct of n bytes cost n squared over the chunk.)
  void readOnForConstruct();
  void countTo(std::size_t index);
  void countBytes(std::size_t index);
  // The open start tags' bytes copied out of the buffer (before it drops them, or for the relay).
  void keepOpenTags();
  void buildRelay();
  void place(std::string& out, std::int64_t& line, std::int64_t& column, std::int64_t toLine, std::int64_t toColumn) const;

  // Beside the core's place (p_), as a mark keeps them.
  std::size_t construct_ = 0;  // where the construct being scanned starts
  std::size_t eventEnd_ = 0;

  core::InputStream& input_;
  std::size_t chunkSize_;

  std::vector<char> buf_;
  std::size_t size_ = 0;  // bytes held
  std::int64_t base_ = 0;  // the input offset of buf_[0]
  std::int64_t readOnFrom_ = -1;  // the input offset of the construct last read on for
  bool eof_ = false;
  bool started_ = false;  // the prologue is read
  bool rootDone_ = false;
  bool rootEmpty_ = false;  // the root was an empty-element tag
  bool ended_ = false;
  bool delivered_ = false;  // an event was handed out

  // Lines and columns up to counted_.
  std::size_t counted_ = 0;
  std::int64_t line_ = 1;
  std::int64_t chars_ = 0;  // characters since the line's start

  std::vector<Binding> scope_;
  static constexpr std::size_t kFixedScopes = 2;  // the default namespace's and xml's bindings
  std::vector<Open> open_;
  std::size_t depth_ = 0;  // open_[0..depth_) are open
  std::size_t placed_ = 0;  // open_[0..placed_) have their line and column
  std::size_t kept_ = 0;    // open_[0..kept_) hold their raw text
  Open root_;              // the root's start tag, once it has ended
  std::int64_t rootEndLine_ = 0, rootEndColumn_ = 0;
  std::vector<XmlAttributeEvent> events_;
  std::vector<XmlName> declared_;
  using NamePair = std::pair<const char*, const char*>;  // interned names
  xmlscan::NameSet<NamePair> seenNames_;
  std::vector<std::string> values_;
  XmlStartTag tag_;
  std::string_view text_;
  std::string textStore_;
  bool cdata_ = false;
  bool pendingEnd_ = false;  // an empty-element tag's end comes next
  // The last start tag of one plain attribute without prefixes: its bytes up to the value's
  // opening quote, its interned names and its name's length.
  std::string repeatBytes_;
  // The same bytes, up to 16 of them, for one compare (mask 0: longer).
  char repeatHead_[16]{};
  std::uint32_t repeatMask_ = 0;
  const char* repeatLocal_ = nullptr;
  const char* repeatAttribute_ = nullptr;
  std::size_t repeatNameLength_ = 0;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> names_;
  struct Recent {
    const char* text = nullptr;
    std::size_t length = 0;
  };
  Recent recent_[64]{};
  struct ShortName {
    std::uint64_t word = 0;
    std::size_t length = 0;
    const char* text = nullptr;
  };
  ShortName short_[64]{};

  // plainLeaf's guesses: the tags of the leaves read since the mark, the k-th leaf's at k (the
  // records of a document repeat them), as their bytes and the mask of the bytes to compare.
  struct LeafGuess {
    char open[16];   // "<" name ">"
    char close[16];  // "</" name ">"
    std::uint32_t openMask = 0;  // 0: no guess
    std::uint32_t closeMask = 0;
    std::size_t openLength = 0;
    std::size_t closeLength = 0;
    std::uint64_t word = 0;
    std::size_t length = 0;
  };
  static constexpr std::size_t kLeafGuesses = 16;
  LeafGuess guesses_[kLeafGuesses]{};
  std::size_t leafIndex_ = 0;  // the leaves read since the mark
  // The first byte from i on that ends a plain text (TextStop or Return), n when none does
  // before the n bytes held; the bytes up to readable may be looked at.
  static std::size_t plainTextEnd(const char* b, std::size_t i, std::size_t n, std::size_t readable) noexcept;
  // Whether the bytes held at b[at] are the guess's (mask and length given; 16 bytes readable).
  static bool sameTag(const char* at, const char* guess, std::uint32_t mask) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i wanted = _mm_loadu_si128(reinterpret_cast<const __m128i*>(guess));
    return (static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))) & mask) == mask;
#else
    for (std::size_t i = 0; mask >> i; ++i) {
      if (at[i] != guess[i]) return false;
    }
    return true;
#endif
  }
  // After the general path read a leaf: its tags as the guess for the k-th leaf.
  void guessLeaf(std::size_t tagName, std::size_t length, std::uint64_t word) noexcept;

  struct Mark {
    std::size_t p, construct, eventEnd, depth, placed, kept, scope, counted;
    std::int64_t line, chars;
    bool pendingEnd;
  };
  bool marked_ = false;
  Mark mark_{};
  std::size_t markLimit_ = 0;
  std::vector<Binding> markScope_;  // the scopes at the mark past the fixed ones
  Open markOpen_;                   // the innermost open element at the mark, once kept
  bool markOpenKept_ = false;

  std::string relayPrefix_;
  std::size_t relayPadding_ = 0;
};

[[gnu::always_inline]] inline std::size_t XmlStreamScanner::plainTextEnd(const char* b, std::size_t i, std::size_t n,
                                                                        std::size_t readable) noexcept {
#if defined(__SSE2__)
  // Sixteen bytes a step: any control or byte above 127 (below 0x20 as signed bytes), "<", "&" or
  // "]". Tab and LF end no text: the bytes from the first of them on are looked at one by one.
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i bracket = _mm_set1_epi8(']');
  while (i < n && i + 16 <= readable) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, lt)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, bracket)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop))) {
      i += static_cast<std::size_t>(__builtin_ctz(mask));
      if (i >= n) return n;
      if (b[i] != '\t' && b[i] != '\n') return i;
      break;
    }
    i += 16;
  }
  if (i >= n) return n;
#else
  (void)readable;
#endif
  while (i < n && !(xmlscan::classOf(b[i]) & (xmlscan::TextStop | xmlscan::Return))) ++i;
  return i;
}

inline bool XmlStreamScanner::plainLeaf(std::uint64_t& word, std::size_t& length, std::string_view& text) {
  // What next() would give up as past the mark's limit, or scan with more care, is left to it.
  if (!marked_ || p_ - mark_.p > markLimit_ || pendingEnd_ || depth_ == 0 || depth_ >= xmlscan::kParserDepth) return false;
  const char* const b = buf_.data();
  const std::size_t n = size_;
  const std::size_t readable = buf_.size();
  if (leafIndex_ < kLeafGuesses) {
    // The k-th leaf of the last element read so, its tags compared whole (names checked then).
    const LeafGuess& guess = guesses_[leafIndex_];
    if (guess.openMask && p_ + guess.openLength <= n && p_ + 16 <= readable && sameTag(b + p_, guess.open, guess.openMask)) {
      const std::size_t start = p_ + guess.openLength;
      const std::size_t end = plainTextEnd(b, start, n, readable);
      if (end != start && end + guess.closeLength <= n && end + 16 <= readable && sameTag(b + end, guess.close, guess.closeMask)) {
        word = guess.word;
        length = guess.length;
        text = std::string_view(b + start, end - start);
        cdata_ = false;
        construct_ = end;
        p_ = eventEnd_ = end + guess.closeLength;
        ++leafIndex_;
        return true;
      }
    }
  }
  const std::size_t tagName = p_ + 1;
  // The name and "</" + name + ">" are compared as words: 8 bytes at each are readable.
  if (tagName >= n || tagName + 8 > buf_.size() || b[p_] != '<' || !(xmlscan::classOf(b[tagName]) & xmlscan::NameStart)) return false;
  std::size_t i = tagName + 1;
  const std::size_t nameStop = std::min(n, tagName + 8);  // a longer name stops at a name character
  while (i < nameStop && (xmlscan::classOf(b[i]) & xmlscan::NameChar)) ++i;
  if (i >= n || b[i] != '>') return false;
  length = i - tagName;
  word = wordOf(b + tagName, length);
  const std::size_t start = ++i;
  i = plainTextEnd(b, i, n, readable);
  if (i == start || i + 2 + length >= n || i + 10 > buf_.size() || b[i] != '<' || b[i + 1] != '/') return false;
  if (wordOf(b + i + 2, length) != word || b[i + 2 + length] != '>') return false;
  text = std::string_view(b + start, i - start);
  cdata_ = false;
  construct_ = i;
  if (leafIndex_ < kLeafGuesses) guessLeaf(tagName, length, word);
  ++leafIndex_;
  p_ = eventEnd_ = i + 3 + length;
  return true;
}

}  // namespace corvane::module
