#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "core/Ref.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {

// The shared runtime type singletons that value kinds report from valueType. The runtime types
// install them when the engine starts; asking for one that is not installed is an internal error
// (std::logic_error). Installing is done once per kind, before values are used.
enum class TypeKind : std::size_t {
  Null,
  Boolean,
  String,
  Number,
  Array,
  Object,
  Binary,
  Range,
  Key,
  Name,
  KeyValuePair,
  NameValuePair,
  Attributes,
  Namespace,
  DateTime,
  LocalDateTime,
  LocalDate,
  LocalTime,
  Time,
  TimeZone,
  Period,
  Type,
  Schema,
  SchemaProperty,
  Regex,
  Uri,
  Function,
  // The type every value has: the parameter type of built-ins that take any value. No value
  // reports it as its own type.
  Any,
  Count
};

class RuntimeTypes {
 public:
  // The singleton of a kind; immortal, so handles to it cost no counting.
  // Inline: value kinds and type tests ask for one on every call.
  [[gnu::always_inline]] static const model::Type& get(TypeKind kind) {
    const model::Type* type = table_[static_cast<std::size_t>(kind)].load(std::memory_order_acquire);
    if (type == nullptr) [[unlikely]] notInstalled(kind);
    return *type;
  }
  static TypeRef ref(TypeKind kind);
  // Installs (or, for tests, replaces) a singleton; the type is made immortal.
  static void install(TypeKind kind, TypeRef type);
  static bool isInstalled(TypeKind kind) noexcept;

 private:
  [[noreturn]] static void notInstalled(TypeKind kind);

  static std::array<std::atomic<const model::Type*>, static_cast<std::size_t>(TypeKind::Count)> table_;
};

}  // namespace corvane::model
