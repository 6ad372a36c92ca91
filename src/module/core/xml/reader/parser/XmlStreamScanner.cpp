#include "module/core/xml/reader/parser/XmlStreamScanner.h"

#include <algorithm>
#include <cstring>

#include "core/io/InputStream.h"
#include "core/util/ByteCounts.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "module/core/xml/reader/XmlScanTables.h"
#include "module/core/xml/utils/XmlEscapeUtils.h"

namespace corvane::module {

namespace {

using namespace xmlscan;

// Line ends as the parser gives them in character data: CR LF and a lone CR become LF.
void normaliseLines(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out += raw[i];
    }
  }
}

}  // namespace

XmlStreamScanner::XmlStreamScanner(core::InputStream& input, std::int64_t attributeSizeLimit, bool ascii,
                                   std::size_t chunkSize)
    : Core(ascii ? Charset::Ascii : Charset::Utf8, attributeSizeLimit), input_(input), chunkSize_(chunkSize) {
  buf_.resize(2 * chunkSize_);
  scope_.push_back({nullptr, nullptr});
  scope_.push_back({intern("xml"), intern(kXmlNamespace)});
}

XmlStreamScanner::~XmlStreamScanner() = default;

std::span<const std::uint8_t> XmlStreamScanner::relayRest() const noexcept {
  return {reinterpret_cast<const std::uint8_t*>(buf_.data()) + construct_, size_ - construct_};
}

const char* XmlStreamScanner::internShortNew(std::uint64_t word, std::size_t length, ShortName& slot) {
  char bytes[8];
  std::memcpy(bytes, &word, 8);
  const char* text = intern(std::string_view(bytes, length));
  slot = ShortName{word, length, text};
  return text;
}

const char* XmlStreamScanner::internNew(std::string_view text, Recent& recent) {
  auto found = names_.find(text);
  if (found == names_.end()) found = names_.emplace(text).first;
  recent = {found->c_str(), found->size()};
  return found->c_str();
}

std::optional<std::string_view> XmlStreamScanner::namespaceUri(std::string_view prefix) const {
  const Binding* bound = lookup(prefix);
  if (!bound || !bound->uri) return std::nullopt;
  return std::string_view(bound->uri);
}

const XmlStreamScanner::Binding* XmlStreamScanner::lookupPrefix(std::string_view prefix) const {
  for (std::size_t i = scope_.size(); i-- > 0;) {
    const char* bound = scope_[i].prefix;
    if (bound && std::string_view(bound) == prefix) return &scope_[i];
  }
  return nullptr;
}

bool XmlStreamScanner::closesWithin(std::size_t limit) const noexcept {
  if (!started_ || rootDone_) return false;
  const char* b = buf_.data() + p_;
  const char* const end = buf_.data() + std::min(size_, p_ + limit);
  int depth = pendingEnd_ ? 1 : 2;  // the element, and its child whose tag was the last event
  while (b < end) {
    const char* lt = static_cast<const char*>(std::memchr(b, '<', static_cast<std::size_t>(end - b)));
    if (!lt || end - lt < 3) return false;
    const char c = lt[1];
    if (c == '/') {
      if (--depth == 0) return true;
      b = lt + 2;
      continue;
    }
    if (c == '!' || c == '?') {
      const std::string_view close = c == '?' ? "?>" : lt[2] == '-' ? "-->" : "]]>";
      const std::string_view rest(lt + 2, static_cast<std::size_t>(end - lt - 2));
      const std::size_t at = rest.find(close);
      if (at == std::string_view::npos) return false;
      b = rest.data() + at + close.size();
      continue;
    }
    const char* q = lt + 1;
    while (q < end && *q != '>') {
      if (*q == '"' || *q == '\'') {
        q = static_cast<const char*>(std::memchr(q + 1, *q, static_cast<std::size_t>(end - q - 1)));
        if (!q) return false;
      }
      ++q;
    }
    if (q >= end) return false;
    if (q[-1] != '/') ++depth;
    b = q + 1;
  }
  return false;
}

