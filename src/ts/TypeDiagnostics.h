#pragma once

// The diagnostics of the type relations, with the helpers their texts use: the entries of the
// catalogue's CORVANE_TYPE_DIAGNOSTICS that the relations report, expanded here with their texts.
// Their type fields compare by record equality of the types, their paths by path equality; types
// print by their presentable text.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "parser/messages/RecordMessage.h"
#include "parser/messages/StaticTypes.h"
#include "parser/messages/TypeMessage.h"
#include "ts/SelectionPath.h"
#include "ts/Types.h"

namespace corvane::parser {
inline void appendValueText(std::string& out, const Ref<TypeMessage>& message) {
  out += message ? message->toString() : "null";
}
}  // namespace corvane::parser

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
// The printed types (default printer settings, never shortened) joined by the separator.
std::string printedTypes(const Types& types, std::string_view separator);
// The tip of an equality comparison when one side coerces to the other, else nothing.
std::string coercionTip(const CorvType* left, const CorvType* right, const CorvTypeResolutionContext* context);
// " Similar options are: " and the five options nearest to the name (edit distance, stable).
std::string similarOptions(const std::string& name, const std::vector<std::string>& options);
std::string typeParameterName(const TypeParameter* parameter);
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
    diag::argumentCounts(expectedAmount(), actualAmount()))                                                   \
  X(InvalidAmountTypeParametersMessage, TypeMessage, Type,                                                    \
    (Int, expectedAmount)(Int, actualAmount)(Function, expectedType)(Type, actualType),                       \
    "Function expects " + std::to_string(expectedAmount()) + " type parameters but got " +                   \
        std::to_string(actualAmount()))                                                                       \
  X(InvalidEqualComparison, Message, Type, (Type, leftType)(Type, rightType)(ResolutionContext, ctrc),        \
    "Comparing " + diag::typeToString(leftType()) + " with " + diag::typeToString(rightType()) +             \
        " always returns false." + diag::coercionTip(leftType(), rightType(), ctrc().context))                        \
  X(IncorrectTypeForTypeSelection, Message, Canonical, (Type, corvType),                                      \
    "Type selection is not allowed on type: " + diag::typeToString(corvType()) + ".")                         \
  X(TypeSelectorKeyNotFound, Message, Canonical, (Text, selectorName)(Type, corvType),                        \
    "Key with name `" + selectorName() + "` was not found on type: " + diag::typeToString(corvType()) + ".") \
  X(InvalidKeyType, Message, Type, (Type, ct), "Type " + diag::typeToString(ct()) + " cannot be used as Key") \
  X(InvalidNameType, Message, Type, (Type, ct), "Type " + diag::typeToString(ct()) + " cannot be used as Name") \
  X(NoCoercionAvailableMessage, Message, Type, (Type, actualType)(Type, expectedType),                        \
    "No coercion available from: " + diag::typeToString(actualType()) + " to: " +                            \
        diag::typeToString(expectedType()) + ".")                                                             \
  X(TypeCoercedMessage, Message, Type, (Type, expectedType)(Type, actualType),                                \
    "Auto-Coercing type from: " + diag::typeToString(actualType()) + " to: " +                               \
        diag::typeToString(expectedType()) + ".")                                                             \
  X(PropertyNotDefined, Message, Type, (Text, name)(Texts, options)(Object, corvType),                        \
    "Property: `" + name() + "` was not found in: " + diag::typeToString(corvType()) +                       \
        diag::similarOptions(name(), options()))                                                              \
  X(MultipleValidFunctions, Message, Type, (Types, args)(Functions, options),                                 \
    "Multiple valid coercion functions: \n" +                                                                 \
        diag::printedTypes(Types(options().begin(), options().end()), "\n\t-") + "\nArguments: " +           \
        diag::printedTypes(args(), ", ") +                                                                    \
        ".\nHINT: To avoid this warning please coerce the argument to match the one wanted")                  \
  X(NestedTypeMessage, Message, Type, (TypeParam, typeParam)(Type, actualType),                               \
    "Type: " + diag::typeParameterName(typeParam()) + ". Is nested inside: " +                               \
        (actualType() ? actualType()->toString() : std::string("null")))

