#include "interpreted/node/structure/DynamicKeyValuePairIterator.h"

#include <span>
#include <utility>
#include <vector>

#include "model/ServiceManager.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/MemberSink.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/ObjectValue.h"
#include "model/values/ReadOnceIterator.h"
#include "model/values/Value.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

using PairIterator = model::IteratorRef<model::KeyValuePair>;

// The exhausted cursor, shared: it has no state that reading changes.
PairIterator noPairs() {
  static const PairIterator empty = [] {
    PairIterator it = model::makeVectorIterator(std::make_shared<const std::vector<model::KeyValuePair>>());
    it->makeImmortal();
    return it;
  }();
  return empty;
}

const model::Type& kindType(model::TypeKind kind) { return model::RuntimeTypes::get(kind); }

// The members of an object value coerced at the constructor's place.
PairIterator membersOf(const model::ValueRef& value, const ValueNode& node, model::EvaluationContext& ctx) {
  return kindType(model::TypeKind::Object).coerce(value, node.place(), ctx)->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
}

// The chain of a dynamic object's cursor (also under the read-once wrapper of its value), else
// the cursor itself.
PairIterator flattened(PairIterator it) {
  auto* wrapper = core::dynCast<model::ReadOnceIterator<model::KeyValuePair>>(it.get());
  // A cross cast: FlattenableIterator is an optional interface beside the object's class.
  auto* flattenable = dynamic_cast<FlattenableIterator*>(wrapper ? wrapper->source().get() : it.get());
  if (!flattenable) return it;
  if (wrapper) wrapper->markConsumed();
  return flattenable->flatten();
}

// The members of an element that its cursor hands over instead of making the object (a map's
// callback that builds an object literal, model::Iterator::nextWritten), copied: they are the
// maker's only for the call.
class CopiedMembers final : public model::MemberSink {
 public:
  bool takeMembers(std::span<const model::KeyValuePair> pairs, const model::UnmadeValue*) override {
    pairs_.assign(pairs.begin(), pairs.end());
    return true;
  }
  std::span<model::KeyValuePair> pairs() noexcept { return pairs_; }
  void clear() noexcept { pairs_.clear(); }

 private:
  std::vector<model::KeyValuePair> pairs_;
};

// The members of each element of an array spread into an object, read as the consumer reaches
// them: an element whose cursor hands its members over is read from their copies (no object made
// for it); an element that is a plain object holding its members in place is read there (the
// element kept, no list or cursor made for it); any other is coerced to Object at the
// constructor, under the run's context. The copies and an element's own pairs are also handed out
// as the run they are (nextHeld), one element's at a time.
class SpreadElements final : public model::Iterator<model::KeyValuePair> {
 public:
  SpreadElements(model::IteratorRef<model::ValueRef> items, CapturedFrame frame, const ValueNode& node)
      : items_(std::move(items)), frame_(std::move(frame)), node_(&node) {}

  bool hasNext() override { return ready(); }
  model::KeyValuePair next() override {
    if (at_ < pairs_.size() || ready()) [[likely]] {
      // Copies are handed out as they are: nothing reads them again.
      if (at_ < pairs_.size()) return copies_ ? std::move(copies_[at_++]) : pairs_[at_++];
      return inner_->next();
    }
    throw model::NoSuchElementError();
  }
  bool nextHeld(std::span<const model::KeyValuePair>& run) override {
    if (at_ >= pairs_.size() && (!ready() || at_ >= pairs_.size())) return false;
    run = pairs_.subspan(at_);
    at_ = pairs_.size();
    return true;
  }

 private:
  bool ready() {
    for (;;) {
      if (at_ < pairs_.size()) [[likely]] return true;
      if (!rest_.empty()) {
        pairs_ = std::exchange(rest_, {});
        at_ = 0;
        continue;
      }
      if (inner_ && inner_->hasNext()) return true;
      if (!pending_ && !items_->hasNext()) return false;
      load();
    }
  }
  void load() {
    pairs_ = {};
    rest_ = {};
    at_ = 0;
    inner_ = nullptr;
    element_ = nullptr;
    copies_ = nullptr;
    model::ValueRef item = model::pendingOr(pending_, [&] { return items_->nextWritten(copied_); });
    if (!item) {
      pairs_ = copied_.pairs();
      copies_ = copied_.pairs().data();
      return;
    }
    copied_.clear();
    if (item->valueKind() == model::ValueKind::ObjectSeqObjectValue &&
        model::heldPairRuns(*static_cast<const model::ObjectSeqObjectValue&>(*item).seq(), pairs_, rest_)) {
      element_ = std::move(item);
      return;
    }
    inner_ = model::keptOnFailure(pending_, item, [&] { return membersOf(item, *node_, frame_.context()); });
  }

