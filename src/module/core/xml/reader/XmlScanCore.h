#pragma once

// The core both of the engine's XML scanners run on (the indexed token pass and the streaming
// scanner): the markup of a document (the prologue and what follows the root, names, start tags
// with their attributes, the rest of an end tag, character data, CDATA, comments, processing
// instructions, references) with the checks of well-formedness they make, read at a place in a
// window of bytes. What the core does not take, it leaves to the parser (`Leave`).
//
// It is a base over its reader (`ScanCore<Reader>`, the reader deriving from it), so that every
// step is inlined into the reader's loop and allocates nothing. The reader gives the window and
// what follows past it:
//   const char* bytes() const;   the bytes held (the window moves only between constructs)
//   std::size_t held() const;    how many
//   bool more();                 past the bytes held: false at the input's end; else it throws
//                                (the construct is scanned again once more bytes are held)
//   static constexpr bool kHashNames;                   the local name's hash of each name
//   static std::int32_t hashOfName(std::string_view);  that hash for a name beyond ASCII
//   void constructStarts();      the epilogue's next construct starts at p_
// What the reader makes of a tag (tokens, events), its names' form (positions, interned
// texts), its namespace scopes and its open elements stay its own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "module/core/xml/exception/XmlExceptions.h"
#include "module/core/xml/reader/XmlScanTables.h"
#include "module/core/xml/utils/XmlEscapeUtils.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module::xmlscan {

// The construct is the parser's: the scanner hands the document (or the rest of it) over.
struct Leave {};

// The input's bytes: UTF-8, US-ASCII (a byte above 127 is the parser's) or ISO-8859-1 (a byte a
// character; names ASCII only).
enum class Charset : std::uint8_t { Utf8, Ascii, Latin1 };

// One attribute of a start tag as written: its name (colon: npos without prefix), its value
// between the quotes, whether it declares a namespace (xmlns, xmlns:p), whether its value holds
// no reference and no blank to normalise, its local name's hash (readers that hash names), and
// the reader's own: where its prefix is bound, once resolved.
struct RawAttribute {
  std::size_t name, nameEnd, colon;
  std::size_t value, valueEnd;
  bool declaration;
  bool plain;
  std::int32_t hash;
  std::size_t binding;
};

// What follows a "<" in content.
enum class Markup : std::uint8_t { StartTag, EndTag, Cdata, Skipped };

// The most bytes a character or entity reference the core takes can have.
inline constexpr std::size_t kReferenceBytes = 64;

inline bool allowedReference(std::uint32_t point) {
  return point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
         (point >= 0xE000 && point <= 0xFFFD) || (point >= 0x10000 && point <= 0x10FFFF);
}

// A namespace declaration the parser takes as it is: no binding of xml or xmlns, nothing bound to
// their URIs, no prefix bound to the empty URI.
inline void checkDeclaration(bool isPrefix, std::string_view prefix, std::string_view uri) {
  if (prefix == "xml" || prefix == "xmlns" || uri == kXmlNamespace || uri == kXmlnsNamespace) throw Leave{};
  if (isPrefix && uri.empty()) throw Leave{};
}
// An element's prefix: bound, and neither xml nor xmlns.
inline void checkElementPrefix(bool bound, std::string_view prefix) {
  if (!bound || (!prefix.empty() && (prefix == "xml" || prefix == "xmlns"))) throw Leave{};
}
// An attribute's prefix: bound, and not xmlns.
inline void checkAttributePrefix(bool bound, std::string_view prefix) {
  if (!bound || prefix == "xmlns") throw Leave{};
}

// Each attribute of a tag once: by its written name, and by namespace and local name (those
// without namespace left out); pairwise up to eight, through the hash set past that.
template <class Name, class Written, class Expanded, class WithoutNamespace>
bool distinctAttributes(std::size_t count, Written written, Expanded expanded, WithoutNamespace without,
                        NameSet<Name>& seen) {
  return distinctNames<Name>(count, written, [](std::size_t) { return false; }, seen) &&
         distinctNames<Name>(count, expanded, without, seen);
}

