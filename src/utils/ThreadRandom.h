#pragma once

// The calling thread's random generator, seeded from std::random_device when the thread first
// draws. Only a pointer to it is thread-local: the generator's 2.5 KB would otherwise be in every
// thread's static TLS block, which a late-loaded engine library must fit into.

#include <random>

namespace corvane::utils {

// Made on the thread's first call, freed when the thread exits. Not shared between threads.
std::mt19937_64& threadRandom();

}  // namespace corvane::utils
