#pragma once

// find on arrays (the positions of the items equal to a value, found as the result is read),
// with a regular expression (every match and the starts of its groups, found at the call) and
// with a search text (non-overlapping occurrences, each searched when the one before is read).
// Positions count 64-bit, in UTF-16 code units for texts.

#include <cstdint>
#include <string>

#include "model/structure/Iterator.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// A read-once array of the positions of the items that == the searched value (the item as
// receiver); nothing is read or compared at the call.
class ArrayFindFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Any>, ArrayFindFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayFindFunctionValue>& instance() { return sharedInstance<ArrayFindFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// [[start, group 1 start, ...], ...], -1 for a group that took no part; the expression is
// evaluated before the text and matched through the execution's pattern service.
class StringFindRegexFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Regex>, StringFindRegexFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringFindRegexFunctionValue>& instance() { return sharedInstance<StringFindRegexFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// A read-once array of the positions where the search text occurs, without overlaps (an empty
// search text: every position below the length).
class StringFindStringFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::String>, StringFindStringFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringFindStringFunctionValue>& instance() { return sharedInstance<StringFindStringFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The occurrences of a text in a text, the first one searched when made, each further one when
// the one before is taken.
class StringFindIterator final : public model::Iterator<ValueRef> {
 public:
  StringFindIterator(std::u16string text, std::u16string textToFind);
  bool hasNext() override { return position_ >= 0 && position_ < static_cast<std::int64_t>(text_.size()); }
  ValueRef next() override;

 private:
  std::int64_t search(std::int64_t from) const;

  std::u16string text_;
  std::u16string textToFind_;
  std::int64_t position_;
  std::int64_t step_;
};

}  // namespace corvane::runtime