template <class Reader>
class ScanCore {
 protected:
  ScanCore(Charset charset, std::int64_t attributeSizeLimit) noexcept
      : charset_(charset), attributeSizeLimit_(attributeSizeLimit) {}

  // k bytes at p_; false at the input's end (or the reader throws for more).
  [[gnu::always_inline]] bool need(std::size_t k) { return self().held() - p_ >= k || self().more(); }
  [[gnu::always_inline]] bool at(std::string_view text) {
    return need(text.size()) && std::memcmp(self().bytes() + p_, text.data(), text.size()) == 0;
  }
  [[gnu::always_inline]] void skipSpace() {
    const char* const b = self().bytes();
    const std::size_t n = self().held();
    std::size_t p = p_;
    while (p < n && (classOf(b[p]) & Space)) ++p;
    p_ = p;
    if (p >= n) need(1);
  }

  // One character at p_ beyond ASCII that XML allows (a byte of Latin-1; US-ASCII has none).
  std::uint32_t character() {
    const char* const b = self().bytes();
    if (charset_ == Charset::Latin1) return static_cast<unsigned char>(b[p_++]);
    if (charset_ == Charset::Ascii) throw Leave{};
    const std::size_t length = utf8SequenceLength(b[p_]);
    if (length == 0 || !need(length)) throw Leave{};
    const std::uint32_t c = xmlCharacterOf(b + p_, length);
    if (c == 0) throw Leave{};
    p_ += length;
    return c;
  }

  // A name at p_ (its end returned); colon: the position of its one colon, npos without. With
  // kHashNames the local name's hash is left in hash_.
  std::size_t name(std::size_t& colon) {
    colon = std::string_view::npos;
    const char* const b = self().bytes();
    const std::size_t n = self().held();
    {
      // An ASCII name without colon that ends within the bytes held, the common case, in registers.
      std::size_t p = p_;
      if (p < n && (classOf(b[p]) & NameStart)) {
        std::uint32_t h = static_cast<unsigned char>(b[p++]);
        while (p < n && (classOf(b[p]) & NameChar)) {
          if constexpr (Reader::kHashNames) h = 31 * h + static_cast<unsigned char>(b[p]);
          ++p;
        }
        if (p < n && b[p] != ':' && static_cast<unsigned char>(b[p]) < 0x80) {
          p_ = p;
          if constexpr (Reader::kHashNames) hash_ = static_cast<std::int32_t>(h & 0xFFFF);
          return p;
        }
      }
    }
    bool first = true;
    bool ascii = true;
    std::uint32_t h = 0;
    const std::size_t start = p_;
    for (;;) {
      if (p_ >= n && !need(1)) break;
      const char c = b[p_];
      const std::uint8_t k = classOf(c);
      if (k & NameChar) [[likely]] {
        if (first && !(k & NameStart)) throw Leave{};
        h = 31 * h + static_cast<unsigned char>(c);
        ++p_;
      } else if (c == ':') {
        // Qualified names only: one colon with a name on either side.
        if (first || colon != std::string_view::npos) throw Leave{};
        colon = p_++;
        first = true;
        h = 0;
        continue;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        if (charset_ != Charset::Utf8) throw Leave{};
        const std::uint32_t point = character();
        if (!(first ? nameStartPoint(point) : namePoint(point))) throw Leave{};
        ascii = false;
      } else {
        break;
      }
      first = false;
    }
    if (first) throw Leave{};
    if constexpr (Reader::kHashNames) {
      if (!ascii) {
        const std::size_t local = colon == std::string_view::npos ? start : colon + 1;
        h = static_cast<std::uint32_t>(Reader::hashOfName(std::string_view(b + local, p_ - local)));
      }
      hash_ = static_cast<std::int32_t>(h & 0xFFFF);
    } else {
      (void)ascii;
      (void)start;
    }
    return p_;
  }

