#pragma once

#include <string>
#include <tuple>

#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

enum class CommentType { LineComment, BlockComment, DocComment };

std::string_view toString(CommentType type);
inline void appendValueText(std::string& out, CommentType type) { out += toString(type); }

// A source comment: its content without delimiters and its kind. It is no node's child; it sits in
// the comment list of the node it was attached to.
class CommentNode final : public NodeImpl<CommentNode>, public LiteralValueAstNode {
 public:
  CommentNode(std::string literalValue, CommentType commentType)
      : literalValue_(std::move(literalValue)), commentType_(commentType) {}

  std::string_view literalValue() const override { return literalValue_; }
  CommentType commentType() const noexcept { return commentType_; }

  static constexpr auto fields() {
    return std::tuple{field("literalValue", &CommentNode::literalValue_),
                      field("commentType", &CommentNode::commentType_)};
  }

 private:
  std::string literalValue_;
  CommentType commentType_;
};

}  // namespace corvane::parser
