#pragma once

#include <cstddef>

#include "model/types/Type.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// The coercer families, one per target type class.
enum class CoercerKind : std::size_t {
  Any,
  Nothing,
  Null,
  Boolean,
  Number,
  String,
  Binary,
  DateTime,
  LocalDateTime,
  LocalDate,
  LocalTime,
  Time,
  TimeZone,
  Period,
  Range,
  Regex,
  Uri,
  Type,
  Schema,
  SchemaProperty,
  Attributes,
  Array,
  Function,
  Object,
  Key,
  KeyValuePair,
  Name,
  NameValuePair,
  Namespace,
  Union,
  Intersection,
  Extended,
  Count
};

// Where the runtime types obtain their coercers. The value coercions install one factory per
// family when the engine starts; a factory receives the target type (an instance of the family's
// type class: a StringType for String, a UnionType for Union, an ExtendedType for Extended, ...)
// and reads what it needs of it (literal, members, fields, base type). Until a family is
// installed its types refuse every conversion with UnsupportedTypeCoercionException.
class TypeCoercers {
 public:
  using Factory = ValueCoercerRef (*)(const Type& target, EvaluationContext& ctx);

  static void install(CoercerKind kind, Factory factory) noexcept;
  static bool isInstalled(CoercerKind kind) noexcept;
  // The coercer of the family for the target.
  static ValueCoercerRef coercerFor(CoercerKind kind, const Type& target, EvaluationContext& ctx);
  // The coercer that refuses every value, naming the target.
  static ValueCoercerRef refusing(const Type& target);
};

}  // namespace corvane::model
