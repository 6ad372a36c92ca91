#pragma once

// The XML writer's output core: the text of every call, written by the engine itself, with the
// line breaks of the indented form when asked (an element starts on a line of its own, and an
// element that held child elements ends on a line of its own; one that held only text, or
// nothing, ends on its start tag's line). It checks what it is asked to write: names are XML names (a qualified name, or an NCName with
// its prefix), an element has each attribute and each prefix declaration once, every character
// is one XML 1.0 allows, there is one root element and no text outside it, and the declaration
// and the document type declaration stand where they may; anything else is refused with an
// XmlStreamException that names the problem and the place in the output.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "core/exception/ReaderException.h"
#include "core/io/InputStream.h"
#include "model/structure/CharSequence.h"
#include "model/structure/QualifiedName.h"
#include "module/writer/BufferedOutput.h"
#include "platform/charset/Charset.h"

namespace corvane::module {

// The output core refused a call. Its place is the output's "[line,column][l,c]".
class XmlStreamException final : public core::LocatedExecutionException, public core::WriterException {
 public:
  XmlStreamException(std::string message, parser::LocationRef location)
      : core::LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

class CoreXmlStreamWriter final {
 public:
  struct Options {
    bool escapeGT = false;
    bool escapeCR = false;
    bool doubleQuoteInDeclaration = false;
    // An element ended with nothing in it is closed with "/>".
    bool autoEmpty = true;
    // Line feeds and two spaces a level before tags, as character data.
    bool indent = false;
  };
  // The text is made as UTF-8: written as it is in a UTF-8 output, encoded for any other
  // charset (what US-ASCII and ISO-8859-1 cannot hold becomes a character reference in texts and
  // attribute values).
  CoreXmlStreamWriter(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize,
                      Options options);

  void writeCharSequenceAsCData(const model::CharSequence& text);
  // Writes what is buffered and closes the output.
  void close();
  void flush();
  void writeAttribute(std::u16string_view localName, std::u16string_view value);
  void writeAttribute(std::u16string_view prefix, std::u16string_view uri, std::u16string_view localName,
                      std::u16string_view value);
  void writeCharacters(std::u16string_view text);
  void writeDTD(std::u16string_view text);
  void writeDefaultNamespace(std::u16string_view uri);
  void writeEmptyElement(std::u16string_view localName);
  void writeEmptyElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri);
  // Ends the elements still open; a document without a root element is refused.
  void writeEndDocument();
  void writeEndElement();
  void writeNamespace(std::u16string_view prefix, std::u16string_view uri);
  void writeStartDocument(std::u16string_view encoding, std::u16string_view version);
  void writeStartElement(std::u16string_view localName);
  void writeStartElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view uri);
  // The same by a name without namespace, checked once per name record.
  void writeStartElement(const model::QualifiedName& name) { startTag(name, false); }
  void writeEmptyElement(const model::QualifiedName& name) { startTag(name, true); }
  // An element of a name without namespace holding one text, inside the root: the calls of its
  // start, its text and its end in one, the name checked once per name record.
  void writeTextElement(const model::QualifiedName& name, std::u16string_view text);
  // The same for a text of at most 48 ASCII characters that text holds as they are (a number's
  // digits), copied as bytes.
  void writeTextElement(const model::QualifiedName& name, std::string_view plainAscii);
  // One text element of writeTextsElement: its name (without namespace) and its text, either
  // UTF-16 units or (ascii set) at most 48 ASCII characters that text holds as they are.
  struct TextElement {
    const model::QualifiedName* name;
    const char16_t* units;
    const char* ascii;
    std::size_t size;
  };
  static constexpr std::size_t kMostTextElements = 16;
  // An element of a name without namespace whose content is the text elements, inside the root:
  // the calls of its start, each text element and its end in one, the bytes written at once.
  // Every name must have been written before (a known record with short tags) and the nesting fit
  // the fixed line: false, nothing written, otherwise.
  bool writeTextsElement(const model::QualifiedName& name, std::span<const TextElement> texts);
  bool insideRoot() const noexcept { return open_ > 0; }

