/*
 * Shuts the service threads down in a fixed order: task schedulers first, the watchdog afterwards.
 */
#include "model/service/ServiceThreads.h"

#include "model/service/CpuLimitService.h"
#include "model/service/TaskSchedulerService.h"

namespace corvane::model {

void shutdownServiceThreads() {
  DefaultTaskSchedulerService::shutdownAll();
  DefaultCpuLimitService::Watchdog::shutdown();
}

}  // namespace corvane::model
