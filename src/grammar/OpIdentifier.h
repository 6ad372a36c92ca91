#pragma once

#include <string>
#include <string_view>

namespace corvane::grammar {

// Says which operator or selector an operator node applies. There is exactly one identifier
// object per kind; identifiers are told apart by identity, never by their display names (the
// binary subtraction and the unary minus are both "-"). They are constant-initialised, so they
// exist before any code runs and are shared by all threads.
class OpIdentifier {
 public:
  OpIdentifier(const OpIdentifier&) = delete;
  OpIdentifier& operator=(const OpIdentifier&) = delete;

  // The display name, as the type checker, the printer and diagnostics show it.
  constexpr std::string_view name() const noexcept { return name_; }
  std::string toString() const { return std::string(name_); }

 protected:
  constexpr explicit OpIdentifier(std::string_view name) noexcept : name_(name) {}
  ~OpIdentifier() = default;

 private:
  std::string_view name_;
};

// The identifier of an operator or selector with two operands.
class BinaryOpIdentifier final : public OpIdentifier {
 public:
  constexpr explicit BinaryOpIdentifier(std::string_view name) noexcept : OpIdentifier(name) {}
};

// The identifier of an operator or selector with one operand.
class UnaryOpIdentifier final : public OpIdentifier {
 public:
  constexpr explicit UnaryOpIdentifier(std::string_view name) noexcept : OpIdentifier(name) {}
};

// Binary operators.
inline constexpr BinaryOpIdentifier AdditionOpId{"+"};
inline constexpr BinaryOpIdentifier SubtractionOpId{"-"};
inline constexpr BinaryOpIdentifier MultiplicationOpId{"*"};
inline constexpr BinaryOpIdentifier DivisionOpId{"/"};
inline constexpr BinaryOpIdentifier LeftShiftOpId{"<<"};
inline constexpr BinaryOpIdentifier RightShiftOpId{">>"};
inline constexpr BinaryOpIdentifier EqOpId{"=="};
inline constexpr BinaryOpIdentifier NotEqOpId{"!="};
inline constexpr BinaryOpIdentifier SimilarOpId{"~="};
inline constexpr BinaryOpIdentifier GreaterThanOpId{">"};
inline constexpr BinaryOpIdentifier GreaterOrEqualThanOpId{">="};
inline constexpr BinaryOpIdentifier LessThanOpId{"<"};
inline constexpr BinaryOpIdentifier LessOrEqualThanOpId{"<="};
inline constexpr BinaryOpIdentifier IsOpId{"is"};
inline constexpr BinaryOpIdentifier AsOpId{"as"};
inline constexpr BinaryOpIdentifier MetadataInjectorOpId{"<~"};
inline constexpr BinaryOpIdentifier MetadataAdditionOpId{"<+"};

// Binary selectors: the left operand is the value selected from, the right one the selector's
// name node, expression or condition.
inline constexpr BinaryOpIdentifier ValueSelectorOpId{"Value Selector"};
inline constexpr BinaryOpIdentifier MultiValueSelectorOpId{"MultiValue Selector (.*)"};
inline constexpr BinaryOpIdentifier AttributeValueSelectorOpId{"Attribute selector (.@)"};
inline constexpr BinaryOpIdentifier MultiAttributeValueSelectorOpId{".*@"};
inline constexpr BinaryOpIdentifier SchemaValueSelectorOpId{"Schema Value Selector (.^)"};
inline constexpr BinaryOpIdentifier DynamicSelectorOpId{"Dynamic Selector"};
inline constexpr BinaryOpIdentifier FilterSelectorOpId{"Filter Selector ([?()])"};
inline constexpr BinaryOpIdentifier ObjectKeyValueSelectorOpId{"Object Key Filter (.&)"};
inline constexpr BinaryOpIdentifier RangeSelectorOpId{"Range Selector"};

// Unary operators and selectors.
inline constexpr UnaryOpIdentifier MinusOpId{"-"};
inline constexpr UnaryOpIdentifier NotOpId{"not"};
inline constexpr UnaryOpIdentifier AllAttributesSelectorOpId{"All Attribute Selector (.@)"};
inline constexpr UnaryOpIdentifier AllSchemaSelectorOpId{"All Schema Selector (.^)"};
inline constexpr UnaryOpIdentifier NamespaceSelectorOpId{"Namespace Selector (.#)"};
inline constexpr UnaryOpIdentifier DescendantsSelectorOpId{"Descendants Selector .."};

}  // namespace corvane::grammar
