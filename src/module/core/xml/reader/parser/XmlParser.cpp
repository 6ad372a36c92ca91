/*
 * Turns the bytes of one XML document into calls on an XmlEventHandler, with libxml2's push parser
 * doing the reading. Bytes are decoded to UTF-8 where the charset needs it and passed through
 * feedUtf8 to xmlParseChunk, whose callbacks find the parse's Session through the context, apply
 * the limits and call the handler. A failure inside a callback is recorded in the Session and
 * halts libxml2; feedUtf8 throws it once libxml2 has returned. Pieces have to be fed in order and
 * followed by finish, which tells libxml2 that the input is over. After a failure further input is
 * ignored.
 */
#include "module/core/xml/reader/parser/XmlParser.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/Utf.h"
#include "core/io/InputStream.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/reader/NestingLimit.h"

namespace corvane::module {

namespace {
// The sessions alive in the process: the external-entity loader, which libxml2 keeps process-wide
// and calls with a context of its own making, tells a parse of ours by its session.
class LiveSessions {
 public:
  void add(const void* session) {
    std::lock_guard guard(lock_);
    sessions_.insert(session);
  }
  // An address left behind would let contains() accept a pointer to a destroyed session.
  void remove(const void* session) {
    std::lock_guard guard(lock_);
    sessions_.erase(session);
  }
  // Compares the address and never reads through it, so the _private of a context opened by other
  // code can be asked about as well.
  bool contains(const void* session) {
    std::lock_guard guard(lock_);
    return sessions_.count(session) != 0;
  }

 private:
  std::mutex lock_;
  std::unordered_set<const void*> sessions_;
};

LiveSessions& liveSessions() {
  // Never deleted, so that a session destroyed late, while the process's statics are torn down,
  // still finds the set and its mutex.
  static LiveSessions* const sessions = new LiveSessions();
  return *sessions;
}
}  // namespace

// The libxml2 side of one parse. Callbacks reach it through the parser context's _private,
// which libxml2 hands on to the contexts it opens for entity contents.
struct XmlParser::Session {
  XmlParser& owner;
  XmlEventHandler& handler;
  xmlSAXHandler sax{};
  xmlParserCtxtPtr ctxt = nullptr;
  bool dtd;
  bool externalEntities;
  std::int64_t maxEntityCount;
  std::int64_t maxAttributeSize;
  std::int64_t entityExpansions = 0;
  std::int32_t open = 0;  // the elements open, nested in one another
  bool rootSeen = false;
  bool ending = false;  // the last chunk is being parsed
  // The first failure: the handler's, or a parse failure (message and place).
  std::exception_ptr handlerFailure;
  std::optional<std::string> failureMessage;
  parser::LocationRef failurePlace;
  bool tooDeep = false;  // the failure is the nesting limit's
  // Kept between tags to reuse their storage. The spans of an XmlStartTag point into these two
  // vectors, and the next start tag overwrites them.
  std::vector<XmlAttributeEvent> attributes;
  std::vector<XmlName> namespaces;

  Session(XmlParser& owner, XmlEventHandler& handler, const XmlReaderSettings& settings)
      : owner(owner),
        handler(handler),
        dtd(settings.supportDtd()),
        externalEntities(settings.externalEntities()),
        maxEntityCount(settings.maxEntityCount()),
        maxAttributeSize(settings.attributeSizeLimit()) {
    liveSessions().add(this);
  }

  ~Session() {
    liveSessions().remove(this);
    if (!ctxt) return;
    // xmlFreeParserCtxt does not free the document that the SAX2 handlers hang on the context, so
    // it is freed here first.
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }

  bool failedAlready() const noexcept { return handlerFailure || failureMessage; }

  // Ends the parse from inside a callback: the context reporting and the document's own.
  void stop(void* current) {
    // An entity's contents may be parsed in a context of their own. Halting that one alone would
    // let the document's context go on.
    if (current && current != ctxt) xmlStopParser(static_cast<xmlParserCtxtPtr>(current));
    xmlStopParser(ctxt);
  }

