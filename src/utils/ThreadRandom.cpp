/*
 * Gives each thread its own generator, built and seeded on its first draw.
 */
#include "utils/ThreadRandom.h"

#include <sys/random.h>

#include <memory>

#include "core/ThreadArming.h"

namespace corvane::utils {

namespace {

thread_local std::unique_ptr<std::mt19937_64> generator;
[[maybe_unused]] const bool generatorArmed = core::addThreadArm([]() noexcept { (void)&generator; });

}  // namespace

std::mt19937_64& threadRandom() {
  if (!generator) generator = std::make_unique<std::mt19937_64>(randomSeed());
  return *generator;
}

std::uint64_t randomSeed() noexcept {
  std::uint64_t seed = 0;
  // GRND_NONBLOCK makes the call fail rather than wait while the system's source is not ready; a
  // failure or short read falls through to random_device.
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
  try {
    std::random_device device;
    // Each draw yields 32 bits; the first is widened before the shift.
    return (std::uint64_t(device()) << 32) ^ device();
  } catch (...) {
    // The thread's own storage, placed by address-space randomization anew in every run.
    return reinterpret_cast<std::uintptr_t>(&generator);
  }
}

}  // namespace corvane::utils
