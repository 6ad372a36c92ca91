#include "module/core/json/reader/memory/InlineSeqs.h"

#include <array>
#include <memory>
#include <new>
#include <span>

#include "model/structure/CharSequence.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/Seq.h"
#include "model/values/StringValue.h"
#include "model/values/Value.h"
#include "module/core/json/reader/JsonPlaces.h"

namespace corvane::module {

namespace inlineseq {

template <class T>
std::shared_ptr<const std::vector<T>> LazyList<T>::get(std::span<const T> items) const {
  if (const auto* list = list_.get()) return *list;
  list_.publish(std::make_shared<const std::vector<T>>(items.begin(), items.end()));
  return *list_.get();
}

template class LazyList<model::KeyValuePair>;
template class LazyList<model::ValueRef>;

namespace {
// A cursor over items held inline, keeping their holder.
template <class T, class Holder>
class InlineIterator final : public model::Iterator<T> {
 public:
  InlineIterator(Ref<Holder> holder, std::span<const T> items) : holder_(std::move(holder)), items_(items) {}
  bool hasNext() override { return i_ < items_.size(); }
  T next() override {
    if (i_ >= items_.size()) throw model::NoSuchElementError();
    return items_[i_++];
  }

 private:
  Ref<Holder> holder_;
  std::span<const T> items_;
  std::size_t i_ = 0;
};
}  // namespace

}  // namespace inlineseq

namespace {
// Lets go of an item: a string value made in its text's room (a streamed record's texts met
// once) that only the container holds goes here with its text, the text's room counted to the
// container's block like any other in it (else the value's own disposal would look up the
// thread's state twice, for the value and for its text).
[[gnu::always_inline]] inline void releaseItem(core::BlockRelease& release, model::ValueRef& item) noexcept {
  const model::Value* value = item.get();
  if (value && value->soleHandle()) [[unlikely]] {
    if (const model::CharSequence* text = model::StringValue::destroyInTextRoom(*value)) {
      static_cast<void>(item.detach());
      release.release(text);
      return;
    }
  }
  release.release(item);
}
}  // namespace

InlineObjectSeq::~InlineObjectSeq() {
  // The members go with the sequence, those in its block at once. (The pairs stand in the
  // sequence's own room: their handles are taken out, which leaves nothing to destroy of them.)
  core::BlockRelease release(*this, this);
  for (model::KeyValuePair& pair : std::span(items(), size_)) {
    releaseItem(release, const_cast<model::ValueRef&>(pair.value()));
    release.release(const_cast<model::ValueRef&>(pair.key()));
  }
}

Ref<InlineObjectSeq> InlineObjectSeq::make(ObjectBlocks& blocks, std::span<const HeldPair> pairs) {
  return blocks.makeWithRoom<InlineObjectSeq>(pairs.size() * sizeof(model::KeyValuePair), pairs);
}

Ref<InlineObjectSeq> InlineObjectSeq::makeWithValueRoom(ObjectBlocks& blocks, std::span<const HeldPair> pairs, std::size_t valueSize) {
  // The span passed as a copy: an instantiation of its own, so that make's stays inlined in it.
  return blocks.makeWithRoom<InlineObjectSeq>(pairs.size() * sizeof(model::KeyValuePair) + valueSize,
                                              std::span<const HeldPair>(pairs));
}

std::optional<model::ObjectSeqRef> InlineObjectSeq::allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) {
  return model::objectscan::allMatching(toIterator(ctx), key, ctx, true);
}

std::optional<model::KeyValuePair> InlineObjectSeq::apply(std::int64_t index, model::EvaluationContext&) {
  if (index < 0 || index >= size_) return std::nullopt;
  return items()[index];
}

model::ObjectSeqRef InlineObjectSeq::removeKey(const model::QualifiedName& name, model::EvaluationContext& ctx) {
  std::vector<model::KeyValuePair> kept;
  for (const model::KeyValuePair& pair : pairs()) {
    if (!removes(name, pair, ctx)) kept.push_back(pair);
  }
  return makeRef<model::ArrayObjectSeq>(std::move(kept), true, false);
}

std::optional<model::KeyValuePair> InlineObjectSeq::selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) {
  const model::QualifiedName wanted = nameOf(key, ctx);
  for (const model::KeyValuePair& pair : pairs()) {
    if (selects(wanted, pair, ctx)) return pair;
  }
  return std::nullopt;
}

model::PairIteratorRef InlineObjectSeq::toIterator(model::EvaluationContext&) {
  return makeRef<inlineseq::InlineIterator<model::KeyValuePair, InlineObjectSeq>>(Ref<InlineObjectSeq>(this), pairs());
}

model::PairSeqRef InlineObjectSeq::toSeq(model::EvaluationContext& ctx) {
  return makeRef<model::VectorSeq<model::KeyValuePair>>(toArray(ctx));
}

