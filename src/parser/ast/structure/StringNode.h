#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/structure/LiteralNode.h"

namespace corvane::parser {

namespace detail {
// The quote of the node's first QuotedStringAnnotation.
std::optional<char16_t> quoteOf(const AstNode& node);
}  // namespace detail

// A piece of text without interpolation: a whole literal, a segment of an interpolated string, or
// a name written as text. `value` holds the characters between the quotes as written, escapes
// unresolved; the quote is recorded as a QuotedStringAnnotation (a bare name has none).
//
// Because escapes are resolved according to the quote, the quote takes part in equality and hash:
// the same characters written with different quotes (or once quoted and once bare) may read
// differently and must never be merged by equality-based rewrites.
//
// The text is a copy in the node's arena (made with the arena: `arena.make<StringNode>("a")`) or a
// KeptText; a copy into another arena copies it there.
class StringNode final : public NodeImpl<StringNode>, public LiteralExpressionValueAstNode {
 public:
  using MadeWithArena = void;

  StringNode(core::Arena& arena, std::string_view value, AnnotationNodes codeAnnotations = {})
      : value_(arena.copyText(value)), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}
  StringNode(core::Arena&, KeptText value) : value_(value.text) {}
  StringNode(core::Arena& arena, const StringNode& other)
      : NodeImpl(other), LiteralExpressionValueAstNode(other), value_(arena.copyText(other.value_)) {}
  StringNode(const StringNode&) = delete;

  std::string_view value() const noexcept { return value_; }
  std::string_view literalValue() const noexcept { return value_; }
  std::optional<std::string_view> literalText() const override { return value_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  // The quote of the first QuotedStringAnnotation; absent when none is recorded.
  std::optional<char16_t> quotedBy() const { return detail::quoteOf(*this); }
  // Records the quote (a new QuotedStringAnnotation) and returns this node.
  StringNode* withQuotation(core::Arena& arena, char16_t quote);

  static constexpr auto fields() {
    return std::tuple{field("value", &StringNode::value_), field("codeAnnotations", &StringNode::codeAnnotations_)};
  }

 protected:
  bool shallowEquals(const AstNode& other, detail::EqualityWork& work) const override;
  void shallowHash(detail::HashSink& sink) const override;

 private:
  std::string_view value_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// A string that mixes text segments (StringNodes with their own quotes) with interpolated
// expressions, in source order. update replaces every occurrence of the very node. Its quote,
// like a StringNode's, takes part in equality and hash.
class StringInterpolationNode final : public NodeImpl<StringInterpolationNode>, public MutableAstNode {
 public:
  explicit StringInterpolationNode(AstNodes elements) : elements_(std::move(elements)) {}

  const AstNodes& elements() const noexcept { return elements_; }
  std::optional<char16_t> quotedBy() const { return detail::quoteOf(*this); }

  void update(AstNode* child, AstNode* replacement) override {
    replaceChild(child, replacement, ReplacePolicy::All);
  }

  static constexpr auto fields() {
    return std::tuple{field("elements", &StringInterpolationNode::elements_).replaceable()};
  }

 protected:
  bool shallowEquals(const AstNode& other, detail::EqualityWork& work) const override;
  void shallowHash(detail::HashSink& sink) const override;

 private:
  AstNodes elements_;
};

// Makes the empty text part the grammar inserts where the source has none.
class EmptyStringNode {
 public:
  // A new StringNode with the empty text, no quote and no annotations, marked as injected.
  static StringNode* apply(core::Arena& arena);
};

}  // namespace corvane::parser
