#pragma once

#include <string>
#include <vector>

#include "ts/Types.h"

namespace corvane::ts {

// The signatures the checker types every built-in operator and selector by: one function type per
// operator family or selector form, read by member (names repeat). Built once per process, in
// member order, complete before the first read; shared by every thread and never changed: a rule
// that marks one of these types marks a `cloneType` copy.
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
  SystemFunctionDefinitions();

  // Declared first: every entry lives in it, for the process's lifetime.
  TypeArena arena_;

 public:
  const FunctionType& additionFunctionDefinition;
  const FunctionType& multiplyFunctionDefinition;
  const FunctionType& divideFunctionDefinition;
  const FunctionType& minusFunctionDefinition;
  const FunctionType& rightShiftFunctionDefinition;
  const FunctionType& leftShiftFunctionDefinition;
  const FunctionType& comparisonFunctionDefinition;
  const FunctionType& logicalFunctionDefinition;
  const FunctionType& asFunctionDefinition;
  const FunctionType& metadataObjectFunctionDefinition;
  const FunctionType& metadataValueFunctionDefinition;
  const FunctionType& schemaSelectorFunctionDefinition;
  const FunctionType& valueSelectorFunctionDefinition;
  const FunctionType& keyValueSelectorFunctionDefinition;
  const FunctionType& descendantsSelectorFunctionDefinition;
  const FunctionType& multiValueSelectorFunctionDefinition;
  const FunctionType& attributeSelectorFunctionDefinition;
  const FunctionType& multiAttributeSelectorFunctionDefinition;
  const FunctionType& rangeSelectorFunctionDefinition;
  const FunctionType& indexSelectorFunctionDefinition;
  const FunctionType& filterSelectorFunctionDefinition;
  const FunctionType& negationFunctionDefinition;
  const FunctionType& allSchemaSelectorFunctionDefinition;
  const FunctionType& allAttributesSelectorFunctionDefinition;
  const FunctionType& namespaceSelectorFunctionDefinition;
  const FunctionType& notFunctionDefinition;
  const FunctionType& selectorFunctionDefinition;
};

}  // namespace corvane::ts
