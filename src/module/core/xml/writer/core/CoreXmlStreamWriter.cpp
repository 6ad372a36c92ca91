/*
 * Builds an XML document as UTF-8 bytes in one buffer and hands them to the output, through a
 * converting writer when the charset is not UTF-8. A start tag stays open after its name so that
 * attributes and namespace declarations can still join it; the next content, start tag or end
 * closes it. Names are checked once and kept in slots together with their finished tags, which the
 * fast paths copy in fixed-size blocks. Calls follow the order of the document: declaration,
 * document type, one root element, writeEndDocument, close.
 */
#include "module/core/xml/writer/core/CoreXmlStreamWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/Utf.h"
#include "core/util/ByteCounts.h"

namespace corvane::module {

namespace {

// The colon is left out, since isQName splits on it. The gaps matter: 0xD7, 0xF7 and 0x37E cannot
// begin a name, and a lone surrogate falls between the ranges and is refused too.
bool isNameStart(char32_t c) noexcept {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, '-' and '.' are accepted after the first character but cannot begin a name.
bool isNameChar(char32_t c) noexcept {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

std::string utf8(std::u16string_view text) { return core::toUtf8(text); }

// At least four hex digits: 0xC gives U+000C, 0x1F600 gives U+1F600.
std::string codeOf(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// What an ASCII character needs in text: 0 nothing, 1 a look (escaped or refused).
struct AsciiClasses {
  std::array<std::uint8_t, 128> text{};
  std::array<std::uint8_t, 128> attribute{};
  // Controls below 0x20 are marked in both tables, then tab and line feed are cleared for text. In
  // attributes these two stay marked because they are written as references. The quotes are marked
  // in text for the sake of escapeGT, which escapes them.
  constexpr AsciiClasses() {
    for (int c = 0; c < 0x20; ++c) text[c] = attribute[c] = 1;
    text['\t'] = text['\n'] = 0;
    for (int c : {'&', '<', '>', '\r', '"', '\''}) text[c] = 1;
    for (int c : {'&', '<', '"', '\r'}) attribute[c] = 1;
  }
};
constexpr AsciiClasses kClasses;

}  // namespace

// Reads the character at i, which must be inside the text, and moves i past its one or two units.
// The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
// partner is returned as it is, and isXmlChar refuses it later.
char32_t CoreXmlStreamWriter::codePointAt(std::u16string_view text, std::size_t& i) noexcept {
  const char16_t c = text[i++];
  if (core::isHighSurrogate(c) && i < text.size() && core::isLowSurrogate(text[i])) {
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[i++]) - 0xDC00);
  }
  return c;
}

// Refuses the controls other than tab, line feed and carriage return, the surrogates, and 0xFFFE
// and 0xFFFF. Such a character cannot be written as a reference either, so callers fail on it.
bool CoreXmlStreamWriter::isXmlChar(char32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool CoreXmlStreamWriter::isNCName(std::u16string_view name) noexcept {
  if (name.empty()) return false;
  // ASCII names by a table.
  static constexpr auto kAscii = [] {
    std::array<std::uint8_t, 128> table{};  // 1: a name character, 2: also a first one
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 32] = 3;
    table['_'] = 3;
    for (int c = '0'; c <= '9'; ++c) table[c] = 1;
    table['-'] = table['.'] = 1;
    return table;
  }();
  // Bit 2 asks for a first character, so "a1" passes here while "1a" does not. A name the loop
  // cannot finish is not refused yet: it may hold characters beyond ASCII, and the full check
  // below starts again from its beginning.
  if (name[0] < 0x80 && (kAscii[name[0]] & 2)) {
    std::size_t j = 1;
    while (j < name.size() && name[j] < 0x80 && kAscii[name[j]]) ++j;
    if (j == name.size()) return true;
  }
  std::size_t i = 0;
  if (!isNameStart(codePointAt(name, i))) return false;
  while (i < name.size()) {
    if (!isNameChar(codePointAt(name, i))) return false;
  }
  return true;
}

// One colon at most: "a:b:c" is cut into "a" and "b:c", and the second part is no NCName. An empty
// part, as in ":a" or "a:", is refused as well.
bool CoreXmlStreamWriter::isQName(std::u16string_view name) noexcept {
  const std::size_t colon = name.find(u':');
  if (colon == std::u16string_view::npos) return isNCName(name);
  return isNCName(name.substr(0, colon)) && isNCName(name.substr(colon + 1));
}

CoreXmlStreamWriter::CoreXmlStreamWriter(Ref<core::OutputStream> out, const platform::Charset& charset,
                                         std::int32_t bufferSize, Options options)
    : out_(std::move(out)), options_(options) {
  // The highest character the output can hold. Above it, text and attribute values fall back to a
  // character reference, while names, the document type declaration and CDATA sections fail, as no
  // reference can stand there.
  maxChar_ = charset.kind() == platform::Charset::Kind::Ascii    ? 0x7F
             : charset.kind() == platform::Charset::Kind::Latin1 ? 0xFF
                                                                  : 0x10FFFF;
  // The buffer holds UTF-8 whatever the charset; drain converts it on the way out when this writer
  // is set.
  if (!charset.isUtf8()) encoded_ = BufferedIOWriter::apply(out_, charset, bufferSize);
  buffer_.resize(kFlushAt + 4096);
  cursor_ = buffer_.data();
  limit_ = buffer_.data() + buffer_.size();
}

// Makes room for n more bytes after the cursor, at least doubling the buffer so that repeated
// calls stay cheap. The resize may move the bytes, so cursor_ and limit_ are set anew, and a
// caller that holds a pointer of its own has to read cursor_ again.
void CoreXmlStreamWriter::grow(std::size_t n) {
  const std::size_t used = buffered();
  if (buffer_.size() - used < n) buffer_.resize(std::max(2 * buffer_.size(), used + n));
  cursor_ = buffer_.data() + used;
  limit_ = buffer_.data() + buffer_.size();
}

namespace {
// The output's place after the bytes, from its place before them.
void advancePlace(const char* p, std::size_t n, std::int64_t& line, std::int64_t& column) {
  // Only the characters after the last line feed move the column.
  const char* last = static_cast<const char*>(memrchr(p, '\n', n));
  // Without a line feed the column just moves on by the number of characters, not bytes.
  if (!last) {
    column += core::charactersIn(p, n);
    return;
  }
  line += core::lineFeedsIn(p, static_cast<std::size_t>(last - p)) + 1;
  column = 1 + core::charactersIn(last + 1, static_cast<std::size_t>(p + n - last - 1));
}
}  // namespace

// The place is moved over the bytes before they leave the buffer, as they cannot be counted
// afterwards. The buffer keeps its size for the next round.
void CoreXmlStreamWriter::drain() {
  const std::size_t n = buffered();
  if (n == 0) return;
  advancePlace(buffer_.data(), n, line_, column_);
  if (encoded_) {
    encoded_->write(core::toUtf16(std::string_view(buffer_.data(), n)));
  } else {
    out_->write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer_.data()), n));
  }
  cursor_ = buffer_.data();
}

