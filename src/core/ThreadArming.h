#pragma once

// A thread-local object with a destructor registers it with the C library when its thread first
// touches it, and that registration takes memory: when none is left, the C library ends the
// process. Touched first while memory is exhausted (a release during the unwinding of a failed
// allocation), such an object would end the host instead of failing the run. So each file that
// keeps such objects adds an arm step that touches them, and every thread that runs the engine
// arms itself before it does: a host thread when it attaches or enters the engine, a thread of the
// engine's own when it starts.

#include <cstddef>

namespace corvane::core {

using ThreadArm = void (*)() noexcept;

// Adds an arm step; called from a namespace-scope initialiser of the file that owns the objects.
// False when the table is full (the step's objects are then armed as they are first touched).
bool addThreadArm(ThreadArm arm) noexcept;

// Runs on the calling thread every arm step it has not run yet.
void armThread() noexcept;

// The number of arm steps added.
std::size_t threadArmCount() noexcept;

}  // namespace corvane::core
