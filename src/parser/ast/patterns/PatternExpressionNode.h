#pragma once

#include <tuple>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// One case of a match expression: what it tests, the names it binds and its result `onMatch`
// (after "->"). Names are children but are never replaced. A case written without a name binds
// the injected "$" (NameIdentifier::dollar).
class PatternExpressionNode : public AstNode, public MutableAstNode {
 public:
  virtual AstNode* onMatch() const = 0;
  virtual void onMatch(AstNode* node) = 0;

 protected:
  PatternExpressionNode() = default;
  PatternExpressionNode(const PatternExpressionNode& other) noexcept : AstNode(other), MutableAstNode() {}
};

// Storage of onMatch; update replaces every replaceable field that holds the very node.
template <class Derived>
class PatternCase : public NodeImpl<Derived, PatternExpressionNode> {
 public:
  AstNode* onMatch() const override { return onMatch_; }
  void onMatch(AstNode* node) override { this->setField(onMatch_, node); }
  void update(AstNode* child, AstNode* replacement) override {
    this->replaceChild(child, replacement, ReplacePolicy::All);
  }

 protected:
  explicit PatternCase(AstNode* onMatch) : onMatch_(onMatch) {}

  AstNode* onMatch_;
};

// The shape of the cases `name is Type`, `name: literal`, `name matches /re/` and
// `name if condition`: children pattern, name, onMatch. update replaces pattern and onMatch
// independently, so a node held in both is replaced in both.
template <class Derived>
class TestingPatternCase : public PatternCase<Derived> {
 public:
  TestingPatternCase(AstNode* pattern, NameIdentifier* name, AstNode* onMatch)
      : PatternCase<Derived>(onMatch), pattern_(pattern), name_(name) {}

  AstNode* pattern() const noexcept { return pattern_; }
  NameIdentifier* name() const noexcept { return name_; }

  static constexpr auto fields() {
    return std::tuple{field("pattern", &TestingPatternCase::pattern_).replaceable(0),
                      field("name", &TestingPatternCase::name_),
                      field("onMatch", &TestingPatternCase::onMatch_).replaceable(1)};
  }

 private:
  AstNode* pattern_;
  NameIdentifier* name_;
};

// `case name is Type -> onMatch`; the pattern is a type expression.
class TypePatternNode final : public TestingPatternCase<TypePatternNode> {
 public:
  using TestingPatternCase::TestingPatternCase;
};

// `case name: literal -> onMatch`.
class LiteralPatternNode final : public TestingPatternCase<LiteralPatternNode> {
 public:
  using TestingPatternCase::TestingPatternCase;
};

// `case name matches /regex/ -> onMatch`.
class RegexPatternNode final : public TestingPatternCase<RegexPatternNode> {
 public:
  using TestingPatternCase::TestingPatternCase;
};

// `case name if condition -> onMatch`.
class ExpressionPatternNode final : public TestingPatternCase<ExpressionPatternNode> {
 public:
  using TestingPatternCase::TestingPatternCase;
};

// `else name -> onMatch`; the result comes first, the name second.
class DefaultPatternNode final : public PatternCase<DefaultPatternNode> {
 public:
  DefaultPatternNode(AstNode* onMatch, NameIdentifier* name) : PatternCase(onMatch), name_(name) {}

  NameIdentifier* name() const noexcept { return name_; }

  static constexpr auto fields() {
    return std::tuple{field("onMatch", &DefaultPatternNode::onMatch_).replaceable(),
                      field("name", &DefaultPatternNode::name_)};
  }

 private:
  NameIdentifier* name_;
};

// `case [] -> onMatch`.
class EmptyArrayPatternNode final : public PatternCase<EmptyArrayPatternNode> {
 public:
  explicit EmptyArrayPatternNode(AstNode* onMatch) : PatternCase(onMatch) {}
  static constexpr auto fields() {
    return std::tuple{field("onMatch", &EmptyArrayPatternNode::onMatch_).replaceable()};
  }
};

// `case {} -> onMatch`.
class EmptyObjectPatternNode final : public PatternCase<EmptyObjectPatternNode> {
 public:
  explicit EmptyObjectPatternNode(AstNode* onMatch) : PatternCase(onMatch) {}
  static constexpr auto fields() {
    return std::tuple{field("onMatch", &EmptyObjectPatternNode::onMatch_).replaceable()};
  }
};

// `case [head ~ tail] -> onMatch`.
class DeconstructArrayPatternNode final : public PatternCase<DeconstructArrayPatternNode> {
 public:
  DeconstructArrayPatternNode(NameIdentifier* head, NameIdentifier* tail, AstNode* onMatch)
      : PatternCase(onMatch), head_(head), tail_(tail) {}

  NameIdentifier* head() const noexcept { return head_; }
  NameIdentifier* tail() const noexcept { return tail_; }

  static constexpr auto fields() {
    return std::tuple{field("head", &DeconstructArrayPatternNode::head_),
                      field("tail", &DeconstructArrayPatternNode::tail_),
                      field("onMatch", &DeconstructArrayPatternNode::onMatch_).replaceable()};
  }

 private:
  NameIdentifier* head_;
  NameIdentifier* tail_;
};

// `case {headKey: headValue ~ tail} -> onMatch`.
class DeconstructObjectPatternNode final : public PatternCase<DeconstructObjectPatternNode> {
 public:
  DeconstructObjectPatternNode(NameIdentifier* headKey, NameIdentifier* headValue, NameIdentifier* tail,
                               AstNode* onMatch)
      : PatternCase(onMatch), headKey_(headKey), headValue_(headValue), tail_(tail) {}

  NameIdentifier* headKey() const noexcept { return headKey_; }
  NameIdentifier* headValue() const noexcept { return headValue_; }
  NameIdentifier* tail() const noexcept { return tail_; }

  static constexpr auto fields() {
    return std::tuple{field("headKey", &DeconstructObjectPatternNode::headKey_),
                      field("headValue", &DeconstructObjectPatternNode::headValue_),
                      field("tail", &DeconstructObjectPatternNode::tail_),
                      field("onMatch", &DeconstructObjectPatternNode::onMatch_).replaceable()};
  }

 private:
  NameIdentifier* headKey_;
  NameIdentifier* headValue_;
  NameIdentifier* tail_;
};

}  // namespace corvane::parser
