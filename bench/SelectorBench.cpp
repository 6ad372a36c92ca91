// .name on objects: in memory (many receivers of one shape, the key at position 5 of 8) with the
// remembered position, with the plain search of a computed key, missing, and through the set's
// dispatch; and on the objects of the indexed JSON read. Beside them, the floor: the same key
// found by a loop over the members comparing names. ns per selection (one iteration selects from
// every receiver once: divide by the receivers counter) and allocations per iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AllocationCounting.h"
#include "model/EvaluationContext.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "module/DataFormats.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "runtime/core/operator/selectors/SelectorTable.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;
using model::ValueRef;

// Both receiver sets have this size, so one iteration makes 1024 selections.
constexpr int kReceivers = 1024;
constexpr int kMembers = 8;
// Counted from zero: field5 is the sixth of the eight members. It must stay below kMembers, or the
// wanted name would be in no receiver.
constexpr int kWanted = 5;

// One context serves every benchmark here. It is made on the first call and kept in a static Ref,
// so the returned reference stays valid between benchmarks.
model::EvaluationContext& context() {
  static Ref<model::EvaluationContext> ctx = [] {
    testing::installTestRuntimeTypes();
    return model::EvaluationContext::create();
  }();
  return *ctx;
}

std::string memberName(int k) { return "field" + std::to_string(k); }

// kReceivers objects of one shape: field0 ... field7, numbers.
const std::vector<ValueRef>& inMemoryReceivers() {
  static const std::vector<ValueRef> receivers = [] {
    std::vector<ValueRef> all;
    for (int r = 0; r < kReceivers; ++r) {
      std::vector<model::KeyValuePair> members;
      for (int k = 0; k < kMembers; ++k) {
        // Names repeat from object to object while values do not: field5 of receiver 2 holds 2 * 8
        // + 5 = 21.
        members.emplace_back(model::MaterializedKeyValue::of(memberName(k)), model::NumberValue::apply(r * kMembers + k));
      }
      all.push_back(model::ObjectValues::of(std::move(members)));
    }
    return all;
  }();
  return receivers;
}

// The same objects read by the indexed JSON reader from a file.
const std::vector<ValueRef>& jsonReceivers() {
  static const std::vector<ValueRef> receivers = [] {
    // The process id keeps two runs at the same time from writing to one file.
    const auto path = std::filesystem::temp_directory_path() / ("corvane-selector-bench-" + std::to_string(getpid()) + ".json");
    {
      // The enclosing block ends the stream's life, which flushes and closes the file before the
      // reader opens it.
      std::ofstream out(path);
      out << "[";
      for (int r = 0; r < kReceivers; ++r) {
        out << (r ? ",{" : "{");
        // The arithmetic binds tighter than <<, so the sum is printed as one number: r = 1, k = 2
        // gives "field2":10.
        for (int k = 0; k < kMembers; ++k) out << (k ? "," : "") << "\"" << memberName(k) << "\":" << r * kMembers + k;
        out << "}";
      }
      out << "]";
    }
    Ref<module::Reader> reader = module::builtInFormat<module::kJsonDataFormat>().reader(module::SourceProvider::apply(path), context());
    const ValueRef document = reader->read("payload", context());
    std::vector<ValueRef> all;
    // The elements are gathered into a vector here, so the timed loops walk a plain vector and
    // never the document's iterator.
    for (auto it = document->evaluate(context()).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) all.push_back(it->next());
    // The timed loops run after this, when the path is gone and the local reader and document are
    // released. The receivers must therefore hold whatever they still need from the input.
    std::filesystem::remove(path);
    return all;
  }();
  return receivers;
}

// The key is built once and shared, so no selection pays for making the name.
const ValueRef& wantedName() {
  static const ValueRef name = makeRef<const model::NameValue>(model::QualifiedName(memberName(kWanted)));
  return name;
}

