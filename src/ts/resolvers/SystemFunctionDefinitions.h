#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ts/Types.h"

namespace corvane::ts {

// The signatures the checker types every built-in operator and selector by: one function type per
// operator family or selector form, read by accessor (names repeat). Each entry is built on its
// first read (a script types only the operators it uses) and kept for the process; shared by every
// thread and never changed: a rule that marks one of these types marks a `cloneType` copy.
//
// An overloaded entry is `(lhs: Any, rhs: Any) -> Any` (or `(lhs: Any) -> Any`) over its overloads,
// which call typing tries in list order: the order is contract. Every type object belongs to one
// place, except that a type parameter is one object throughout its signature and that
// `selectorFunctionDefinition` holds the very overloads of the value, range and index entries.
class SystemFunctionDefinitions {
 public:
  static const SystemFunctionDefinitions& instance();

  SystemFunctionDefinitions(const SystemFunctionDefinitions&) = delete;
  SystemFunctionDefinitions& operator=(const SystemFunctionDefinitions&) = delete;

  // An overloaded entry over `overloads` (kept as given, in order), named `name`.
  static const FunctionType& overloadedBinaryFunction(TypeArena& arena, std::vector<const FunctionType*> overloads,
                                                      std::string name);
  static const FunctionType& overloadedUnaryFunction(TypeArena& arena, std::vector<const FunctionType*> overloads,
                                                     std::string name);

 private:
  enum class Entry : std::uint8_t {
    Addition, Multiply, Divide, Minus, RightShift, LeftShift, Comparison, Logical, As, MetadataObject, MetadataValue,
    SchemaSelector, ValueSelector, KeyValueSelector, DescendantsSelector, MultiValueSelector, AttributeSelector,
    MultiAttributeSelector, RangeSelector, IndexSelector, FilterSelector, Negation, AllSchemaSelector,
    AllAttributesSelector, NamespaceSelector, Not, Selector,
    Count
  };

  SystemFunctionDefinitions() = default;
  const FunctionType& entry(Entry which) const {
    const FunctionType* built = entries_[static_cast<std::size_t>(which)].load(std::memory_order_acquire);
    return built ? *built : build(which);
  }
  // Makes the entry under the lock (once: a second caller finds it made).
  [[gnu::noinline]] const FunctionType& build(Entry which) const;
  const FunctionType& make(Entry which) const;

  // Recursive: the dynamic selector reads the three entries it is made of.
  mutable std::recursive_mutex lock_;
  // Every entry lives in it, for the process's lifetime.
  mutable TypeArena arena_{16 * 1024};
  mutable std::array<std::atomic<const FunctionType*>, static_cast<std::size_t>(Entry::Count)> entries_{};

 public:
  const FunctionType& additionFunctionDefinition() const { return entry(Entry::Addition); }
  const FunctionType& multiplyFunctionDefinition() const { return entry(Entry::Multiply); }
  const FunctionType& divideFunctionDefinition() const { return entry(Entry::Divide); }
  const FunctionType& minusFunctionDefinition() const { return entry(Entry::Minus); }
  const FunctionType& rightShiftFunctionDefinition() const { return entry(Entry::RightShift); }
  const FunctionType& leftShiftFunctionDefinition() const { return entry(Entry::LeftShift); }
  const FunctionType& comparisonFunctionDefinition() const { return entry(Entry::Comparison); }
  const FunctionType& logicalFunctionDefinition() const { return entry(Entry::Logical); }
  const FunctionType& asFunctionDefinition() const { return entry(Entry::As); }
  const FunctionType& metadataObjectFunctionDefinition() const { return entry(Entry::MetadataObject); }
  const FunctionType& metadataValueFunctionDefinition() const { return entry(Entry::MetadataValue); }
  const FunctionType& schemaSelectorFunctionDefinition() const { return entry(Entry::SchemaSelector); }
  const FunctionType& valueSelectorFunctionDefinition() const { return entry(Entry::ValueSelector); }
  const FunctionType& keyValueSelectorFunctionDefinition() const { return entry(Entry::KeyValueSelector); }
  const FunctionType& descendantsSelectorFunctionDefinition() const { return entry(Entry::DescendantsSelector); }
  const FunctionType& multiValueSelectorFunctionDefinition() const { return entry(Entry::MultiValueSelector); }
  const FunctionType& attributeSelectorFunctionDefinition() const { return entry(Entry::AttributeSelector); }
  const FunctionType& multiAttributeSelectorFunctionDefinition() const { return entry(Entry::MultiAttributeSelector); }
  const FunctionType& rangeSelectorFunctionDefinition() const { return entry(Entry::RangeSelector); }
  const FunctionType& indexSelectorFunctionDefinition() const { return entry(Entry::IndexSelector); }
  const FunctionType& filterSelectorFunctionDefinition() const { return entry(Entry::FilterSelector); }
  const FunctionType& negationFunctionDefinition() const { return entry(Entry::Negation); }
  const FunctionType& allSchemaSelectorFunctionDefinition() const { return entry(Entry::AllSchemaSelector); }
  const FunctionType& allAttributesSelectorFunctionDefinition() const { return entry(Entry::AllAttributesSelector); }
  const FunctionType& namespaceSelectorFunctionDefinition() const { return entry(Entry::NamespaceSelector); }
  const FunctionType& notFunctionDefinition() const { return entry(Entry::Not); }
  const FunctionType& selectorFunctionDefinition() const { return entry(Entry::Selector); }
};

}  // namespace corvane::ts
