// The scanner of the indexed XML read: well-formedness as the parser checks it, for the documents
// it takes; anything else leaves the document to the parser. A large document is scanned in
// pieces on several threads, cut before start tags of the root's children (checked as it goes).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "core/util/ShortBytes.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "module/core/xml/reader/XmlScanCore.h"
#include "module/core/xml/reader/XmlScanTables.h"
#include "module/core/xml/reader/indexed/IndexedXmlReader.h"
#include "module/core/xml/reader/memory/XmlParserHelper.h"
#include "module/core/xml/utils/XmlEscapeUtils.h"

namespace corvane::module {

namespace {

using namespace xmlscan;

struct Serial {};  // a piece did not start or end where it was cut: the document is scanned whole

struct Binding {
  std::string prefix;
  std::string uri;
  std::int32_t index = -1;  // its position in the namespace table, once used
};

struct Open {
  std::size_t name;  // the qualified name in the start tag
  std::size_t nameLength;
  std::size_t scope;  // bindings before this element's own
};

// The open elements: at most the parser's nesting limit, so held in place.
class OpenStack {
 public:
  void push_back(const Open& open) { open_[size_++] = open; }
  const Open& back() const { return open_[size_ - 1]; }
  void pop_back() { --size_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  std::array<Open, kParserDepth> open_;
  std::size_t size_ = 0;
};

// Tokens into a vector, for a read that makes every value at once.
struct VectorSink {
  std::vector<Token>& tokens;
  [[gnu::always_inline]] void append(const Token& token) {
    if (tokens.size() == tokens.capacity()) [[unlikely]] tokens.reserve(2 * tokens.capacity() + 1024);
    tokens.push_back(token);
  }
  void append(std::span<const Token> more) { tokens.insert(tokens.end(), more.begin(), more.end()); }
  std::int64_t length() const { return static_cast<std::int64_t>(tokens.size()); }
};

Charset charsetOf(XmlIndexPass::Bytes bytes) {
  switch (bytes) {
    case XmlIndexPass::Bytes::Latin1:
      return Charset::Latin1;
    case XmlIndexPass::Bytes::Ascii:
      return Charset::Ascii;
    case XmlIndexPass::Bytes::Utf8:
      break;
  }
  return Charset::Utf8;
}

// The token pass on the scanner core: the whole document is held, so the core's window is the
// document and nothing follows past it.
template <class Sink>
class Scanner : private ScanCore<Scanner<Sink>> {
  using Core = ScanCore<Scanner<Sink>>;
  friend Core;
  using Core::p_;
  using Core::attributes_;
  using Core::hash_;
  using Core::timeLimit_;

 public:
  Scanner(std::string_view in, const XmlIndexPass::Options& options, Sink& tokens, XmlIndexPass::Result& result)
      : Core(charsetOf(options.bytes), options.attributeSizeLimit), b_(in.data()), n_(in.size()), options_(options),
        tokens_(tokens), result_(result) {
    timeLimit_ = options.timeLimit;
    scope_.push_back({"", "", -1});
    scope_.push_back({"xml", std::string(kXmlNamespace), -1});
  }

  // A piece of the root's content from start, up to limit (the last piece: to the end), with the
  // scopes and open root of the scanner that read the root's start tag.
  template <class Other>
  Scanner(const Scanner<Other>& root, Sink& tokens, XmlIndexPass::Result& result, std::size_t start, std::size_t limit)
      : Core(charsetOf(root.options_.bytes), root.options_.attributeSizeLimit), b_(root.b_), n_(root.n_), limit_(limit),
        piece_(true), options_(root.options_), tokens_(tokens), result_(result), scope_(root.scope_), open_(root.open_),
        lastWasTag_(true) {
    p_ = start;
    timeLimit_ = root.options_.timeLimit;
  }

