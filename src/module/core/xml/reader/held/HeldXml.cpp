/*
 * Indexes XML bytes once into a flat run of tokens, then makes the members of one element at a
 * time from them on request. An element is named by the index of its start token, with -1 for the
 * level above the root. A child that holds elements becomes a view carrying its own index, so its
 * members are not built in the same walk. Requests share one lock, one value maker and a cache of
 * the last result.
 */
#include "module/core/xml/reader/held/HeldXml.h"

#include <utility>

#include "model/structure/ObjectSeq.h"
#include "module/core/xml/reader/memory/XmlTextRuns.h"
#include "module/reader/Reader.h"

namespace corvane::module {

using H = XmlTokenHelper;

// Returns null when the index pass does not take the bytes, so the caller must check the result.
Ref<HeldXmlDocument> HeldXmlDocument::build(Holder holder, std::string_view bytes, const XmlIndexPass::Options& options) {
  std::vector<Token> tokens;
  // About one token in ten bytes in records: pages past the last token written are never touched.
  tokens.reserve(bytes.size() / 8 + 16);
  XmlIndexPass::Result result;
  if (!XmlIndexPass::run(bytes, options, tokens, result)) return nullptr;
  return makeRef<HeldXmlDocument>(std::move(holder), bytes, std::move(tokens), std::move(result), options);
}

HeldXmlDocument::HeldXmlDocument(Holder holder, std::string_view bytes, std::vector<Token> tokens, XmlIndexPass::Result result,
                                 const XmlIndexPass::Options& options)
    : HeldXmlDocument(std::move(holder), bytes, std::move(tokens), nullptr, std::move(result), options) {}

HeldXmlDocument::HeldXmlDocument(Holder holder, std::string_view bytes, Ref<TokenArray> tokens, XmlIndexPass::Result result,
                                 const XmlIndexPass::Options& options)
    : HeldXmlDocument(std::move(holder), bytes, {}, std::move(tokens), std::move(result), options) {
  // The array lives as long as the document, not the execution: a value kept past its run (a
  // module's lazy variable read from a file) still makes its members.
  array_->leaveExecution();
}

// The other constructors delegate here with one token store each: a null array_ means the tokens
// are in tokens_. keys_ is given the members because result has been moved from by then.
HeldXmlDocument::HeldXmlDocument(Holder holder, std::string_view bytes, std::vector<Token> tokens, Ref<TokenArray> array,
                                 XmlIndexPass::Result result, const XmlIndexPass::Options& options)
    : holder_(std::move(holder)),
      bytes_(bytes),
      tokens_(std::move(tokens)),
      array_(std::move(array)),
      namespaces_(std::move(result.namespaces)),
      nilOnlyTags_(std::move(result.nilOnlyTags)),
      rule_(options.rule),
      mixed_(options.mixed),
      keys_(bytes_, namespaces_, nilOnlyTags_, options.bytes == XmlIndexPass::Bytes::Latin1) {
  make_.shareShortStrings();
}

HeldXmlDocument::~HeldXmlDocument() {
  if (!array_) return;
  // An exception leaving a destructor would end the process, so a failing close is swallowed.
  try {
    array_->close();
  } catch (...) {
  }
}

model::ObjectSeqRef HeldXmlDocument::members(std::int64_t start, model::EvaluationContext& ctx) const {
  // Though const, this changes the cache, the time limits and make_, so concurrent callers must
  // take turns.
  std::lock_guard guard(lock_);
  if (start == lastStart_) return lastMembers_;
  // Never a limit a run that walked before left here: an expired one would stop a later run.
  timeLimit_.follow(ctx);
  make_.timeLimit().follow(ctx);
  bool madeView = false;
  model::ObjectSeqRef members;
  try {
    members = array_ ? membersOver(start, array_->length(), XmlArrayTokens{array_.get()}, madeView)
                     : membersOver(start, static_cast<std::int64_t>(tokens_.size()), XmlVectorTokens{tokens_.data()},
                                   madeView);
  } catch (const std::bad_alloc&) {
    if (!memory_) throw;
    rethrowNamingMemory(memory_);
  }
  // A view holds a reference to this document. Caching members that contain one would close a
  // cycle, and the document would never be freed.
  if (!madeView) {
    lastStart_ = start;
    lastMembers_ = members;
  }
  return members;
}

// The element's end is found by depth alone: the first start at its depth or above, or text
// shallower than its own. For <a><b>x</b><c><d/></c></a>, start -1 gives depth -1, so a (depth 0)
// is the child and b (depth 1) makes it a view; starting at a, b is a leaf and c a view.
template <class At>
model::ObjectSeqRef HeldXmlDocument::membersOver(std::int64_t start, std::int64_t count, const At& token, bool& madeView) const {
  const std::int32_t depth = start < 0 ? -1 : H::depthOf(token(start));
  // Mixed mode puts text one level below its element, otherwise at the element's own: 3 or 2 for
  // an element at depth 2.
  const std::int32_t textDepth = mixed_ ? depth + 1 : depth;
  // Whether the token at k starts nothing inside a child (k: the token after the child's text).
  auto endsLeaf = [&](std::int64_t k) {
    if (k >= count) return true;
    const Token t = token(k);
    const std::int32_t d = H::depthOf(t);
    if (H::isAnyStart(t)) return d <= depth + 1;
    // With depth 0 and no mixed mode, text at 1 is more of the same child (2 <= 1 fails), while
    // text at 0 ends it.
    return (mixed_ ? d : d + 1) <= depth + 1;
  };
  XmlElementNode own;
  XmlElementNode child;
  std::int64_t childStart = -1;
  bool childHasChildren = false;
  auto finishChild = [&] {
    if (childStart < 0) return;
    madeView = madeView || childHasChildren;
    model::ValueRef value = childHasChildren ? makeRef<const HeldXmlObject>(Ref<const HeldXmlDocument>(this), childStart)
                                             : xmlElementValue(child, rule_, mixed_, make_);
    own.children.push(keys_.key(childStart, count, token, make_), std::move(value));
    childStart = -1;
  };
  std::int64_t i = start + 1;
  std::int64_t counted = i;
  while (i < count && !H::isAnyStart(token(i)) && !H::isTextOrCdata(token(i))) ++i;
  for (; i < count; ++i) {
    const Token t = token(i);
    const std::int32_t d = H::depthOf(t);
    if (H::isAnyStart(t)) {
      if (d <= depth) break;
      if (d == depth + 1) {
        walked(i, counted);
        finishChild();
        // Flushed after the previous child is pushed and before this one, so mixed text keeps its
        // place between them.
        if (mixed_) xmlFlushText(own, rule_, make_);
        // A leaf whose content is one run of plain text (a record's field): its value at once.
        std::int64_t j = i + 1;
        while (j < count && !H::isAnyStart(token(j)) && !H::isTextOrCdata(token(j))) ++j;
        if (j < count) {
          const Token text = token(j);
          if (H::typeOf(text) == XmlTokenType::Text && H::depthOf(text) == (mixed_ ? d + 1 : d) && endsLeaf(j + 1)) {
            if (model::ValueRef value = keys_.leaf(text, H::isStartElementWithNull(t), rule_, make_)) {
              own.children.push(keys_.key(i, count, token, make_), std::move(value));
              i = j;
              continue;
            }
          }
        }
        childStart = i;
        childHasChildren = false;
        child.reset();
        child.nil = H::isStartElementWithNull(t);
      } else if (d == depth + 2) {
        // From here the child's text is no longer gathered, as finishChild makes a view from
        // childStart instead.
        childHasChildren = true;
      }
    } else if (H::isTextOrCdata(t)) {
      if (d < textDepth) break;
      if (d == textDepth) {
        finishChild();
        keys_.appendText(own.text, t, make_.timeLimit());
      } else if (d == textDepth + 1 && childStart >= 0 && !childHasChildren) {
        keys_.appendText(child.text, t, make_.timeLimit());
      }
    }
  }
  walked(i, counted);
  finishChild();
  return xmlElementMembers(own, rule_, mixed_, make_);
}

model::ValueRef HeldXmlDocument::root(model::EvaluationContext& ctx) const {
  return makeRef<const model::ObjectSeqObjectValue>(members(-1, ctx));
}

}  // namespace corvane::module
