// Chains of concatenation onto the newest result, as a loop or a fold builds them, for strings,
// objects and arrays, appending (acc ++ x) and prepending (x ++ acc); each chain is read once at
// the end (length or size, and a walk of every element), so the figures include what reading a
// deeply nested result costs.
#include <benchmark/benchmark.h>

#include "model/structure/CompositeSeq.h"
#include "model/structure/SliceCharSequence.h"
#include "support/ValueFixtures.h"

namespace {

using namespace corvane;
using model::ArraySeqRef;
using model::ObjectSeqRef;
using model::TextRef;

// The context member is constructed before this constructor's body runs, so the runtime types are
// installed once the context already exists.
struct Fixture {
  Fixture() { corvane::testing::installTestRuntimeTypes(); }
  model::EvaluationContext& ctx() { return *context.context; }
  corvane::testing::TestContext context;
};

// Called after the timing loop, when iterations() is final: 3 iterations of a 10000-step chain
// report 30000 items. The rate is therefore per concatenation, though the time behind it also
// covers the read at the end.
void reportSteps(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Needs no Fixture, since these text operations take no evaluation context.
void stringChain(benchmark::State& state, bool prepend) {
  const TextRef step = model::StringCharSequence::make(u"q");
  for (auto _ : state) {
    // Declared inside the timed loop, so every iteration grows a new chain, and letting go of the
    // old one is timed too. After 10000 steps the text has 10001 characters.
    TextRef acc = model::StringCharSequence::make(u"<");
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      acc = prepend ? model::SliceCharSequence::concat(step, acc) : model::SliceCharSequence::concat(acc, step);
    }
    benchmark::DoNotOptimize(acc->length());
    benchmark::DoNotOptimize(acc->hashCode());
  }
  reportSteps(state);
}

void objectChain(benchmark::State& state, bool prepend) {
  Fixture f;
  // One pair, built once outside the timing; it is both the chain's start and the operand of each
  // step, so every pair in the chain has the key k.
  const ObjectSeqRef step =
      model::ObjectSeqs::of(std::vector<model::KeyValuePair>{model::KeyValuePair(model::MaterializedKeyValue::of("k"),
                                                                                 model::NumberValue::apply(1))});
  for (auto _ : state) {
    ObjectSeqRef acc = step;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      acc = prepend ? model::ObjectSeqs::concat(step, acc) : model::ObjectSeqs::concat(acc, step);
    }
    benchmark::DoNotOptimize(acc->size(f.ctx()));
    std::int64_t walked = 0;
    // The pairs are only stepped over; the count handed to DoNotOptimize keeps the walk from being
    // dropped as unused.
    for (model::PairIteratorRef it = acc->toIterator(f.ctx()); it->hasNext(); it->next()) ++walked;
    benchmark::DoNotOptimize(walked);
  }
  reportSteps(state);
}

enum class ArrayStep { Append, Prepend, ConcatRight, ConcatLeft };

// The chain starts from a composite: [0] ++ a streamed sequence of one element.
void arrayChain(benchmark::State& state, ArrayStep kind) {
  Fixture f;
  model::EvaluationContext& c = f.ctx();
  const model::ValueRef x = model::NumberValue::apply(7);
  const ArraySeqRef single = model::ArraySeqs::of({x});
  for (auto _ : state) {
    // The vector constructor taking (1, x) makes one element, so the start is [7] ++ [7] and 10000
    // steps leave 10002 elements to walk.
    const ArraySeqRef streamed = makeRef<model::IteratorArraySeq>(
        model::makeVectorIterator<model::ValueRef>(std::make_shared<const std::vector<model::ValueRef>>(1, x)));
    ArraySeqRef acc = model::CompositeArraySeq::apply(single, streamed, c);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      switch (kind) {
        case ArrayStep::Append: acc = acc->append(x, c); break;
        case ArrayStep::Prepend: acc = acc->prepend(x, c); break;
        case ArrayStep::ConcatRight: acc = acc->concat(single, c); break;
        // Here the one-element array is the receiver and the chain its argument; the other three
        // kinds call a method of the chain itself.
        case ArrayStep::ConcatLeft: acc = single->concat(acc, c); break;
      }
    }
    std::int64_t walked = 0;
    for (model::ValueIteratorRef it = acc->toIterator(); it->hasNext(); it->next()) ++walked;
    benchmark::DoNotOptimize(walked);
  }
  reportSteps(state);
}

void BM_StringAppend(benchmark::State& state) { stringChain(state, false); }
void BM_StringPrepend(benchmark::State& state) { stringChain(state, true); }
void BM_ObjectAppend(benchmark::State& state) { objectChain(state, false); }
void BM_ObjectPrepend(benchmark::State& state) { objectChain(state, true); }
void BM_ArrayAppend(benchmark::State& state) { arrayChain(state, ArrayStep::Append); }
void BM_ArrayPrepend(benchmark::State& state) { arrayChain(state, ArrayStep::Prepend); }
void BM_ArrayConcatRight(benchmark::State& state) { arrayChain(state, ArrayStep::ConcatRight); }
void BM_ArrayConcatLeft(benchmark::State& state) { arrayChain(state, ArrayStep::ConcatLeft); }

// Sizes ten times apart: if a step's cost does not depend on the chain's length, the time grows
// about tenfold and the items rate stays level.
#define CHAIN(name) BENCHMARK(name)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
CHAIN(BM_StringAppend);
CHAIN(BM_StringPrepend);
CHAIN(BM_ObjectAppend);
CHAIN(BM_ObjectPrepend);
CHAIN(BM_ArrayAppend);
CHAIN(BM_ArrayPrepend);
CHAIN(BM_ArrayConcatRight);
CHAIN(BM_ArrayConcatLeft);

}  // namespace