  void run() {
    prologue();
    content();
    epilogue();
  }
  // The rest after the prologue, or the piece.
  void rest() {
    content();
    if (limit_ == std::string_view::npos) Core::epilogue();
  }
  // After the prologue: where the root's content starts, and whether it has any (not <r/>).
  std::size_t position() const noexcept { return p_; }
  std::size_t size() const noexcept { return n_; }
  bool rootOpen() const noexcept { return !open_.empty(); }
  // The qualified name of the root's first child, when its content starts with one after blanks.
  std::string_view firstChildName() const {
    std::size_t q = p_;
    while (q < n_ && (classOf(b_[q]) & Space)) ++q;
    if (q + 1 >= n_ || b_[q] != '<' || !(classOf(b_[q + 1]) & NameStart)) return {};
    std::size_t e = q + 1;
    while (e < n_ && ((classOf(b_[e]) & NameChar) || b_[e] == ':')) ++e;
    return {b_ + q + 1, e - q - 1};
  }

  // Up to the root's start tag, which it reads.
  void prologue() {
    Core::prologue();
    startTag();
  }

  void epilogue() { Core::epilogue(); }

 private:
  template <class>
  friend class Scanner;

  // The core's view of the input.
  const char* bytes() const noexcept { return b_; }
  std::size_t held() const noexcept { return n_; }
  static bool more() noexcept { return false; }
  static constexpr bool kHashNames = true;
  static std::int32_t hashOfName(std::string_view local) noexcept { return XmlTokenHelper::hashUtf8(local); }
  static void constructStarts() noexcept {}

  [[gnu::always_inline]] const Binding* lookup(std::string_view prefix) const {
    for (std::size_t i = scope_.size(); i-- > 0;) {
      const std::string& bound = scope_[i].prefix;
      if (bound.size() == prefix.size() && (prefix.empty() || std::memcmp(bound.data(), prefix.data(), prefix.size()) == 0)) {
        return &scope_[i];
      }
    }
    return nullptr;
  }
  std::int32_t indexOf(const Binding& binding) {
    if (binding.index < 0) {
      if (piece_) throw Serial{};  // the table's order is that of the whole document
      const std::int32_t index = result_.namespaces.add(binding.prefix, binding.uri);
      const_cast<Binding&>(binding).index = index;
    }
    return binding.index;
  }
  std::string_view text(std::size_t from, std::size_t to) const { return {b_ + from, to - from}; }

  // An attribute value as it reads.
  std::string value(const RawAttribute& a) const {
    std::string raw(b_ + a.value, a.valueEnd - a.value);
    if (options_.bytes == XmlIndexPass::Bytes::Latin1) {
      std::string utf8;
      XmlEscapeUtils::latin1ToUtf8(raw, utf8);
      raw = std::move(utf8);
    }
    return XmlEscapeUtils::unescapeXml(raw, XmlEscapeUtils::Lines::Attribute);
  }

