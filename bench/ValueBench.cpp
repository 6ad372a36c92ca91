// Evaluating, comparing and coercing number, string and boolean values. Every benchmark reports
// "allocs/iter": heap allocations per iteration, counted through a replaced global operator new,
// so that these paths can be seen to allocate nothing.

#include <benchmark/benchmark.h>

#include "AllocationCounting.h"
#include "model/EvaluationContext.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/BooleanValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/ValueCoercer.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;
using namespace corvane::model;

// Builds the shared context on the first call and hands out the same one afterwards; initialising
// a function-local static runs the lambda once, even with several threads. It also installs the
// runtime types, so a benchmark has to call it before it looks up a type.
EvaluationContext& context() {
  static EvaluationContext* ctx = [] {
    // Installed before the context is created, so that the types are in place for whatever uses
    // the context.
    testing::installTestRuntimeTypes();
    Ref<EvaluationContext> created = EvaluationContext::create();
    // The local Ref gives up its hold when the lambda returns, while the raw pointer from get()
    // lives on in the static. Without this call nothing here would keep the context alive.
    created->makeImmortal();
    return created.get();
  }();
  return *ctx;
}

using corvane::bench::measure;

void BM_NumberEvaluate(benchmark::State& state) {
  EvaluationContext& ctx = context();
  // The value is made outside the measured lambda, so its own allocation stays out of the figures;
  // the other benchmarks keep to the same split.
  const ValueRef n = NumberValue::apply(42);
  measure(state, [&] {
    Content c = n->evaluate(ctx);
    // Handing the result to DoNotOptimize keeps the compiler from dropping the evaluation as
    // unused work.
    benchmark::DoNotOptimize(c.asNumber().longValue());
  });
}
BENCHMARK(BM_NumberEvaluate);

void BM_NumberEquals(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = NumberValue::apply(42);
  const ValueRef b = NumberValue::apply(42);
  measure(state, [&] { benchmark::DoNotOptimize(a->equals(*b, ctx)); });
}
BENCHMARK(BM_NumberEquals);

// Equality of one number reached two ways: 42 from an integer and 42 parsed from the text "42.0".
// BM_NumberEquals is the baseline, with both sides made from the integer.
void BM_NumberEqualsAcrossForms(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = NumberValue::apply(42);
  const ValueRef b = NumberValue::apply(Number::parse(std::string_view("42.0")));
  measure(state, [&] { benchmark::DoNotOptimize(a->equals(*b, ctx)); });
}
BENCHMARK(BM_NumberEqualsAcrossForms);

void BM_NumberCompareAndHash(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = NumberValue::apply(41);
  const ValueRef b = NumberValue::apply(42);
  measure(state, [&] {
    // The order comes back as a Number, so making and destroying it counts as part of the
    // comparison.
    Number order = a->compareTo(*b, ctx);
    benchmark::DoNotOptimize(order);
    benchmark::DoNotOptimize(a->hashCode(ctx));
  });
}
BENCHMARK(BM_NumberCompareAndHash);

void BM_StringEvaluate(benchmark::State& state) {
  EvaluationContext& ctx = context();
  // At 61 characters the text outgrows the inline buffers of the common std::string
  // implementations, so a copy of it into such a string would show up as an allocation.
  const ValueRef s = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisation");
  measure(state, [&] {
    Content c = s->evaluate(ctx);
    benchmark::DoNotOptimize(c.asText()->length());
  });
}
BENCHMARK(BM_StringEvaluate);

void BM_StringEqualsCompareHash(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisation");
  // Same length as the other text and different only in the last character, 'n' against 'N'.
  // Lengths can't settle the comparison, and a scan from the front has to pass 60 equal characters
  // first. Keep both properties when changing the texts.
  const ValueRef b = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisatioN");
  measure(state, [&] {
    benchmark::DoNotOptimize(a->equals(*b, ctx));
    Number order = a->compareTo(*b, ctx);
    benchmark::DoNotOptimize(order);
    benchmark::DoNotOptimize(a->hashCode(ctx));
  });
}
BENCHMARK(BM_StringEqualsCompareHash);

void BM_StringEquals(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisation");
  const ValueRef b = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisatioN");
  measure(state, [&] { benchmark::DoNotOptimize(a->equals(*b, ctx)); });
}
BENCHMARK(BM_StringEquals);

void BM_StringCompare(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisation");
  const ValueRef b = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisatioN");
  measure(state, [&] {
    Number order = a->compareTo(*b, ctx);
    benchmark::DoNotOptimize(order);
  });
}
BENCHMARK(BM_StringCompare);