void XmlStreamScanner::guessLeaf(std::size_t tagName, std::size_t length, std::uint64_t word) noexcept {
  LeafGuess& guess = guesses_[leafIndex_];
  const char* name = buf_.data() + tagName;
  guess.open[0] = '<';
  std::memcpy(guess.open + 1, name, length);
  guess.open[1 + length] = '>';
  guess.close[0] = '<';
  guess.close[1] = '/';
  std::memcpy(guess.close + 2, name, length);
  guess.close[2 + length] = '>';
  guess.openLength = length + 2;
  guess.closeLength = length + 3;
  guess.openMask = (std::uint32_t{1} << guess.openLength) - 1;
  guess.closeMask = (std::uint32_t{1} << guess.closeLength) - 1;
  guess.word = word;
  guess.length = length;
}

void XmlStreamScanner::mark(std::size_t limit) {
  marked_ = true;
  leafIndex_ = 0;
  markLimit_ = limit;
  mark_ = Mark{p_, construct_, eventEnd_, depth_, placed_, kept_, scope_.size(), counted_, line_, chars_, pendingEnd_};
  // The bindings past the two fixed ones (none, most often: no declarations).
  if (scope_.size() > kFixedScopes) {
    markScope_.assign(scope_.begin() + kFixedScopes, scope_.end());
  } else {
    markScope_.clear();
  }
  // The innermost open element is kept once a sibling is about to take its slot (opened).
  markOpenKept_ = false;
}

void XmlStreamScanner::rewind() {
  // Under the mark nothing was dropped from the buffer and the elements around the innermost one
  // stayed open: only its slot (taken by its siblings), the scopes and the counts changed.
  marked_ = false;
  p_ = mark_.p;
  construct_ = mark_.construct;
  eventEnd_ = mark_.eventEnd;
  depth_ = mark_.depth;
  if (depth_ > 0 && markOpenKept_) open_[depth_ - 1] = markOpen_;
  placed_ = mark_.placed;
  kept_ = mark_.kept;
  scope_.resize(kFixedScopes);
  scope_.insert(scope_.end(), markScope_.begin(), markScope_.end());
  counted_ = mark_.counted;
  line_ = mark_.line;
  chars_ = mark_.chars;
  pendingEnd_ = mark_.pendingEnd;
}

// Reading and counting

void XmlStreamScanner::refill() {
  if (started_ && construct_ > 0) {
    countTo(construct_);
    keepOpenTags();
    std::memmove(buf_.data(), buf_.data() + construct_, size_ - construct_);
    size_ -= construct_;
    base_ += static_cast<std::int64_t>(construct_);
    counted_ -= construct_;
    p_ -= std::min(p_, construct_);
    construct_ = 0;
  }
  if (size_ + chunkSize_ > buf_.size()) buf_.resize(std::max(buf_.size() * 2, size_ + chunkSize_));
  for (;;) {
    const std::int64_t n = input_.read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf_.data()) + size_,
                                                               std::min(buf_.size() - size_, chunkSize_)));
    if (n < 0) {
      eof_ = true;
      return;
    }
    if (n > 0) {
      size_ += static_cast<std::size_t>(n);
      timeLimit_.count(n);
      return;
    }
  }
}

void XmlStreamScanner::readOnForConstruct() {
  // What ends the construct, or a part of it: "<" a text, ">" any markup (the prologue's constructs
  // and the root's start tag among them), the longer ends where the construct's start tells them.
  std::string_view end = ">";
  if (started_) {
    const std::string_view head(buf_.data() + construct_, std::min<std::size_t>(size_ - construct_, 9));
    if (head.empty() || head[0] != '<') {
      end = "<";
    } else if (head.starts_with("<!--")) {
      end = "-->";
    } else if (head.starts_with("<![CDATA[")) {
      end = "]]>";
    } else if (head.starts_with("<?")) {
      end = "?>";
    }
  }
  // The bytes the scan again reads: from the construct, or the whole prologue (read from the start).
  const std::size_t first = started_ ? construct_ : 0;
  const std::size_t scanned = size_ - first;
  // The same construct again: its end was not where the bytes read could end it (a ">" in an
  // attribute's value, a prologue of many constructs). It is read on until its bytes held have at
  // least doubled, so each scan again costs no more than the bytes read since the last one.
  const std::int64_t start = base_ + static_cast<std::int64_t>(first);
  const std::size_t least = start == readOnFrom_ ? 2 * scanned : 0;
  readOnFrom_ = start;
  // Its end is looked for from where the scan stopped, each byte read since once.
  std::size_t from = p_ - first;
  // (The scan again counts the bytes it scans again.)
  timeLimit_.count(static_cast<std::int64_t>(scanned));
  for (;;) {
    refill();
    if (eof_) return;
    const std::size_t base = started_ ? construct_ : 0;
    const std::size_t held = size_ - base;
    if (held < least) continue;
    if (memmem(buf_.data() + base + from, held - from, end.data(), end.size())) return;
    from = held - std::min(held, end.size() - 1);
  }
}