  void startTag() {
    const std::size_t tagName = ++p_;
    std::size_t colon;
    Core::name(colon);
    const std::int32_t elementHash = hash_;
    const std::size_t nameEnd = p_;
    // No prefix and no attributes, the common case: the default namespace in scope, nothing declared.
    if (colon == std::string_view::npos && p_ < n_ && b_[p_] == '>') {
      ++p_;
      const std::size_t depth = open_.size();
      if (depth >= kParserDepth) throw Leave{};
      const Binding* binding = lookup(std::string_view());
      if (!binding) throw Leave{};
      tokens_.append(XmlTokenHelper::named(elementHash, static_cast<std::int64_t>(tagName),
                                           static_cast<std::int64_t>(nameEnd - tagName), XmlTokenType::StartElement,
                                           static_cast<std::int32_t>(depth), indexOf(*binding)));
      lastWasTag_ = true;
      open_.push_back({tagName, nameEnd - tagName, scope_.size()});
      return;
    }
    const bool empty = Core::attributes();
    const std::size_t depth = open_.size();
    if (depth >= kParserDepth) throw Leave{};

    // Declarations first: they hold for the element's own name and attributes.
    const std::size_t scope = scope_.size();
    for (const RawAttribute& a : attributes_) {
      if (!a.declaration) continue;
      const bool isPrefix = a.colon != std::string_view::npos;
      std::string uri = value(a);
      const std::string prefix = isPrefix ? std::string(text(a.colon + 1, a.nameEnd)) : std::string();
      checkDeclaration(isPrefix, prefix, uri);
      scope_.push_back({prefix, std::move(uri), -1});
    }
    // Each prefix declared once (the texts are the scope's, which stays as it is from here on).
    if (!xmlscan::distinctNames<NamePair>(
            scope_.size() - scope,
            [&](std::size_t i) { return NamePair{scope_[scope + i].prefix, std::string_view()}; },
            [](std::size_t) { return false; }, seenNames_)) {
      throw Leave{};
    }
    // The root's declarations take their places in the table at once, so that pieces of its
    // content can name them.
    if (depth == 0) {
      for (std::size_t i = scope; i < scope_.size(); ++i) indexOf(scope_[i]);
    }
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : text(tagName, colon);
    const std::size_t local = colon == std::string_view::npos ? tagName : colon + 1;
    const Binding* binding = lookup(prefix);
    checkElementPrefix(binding != nullptr, prefix);

    // The attributes: prefixes bound, each once (by written name, and by namespace and local name).
    bool nil = false;
    bool anyAttribute = false;
    for (RawAttribute& a : attributes_) {
      if (a.declaration) continue;
      anyAttribute = true;
      if (a.colon == std::string_view::npos) continue;
      const Binding* of = lookup(text(a.name, a.colon));
      checkAttributePrefix(of != nullptr, text(a.name, a.colon));
      a.binding = static_cast<std::size_t>(of - scope_.data());
      if (of->uri == kXsiNamespace && text(a.colon + 1, a.nameEnd) == "nil") {
        const std::string v = value(a);
        nil = v.size() == 4 && (v[0] | 0x20) == 't' && (v[1] | 0x20) == 'r' && (v[2] | 0x20) == 'u' && (v[3] | 0x20) == 'e';
      }
    }
    if (attributes_.size() > 1) checkDistinct();
    const std::int32_t d = static_cast<std::int32_t>(depth);
    const std::string_view localName = text(local, nameEnd);
    const std::int64_t startIndex = anyAttribute ? tokens_.length() : 0;
    tokens_.append(XmlTokenHelper::named(elementHash, static_cast<std::int64_t>(local),
                                         static_cast<std::int64_t>(localName.size()),
                                         nil ? XmlTokenType::StartElementWithNull : XmlTokenType::StartElement, d,
                                         indexOf(*binding)));
    bool anyToken = false;
    for (const RawAttribute& a : attributes_) {
      const bool prefixed = a.colon != std::string_view::npos;
      if (a.declaration) continue;
      const std::size_t at = prefixed ? a.colon + 1 : a.name;
      const std::string_view attrLocal = text(at, a.nameEnd);
      std::int32_t nsIndex = XmlTokenHelper::NO_NAMESPACE;
      bool xsiType = false;
      if (prefixed) {
        const Binding* of = &scope_[a.binding];
        if (of->uri == kXsiNamespace && attrLocal == "nil") continue;
        xsiType = of->uri == kXsiNamespace && attrLocal == "type";
        nsIndex = indexOf(*of);
      }
      anyToken = true;
      tokens_.append(XmlTokenHelper::named(a.hash, static_cast<std::int64_t>(at),
                                           static_cast<std::int64_t>(attrLocal.size()), XmlTokenType::AttributeName, d,
                                           nsIndex));
      const auto valueAt = static_cast<std::int64_t>(a.value);
      const auto valueLength = static_cast<std::int64_t>(a.valueEnd - a.value);
      if (xsiType) {
        const std::string v = value(a);
        const std::size_t typeColon = v.find(':');
        if (typeColon != std::string::npos && typeColon > 0) {
          if (const Binding* typeNs = lookup(std::string_view(v).substr(0, typeColon))) {
            tokens_.append(XmlTokenHelper::nameRef(valueAt, valueLength, d, indexOf(*typeNs)));
            continue;
          }
        }
      }
      tokens_.append(XmlTokenHelper::plain(valueAt, valueLength, XmlTokenType::AttributeValue, d));
    }
    if (anyAttribute && !anyToken) result_.nilOnlyTags.push_back(startIndex);
    lastWasTag_ = true;
    if (empty) {
      if (scope_.size() != scope) scope_.resize(scope);
    } else {
      open_.push_back({tagName, nameEnd - tagName, scope});
    }
  }

