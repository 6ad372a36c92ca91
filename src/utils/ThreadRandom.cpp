#include "utils/ThreadRandom.h"

#include <memory>

#include "core/ThreadArming.h"

namespace corvane::utils {

namespace {

thread_local std::unique_ptr<std::mt19937_64> generator;
[[maybe_unused]] const bool generatorArmed = core::addThreadArm([]() noexcept { (void)&generator; });

}  // namespace

std::mt19937_64& threadRandom() {
  if (!generator) generator = std::make_unique<std::mt19937_64>(std::random_device{}());
  return *generator;
}

}  // namespace corvane::utils