  // A character or entity reference at p_ ("&"): one of the five entities, or a character XML
  // allows. Any other entity is one the document would have to declare: the parser's.
  void reference() {
    if (self().held() - p_ < kReferenceBytes) need(kReferenceBytes);
    std::uint32_t point = 0;
    std::size_t n = 0;
    try {
      n = XmlEscapeUtils::reference(std::string_view(self().bytes() + p_, std::min(self().held() - p_, kReferenceBytes)),
                                    point);
    } catch (const XmlParsingException&) {
      throw Leave{};
    }
    if (n == 0 || !allowedReference(point)) throw Leave{};
    p_ += n;
  }

  // Character data from p_ up to the next "<" (p_ on it), its references and characters checked;
  // true when it holds no reference and no CR. A long run counts each stride of it.
  [[gnu::always_inline]] bool textRun() {
    const char* const b = self().bytes();
    const std::size_t n = self().held();
    bool plain = true;
    std::size_t counted = p_;
    for (;;) {
      std::size_t p = p_;
      const std::size_t slice = n - p > kSlice ? p + kSlice : n;
      while (p < slice && !(classOf(b[p]) & (TextStop | Return))) ++p;
      p_ = p;
      if (p - counted >= kSlice) [[unlikely]] {
        timeLimit_.count(static_cast<std::int64_t>(p - counted));
        counted = p;
      }
      if (p == slice && p < n) continue;
      if (p >= n) {
        need(1);
        throw Leave{};  // text at the input's end: an element is not closed
      }
      const char c = b[p];
      if (c == '<') return plain;
      textStop(c, plain);
    }
  }
  void textStop(char c, bool& plain) {
    if (c == '&') {
      plain = false;
      reference();
    } else if (c == ']') {
      if (at("]]>")) throw Leave{};
      ++p_;
    } else if (c == '\r') {
      plain = false;
      ++p_;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      character();
    } else {
      throw Leave{};
    }
  }

  // Characters up to the terminator, which must come; p_ after it. A long body counts each stride
  // of it, as it is searched and as it is checked.
  void checkedUntil(std::string_view end) {
    const char* const b = self().bytes();
    const std::size_t n = self().held();
    const char* found = nullptr;
    for (std::size_t from = p_;;) {
      const std::size_t to = n - from > kSlice + end.size() ? from + kSlice + end.size() - 1 : n;
      found = static_cast<const char*>(memmem(b + from, to - from, end.data(), end.size()));
      if (found || to == n) break;
      timeLimit_.count(TimeLimitPoll::kStride);
      from += kSlice;
    }
    if (!found) {
      need(n - p_ + end.size());
      throw Leave{};
    }
    const auto stop = static_cast<std::size_t>(found - b);
    while (p_ < stop) {
      const std::size_t from = p_;
      const std::size_t slice = stop - p_ > kSlice ? p_ + kSlice : stop;
      while (p_ < slice) {
        const char c = b[p_];
        if (static_cast<unsigned char>(c) >= 0x80) {
          character();
        } else if (static_cast<unsigned char>(c) < 0x20 && !(classOf(c) & Space)) {
          throw Leave{};
        } else {
          ++p_;
        }
      }
      if (slice < stop) timeLimit_.count(static_cast<std::int64_t>(p_ - from));
    }
    p_ = stop + end.size();
  }

  // "<!--" at p_: the comment, no "--" inside, none of its characters "-" at its end.
  void comment() {
    p_ += 4;
    const std::size_t start = p_;
    checkedUntil("-->");
    const std::string_view body(self().bytes() + start, p_ - 3 - start);
    if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-')) throw Leave{};
  }