  // Each attribute once: by written name, and a prefixed one also by namespace and local name.
  void checkDistinct() {
    const bool distinct = xmlscan::distinctAttributes<NamePair>(
        attributes_.size(),
        [&](std::size_t i) { return NamePair{text(attributes_[i].name, attributes_[i].nameEnd), std::string_view()}; },
        [&](std::size_t i) {
          const RawAttribute& a = attributes_[i];
          return NamePair{text(a.colon + 1, a.nameEnd), scope_[a.binding].uri};
        },
        [&](std::size_t i) { return attributes_[i].colon == std::string_view::npos || attributes_[i].declaration; },
        seenNames_);
    if (!distinct) throw Leave{};
  }

  void endTag() {
    p_ += 2;
    const Open& open = open_.back();
    if (n_ - p_ < open.nameLength || !core::sameShortBytes(b_ + p_, b_ + open.name, open.nameLength)) throw Leave{};
    p_ += open.nameLength;
    Core::endTagClose();
    if (scope_.size() != open.scope) scope_.resize(open.scope);
    open_.pop_back();
    lastWasTag_ = true;
  }

  // The root's content, up to its end tag.
  void content() {
    const bool dropBlank = options_.mixed && options_.rule == XmlNullRule::Blank;
    std::size_t counted = p_;
    while (!open_.empty()) {
      // What the last step read (a tag with its attributes, a text), counted for the time limit.
      timeLimit_.count(static_cast<std::int64_t>(p_ - counted) + 8);
      counted = p_;
      const std::size_t start = p_;
      bool blank = true;
      while (p_ < n_ && (classOf(b_[p_]) & Space)) ++p_;
      if (p_ < n_ && b_[p_] != '<') {
        blank = false;
        Core::textRun();
      }
      if (p_ >= n_) throw Leave{};
      if (p_ > start) {
        const bool tagNext = p_ + 1 < n_ && b_[p_ + 1] != '!' && b_[p_ + 1] != '?';
        if (!(dropBlank && blank && lastWasTag_ && tagNext)) {
          const auto depth = static_cast<std::int32_t>(options_.mixed ? open_.size() : open_.size() - 1);
          tokens_.append(XmlTokenHelper::plain(static_cast<std::int64_t>(start), static_cast<std::int64_t>(p_ - start),
                                               XmlTokenType::Text, depth));
        }
      }
      if (p_ >= limit_) {  // the piece's end: a child of the root starts there
        if (p_ == limit_ && open_.size() == 1) return;
        throw Serial{};
      }
      std::size_t body = 0;
      switch (Core::markup(body)) {
        case Markup::EndTag:
          endTag();
          break;
        case Markup::StartTag:
          startTag();
          break;
        case Markup::Cdata: {
          const auto depth = static_cast<std::int32_t>(options_.mixed ? open_.size() : open_.size() - 1);
          tokens_.append(XmlTokenHelper::plain(static_cast<std::int64_t>(body), static_cast<std::int64_t>(p_ - 3 - body),
                                               XmlTokenType::Cdata, depth));
          lastWasTag_ = false;
          break;
        }
        case Markup::Skipped:
          lastWasTag_ = false;
          break;
      }
    }
    if (limit_ != std::string_view::npos) throw Serial{};  // the root ended before the piece did
  }