  // Keeps the first failure and ignores later ones. The place is read before the stop, because
  // halting can discard the input the position is computed from.
  void fail(void* current, std::string message) {
    if (failedAlready()) return;
    failureMessage = std::move(message);
    failurePlace = owner.location();
    stop(current);
  }

  // Runs a callback's work so that no exception unwinds through libxml2's C frames: it is kept for
  // failed() to rethrow, and callbacks that still come after it do nothing.
  template <class F>
  void guarded(void* current, F&& f) {
    if (failedAlready()) return;
    try {
      // Charged per callback on top of the bytes fed, so that expanded entities, which can yield
      // many callbacks from few bytes, use up the limit too.
      owner.timeLimit_.count(16);
      f();
    } catch (...) {
      handlerFailure = std::current_exception();
      stop(current);
    }
  }
};

namespace {

using Session = XmlParser::Session;

// libxml2 passes the parser context itself as ctx, since feedUtf8 gives it no user data. The
// context has to be one of ours: the cast checks nothing.
Session& sessionOf(void* ctx) { return *static_cast<Session*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

const char* chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// UTF-16 units of a UTF-8 text.
std::int64_t unitsOf(std::string_view utf8) { return static_cast<std::int64_t>(core::utf16Length(utf8)); }

void onStartElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                    const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes) {
  Session& s = sessionOf(ctx);
  s.guarded(ctx, [&] {
    // Levels as in the value read: the document's object at 0, the root element's content at 1.
    if (s.open == kMaxReadDepth) {
      const std::string name =
          prefix ? std::string(chars(prefix)) + ":" + chars(localName) : std::string(chars(localName));
      s.fail(ctx, "Unexpected element `" + name + "` at level " + std::to_string(s.open + 1) + ", expected " +
                      readDepthExpected());
      // Belongs to this very failure, because guarded() runs nothing once one is recorded. It
      // makes failed() throw XmlNestingException instead of XmlParsingException.
      s.tooDeep = true;
      return;
    }
    ++s.open;
    s.namespaces.clear();
    for (int i = 0; i < namespaceCount; ++i) {
      s.namespaces.push_back(XmlName{nullptr, chars(namespaces[2 * i]), chars(namespaces[2 * i + 1])});
    }
    s.attributes.clear();
    // The defaulted attributes come last: the DTD's defaults are never added.
    for (int i = 0; i < attributeCount - defaultedCount; ++i) {
      // Five pointers per attribute: local name, prefix, URI, first byte of the value and the byte
      // past its end. Attribute 2 thus starts at index 10. The value is not NUL-terminated, so its
      // length is the difference of the last two.
      const xmlChar** a = attributes + 5 * i;
      const std::string_view value(chars(a[3]), static_cast<std::size_t>(a[4] - a[3]));
      // UTF-8 never takes fewer bytes than UTF-16 takes units, so a value within the limit in
      // bytes needs no counting. With a limit of 4, `éééé` has 8 bytes but 4 units and passes.
      if (static_cast<std::int64_t>(value.size()) > s.maxAttributeSize && unitsOf(value) > s.maxAttributeSize) {
        s.fail(ctx, "Attribute `" + std::string(chars(a[0])) + "` is longer than the limit of " +
                        std::to_string(s.maxAttributeSize) + " characters (maxAttributeSize)");
        return;
      }
      s.attributes.push_back(XmlAttributeEvent{XmlName{chars(a[0]), chars(a[1]), chars(a[2])}, value});
    }
    s.rootSeen = true;
    s.handler.startElement(XmlStartTag{XmlName{chars(localName), chars(prefix), chars(uri)}, s.attributes, s.namespaces});
  });
}

void onEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Session& s = sessionOf(ctx);
  s.guarded(ctx, [&] {
    --s.open;
    s.handler.endElement();
  });
}

void onCharacters(void* ctx, const xmlChar* text, int length) {
  Session& s = sessionOf(ctx);
  s.guarded(ctx, [&] { s.handler.text(std::string_view(chars(text), static_cast<std::size_t>(length)), false); });
}

void onCData(void* ctx, const xmlChar* text, int length) {
  Session& s = sessionOf(ctx);
  s.guarded(ctx, [&] { s.handler.text(std::string_view(chars(text), static_cast<std::size_t>(length)), true); });
}

void onEndDocument(void* ctx) {
  Session& s = sessionOf(ctx);
  s.guarded(ctx, [&] { s.handler.endDocument(); });
}

// The text between the brackets of the internal subset, which starts at `at` (blanks before
// the bracket skipped); none when there is no subset. The subset has been read whole by then, and
// a closing bracket stands outside literals, comments and processing instructions only.
std::optional<std::string> internalSubsetAt(const xmlChar* at, const xmlChar* end) {
  // For ` [<!ENTITY a "]">]>` the scan starts after the first bracket, jumps over the quoted one
  // and returns `<!ENTITY a "]">`.
  const char* p = chars(at);
  const char* limit = chars(end);
  while (p < limit && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  if (p >= limit || *p != '[') return std::nullopt;
  const char* start = ++p;
  auto skipPast = [&](std::string_view closing) {
    const std::string_view rest(p, static_cast<std::size_t>(limit - p));
    const std::size_t found = rest.find(closing);
    p = found == std::string_view::npos ? limit : p + found + closing.size();
  };
  while (p < limit) {
    const char c = *p;
    if (c == ']') return std::string(start, p);
    if (c == '"' || c == '\'') {
      ++p;
      skipPast(std::string_view(&c, 1));
    } else if (std::string_view(p, static_cast<std::size_t>(limit - p)).starts_with("<!--")) {
      // Skipped whole, so that a quote or bracket in the comment's text, as in `don't`, opens no
      // literal and ends no subset.
      p += 4;
      skipPast("-->");
    } else if (std::string_view(p, static_cast<std::size_t>(limit - p)).starts_with("<?")) {
      p += 2;
      skipPast("?>");
    } else {
      ++p;
    }
  }
  return std::nullopt;
}

void onInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
  Session& s = sessionOf(ctx);
  // Creates the DTD on the document, where later declarations are stored; with DTD support off
  // none is made. The handler hears of the document type in both cases.
  if (s.dtd) xmlSAX2InternalSubset(ctx, name, externalId, systemId);
  s.guarded(ctx, [&] {
    XmlDTDInfo info;
    info.rootName = core::toUtf16(name ? chars(name) : "");
    if (systemId) info.systemId = core::toUtf16(chars(systemId));
    if (externalId) info.publicId = core::toUtf16(chars(externalId));
    const xmlParserInputPtr input = static_cast<xmlParserCtxtPtr>(ctx)->input;
    if (input && input->cur && input->end) {
      if (auto subset = internalSubsetAt(input->cur, input->end)) info.internalSubset = core::toUtf16(*subset);
    }
    s.handler.docType(std::move(info));
  });
}

xmlEntityPtr onGetEntity(void* ctx, const xmlChar* name) {
  Session& s = sessionOf(ctx);
  if (!s.dtd || s.failedAlready()) return nullptr;
  xmlEntityPtr entity = xmlSAX2GetEntity(ctx, name);
  // Lookups while the DTD itself is read (redeclarations, entity values) expand nothing.
  if (!entity || static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0) return entity;
  // Incremented before the comparison: with a limit of 2 the third lookup makes 3 > 2 and fails. A
  // limit of 0 refuses the first, and a negative one turns the count off.
  if (s.maxEntityCount >= 0 && ++s.entityExpansions > s.maxEntityCount) {
    s.fail(ctx, "The document expands entities more than " + std::to_string(s.maxEntityCount) +
                    " times, the limit of the reader option `maxEntityCount`");
    return nullptr;
  }
  return entity;
}

void onStructuredError(void* data, xmlErrorPtr error) {
  if (!data || !error || error->level < XML_ERR_ERROR) return;
  auto* ctx = static_cast<xmlParserCtxtPtr>(data);
  // Asked before sessionOf(), which would otherwise cast a foreign _private to a Session.
  if (!ctx->_private || !liveSessions().contains(ctx->_private)) return;
  Session& s = sessionOf(ctx);
  if (s.failedAlready()) return;
  std::string message = error->message ? error->message : "Malformed XML";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // At the end of the input libxml2 says "Extra content at the end of the document" for what is
  // missing there.
  if (s.ending && error->code == XML_ERR_DOCUMENT_END) {
    // `nameNr` counts the open elements and `name` is the innermost, so input ending after
    // `<a><b>` names `b`.
    if (ctx->nameNr > 0 && ctx->name) {
      message = std::string("Unexpected end of input: element `") + chars(ctx->name) + "` is not closed";
    } else if (!s.rootSeen) {
      message = "Unexpected end of input, expecting the root element";
    }
  }
  s.failureMessage = std::move(message);
  // An error inside an entity's text is placed at the reference in the document.
  const bool own = ctx == s.ctxt;
  // For a parser error libxml2 keeps the column in int2. Where the error carries no line or
  // column, the document parser's present position stands in.
  const std::int32_t line = own && error->line > 0 ? error->line : s.owner.line();
  const std::int32_t column = own && error->int2 > 0 ? error->int2 : s.owner.column();
  s.failurePlace = XmlLocation::make(line, column, s.owner.offset());
  s.stop(ctx);
}

// External entities are loaded only for a parse whose options allow them; the loader is the
// process's, so it hands every other parse to the loader it replaced.
xmlExternalEntityLoader previousLoader = nullptr;

xmlParserInputPtr loadExternalEntity(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (ctxt && ctxt->_private && liveSessions().contains(ctxt->_private)) {
    Session& s = sessionOf(ctxt);
    if (!s.externalEntities) {
      s.fail(ctxt, std::string("External entity `") + (url ? url : id ? id : "") +
                       "` is not read: the reader option `externalEntities` is off");
      return nullptr;
    }
  }
  return previousLoader ? previousLoader(url, id, ctxt) : nullptr;
}

void initLibxml() {
  static std::once_flag once;
  // Installing twice would save loadExternalEntity as its own predecessor, and a load would then
  // call itself without end. For the same reason the old loader is read before the new one is set.
  std::call_once(once, [] {
    xmlInitParser();
    previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(loadExternalEntity);
  });
}

}  // namespace

