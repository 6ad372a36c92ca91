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
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/OnceValue.h"
#include "model/values/ObjectValue.h"
#include "module/core/common/TokenArray.h"
#include "module/core/xml/reader/XmlSourceReader.h"
#include "module/core/xml/reader/indexed/XmlTokenHelper.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"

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

// What the pass leaves: the input's bytes, the tokens, the namespace table, and the options the
// values are made with. Values hold it by shared handle; the token array is closed with the
// execution, after which a value not yet made fails with the resource-closed error.
class XmlParseResult final : public RefCounted {
 public:
  XmlParseResult(std::string bytes, Ref<TokenArray> tokens, XmlNamespaceTable namespaces, XmlNullRule rule, bool mixed,
                 bool latin1, std::vector<std::int64_t> nilOnlyTags);

  std::string_view bytes() const noexcept { return bytes_; }
  TokenArray& tokens() const { return *tokens_; }
  const XmlNamespaceTable& namespaces() const noexcept { return namespaces_; }
  Token token(std::int64_t index) const { return tokens_->apply(index); }
  std::int64_t tokenCount() const { return tokens_->length(); }

  // The raw bytes of a token's text (UTF-8 also for a Latin-1 input).
  std::string raw(const Token& token, bool named) const;
  // The document's value: an object holding the root element.
  model::ValueRef root() const;
  // The members of the element whose start token is at the index (-1: the document).
  model::ObjectSeqRef members(std::int64_t start) const;

 private:
  struct Child;
  model::ValueRef keyOf(std::int64_t start, const Token& token) const;
  model::ValueRef childValue(const Child& child) const;
  const model::QualifiedName& nameOf(const Token& token, bool attribute) const;

  std::string bytes_;
  Ref<TokenArray> tokens_;
  XmlNamespaceTable namespaces_;
  XmlNullRule rule_;
  bool mixed_;
  bool latin1_;
  std::vector<std::int64_t> nilOnlyTags_;  // start tokens whose only attributes are xsi:nil, ascending
  mutable std::recursive_mutex lock_;     // the maker and the name cache
  mutable XmlValueMaker make_{true};
  mutable std::unordered_map<std::string, std::unique_ptr<model::QualifiedName>> names_;
  mutable std::unordered_map<const model::QualifiedName*, model::ValueRef> plainKeys_;
  model::ValueRef emptyValue_;
};

// An element with children: its members are made on first use, then kept.
class IndexedXmlObjectValue final : public model::ObjectValue {
 public:
  IndexedXmlObjectValue(Ref<const XmlParseResult> document, std::int64_t start)
      : model::ObjectValue({}, nullptr), document_(std::move(document)), start_(start) {}
  model::Content evaluate(model::EvaluationContext&) const override;
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }

 private:
  Ref<const XmlParseResult> document_;
  std::int64_t start_;
  core::PublishedOnce<model::ObjectSeqRef> members_;
};

// The token pass alone, over bytes in UTF-8 (or in Latin-1, or US-ASCII).
struct XmlIndexPass {
  enum class Bytes : std::uint8_t { Utf8, Latin1, Ascii };
  struct Options {
    Bytes bytes = Bytes::Utf8;
    bool mixed = true;
    XmlNullRule rule = XmlNullRule::Blank;
    std::int64_t attributeSizeLimit = 524288;
  };
  struct Result {
    XmlNamespaceTable namespaces;
    std::vector<std::int64_t> nilOnlyTags;
  };
  // Appends the document's tokens; false when the scanner leaves the document to the parser
  // (the tokens appended so far are then of no use).
  static bool run(std::string_view bytes, const Options& options, TokenArray& tokens, Result& result);
};

class IndexedXmlReader final : public XmlSourceReader {
 public:
  using XmlSourceReader::XmlSourceReader;
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;

 private:
  std::mutex lock_;
  model::ValueRef root_;
};

}  // namespace corvane::module