std::optional<model::IndexedSelection<model::KeyValuePair>> InlineObjectSeq::keyValueOfWithIndex(const model::Value& key,
                                                                                                 model::EvaluationContext& ctx) {
  const model::QualifiedName wanted = nameOf(key, ctx);
  for (std::uint32_t index = 0; index < size_; ++index) {
    const model::KeyValuePair& pair = items()[index];
    if (selects(wanted, pair, ctx)) return model::IndexedSelection<model::KeyValuePair>{index, pair, this};
  }
  return std::nullopt;
}

std::optional<model::IndexedSelection<model::ValueRef>> InlineObjectSeq::selectValueWithIndex(const model::Value& key,
                                                                                              model::EvaluationContext& ctx) {
  return model::objectscan::valueWithIndex(keyValueOfWithIndex(key, ctx));
}

InlineArraySeq::~InlineArraySeq() {
  core::BlockRelease release(*this, this);
  for (model::ValueRef& value : std::span(items(), size_)) releaseItem(release, value);
}

Ref<InlineArraySeq> InlineArraySeq::make(ObjectBlocks& blocks, std::span<const model::Value* const> values) {
  return blocks.makeWithRoom<InlineArraySeq>(values.size() * sizeof(model::ValueRef), values);
}

model::ValueRef InlineArraySeq::apply(std::int64_t index, model::EvaluationContext&) {
  if (index < 0 || index >= size_) return nullptr;
  return items()[index];
}

model::ValueIteratorRef InlineArraySeq::toIterator() {
  return makeRef<inlineseq::InlineIterator<model::ValueRef, InlineArraySeq>>(Ref<InlineArraySeq>(this), values());
}

model::ValueSeqRef InlineArraySeq::toSeq() { return makeRef<model::VectorSeq<model::ValueRef>>(toArray()); }

TextArraySeq::~TextArraySeq() {
  if (const InlineArraySeq* made = elements_.load(std::memory_order_acquire)) made->release();
}

const InlineArraySeq& TextArraySeq::elements() const {
  if (const InlineArraySeq* made = elements_.load(std::memory_order_acquire)) return *made;
  ObjectBlocks blocks(0);
  blocks.useSizedBlocks();
  blocks.keepWithEachBlock(JsonPlaces::keeperOf(*places_));
  blocks.beginGroup();
  std::array<const model::Value*, kMaxElements> values;
  std::uint32_t made = 0;
  try {
    const auto* text = inlineseq::itemsAfter<std::uint8_t>(this);
    // Each element is a quote, its units, a quote and the comma before the next.
    for (std::uint32_t at = 0; made < count_; ++made) {
      const std::uint32_t start = at + 1;
      std::uint32_t end = start;
      while (text[end] != '"') ++end;
      model::LocationProvider place = model::LocationProvider::inBlock(*places_, first_ + at);
      if (end == start) {
        values[made] = blocks.makeSized<const model::StringValue>(model::StringValue::WithoutSchema{}, model::TextRef(model::StringCharSequence::empty()),
                                                                  std::move(place))
                           .detach();
      } else {
        // As the read makes a text met for the first time: the value in the room after its units.
        Ref<const model::InlineCharSequence> units =
            model::InlineCharSequence::makeSizedWithValueRoom(blocks, text + start, end - start, sizeof(model::StringValue));
        auto* value = ::new (units->valueRoom())
            model::StringValue(model::StringValue::WithoutSchema{}, model::TextRef::adopt(units.detach()), std::move(place));
        value->retainNew();
        values[made] = value;
      }
      at = end + 2;
    }
  } catch (...) {
    for (std::uint32_t i = 0; i < made; ++i) values[i]->release();
    throw;
  }
  Ref<InlineArraySeq> list;
  try {
    list = InlineArraySeq::makeSized(blocks, std::span<const model::Value* const>(values.data(), count_));
  } catch (...) {
    for (std::uint32_t i = 0; i < count_; ++i) values[i]->release();
    throw;
  }
  blocks.endGroup();
  const InlineArraySeq* none = nullptr;
  const InlineArraySeq* mine = list.detach();
  if (!elements_.compare_exchange_strong(none, mine, std::memory_order_acq_rel, std::memory_order_acquire)) {
    // Another thread made them first.
    mine->release();
    return *none;
  }
  return *mine;
}

model::ValueRef TextArraySeq::apply(std::int64_t index, model::EvaluationContext& ctx) {
  if (index < 0 || index >= count_) return nullptr;
  return const_cast<InlineArraySeq&>(elements()).apply(index, ctx);
}

model::ValueArray TextArraySeq::toArray() { return const_cast<InlineArraySeq&>(elements()).toArray(); }

model::ValueIteratorRef TextArraySeq::toIterator() { return const_cast<InlineArraySeq&>(elements()).toIterator(); }

model::ValueSeqRef TextArraySeq::toSeq() { return const_cast<InlineArraySeq&>(elements()).toSeq(); }

}  // namespace corvane::module
