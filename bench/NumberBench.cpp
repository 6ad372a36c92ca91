// Arithmetic and text of exact numbers. Every benchmark reports "allocs/iter": heap
// allocations per iteration, counted through a replaced global operator new and through GMP's
// memory functions, so that the inline 64-bit path can be seen to allocate nothing.

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCounting.h"
#include "model/values/math/Number.h"

namespace {

using corvane::bench::countedMalloc;
using corvane::bench::gAllocations;
using corvane::bench::measure;

// GMP's allocation hooks have no way to report failure and must never return null, a rule
// gmpRealloc below keeps by aborting.
void* gmpAlloc(std::size_t size) { return countedMalloc(size); }
// The old size GMP passes is ignored, since realloc tracks block sizes itself. Each call counts as
// one allocation, even when the block grows in place.
void* gmpRealloc(void* p, std::size_t, std::size_t size) {
  // Relaxed order is enough: the counter is only a tally and publishes no other data.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  void* q = std::realloc(p, size);
  if (!q) std::abort();
  return q;
}
// Releases are not counted. The block goes to std::free, so gmpAlloc and gmpRealloc must both hand
// out memory of the malloc family.
void gmpFree(void* p, std::size_t) { std::free(p); }

// GMP allocates with malloc, not operator new: route it through the counter as well.
[[maybe_unused]] const bool gGmpCounted = [] {
  // Runs during static initialization, so the hooks are in place before main starts any benchmark
  // body. The bool exists only to give this call an initializer to run in.
  mp_set_memory_functions(gmpAlloc, gmpRealloc, gmpFree);
  return true;
}();

using corvane::model::Number;

// The sum carries over between iterations, growing by 3 each time, so it would take about 3e18
// iterations to leave the 64-bit range.
void BM_LongAdd(benchmark::State& state) {
  Number acc(0);
  Number step(3);
  measure(state, [&] {
    acc = acc + step;
    benchmark::DoNotOptimize(acc);
  });
}
BENCHMARK(BM_LongAdd);

// One binary operation on fixed operands.
template <class Op>
void binary(benchmark::State& state, const Number& a, const Number& b, Op op) {
  // The operands are built by the caller, so parsing them stays outside the measured lambda, while
  // making and destroying the result falls inside it.
  measure(state, [&] {
    Number r = op(a, b);
    benchmark::DoNotOptimize(r);
  });
}

const auto kPlus = [](const Number& a, const Number& b) { return a + b; };
const auto kTimes = [](const Number& a, const Number& b) { return a * b; };
const auto kDivide = [](const Number& a, const Number& b) { return a / b; };

void BM_LongMultiply(benchmark::State& state) { binary(state, Number(12345), Number(6789), kTimes); }
BENCHMARK(BM_LongMultiply);

// 123456 / 48 is exactly 2572, so the quotient stays whole.
void BM_LongDivideWhole(benchmark::State& state) { binary(state, Number(123456), Number(48), kDivide); }
BENCHMARK(BM_LongDivideWhole);

void BM_LongCompareAndHash(benchmark::State& state) {
  Number a(123456);
  Number b(123457);
  measure(state, [&] {
    const bool lt = a < b;
    const std::int32_t h = a.hashCode();
    benchmark::DoNotOptimize(lt);
    benchmark::DoNotOptimize(h);
  });
}
BENCHMARK(BM_LongCompareAndHash);

void BM_LongCopy(benchmark::State& state) {
  Number a(42);
  measure(state, [&] {
    Number copy = a;
    benchmark::DoNotOptimize(copy);
  });
}
BENCHMARK(BM_LongCopy);

// INT64_MAX + 1 is 9223372036854775808, one past the signed 64-bit range, so every iteration
// overflows.
void BM_LongOverflowToBigInt(benchmark::State& state) { binary(state, Number(INT64_MAX), Number(1), kPlus); }
BENCHMARK(BM_LongOverflowToBigInt);

// Both operands have 30 digits, past the 19 of a 64-bit integer, and the product has 60.
void BM_BigIntMultiply(benchmark::State& state) {
  binary(state, Number::parse("123456789012345678901234567890"), Number::parse("987654321098765432109876543210"),
         kTimes);
}
BENCHMARK(BM_BigIntMultiply);

// The operands have four and two decimal places, so the addition has to align them: 1234.5678 +
// 0.2500 = 1234.8178.
void BM_DecimalAdd(benchmark::State& state) {
  binary(state, Number::parse("1234.5678"), Number::parse("0.25"), kPlus);
}
BENCHMARK(BM_DecimalAdd);

void BM_DecimalMultiply(benchmark::State& state) {
  binary(state, Number::parse("1234.5678"), Number::parse("3.25"), kTimes);
}
BENCHMARK(BM_DecimalMultiply);

// 7 / 2.5 = 2.8 ends after one decimal place, unlike the 1 / 3 below.
void BM_DecimalDivideExact(benchmark::State& state) { binary(state, Number(7), Number::parse("2.5"), kDivide); }
BENCHMARK(BM_DecimalDivideExact);

// 1/3 needs the 34-digit fallback.
void BM_DecimalDivideRounded(benchmark::State& state) { binary(state, Number(1), Number(3), kDivide); }
BENCHMARK(BM_DecimalDivideRounded);

void BM_DecimalCopy(benchmark::State& state) {
  Number a = Number::parse("1234.5678");
  measure(state, [&] {
    Number copy = a;
    benchmark::DoNotOptimize(copy);
  });
}
BENCHMARK(BM_DecimalCopy);

// A decimal against a decimal of another scale, and against a Long; then its hash.
void BM_DecimalCompareAndHash(benchmark::State& state) {
  Number a = Number::parse("1234.5678");
  Number b = Number::parse("1234.50");
  Number c(1234);
  measure(state, [&] {
    // Both comparisons hold, and both differ only after the decimal point: 1234.50 < 1234.5678 and
    // 1234.5678 > 1234.
    const bool lt = b < a;
    const bool gt = a > c;
    const std::int32_t h = a.hashCode();
    benchmark::DoNotOptimize(lt);
    benchmark::DoNotOptimize(gt);
    benchmark::DoNotOptimize(h);
  });
}
BENCHMARK(BM_DecimalCompareAndHash);

void BM_DecimalCanonicalString(benchmark::State& state) {
  // The last zero does not change the value, so the text has a redundant digit for the canonical
  // form to deal with.
  Number a = Number::parse("-1234.5670");
  measure(state, [&] {
    std::string s = a.toCanonicalString(true);
    benchmark::DoNotOptimize(s);
  });
}
BENCHMARK(BM_DecimalCanonicalString);

void BM_LongToString(benchmark::State& state) {
  // The text is 14 characters long, which fits the inline buffer of the common std::string
  // implementations.
  Number a(-1234567890123);
  measure(state, [&] {
    std::string s = a.toString();
    benchmark::DoNotOptimize(s);
  });
}
BENCHMARK(BM_LongToString);

void BM_DecimalToString(benchmark::State& state) {
  Number a = Number::parse("-1234.5678");
  measure(state, [&] {
    std::string s = a.toString();
    benchmark::DoNotOptimize(s);
  });
}
BENCHMARK(BM_DecimalToString);

void BM_ParseLong(benchmark::State& state) {
  measure(state, [&] {
    // A string_view over the literal avoids building a std::string for the argument, which could
    // add its own cost to the parse.
    Number n = Number::parse(std::string_view("1234567"));
    benchmark::DoNotOptimize(n);
  });
}
BENCHMARK(BM_ParseLong);

void BM_ParseDecimal(benchmark::State& state) {
  measure(state, [&] {
    Number n = Number::parse(std::string_view("1234.5678"));
    benchmark::DoNotOptimize(n);
  });
}
BENCHMARK(BM_ParseDecimal);

}  // namespace
