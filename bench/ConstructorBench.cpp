// Object and array constructors: a literal object (built once, then answered), the same members
// built at every execution, an object of dynamic parts read member by member, and a head-tail array
// streamed from a tail that is another head-tail array (the cursor takes each level over). Every
// benchmark reports "allocs/iter".

#include <benchmark/benchmark.h>

#include "AllocationCounting.h"
#include "core/Arena.h"
#include "interpreted/node/structure/ArrayNodes.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"
#include "module/writer/Writer.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;
using namespace corvane::interpreted;

struct ConstructorBenchRun {
  ConstructorBenchRun() {
    testing::installTestRuntimeTypes();
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = evaluation.get();
    run = ExecutionContext::create(std::move(parameters));
  }
  ~ConstructorBenchRun() {
    run = nullptr;
    evaluation->close();
  }
  // Four members "a".."d" of literal numbers.
  std::vector<const KeyValuePairNode*> members(bool literal) {
    std::vector<const KeyValuePairNode*> made;
    for (const char* name : {"a", "b", "c", "d"}) {
      const ValueNode& key = KeyNode::literalKeyNode(arena, *arena.make<StringNode>(std::string_view(name)), nullptr, nullptr);
      made.push_back(arena.make<KeyValuePairNode>(key, *arena.make<NumberNode>(model::Number(1)), nullptr, literal));
    }
    return made;
  }

  core::Arena arena;
  Ref<model::EvaluationContext> evaluation = model::EvaluationContext::create();
  Ref<ExecutionContext> run;
};

void BM_LiteralObject(benchmark::State& state) {
  ConstructorBenchRun bench;
  const LiteralObjectNode node(bench.members(true));
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(node.execute(*bench.run)); });
}
BENCHMARK(BM_LiteralObject);

void BM_PlainObjectOfLiteralMembers(benchmark::State& state) {
  ConstructorBenchRun bench;
  const ObjectNode node(bench.members(true));
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(node.execute(*bench.run)); });
}
BENCHMARK(BM_PlainObjectOfLiteralMembers);

// {(a), (b), (c), (d)} of four one-member literal objects, built and read.
void BM_DynamicObjectRead(benchmark::State& state) {
  ConstructorBenchRun bench;
  std::vector<const ValueNode*> parts;
  for (const KeyValuePairNode* member : bench.members(true)) {
    parts.push_back(bench.arena.make<LiteralObjectNode>(std::vector<const KeyValuePairNode*>{member}));
  }
  const DynamicObjectNode node(parts);
  corvane::bench::measure(state, [&] {
    model::IteratorRef<model::KeyValuePair> it =
        node.execute(*bench.run)->evaluate(*bench.run).as<model::ObjectSeqRef>()->toIterator(*bench.run);
    while (it->hasNext()) benchmark::DoNotOptimize(it->next());
  });
}
BENCHMARK(BM_DynamicObjectRead);

// [1 ~ [1 ~ ... [1 ~ []]]] of 1000 levels, streamed: per element, one level built and taken over.
void BM_HeadTailArrayStream(benchmark::State& state) {
  ConstructorBenchRun bench;
  constexpr int kLevels = 1000;
  const ValueNode* next = bench.arena.make<LiteralArrayNode>(std::vector<const ValueNode*>{});
  for (int i = 0; i < kLevels; ++i) next = bench.arena.make<HeadTailArrayNode>(*bench.arena.make<NumberNode>(model::Number(1)), *next);
  corvane::bench::measure(state, [&] {
    model::IteratorRef<model::ValueRef> it = next->execute(*bench.run)->evaluate(*bench.run).as<model::ArraySeqRef>()->toIterator();
    while (it->hasNext()) benchmark::DoNotOptimize(it->next());
  });
  state.SetItemsProcessed(state.iterations() * kLevels);
}
BENCHMARK(BM_HeadTailArrayStream);

}  // namespace