// The place of the next byte: the one kept at the last drain, moved over what is buffered now. It
// works on copies, so asking changes nothing, and the writing paths need not count lines.
parser::LocationRef CoreXmlStreamWriter::place() const {
  std::int64_t line = line_, column = column_;
  advancePlace(buffer_.data(), buffered(), line, column);
  return parser::SimpleLocation::make("[line,column][" + std::to_string(line) + "," + std::to_string(column) + "]");
}

// Throws in every case, and the checks in this class rely on that: the code after a call to it
// runs on valid input. The place is that of the bytes put so far.
void CoreXmlStreamWriter::fail(std::string message) const { throw XmlStreamException(std::move(message), place()); }

// Encodes one character as UTF-8: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC. It does not check
// the character, so the callers refuse surrogates beforehand where they can occur in their input.
void CoreXmlStreamWriter::putCodePoint(char32_t c) {
  if (c < 0x80) {
    put(static_cast<char>(c));
  } else if (c < 0x800) {
    put(static_cast<char>(0xC0 | (c >> 6)));
    put(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    put(static_cast<char>(0xE0 | (c >> 12)));
    put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    put(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    put(static_cast<char>(0xF0 | (c >> 18)));
    put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    put(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Writes the text without escaping or checking it. Four bytes per unit are more than enough (a
// single unit needs three at most, a pair four together), and the room has to be made first
// because the ASCII branch writes without looking at limit_.
void CoreXmlStreamWriter::putText(std::u16string_view text) {
  if (static_cast<std::size_t>(limit_ - cursor_) < 4 * text.size()) grow(4 * text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < 0x80) {
      *cursor_++ = static_cast<char>(text[i++]);
    } else {
      putCodePoint(codePointAt(text, i));
    }
  }
}

// 0x20AC gives "&#x20ac;". The longest form, "&#x10ffff;", has ten characters and fits with its
// terminator.
void CoreXmlStreamWriter::putReference(char32_t c) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "&#x%x;", static_cast<unsigned>(c));
  put(std::string_view(text, static_cast<std::size_t>(n)));
}

// Needs a tag that is still open. The attribute count is set back while the records stay, so that
// the next tag reuses their strings.
void CoreXmlStreamWriter::endOpenTag() {
  if (openTag_ == OpenTag::Empty) {
    put("/>");
    // An empty element is not on the stack, so with nothing open it was the root itself.
    if (open_ == 0) rootEnded_ = true;
  } else {
    put('>');
  }
  openTag_ = OpenTag::None;
  tagAttributeCount_ = 0;
  tagPrefixes_.clear();
}

// Ends a pending start tag; from here on the XML declaration is refused.
void CoreXmlStreamWriter::beforeContent() {
  closeTag();
  anythingWritten_ = true;
}

// Version and encoding are put as they are given, without a check or escaping.
void CoreXmlStreamWriter::writeStartDocument(std::u16string_view encoding, std::u16string_view version) {
  if (anythingWritten_) fail("The XML declaration can only come first in the document");
  anythingWritten_ = true;
  const char quote = options_.doubleQuoteInDeclaration ? '"' : '\'';
  put("<?xml version=");
  put(quote);
  putText(version);
  put(quote);
  put(" encoding=");
  put(quote);
  putText(encoding);
  put(quote);
  put("?>");
  // Goes through characters rather than writeCharacters, so that the break does not count as data
  // in lastSeen_. White space is allowed outside the root element.
  if (options_.indent) characters(u"\n");
}

// The text goes out unescaped, so it is checked as a whole before its first character is put: a
// failure leaves no part of it in the buffer.
void CoreXmlStreamWriter::writeDTD(std::u16string_view text) {
  if (rootStarted_) fail("The document type declaration can only come before the root element");
  if (dtdWritten_) fail("The document has a document type declaration already");
  dtdWritten_ = true;
  beforeContent();
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = codePointAt(text, i);
    if (!isXmlChar(c)) fail("The character " + codeOf(c) + " is not allowed in XML, in the document type declaration");
    if (c > maxChar_) {
      fail("The character " + codeOf(c) + " of the document type declaration cannot be written in the output's charset");
    }
  }
  putText(text);
  drainIfFull();
  if (options_.indent) characters(u"\n");
}

// Enters a name in the records, where it can be found again by identity. A record has two possible
// places, its index and that index with the lowest bit flipped: 6 and 7 are twins.
const CoreXmlStreamWriter::NameSlot& CoreXmlStreamWriter::recordName(const model::QualifiedName& name) {
  const NameSlot& found = checkedElementName({}, name.name());
  // Makes writeTextsElement look its remembered slots up again.
  ++recordsVersion_;
  // (Checking may have taken a name slot over and freed the records that pointed to it.)
  const std::size_t at = recordIndex(name);
  RecordSlot* place = &records_[at];
  // A taken place sends the new record to a free twin. With both taken, the older record moves to
  // the twin, whose own is dropped, and the new one gets the index.
  if (place->identity != nullptr) {
    RecordSlot& twin = records_[at ^ 1];
    if (twin.identity == nullptr) {
      place = &twin;
    } else {
      twin = std::move(*place);
    }
  }
  RecordSlot& slot = *place;
  slot.identity = name.identity();
  slot.name.emplace(name);
  slot.slot = &found;
  return found;
}

// Puts a checked name into a slot, which may hold another name until now. Everything that points
// to the slot has to be released before its strings change.
const CoreXmlStreamWriter::NameSlot& CoreXmlStreamWriter::keepName(std::u16string_view prefix,
                                                                   std::u16string_view localName) {
  NameSlot& slot = nameSlot(prefix, localName);
  ++recordsVersion_;
  // A slot taken over is no longer any record's, nor any open element's.
  for (RecordSlot& record : records_) {
    if (record.slot == &slot) {
      record.identity = nullptr;
      record.name.reset();
      record.slot = nullptr;
    }
  }
  // slot.open counts the open elements that use the slot, so the search is skipped for an unused
  // one and stops at the last.
  for (std::size_t i = 0; slot.open != 0 && i < open_; ++i) {
    if (elements_[i].slot == &slot) {
      // The element keeps a copy of its name for its end tag; this must come before slot.written
      // is replaced below.
      elements_[i].written = slot.written;
      elements_[i].slot = nullptr;
      --slot.open;
    }
  }
  slot.prefix = prefix;
  slot.local = localName;
  slot.written = prefix.empty() ? utf8(localName) : utf8(prefix) + ":" + utf8(localName);
  // For the name "id" this is "<id></id>", with an openSize of 4 and a closeSize of 5.
  const std::string tags = "<" + slot.written + "></" + slot.written + ">";
  slot.openSize = slot.written.size() + 2;
  slot.closeSize = slot.written.size() + 3;
  // Names of up to 29 bytes: their end tag fits in one copy of 32 bytes, and so does the start
  // tag, one byte shorter.
  slot.shortTags = slot.closeSize <= 32;
  // Filled up with zeros so that 32 bytes can be read from the start of either tag, and from the
  // name after "<", without leaving the string.
  slot.tags.assign(std::max<std::size_t>(tags.size(), slot.openSize + 32), '\0');
  std::memcpy(slot.tags.data(), tags.data(), tags.size());
  slot.used = true;
  return slot;
}

// A name found in a slot has passed these checks before and skips them. Whatever is kept is
// therefore a valid name that the charset can hold.
const CoreXmlStreamWriter::NameSlot& CoreXmlStreamWriter::checkedElementName(std::u16string_view prefix,
                                                                             std::u16string_view localName) {
  if (const NameSlot* known = cachedName(prefix, localName)) return *known;
  // Without a prefix the name may bring its own, as in "a:b"; beside a separate prefix it may not
  // hold a colon.
  if (prefix.empty()) {
    if (!isQName(localName)) fail("Invalid element name `" + utf8(localName) + "`");
  } else {
    if (!isNCName(prefix)) fail("Invalid namespace prefix `" + utf8(prefix) + "` of element `" + utf8(localName) + "`");
    if (!isNCName(localName)) fail("Invalid element name `" + utf8(localName) + "`");
  }
  // Comparing units is enough: the surrogates of a pair are above the limits of ASCII and Latin-1,
  // and no unit exceeds the limit of the other charsets.
  for (std::u16string_view part : {prefix, localName}) {
    for (char16_t c : part) {
      if (c > maxChar_) fail("The element name `" + utf8(localName) + "` cannot be written in the output's charset");
    }
  }
  return keepName(prefix, localName);
}

// The indentation comes before the check of the name, so a failure reports the place after the
// line break.
void CoreXmlStreamWriter::startTag(std::u16string_view prefix, std::u16string_view localName, bool empty) {
  if (empty) {
    indentEmpty();
  } else {
    indentStart();
  }
  openTag(checkedElementName(prefix, localName), empty);
}

void CoreXmlStreamWriter::startTag(const model::QualifiedName& name, bool empty) {
  if (empty) {
    indentEmpty();
  } else {
    indentStart();
  }
  openTag(checkedElementName(name), empty);
}

// Writes "<" and the name and leaves the tag open for attributes. The tag before it is closed
// first, which also completes an empty root, so a second root is refused with the document
// complete up to there.
void CoreXmlStreamWriter::openTag(const NameSlot& name, bool empty) {
  closeTag();
  if (open_ == 0 && rootStarted_) fail("The document has a root element already: `" + name.written + "` would be a second one");
  rootStarted_ = true;
  anythingWritten_ = true;
  // "<" and the name: the start of the slot's tags.
  put(std::string_view(name.tags.data(), name.openSize - 1));
  if (!empty) {
    // open_ is the depth, not the size of elements_: ended entries stay and are used again. An
    // empty element is not entered, since no end call follows for it.
    if (open_ == elements_.size()) elements_.emplace_back();
    elements_[open_++].slot = &name;
    ++const_cast<NameSlot&>(name).open;
  }
  openTag_ = empty ? OpenTag::Empty : OpenTag::Start;
  drainIfFull();
}

void CoreXmlStreamWriter::writeStartElement(std::u16string_view localName) { startTag({}, localName, false); }

// The URI is not used: binding the prefix takes a call of writeNamespace.
void CoreXmlStreamWriter::writeStartElement(std::u16string_view prefix, std::u16string_view localName,
                                            std::u16string_view) {
  startTag(prefix, localName, false);
}

void CoreXmlStreamWriter::writeEmptyElement(std::u16string_view localName) { startTag({}, localName, true); }

void CoreXmlStreamWriter::writeEmptyElement(std::u16string_view prefix, std::u16string_view localName,
                                            std::u16string_view) {
  startTag(prefix, localName, true);
}

// Begins an element in the buffer and returns where its text goes. It needs short tags and an
// indentation that fits kLine. cursor_ is not moved yet, so the caller must finish with
// closeKnownTextElement or set it itself. The room counts one byte per character of text, which
// holds for plain text.
char* CoreXmlStreamWriter::openKnownTextElement(const NameSlot& slot, std::size_t spaces, std::size_t n) {
  closeTag();
  anythingWritten_ = true;
  if (static_cast<std::size_t>(limit_ - cursor_) < n + 2 * kLine.size()) [[unlikely]] grow(n + 2 * kLine.size());
  char* out = cursor_;
  if (options_.indent) {
    lastSeen_ = Seen::Element;
    // The whole line is copied whatever the depth; out then moves past the line feed and the
    // spaces wanted, and the tag overwrites the rest.
    std::memcpy(out, kLine.data(), kLine.size());
    out += spaces + 1;
  }
  std::memcpy(out, slot.tags.data(), 32);
  return out + slot.openSize;
}

// Needs 32 bytes of room at out, although the cursor moves by the tag's real size alone.
void CoreXmlStreamWriter::closeKnownTextElement(const NameSlot& slot, char* out) {
  std::memcpy(out, slot.tags.data() + slot.openSize, 32);
  cursor_ = out + slot.closeSize;
  drainIfFull();
}

// Writes an element that holds nothing but text, without putting it on the stack. An element must
// be open already: unlike openTag, it neither looks for a second root nor sets rootStarted_.
void CoreXmlStreamWriter::writeTextElement(const model::QualifiedName& name, std::u16string_view text) {
  const RecordSlot* record = knownRecord(name);
  const std::size_t spaces = 2 * open_;
  if (record && record->slot->shortTags && spaces < kLine.size()) [[likely]] {
    // A name seen before, its tags short: the line break, the tags and a plain text copied
    // through one pointer into room made once.
    const NameSlot& slot = *record->slot;
    const std::size_t n = text.size();
    char* out = openKnownTextElement(slot, spaces, n);
    const char16_t* in = text.data();
    const std::size_t plain = copyPlain(in, n, out, kTextClasses);
    if (plain == n) [[likely]] {
      out += n;
    } else {
      // The text is written again from its start, over the plain part copied so far, so that a '>'
      // still sees the character before it. Escaping may grow the buffer, hence out is taken from
      // cursor_ afterwards.
      cursor_ = out;
      escapeTextAgain(text);
      if (static_cast<std::size_t>(limit_ - cursor_) < 32) grow(32);
      out = cursor_;
    }
    closeKnownTextElement(slot, out);
    return;
  }
  // Start, text and end as the three calls write them: the element's line break, then its name
  // checked (a failure names the place after the break).
  if (options_.indent) {
    lastSeen_ = Seen::Element;
    writeIndentation(open_);
  }
  const NameSlot& slot = checkedElementName(name);
  closeTag();
  anythingWritten_ = true;
  const std::string_view tags(slot.tags.data(), slot.openSize + slot.closeSize);
  put(tags.substr(0, slot.openSize));
  escapeText(text);
  put(tags.substr(slot.openSize));
  drainIfFull();
}

// The text must be ASCII that needs no escaping, as it is copied unchecked here, and no longer
// than the 48 units of the slower way below.
void CoreXmlStreamWriter::writeTextElement(const model::QualifiedName& name, std::string_view plainAscii) {
  const RecordSlot* record = knownRecord(name);
  const std::size_t spaces = 2 * open_;
  const std::size_t n = plainAscii.size();
  if (record && record->slot->shortTags && spaces < kLine.size()) [[likely]] {
    char* out = openKnownTextElement(*record->slot, spaces, n);
    copyShort(out, plainAscii.data(), n);
    closeKnownTextElement(*record->slot, out + n);
    return;
  }
  char16_t units[48];
  for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(plainAscii[i]);
  writeTextElement(name, std::u16string_view(units, n));
}

// Works in two passes: the first finds the slot of every name and adds up the room, the second
// writes. Each return of false lies in the first pass, so the caller can start over by another way
// with the output unchanged.
bool CoreXmlStreamWriter::writeTextsElement(const model::QualifiedName& name, std::span<const TextElement> texts) {
  const std::size_t n = texts.size();
  if (n == 0 || n > kMostTextElements || open_ == 0) return false;
  const RecordSlot* record = knownRecord(name);
  if (!record || !record->slot->shortTags) return false;
  const bool indent = options_.indent;
  // The element's line and its members' (two spaces more) are copies of the fixed line.
  const std::size_t spaces = 2 * open_;
  // A member's line is a line feed and spaces + 2 spaces, which must fit in kLine.
  if (indent && spaces + 2 >= kLine.size()) return false;
  // The members' slots: those of the last call where its names stand again at their places and no
  // record changed since (a record kept keeps its name, so its identity names no other), else found.
  const bool recent = recordsVersion_ == textsVersion_;
  if (!recent) {
    for (LastText& last : lastTexts_) last.identity = nullptr;
  }
  // A line, the start tag and the end tag as fixed-size copies, for each element.
  constexpr std::size_t kElementRoom = kLine.size() + 64;
  // The two extra shares are for the element around the members: one for its start, one for the
  // line and tag at its end.
  std::size_t room = 2 * kElementRoom;
  for (std::size_t i = 0; i < n; ++i) {
    const void* identity = texts[i].name->identity();
    if (!recent || lastTexts_[i].identity != identity) [[unlikely]] {
      const RecordSlot* known = knownRecord(*texts[i].name);
      if (!known || !known->slot->shortTags) {
        // A version that does not match makes the next call clear the remembered slots instead of
        // trusting a half-renewed list.
        textsVersion_ = recordsVersion_ - 1;
        return false;
      }
      lastTexts_[i] = {identity, known->slot};
    }
    room += kElementRoom + texts[i].size;
  }
  textsVersion_ = recordsVersion_;
  const NameSlot& outer = *record->slot;
  closeTag();
  anythingWritten_ = true;
  if (static_cast<std::size_t>(limit_ - cursor_) < room) [[unlikely]] grow(room);
  // Each element at out: its line (Line bytes copied), its tags and its text.
  const auto elements = [&]<std::size_t Line>(char* out) __attribute__((always_inline)) {
    if (indent) {
      std::memcpy(out, kLine.data(), Line);
      out += spaces + 1;
    }
    std::memcpy(out, outer.tags.data(), 32);
    out += outer.openSize;
    for (std::size_t i = 0; i < n; ++i) {
      const TextElement& text = texts[i];
      const NameSlot& slot = *lastTexts_[i].slot;
      // What is left covers the members after this one and the two extra shares. After an escaped
      // text those shares also hold this member's end tag, so room is the amount to ask for again.
      room -= kElementRoom + text.size;
      if (indent) {
        std::memcpy(out, kLine.data(), Line);
        out += spaces + 3;
      }
      std::memcpy(out, slot.tags.data(), 32);
      out += slot.openSize;
      // An ASCII text is taken as plain and copied without a look at its characters.
      if (text.ascii) {
        copyShort(out, text.ascii, text.size);
        out += text.size;
      } else if (copyPlain(text.units, text.size, out, kTextClasses) == text.size) [[likely]] {
        out += text.size;
      } else {
        // Escaped on the full path, which takes the room it needs; then room for the rest again.
        cursor_ = out;
        escapeTextAgain(std::u16string_view(text.units, text.size));
        if (static_cast<std::size_t>(limit_ - cursor_) < room) grow(room);
        out = cursor_;
      }
      std::memcpy(out, slot.tags.data() + slot.openSize, 32);
      out += slot.closeSize;
    }
    if (indent) {
      lastSeen_ = Seen::Element;
      std::memcpy(out, kLine.data(), Line);
      out += spaces + 1;
    }
    std::memcpy(out, outer.tags.data() + outer.openSize, 32);
    cursor_ = out + outer.closeSize;
  };
  // (Sixteen bytes hold the lines of the first levels.)
  if (spaces + 3 <= 16) [[likely]] {
    // With six elements open a member's line takes 2 * 6 + 3 = 15 bytes; with seven it takes 17
    // and needs the full copy.
    elements.template operator()<16>(cursor_);
  } else {
    elements.template operator()<kLine.size()>(cursor_);
  }
  drainIfFull();
  return true;
}

// writeEndDocument calls endTag directly, so elements it has to end get no line break of their
// own.
void CoreXmlStreamWriter::writeEndElement() {
  indentEnd();
  endTag();
}

// Without a slot, the element's name has lost its slot to another name while it was open, and
// written holds the copy keepName made.
void CoreXmlStreamWriter::putEndTag(const NameSlot* slot, std::string_view written) {
  if (!slot) {
    put("</");
    put(written);
    put('>');
  } else if (slot->shortTags) {
    // The end tag stands after the start tag in the slot's tags, zeros after it up to 32 bytes.
    if (static_cast<std::size_t>(limit_ - cursor_) < 32) [[unlikely]] grow(32);
    std::memcpy(cursor_, slot->tags.data() + slot->openSize, 32);
    cursor_ += slot->closeSize;
  } else {
    put(std::string_view(slot->tags.data() + slot->openSize, slot->closeSize));
  }
}

// Ends the innermost open element and gives up its hold on the name slot.
void CoreXmlStreamWriter::endTag() {
  // An empty element is complete in itself, so the end asked for is that of the element around it.
  if (openTag_ == OpenTag::Empty) closeTag();
  if (open_ == 0) fail("There is no open element to end");
  OpenElement& element = elements_[open_ - 1];
  const NameSlot* slot = std::exchange(element.slot, nullptr);
  if (slot) --const_cast<NameSlot*>(slot)->open;
  // The tag is still open, so the element has no content: "<a" becomes "<a/>" with autoEmpty,
  // "<a></a>" without.
  if (openTag_ == OpenTag::Start) {
    if (options_.autoEmpty) {
      put("/>");
    } else {
      put('>');
      putEndTag(slot, element.written);
    }
    openTag_ = OpenTag::None;
    tagAttributeCount_ = 0;
    tagPrefixes_.clear();
  } else {
    putEndTag(slot, element.written);
  }
  if (--open_ == 0) rootEnded_ = true;
  drainIfFull();
}

// Makes every check on the name before the first byte is put. The record is filled early but
// counts from the increment of tagAttributeCount_ on, so a refused attribute is not seen by later
// comparisons.
void CoreXmlStreamWriter::attribute(std::u16string_view prefix, std::u16string_view uri, std::u16string_view localName,
                                    std::u16string_view value) {
  if (openTag_ == OpenTag::None) fail("Attribute `" + utf8(localName) + "` stands outside a start tag");
  // A plain name checked before (as an element's or an attribute's: the rules are the same).
  const NameSlot* known = prefix.empty() ? cachedName({}, localName) : nullptr;
  if (!known && (prefix.empty() ? !isQName(localName) : !isNCName(localName))) {
    fail("Invalid attribute name `" + utf8(localName) + "`");
  }
  if (!prefix.empty() && !isNCName(prefix)) {
    fail("Invalid namespace prefix `" + utf8(prefix) + "` of attribute `" + utf8(localName) + "`");
  }
  // The attribute's record takes the room of an earlier tag's where there is one.
  if (tagAttributeCount_ == tagAttributes_.size()) tagAttributes_.emplace_back();
  TagAttribute& own = tagAttributes_[tagAttributeCount_];
  if (prefix.empty()) {
    own.written.assign(localName);
  } else {
    own.written.assign(prefix);
    own.written.push_back(u':');
    own.written.append(localName);
  }
  const std::u16string_view written = own.written;
  for (std::size_t i = 0; i < tagAttributeCount_; ++i) {
    const TagAttribute& other = tagAttributes_[i];
    // Two prefixes bound to one URI make the same attribute: a:id and b:id clash although they are
    // written differently.
    if (other.written == written || (!uri.empty() && other.uri == uri && other.localName == localName)) {
      fail("Attribute `" + utf8(written) + "` is written twice on one element");
    }
  }
  if (!known) {
    for (char16_t c : written) {
      if (c > maxChar_) fail("The attribute name `" + utf8(written) + "` cannot be written in the output's charset");
    }
    // Keeping the name lets the next attribute of that name take the fast way in writeAttribute.
    // Prefixed names are not kept and are checked each time.
    if (prefix.empty()) known = &keepName({}, localName);
  }
  // The local name counts only beside a URI.
  if (uri.empty()) {
    own.uri.clear();
  } else {
    own.uri.assign(uri);
    own.localName.assign(localName);
  }
  ++tagAttributeCount_;
  put(' ');
  if (known) {
    put(known->written);
  } else {
    putText(written);
  }
  put("=\"");
  escapeAttribute(value);
  put('"');
  drainIfFull();
}

void CoreXmlStreamWriter::writeAttribute(std::u16string_view localName, std::u16string_view value) {
  // A name checked before, not yet on this tag: its record, then the text through one pointer.
  const NameSlot* known = openTag_ != OpenTag::None ? cachedName({}, localName) : nullptr;
  if (!known) return attribute({}, {}, localName, value);
  for (std::size_t i = 0; i < tagAttributeCount_; ++i) {
    // A name that stands on the tag already goes to the full path, which reports it.
    if (tagAttributes_[i].written == localName) return attribute({}, {}, localName, value);
  }
  if (tagAttributeCount_ == tagAttributes_.size()) tagAttributes_.emplace_back();
  TagAttribute& own = tagAttributes_[tagAttributeCount_++];
  own.written.assign(localName);
  own.uri.clear();
  const std::size_t length = known->written.size();
  const std::size_t n = value.size();
  // The 4 are the space, the equals sign and two quotes: id with the value x7 takes 2 + 2 + 4 = 8
  // bytes. The 32 are spare for the fixed-size copy of the name, which writes past its end.
  const std::size_t need = length + n + 4 + 32;
  if (static_cast<std::size_t>(limit_ - cursor_) < need) [[unlikely]] grow(need);
  char* out = cursor_;
  *out++ = ' ';
  if (known->shortTags) {
    // The name as its start tag holds it, 32 bytes copied.
    std::memcpy(out, known->tags.data() + 1, 32);
  } else {
    std::memcpy(out, known->written.data(), length);
  }
  out += length;
  *out++ = '=';
  *out++ = '"';
  const char16_t* in = value.data();
  const std::size_t plain = copyPlain(in, n, out, kAttributeClasses);
  if (plain == n) [[likely]] {
    out[n] = '"';
    cursor_ = out + n + 1;
  } else {
    // The cursor stands after the opening quote, and the value is escaped from its beginning over
    // what was copied.
    cursor_ = out;
    escapeAttributeAgain(value);
    put('"');
  }
  drainIfFull();
}

void CoreXmlStreamWriter::writeAttribute(std::u16string_view prefix, std::u16string_view uri,
                                         std::u16string_view localName, std::u16string_view value) {
  attribute(prefix, uri, localName, value);
}

// An empty prefix stands for the default namespace, which may be bound to the empty URI; that
// takes it back for the element. The prefix has to fit the charset, while the URI is escaped like
// an attribute value.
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
  for (char16_t c : prefix) {
    if (c > maxChar_) fail("The namespace prefix `" + utf8(prefix) + "` cannot be written in the output's charset");
  }
  // Prefixes are remembered for one tag and cleared when it closes, so a nested element may
  // declare the same one again.
  tagPrefixes_.emplace_back(prefix);
  put(prefix.empty() ? " xmlns" : " xmlns:");
  putText(prefix);
  put("=\"");
  escapeAttribute(uri);
  put('"');
  drainIfFull();
}

void CoreXmlStreamWriter::writeNamespace(std::u16string_view prefix, std::u16string_view uri) {
  declaration(prefix, uri);
}

void CoreXmlStreamWriter::writeDefaultNamespace(std::u16string_view uri) { declaration({}, uri); }

// Copies the text, stopping at marked characters and at those beyond ASCII. escapeSpecial gets the
// character and its index and returns true when it has written it; what it declines is checked,
// then written as a reference or as UTF-8. where ends the failure message.
template <class Special>
void CoreXmlStreamWriter::escape(std::u16string_view text, const std::array<std::uint8_t, 128>& special,
                                 const char* where, Special&& escapeSpecial) {
  for (std::size_t i = 0; i < text.size();) {
    // A run of characters that go as they are, copied as they are checked.
    if (static_cast<std::size_t>(limit_ - cursor_) < text.size() - i) grow(text.size() - i);
    char* out = cursor_;
    while (i < text.size() && text[i] < 0x80 && !special[text[i]]) *out++ = static_cast<char>(text[i++]);
    // Has to be set before anything is put, since the calls below write at cursor_.
    cursor_ = out;
    if (i == text.size()) break;
    const std::size_t at = i;
    const char32_t c = codePointAt(text, i);
    // Asked first: a character it declines, such as a control marked in the table, goes on to the
    // check and fails there.
    if (escapeSpecial(c, at)) continue;
    if (!isXmlChar(c)) fail("The character " + codeOf(c) + " is not allowed in XML, " + where);
    // In ASCII output 0xE9 is written as "&#xe9;", in Latin-1 as the character itself.
    if (c > maxChar_) {
      putReference(c);
    } else {
      putCodePoint(c);
    }
  }
}

// An XML parser turns a raw carriage return into a line feed, or a space in an attribute; the
// reference survives.
void CoreXmlStreamWriter::putCarriageReturn() {
  if (options_.escapeCR) {
    put("&#xd;");
  } else {
    put('\r');
  }
}

// The table in the class serves the fast copies, the one here the escaping. If they differed, a
// fast copy could let a character pass that has to be escaped.
static_assert(CoreXmlStreamWriter::kAttributeClasses == kClasses.attribute);

// Tab and line feed become references because a parser would read the raw characters in an
// attribute as spaces. '>' and the apostrophe go as they are, as values stand in double quotes.
void CoreXmlStreamWriter::escapeAttributeAgain(std::u16string_view value) {
  escape(value, kClasses.attribute, "in an attribute value", [this](char32_t c, std::size_t) {
    switch (c) {
      case '&': put("&amp;"); return true;
      case '<': put("&lt;"); return true;
      case '"': put("&quot;"); return true;
      case '\t': put("&#x9;"); return true;
      case '\n': put("&#xa;"); return true;
      case '\r': putCarriageReturn(); return true;
      default: return false;
    }
  });
}

static_assert(CoreXmlStreamWriter::kTextClasses == kClasses.text);

// Chooses between two sets of rules: with escapeGT every '>' and both quotes are escaped, without
// it a '>' is escaped where "]]>" could arise.
void CoreXmlStreamWriter::escapeTextAgain(std::u16string_view text) {
  if (options_.escapeGT) {
    escape(text, kClasses.text, "in character data", [this](char32_t c, std::size_t) {
      switch (c) {
        case '"': put("&quot;"); return true;
        case '&': put("&amp;"); return true;
        case '\'': put("&apos;"); return true;
        case '<': put("&lt;"); return true;
        case '>': put("&gt;"); return true;
        case '\r': put('\r'); return true;
        default: return false;
      }
    });
    return;
  }
  escape(text, kClasses.text, "in character data", [this, text](char32_t c, std::size_t at) {
    switch (c) {
      case '&': put("&amp;"); return true;
      case '<': put("&lt;"); return true;
      case '>':
        // Text may not hold "]]>": escaped after "]", and first, where the one before is not seen.
        if (at == 0 || text[at - 1] == u']') {
          // "]]>" becomes "]]&gt;" and "a > b" stays. At the start of a text the earlier call may
          // have ended in "]]", so the character is escaped there too.
          put("&gt;");
        } else {
          put('>');
        }
        return true;
      case '\r': putCarriageReturn(); return true;
      // The table marks the quotes for escapeGT; in this mode they are put unchanged.
      case '"':
      case '\'': put(static_cast<char>(c)); return true;
      default: return false;
    }
  });
}

// Marks the text as data of the document. The writer's own line breaks call characters directly
// and leave lastSeen_ alone.
void CoreXmlStreamWriter::writeCharacters(std::u16string_view text) {
  lastSeen_ = Seen::Data;
  characters(text);
}

// Outside the root element white space passes and anything else fails. An empty text still ends
// the open start tag, so the element can no longer be written as a single empty one.
void CoreXmlStreamWriter::characters(std::u16string_view text) {
  if (open_ == 0 && openTag_ != OpenTag::Start) {
    for (char16_t c : text) {
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') fail("Text stands outside the root element");
    }
  }
  beforeContent();
  escapeText(text);
  drainIfFull();
}

// Nothing can be escaped inside a section, so a character that XML forbids or the charset lacks is
// a failure.
void CoreXmlStreamWriter::writeCharSequenceAsCData(const model::CharSequence& text) {
  lastSeen_ = Seen::Data;
  if (open_ == 0 && openTag_ != OpenTag::Start) fail("A CDATA section stands outside the root element");
  beforeContent();
  put("<![CDATA[");
  // The last two characters put, across the chunks: every "]]>" is split into two sections.
  char32_t previous = 0, beforePrevious = 0;
  text.foreach([&](std::u16string_view chunk) {
    for (std::size_t i = 0; i < chunk.size();) {
      const char32_t c = codePointAt(chunk, i);
      if (!isXmlChar(c)) fail("The character " + codeOf(c) + " is not allowed in XML, in a CDATA section");
      if (c > maxChar_) fail("The character " + codeOf(c) + " of a CDATA section cannot be written in the output's charset");
      // "a]]>b" is written as "<![CDATA[a]]]]><![CDATA[>b]]>": the first section ends after the
      // two brackets and the second begins with '>'.
      if (c == '>' && previous == ']' && beforePrevious == ']') put("]]><![CDATA[");
      putCodePoint(c);
      beforePrevious = previous;
      previous = c;
    }
    drainIfFull();
  });
  put("]]>");
  drainIfFull();
}

// Ends what is still open. closeTag is needed for an empty root element, which is not on the stack
// and would otherwise lack its "/>". A document without a root fails before the flush.
void CoreXmlStreamWriter::writeEndDocument() {
  closeTag();
  while (open_ > 0) endTag();
  if (!rootStarted_) fail("The document has no root element");
  flush();
}

// The buffer is emptied first, then the stream behind it is flushed, the converting writer where
// there is one.
void CoreXmlStreamWriter::flush() {
  drain();
  if (encoded_) {
    encoded_->flush();
  } else {
    out_->flush();
  }
}

// Does not end open elements; that is the work of writeEndDocument, to be called before.
void CoreXmlStreamWriter::close() {
  flush();
  if (encoded_) {
    encoded_->close();
  } else {
    out_->close();
  }
}

}  // namespace corvane::module
