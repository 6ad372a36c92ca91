#pragma once

// The diagnostics of the type relations, with the helpers their texts use: the entries of the
// catalogue's CORVANE_TYPE_DIAGNOSTICS that the relations report, expanded here with their texts.
// Their type fields compare by record equality of the types, their paths by path equality; types
// print by their presentable text.

#include <string>
#include <type_traits>

#include "parser/messages/RecordMessage.h"
#include "parser/messages/StaticTypes.h"
#include "parser/messages/TypeMessage.h"
#include "ts/SelectionPath.h"
#include "ts/Types.h"

namespace corvane::ts {

// Field equality, hash and text of types and paths inside diagnostics (found by ADL).
template <class T>
  requires std::is_base_of_v<CorvType, T>
bool valueEquals(const T* const& a, const T* const& b) {
  return a == b || (a && b && a->equals(*b));
}
template <class T>
  requires std::is_base_of_v<CorvType, T>
std::size_t hashValue(const T* v) {
  return v ? v->hashCode() : 0;
}
inline bool valueEquals(const SelectionPath* const& a, const SelectionPath* const& b) {
  return a == b || (a && b && a->equals(*b));
}
inline std::size_t hashValue(const SelectionPath* v) { return v ? v->hashCode() : 0; }

namespace diag {
// The type on one line between backticks, shortened beyond 40 characters (presentable form).
std::string typeToString(const CorvType* type);
// The same without backticks.
std::string typeText(const CorvType* type);
std::string pathText(const SelectionPath* path);
bool isEmpty(const SelectionPath* path);
// "." for an empty path, else " at `path`.".
std::string atPath(const SelectionPath* path);
// The type's whole text (both printing options on), not shortened.
std::string wholeText(const CorvType* type);
std::string argumentCounts(const Types& expected, const Types& actual);
}  // namespace diag

// The catalogue's shape (DiagnosticsTable.h); `diag::` in the texts is ts::diag.
#define CORVANE_TYPE_RELATION_DIAGNOSTICS(X)                                                                   \
  X(TypeMismatch, TypeMessage, Type, (Type, expectedType)(Type, actualType)(Path, path),                      \
    "Expecting Type: " + diag::typeToString(expectedType()) + ", but got: " + diag::typeToString(actualType()) + \
        diag::atPath(path()))                                                                                 \
  X(CloseDoesNotAllowExtraProperties, TypeMessage, Type,                                                      \
    (Path, propertyPath)(KeyValuePair, additionalProperties)(Object, expectedType)(Object, actualType),        \
    diag::isEmpty(propertyPath())                                                                             \
        ? "Property: `" + diag::wholeText(additionalProperties()) + "` was not defined in: " +                \
              diag::typeToString(expectedType()) + ". No additional properties is allowed."                   \
        : "Property: `" + diag::pathText(propertyPath()) + "` was not defined in: " +                         \
              diag::typeToString(expectedType()) + ". No additional properties are allowed.")                 \
  X(CloseDoesNotAllowOpen, TypeMessage, Type, (Object, expectedType)(Object, actualType),                     \
    "Closed object (`" + diag::typeToString(expectedType()) + "`) does not allow assignment of open object (`" + \
        diag::typeToString(actualType()) + "`)")                                                              \
  X(MissingRequiredProperty, TypeMessage, Type, (Path, propertyPath)(Type, expectedType)(Type, actualType),   \
    "Missing required property: `" + diag::pathText(propertyPath()) + "` required by " +                     \
        diag::typeToString(expectedType()) + ".")                                                             \
  X(RepeatedFieldNotSupported, TypeMessage, Type,                                                             \
    (Path, propertyPath)(Object, expectedType)(Object, actualType),                                           \
    "Repeated field: `" + diag::pathText(propertyPath()) + "` is not supported by: " +                       \
        diag::typeToString(expectedType()) + ".")                                                             \
  X(RequiredFieldDoesNotAllowOptional, TypeMessage, Type,                                                     \
    (KeyValuePair, expectedType)(KeyValuePair, actualType),                                                   \
    "Optional field: " + diag::typeToString(actualType()) + " is not assignable to: " +                      \
        diag::typeToString(expectedType()) + ".")                                                             \
  X(TooManyArgumentMessage, TypeMessage, Type,                                                                \
    (Types, expectedAmount)(Types, actualAmount)(Function, expectedType)(Type, actualType),                   \
    diag::argumentCounts(expectedAmount(), actualAmount()))                                                   \
  X(NotEnoughArgumentMessage, TypeMessage, Type,                                                              \
    (Types, expectedAmount)(Types, actualAmount)(Function, expectedType)(Type, actualType),                   \
    diag::argumentCounts(expectedAmount(), actualAmount()))

using parser::TypeMessage;

CORVANE_TYPE_RELATION_DIAGNOSTICS(CORVANE_DECLARE_DIAGNOSTIC)

}  // namespace corvane::ts