  // "<?" at p_: a processing instruction, its target a name without colon other than xml.
  void instruction() {
    p_ += 2;
    std::size_t colon;
    const std::size_t start = p_;
    name(colon);
    if (colon != std::string_view::npos) throw Leave{};
    const std::string_view target(self().bytes() + start, p_ - start);
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') throw Leave{};
    if (!need(2)) throw Leave{};
    if (!at("?>") && !(classOf(self().bytes()[p_]) & Space)) throw Leave{};
    checkedUntil("?>");
  }

  // "<![CDATA[" at p_: the section, its body's start returned (it ends 3 bytes before p_).
  std::size_t cdata() {
    p_ += 9;
    const std::size_t body = p_;
    checkedUntil("]]>");
    return body;
  }

  // Blanks, "=", blanks and the value's opening quote, returned; p_ after it.
  char openingQuote() {
    skipSpace();
    if (!need(1) || self().bytes()[p_] != '=') throw Leave{};
    ++p_;
    skipSpace();
    if (!need(1) || (self().bytes()[p_] != '"' && self().bytes()[p_] != '\'')) throw Leave{};
    return self().bytes()[p_++];
  }

  // "<?xml" and a blank at p_: the XML declaration, version 1.x, then an encoding and standalone
  // as written.
  void declaration() {
    p_ += 5;
    auto pseudo = [&](std::string_view key, auto&& valid) {
      const std::size_t before = p_;
      skipSpace();
      if (p_ == before || !at(key)) {
        p_ = before;
        return false;
      }
      p_ += key.size();
      const char quote = openingQuote();
      const std::size_t start = p_;
      for (;;) {
        while (p_ < self().held() && self().bytes()[p_] != quote) ++p_;
        if (p_ < self().held() || !need(1)) break;
      }
      if (p_ >= self().held() || !valid(std::string_view(self().bytes() + start, p_ - start))) throw Leave{};
      ++p_;
      return true;
    };
    if (!pseudo("version", validVersion)) throw Leave{};
    pseudo("encoding", validEncodingName);
    pseudo("standalone", validStandalone);
    skipSpace();
    if (!at("?>")) throw Leave{};
    p_ += 2;
  }

  // From the input's start up to the root's start tag (p_ on its "<"): a byte-order mark, the XML
  // declaration, then blanks, comments and processing instructions.
  void prologue() {
    if (charset_ == Charset::Utf8 && need(3) && std::memcmp(self().bytes(), "\xEF\xBB\xBF", 3) == 0) p_ = 3;
    if (at("<?xml") && need(6) && (classOf(self().bytes()[p_ + 5]) & Space)) declaration();
    for (;;) {
      skipSpace();
      if (!need(2) || self().bytes()[p_] != '<') throw Leave{};
      if (at("<!--")) {
        comment();
      } else if (at("<?")) {
        instruction();
      } else if (const char c = self().bytes()[p_ + 1]; (classOf(c) & NameStart) || static_cast<unsigned char>(c) >= 0x80) {
        return;
      } else {
        throw Leave{};
      }
    }
  }

  // After the root, up to the input's end: blanks, comments and processing instructions.
  void epilogue() {
    for (;;) {
      skipSpace();
      if (p_ >= self().held()) return;
      self().constructStarts();
      if (at("<!--")) {
        comment();
      } else if (at("<?")) {
        instruction();
      } else {
        throw Leave{};
      }
    }
  }

  // At a "<" of content (p_ on it): a comment or a processing instruction is read (Skipped), a
  // CDATA section is read (Cdata, its body from `body` to 3 bytes before p_), or the tag it starts
  // is told (nothing read).
  [[gnu::always_inline]] Markup markup(std::size_t& body) {
    if (!need(2)) throw Leave{};
    const char next = self().bytes()[p_ + 1];
    if (next == '/') return Markup::EndTag;
    if (next == '!') {
      if (at("<!--")) {
        comment();
        return Markup::Skipped;
      }
      if (at("<![CDATA[")) {
        body = cdata();
        return Markup::Cdata;
      }
      throw Leave{};
    }
    if (next == '?') {
      instruction();
      return Markup::Skipped;
    }
    return Markup::StartTag;
  }

