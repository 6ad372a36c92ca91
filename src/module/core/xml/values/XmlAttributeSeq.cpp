/*
 * Keeps name-value pairs in room allocated together with the sequence object. The factories
 * compute that room and the constructor moves the pairs into it; afterwards toIterator() walks the
 * held pairs in place, while toStream() copies them.
 */
#include "module/core/xml/values/XmlAttributeSeq.h"

#include <new>
#include <vector>

#include "model/structure/Seq.h"

namespace corvane::module {

namespace {
// A cursor over the pairs, keeping their holder.
class XmlAttributeIterator final : public model::Iterator<model::NameValuePair> {
 public:
  XmlAttributeIterator(Ref<const XmlAttributeSeq> holder, std::span<const model::NameValuePair> pairs)
      : holder_(std::move(holder)), pairs_(pairs) {}
  bool hasNext() override { return i_ < pairs_.size(); }
  model::NameValuePair next() override {
    // The index stays put on failure, so further calls throw again.
    if (i_ >= pairs_.size()) throw model::NoSuchElementError();
    return pairs_[i_++];
  }

 private:
  // pairs_ is only a view; this reference keeps the storage behind it alive after the caller drops
  // the sequence.
  Ref<const XmlAttributeSeq> holder_;
  std::span<const model::NameValuePair> pairs_;
  std::size_t i_ = 0;
};
}  // namespace

// Must be created with room for pairs.size() pairs, as the factories do; nothing here checks it.
XmlAttributeSeq::XmlAttributeSeq(std::span<model::NameValuePair> pairs) noexcept
    : size_(static_cast<std::uint32_t>(pairs.size())) {
  model::NameValuePair* to = items();
  // The room is raw memory, hence construction in place rather than assignment. The caller's pairs
  // are left moved-from.
  for (model::NameValuePair& pair : pairs) ::new (to++) model::NameValuePair(std::move(pair));
}

Ref<XmlAttributeSeq> XmlAttributeSeq::make(core::ObjectBlocks& blocks, std::span<model::NameValuePair> pairs) {
  return blocks.makeWithRoom<XmlAttributeSeq>(pairs.size() * sizeof(model::NameValuePair), pairs);
}

// The extra valueSize bytes are only reserved; the constructor does not fill them.
Ref<XmlAttributeSeq> XmlAttributeSeq::makeWithValueRoom(core::ObjectBlocks& blocks, std::span<model::NameValuePair> pairs,
                                                       std::size_t valueSize) {
  // The span passed as a copy: an instantiation of its own, so that make's stays inlined in it.
  return blocks.makeWithRoom<XmlAttributeSeq>(pairs.size() * sizeof(model::NameValuePair) + valueSize,
                                              std::span<model::NameValuePair>(pairs));
}

model::IteratorRef<model::NameValuePair> XmlAttributeSeq::toIterator() const {
  return makeRef<XmlAttributeIterator>(Ref<const XmlAttributeSeq>(this), *heldPairs());
}

model::SeqRef<model::NameValuePair> XmlAttributeSeq::toStream() const {
  const std::span<const model::NameValuePair> pairs = *heldPairs();
  // The copy has its own shared vector, so the result does not depend on this object's lifetime.
  return makeRef<model::VectorSeq<model::NameValuePair>>(
      std::make_shared<const std::vector<model::NameValuePair>>(pairs.begin(), pairs.end()));
}

}  // namespace corvane::module
