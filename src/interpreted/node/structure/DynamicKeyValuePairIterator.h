#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/node/structure/CapturedFrame.h"
#include "model/service/CpuLimitService.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/Iterator.h"

namespace corvane::interpreted {

// An iterator of pairs that can hand over its remaining pairs as one plain chain, read without
// the iterator's own checks: what a dynamic object spread into another continues with.
class FlattenableIterator {
 public:
  virtual ~FlattenableIterator() = default;
  // The remaining pairs; the iterator itself is not read afterwards.
  virtual model::IteratorRef<model::KeyValuePair> flatten() = 0;
};

// The members of an object with dynamic parts ({(defaults), name: n, (extras)}), produced as the
// consumer reads. Each part runs when it is reached, in the frame the constructor ran in, and is
// spread: a pair contributes itself, an object its members, an array the members of each element
// (an element that is no object fails with the Object coercion error at the constructor), null
// nothing; any other value fails with InvalidObjectExpansionException at the part. Each time the
// current part's pairs run out, the CPU-time limit is consulted (one check in
// cpu_limit_check_frequency reaches the execution's service). One consumer, no lock.
class MappedDynamicKeyValuePairIterator;

// A function from a pair to the pair that replaces it.
using PairMapper = std::function<model::KeyValuePair(const model::KeyValuePair&)>;

class DynamicKeyValuePairIterator final : public model::Iterator<model::KeyValuePair>, public FlattenableIterator {
 public:
  // The parts whose condition held, in order; the active frame of ctx is the one they run in.
  DynamicKeyValuePairIterator(std::vector<const ValueNode*> parts, ExecutionContext& ctx, const ValueNode& node);

  bool hasNext() override;
  model::KeyValuePair next() override;
  // The current part's pairs held in place (an array's elements spread, their members copied or
  // held by the element).
  bool nextHeld(std::span<const model::KeyValuePair>& run) override;
  model::IteratorRef<model::KeyValuePair> flatten() override;
  // A view of the pairs through mapper that still flattens; evaluates nothing. This iterator is
  // read through the view from then on.
  Ref<MappedDynamicKeyValuePairIterator> map(PairMapper mapper);

 private:
  // Runs the next parts until one contributes any pair, current_ its pairs; false when the parts
  // run out. A part that fails runs again at the next read.
  bool loadIterator();
  model::IteratorRef<model::KeyValuePair> loadNext(const ValueNode& part);
  // The next pair, loading parts as needed; none at the end. Checks the limit when asked to.
  bool advance(bool checkLimit);

  std::vector<const ValueNode*> parts_;
  std::size_t nextPart_ = 0;
  CapturedFrame frame_;
  const ValueNode* node_;
  model::FrequencyBasedCpuLimitService cpuLimit_;
  model::IteratorRef<model::KeyValuePair> current_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::DynamicKeyValuePair> kindStamp_{this};
};

// The pairs of a dynamic object, each replaced by the mapper's answer as it is read (a pair the
// mapper fails on is mapped again at the next read). Spread into another dynamic object it hands
// over its source's chain, mapped lazily.
class MappedDynamicKeyValuePairIterator final : public model::Iterator<model::KeyValuePair>, public FlattenableIterator {
 public:
  MappedDynamicKeyValuePairIterator(Ref<DynamicKeyValuePairIterator> source, PairMapper mapper)
      : source_(std::move(source)), mapper_(std::move(mapper)) {}

  bool hasNext() override { return pending_ || source_->hasNext(); }
  model::KeyValuePair next() override;
  model::IteratorRef<model::KeyValuePair> flatten() override;

 private:
  Ref<DynamicKeyValuePairIterator> source_;
  PairMapper mapper_;
  std::optional<model::KeyValuePair> pending_;  // a pair the mapper failed on (keptOnFailure)
};

// The pairs of it, each through mapper as it is read: over a dynamic object's cursor (also under
// the read-once wrapper of its value, which then counts as read) a view that still flattens, over
// any other cursor a plain mapped one.
model::IteratorRef<model::KeyValuePair> mapPairs(model::IteratorRef<model::KeyValuePair> it, PairMapper mapper);

}  // namespace corvane::interpreted


namespace corvane::core {

template <>
struct KindOf<interpreted::DynamicKeyValuePairIterator>
    : KindRange<model::Iterator<model::KeyValuePair>, model::IteratorKind, model::IteratorKind::DynamicKeyValuePair, model::IteratorKind::DynamicKeyValuePair> {};

}  // namespace corvane::core
