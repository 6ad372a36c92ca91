#include "module/core/xml/reader/indexed/IndexedXmlReader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <system_error>
#include <thread>

#include "core/Utf.h"
#include "core/io/InputStream.h"
#include "core/util/ShortBytes.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/SettingsService.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "module/ResourceManager.h"
#include "module/core/xml/reader/held/HeldXml.h"
#include "module/core/xml/reader/memory/InMemoryXmlReader.h"
#include "module/core/xml/reader/memory/XmlParserHelper.h"
#include "module/core/xml/utils/XmlEscapeUtils.h"
#include "module/core/xml/values/XmlValues.h"

namespace corvane::module {

using H = XmlTokenHelper;

std::int32_t XmlNamespaceTable::add(std::string_view prefix, std::string_view uri) {
  std::string key;
  key.reserve(prefix.size() + uri.size() + 1);
  key.append(prefix).append(1, '\0').append(uri);
  if (auto found = positions_.find(key); found != positions_.end()) return found->second;
  const auto index = static_cast<std::int32_t>(entries_.size());
  if (index >= H::NO_NAMESPACE) H::refuseNamespace(index);
  entries_.emplace_back(std::string(prefix), std::string(uri));
  positions_.emplace(std::move(key), index);
  return index;
}

namespace {

// Whether the text holds "&" or CR (attribute: also LF and tab); short texts (a record's
// fields) in one pass, long ones a byte value at a time.
bool holdsAny(std::string_view text, bool attribute) {
  if (text.size() <= 64) {
    for (const char c : text) {
      if (c == '&' || c == '\r' || (attribute && (c == '\n' || c == '\t'))) return true;
    }
    return false;
  }
  for (const char c : attribute ? std::string_view("&\r\n\t") : std::string_view("&\r")) {
    if (std::memchr(text.data(), c, text.size())) return true;
  }
  return false;
}

}  // namespace

std::string_view XmlTokenKeys::utf8(const Token& token, bool named, std::string& scratch) const {
  const bool qname = named || H::isAttrNameRefType(token);
  const auto offset = static_cast<std::size_t>(H::offsetOf(token));
  const auto length = static_cast<std::size_t>(qname ? H::qnameLengthOf(token) : H::lengthOf(token));
  const std::string_view bytes = bytesAt(offset, length);
  if (!latin1_) return bytes;
  scratch.clear();
  XmlEscapeUtils::latin1ToUtf8(bytes, scratch);
  return scratch;
}

XmlTokenKeys::Name& XmlTokenKeys::nameOf(const Token& token, bool attribute) {
  const std::int32_t ns = H::nsIndexOf(token);
  const std::string_view local =
      bytesAt(static_cast<std::size_t>(H::offsetOf(token)), static_cast<std::size_t>(H::qnameLengthOf(token)));
  Name*& slot = slots_[(static_cast<std::size_t>(H::hashOf(token)) * 31 + static_cast<std::size_t>(ns) * 2 + attribute) & 1023];
  if (slot && slot->ns == ns && slot->attribute == attribute && slot->local.size() == local.size() &&
      core::sameShortBytes(slot->local.data(), local.data(), local.size())) {
    return *slot;
  }
  std::string key(reinterpret_cast<const char*>(&ns), sizeof ns);
  key += attribute ? 'a' : 'e';
  key += local;
  std::unique_ptr<Name>& held = all_[key];
  if (!held) {
    held = std::make_unique<Name>();
    held->ns = ns;
    held->attribute = attribute;
    held->local = std::string(local);
    std::u16string name = core::toUtf16(local);
    if (ns == H::NO_NAMESPACE) {
      held->name = std::make_unique<model::QualifiedName>(std::move(name));
    } else {
      held->name = std::make_unique<model::QualifiedName>(
          std::move(name), model::Namespace(core::toUtf16(namespaces_.prefix(ns)), core::toUtf16(namespaces_.uri(ns))));
    }
  }
  slot = held.get();
  return *held;
}

model::ValueRef XmlTokenKeys::attributeValue(const Token& token, XmlValueMaker& make) const {
  if (!latin1_ && !H::isAttrNameRefType(token)) {
    const std::string_view bytes =
        bytesAt(static_cast<std::size_t>(H::offsetOf(token)), static_cast<std::size_t>(H::lengthOf(token)));
    if (model::ValueRef value = make.plainText(bytes, XmlNullRule::None, true)) return value;
  }
  std::string scratch;
  std::string_view text = utf8(token, false, scratch);
  std::string unescaped;
  if (holdsAny(text, true)) {
    unescaped = XmlEscapeUtils::unescapeXml(text, XmlEscapeUtils::Lines::Attribute, &make.timeLimit());
    text = unescaped;
  }
  if (H::isAttrNameRefType(token)) {
    const std::int32_t ns = H::nsIndexOf(token);
    return makeRef<const XmlQNameRefValue>(core::toUtf16(text), core::toUtf16(namespaces_.prefix(ns)),
                                           core::toUtf16(namespaces_.uri(ns)));
  }
  return make.string(text, false);
}

template <class At>
model::ValueRef XmlTokenKeys::key(std::int64_t start, std::int64_t count, At&& at, XmlValueMaker& make) {
  Name& name = nameOf(at(start), false);
  pairs_.clear();
  for (std::int64_t i = start + 1; i + 1 < count; i += 2) {
    const Token attribute = at(i);
    if (!H::isAttributeName(attribute)) break;
    Name& attributeName = nameOf(attribute, true);
    if (!attributeName.value) attributeName.value.reset(makeRef<const model::NameValue>(*attributeName.name));
    pairs_.emplace_back(attributeName.value.take(), attributeValue(at(i + 1), make));
  }
  if (pairs_.empty() && !std::binary_search(nilOnlyTags_.begin(), nilOnlyTags_.end(), start)) {
    if (!name.value) name.value.reset(makeRef<const model::MaterializedKeyValue>(*name.name));
    return name.value.take();
  }
  // The pairs are moved out and the vector kept, with its room, for the next tag.
  model::ValueRef key = make.key(*name.name, std::span(pairs_));
  pairs_.clear();
  return key;
}

template model::ValueRef XmlTokenKeys::key<const XmlVectorTokens&>(std::int64_t, std::int64_t, const XmlVectorTokens&,
                                                                   XmlValueMaker&);
template model::ValueRef XmlTokenKeys::key<const XmlArrayTokens&>(std::int64_t, std::int64_t, const XmlArrayTokens&,
                                                                  XmlValueMaker&);

[[gnu::always_inline]] inline model::ValueRef XmlTokenKeys::plainLeaf(const Token& token, bool nil, XmlNullRule rule, XmlValueMaker& make) const {
  if (latin1_) return nullptr;
  const std::string_view text = bytesAt(static_cast<std::size_t>(H::offsetOf(token)), static_cast<std::size_t>(H::lengthOf(token)));
  if (nil) return holdsAny(text, false) ? nullptr : model::NullValue::instance();
  return make.plainText(text, rule, false);
}

model::ValueRef XmlTokenKeys::leaf(const Token& token, bool nil, XmlNullRule rule, XmlValueMaker& make) const {
  return plainLeaf(token, nil, rule, make);
}

void XmlTokenKeys::appendText(XmlTextRuns& runs, const Token& token, TimeLimitPoll& timeLimit) const {
  std::string scratch;
  const std::string_view text = utf8(token, false, scratch);
  if (H::isCdata(token)) {
    if (!std::memchr(text.data(), '\r', text.size())) {
      runs.append(true, text);
      return;
    }
    // Line ends only: a CDATA section holds no references.
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        lines += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        lines += text[i];
      }
    }
    runs.append(true, lines);
    return;
  }
  if (!holdsAny(text, false)) {
    runs.append(false, text);
    return;
  }
  runs.append(false, XmlEscapeUtils::unescapeXml(text, XmlEscapeUtils::Lines::Text, &timeLimit));
}

