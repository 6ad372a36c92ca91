/*
 * Keeps an executable's listeners under a mutex and builds from them the notification manager of a
 * run.
 */
#include "interpreted/ExecutableCorv.h"

#include <algorithm>

#include "interpreted/listener/WatchdogExecutionListener.h"

namespace corvane::interpreted {

void InterpretedExecutable::addExecutionListener(std::shared_ptr<CorvExecutionListener> listener) {
  std::lock_guard<std::mutex> guard(listenersLock_);
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(std::move(listener));
}

std::shared_ptr<const NotificationManager> InterpretedExecutable::runNotifications(bool alwaysNew) const {
  NotificationManager::Listeners listeners;
  {
    // Only the copy is made under the lock; a listener added afterwards is seen by later calls
    // alone.
    std::lock_guard<std::mutex> guard(listenersLock_);
    listeners = listeners_;
  }
  if (maxExecutionTime_ < 0 && listeners.empty() && !alwaysNew) return NotificationManager::EMPTY();
  // The watchdog joins the copy, so the shared list never gathers one per run.
  if (maxExecutionTime_ >= 0) listeners.push_back(std::make_shared<WatchdogExecutionListener>(maxExecutionTime_));
  return NotificationManager::apply(std::move(listeners));
}

}  // namespace corvane::interpreted
