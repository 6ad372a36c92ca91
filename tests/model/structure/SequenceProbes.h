#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/service/CpuLimitService.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "support/ValueFixtures.h"

namespace corvane::testing {

// A value that counts its evaluations and materializations, and fails either on request: a
// sequence operation that must not touch an element proves it by leaving the counts at zero.
class Probe final : public model::LocatedValue {
 public:
  Probe(model::Content content, model::TypeKind kind, std::string text)
      : LocatedValue({}, nullptr), content_(std::move(content)), kind_(kind), text_(std::move(text)) {}

  // A key of the given name.
  static Ref<const Probe> key(model::QualifiedName name) {
    std::string text = name.toString();
    return makeRef<const Probe>(std::move(name), model::TypeKind::Key, std::move(text));
  }
  static Ref<const Probe> number(std::int64_t n) {
    return makeRef<const Probe>(model::Number(n), model::TypeKind::Number, std::to_string(n));
  }

  model::Content evaluate(model::EvaluationContext&) const override {
    evaluations.fetch_add(1);
    if (refuseEvaluation.load()) throw std::runtime_error("evaluated " + text_);
    return content_;
  }
  model::ValueRef materialize(model::EvaluationContext&) const override {
    materializations.fetch_add(1);
    if (refuseMaterialization.load()) throw std::runtime_error("materialized " + text_);
    return self();
  }
  model::TypeRef valueType(model::EvaluationContext&) const override { return model::RuntimeTypes::ref(kind_); }
  model::Number compareTo(const model::Value&, model::EvaluationContext&) const override {
    model::throwUnableToCompare(*this, kind_);
  }
  std::string toString() const override { return text_; }

  mutable std::atomic<int> evaluations{0};
  mutable std::atomic<int> materializations{0};
  mutable std::atomic<bool> refuseEvaluation{false};
  mutable std::atomic<bool> refuseMaterialization{false};

 private:
  model::Content content_;
  model::TypeKind kind_;
  std::string text_;
};

// A cursor over fixed elements that counts how many were taken.
template <class T>
class CountingIterator final : public model::Iterator<T> {
 public:
  explicit CountingIterator(std::vector<T> items) : items_(std::move(items)) {}
  bool hasNext() override { return next_ < items_.size(); }
  T next() override {
    if (next_ >= items_.size()) throw model::NoSuchElementError();
    taken.fetch_add(1);
    return items_[next_++];
  }
  std::atomic<int> taken{0};

 private:
  std::vector<T> items_;
  std::size_t next_ = 0;
};

// Counts the checks it receives; from the failAt-th on (1-based, 0 for never) it fails as a
// spent time budget does.
class CountingCpuLimitService final : public model::CpuLimitService {
 public:
  explicit CountingCpuLimitService(int failAt = 0) : failAt_(failAt) {}
  void check(const parser::Location*) override {
    const int n = checks.fetch_add(1) + 1;
    if (failAt_ > 0 && n >= failAt_) throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), n, 0);
  }
  void check(const parser::Location* location, std::int64_t) override { check(location); }
  void executionEnded(const parser::AstNode*, model::EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, model::EvaluationContext&) override {}
  std::atomic<int> checks{0};

 private:
  int failAt_;
};

// A context whose CPU-limit service is the given one.
struct CpuCountingContext : TestContext {
  explicit CpuCountingContext(Ref<model::CpuLimitService> cpu, Properties properties = {})
      : TestContext(properties, {model::UserDefinedServicesProvider::entry<model::CpuLimitService>(cpu)}) {}
};

// Runs body(t) on `threads` threads released at once.
template <class Body>
void runTogether(int threads, Body body) {
  std::atomic<int> ready{0};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      body(t);
    });
  }
  for (std::thread& thread : running) thread.join();
}

// The texts of an array's elements, read through its cursor.
inline std::vector<std::string> textsOf(model::ArraySeq& seq) {
  std::vector<std::string> out;
  model::ValueIteratorRef it = seq.toIterator();
  while (it->hasNext()) out.push_back(it->next()->toString());
  return out;
}

// "name=value" of an object's pairs, read through its cursor.
inline std::vector<std::string> membersOf(model::ObjectSeq& seq, model::EvaluationContext& ctx) {
  std::vector<std::string> out;
  model::PairIteratorRef it = seq.toIterator(ctx);
  while (it->hasNext()) {
    const model::KeyValuePair pair = it->next();
    out.push_back(pair.key()->evaluate(ctx).as<model::QualifiedName>().toString() + "=" + pair.value()->toString());
  }
  return out;
}

template <class T>
std::shared_ptr<const std::vector<T>> shared(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}

}  // namespace corvane::testing