// The same object is hashed in every iteration, so a hash that the value stored would be computed
// once and then only read back.
void BM_StringHash(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisation");
  measure(state, [&] { benchmark::DoNotOptimize(a->hashCode(ctx)); });
}
BENCHMARK(BM_StringHash);

// Three operations share one iteration, so the reported time and allocations are their sum. The
// operands differ, which means equals has no match to find.
void BM_BooleanEvaluateEqualsCompare(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef t = BooleanValue::apply(true);
  const ValueRef f = BooleanValue::apply(false);
  measure(state, [&] {
    Content c = t->evaluate(ctx);
    benchmark::DoNotOptimize(c.asBoolean());
    benchmark::DoNotOptimize(t->equals(*f, ctx));
    Number order = t->compareTo(*f, ctx);
    benchmark::DoNotOptimize(order);
  });
}
BENCHMARK(BM_BooleanEvaluateEqualsCompare);

// Coercion tried while choosing an overload, and similarity: the failed tries cost no more than
// the successful ones.
void BM_CoerceMaybeTextToNumber(benchmark::State& state) {
  EvaluationContext& ctx = context();
  // Has to follow context(), which installs the types this lookup relies on.
  const Type& number = RuntimeTypes::get(TypeKind::Number);
  const ValueRef text = StringValue::fromUtf8("42");
  measure(state, [&] { benchmark::DoNotOptimize(number.coerceMaybe(text, ctx)); });
}
BENCHMARK(BM_CoerceMaybeTextToNumber);

// The failing counterpart of BM_CoerceMaybeTextToNumber: "forty-two" has no numeric reading. There
// is no try block here, so a coerceMaybe that threw would break out of the benchmark instead of
// being timed.
void BM_CoerceMaybeNonNumericTextToNumber(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const Type& number = RuntimeTypes::get(TypeKind::Number);
  const ValueRef text = StringValue::fromUtf8("forty-two");
  measure(state, [&] { benchmark::DoNotOptimize(number.coerceMaybe(text, ctx)); });
}
BENCHMARK(BM_CoerceMaybeNonNumericTextToNumber);

void BM_CoerceMaybeBooleanToNumber(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const Type& number = RuntimeTypes::get(TypeKind::Number);
  const ValueRef yes = BooleanValue::apply(true);
  measure(state, [&] { benchmark::DoNotOptimize(number.coerceMaybe(yes, ctx)); });
}
BENCHMARK(BM_CoerceMaybeBooleanToNumber);

void BM_SimilarTrue(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef one = NumberValue::apply(1);
  const ValueRef alsoOne = NumberValue::apply(1);
  measure(state, [&] { benchmark::DoNotOptimize(one->isSimilarTo(*alsoOne, ctx)); });
}
BENCHMARK(BM_SimilarTrue);

// The boolean is the receiver and the number the argument; swapping them would start from the
// number's isSimilarTo and measure a different call.
void BM_SimilarFalseAcrossKinds(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef yes = BooleanValue::apply(true);
  const ValueRef one = NumberValue::apply(1);
  measure(state, [&] { benchmark::DoNotOptimize(yes->isSimilarTo(*one, ctx)); });
}
BENCHMARK(BM_SimilarFalseAcrossKinds);

void BM_SimilarFalseNumberAndText(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef one = NumberValue::apply(1);
  const ValueRef text = StringValue::fromUtf8("one");
  measure(state, [&] { benchmark::DoNotOptimize(one->isSimilarTo(*text, ctx)); });
}
BENCHMARK(BM_SimilarFalseNumberAndText);

// The comparison still raises the coercion error; this is its cost.
void BM_NumberCompareToNonNumericText(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef one = NumberValue::apply(1);
  const ValueRef text = StringValue::fromUtf8("one");
  measure(state, [&] {
    // The try sits inside the measured lambda, so each iteration pays for the throw, the unwinding
    // and the catch, and the exception doesn't end the run.
    try {
      Number order = one->compareTo(*text, ctx);
      benchmark::DoNotOptimize(order);
    } catch (const std::exception& e) {
      // Taking the address uses the caught exception without copying it. Only types derived from
      // std::exception arrive here; another type would leave the lambda.
      benchmark::DoNotOptimize(&e);
    }
  });
}
BENCHMARK(BM_NumberCompareToNonNumericText);

}  // namespace