  model::IteratorRef<model::ValueRef> items_;
  CopiedMembers copied_;
  CapturedFrame frame_;
  const ValueNode* node_;
  // The element read in place (it keeps its members) and the next of its pairs, in one run or
  // two (model::heldPairRuns: rest_ follows pairs_).
  model::ValueRef element_;
  std::span<const model::KeyValuePair> pairs_;
  std::span<const model::KeyValuePair> rest_;
  std::size_t at_ = 0;
  model::KeyValuePair* copies_ = nullptr;  // pairs_ when they are copied_'s
  PairIterator inner_;  // any other element's members
  std::optional<model::ValueRef> pending_;  // an element whose coercion failed (keptOnFailure)
};

}  // namespace

DynamicKeyValuePairIterator::DynamicKeyValuePairIterator(std::vector<const ValueNode*> parts, ExecutionContext& ctx,
                                                         const ValueNode& node)
    : parts_(std::move(parts)),
      frame_(ctx),
      node_(&node),
      cpuLimit_(ctx.serviceManager().cpuLimitService()),
      current_(noPairs()) {}

bool DynamicKeyValuePairIterator::advance(bool checkLimit) {
  if (current_->hasNext()) return true;
  if (checkLimit) cpuLimit_.check(nullptr);
  return loadIterator();
}

bool DynamicKeyValuePairIterator::hasNext() { return advance(true); }

model::KeyValuePair DynamicKeyValuePairIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  return current_->next();
}

bool DynamicKeyValuePairIterator::nextHeld(std::span<const model::KeyValuePair>& run) {
  // The current part asked first: it loads its next element itself.
  return current_->nextHeld(run) || (advance(true) && current_->nextHeld(run));
}

model::IteratorRef<model::KeyValuePair> DynamicKeyValuePairIterator::flatten() {
  Ref<DynamicKeyValuePairIterator> self(this);
  return model::makeFunctionIterator<model::KeyValuePair>([self]() -> std::optional<model::KeyValuePair> {
    if (!self->advance(false)) return std::nullopt;
    return self->current_->next();
  });
}

Ref<MappedDynamicKeyValuePairIterator> DynamicKeyValuePairIterator::map(PairMapper mapper) {
  return makeRef<MappedDynamicKeyValuePairIterator>(Ref<DynamicKeyValuePairIterator>(this), std::move(mapper));
}

model::KeyValuePair MappedDynamicKeyValuePairIterator::next() {
  model::KeyValuePair pair = model::pendingOr(pending_, [&] { return source_->next(); });
  return model::keptOnFailure(pending_, pair, [&] { return mapper_(pair); });
}

model::IteratorRef<model::KeyValuePair> MappedDynamicKeyValuePairIterator::flatten() {
  return model::makeSteppedIterator<model::KeyValuePair>(
      source_->flatten(),
      [self = Ref<MappedDynamicKeyValuePairIterator>(this)](const model::KeyValuePair& pair) -> std::optional<model::KeyValuePair> {
        return self->mapper_(pair);
      },
      std::exchange(pending_, std::nullopt));
}

model::IteratorRef<model::KeyValuePair> mapPairs(model::IteratorRef<model::KeyValuePair> it, PairMapper mapper) {
  auto* wrapper = core::dynCast<model::ReadOnceIterator<model::KeyValuePair>>(it.get());
  if (auto* dynamic = core::dynCast<DynamicKeyValuePairIterator>(wrapper ? wrapper->source().get() : it.get())) {
    if (wrapper) wrapper->markConsumed();
    return dynamic->map(std::move(mapper));
  }
  return model::makeSteppedIterator<model::KeyValuePair>(
      std::move(it), [mapper = std::move(mapper)](const model::KeyValuePair& pair) -> std::optional<model::KeyValuePair> {
        return mapper(pair);
      });
}

bool DynamicKeyValuePairIterator::loadIterator() {
  while (nextPart_ < parts_.size()) {
    // Past the part once it ran; a first hasNext that fails is asked again of its cursor.
    current_ = loadNext(*parts_[nextPart_]);
    ++nextPart_;
    if (current_->hasNext()) return true;
  }
  return false;
}

PairIterator DynamicKeyValuePairIterator::loadNext(const ValueNode& part) {
  return frame_.run([&](ExecutionContext& ctx) -> PairIterator {
    model::ValueRef value = part.execute(ctx);
    if (kindType(model::TypeKind::KeyValuePair).accepts(*value, ctx)) {
      return model::makeSingleIterator(value->evaluate(ctx).as<model::KeyValuePair>());
    }
    if (kindType(model::TypeKind::Object).accepts(*value, ctx)) return flattened(membersOf(value, *node_, ctx));
    if (kindType(model::TypeKind::Array).accepts(*value, ctx)) {
      model::ArraySeqRef elements =
          kindType(model::TypeKind::Array).coerce(value, node_->place(), ctx)->evaluate(ctx).as<model::ArraySeqRef>();
      return makeRef<SpreadElements>(elements->toIterator(), frame_, *node_);
    }
    if (kindType(model::TypeKind::Null).accepts(*value, ctx)) return noPairs();
    throw runtime::InvalidObjectExpansionException::apply(part.location(), value, ctx);
  });
}

}  // namespace corvane::interpreted
