#include "module/reader/TimeLimitPoll.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"

namespace corvane::module {

TimeLimitPoll::TimeLimitPoll(model::EvaluationContext& ctx) : TimeLimitPoll(ctx.serviceManager().cpuLimitService()) {}

TimeLimitPoll::TimeLimitPoll(Ref<model::CpuLimitService> service) {
  if (!service || service.get() == model::NoOpCpuLimitService::instance().get()) return;
  service_ = std::move(service);
  left_ = kStride;
}

void TimeLimitPoll::follow(model::EvaluationContext& ctx) {
  const Ref<model::CpuLimitService>& service = ctx.serviceManager().cpuLimitService();
  const bool none = !service || service.get() == model::NoOpCpuLimitService::instance().get();
  if (none ? !service_ : service.get() == service_.get()) return;
  *this = none ? TimeLimitPoll() : TimeLimitPoll(service);
}

void TimeLimitPoll::poll() {
  if (!service_) {
    left_ = std::numeric_limits<std::int64_t>::max();
    return;
  }
  left_ = kStride;
  service_->check(nullptr);
}

}  // namespace corvane::module
