#pragma once

// The core module of the tests that compile through the real chains, until the standard
// library's source is embedded in the engine: tests/support/data/cv/Core.cvl, registered once as
// the engine resource "cv/Core.cvl" (the engine's own resources are registered first, so the real
// module wins once it exists). Resolvers that ask the engine's resources find it there.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>

#include "core/EngineResources.h"

namespace corvane::testing {

inline void installCoreFixture() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/support/data/cv/Core.cvl", std::ios::binary);
    static const std::string* text =
        new std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    core::EngineResources::add("cv/Core.cvl", std::span<const std::uint8_t>(
                                                  reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  });
}

}  // namespace corvane::testing
