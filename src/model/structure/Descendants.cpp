/*
 * Walks the content below an array or object with an explicit stack holding one cursor per open
 * container. descendantsOf pushes the root's cursor. Each fill takes entries from the top cursor,
 * pushes a cursor for an entry that is itself a container, and leaves the entry in next_ for
 * hasNext to report and next to hand out.
 */
#include "model/structure/Descendants.h"

#include <optional>
#include <variant>
#include <vector>

#include "model/CapturedContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/values/AttributesValue.h"
#include "parser/location/CorvLocation.h"
#include "model/values/Value.h"

namespace corvane::model {

namespace {

class DescendantsIterator final : public Iterator<ValueRef> {
 public:
  explicit DescendantsIterator(EvaluationContext& ctx) : ctx_(ctx), cpuLimit_(ctx.serviceManager().cpuLimitService()) {}
  void push(const ArraySeqRef& array) { stack_.emplace_back(array->toIterator()); }
  void push(const ObjectSeqRef& object) { stack_.emplace_back(object->toIterator(ctx_.get())); }

  bool hasNext() override {
    fill();
    return next_.get() != nullptr;
  }
  ValueRef next() override {
    fill();
    if (!next_) throw NoSuchElementError();
    ValueRef value = std::move(next_);
    next_ = nullptr;
    return value;
  }

 private:
  using Frame = std::variant<ValueIteratorRef, PairIteratorRef>;

  // An element or member whose check, materialization or look below fails stays pending, taken
  // from the top cursor (which the failure leaves on top), for the next fill to try again.
  void fill() {
    // For [1, [2, 3]] the successive fills give 1, then [2, 3] while pushing its cursor, then 2
    // and 3 from that cursor; both cursors are then popped and the walk ends.
    while (!next_ && !stack_.empty()) {
      Frame& top = stack_.back();
      if (auto* elements = std::get_if<ValueIteratorRef>(&top)) {
        // The pending entry is tested first because it has already left the cursor: if it was the
        // last one, hasNext is false and popping here would lose it.
        if (!pendingElement_ && !(*elements)->hasNext()) {
          stack_.pop_back();
          continue;
        }
        ValueRef element = pendingOr(pendingElement_, [&] { return (*elements)->next(); });
        keptOnFailure(pendingElement_, element, [&] {
          cpuLimit_->check(&parser::UnknownLocation::instance());
          // Materialized only to look inside; the element handed out is the one the cursor gave.
          // The push may reallocate stack_, so top and elements must not be used afterwards.
          descendInto(*element->materialize(ctx_.get()));
        });
        next_ = std::move(element);
      } else {
        PairIteratorRef& pairs = std::get<PairIteratorRef>(top);
        if (!pendingPair_ && !pairs->hasNext()) {
          stack_.pop_back();
          continue;
        }
        KeyValuePair pair = pendingOr(pendingPair_, [&] { return pairs->next(); });
        next_ = keptOnFailure(pendingPair_, pair, [&] {
          cpuLimit_->check(&parser::UnknownLocation::instance());
          ValueRef value = pair.value()->materialize(ctx_.get());
          // An attribute wrapper already on the value is taken off, so the one for this key is not
          // stacked on it.
          if (auto* wrapped = core::dynCast<AttributeDelegateValue>(value.get())) value = wrapped->wrapped();
          // Built before descendInto pushes: a failure after the push would leave this pair
          // pending beneath its own child's cursor.
          ValueRef delegate = makeRef<const AttributeDelegateValue>(value, pair.key());
          descendInto(*value);
          return delegate;
        });
      }
    }
  }

  // Pushes the content below a value when it is a container; pushed after the value is chosen,
  // so the value comes before its descendants.
  void descendInto(const Value& materialized) {
    EvaluationContext& ctx = ctx_.get();
    const Content content = materialized.evaluate(ctx);
    if (const ArraySeqRef* array = content.getIf<ArraySeqRef>()) {
      stack_.emplace_back((*array)->toIterator());
    } else if (const ObjectSeqRef* object = content.getIf<ObjectSeqRef>()) {
      stack_.emplace_back((*object)->toIterator(ctx));
    }
  }

  CapturedContext ctx_;
  Ref<CpuLimitService> cpuLimit_;
  std::vector<Frame> stack_;
  ValueRef next_;
  std::optional<ValueRef> pendingElement_;  // keptOnFailure
  std::optional<KeyValuePair> pendingPair_;
};

}  // namespace

ValueIteratorRef descendantsOf(const ArraySeqRef& array, EvaluationContext& ctx) {
  auto it = makeRef<DescendantsIterator>(ctx);
  it->push(array);
  return it;
}

ValueIteratorRef descendantsOf(const ObjectSeqRef& object, EvaluationContext& ctx) {
  auto it = makeRef<DescendantsIterator>(ctx);
  it->push(object);
  return it;
}

}  // namespace corvane::model
