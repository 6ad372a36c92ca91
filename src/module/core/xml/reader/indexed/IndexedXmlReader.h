#pragma once

// The indexed XML read. One pass of the engine's own scanner over the input's bytes records a
// two-word token per start tag, attribute name and value, character-data run and CDATA section
// (XmlTokenHelper), and checks that the document is well-formed as it goes. Values are then made
// from the tokens and the kept bytes when they are first used: an element's members are found by
// one forward walk over its tokens. A document the scanner does not take itself (a DOCTYPE, a
// fault, an entity it does not know, nesting at the parser's limit, an attribute past
// maxAttributeSize) is read by the in-memory reader over the same bytes, so that its value, its
// failure and its safety settings are those of the other readers.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ObjectBlocks.h"
#include "core/OnceValue.h"
#include "model/values/ObjectValue.h"
#include "module/core/common/TokenArray.h"
#include "module/core/xml/reader/XmlSourceReader.h"
#include "module/core/xml/reader/indexed/XmlTokenHelper.h"
#include "module/core/xml/reader/memory/XmlTextRuns.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

// The namespaces that tokens name: (prefix, URI) pairs by position, each once, in the order of
// first use. Positions stop below NO_NAMESPACE (the next one is refused with the token layout's
// namespace failure).
class XmlNamespaceTable {
 public:
  std::int32_t add(std::string_view prefix, std::string_view uri);
  const std::string& prefix(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)].first; }
  const std::string& uri(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)].second; }
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::int32_t> positions_;
};

// The tokens of a held document by index: in memory, or in a token array.
struct XmlVectorTokens {
  const Token* tokens;
  Token operator()(std::int64_t i) const noexcept { return tokens[i]; }
};
struct XmlArrayTokens {
  TokenArray* array;
  Token operator()(std::int64_t i) const { return array->apply(i); }
};

// The keys of one document's elements made from their tokens: names made once each (found by
// namespace and local name bytes), attributes unescaped, xsi:type references resolved through
// the namespace table. One thread at a time.
class XmlTokenKeys {
 public:
  XmlTokenKeys(std::string_view bytes, const XmlNamespaceTable& namespaces, const std::vector<std::int64_t>& nilOnlyTags,
               bool latin1)
      : bytes_(bytes), namespaces_(namespaces), nilOnlyTags_(nilOnlyTags), latin1_(latin1) {}

  // The key of the element whose start token is at the index; at(i) gives token i (count: how
  // many there are).
  template <class At>
  model::ValueRef key(std::int64_t start, std::int64_t count, At&& at, XmlValueMaker& make);
  // The text of a TEXT or CDATA token appended to the runs, as the parser gives it; its references
  // replaced under the time limit.
  void appendText(XmlTextRuns& runs, const Token& token, TimeLimitPoll& timeLimit) const;
  // The value of a leaf whose content is the TEXT token, when its bytes read as they stand (UTF-8
  // input, no reference, no CR), else null: null for a nil leaf, else the text under the rule.
  model::ValueRef plainLeaf(const Token& token, bool nil, XmlNullRule rule, XmlValueMaker& make) const;
  // plainLeaf, called.
  model::ValueRef leaf(const Token& token, bool nil, XmlNullRule rule, XmlValueMaker& make) const;

 private:
  struct Name {
    std::int32_t ns = -1;
    bool attribute = false;
    std::string local;
    std::unique_ptr<model::QualifiedName> name;
    // The plain key of an element, the name value of an attribute: handed out without a counted
    // step each.
    core::HandleBank<const model::Value> value;
  };
  Name& nameOf(const Token& token, bool attribute);
  model::ValueRef attributeValue(const Token& token, XmlValueMaker& make) const;
  // The bytes of a token's span, UTF-8 also for Latin-1 input (then in scratch).
  std::string_view utf8(const Token& token, bool named, std::string& scratch) const;
  // The bytes at a token's place: the scan made it, so it lies within the input.
  std::string_view bytesAt(std::size_t offset, std::size_t length) const noexcept { return {bytes_.data() + offset, length}; }

  std::string_view bytes_;
  const XmlNamespaceTable& namespaces_;
  const std::vector<std::int64_t>& nilOnlyTags_;  // start tokens whose only attributes are xsi:nil, ascending
  bool latin1_;
  std::vector<Name*> slots_ = std::vector<Name*>(1024);  // the last name seen of each slot
  std::unordered_map<std::string, std::unique_ptr<Name>> all_;
  std::vector<model::NameValuePair> pairs_;
};

