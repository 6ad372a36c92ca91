#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// A text that lives at least as long as the arena a literal node is made in (the source the arena
// keeps alive, or a copy in that arena): the node views it instead of copying it.
struct KeptText {
  std::string_view text;
};

// The shape of the literal nodes: the literal's text exactly as written (never converted or
// checked) and the annotations written on it, which are its only children. Equality compares
// the text character by character. The text is a copy in the node's arena (made with the arena:
// `arena.make<NumberNode>("1.5")`) or a KeptText; a copy into another arena copies it there.
template <class Derived>
class LiteralNode : public NodeImpl<Derived>, public LiteralExpressionValueAstNode {
 public:
  using MadeWithArena = void;

  LiteralNode(core::Arena& arena, std::string_view literalValue, AnnotationNodes codeAnnotations = {})
      : literalValue_(arena.copyText(literalValue)),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}
  LiteralNode(core::Arena&, KeptText literalValue) : literalValue_(literalValue.text) {}
  LiteralNode(core::Arena& arena, const LiteralNode& other)
      : NodeImpl<Derived>(other), LiteralExpressionValueAstNode(other), literalValue_(arena.copyText(other.literalValue_)) {}
  LiteralNode(const LiteralNode&) = delete;

  std::string_view literalValue() const noexcept { return literalValue_; }
  std::optional<std::string_view> literalText() const override { return literalValue_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("literalValue", &LiteralNode::literalValue_),
                      field("codeAnnotations", &LiteralNode::codeAnnotations_)};
  }

 private:
  std::string_view literalValue_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// A number as written ("1.50" stays four characters).
class NumberNode final : public LiteralNode<NumberNode> {
 public:
  using LiteralNode::LiteralNode;
};

// "true" or "false".
class BooleanNode final : public LiteralNode<BooleanNode> {
 public:
  using LiteralNode::LiteralNode;
};

// A regular expression: the pattern between the slashes, each escaped slash stored as "/".
class RegexNode final : public LiteralNode<RegexNode> {
 public:
  using LiteralNode::LiteralNode;

  // The text with every "/" written as "\/" (what goes between the slashes when printed back).
  static std::string escapeString(std::string_view text);
};

// The URI of a namespace declaration. The placeholder of a missing URI derives from it and
// compares as a UriNode.
class UriNode : public LiteralNode<UriNode> {
 public:
  using LiteralNode::LiteralNode;
};

// `null`: its text is always "null" and its only field is its annotations.
class NullNode final : public NodeImpl<NullNode>, public LiteralExpressionValueAstNode {
 public:
  explicit NullNode(AnnotationNodes codeAnnotations = {})
      : codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  std::string_view literalValue() const noexcept { return "null"; }
  std::optional<std::string_view> literalText() const override { return literalValue(); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() { return std::tuple{field("codeAnnotations", &NullNode::codeAnnotations_)}; }

 private:
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
