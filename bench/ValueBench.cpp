// Evaluating and comparing number, string and boolean values. Every benchmark reports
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

namespace {

using namespace corvane;
using namespace corvane::model;

// The runtime type singletons these values report, as far as the benchmarks need them.
class KindType final : public Type {
 public:
  explicit KindType(const char* name) : name_(name) {}
  bool accepts(const Value& value, EvaluationContext& ctx) const override { return value.valueType(ctx).get() == this; }
  TypeRef baseType(EvaluationContext&) const override { return self(); }
  ValueCoercerRef coercer(EvaluationContext&) const override { return nullptr; }
  bool isNullable(EvaluationContext&) const override { return false; }
  bool isStructuralType(EvaluationContext&) const override { return false; }
  std::string name() const override { return name_; }
  SchemaRef schema(EvaluationContext&) const override { return nullptr; }
  std::int32_t weight(EvaluationContext&) const override { return 9970; }

 private:
  const char* name_;
};

EvaluationContext& context() {
  static EvaluationContext* ctx = [] {
    RuntimeTypes::install(TypeKind::Number, makeRef<const KindType>("Number"));
    RuntimeTypes::install(TypeKind::String, makeRef<const KindType>("String"));
    RuntimeTypes::install(TypeKind::Boolean, makeRef<const KindType>("Boolean"));
    Ref<EvaluationContext> created = EvaluationContext::create();
    created->makeImmortal();
    return created.get();
  }();
  return *ctx;
}

using corvane::bench::measure;

void BM_NumberEvaluate(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef n = NumberValue::apply(42);
  measure(state, [&] {
    Content c = n->evaluate(ctx);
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
    Number order = a->compareTo(*b, ctx);
    benchmark::DoNotOptimize(order);
    benchmark::DoNotOptimize(a->hashCode(ctx));
  });
}
BENCHMARK(BM_NumberCompareAndHash);

void BM_StringEvaluate(benchmark::State& state) {
  EvaluationContext& ctx = context();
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

void BM_StringHash(benchmark::State& state) {
  EvaluationContext& ctx = context();
  const ValueRef a = StringValue::fromUtf8("a string of some length, beyond any small-buffer optimisation");
  measure(state, [&] { benchmark::DoNotOptimize(a->hashCode(ctx)); });
}
BENCHMARK(BM_StringHash);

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

}  // namespace