  // The ASCII characters that text cannot hold as they are (escaped or refused): 1, else 0.
  static constexpr std::array<std::uint8_t, 128> kTextClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = 1;
    classes['\t'] = classes['\n'] = 0;
    for (int c : {'&', '<', '>', '\r', '"', '\''}) classes[c] = 1;
    return classes;
  }();

  // The ASCII characters that an attribute value cannot hold as they are: 1, else 0.
  static constexpr std::array<std::uint8_t, 128> kAttributeClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = 1;
    for (int c : {'&', '<', '"', '\r'}) classes[c] = 1;
    return classes;
  }();

  // An NCName of XML 1.0 (a name without colon).
  static bool isNCName(std::u16string_view name) noexcept;
  // A name of XML 1.0 with at most one colon, neither first nor last.
  static bool isQName(std::u16string_view name) noexcept;
  // A character of the Char production of XML 1.0 (a surrogate pair counts as one).
  static bool isXmlChar(char32_t c) noexcept;

 private:
  enum class OpenTag : std::uint8_t { None, Start, Empty };
  [[noreturn]] void fail(std::string message) const;
  void startTag(std::u16string_view prefix, std::u16string_view localName, bool empty);
  void startTag(const model::QualifiedName& name, bool empty);
  struct NameSlot;
  // The tag's "<" and name, checked, after its line break.
  void openTag(const NameSlot& name, bool empty);
  void attribute(std::u16string_view prefix, std::u16string_view uri, std::u16string_view localName,
                 std::u16string_view value);
  void declaration(std::u16string_view prefix, std::u16string_view uri);
  // Ends an open start tag (">", or "/>" for an empty element).
  void closeTag() {
    if (openTag_ != OpenTag::None) endOpenTag();
  }
  void endOpenTag();
  void beforeContent();
  // A line feed and two spaces a level, as character data.
  [[gnu::always_inline]] void writeIndentation(std::size_t depth) {
    closeTag();
    anythingWritten_ = true;
    const std::size_t n = 1 + 2 * depth;
    if (static_cast<std::size_t>(limit_ - cursor_) < kLine.size()) [[unlikely]] grow(std::max(n, kLine.size()));
    if (n <= kLine.size()) [[likely]] {
      std::memcpy(cursor_, kLine.data(), kLine.size());
    } else {
      if (static_cast<std::size_t>(limit_ - cursor_) < n) grow(n);
      *cursor_ = '\n';
      std::memset(cursor_ + 1, ' ', n - 1);
    }
    cursor_ += n;
    drainIfFull();
  }
  // A line feed and 31 levels of indentation, copied whole.
  static constexpr std::array<char, 64> kLine = [] {
    std::array<char, 64> line{};
    line[0] = '\n';
    for (std::size_t i = 1; i < line.size(); ++i) line[i] = ' ';
    return line;
  }();
  // What the indented form writes before a start tag, an empty element's tag and an end tag.
  void indentStart() {
    if (!options_.indent) return;
    lastSeen_ = Seen::Nothing;
    if (open_ > 0) writeIndentation(open_);
  }
  void indentEmpty() {
    if (!options_.indent) return;
    lastSeen_ = Seen::Element;
    if (open_ > 0) writeIndentation(open_);
  }
  void indentEnd() {
    if (!options_.indent) return;
    if (lastSeen_ == Seen::Element && open_ > 0) writeIndentation(open_ - 1);
    lastSeen_ = Seen::Element;
  }
  void endTag();
  // "</name>" of an open element: from its slot, else its copy of the name.
  void putEndTag(const NameSlot* slot, std::string_view written);
  void characters(std::u16string_view text);
  // The output buffer: bytes from buffer_.data() to cursor_, room up to limit_.
  void put(char c) {
    if (cursor_ == limit_) [[unlikely]] grow(1);
    *cursor_++ = c;
  }
  // Markup of a few bytes, copied by its known size.
  template <std::size_t N>
  void put(const char (&text)[N]) {
    if (static_cast<std::size_t>(limit_ - cursor_) < N - 1) [[unlikely]] grow(N - 1);
    std::memcpy(cursor_, text, N - 1);
    cursor_ += N - 1;
  }
  [[gnu::always_inline]] void put(std::string_view text) {
    const std::size_t n = text.size();
    if (static_cast<std::size_t>(limit_ - cursor_) < n) [[unlikely]] grow(n);
    copyShort(cursor_, text.data(), n);
    cursor_ += n;
  }
  // Names, markup, digits and words are short: fixed-size copies that overlap, no call.
  [[gnu::always_inline]] static void copyShort(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }
  // Room for n more bytes.
  void grow(std::size_t n);
  std::size_t buffered() const noexcept { return static_cast<std::size_t>(cursor_ - buffer_.data()); }
  // A name or another text that needs no escape, as UTF-8.
  void putText(std::u16string_view text);
  void putCodePoint(char32_t c);
  void putReference(char32_t c);
  // Writes the text, its characters of the class special through escapeSpecial(c, index) (which
  // says whether it wrote c); a character XML does not allow fails, "where" telling where it was.
  template <class Special>
  void escape(std::u16string_view text, const std::array<std::uint8_t, 128>& special, const char* where,
              Special&& escapeSpecial);
  void putCarriageReturn();  // as a reference with escapeCR
  // Copies the text's leading characters that need no escape under the class table as bytes; answers
  // how many.
  [[gnu::always_inline]] static std::size_t copyPlain(const char16_t* in, std::size_t n, char* out,
                                                      const std::array<std::uint8_t, 128>& classes) {
    std::size_t plain = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    // Eight units a step while none needs a look: each narrowed to a byte (a unit above 0xFF
    // saturates to 0xFF, one of 0x8000 or more to 0, both caught below), then no byte above 0x7F,
    // none below 0x20 but (in text) tab and line feed, none of the markup characters.
    const bool text = &classes == &kTextClasses;
    while ((text || &classes == &kAttributeClasses) && n - plain >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plain));
      const __m128i bytes = _mm_packus_epi16(units, units);
      __m128i special = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));  // also every byte above 0x7F
      if (text) {
        special = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                   special);
        special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')),
                                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\'')),
                                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')))));
      } else {
        special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
      }
      special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))));
      if ((_mm_movemask_epi8(special) & 0xFF) != 0) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + plain), bytes);
      plain += 8;
    }