// The token pass alone, over bytes in UTF-8 (or in Latin-1, or US-ASCII).
struct XmlIndexPass {
  enum class Bytes : std::uint8_t { Utf8, Latin1, Ascii };
  struct Options {
    Bytes bytes = Bytes::Utf8;
    bool mixed = true;
    XmlNullRule rule = XmlNullRule::Blank;
    std::int64_t attributeSizeLimit = 524288;
    TimeLimitPoll timeLimit;  // each scanner counts its own copy down
  };
  struct Result {
    XmlNamespaceTable namespaces;
    std::vector<std::int64_t> nilOnlyTags;
  };
  // A piece of a document scanned in pieces: what its consumer made of it on the thread that
  // scanned it and its tags whose only attributes are xsi:nil (indexes in the piece); a
  // document scanned whole is one piece of tokens, without consumer.
  struct Piece {
    std::vector<Token> tokens;
    std::vector<std::int64_t> nilOnlyTags;
    std::shared_ptr<void> made;
  };
  // Takes the tokens of one piece as they are scanned, a chunk at a time, on the piece's thread.
  class Consumer {
   public:
    virtual ~Consumer() = default;
    // The piece's tokens from index base on: takes a leading part of them and returns its size
    // (the rest comes again, with the tokens after it); last: the piece's end, all are taken.
    virtual std::size_t take(std::span<const Token> tokens, std::int64_t base, bool last) = 0;
    // What was made of the piece, after its last take.
    virtual std::shared_ptr<void> made() = 0;
  };
  // The consumer of a piece, made on its thread before its scan: the piece's place, whether it is
  // the last, and its xsi:nil-only tags, filled as the scan goes.
  using Consumers =
      std::function<std::unique_ptr<Consumer>(std::size_t index, bool last, const std::vector<std::int64_t>& nilOnlyTags)>;
  // Appends the document's tokens; false when the scanner leaves the document to the parser
  // (the tokens appended so far are then of no use). Scanned in pieces, each piece fills an
  // array of its own (TokenArray::piece), joined in order.
  static bool run(std::string_view bytes, const Options& options, TokenArray& tokens, Result& result);
  static bool run(std::string_view bytes, const Options& options, std::vector<Token>& tokens, Result& result);
  // The document in pieces, each handed to its consumer as it is scanned (a piece made in vain is
  // dropped when another one fails to meet its cut); a document too small for pieces is one piece
  // for a consumer too when wholeToConsumer is set; else, and for a large one that has to be
  // scanned whole, one piece of tokens that no consumer sees, its xsi:nil-only tags in result.
  static bool run(std::string_view bytes, const Options& options, std::vector<Piece>& pieces, Result& result,
                  const Consumers& consumers, bool wholeToConsumer);
  // The options of a read with these settings, over bytes in the charset (none: a charset the
  // scanner does not read).
  static std::optional<Options> optionsFor(const XmlReaderSettings& settings, const platform::Charset& charset,
                                           model::EvaluationContext& ctx);
};

// The whole document's value made from its tokens at once (the in-memory read of a document the
// scanner takes): each piece of the scan made into values on its thread, or the tokens of a
// document scanned whole cut at the root's children when it has many; none when the scanner
// leaves the document to the parser.
std::optional<model::ValueRef> xmlValueOfScan(std::string_view bytes, const XmlIndexPass::Options& options);
// Pieces of at least minimumTokens tokens on at most threads threads (0: as many as the process
// may run on, at most 8); for the tests.
void setXmlValuePieces(std::size_t minimumTokens, std::size_t threads) noexcept;
// Runs work(k) for k from 0 to count - 1 on threads of their own while the caller runs own(), those
// whose thread cannot start after it on the caller's; returns when all have ended (work catches its
// own failures).
void xmlOnThreads(std::size_t count, const std::function<void(std::size_t)>& work, const std::function<void()>& own);
// The scan of a document in pieces of at least minimumBytes bytes on at most threads threads (0: as
// many as the process may run on, at most 8; default: pieces of 4 MiB); for the tests.
void setXmlScanPieces(std::size_t minimumBytes, std::size_t threads) noexcept;

class IndexedXmlReader final : public XmlSourceReader {
 public:
  using XmlSourceReader::XmlSourceReader;
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;

 private:
  std::mutex lock_;
  model::ValueRef root_;
};

}  // namespace corvane::module