bool XmlStreamScanner::topUp(std::size_t want) {
  // (Not with small reads, which are asked for to hold little: a read more would double it.)
  if (eof_ || marked_ || !markable() || size_ - p_ >= want || chunkSize_ < 4 * want) return false;
  const std::size_t held = size_;
  const std::size_t dropped = construct_;
  refill();
  eventEnd_ -= std::min(eventEnd_, dropped);
  return size_ + dropped > held;
}

void XmlStreamScanner::countTo(std::size_t index) {
  // The open start tags get their places as the count passes them.
  for (; placed_ < depth_ && open_[placed_].at <= index; ++placed_) {
    Open& open = open_[placed_];
    countBytes(open.at);
    open.line = line_;
    open.column = chars_ + 1;
  }
  countBytes(index);
}


void XmlStreamScanner::countBytes(std::size_t index) {
  if (index <= counted_) return;
  core::advancePlace(buf_.data() + counted_, index - counted_, line_, chars_);
  counted_ = index;
}

std::int32_t XmlStreamScanner::line() {
  countTo(eventEnd_);
  return static_cast<std::int32_t>(line_);
}

std::int32_t XmlStreamScanner::column() {
  countTo(eventEnd_);
  return static_cast<std::int32_t>(chars_ + 1);
}

// Events

XmlStreamScanner::Step XmlStreamScanner::next() {
  if (marked_ && p_ - mark_.p > markLimit_) {
    rewind();
    return Step::Abandon;
  }
  for (;;) {
    if (!started_) p_ = 0;
    construct_ = p_;
    timeLimit_.count(8);
    try {
      const Step step = scan();
      eventEnd_ = p_;
      delivered_ = true;
      return step;
    } catch (const More&) {
      if (marked_) {
        rewind();
        return Step::Abandon;
      }
      readOnForConstruct();
      p_ = construct_;
    } catch (const Leave&) {
      if (marked_) {
        rewind();
        return Step::Abandon;
      }
      buildRelay();
      return Step::Relay;
    }
  }
}

XmlStreamScanner::Step XmlStreamScanner::scan() {
  if (pendingEnd_) {
    pendingEnd_ = false;
    if (depth_ == 1) {
      countTo(construct_);  // the root's place and text, while it is open
      keepOpenTags();
    }
    --depth_;
    scope_.resize(open_[depth_].scope);
    if (depth_ == 0) {
      rootDone_ = true;
      rootEmpty_ = true;
      root_ = open_[0];
    }
    return Step::EndElement;
  }
  if (ended_) return Step::EndDocument;
  if (!started_) {
    prologue();
    construct_ = p_;
    startTag();
    started_ = true;
    return Step::StartElement;
  }
  if (rootDone_) {
    epilogue();
    ended_ = true;
    return Step::EndDocument;
  }
  for (;;) {
    construct_ = p_;
    if (!need(1)) throw Leave{};
    if (buf_[p_] != '<') {
      textRun();
      return Step::Text;
    }
    std::size_t body = 0;
    switch (markup(body)) {
      case Markup::EndTag:
        endTag();
        return Step::EndElement;
      case Markup::StartTag:
        startTag();
        return Step::StartElement;
      case Markup::Cdata:
        cdataSection(body);
        return Step::Text;
      case Markup::Skipped:
        break;
    }
  }
}

std::string_view XmlStreamScanner::attributeValue(const RawAttribute& a, std::string& store) {
  const std::string_view raw(buf_.data() + a.value, a.valueEnd - a.value);
  if (a.plain) return raw;
  store.clear();
  XmlEscapeUtils::unescapeXml(raw, store, XmlEscapeUtils::Lines::Attribute, &timeLimit_);
  return store;
}