  const char* b_;
  std::size_t n_;
  std::size_t limit_ = std::string_view::npos;  // where a piece other than the last ends
  bool piece_ = false;
  const XmlIndexPass::Options& options_;
  Sink& tokens_;
  XmlIndexPass::Result& result_;
  std::vector<Binding> scope_;
  OpenStack open_;
  using NamePair = std::pair<std::string_view, std::string_view>;
  xmlscan::NameSet<NamePair> seenNames_;
  bool lastWasTag_ = false;
};

std::atomic<std::size_t> leastPieceBytes{std::size_t{4} << 20};
std::atomic<std::size_t> scanThreads{0};

// Where the piece after `from` starts: the next "<name" of the root's first child's name, after
// a ">" and blanks; npos when there is none before `to`.
std::size_t cutAfter(std::string_view bytes, std::size_t from, std::size_t to, std::string_view name) {
  std::string needle = "<";
  needle += name;
  for (std::size_t p = from; p < to;) {
    const std::size_t found = bytes.find(needle, p);
    if (found == std::string_view::npos || found + needle.size() >= to) return std::string_view::npos;
    const char after = bytes[found + needle.size()];
    std::size_t q = found;
    while (q > from && (classOf(bytes[q - 1]) & Space)) --q;
    if ((after == '>' || after == '/' || (classOf(after) & Space)) && q > from && bytes[q - 1] == '>') return found;
    p = found + 1;
  }
  return std::string_view::npos;
}

// Tokens handed to a consumer a chunk at a time, from one buffer kept warm.
struct ChunkSink {
  static constexpr std::size_t kChunk = 4096;
  explicit ChunkSink(XmlIndexPass::Consumer& to) : consumer(to), buffer(kChunk) {}
  [[gnu::always_inline]] void append(const Token& token) {
    if (used == buffer.size()) [[unlikely]] drain();
    buffer[used++] = token;
  }
  void append(std::span<const Token> more) {
    for (const Token& token : more) append(token);
  }
  std::int64_t length() const { return base + static_cast<std::int64_t>(used); }
  void drain() {
    const std::size_t taken = consumer.take(std::span<const Token>(buffer.data(), used), base, false);
    if (taken == 0) {
      buffer.resize(2 * buffer.size());  // one construct's tokens fill the buffer
      return;
    }
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(taken), buffer.begin() + static_cast<std::ptrdiff_t>(used),
              buffer.begin());
    used -= taken;
    base += static_cast<std::int64_t>(taken);
  }
  void finish() {
    consumer.take(std::span<const Token>(buffer.data(), used), base, true);
    base += static_cast<std::int64_t>(used);
    used = 0;
  }