// ns per selection: an iteration selects once from each receiver.
void perSelection(benchmark::State& state, std::size_t receivers) {
  state.counters["receivers"] = static_cast<double>(receivers);
  // The rate flag multiplies by the iterations and divides by the time, and the invert flag turns
  // that into time per selection. An iteration of 20,480 ns over 1024 receivers shows as 20 ns.
  state.counters["ns/selection"] = benchmark::Counter(static_cast<double>(receivers),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Callers build the receivers, the key and the selector before the measured part starts. One
// selector serves all receivers, so anything it keeps from one selection is there for the next.
void selectFromEach(benchmark::State& state, const std::vector<ValueRef>& receivers,
                    const runtime::BinarySelectorOperator& selector, const ValueRef& key) {
  // Fetched once outside the loop, so that the selections do not include the check of the
  // function's static.
  model::EvaluationContext& ctx = context();
  bench::measure(state, [&] {
    for (const ValueRef& receiver : receivers) {
      runtime::Selection selected = selector.select(receiver, key, ctx);
      benchmark::DoNotOptimize(selected);
    }
  });
  perSelection(state, receivers.size());
}

void BM_NameInMemoryRemembered(benchmark::State& state) {
  // The second argument is the only difference from BM_NameInMemoryPlainSearch, so the gap between
  // the two figures comes from it.
  const auto site = makeRef<const runtime::ObjectNameValueSelectorOperator>(nullptr, true);
  selectFromEach(state, inMemoryReceivers(), *site, wantedName());
}
BENCHMARK(BM_NameInMemoryRemembered);

void BM_NameInMemoryPlainSearch(benchmark::State& state) {
  const auto site = makeRef<const runtime::ObjectNameValueSelectorOperator>(nullptr, false);
  selectFromEach(state, inMemoryReceivers(), *site, wantedName());
}
BENCHMARK(BM_NameInMemoryPlainSearch);

void BM_NameInMemoryMissing(benchmark::State& state) {
  const auto site = makeRef<const runtime::ObjectNameValueSelectorOperator>(nullptr, true);
  // No member is called "absent" (they run from field0 to field7), so every selection ends without
  // a match.
  const ValueRef missing = makeRef<const model::NameValue>(model::QualifiedName("absent"));
  selectFromEach(state, inMemoryReceivers(), *site, missing);
}
BENCHMARK(BM_NameInMemoryMissing);

// The loop of selectFromEach is repeated because that helper takes a single operator and not a
// set. Here wantedName() is called per selection, so its static check is part of the figure.
void BM_NameInMemoryThroughTheSet(benchmark::State& state) {
  runtime::SelectorSite where;
  where.nameKey = true;
  const runtime::BinarySelectorSet set(grammar::ValueSelectorOpId, where);
  model::EvaluationContext& ctx = context();
  const std::vector<ValueRef>& receivers = inMemoryReceivers();
  bench::measure(state, [&] {
    for (const ValueRef& receiver : receivers) {
      runtime::Selection selected = set.select(receiver, wantedName(), ctx);
      benchmark::DoNotOptimize(selected);
    }
  });
  perSelection(state, receivers.size());
}
BENCHMARK(BM_NameInMemoryThroughTheSet);

// The floor: the members' names compared in a loop, no selector.
void BM_NameInMemoryLoopFloor(benchmark::State& state) {
  model::EvaluationContext& ctx = context();
  const std::vector<ValueRef>& receivers = inMemoryReceivers();
  const model::QualifiedName wanted(memberName(kWanted));
  bench::measure(state, [&] {
    for (const ValueRef& receiver : receivers) {
      const model::Content content = receiver->evaluate(ctx);
      const model::KeyValueArray members = content.as<model::ObjectSeqRef>()->toArray(ctx);
      for (const model::KeyValuePair& member : *members) {
        // The cast is not checked at run time. It relies on the keys that inMemoryReceivers makes
        // with MaterializedKeyValue::of; receivers with other kinds of key would need a test
        // first.
        if (wanted.matches(static_cast<const model::KeyValue&>(*member.key()).name())) {
          benchmark::DoNotOptimize(member.value());
          // Stopping at the match means six comparisons per receiver for field5, or 6144 per
          // iteration.
          break;
        }
      }
    }
  });
  perSelection(state, receivers.size());
}
BENCHMARK(BM_NameInMemoryLoopFloor);

void BM_NameIndexedJsonRemembered(benchmark::State& state) {
  const auto site = makeRef<const runtime::ObjectNameValueSelectorOperator>(nullptr, true);
  // The first call writes and reads the JSON file while the arguments are evaluated, before the
  // timing. Both JSON benchmarks then select from the same value objects.
  selectFromEach(state, jsonReceivers(), *site, wantedName());
}
BENCHMARK(BM_NameIndexedJsonRemembered);

void BM_NameIndexedJsonPlainSearch(benchmark::State& state) {
  const auto site = makeRef<const runtime::ObjectNameValueSelectorOperator>(nullptr, false);
  selectFromEach(state, jsonReceivers(), *site, wantedName());
}
BENCHMARK(BM_NameIndexedJsonPlainSearch);

}  // namespace