#endif
    while (plain < n) {
      const char16_t c = in[plain];
      if (c >= 0x80 || classes[c]) break;
      out[plain++] = static_cast<char>(c);
    }
    return plain;
  }
  // Most texts are short and plain: copied in one pass; any other starts again on the full path.
  [[gnu::always_inline]] void escapeText(std::u16string_view text) {
    const std::size_t n = text.size();
    if (static_cast<std::size_t>(limit_ - cursor_) < n) [[unlikely]] grow(n);
    const char16_t* in = text.data();
    char* const out = cursor_;
    const std::size_t plain = copyPlain(in, n, out, kTextClasses);
    if (plain == n) [[likely]] {
      cursor_ = out + n;
      return;
    }
    escapeTextAgain(text);
  }
  void escapeTextAgain(std::u16string_view text);
  [[gnu::always_inline]] void escapeAttribute(std::u16string_view value) {
    const std::size_t n = value.size();
    if (static_cast<std::size_t>(limit_ - cursor_) < n) [[unlikely]] grow(n);
    const char16_t* in = value.data();
    char* const out = cursor_;
    const std::size_t plain = copyPlain(in, n, out, kAttributeClasses);
    if (plain == n) [[likely]] {
      cursor_ = out + n;
      return;
    }
    escapeAttributeAgain(value);
  }
  void escapeAttributeAgain(std::u16string_view value);
  // The next code point at text[i] (a pair as one), i moved past it.
  static char32_t codePointAt(std::u16string_view text, std::size_t& i) noexcept;
  void drainIfFull() {
    if (buffered() >= kFlushAt) drain();
  }
  void drain();
  parser::LocationRef place() const;

  // Element names checked and encoded before, found by their texts.
  struct NameSlot {
    std::u16string prefix;
    std::u16string local;
    std::string written;  // prefix:local as UTF-8
    // "<written></written>", followed by zeros up to 32 bytes past the start tag at least, so that
    // either tag of a short name (32 bytes at most) is copied as 32 bytes.
    std::string tags;
    std::size_t openSize = 0;
    std::size_t closeSize = 0;
    bool shortTags = false;
    bool used = false;
    // The open elements that name this slot (elements_): a slot taken over gives them a copy.
    std::size_t open = 0;
  };
  const NameSlot& checkedElementName(std::u16string_view prefix, std::u16string_view localName);
  // By the names' lengths and first and last units: the names of one document rarely share all.
  [[gnu::always_inline]] NameSlot& nameSlot(std::u16string_view prefix, std::u16string_view localName) {
    std::size_t h = localName.size() * 31 + prefix.size();
    if (!localName.empty()) h = h * 131 + localName.back() + 7 * localName.front();
    if (!prefix.empty()) h = h * 131 + prefix.back();
    return names_[(h * 0x9E3779B97F4A7C15ull) >> 58];
  }
  [[gnu::always_inline]] const NameSlot* cachedName(std::u16string_view prefix, std::u16string_view localName) {
    const NameSlot& slot = nameSlot(prefix, localName);
    return slot.used && slot.local == localName && slot.prefix == prefix ? &slot : nullptr;
  }
  // The name, checked by the caller, kept in its slot.
  const NameSlot& keepName(std::u16string_view prefix, std::u16string_view localName);
  std::array<NameSlot, 64> names_;
  // Names without namespace found before, by their shared records (kept alive here).
  struct RecordSlot {
    const void* identity = nullptr;
    std::optional<model::QualifiedName> name;
    const NameSlot* slot = nullptr;
  };
  // A text element of a known name with short tags, in room for n more units: its line break and
  // start tag written, answering where the text goes; then its end tag after the text.
  [[gnu::always_inline]] inline char* openKnownTextElement(const NameSlot& slot, std::size_t spaces, std::size_t n);
  [[gnu::always_inline]] inline void closeKnownTextElement(const NameSlot& slot, char* out);
  // A record is looked for in its slot and the slot's twin (index ^ 1), so that two names whose
  // records share a slot do not put each other out at every use.
  [[gnu::always_inline]] static std::size_t recordIndex(const model::QualifiedName& name) noexcept {
    return (reinterpret_cast<std::uintptr_t>(name.identity()) * 0x9E3779B97F4A7C15ull) >> 58;
  }
  [[gnu::always_inline]] const RecordSlot* knownRecord(const model::QualifiedName& name) const noexcept {
    const std::size_t at = recordIndex(name);
    if (records_[at].identity == name.identity()) [[likely]] return &records_[at];
    if (records_[at ^ 1].identity == name.identity()) return &records_[at ^ 1];
    return nullptr;
  }
  [[gnu::always_inline]] const NameSlot& checkedElementName(const model::QualifiedName& name) {
    if (const RecordSlot* known = knownRecord(name)) [[likely]] return *known->slot;
    return recordName(name);
  }
  // The name checked, kept in its record's slot (a free one of the two, else the slot's, its
  // record moved to the twin).
  const NameSlot& recordName(const model::QualifiedName& name);
  std::array<RecordSlot, 64> records_;
  // Bumped whenever a record or a name slot changes.
  std::uint32_t recordsVersion_ = 0;
  // The members' names and slots of the last writeTextsElement, valid while textsVersion_ is
  // recordsVersion_.
  struct LastText {
    const void* identity = nullptr;
    const NameSlot* slot = nullptr;
  };
  std::array<LastText, kMostTextElements> lastTexts_{};
  std::uint32_t textsVersion_ = ~0u;
  // What the indented form saw last in the open element: nothing yet, an element, or data.
  enum class Seen : std::uint8_t { Nothing, Element, Data };
  Seen lastSeen_ = Seen::Nothing;

  static constexpr std::size_t kFlushAt = 16384;
  Ref<core::OutputStream> out_;
  Ref<CharacterWriter> encoded_;  // for a charset other than UTF-8
  char32_t maxChar_;              // the largest code point the charset holds
  Options options_;
  std::vector<char> buffer_;
  char* cursor_;
  char* limit_;
  OpenTag openTag_ = OpenTag::None;
  // The names of the open elements: the first open_ entries, each its name's slot, or a copy of
  // the name as written once the slot was taken over by another name (the strings after them keep
  // their room for the next elements).
  struct OpenElement {
    const NameSlot* slot = nullptr;
    std::string written;
  };
  std::vector<OpenElement> elements_;
  std::size_t open_ = 0;
  // The attributes of the open tag (URI, local name, name as written), the first tagAttributeCount_
  // entries, and its declared prefixes.
  struct TagAttribute {
    std::u16string uri;
    std::u16string localName;
    std::u16string written;
  };
  std::vector<TagAttribute> tagAttributes_;
  std::size_t tagAttributeCount_ = 0;
  std::vector<std::u16string> tagPrefixes_;
  bool anythingWritten_ = false;
  bool rootStarted_ = false;
  bool rootEnded_ = false;
  bool dtdWritten_ = false;
  // The output's place at the start of the buffer.
  std::int64_t line_ = 1;
  std::int64_t column_ = 1;
};

}  // namespace corvane::module
