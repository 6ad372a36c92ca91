#pragma once

#include <string_view>
#include <unordered_set>

namespace corvane::grammar {

// The names of the language's system types, shared by the type grammar, the script compiler and
// the runtime types. The local date type is "Date"; there is no "LocalDate". "Trait" is a name
// of the language but not a system type.
struct TypeLiteral {
  static constexpr std::string_view STRING = "String";
  static constexpr std::string_view ARRAY = "Array";
  static constexpr std::string_view ANY = "Any";
  static constexpr std::string_view OBJECT = "Object";
  static constexpr std::string_view BOOLEAN = "Boolean";
  static constexpr std::string_view NUMBER = "Number";
  static constexpr std::string_view RANGE = "Range";
  static constexpr std::string_view REGEX = "Regex";
  static constexpr std::string_view URI = "Uri";
  static constexpr std::string_view DATE = "Date";
  static constexpr std::string_view TYPE = "Type";
  static constexpr std::string_view TIME = "Time";
  static constexpr std::string_view NOTHING = "Nothing";
  static constexpr std::string_view DATE_TIME = "DateTime";
  static constexpr std::string_view LOCAL_DATE_TIME = "LocalDateTime";
  static constexpr std::string_view LOCAL_TIME = "LocalTime";
  static constexpr std::string_view TIME_ZONE = "TimeZone";
  static constexpr std::string_view PERIOD = "Period";
  static constexpr std::string_view BINARY = "Binary";
  static constexpr std::string_view NULL_TYPE = "Null";
  static constexpr std::string_view KEY = "Key";
  static constexpr std::string_view KEY_VALUE_PAIR = "KeyValuePair";
  static constexpr std::string_view ATTRIBUTES = "Attributes";
  static constexpr std::string_view NAME = "Name";
  static constexpr std::string_view NAME_VALUE_PAIR = "NameValuePair";
  static constexpr std::string_view NAMESPACE = "Namespace";
  static constexpr std::string_view SCHEMA = "Schema";
  static constexpr std::string_view SCHEMA_PROPERTY = "SchemaProperty";
  static constexpr std::string_view FUNCTION = "Function";
  static constexpr std::string_view TRAIT = "Trait";

  // The 29 system type names (every constant above but TRAIT).
  static const std::unordered_set<std::string_view>& systemTypes();
  // Exact, case-sensitive membership of the whole text.
  static bool isSystemType(std::string_view name);
};

}  // namespace corvane::grammar
