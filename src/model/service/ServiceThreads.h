#pragma once

namespace corvane::model {

// Stops and joins every thread the runtime services started: the watchdog of the time limit and
// the workers of every task scheduler. Queued scheduler tasks run first; pending watchdog tasks
// are dropped. Each facility starts its threads again on its next use. The engine calls it when
// its last engine is destroyed; it also runs at exit (and so when the library is unloaded).
void shutdownServiceThreads();

}  // namespace corvane::model