XmlParser::XmlParser(const XmlReaderSettings& settings, const platform::Charset& charset, XmlEventHandler& handler)
    : session_(std::make_unique<Session>(*this, handler, settings)),
      chunkSize_(chunkSizeFor(settings)) {
  initLibxml();
  if (!charset.isUtf8()) decoder_ = charset.newDecoder();
  xmlSAXHandler& sax = session_->sax;
  // Fills in libxml2's own SAX2 handlers, so the assignments below must come after it. Those left
  // alone, such as startDocument, go on building the document that holds the DTD and its entities.
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = onStartElement;
  sax.endElementNs = onEndElement;
  sax.characters = onCharacters;
  // Whitespace that libxml2 calls ignorable is reported as ordinary text, so the handler decides
  // about it.
  sax.ignorableWhitespace = onCharacters;
  sax.cdataBlock = onCData;
  sax.endDocument = onEndDocument;
  sax.internalSubset = onInternalSubset;
  sax.getEntity = onGetEntity;
  sax.reference = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.setDocumentLocator = nullptr;
  sax.serror = onStructuredError;
  sax.warning = nullptr;
  sax.error = nullptr;
  sax.fatalError = nullptr;
  if (!session_->dtd) {
    // The declarations are read (they must be well-formed) but nothing of them is kept.
    sax.entityDecl = nullptr;
    sax.attributeDecl = nullptr;
    sax.elementDecl = nullptr;
    sax.notationDecl = nullptr;
    sax.unparsedEntityDecl = nullptr;
    sax.externalSubset = nullptr;
    sax.getParameterEntity = nullptr;
  } else if (!session_->externalEntities) {
    sax.externalSubset = nullptr;
  }
}