void XmlStreamScanner::textRun() {
  const std::size_t start = p_;
  const bool plain = Core::textRun();
  const std::string_view raw(buf_.data() + start, p_ - start);
  cdata_ = false;
  if (plain) {
    text_ = raw;
  } else {
    textStore_.clear();
    XmlEscapeUtils::unescapeXml(raw, textStore_, XmlEscapeUtils::Lines::Text, &timeLimit_);
    text_ = textStore_;
  }
}

void XmlStreamScanner::cdataSection(std::size_t body) {
  const std::string_view raw(buf_.data() + body, p_ - 3 - body);
  cdata_ = true;
  if (raw.find('\r') == std::string_view::npos) {
    text_ = raw;
  } else {
    normaliseLines(raw, textStore_);
    text_ = textStore_;
  }
}

[[gnu::always_inline]] inline void XmlStreamScanner::opened(std::size_t tagName, std::size_t nameEnd, std::size_t scope, bool empty) {
  if (open_.size() <= depth_) open_.emplace_back();
  if (marked_ && depth_ + 1 == mark_.depth && !markOpenKept_) {
    markOpen_ = open_[depth_];
    markOpenKept_ = true;
  }
  Open& open = open_[depth_++];
  open.scope = scope;
  open.nameLength = nameEnd - tagName;
  open.word = open.nameLength <= 8 && tagName + 8 <= buf_.size() ? wordOf(buf_.data() + tagName, open.nameLength) : 0;
  // Its line and column are counted only when asked for, or before its bytes are dropped.
  open.at = construct_;
  placed_ = std::min(placed_, depth_ - 1);
  open.length = p_ - construct_;
  kept_ = std::min(kept_, depth_ - 1);
  if (empty) pendingEnd_ = true;
}

void XmlStreamScanner::startTag() {
  if (!repeatBytes_.empty() && repeatedTag(p_)) return;
  const std::size_t tagName = ++p_;
  std::size_t colon;
  name(colon);
  const std::size_t nameEnd = p_;
  if (colon == std::string_view::npos && p_ < size_ && buf_[p_] == '>') {
    // A tag of a name alone (a record's field): no attribute, no declaration, the default binding.
    ++p_;
    if (depth_ >= kParserDepth) throw Leave{};
    const std::size_t length = nameEnd - tagName;
    const char* local = length <= 8 && tagName + 8 <= buf_.size()
                            ? internShort(wordOf(buf_.data() + tagName, length), length)
                            : intern(std::string_view(buf_.data() + tagName, length));
    tag_.name = XmlName{local, nullptr, lookup({})->uri};
    tag_.attributes = {};
    tag_.namespaces = {};
    opened(tagName, nameEnd, scope_.size(), false);
    return;
  }
  const bool empty = attributes();
  if (depth_ >= kParserDepth) throw Leave{};

  // Everything below only reads what the tag holds: the scope changes come last.
  const std::size_t scope = scope_.size();
  declared_.clear();
  if (values_.size() < attributes_.size()) values_.resize(attributes_.size());
  try {
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
      const RawAttribute& a = attributes_[i];
      if (!a.declaration) continue;
      const bool isPrefix = a.colon != std::string_view::npos;
      const std::string_view uri = attributeValue(a, values_[i]);
      const std::string_view prefix = isPrefix ? std::string_view(buf_.data() + a.colon + 1, a.nameEnd - a.colon - 1) : std::string_view();
      checkDeclaration(isPrefix, prefix, uri);
      const char* internedPrefix = isPrefix ? intern(prefix) : nullptr;
      const char* internedUri = intern(uri);
      scope_.push_back({internedPrefix, uri.empty() ? nullptr : internedUri});
      declared_.push_back(XmlName{nullptr, internedPrefix, internedUri});
    }
    // Each prefix declared once.
    if (!xmlscan::distinctNames<NamePair>(
            declared_.size(), [&](std::size_t i) { return NamePair{declared_[i].prefix, nullptr}; },
            [](std::size_t) { return false; }, seenNames_)) {
      throw Leave{};
    }
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : std::string_view(buf_.data() + tagName, colon - tagName);
    const std::size_t local = colon == std::string_view::npos ? tagName : colon + 1;
    const Binding* binding = lookup(prefix);
    checkElementPrefix(binding != nullptr, prefix);

    events_.clear();
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
      const RawAttribute& a = attributes_[i];
      if (a.declaration) continue;
      XmlName attrName;
      if (a.colon == std::string_view::npos) {
        attrName.local = intern(std::string_view(buf_.data() + a.name, a.nameEnd - a.name));
      } else {
        const std::string_view attrPrefix(buf_.data() + a.name, a.colon - a.name);
        const Binding* of = lookup(attrPrefix);
        checkAttributePrefix(of != nullptr, attrPrefix);
        attrName.local = intern(std::string_view(buf_.data() + a.colon + 1, a.nameEnd - a.colon - 1));
        attrName.prefix = of->prefix;
        attrName.uri = of->uri;
      }
      events_.push_back(XmlAttributeEvent{attrName, attributeValue(a, values_[i])});
    }
    // Each attribute once: by written name, and by namespace and local name (names are interned).
    if (!xmlscan::distinctAttributes<NamePair>(
            events_.size(), [&](std::size_t i) { return NamePair{events_[i].name.local, events_[i].name.prefix}; },
            [&](std::size_t i) { return NamePair{events_[i].name.local, events_[i].name.uri}; },
            [&](std::size_t i) { return events_[i].name.uri == nullptr; }, seenNames_)) {
      throw Leave{};
    }
    tag_.name = XmlName{intern(std::string_view(buf_.data() + local, nameEnd - local)),
                        colon == std::string_view::npos ? nullptr : binding->prefix, binding->uri};
  } catch (const Leave&) {
    scope_.resize(scope);
    throw;
  }
  tag_.attributes = events_;
  tag_.namespaces = declared_;
  if (events_.size() == 1 && attributes_.size() == 1 && !empty && colon == std::string_view::npos &&
      attributes_[0].colon == std::string_view::npos && attributes_[0].plain) {
    // A tag of one plain attribute, as a record's: the next one that starts with the same bytes
    // is read from its value on.
    repeatBytes_.assign(buf_.data() + construct_, attributes_[0].value - construct_);
    repeatMask_ = repeatBytes_.size() <= sizeof repeatHead_ ? (std::uint32_t{1} << repeatBytes_.size()) - 1 : 0;
    std::memcpy(repeatHead_, repeatBytes_.data(), std::min(repeatBytes_.size(), sizeof repeatHead_));
    repeatLocal_ = tag_.name.local;
    repeatAttribute_ = events_[0].name.local;
    repeatNameLength_ = nameEnd - tagName;
  }
  opened(tagName, nameEnd, scope, empty);
}