  XmlIndexPass::Consumer& consumer;
  std::vector<Token> buffer;
  std::size_t used = 0;
  std::int64_t base = 0;
};

struct Outcome {
  enum class Kind : std::uint8_t { Ok, Leave, Serial, Failed } kind = Kind::Ok;
  std::exception_ptr failure;
};

// The whole document in pieces on threads: pieces.prepare(count) once the cuts are known, then
// pieces.scan(k, last, root, head, start, limit, result) on piece k's thread, which scans the piece
// with a scanner made from root into a sink of its own (the first piece's tokens start with head,
// the root's start tag) and its xsi:nil-only tags into result. False when a piece did not start or
// end where it was cut; Leave when the document goes to the parser. results: each piece's.
template <class Pieces>
bool scanParts(std::string_view bytes, const XmlIndexPass::Options& options, XmlIndexPass::Result& result, std::size_t count,
               std::vector<XmlIndexPass::Result>& results, Pieces& pieces) {
  std::vector<Token> head;
  VectorSink headSink{head};
  Scanner<VectorSink> root(bytes, options, headSink, result);
  root.prologue();
  const std::string_view child = root.firstChildName();
  if (!root.rootOpen() || child.empty()) return false;
  std::vector<std::size_t> cuts{root.position()};
  const std::size_t step = (bytes.size() - root.position()) / count;
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t cut = cutAfter(bytes, std::max(cuts.back() + 1, root.position() + k * step), bytes.size(), child);
    if (cut == std::string_view::npos) break;
    cuts.push_back(cut);
  }
  if (cuts.size() < 2) return false;
  pieces.prepare(cuts.size());
  results.assign(cuts.size(), XmlIndexPass::Result{});
  results[0].nilOnlyTags = result.nilOnlyTags;
  std::vector<Outcome> outcomes(cuts.size());
  auto scanPiece = [&](std::size_t k) {
    try {
      const std::size_t limit = k + 1 < cuts.size() ? cuts[k + 1] : std::string_view::npos;
      pieces.scan(k, k + 1 == cuts.size(), root, k == 0 ? std::span<const Token>(head) : std::span<const Token>(), cuts[k],
                  limit, results[k]);
    } catch (const Leave&) {
      outcomes[k].kind = Outcome::Kind::Leave;
    } catch (const Serial&) {
      outcomes[k].kind = Outcome::Kind::Serial;
    } catch (...) {
      outcomes[k].kind = Outcome::Kind::Failed;
      outcomes[k].failure = std::current_exception();
    }
  };
  xmlOnThreads(cuts.size() - 1, [&](std::size_t k) { scanPiece(k + 1); }, [&] { scanPiece(0); });
  // In order: a piece that left the document to the parser counts once every piece before it
  // ended where the next was cut.
  for (Outcome& outcome : outcomes) {
    if (outcome.kind == Outcome::Kind::Failed) std::rethrow_exception(outcome.failure);
    if (outcome.kind == Outcome::Kind::Leave) throw Leave{};
    if (outcome.kind == Outcome::Kind::Serial) return false;
  }
  result.nilOnlyTags.clear();
  return true;
}

// Pieces into vectors of their own, appended in order once all are scanned.
struct VectorPieces {
  std::vector<std::vector<Token>> tokens;
  void prepare(std::size_t count) { tokens.resize(count); }
  void scan(std::size_t k, bool, const Scanner<VectorSink>& root, std::span<const Token> head, std::size_t start,
            std::size_t limit, XmlIndexPass::Result& result) {
    std::vector<Token>& own = tokens[k];
    own.reserve((std::min(limit, root.size()) - start) / 8 + 16 + head.size());
    own.assign(head.begin(), head.end());
    VectorSink sink{own};
    Scanner<VectorSink>(root, sink, result, start, limit).rest();
  }
};

// Pieces into token arrays of their own, joined in order as the segments of the whole.
struct ArrayPieces {
  TokenArray& into;
  std::vector<Ref<TokenArray>> arrays;
  void prepare(std::size_t count) {
    arrays.clear();
    for (std::size_t k = 0; k < count; ++k) arrays.push_back(into.piece());
  }
  void scan(std::size_t k, bool, const Scanner<VectorSink>& root, std::span<const Token> head, std::size_t start,
            std::size_t limit, XmlIndexPass::Result& result) {
    TokenArray& own = *arrays[k];
    for (const Token& token : head) own.append(token);
    Scanner<TokenArray>(root, own, result, start, limit).rest();
  }
};

// Pieces handed to consumers as they are scanned.
struct ConsumerPieces {
  std::vector<XmlIndexPass::Piece>& pieces;
  const XmlIndexPass::Consumers& consumers;
  void prepare(std::size_t count) { pieces.resize(count); }
  void scan(std::size_t k, bool last, const Scanner<VectorSink>& root, std::span<const Token> head, std::size_t start,
            std::size_t limit, XmlIndexPass::Result& result) {
    const std::unique_ptr<XmlIndexPass::Consumer> consumer = consumers(k, last, result.nilOnlyTags);
    ChunkSink sink(*consumer);
    sink.append(head);
    Scanner<ChunkSink>(root, sink, result, start, limit).rest();
    sink.finish();
    pieces[k].made = consumer->made();
  }
};

// How many pieces a document of this size is scanned in (1: whole).
std::size_t piecesFor(std::size_t size) {
  const std::size_t least = std::max<std::size_t>(leastPieceBytes.load(std::memory_order_relaxed), 64);
  std::size_t threads = scanThreads.load(std::memory_order_relaxed);
  if (threads == 0) threads = std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
  return std::max<std::size_t>(1, std::min(threads, size / least));
}

bool scanWhole(std::string_view bytes, const XmlIndexPass::Options& options, TokenArray& tokens, XmlIndexPass::Result& result) {
  try {
    if (const std::size_t count = piecesFor(bytes.size()); count > 1 && tokens.makesPieces()) {
      ArrayPieces pieces{tokens, {}};
      std::vector<XmlIndexPass::Result> results;
      if (scanParts(bytes, options, result, count, results, pieces)) {
        for (std::size_t k = 0; k < pieces.arrays.size(); ++k) {
          const std::int64_t base = tokens.length();
          for (const std::int64_t tag : results[k].nilOnlyTags) result.nilOnlyTags.push_back(base + tag);
          tokens.append(*pieces.arrays[k]);
        }
        return true;
      }
      result = XmlIndexPass::Result{};
    }
    Scanner<TokenArray>(bytes, options, tokens, result).run();
    return true;
  } catch (const Leave&) {
    return false;
  }
}

bool scanWhole(std::string_view bytes, const XmlIndexPass::Options& options, VectorSink& sink, XmlIndexPass::Result& result) {
  try {
    if (const std::size_t count = piecesFor(bytes.size()); count > 1) {
      VectorPieces pieces;
      std::vector<XmlIndexPass::Result> results;
      if (scanParts(bytes, options, result, count, results, pieces)) {
        // Each piece let go once copied: the tokens are held about once, not twice, at the join.
        std::size_t total = sink.tokens.size();
        for (const std::vector<Token>& piece : pieces.tokens) total += piece.size();
        sink.tokens.reserve(total);
        for (std::size_t k = 0; k < pieces.tokens.size(); ++k) {
          const std::int64_t base = sink.length();
          for (const std::int64_t tag : results[k].nilOnlyTags) result.nilOnlyTags.push_back(base + tag);
          sink.append(std::span<const Token>(pieces.tokens[k]));
          std::vector<Token>().swap(pieces.tokens[k]);
        }
        return true;
      }
      result = XmlIndexPass::Result{};
    }
    Scanner<VectorSink>(bytes, options, sink, result).run();
    return true;
  } catch (const Leave&) {
    return false;
  }
}

}  // namespace

