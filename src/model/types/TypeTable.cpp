/*
 * Maps declared names to fixed slots and publishes one type into each. Names are set up first,
 * then define fills slots, while typeAt and references read them by index without a lock.
 */
#include "model/types/TypeTable.h"

#include <stdexcept>

#include "model/types/ReferenceType.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

std::shared_ptr<TypeTable> TypeTable::create(std::vector<std::string> names) {
  return std::shared_ptr<TypeTable>(new TypeTable(std::move(names)));
}

TypeTable::TypeTable(std::vector<std::string> names)
    : names_(std::move(names)), types_(new std::atomic<const Type*>[names_.size()]) {
  for (std::size_t slot = 0; slot < names_.size(); ++slot) {
    types_[slot].store(nullptr, std::memory_order_relaxed);
    // The keys are views into names_, so that vector must never change afterwards. A repeated name
    // keeps its first slot: for A, B, A, looking up A gives 0.
    slots_.try_emplace(names_[slot], slot);
  }
}

TypeTable::~TypeTable() {
  for (std::size_t slot = 0; slot < names_.size(); ++slot) {
    // Gives back the count held by each published slot; slots never defined are null and skipped.
    if (const Type* type = types_[slot].load(std::memory_order_acquire)) type->release();
  }
}

std::optional<std::size_t> TypeTable::slotOf(std::string_view name) const {
  const auto it = slots_.find(name);
  if (it == slots_.end()) return std::nullopt;
  return it->second;
}

std::size_t TypeTable::slotOrFail(std::string_view name) const {
  if (const std::optional<std::size_t> slot = slotOf(name)) return *slot;
  throw parser::CorvRuntimeException("The type `" + std::string(name) + "` is not declared", parser::UnknownLocation::ref());
}

TypeRef TypeTable::define(std::string_view name, TypeRef type) {
  if (!type) throw std::invalid_argument("TypeTable::define needs a type");
  return publishOnce(types_[slotOrFail(name)], type);
}

TypeRef TypeTable::typeAt(std::size_t slot) const { return TypeRef(types_[slot].load(std::memory_order_acquire)); }

Ref<const ReferenceType> TypeTable::reference(std::string_view name) const {
  const std::size_t slot = slotOrFail(name);
  // Needs a table owned by a shared_ptr, which create ensures, since the reference holds it
  // weakly.
  return makeRef<const ReferenceType>(names_[slot], weak_from_this(), slot);
}

}  // namespace corvane::model