bool XmlStreamScanner::repeatedTag(std::size_t at) {
  // The bytes up to the value's quote are the last such tag's, read and checked then; what
  // follows must be a plain value, its quote and ">" (else the whole tag is read as any other).
  const std::size_t head = repeatBytes_.size();
  if (size_ - at <= head || depth_ >= kParserDepth) return false;
  if (repeatMask_ && at + 16 <= buf_.size()) {
    if (!sameTag(buf_.data() + at, repeatHead_, repeatMask_)) return false;
  } else if (!sameBytes(buf_.data() + at, repeatBytes_.data(), head)) {
    return false;
  }
  const char quote = repeatBytes_.back();
  const std::size_t value = at + head;
  std::size_t i = value;
  while (i < size_ && !(classOf(buf_[i]) & (AttrStop | Blank))) ++i;
  if (i + 1 >= size_ || buf_[i] != quote || buf_[i + 1] != '>') return false;
  if (static_cast<std::int64_t>(i - value) > attributeSizeLimit_) return false;
  const XmlAttributeEvent attribute{XmlName{repeatAttribute_, nullptr, nullptr}, std::string_view(buf_.data() + value, i - value)};
  if (events_.size() == 1) [[likely]] {
    events_[0] = attribute;  // (the last such tag's)
  } else {
    events_.clear();
    events_.push_back(attribute);
  }
  tag_.name = XmlName{repeatLocal_, nullptr, lookup({})->uri};
  tag_.attributes = events_;
  tag_.namespaces = {};
  // The tag is the construct: opened() keeps its place and bytes from there (its end tag, the relay).
  construct_ = at;
  p_ = i + 2;
  opened(at + 1, at + 1 + repeatNameLength_, scope_.size(), false);
  return true;
}


