#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::core {

// The resources compiled into the engine (modules of the standard library, default
// configuration documents), by path without a leading slash. Subsystems register their
// resources once, at engine start; lookups may come from any thread.
class EngineResources {
 public:
  // Keeps the first registration of a path; the bytes must live as long as the process.
  static void add(std::string path, std::span<const std::uint8_t> bytes);
  static std::optional<std::span<const std::uint8_t>> find(std::string_view path);
};

}  // namespace corvane::core