using parser::Message;
using parser::TypeMessage;

// The record accessors named `expectedType` and `actualType` implement TypeMessage's virtual
// functions of those names; the generated accessors carry no `override`.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
CORVANE_TYPE_RELATION_DIAGNOSTICS(CORVANE_DECLARE_DIAGNOSTIC)
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// A call no candidate signature accepts: the single candidate's messages, or the arguments and
// the reasons of the candidates with the fewest messages (two at most shown), then the count of the
// others, held ones and `moreProblems` alike. Its expected and actual types are a null type.
class InvalidMethodTypesMessage final
    : public parser::RecordMessage<InvalidMethodTypesMessage, TypeMessage, parser::diag::Text,
                                   parser::diag::Types, parser::diag::Problems, parser::diag::Count> {
 public:
  using RecordMessage::RecordMessage;
  static constexpr std::string_view kName = "InvalidMethodTypesMessage";
  static constexpr parser::DiagnosticKind kDiagnosticKind = parser::DiagnosticKind::InvalidMethodTypesMessage;
  const std::string& opName() const { return std::get<0>(fields()); }
  const Types& actualTypes() const { return std::get<1>(fields()); }
  const std::vector<parser::CandidateProblem>& problems() const { return std::get<2>(fields()); }
  // The problems counted past those held (a refusal of many combinations keeps the ones it shows).
  std::size_t moreProblems() const { return std::get<3>(fields()); }
  std::string errorMessage() const override;
  const CorvType* expectedType() const override;
  const CorvType* actualType() const override;
  const parser::MessageCategory& category() const override { return parser::TypePhaseCategory::instance(); }

 private:
  [[no_unique_address]] parser::DiagnosticKindStamp<kDiagnosticKind> kindStamp_{this};
};

// An explicit type argument that does not satisfy its parameter's bound, wrapping the type
// diagnostic of that check (whose types it answers).
class UnfulfilledConstraint final
    : public parser::RecordMessage<UnfulfilledConstraint, TypeMessage, Ref<TypeMessage>> {
 public:
  using RecordMessage::RecordMessage;
  static constexpr std::string_view kName = "UnfulfilledConstraint";
  static constexpr parser::DiagnosticKind kDiagnosticKind = parser::DiagnosticKind::UnfulfilledConstraint;
  const Ref<TypeMessage>& reason() const { return std::get<0>(fields()); }
  std::string errorMessage() const override;
  const CorvType* expectedType() const override { return reason()->expectedType(); }
  const CorvType* actualType() const override { return reason()->actualType(); }
  const parser::MessageCategory& category() const override { return parser::TypePhaseCategory::instance(); }

 private:
  [[no_unique_address]] parser::DiagnosticKindStamp<kDiagnosticKind> kindStamp_{this};
};

// A generic function literal without a declared return type returning an untyped lambda. The
// excerpts of the untyped functions inside its type are taken once, when it is made.
class ShouldTypeDynamicGenericFunction final
    : public parser::RecordMessage<ShouldTypeDynamicGenericFunction, Message, const FunctionType*> {
 public:
  explicit ShouldTypeDynamicGenericFunction(const FunctionType* functionNode);
  static constexpr std::string_view kName = "ShouldTypeDynamicGenericFunction";
  static constexpr parser::DiagnosticKind kDiagnosticKind = parser::DiagnosticKind::ShouldTypeDynamicGenericFunction;
  const FunctionType* functionNode() const { return std::get<0>(fields()); }
  const std::string& dynamicFunctionLocationsString() const { return locations_; }
  std::string message() const override;
  const parser::MessageCategory& category() const override { return parser::TypePhaseCategory::instance(); }

 private:
  [[no_unique_address]] parser::DiagnosticKindStamp<kDiagnosticKind> kindStamp_{this};
  std::string locations_;
};

}  // namespace corvane::ts
