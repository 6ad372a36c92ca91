/*
 * Holds one atomic pointer per kind, written by install with release order and read with acquire
 * order, so a reader that sees a pointer also sees the finished type.
 */
#include "model/types/RuntimeTypes.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>

#include "model/types/Type.h"

namespace corvane::model {

// Constant-initialised (all null), so it is ready before any static constructor asks.
constinit std::array<std::atomic<const Type*>, static_cast<std::size_t>(TypeKind::Count)> RuntimeTypes::table_{};

void RuntimeTypes::notInstalled(TypeKind kind) {
  throw std::logic_error("Runtime type " + std::to_string(static_cast<std::size_t>(kind)) + " is not installed");
}

TypeRef RuntimeTypes::ref(TypeKind kind) { return TypeRef(&get(kind)); }

void RuntimeTypes::install(TypeKind kind, TypeRef type) {
  // The table stores a bare pointer and takes no count, so the type must outlive the handle passed
  // in. Installing null empties the slot.
  if (type) type->makeImmortal();
  table_[static_cast<std::size_t>(kind)].store(type.get(), std::memory_order_release);
}

bool RuntimeTypes::isInstalled(TypeKind kind) noexcept {
  return table_[static_cast<std::size_t>(kind)].load(std::memory_order_acquire) != nullptr;
}

}  // namespace corvane::model