void XmlStreamScanner::endTag() {
  p_ += 2;
  const Open& open = open_[depth_ - 1];
  if (!need(open.nameLength)) throw Leave{};
  if (open.word != 0 && p_ + 8 <= buf_.size()) {
    // A short name: its bytes as one word (the tag's bytes may no longer be held).
    if (wordOf(buf_.data() + p_, open.nameLength) != open.word) throw Leave{};
  } else {
    // Taken after need(), which may move the buffer.
    const char* qname = (depth_ - 1 < kept_ ? open.raw.data() : buf_.data() + open.at) + 1;
    if (!sameBytes(buf_.data() + p_, qname, open.nameLength)) throw Leave{};
  }
  p_ += open.nameLength;
  endTagClose();
  if (scope_.size() != open.scope) scope_.resize(open.scope);
  if (depth_ == 1) {
    countTo(construct_);
    keepOpenTags();
  }
  --depth_;
  if (depth_ == 0) {
    rootDone_ = true;
    root_ = open_[0];
    rootEndLine_ = line_;
    rootEndColumn_ = chars_ + 1;
  }
}

bool XmlStreamScanner::leaf(std::string_view& text) {
  if (pendingEnd_ || depth_ < 2) return false;
  const Open& open = open_[depth_ - 1];
  if (open.word == 0) return false;
  const char* const b = buf_.data();
  std::size_t i = p_;
  while (i < size_ && !(classOf(b[i]) & (TextStop | Return))) ++i;
  // The end tag's name is compared as a word: 8 bytes after "</" are readable.
  if (i == p_ || i + 2 + open.nameLength >= size_ || i + 10 > buf_.size() || b[i] != '<' || b[i + 1] != '/') return false;
  if (wordOf(b + i + 2, open.nameLength) != open.word || b[i + 2 + open.nameLength] != '>') return false;
  text = std::string_view(b + p_, i - p_);
  cdata_ = false;
  construct_ = i;
  p_ = eventEnd_ = i + 3 + open.nameLength;
  if (scope_.size() != open.scope) scope_.resize(open.scope);
  --depth_;
  return true;
}

// The relay

void XmlStreamScanner::place(std::string& out, std::int64_t& line, std::int64_t& column, std::int64_t toLine,
                             std::int64_t toColumn) const {
  if (toLine > line) {
    out.append(static_cast<std::size_t>(toLine - line), '\n');
    line = toLine;
    column = 1;
  }
  if (toLine == line && toColumn > column) {
    out.append(static_cast<std::size_t>(toColumn - column), ' ');
    column = toColumn;
  }
}

namespace {
// The line and column after the text, from where it starts.
void advance(std::string_view text, std::int64_t& line, std::int64_t& column) {
  for (const char c : text) {
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
}
}  // namespace

void XmlStreamScanner::keepOpenTags() {
  for (; kept_ < depth_; ++kept_) {
    Open& open = open_[kept_];
    open.raw.assign(buf_.data() + open.at, open.length);
  }
}

void XmlStreamScanner::buildRelay() {
  keepOpenTags();
  relayPrefix_.clear();
  relayPadding_ = 0;
  if (!started_) {
    construct_ = 0;  // nothing handed out yet: the parser reads the whole input
    return;
  }
  countTo(construct_);
  const std::int64_t toLine = line_;
  const std::int64_t toColumn = chars_ + 1;
  std::int64_t line = 1;
  std::int64_t column = 1;
  auto put = [&](std::string_view text, std::int64_t atLine, std::int64_t atColumn) {
    place(relayPrefix_, line, column, atLine, atColumn);
    relayPrefix_ += text;
    advance(text, line, column);
  };
  if (rootDone_) {
    put(root_.raw, root_.line, root_.column);
    if (!rootEmpty_) {
      std::string end = "</";
      end.append(root_.raw, 1, root_.nameLength);
      end += '>';
      put(end, rootEndLine_, rootEndColumn_);
    }
  } else {
    for (std::size_t i = 0; i < depth_; ++i) put(open_[i].raw, open_[i].line, open_[i].column);
  }
  const std::size_t before = relayPrefix_.size();
  place(relayPrefix_, line, column, toLine, toColumn);
  if (!rootDone_) relayPadding_ = relayPrefix_.size() - before;
}

}  // namespace corvane::module