XmlParser::~XmlParser() = default;

std::size_t XmlParser::chunkSizeFor(const XmlReaderSettings& settings) { return settings.optimizeForMemory() ? 4096 : 65536; }

std::int32_t XmlParser::line() const {
  const xmlParserCtxtPtr ctxt = session_->ctxt;
  return ctxt && ctxt->input ? ctxt->input->line : 1;
}

std::int32_t XmlParser::column() const {
  const xmlParserCtxtPtr ctxt = session_->ctxt;
  return ctxt && ctxt->input ? ctxt->input->col : 1;
}

std::int64_t XmlParser::offset() const {
  const xmlParserCtxtPtr ctxt = session_->ctxt;
  if (!ctxt || !ctxt->input || !ctxt->input->base) return -1;
  // `consumed` counts the bytes already dropped from the front of the buffer, the pointer
  // difference those read in what is left. With a shift of 100, 4096 consumed and 20 read, the
  // result is 4216.
  return offsetShift_ + static_cast<std::int64_t>(ctxt->input->consumed) + (ctxt->input->cur - ctxt->input->base);
}

parser::LocationRef XmlParser::location() const { return XmlLocation::make(line(), column(), offset()); }

std::optional<std::string_view> XmlParser::namespaceUri(std::string_view prefix) const {
  const xmlParserCtxtPtr ctxt = session_->ctxt;
  if (!ctxt) return std::nullopt;
  // nsTab holds prefix and URI in turn, outer declarations first, and nsNr counts entries, two per
  // declaration. With nsNr at 4 the loop looks at 2, then at 0, so an inner declaration hides an
  // outer one of the same prefix.
  for (int i = ctxt->nsNr - 2; i >= 0; i -= 2) {
    const char* bound = chars(ctxt->nsTab[i]);
    if ((bound ? std::string_view(bound) : std::string_view()) == prefix) {
      const char* uri = chars(ctxt->nsTab[i + 1]);
      if (!uri) return std::nullopt;
      return std::string_view(uri);
    }
  }
  // Bound by the XML namespaces standard without any declaration, so the table need not hold it.
  if (prefix == "xml") return std::string_view("http://www.w3.org/XML/1998/namespace");
  return std::nullopt;
}

