// The 64-bit + - * / operators on small numbers, called through their overload sets (the
// dispatch a call site does without a cache: the first overload whose types accept the operands),
// and the plain Number operation beside them. Every benchmark reports "allocs/iter".

#include <benchmark/benchmark.h>

#include "AllocationCounting.h"
#include "grammar/OpIdentifier.h"
#include "model/values/BooleanValue.h"
#include "model/values/NumberValue.h"
#include "parser/location/CorvLocation.h"
#include "runtime/core/operator/OperatorTables.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace {

using corvane::bench::measure;
using corvane::model::Number;
using corvane::model::NumberValue;
using corvane::model::ValueRef;

// Operands cycle through small values so the whole quotients of / stay whole.
void operatorCall(benchmark::State& state, const corvane::grammar::BinaryOpIdentifier& id) {
  corvane::testing::installTestRuntimeTypes();
  corvane::testing::TestContext context;
  const auto op = corvane::runtime::OperatorTables::binaryOperator(id, corvane::parser::UnknownLocation::ref());
  const ValueRef left = NumberValue::apply(840);
  const ValueRef rights[] = {NumberValue::apply(2), NumberValue::apply(3), NumberValue::apply(4), NumberValue::apply(5)};
  std::size_t i = 0;
  measure(state, [&] {
    ValueRef result = op->call(left, rights[i++ & 3], *context.context);
    benchmark::DoNotOptimize(result);
  });
}

void BM_OperatorAdd(benchmark::State& state) { operatorCall(state, corvane::grammar::AdditionOpId); }
void BM_OperatorSubtract(benchmark::State& state) { operatorCall(state, corvane::grammar::SubtractionOpId); }
void BM_OperatorMultiply(benchmark::State& state) { operatorCall(state, corvane::grammar::MultiplicationOpId); }
void BM_OperatorDivide(benchmark::State& state) { operatorCall(state, corvane::grammar::DivisionOpId); }
BENCHMARK(BM_OperatorAdd);
BENCHMARK(BM_OperatorSubtract);
BENCHMARK(BM_OperatorMultiply);
BENCHMARK(BM_OperatorDivide);

// What a call site that cached its overload pays: the chosen operator called directly.
void BM_CachedSiteAdd(benchmark::State& state) {
  corvane::testing::installTestRuntimeTypes();
  corvane::testing::TestContext context;
  const auto overloads =
      corvane::runtime::OperatorTables::binaryOverloads(corvane::grammar::AdditionOpId, corvane::parser::UnknownLocation::ref());
  const ValueRef left = NumberValue::apply(840);
  const ValueRef right = NumberValue::apply(3);
  measure(state, [&] {
    ValueRef result = overloads[0]->call(left, right, *context.context);
    benchmark::DoNotOptimize(result);
  });
}
BENCHMARK(BM_CachedSiteAdd);

// A number value as the operators make it: one Number in a value, dropped at once.
void BM_NumberValueResult(benchmark::State& state) {
  std::int64_t n = 0;
  measure(state, [&] {
    ValueRef result = NumberValue::apply(Number(++n));
    benchmark::DoNotOptimize(result);
  });
}
BENCHMARK(BM_NumberValueResult);

// The same for a value kind whose memory is not reused (a Boolean value of the same shape).
void BM_UnpooledValueResult(benchmark::State& state) {
  std::int64_t n = 0;
  measure(state, [&] {
    ValueRef result = corvane::model::BooleanValue::apply((++n & 1) != 0);
    benchmark::DoNotOptimize(result);
  });
}
BENCHMARK(BM_UnpooledValueResult);

// The Number operation alone.
void BM_NumberAddAlone(benchmark::State& state) {
  const Number a(840);
  const Number b(3);
  measure(state, [&] {
    Number r = a + b;
    benchmark::DoNotOptimize(r);
  });
}
BENCHMARK(BM_NumberAddAlone);

}  // namespace