  // A start tag's attributes after its name, up to its ">" or "/>" (p_ after it), into
  // attributes_ as written; true for an empty-element tag. Each value holds only characters,
  // references the core takes and the other quote, and is at most the attribute size limit.
  bool attributes() {
    attributes_.clear();
    for (;;) {
      const std::size_t before = p_;
      skipSpace();
      if (!need(1)) throw Leave{};
      const char* const b = self().bytes();
      const char c = b[p_];
      if (c == '>' || c == '/') break;
      if (p_ == before) throw Leave{};
      RawAttribute a{};
      a.name = p_;
      name(a.colon);
      a.hash = hash_;
      a.nameEnd = p_;
      const std::string_view written(b + a.name, a.nameEnd - a.name);
      a.declaration = a.colon == std::string_view::npos ? written == "xmlns" : written.substr(0, a.colon - a.name) == "xmlns";
      const char quote = openingQuote();
      a.value = p_;
      a.plain = true;
      attributeValue(a, quote);
      if (static_cast<std::int64_t>(a.valueEnd - a.value) > attributeSizeLimit_) throw Leave{};
      attributes_.push_back(a);
    }
    const char* const b = self().bytes();
    const bool empty = b[p_] == '/';
    if (empty) {
      if (!need(2) || b[p_ + 1] != '>') throw Leave{};
      p_ += 2;
    } else {
      ++p_;
    }
    return empty;
  }

  // After an end tag's name: no more of a name, blanks and ">" (p_ after it).
  void endTagClose() {
    if (need(1)) {
      const char c = self().bytes()[p_];
      if ((classOf(c) & NameChar) || c == ':' || static_cast<unsigned char>(c) >= 0x80) throw Leave{};
    }
    skipSpace();
    if (!need(1) || self().bytes()[p_] != '>') throw Leave{};
    ++p_;
  }

  // A run of text or a value is scanned this many bytes at a time, each counted for the time limit.
  static constexpr std::size_t kSlice = static_cast<std::size_t>(TimeLimitPoll::kStride);

  Charset charset_;
  std::int32_t hash_ = 0;  // of the last name's local part (kHashNames)
  std::int64_t attributeSizeLimit_;
  std::vector<RawAttribute> attributes_;
  TimeLimitPoll timeLimit_;  // the run's time limit, counted where each reader reads
  // The scan's place, last: a reader's own places can follow it in one line.
  std::size_t p_ = 0;

 private:
  Reader& self() { return static_cast<Reader&>(*this); }
  const Reader& self() const { return static_cast<const Reader&>(*this); }

  // The value after its opening quote up to the closing one (p_ after it); a long value counts
  // each stride of it.
  void attributeValue(RawAttribute& a, char quote) {
    const char* const b = self().bytes();
    const std::size_t n = self().held();
    std::size_t counted = p_;
    for (;;) {
      std::size_t p = p_;
      const std::size_t slice = n - p > kSlice ? p + kSlice : n;
      while (p < slice && !(classOf(b[p]) & (AttrStop | Blank))) ++p;
      p_ = p;
      if (p - counted >= kSlice) [[unlikely]] {
        timeLimit_.count(static_cast<std::int64_t>(p - counted));
        counted = p;
      }
      if (p == slice && p < n) continue;
      if (p >= n) {
        need(1);
        throw Leave{};
      }
      const char v = b[p];
      if (v == quote) break;
      if (v == '"' || v == '\'') {
        ++p_;
      } else if (v == '&') {
        a.plain = false;
        reference();
      } else if (v == '\t' || v == '\n' || v == '\r') {
        a.plain = false;
        ++p_;
      } else if (static_cast<unsigned char>(v) >= 0x80) {
        character();
      } else {
        throw Leave{};  // "<" or a control character
      }
    }
    a.valueEnd = p_++;
  }
};

}  // namespace corvane::module::xmlscan