void XmlParser::feed(std::span<const std::uint8_t> bytes) {
  if (finished_ || bytes.empty()) return;
  timeLimit_.count(static_cast<std::int64_t>(bytes.size()));
  if (!decoder_) {
    feedUtf8(bytes.data(), bytes.size(), false);
    return;
  }
  std::u16string units(bytes.size() + 2, u'\0');
  const std::uint8_t* in = bytes.data();
  char16_t* out = units.data();
  decoder_->decode(in, bytes.data() + bytes.size(), out, units.data() + units.size(), false);
  units.resize(static_cast<std::size_t>(out - units.data()));
  // A pair cut at the end of this piece is encoded with the next.
  std::u16string& carried = pendingUnits_;
  carried += units;
  std::size_t whole = carried.size();
  // For the units `a` and a high surrogate, `whole` drops from 2 to 1: `a` is encoded now and the
  // surrogate stays in pendingUnits_ until the next feed or finish.
  if (whole > 0 && core::isHighSurrogate(carried[whole - 1])) --whole;
  const std::string utf8 = core::toUtf8(std::u16string_view(carried).substr(0, whole));
  carried.erase(0, whole);
  feedUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), false);
}

void XmlParser::feedOpening(std::span<const std::uint8_t> bytes) {
  if (finished_ || bytes.empty()) return;
  // Goes past the decoder whatever the charset, as the bytes are UTF-8 already, and opens the
  // context even with fewer than four of them.
  feedUtf8(bytes.data(), bytes.size(), false, true);
}

void XmlParser::finish() {
  if (finished_) return;
  if (decoder_) {
    std::u16string units(8, u'\0');
    const std::uint8_t* none = nullptr;
    char16_t* out = units.data();
    decoder_->decode(none, none, out, units.data() + units.size(), true);
    units.resize(static_cast<std::size_t>(out - units.data()));
    pendingUnits_ += units;
    const std::string utf8 = core::toUtf8(pendingUnits_);
    pendingUnits_.clear();
    feedUtf8(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size(), false);
  }
  // An empty last piece: it tells libxml2 that nothing follows, which brings out an unclosed
  // element or a missing root.
  feedUtf8(nullptr, 0, true);
}

