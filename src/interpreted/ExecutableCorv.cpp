#include "interpreted/ExecutableCorv.h"

#include "interpreted/listener/WatchdogExecutionListener.h"

namespace corvane::interpreted {

std::shared_ptr<const NotificationManager> InterpretedExecutable::runNotifications(bool alwaysNew) const {
  if (maxExecutionTime_ < 0 && listeners_.empty() && !alwaysNew) return NotificationManager::EMPTY();
  NotificationManager::Listeners listeners = listeners_;
  if (maxExecutionTime_ >= 0) listeners.push_back(std::make_shared<WatchdogExecutionListener>(maxExecutionTime_));
  return NotificationManager::apply(std::move(listeners));
}

}  // namespace corvane::interpreted
