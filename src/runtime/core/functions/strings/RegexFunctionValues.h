#pragma once

// The regular-expression built-ins of texts: matches, match, scan, both splitBy forms and both
// replace forms with the replacement function they return. Every search runs through the
// execution's pattern service (under its CPU limit); the pattern of a Regex argument is the one
// compiled with the value. A search that runs out of time fails at the built-in's place.

#include <string_view>

#include "model/service/PatternService.h"
#include "runtime/core/functions/strings/StringFunctionValue.h"

namespace corvane::runtime {

// The whole match and every group of the matcher's current match, in order: a String for a group
// that took part (located by `location`), Null for one that did not.
ValueRef matchGroups(const model::PatternMatcher& matcher, const model::LocationProvider& location);

// Whether the pattern matches the whole text. The Boolean reports this built-in's place.
class StringMatchesFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Regex>, StringMatchesFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringMatchesFunctionValue>& instance() {
    return sharedInstance<StringMatchesFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The groups of a match of the whole text, or an empty array. Always at UnknownLocation: the
// shared instance also serves the regular-expression case of pattern matching, which calls
// doExecute directly with a String and a Regex.
class StringRegexMatchFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Regex>> {
 public:
  static const Ref<const StringRegexMatchFunctionValue>& instance() {
    return sharedInstance<StringRegexMatchFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The groups of every successive match (an empty match moves on by one code unit). The group
// texts report this built-in's place.
class StringScanFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Regex>, StringScanFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringScanFunctionValue>& instance() { return sharedInstance<StringScanFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The split both splitBy forms share: the pieces between the matches (an empty match at the start
// cuts nothing, empty pieces at the end are dropped, the whole text when nothing cuts), as an
// array of Strings without place, each sharing the text's units.
class SplitRegexFunctionValue {
 public:
  static ValueRef splitWithRegex(const platform::Regex& pattern, const model::TextRef& text,
                                 const parser::LocationCapable& caller, EvaluationContext& ctx);
};

// splitBy with a Regex separator; the separator is evaluated before the text.
class StringSplitRegexFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Regex>, StringSplitRegexFunctionValue>,
      public SplitRegexFunctionValue {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringSplitRegexFunctionValue>& instance() {
    return sharedInstance<StringSplitRegexFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// splitBy with a String separator taken literally (a pattern of its own per call); the separator
// is evaluated before the text. The empty separator cuts the text into its code units.
class StringSplitStringFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::String>,
                            StringSplitStringFunctionValue>,
      public SplitRegexFunctionValue {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringSplitStringFunctionValue>& instance() {
    return sharedInstance<StringSplitStringFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// What replace returns: a function of the replacer (parameter "rhs", a Function) over the text
// and the pattern. Each application searches the text from its start (through the applying
// execution's pattern service) and calls the replacer once per match, left to right, with the
// match's groups (located at this function) and the match's index from 0; each answer, coerced to
// String, stands literally in the place of its match. Without a match the text comes back and the
// replacer is not looked at.
class DoReplaceFunctionValue final : public TypedUnaryFunctionValue<TypeKind::Function> {
 public:
  DoReplaceFunctionValue(model::TextRef text, platform::RegexRef pattern, parser::LocationRef location)
      : text_(std::move(text)), pattern_(std::move(pattern)), location_(core::orUnknown(std::move(location))) {}
  parser::LocationRef location() const override { return location_; }
  ValueRef doExecute(const ValueRef& replacer, EvaluationContext& ctx) const override;

 private:
  model::TextRef text_;
  platform::RegexRef pattern_;
  parser::LocationRef location_;
};

// replace with a Regex matcher; the text is evaluated first.
class ReplaceStringRegexFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Regex>, ReplaceStringRegexFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ReplaceStringRegexFunctionValue>& instance() {
    return sharedInstance<ReplaceStringRegexFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// replace with a String matcher taken literally and case-sensitively; the empty matcher matches
// before every unit and at the end. The text is evaluated first.
class ReplaceStringStringFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::String>,
                            ReplaceStringStringFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ReplaceStringStringFunctionValue>& instance() {
    return sharedInstance<ReplaceStringStringFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
