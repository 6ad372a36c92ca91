#pragma once

// The process's standard output and error as C++ streams, made on first use. They write through the
// C library's stdout and stderr, as std::cout and std::cerr do (in order with a host's own stdio
// writes; the error stream flushed after each output), without <iostream>: its initializer builds
// the eight standard streams and the classic locale at every load of the library, which a process
// that never prints pays for nothing.

#include <ostream>

namespace corvane::utils {

// Never destroyed: what writes during the process's exit still finds them.
std::ostream& standardOutput();
std::ostream& standardError();

}  // namespace corvane::utils
