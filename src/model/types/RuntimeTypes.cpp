#include "model/types/RuntimeTypes.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>

#include "model/types/Type.h"

namespace corvane::model {

namespace {
std::array<std::atomic<const Type*>, static_cast<std::size_t>(TypeKind::Count)>& table() {
  static std::array<std::atomic<const Type*>, static_cast<std::size_t>(TypeKind::Count)> types{};
  return types;
}
}  // namespace

const Type& RuntimeTypes::get(TypeKind kind) {
  const Type* type = table()[static_cast<std::size_t>(kind)].load(std::memory_order_acquire);
  if (!type) throw std::logic_error("Runtime type " + std::to_string(static_cast<std::size_t>(kind)) + " is not installed");
  return *type;
}

TypeRef RuntimeTypes::ref(TypeKind kind) { return TypeRef(&get(kind)); }

void RuntimeTypes::install(TypeKind kind, TypeRef type) {
  if (type) type->makeImmortal();
  table()[static_cast<std::size_t>(kind)].store(type.get(), std::memory_order_release);
}

bool RuntimeTypes::isInstalled(TypeKind kind) noexcept {
  return table()[static_cast<std::size_t>(kind)].load(std::memory_order_acquire) != nullptr;
}

}  // namespace corvane::model
