#pragma once

#include <atomic>
#include <cstdint>

#include "core/exception/ExecutionException.h"
#include "model/service/CpuLimitService.h"
#include "parser/location/Location.h"

namespace corvane::testing {

// A run's time limit whose clock is its own checks: every `every`-th check finds the budget spent
// and fails with the time-out, the checks between pass, as runs cut one after another would.
class CutsAtChecks final : public model::CpuLimitService {
 public:
  explicit CutsAtChecks(int every) : every_(every) {}
  void check(const parser::Location*) override { tick(); }
  void check(const parser::Location*, std::int64_t) override { tick(); }
  void executionEnded(const parser::AstNode*, model::EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, model::EvaluationContext&) override {}
  int cuts() const noexcept { return cuts_.load(); }

 private:
  void tick() {
    const int n = checks_.fetch_add(1) + 1;
    if (n % every_ != 0) return;
    cuts_.fetch_add(1);
    throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), n, 0);
  }
  int every_;
  std::atomic<int> checks_{0};
  std::atomic<int> cuts_{0};
};

}  // namespace corvane::testing
