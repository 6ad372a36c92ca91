#pragma once

// The lazy cursor of map and filter on arrays: the items of a source passed through stages, each
// a map (the callback's answer replaces the item) or a filter (the item goes on only when the
// criteria accepts it; it is materialized first). A stage's index counts the items offered to it,
// in 64 bits, raised after the callback answered. An item whose stage fails stays with the cursor,
// past the stages that answered, and the next read runs it from that stage on (as keptOnFailure
// keeps the items of the other cursors).
//
// Chains stay flat: before its first read, a cursor whose source is another one that nothing has
// read yet (under the read-once wrapper of a map result, or bare, as a filter result hands it
// out) takes that cursor's source and stages over instead of reading through it. So a chain that
// recursion or reduce builds, however long, reads each item with the same stack depth; the taken
// cursor fails when read afterwards. Reading through any other source guards the machine stack.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/CapturedContext.h"
#include "model/values/NullValue.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

class ArrayStagesIterator final : public model::Iterator<ValueRef> {
 public:
  // The cursor of `source map mapper`, which a map at place made: it has a next item exactly when
  // the source has one.
  static Ref<ArrayStagesIterator> mapping(model::ValueIteratorRef source, FunctionValueRef mapper,
                                          model::LocationProvider place, EvaluationContext& ctx);
  // The cursor of `source filter criteria`: hasNext tests items until one passes and holds it; the
  // index numbers report the filter's place.
  static Ref<ArrayStagesIterator> filtering(model::ValueIteratorRef source, FunctionValueRef criteria,
                                            model::LocationProvider place, EvaluationContext& ctx);

  bool hasNext() override;
  ValueRef next() override;
  // next(), the last stage a map whose callback may hand the object it makes to `sink`
  // (writtenAnswer): null when the sink wrote it.
  ValueRef nextWritten(model::MemberSink& sink) override;
  // nextWritten over the items while the sink writes them. Where the last stage is a map and any
  // stage before it one filter, both asked frameless, their guards are asked once for the run.
  ValueRef nextWrittenRun(model::MemberSink& sink) override;

 private:
  struct Stage {
    Stage(FunctionValueRef callback, model::LocationProvider place, bool filter, EvaluationContext& ctx)
        : callback(std::move(callback)), place(std::move(place)), ctx(ctx), filter(filter),
          readsIndex(this->callback->readsArgument(1)), null(&model::NullValue::instance()),
          frameless(framelessOf(*this->callback, filter, readsIndex)) {}
    FunctionValueRef callback;
    model::LocationProvider place;
    model::CapturedContext ctx;
    bool filter;
    bool readsIndex;  // asked once: whether the callback reads the index, else null stands for it
    const ValueRef* null;  // the shared null, kept (asking for it costs a call)
    bool writes = true;  // whether nextWritten asks the callback for its written answer
    // The callback's answers without their per-call guards, where the stage asks them: a filter's
    // truth, a map's written object (neither reading the index). Null otherwise.
    const model::FramelessAnswers* frameless;
    std::int64_t index = 0;

    static const model::FramelessAnswers* framelessOf(const model::FunctionValue& callback, bool filter,
                                                      bool readsIndex) noexcept {
      const model::FramelessAnswers* answers = readsIndex ? nullptr : callback.framelessAnswers();
      if (answers && !(filter ? answers->answersTruth() : answers->writesObject())) return nullptr;
      return answers;
    }
  };

  ArrayStagesIterator(model::ValueIteratorRef source, Stage stage);

  // Once, before the first read: takes over the stages of the unread cursors below the source.
  void start();
  // The source's cursor when it is a staged cursor nothing has read, marked taken (and its
  // read-once wrapper read); else null.
  static ArrayStagesIterator* takeOver(const model::ValueIteratorRef& source);
  // Runs the stages [from, to) on the item; false when a filter refused it. A stage that fails
  // leaves the item pending at that stage.
  bool runStages(ValueRef& item, std::size_t from, std::size_t to);
  // hasNext's part over the pending item: true when it is held now, or pending past the stages
  // hasNext runs; false when a filter refused it.
  bool passPending();
  // The item the stage failed on, pending there.
  void keepPending(ValueRef item, std::size_t stage) { pending_.emplace(Pending{std::move(item), stage}); }
  // hasNext's look ahead when it is one filter whose truth is asked frameless, ready under ctx:
  // its guards asked once for the items it tests.
  // kByName: the items go on only to callbacks that select from them by name
  // (Iterator::nextSelectedByName).
  template <bool kByName = false>
  bool nextPassing(Stage& stage, EvaluationContext& ctx);
  // nextWrittenRun's run over those stages (`filter` null for a map alone): false, nothing read,
  // where a guard does not hold now; else true, `made` the item the sink did not write or null
  // past the last.
  bool writtenRun(Stage& map, Stage* filter, model::MemberSink& sink, ValueRef& made);
  // writtenRun's loop once the guards hold (kByName: as nextPassing).
  template <bool kByName>
  bool writtenItems(Stage& map, Stage* filter, model::MemberSink& sink, ValueRef& made, EvaluationContext& ctx,
                    EvaluationContext& test);
  // The item the stages before next's last one leave, as next takes it.
  ValueRef nextBefore(std::size_t to);
  // Fails when this cursor's work was taken over, or when the machine stack is nearly spent.
  void checkReadable() const;

  model::ValueIteratorRef source_;
  model::LocationProvider place_;  // of this cursor's own stage
  std::vector<Stage> stages_;
  // The stages up to the last filter run when hasNext looks ahead; the rest when next hands out.
  std::size_t aheadStages_ = 0;
  std::optional<ValueRef> held_;
  // The item a stage failed on, with the stages before it run.
  struct Pending {
    ValueRef item;
    std::size_t stage;
  };
  std::optional<Pending> pending_;
  bool started_ = false;
  bool taken_ = false;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::ArrayStages> kindStamp_{this};
};

}  // namespace corvane::runtime


namespace corvane::core {

template <>
struct KindOf<runtime::ArrayStagesIterator>
    : KindRange<model::Iterator<model::ValueRef>, model::IteratorKind, model::IteratorKind::ArrayStages, model::IteratorKind::ArrayStages> {};

}  // namespace corvane::core
