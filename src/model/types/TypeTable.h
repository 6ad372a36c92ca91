#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/types/Type.h"

namespace corvane::model {

class ReferenceType;

// The declared types of one module, by name. The module owns its table (a shared_ptr nothing
// else keeps), the table holds each declared type counted, and a reference to a declared type
// holds the table weakly and resolves through it, so that recursive and mutually recursive types
// form no counted cycle: dropping the table frees them all. The names are fixed when the table is
// made; each type is published once (defining is safe from several threads, reading takes no
// lock), and the table is read-only afterwards.
class TypeTable final : public std::enable_shared_from_this<TypeTable> {
 public:
  // A table of the names a module declares, none defined yet.
  static std::shared_ptr<TypeTable> create(std::vector<std::string> names);
  ~TypeTable();
  TypeTable(const TypeTable&) = delete;
  TypeTable& operator=(const TypeTable&) = delete;

  // The slot of a declared name; none for a name the module does not declare.
  std::optional<std::size_t> slotOf(std::string_view name) const;
  const std::string& nameAt(std::size_t slot) const { return names_[slot]; }
  std::size_t size() const noexcept { return names_.size(); }

  // Publishes the type of a declared name and answers the type published for it: the first one
  // published is kept. CorvRuntimeException for a name the table does not declare.
  TypeRef define(std::string_view name, TypeRef type);
  // The type published for the slot, or null while none is.
  TypeRef typeAt(std::size_t slot) const;

  // A reference to a declared name, resolved through this table; CorvRuntimeException for a
  // name the table does not declare.
  Ref<const ReferenceType> reference(std::string_view name) const;

 private:
  explicit TypeTable(std::vector<std::string> names);
  std::size_t slotOrFail(std::string_view name) const;

  std::vector<std::string> names_;
  std::unordered_map<std::string_view, std::size_t> slots_;
  // Each holds one count of its published type.
  std::unique_ptr<std::atomic<const Type*>[]> types_;
};

}  // namespace corvane::model
