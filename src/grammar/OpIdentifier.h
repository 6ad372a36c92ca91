#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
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

// The identifier of an operator or selector with two operands. Its number is its place in
// kBinaryOpIds: a syntax-tree node keeps the number (a byte) instead of a pointer.
class BinaryOpIdentifier final : public OpIdentifier {
 public:
  constexpr BinaryOpIdentifier(std::string_view name, std::uint8_t number) noexcept
      : OpIdentifier(name), number_(number) {}
  constexpr std::uint8_t number() const noexcept { return number_; }

 private:
  std::uint8_t number_;
};

// The identifier of an operator or selector with one operand; its number is its place in
// kUnaryOpIds.
class UnaryOpIdentifier final : public OpIdentifier {
 public:
  constexpr UnaryOpIdentifier(std::string_view name, std::uint8_t number) noexcept
      : OpIdentifier(name), number_(number) {}
  constexpr std::uint8_t number() const noexcept { return number_; }

 private:
  std::uint8_t number_;
};

// Binary operators.
inline constexpr BinaryOpIdentifier AdditionOpId{"+", 0};
inline constexpr BinaryOpIdentifier SubtractionOpId{"-", 1};
inline constexpr BinaryOpIdentifier MultiplicationOpId{"*", 2};
inline constexpr BinaryOpIdentifier DivisionOpId{"/", 3};
inline constexpr BinaryOpIdentifier LeftShiftOpId{"<<", 4};
inline constexpr BinaryOpIdentifier RightShiftOpId{">>", 5};
inline constexpr BinaryOpIdentifier EqOpId{"==", 6};
inline constexpr BinaryOpIdentifier NotEqOpId{"!=", 7};
inline constexpr BinaryOpIdentifier SimilarOpId{"~=", 8};
inline constexpr BinaryOpIdentifier GreaterThanOpId{">", 9};
inline constexpr BinaryOpIdentifier GreaterOrEqualThanOpId{">=", 10};
inline constexpr BinaryOpIdentifier LessThanOpId{"<", 11};
inline constexpr BinaryOpIdentifier LessOrEqualThanOpId{"<=", 12};
inline constexpr BinaryOpIdentifier IsOpId{"is", 13};
inline constexpr BinaryOpIdentifier AsOpId{"as", 14};
inline constexpr BinaryOpIdentifier MetadataInjectorOpId{"<~", 15};
inline constexpr BinaryOpIdentifier MetadataAdditionOpId{"<+", 16};

// Binary selectors: the left operand is the value selected from, the right one the selector's
// name node, expression or condition.
inline constexpr BinaryOpIdentifier ValueSelectorOpId{"Value Selector", 17};
inline constexpr BinaryOpIdentifier MultiValueSelectorOpId{"MultiValue Selector (.*)", 18};
inline constexpr BinaryOpIdentifier AttributeValueSelectorOpId{"Attribute selector (.@)", 19};
inline constexpr BinaryOpIdentifier MultiAttributeValueSelectorOpId{".*@", 20};
inline constexpr BinaryOpIdentifier SchemaValueSelectorOpId{"Schema Value Selector (.^)", 21};
inline constexpr BinaryOpIdentifier DynamicSelectorOpId{"Dynamic Selector", 22};
inline constexpr BinaryOpIdentifier FilterSelectorOpId{"Filter Selector ([?()])", 23};
inline constexpr BinaryOpIdentifier ObjectKeyValueSelectorOpId{"Object Key Filter (.&)", 24};
inline constexpr BinaryOpIdentifier RangeSelectorOpId{"Range Selector", 25};

// Unary operators and selectors.
inline constexpr UnaryOpIdentifier MinusOpId{"-", 0};
inline constexpr UnaryOpIdentifier NotOpId{"not", 1};
inline constexpr UnaryOpIdentifier AllAttributesSelectorOpId{"All Attribute Selector (.@)", 2};
inline constexpr UnaryOpIdentifier AllSchemaSelectorOpId{"All Schema Selector (.^)", 3};
inline constexpr UnaryOpIdentifier NamespaceSelectorOpId{"Namespace Selector (.#)", 4};
inline constexpr UnaryOpIdentifier DescendantsSelectorOpId{"Descendants Selector ..", 5};

// Every identifier by its number.
inline constexpr const BinaryOpIdentifier* kBinaryOpIds[] = {
    &AdditionOpId,
    &SubtractionOpId,
    &MultiplicationOpId,
    &DivisionOpId,
    &LeftShiftOpId,
    &RightShiftOpId,
    &EqOpId,
    &NotEqOpId,
    &SimilarOpId,
    &GreaterThanOpId,
    &GreaterOrEqualThanOpId,
    &LessThanOpId,
    &LessOrEqualThanOpId,
    &IsOpId,
    &AsOpId,
    &MetadataInjectorOpId,
    &MetadataAdditionOpId,
    &ValueSelectorOpId,
    &MultiValueSelectorOpId,
    &AttributeValueSelectorOpId,
    &MultiAttributeValueSelectorOpId,
    &SchemaValueSelectorOpId,
    &DynamicSelectorOpId,
    &FilterSelectorOpId,
    &ObjectKeyValueSelectorOpId,
    &RangeSelectorOpId,
};
inline constexpr const UnaryOpIdentifier* kUnaryOpIds[] = {
    &MinusOpId,
    &NotOpId,
    &AllAttributesSelectorOpId,
    &AllSchemaSelectorOpId,
    &NamespaceSelectorOpId,
    &DescendantsSelectorOpId,
};

namespace detail {
template <class Table>
constexpr bool numberedInOrder(const Table& table) {
  for (std::size_t i = 0; i < std::size(table); ++i)
    if (table[i]->number() != i) return false;
  return true;
}
}  // namespace detail
static_assert(detail::numberedInOrder(kBinaryOpIds) && detail::numberedInOrder(kUnaryOpIds));

}  // namespace corvane::grammar