void setXmlScanPieces(std::size_t minimumBytes, std::size_t threads) noexcept {
  leastPieceBytes.store(minimumBytes, std::memory_order_relaxed);
  scanThreads.store(threads, std::memory_order_relaxed);
}

bool XmlIndexPass::run(std::string_view bytes, const Options& options, TokenArray& tokens, Result& result) {
  return scanWhole(bytes, options, tokens, result);
}

bool XmlIndexPass::run(std::string_view bytes, const Options& options, std::vector<Token>& tokens, Result& result) {
  VectorSink sink{tokens};
  return scanWhole(bytes, options, sink, result);
}

bool XmlIndexPass::run(std::string_view bytes, const Options& options, std::vector<Piece>& pieces, Result& result,
                       const Consumers& consumers, bool wholeToConsumer) {
  pieces.clear();
  try {
    const std::size_t count = piecesFor(bytes.size());
    if (count > 1) {
      ConsumerPieces into{pieces, consumers};
      std::vector<Result> results;
      if (scanParts(bytes, options, result, count, results, into)) {
        for (std::size_t k = 0; k < pieces.size(); ++k) pieces[k].nilOnlyTags = std::move(results[k].nilOnlyTags);
        return true;
      }
      pieces.clear();
      result = Result{};
    } else if (wholeToConsumer) {
      // Small enough for one piece: its tokens go to the consumer as they come.
      const std::unique_ptr<Consumer> consumer = consumers(0, true, result.nilOnlyTags);
      ChunkSink sink(*consumer);
      Scanner<ChunkSink>(bytes, options, sink, result).run();
      sink.finish();
      pieces.emplace_back();
      pieces[0].made = consumer->made();
      pieces[0].nilOnlyTags = std::move(result.nilOnlyTags);
      return true;
    }
    pieces.emplace_back();
    pieces[0].tokens.reserve(bytes.size() / 8 + 16);  // about one token in ten bytes in records
    VectorSink sink{pieces[0].tokens};
    Scanner<VectorSink>(bytes, options, sink, result).run();
    return true;
  } catch (const Leave&) {
    pieces.clear();
    return false;
  }
}

}  // namespace corvane::module
