/*
 * Pulls array items one at a time through a list of map and filter stages, so a chain of cursors
 * runs as a single loop. The first read calls start(), which merges unread cursors below into this
 * one and splits the stages at the last filter: hasNext runs those up to it, and next runs the
 * maps after it. Between calls an item waits in held_ when it passed the look-ahead, or in
 * pending_ with the stage to resume at when a callback threw. The written variants follow the same
 * protocol but let the last map put its object straight into a sink.
 */
#include "runtime/core/functions/collections/ArrayStagesIterator.h"

#include "core/exception/StackOverflowExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/values/MaterializedValues.h"
#include "model/values/NullValue.h"
#include "model/values/ReadOnceIterator.h"
#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"

namespace corvane::runtime {

Ref<ArrayStagesIterator> ArrayStagesIterator::mapping(model::ValueIteratorRef source, FunctionValueRef mapper,
                                                      model::LocationProvider place, EvaluationContext& ctx) {
  return Ref<ArrayStagesIterator>(
      new ArrayStagesIterator(std::move(source), Stage(std::move(mapper), std::move(place), false, ctx)));
}

Ref<ArrayStagesIterator> ArrayStagesIterator::filtering(model::ValueIteratorRef source, FunctionValueRef criteria,
                                                        model::LocationProvider place, EvaluationContext& ctx) {
  return Ref<ArrayStagesIterator>(
      new ArrayStagesIterator(std::move(source), Stage(std::move(criteria), std::move(place), true, ctx)));
}

// place_ is copied in the initializer list, before the body moves the stage away. It stays the
// place of this cursor's own stage even after start() has moved that stage into another cursor.
ArrayStagesIterator::ArrayStagesIterator(model::ValueIteratorRef source, Stage stage)
    : source_(std::move(source)), place_(stage.place) {
  stages_.push_back(std::move(stage));
}

ArrayStagesIterator* ArrayStagesIterator::takeOver(const model::ValueIteratorRef& source) {
  auto* wrapper = core::dynCast<model::ReadOnceIterator<ValueRef>>(source.get());
  if (wrapper && wrapper->consumed()) return nullptr;
  auto* inner = core::dynCast<ArrayStagesIterator>(wrapper ? wrapper->source().get() : source.get());
  if (!inner || inner->started_ || inner->taken_) return nullptr;
  // Both the wrapper and the cursor are marked, so a later read that reaches this cursor directly
  // fails in checkReadable too.
  if (wrapper) wrapper->markConsumed();
  inner->taken_ = true;
  return inner;
}

void ArrayStagesIterator::start() {
  // Set before anything else, so that takeOver refuses this cursor from its first read on and its
  // stages cannot move once items have gone through them.
  started_ = true;
  if (taken_) return;
  // The taken cursors from the nearest down; their stages run before this cursor's, innermost first.
  std::vector<ArrayStagesIterator*> taken;
  // Only raw pointers are collected here; each taken cursor is reached through the source_ of the
  // one above it, so those links must stay in place until the stages have been moved.
  for (ArrayStagesIterator* inner = takeOver(source_); inner; inner = takeOver(inner->source_)) taken.push_back(inner);
  if (!taken.empty()) {
    std::vector<Stage> stages;
    for (auto at = taken.rbegin(); at != taken.rend(); ++at) {
      for (Stage& stage : (*at)->stages_) stages.push_back(std::move(stage));
      (*at)->stages_.clear();
    }
    for (Stage& stage : stages_) stages.push_back(std::move(stage));
    stages_ = std::move(stages);
    model::ValueIteratorRef bottom = std::move(taken.back()->source_);
    // From the innermost out: letting go of a source may end the cursor below, never one still to visit.
    for (auto at = taken.rbegin(); at != taken.rend(); ++at) (*at)->source_ = nullptr;
    source_ = std::move(bottom);
  }
  // For map A, filter B, map C the merged list is A, B, C and aheadStages_ becomes 2: hasNext runs
  // A and B, next runs C. Without a filter it stays 0 and no callback runs in hasNext.
  for (std::size_t i = stages_.size(); i > 0; --i) {
    if (stages_[i - 1].filter) {
      aheadStages_ = i;
      break;
    }
  }
}

void ArrayStagesIterator::checkReadable() const {
  // Must come first: a taken cursor has an empty stages_, on which back() would be undefined.
  if (taken_) throw core::ConsumedValueException::reread(place_.location(), "array");
  core::ensureNativeStack(stages_.back().place, stages_.back().ctx);
}

bool ArrayStagesIterator::runStages(ValueRef& item, std::size_t from, std::size_t to) {
  // Declared outside the try so that the handler knows which stage threw. A map assigns item only
  // after its callback returned, so at that point item is still the input of stage i.
  std::size_t i = from;
  try {
    for (; i < to; ++i) {
      Stage& stage = stages_[i];
      EvaluationContext& ctx = stage.ctx.get();
      if (!stage.filter) {
        item = stage.readsIndex ? stage.callback->call(item, indexValue(stage.index), ctx)
                                : stage.callback->call(item, *stage.null, ctx);
        ++stage.index;
        continue;
      }
      if (!model::materializesToItself(*item)) item = item->materialize(ctx);
      bool passes;
      if (stage.readsIndex) {
        passes = truthOf(stage.callback->call(item, indexValue(stage.index, stage.place), ctx), ctx);
      } else if (!stage.callback->truthAnswer(item, passes, ctx)) {
        passes = truthOf(stage.callback->call(item, *stage.null, ctx), ctx);
      }
      // Raised before the refusal is acted on, so refused items count here but not in later
      // stages. If a filter refuses the first of three items, it sees 0, 1, 2 while the map after
      // it sees 0, 1.
      ++stage.index;
      if (!passes) return false;
    }
  } catch (...) {
    keepPending(std::move(item), i);
    throw;
  }
  return true;
}

bool ArrayStagesIterator::passPending() {
  if (pending_->stage >= aheadStages_) return true;
  // Moved out and reset before the stages run, because runStages fills pending_ again if a
  // callback throws once more.
  Pending pending = std::move(*pending_);
  pending_.reset();
  if (!runStages(pending.item, pending.stage, aheadStages_)) return false;
  held_ = std::move(pending.item);
  return true;
}

bool ArrayStagesIterator::hasNext() {
  if (!started_) start();
  // A held item has already passed the look-ahead, so repeated hasNext calls neither test it again
  // nor read the source.
  if (held_) return true;
  checkReadable();
  if (pending_ && passPending()) return true;
  if (aheadStages_ == 0) return source_->hasNext();
  // (A closed context fails where runStages asks for it, after the source's read.)
  if (aheadStages_ == 1 && stages_[0].frameless && !stages_[0].ctx.isClosed()) {
    Stage& stage = stages_[0];
    EvaluationContext& ctx = stage.ctx.get();
    if (stage.frameless->ready(ctx)) return nextPassing(stage, ctx);
  }
  while (source_->hasNext()) {
    ValueRef item = source_->next();
    if (runStages(item, 0, aheadStages_)) {
      held_ = std::move(item);
      return true;
    }
  }
  return false;
}

template <bool kByName>
bool ArrayStagesIterator::nextPassing(Stage& stage, EvaluationContext& ctx) {
  // As runStages over the one filter, its callback's truthAnswer answering for every item.
  while (source_->hasNext()) {
    ValueRef item = kByName ? source_->nextSelectedByName() : source_->next();
    if (!item) [[unlikely]] {
      if (runStages(item, 0, 1)) {
        held_ = std::move(item);
        return true;
      }
      continue;
    }
    bool passes;
    try {
      if (!model::materializesToItself(*item)) item = item->materialize(ctx);
      passes = stage.frameless->truth(item, true, ctx);
    } catch (...) {
      // The filter is the only stage run ahead here, so its position is 0; the next hasNext
      // retries the item through passPending.
      keepPending(std::move(item), 0);
      throw;
    }
    ++stage.index;
    if (passes) {
      held_ = std::move(item);
      return true;
    }
  }
  return false;
}

[[gnu::always_inline]] inline ValueRef ArrayStagesIterator::nextBefore(std::size_t to) {
  ValueRef item;
  std::size_t from = aheadStages_;
  // With a filter present, hasNext does the reading and leaves the item in held_ or in pending_
  // past the look-ahead. The direct read of the source below is therefore reached only when
  // aheadStages_ is 0.
  if (aheadStages_ > 0 && !hasNext()) throw model::NoSuchElementError();
  if (aheadStages_ == 0) checkReadable();
  if (held_) {
    item = std::move(*held_);
    held_.reset();
  } else if (pending_) {
    // (Past the stages hasNext runs.)
    item = std::move(pending_->item);
    from = pending_->stage;
    pending_.reset();
  } else {
    item = source_->next();
  }
  // The stages from here on are maps, which refuse nothing, so the result of runStages can be
  // ignored. An item pending at stage `to` itself is returned as it is.
  if (from < to) runStages(item, from, to);
  return item;
}

ValueRef ArrayStagesIterator::next() {
  if (!started_) start();
  return nextBefore(stages_.size());
}

ValueRef ArrayStagesIterator::nextWritten(model::MemberSink& sink) {
  if (!started_) start();
  const std::size_t size = stages_.size();
  // A taken cursor fails as next fails; a last stage run ahead is a filter.
  if (taken_ || size <= aheadStages_) return nextBefore(size);
  Stage& stage = stages_[size - 1];
  if (stage.filter || stage.readsIndex || !stage.writes) return nextBefore(size);
  // Stops one stage short, so that the last map receives its input here and can write its object
  // to the sink.
  ValueRef item = nextBefore(size - 1);
  ValueRef made;
  try {
    EvaluationContext& ctx = stage.ctx.get();
    if (stage.frameless && item && stage.frameless->ready(ctx)) {
      // An item that a filter just before passed was materialized by it.
      made = stage.frameless->written(item, aheadStages_ > 0 && aheadStages_ == size - 1, sink, ctx);
    } else if (!stage.callback->writtenAnswer(item, sink, made, ctx)) {
      // A callback that cannot is not asked again.
      stage.writes = false;
      made = stage.callback->call(item, *stage.null, ctx);
    }
  } catch (...) {
    keepPending(std::move(item), size - 1);
    throw;
  }
  ++stage.index;
  return made;
}

ValueRef ArrayStagesIterator::nextWrittenRun(model::MemberSink& sink) {
  if (!started_) start();
  const std::size_t size = stages_.size();
  // Accepts a map alone (size 1, aheadStages_ 0) or a filter followed by a map (size 2,
  // aheadStages_ 1). Two maps give 0 + 1 != 2 and take the general way.
  if (!taken_ && (size == 1 || size == 2) && aheadStages_ + 1 == size) {
    Stage& map = stages_[size - 1];
    Stage* filter = size == 2 ? &stages_[0] : nullptr;
    if (map.frameless && map.writes && (!filter || filter->frameless)) {
      ValueRef made;
      if (writtenRun(map, filter, sink, made)) return made;
    }
  }
  return Iterator::nextWrittenRun(sink);
}

bool ArrayStagesIterator::writtenRun(Stage& map, Stage* filter, model::MemberSink& sink, ValueRef& made) {
  // What hasNext and nextWritten ask at every item, asked once: the contexts open and the
  // callbacks' guards (whose room on the stack is a deeper frame's, so checkReadable's holds too).
  // (A pending item goes the way of hasNext and nextWritten.)
  if (pending_ || map.ctx.isClosed() || (filter && filter->ctx.isClosed())) return false;
  EvaluationContext& ctx = map.ctx.get();
  EvaluationContext& test = filter ? filter->ctx.get() : ctx;
  if (!map.frameless->ready(ctx) || (filter && !filter->frameless->ready(test))) return false;
  // Items that only selections by name read need not carry their keys' attributes.
  if (map.frameless->selectsFromArgumentByName() && (!filter || filter->frameless->selectsFromArgumentByName()) &&
      selection::givesBareValuesByName(*source_)) {
    return writtenItems<true>(map, filter, sink, made, ctx, test);
  }
  return writtenItems<false>(map, filter, sink, made, ctx, test);
}

template <bool kByName>
bool ArrayStagesIterator::writtenItems(Stage& map, Stage* filter, model::MemberSink& sink, ValueRef& made,
                                       EvaluationContext& ctx, EvaluationContext& test) {
  for (;;) {
    ValueRef item;
    // An earlier hasNext may have left an item that already passed the filter; it comes before
    // anything new from the source and is not tested again.
    if (held_) {
      item = std::move(*held_);
      held_.reset();
    } else if (!filter) {
      if (!source_->hasNext()) return true;
      item = kByName ? source_->nextSelectedByName() : source_->next();
    } else {
      if (!nextPassing<kByName>(*filter, test)) return true;
      item = std::move(*held_);
      held_.reset();
    }
    try {
      if (!item) [[unlikely]] {
        // As nextWritten: the callback's written answer declines it, and is not asked again.
        map.writes = false;
        made = map.callback->call(item, *map.null, ctx);
        ++map.index;
        return true;
      }
      // An item a filter passed was materialized by it.
      made = map.frameless->written(item, filter != nullptr, sink, ctx);
    } catch (...) {
      // Pending at the map's own position: after a filter that is stage 1, which equals
      // aheadStages_, so the retry does not run the filter twice.
      keepPending(std::move(item), stages_.size() - 1);
      throw;
    }
    ++map.index;
    // A null answer means the sink wrote the object and the run goes on; any other answer ends the
    // run and goes to the caller.
    if (made) return true;
  }
}

}  // namespace corvane::runtime