void XmlParser::parse(core::InputStream& input) {
  std::vector<std::uint8_t> buffer(chunkSize_);
  for (;;) {
    // A read of 0 bytes is not the end: feed ignores it and the loop reads on until the count is
    // negative.
    const std::int64_t n = input.read(std::span<std::uint8_t>(buffer));
    if (n < 0) break;
    feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
  }
  finish();
}

void XmlParser::feedUtf8(const std::uint8_t* bytes, std::size_t size, bool last, bool open) {
  if (finished_) return;
  Session& s = *session_;
  // The first bytes, held until four are there (or the input ends), open the context: they
  // tell libxml2 the byte-order mark.
  if (!s.ctxt) {
    pendingStart_.insert(pendingStart_.end(), bytes, bytes + size);
    if (pendingStart_.size() < 4 && !last && !open) return;
    std::size_t skip = 0;
    // Only for the emptiness test below: the mark stays in the bytes given to libxml2. Input of
    // just EF BB BF counts as empty.
    if (!open && pendingStart_.size() >= 3 && pendingStart_[0] == 0xEF && pendingStart_[1] == 0xBB && pendingStart_[2] == 0xBF) {
      skip = 3;
    }
    if (pendingStart_.size() == skip) {
      finished_ = true;
      throw XmlParsingException("Unable to parse empty input", XmlLocation::make(1, 1, -1));
    }
    const int first = static_cast<int>(std::min<std::size_t>(4, pendingStart_.size()));
    s.ctxt = xmlCreatePushParserCtxt(&s.sax, nullptr, reinterpret_cast<const char*>(pendingStart_.data()), first, nullptr);
    if (!s.ctxt) throw std::bad_alloc();
    s.ctxt->_private = &s;
    // The bytes are UTF-8 by now, so XML_PARSE_IGNORE_ENC keeps an encoding named in the XML
    // declaration from being applied to them.
    int options = XML_PARSE_NOENT | XML_PARSE_IGNORE_ENC;
    if (!s.externalEntities) options |= XML_PARSE_NONET;
    if (s.dtd && s.externalEntities) options |= XML_PARSE_DTDLOAD;
    xmlCtxtUseOptions(s.ctxt, options);
    std::vector<std::uint8_t> rest(pendingStart_.begin() + first, pendingStart_.end());
    pendingStart_.clear();
    pendingStart_.shrink_to_fit();
    s.ending = last;
    if (!rest.empty() || last) {
      xmlParseChunk(s.ctxt, reinterpret_cast<const char*>(rest.data()), static_cast<int>(rest.size()), last ? 1 : 0);
    }
  } else {
    // libxml2 takes an int length: a very large piece goes in slices.
    constexpr std::size_t kSlice = 1 << 30;
    s.ending = last;
    // Runs at least once, so that an empty last piece still reaches libxml2 with the end flag.
    // When a piece is sliced, the flag goes with the final slice only.
    do {
      const std::size_t n = std::min(size, kSlice);
      const bool end = last && n == size;
      xmlParseChunk(s.ctxt, reinterpret_cast<const char*>(bytes), static_cast<int>(n), end ? 1 : 0);
      bytes += n;
      size -= n;
      if (s.failedAlready()) break;
    } while (size > 0);
  }
  // Catches a document that libxml2 found malformed without a failure having been recorded on the
  // way.
  if (!s.failedAlready() && last && !s.ctxt->wellFormed) {
    s.failureMessage = "Malformed XML";
    s.failurePlace = location();
  }
  if (s.failedAlready()) failed();
  if (last) finished_ = true;
}

void XmlParser::failed() {
  // Set before anything is thrown, so that a later feed or finish returns at once.
  finished_ = true;
  Session& s = *session_;
  if (s.handlerFailure) std::rethrow_exception(s.handlerFailure);
  if (s.tooDeep) throw XmlNestingException(*s.failureMessage, s.failurePlace);
  throw XmlParsingException(*s.failureMessage, s.failurePlace ? s.failurePlace : parser::UnknownLocation::ref());
}

}  // namespace corvane::module
