#pragma once

// The calling thread's random generator, seeded from the system's random source when the thread
// first draws. Only a pointer to it is thread-local: the generator's 2.5 KB would otherwise be in every
// thread's static TLS block, which a late-loaded engine library must fit into.

#include <cstdint>
#include <random>

namespace corvane::utils {

// Made on the thread's first call, freed when the thread exits. Not shared between threads.
std::mt19937_64& threadRandom();

// 64 bits from the system's random source (getrandom), std::random_device where that fails. The
// default random_device asks the processor for its random instructions at each construction, a
// trap to the hypervisor on a virtual machine.
std::uint64_t randomSeed() noexcept;

}  // namespace corvane::utils
