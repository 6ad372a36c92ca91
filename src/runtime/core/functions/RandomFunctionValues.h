#pragma once

// The sources of chance: random() and uuid() of cv::Core. Both are shared, stateless built-ins
// without parameters whose results carry no place; the generators behind them are process-wide.

#include <array>
#include <cstdint>
#include <string>

#include "core/functions/EmptyFunctionValue.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// A decimal number from 0 (inclusive) to 1 (exclusive): a double drawn uniformly, kept as the
// shortest decimal that reads back as that double (0.0 for zero).
class RandomFunctionValue final : public UnlocatedBuiltIn<core::EmptyFunctionValue> {
 public:
  static const Ref<const RandomFunctionValue>& instance() { return sharedInstance<RandomFunctionValue>(); }
  ValueRef doExecute(EvaluationContext& ctx) const override;
};

// A version-4 identifier of 16 bytes from the operating system's cryptographically strong
// source, as 36 lowercase characters in groups of 8, 4, 4, 4 and 12.
class UUIDFunctionValue final : public UnlocatedBuiltIn<core::EmptyFunctionValue> {
 public:
  static const Ref<const UUIDFunctionValue>& instance() { return sharedInstance<UUIDFunctionValue>(); }
  ValueRef doExecute(EvaluationContext& ctx) const override;

  // The text of the identifier of these bytes, version and variant bits set.
  static std::string uuidText(std::array<std::uint8_t, 16> bytes);
};

}  // namespace corvane::runtime