namespace {

std::atomic<std::size_t> leastPieceTokens{std::size_t{1} << 20};
std::atomic<std::size_t> pieceThreads{0};

bool isAttributeToken(const Token& token) noexcept {
  const XmlTokenType type = H::typeOf(token);
  return type == XmlTokenType::AttributeName || type == XmlTokenType::AttributeValue ||
         type == XmlTokenType::AttributeNameTypeRef;
}

using Nodes = std::vector<XmlElementNode>;

// A maker of a whole document's values at once, on one thread: short texts met again share their
// string values, and the blocks come faulted in.
void madeAtOnce(XmlValueMaker& make) {
  make.shareShortStrings();
  make.takeBlocksFromRegions();
  make.objectsInOneRoom();
}

// Makes values from tokens as they come, into nodes: nodes[0] is the document, nodes[k] the open
// element of depth k - 1.
class ValueBuilder {
 public:
  ValueBuilder(Nodes& nodes, std::size_t open, const XmlIndexPass::Options& options, XmlTokenKeys& keys, XmlValueMaker& make)
      : nodes_(nodes), open_(open), options_(options), keys_(keys), make_(make) {}

  // Tokens base to base + size - 1: makes what they hold up to a start tag whose tokens after it
  // have not all come (last: all have); returns how many it took.
  std::size_t take(std::span<const Token> tokens, std::int64_t base, bool last) {
    const std::size_t to = tokens.size();
    const std::int64_t count = base + static_cast<std::int64_t>(to);
    auto at = [tokens, base](std::int64_t i) { return tokens[static_cast<std::size_t>(i - base)]; };
    const bool mixed = options_.mixed;
    // Whether the token at k starts nothing inside an element of depth d (k: the token after its text).
    auto endsLeaf = [&](std::size_t k, std::size_t d) {
      if (k >= to) return true;
      const std::size_t depth = static_cast<std::size_t>(H::depthOf(tokens[k]));
      if (H::isAnyStart(tokens[k])) return depth <= d;
      return (mixed ? depth : depth + 1) <= d;
    };
    for (std::size_t i = 0; i < to; ++i) {
      const Token t = tokens[i];
      const auto d = static_cast<std::size_t>(H::depthOf(t));
      if (H::isAnyStart(t)) {
        std::size_t j = i + 1;
        while (j < to && isAttributeToken(tokens[j])) ++j;
        if (!last && j + 1 >= to) return i;
        while (open_ > d) closeOne();
        if (mixed) xmlFlushText(nodes_[open_], options_.rule, make_);
        // A leaf whose content is one run of plain text (a record's field): its value made at once.
        if (j < to && H::typeOf(tokens[j]) == XmlTokenType::Text &&
            static_cast<std::size_t>(H::depthOf(tokens[j])) == (mixed ? d + 1 : d) && endsLeaf(j + 1, d)) {
          if (model::ValueRef value = keys_.plainLeaf(tokens[j], H::isStartElementWithNull(t), options_.rule, make_)) {
            model::ValueRef key = keys_.key(base + static_cast<std::int64_t>(i), count, at, make_);
            nodes_[open_].children.push(std::move(key), std::move(value));
            i = j;
            continue;
          }
        }
        if (++open_ == nodes_.size()) nodes_.emplace_back();
        XmlElementNode& node = nodes_[open_];
        node.reset();
        node.nil = H::isStartElementWithNull(t);
        node.key = keys_.key(base + static_cast<std::int64_t>(i), count, at, make_);
      } else if (H::isTextOrCdata(t)) {
        const std::size_t owner = mixed ? d : d + 1;
        while (open_ > owner) closeOne();
        keys_.appendText(nodes_[open_].text, t, make_.timeLimit());
      }
    }
    return to;
  }
  // Closes the open elements down to keepOpen.
  void close(std::size_t keepOpen) {
    while (open_ > keepOpen) closeOne();
  }

