#pragma once

// match: the subject is evaluated once and offered to the cases in order; the first case that
// accepts it runs. A case's result expression is a function of the names its pattern binds, so
// running a case is a call (a new frame; cases without names run inline), and the names are not
// seen outside it. The subject is materialised first only when a literal case, a guarded case or
// a type case the compiler marked is present. The matcher tests and calls its cases directly:
// they send no events of their own.

#include <vector>

#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

class PatternNode : public ValueNode {
 public:
  // Runs the case for a value it accepted.
  virtual model::ValueRef call(const model::ValueRef& value, ExecutionContext& ctx) const;
  virtual bool matches(const model::ValueRef& value, ExecutionContext& ctx) const = 0;
  virtual bool requiresMaterialize() const { return false; }
  // The node of the case's function (the result expression over the bound names).
  const ValueNode& function() const noexcept { return *function_; }
  // The case's function value, bound to the active frame.
  model::ValueRef doExecute(ExecutionContext& ctx) const final;
  std::vector<ProductElement> productElements() const override { return {function_}; }

 protected:
  explicit PatternNode(const ValueNode& function) : function_(&function) {}
  const model::FunctionValue& functionValue(const model::ValueRef& value, ExecutionContext& ctx) const;

  const ValueNode* function_;
};

class PatternMatcherNode final : public ValueNode {
 public:
  PatternMatcherNode(const ValueNode& lhs, std::vector<const PatternNode*> patterns);
  // NoMatchFoundException at the subject when no case accepts it.
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool requiresMaterialize() const noexcept { return requiresMaterialize_; }
  std::vector<ProductElement> productElements() const override { return {lhs_, patterns_}; }

 private:
  const ValueNode* lhs_;
  std::vector<const PatternNode*> patterns_;
  bool requiresMaterialize_;
  [[no_unique_address]] NodeKindStamp<NodeKind::PatternMatcherNode> kindStamp_{this};
};

// case 1 -> / case x: 1 -> : the value is similar to the literal.
class LiteralPatternNode final : public PatternNode {
 public:
  LiteralPatternNode(const ValueNode& literal, const ValueNode& function) : PatternNode(function), literal_(&literal) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  bool requiresMaterialize() const override { return true; }
  std::vector<ProductElement> productElements() const override { return {literal_, function_}; }

 private:
  const ValueNode* literal_;
  [[no_unique_address]] NodeKindStamp<NodeKind::LiteralPatternNode> kindStamp_{this};
};

// case x if guard -> : the guard, a function of x, yields true (coerced to Boolean).
class ExpressionPatternNode final : public PatternNode {
 public:
  ExpressionPatternNode(const ValueNode& condition, const ValueNode& function)
      : PatternNode(function), condition_(&condition) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  bool requiresMaterialize() const override { return true; }
  std::vector<ProductElement> productElements() const override { return {condition_, function_}; }

 private:
  const ValueNode* condition_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ExpressionPatternNode> kindStamp_{this};
};

// case x matches /re/ -> : the value's text matches the whole expression; x is bound to the
// match and its groups (null for a group that took no part). A value that is no text fails with
// the String coercion's error.
class RegexPatternNode final : public PatternNode {
 public:
  RegexPatternNode(const ValueNode& regex, const ValueNode& function) : PatternNode(function), regex_(&regex) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& value, ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {regex_, function_}; }

 private:
  const ValueNode* regex_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RegexPatternNode> kindStamp_{this};
};

// case x is T -> : the type accepts the value.
class TypePatternNode final : public PatternNode {
 public:
  TypePatternNode(const ValueNode& typeNode, const ValueNode& function, bool requiresMaterialize)
      : PatternNode(function), typeNode_(&typeNode), requiresMaterialize_(requiresMaterialize) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  bool requiresMaterialize() const override { return requiresMaterialize_; }
  std::vector<ProductElement> productElements() const override { return {typeNode_, function_}; }

 private:
  const ValueNode* typeNode_;
  bool requiresMaterialize_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TypePatternNode> kindStamp_{this};
};

// else -> : anything.
class DefaultPatternNode final : public PatternNode {
 public:
  explicit DefaultPatternNode(const ValueNode& function) : PatternNode(function) {}
  bool matches(const model::ValueRef&, ExecutionContext&) const override { return true; }
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::DefaultPatternNode> kindStamp_{this};
};

// case [] -> : an empty array; the case runs inline.
class EmptyArrayPatternNode final : public PatternNode {
 public:
  explicit EmptyArrayPatternNode(const ValueNode& function) : PatternNode(function) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& value, ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::EmptyArrayPatternNode> kindStamp_{this};
};

// case {} -> : an empty object; the case runs inline.
class EmptyObjectPatternNode final : public PatternNode {
 public:
  explicit EmptyObjectPatternNode(const ValueNode& function) : PatternNode(function) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& value, ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::EmptyObjectPatternNode> kindStamp_{this};
};

// case [head ~ tail] -> : an array with an element; tail is the rest, unread.
class DeconstructArrayPatternNode final : public PatternNode {
 public:
  explicit DeconstructArrayPatternNode(const ValueNode& function) : PatternNode(function) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& value, ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::DeconstructArrayPatternNode> kindStamp_{this};
};

// case {k: v ~ rest} -> : an object with a member; rest is the other members, unread.
class DeconstructObjectPatternNode final : public PatternNode {
 public:
  explicit DeconstructObjectPatternNode(const ValueNode& function) : PatternNode(function) {}
  bool matches(const model::ValueRef& value, ExecutionContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& value, ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::DeconstructObjectPatternNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
