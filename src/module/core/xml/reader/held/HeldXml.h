#pragma once

// An XML document held as the token pass's tape beside its bytes: two words a start tag, an
// attribute's name and value, a text run or a CDATA section (XmlTokenHelper). Its elements are
// light views made on demand (the document and a start token); an element's members are made
// when the view is evaluated, anew at each visit, by one forward walk of its tokens, with the
// rules of the tree the in-memory reader builds. Nothing of the document is counted per member.
// See docs/design/values.md (Held data) and docs/design/xml.md (Held form).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/exception/OutOfMemoryExceptions.h"
#include "model/values/ObjectValue.h"
#include "module/core/common/TokenArray.h"
#include "module/core/xml/reader/indexed/IndexedXmlReader.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

// Whether a document held in memory that the scanner takes is read into the held form rather than
// into the tree at once (made on threads while reading, which is faster for a document already in
// memory). Off; on only for the tests, which compare the two. The indexed read is always held.
inline std::atomic<bool> xmlHeldDocuments{false};

class HeldXmlDocument final : public RefCounted {
 public:
  // What keeps the bytes alive (the input's held array, or a string of the document's own).
  using Holder = std::shared_ptr<const void>;

  // The document of bytes held in memory, its tokens in a vector; null when the scanner leaves it
  // to the parser.
  static Ref<HeldXmlDocument> build(Holder holder, std::string_view bytes, const XmlIndexPass::Options& options);
  HeldXmlDocument(Holder holder, std::string_view bytes, std::vector<Token> tokens, XmlIndexPass::Result result,
                  const XmlIndexPass::Options& options);
  // The document of an indexed read: its tokens in the token array, which the document takes from
  // the execution's resources and closes when it goes (its index file removed then).
  HeldXmlDocument(Holder holder, std::string_view bytes, Ref<TokenArray> tokens, XmlIndexPass::Result result,
                  const XmlIndexPass::Options& options);
  ~HeldXmlDocument() override;

  // The document's value: an object holding the root element.
  model::ValueRef root(model::EvaluationContext& ctx) const;
  // The members of the element whose start token is at the index (-1: the document), made anew;
  // the walk polls the time limit of the context's run. Runs on several threads may ask at once
  // (a document kept past its run): one walks at a time. Memory that runs out in the walk says
  // what the reader's read says (sayWhenMemoryRunsOut).
  model::ObjectSeqRef members(std::int64_t start, model::EvaluationContext& ctx) const;
  // Before the document is shared: what memory running out as members are made says
  // (Reader::outOfMemoryText).
  void sayWhenMemoryRunsOut(core::OutOfMemoryText text) { memory_ = std::move(text); }
  // The bytes the tokens take.
  std::size_t tokenBytes() const noexcept { return tokens_.capacity() * sizeof(Token); }

 private:
  HeldXmlDocument(Holder holder, std::string_view bytes, std::vector<Token> tokens, Ref<TokenArray> array,
                  XmlIndexPass::Result result, const XmlIndexPass::Options& options);

  // madeView: set when a member is a view.
  template <class At>
  model::ObjectSeqRef membersOver(std::int64_t start, std::int64_t count, const At& at, bool& madeView) const;
  // Counts the tokens walked up to k against the time limit.
  void walked(std::int64_t k, std::int64_t& counted) const {
    timeLimit_.count((k - counted) * kTokenUnits);
    counted = k;
  }
  // The units a token walked counts for: its two words' bytes.
  static constexpr std::int64_t kTokenUnits = 16;

  Holder holder_;
  std::string_view bytes_;
  std::vector<Token> tokens_;
  Ref<TokenArray> array_;  // or the tokens there
  XmlNamespaceTable namespaces_;
  std::vector<std::int64_t> nilOnlyTags_;
  XmlNullRule rule_;
  bool mixed_;
  core::OutOfMemoryText memory_;
  mutable std::mutex lock_;  // the maker, the keys, the tokens, the last members and the time limit
  mutable TimeLimitPoll timeLimit_;  // of the run that walks
  mutable XmlValueMaker make_{true};
  mutable XmlTokenKeys keys_;
  // The members made last, of an element none of whose members is a view (a record): a script
  // visits a record several times in a row (a filter's test, then each field it projects). Only
  // those: a view kept here would keep the document that keeps it.
  mutable std::int64_t lastStart_ = -2;
  mutable model::ObjectSeqRef lastMembers_;
};

// An element of a held document that has child elements: its members are made at each
// evaluation; the view keeps the document.
class HeldXmlObject final : public model::ObjectValue {
 public:
  HeldXmlObject(Ref<const HeldXmlDocument> document, std::int64_t start)
      : model::ObjectValue({}, nullptr), document_(std::move(document)), start_(start) {}
  model::Content evaluate(model::EvaluationContext& ctx) const override { return document_->members(start_, ctx); }
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext&) const override { return self(); }

 private:
  Ref<const HeldXmlDocument> document_;
  std::int64_t start_;
};

}  // namespace corvane::module