 private:
  void closeOne() {
    XmlElementNode& node = nodes_[open_];
    model::ValueRef value = xmlElementValue(node, options_.rule, options_.mixed, make_);
    nodes_[--open_].children.push(std::move(node.key), std::move(value));
  }

  Nodes& nodes_;
  std::size_t open_;
  const XmlIndexPass::Options& options_;
  XmlTokenKeys& keys_;
  XmlValueMaker& make_;
};

// Makes the values of tokens [from, to) into nodes (see ValueBuilder), open elements closed down
// to keepOpen at the end.
void buildValues(const std::vector<Token>& tokens, std::size_t from, std::size_t to, std::size_t open, std::size_t keepOpen,
                 Nodes& nodes, const XmlIndexPass::Options& options, XmlTokenKeys& keys, XmlValueMaker& make) {
  ValueBuilder builder(nodes, open, options, keys, make);
  builder.take(std::span<const Token>(tokens).subspan(from, to - from), static_cast<std::int64_t>(from), true);
  builder.close(keepOpen);
}

std::size_t threadsToUse() {
  const std::size_t limit = pieceThreads.load(std::memory_order_relaxed);
  return limit ? limit : std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

void xmlOnThreads(std::size_t count, const std::function<void(std::size_t)>& work, const std::function<void()>& own) {
  std::vector<std::thread> workers;
  struct Join {
    std::vector<std::thread>& workers;
    ~Join() {
      for (std::thread& worker : workers) worker.join();
    }
  } join{workers};
  std::size_t started = 0;
  workers.reserve(count);
  try {
    for (; started < count; ++started) workers.emplace_back(work, started);
  } catch (const std::system_error&) {
    // A thread that cannot start (no room for its stack): its pieces run here, after the own one.
  }
  own();
  for (std::size_t k = started; k < count; ++k) work(k);
}

void setXmlValuePieces(std::size_t minimumTokens, std::size_t threads) noexcept {
  leastPieceTokens.store(minimumTokens, std::memory_order_relaxed);
  pieceThreads.store(threads, std::memory_order_relaxed);
}

namespace {

// The values of the tokens [from, to), one piece of the root's children, made with blocks and
// names of its own: the first piece from the document's start (nodes[0] the document, nodes[1] the
// root), the others under the open root (nodes[1]).
Nodes pieceValues(std::string_view bytes, const std::vector<Token>& tokens, std::size_t from, std::size_t to, bool first,
                  bool last, const std::vector<std::int64_t>& nilOnlyTags, const XmlIndexPass::Options& options,
                  const XmlNamespaceTable& namespaces) {
  XmlValueMaker make(true);
  madeAtOnce(make);
  make.limitTimeBy(options.timeLimit);
  XmlTokenKeys keys(bytes, namespaces, nilOnlyTags, options.bytes == XmlIndexPass::Bytes::Latin1);
  Nodes nodes(first ? 1 : 2);
  buildValues(tokens, from, to, first ? 0 : 1, 1, nodes, options, keys, make);
  // Mixed content: the root's text before the next piece's first child is a member here.
  if (options.mixed && !last) xmlFlushText(nodes[1], options.rule, make);
  return nodes;
}

// The document's value: the members and text of the later pieces' root joined in order to the
// first piece's.
model::ValueRef joinedPieces(Nodes& nodes, const std::vector<Nodes*>& later, const XmlIndexPass::Options& options) {
  XmlValueMaker make(true);
  make.limitTimeBy(options.timeLimit);
  XmlElementNode& root = nodes[1];
  std::size_t members = root.children.size();
  for (const Nodes* piece : later) members += (*piece)[1].children.size();
  root.children.reserve(members);
  for (Nodes* piece : later) {
    root.children.append((*piece)[1].children);
    root.text.append((*piece)[1].text);
  }
  model::ValueRef value = xmlElementValue(root, options.rule, options.mixed, make);
  nodes[0].children.push(std::move(root.key), std::move(value));
  return make.object(nodes[0].children);
}

// The value of a document scanned whole, the root's children cut into pieces on threads when it
// has many.
model::ValueRef xmlValueOfTokens(std::string_view bytes, const std::vector<Token>& tokens, const XmlIndexPass::Options& options,
                                 const XmlIndexPass::Result& result) {
  const std::size_t least = std::max<std::size_t>(leastPieceTokens.load(std::memory_order_relaxed), 2);
  const std::size_t threads = std::min(threadsToUse(), tokens.size() / least);
  std::vector<std::size_t> cuts{0};  // where pieces start: the document, then children of the root
  if (threads > 1) {
    const std::size_t step = tokens.size() / threads;
    for (std::size_t i = 1, next = step; i < tokens.size() && cuts.size() < threads; ++i) {
      if (i >= next && H::isAnyStart(tokens[i]) && H::depthOf(tokens[i]) == 1) {
        cuts.push_back(i);
        next = i + step;
      }
    }
  }
  if (cuts.size() == 1) {
    XmlValueMaker make(true);
    madeAtOnce(make);
    make.limitTimeBy(options.timeLimit);
    XmlTokenKeys keys(bytes, result.namespaces, result.nilOnlyTags, options.bytes == XmlIndexPass::Bytes::Latin1);
    Nodes nodes(1);
    buildValues(tokens, 0, tokens.size(), 0, 0, nodes, options, keys, make);
    return make.object(nodes[0].children);
  }
  std::vector<Nodes> pieces(cuts.size());
  std::vector<std::exception_ptr> failures(cuts.size());
  auto runPiece = [&](std::size_t k) {
    try {
      const std::size_t to = k + 1 < cuts.size() ? cuts[k + 1] : tokens.size();
      pieces[k] = pieceValues(bytes, tokens, cuts[k], to, k == 0, to == tokens.size(), result.nilOnlyTags, options,
                              result.namespaces);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  xmlOnThreads(cuts.size() - 1, [&](std::size_t k) { runPiece(k + 1); }, [&] { runPiece(0); });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  std::vector<Nodes*> later;
  for (std::size_t k = 1; k < pieces.size(); ++k) later.push_back(&pieces[k]);
  return joinedPieces(pieces[0], later, options);
}

}  // namespace

namespace {

// The values of one piece of a scan made as its tokens come: the first piece from the document's
// start (nodes[0] the document, nodes[1] the root), the others under the open root (nodes[1]),
// with blocks and names of its own.
class PieceValues final : public XmlIndexPass::Consumer {
 public:
  PieceValues(std::string_view bytes, const XmlIndexPass::Options& options, const XmlNamespaceTable& namespaces,
              const std::vector<std::int64_t>& nilOnlyTags, bool first, bool last)
      : options_(options),
        first_(first),
        last_(last),
        keys_(bytes, namespaces, nilOnlyTags, options.bytes == XmlIndexPass::Bytes::Latin1),
        nodes_(first ? 1 : 2),
        builder_(nodes_, first ? 0 : 1, options, keys_, make_) {
    madeAtOnce(make_);
    make_.limitTimeBy(options.timeLimit);
  }
  std::size_t take(std::span<const Token> tokens, std::int64_t base, bool last) override {
    return builder_.take(tokens, base, last);
  }
  std::shared_ptr<void> made() override {
    if (first_ && last_) {
      // The whole document: the root closed too (it may be a leaf, never opened).
      builder_.close(0);
      return std::make_shared<Nodes>(std::move(nodes_));
    }
    builder_.close(1);
    // Mixed content: the root's text before the next piece's first child is a member here.
    if (options_.mixed && !last_) xmlFlushText(nodes_[1], options_.rule, make_);
    return std::make_shared<Nodes>(std::move(nodes_));
  }

 private:
  const XmlIndexPass::Options& options_;
  bool first_;
  bool last_;
  XmlValueMaker make_{true};
  XmlTokenKeys keys_;
  Nodes nodes_;
  ValueBuilder builder_;
};

}  // namespace

std::optional<model::ValueRef> xmlValueOfScan(std::string_view bytes, const XmlIndexPass::Options& options) {
  XmlIndexPass::Result result;
  std::vector<XmlIndexPass::Piece> pieces;
  const XmlIndexPass::Consumers consumers = [&](std::size_t index, bool last, const std::vector<std::int64_t>& nilOnlyTags) {
    return std::unique_ptr<XmlIndexPass::Consumer>(
        std::make_unique<PieceValues>(bytes, options, result.namespaces, nilOnlyTags, index == 0, last));
  };
  // A document scanned whole has its values made as the tokens come unless it may have enough
  // tokens (about one in eight bytes) to be cut for threads.
  const bool wholeToConsumer = bytes.size() / 8 < leastPieceTokens.load(std::memory_order_relaxed);
  if (!XmlIndexPass::run(bytes, options, pieces, result, consumers, wholeToConsumer)) return std::nullopt;
  if (!pieces[0].made) return xmlValueOfTokens(bytes, pieces[0].tokens, options, result);
  if (pieces.size() == 1) {
    XmlValueMaker make(true);
    return make.object((*static_cast<Nodes*>(pieces[0].made.get()))[0].children);
  }
  std::vector<Nodes*> later;
  for (std::size_t k = 1; k < pieces.size(); ++k) later.push_back(static_cast<Nodes*>(pieces[k].made.get()));
  return joinedPieces(*static_cast<Nodes*>(pieces[0].made.get()), later, options);
}

std::optional<XmlIndexPass::Options> XmlIndexPass::optionsFor(const XmlReaderSettings& settings, const platform::Charset& charset,
                                                              model::EvaluationContext& ctx) {
  std::string name = charset.name();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Options options;
  if (name == "ISO-8859-1") {
    options.bytes = Bytes::Latin1;
  } else if (name == "US-ASCII") {
    options.bytes = Bytes::Ascii;
  } else if (name != "UTF-8") {
    return std::nullopt;
  }
  options.mixed = ctx.serviceManager().settingsService()->xmlReaderSettings().honourMixedContentStructure();
  options.rule = settings.nullRule();
  options.attributeSizeLimit = settings.attributeSizeLimit();
  options.timeLimit = TimeLimitPoll(ctx);
  return options;
}

model::ValueRef IndexedXmlReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  std::lock_guard guard(lock_);
  if (root_) return root_;
  Ref<core::InputStream> input = source_->asInputStream(ctx);
  std::string bytes;
  try {
    std::uint8_t chunk[65536];
    for (;;) {
      const std::int64_t n = input->read(std::span<std::uint8_t>(chunk, sizeof chunk));
      if (n <= 0) break;
      bytes.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    }
  } catch (...) {
    ctx.serviceManager().resourceManager()->closeResourceNow(input);
    throw;
  }
  ctx.serviceManager().resourceManager()->closeResourceNow(input);

  // The front end chose this reader for a charset the scanner reads.
  const XmlIndexPass::Options options = *XmlIndexPass::optionsFor(*settings_, source_->charset(), ctx);
  Ref<TokenArray> tokens = TokenArray::apply(ctx);
  XmlIndexPass::Result result;
  if (XmlIndexPass::run(bytes, options, *tokens, result)) {
    auto held = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view text(*held);
    auto document = makeRef<HeldXmlDocument>(std::move(held), text, std::move(tokens), std::move(result), options);
    document->sayWhenMemoryRunsOut(outOfMemoryText(name));
    root_ = document->root(ctx);
    return root_;
  }
  tokens->close();
  auto held = SourceProvider::apply(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), source_->charset());
  const auto whole = makeRef<InMemoryXmlReader>(std::move(held), settings_);
  passOutOfMemoryTextTo(*whole);
  root_ = whole->read(name, ctx);
  return root_;
}

}  // namespace corvane::module
