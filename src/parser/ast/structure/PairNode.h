#pragma once

#include <tuple>

#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

// The shape of an object member and of an attribute: `key: value`, or `(key: value) if cond`.
// update replaces the first of key, value, a present cond that holds the very node.
template <class Derived>
class PairNode : public NodeImpl<Derived>, public MutableAstNode {
 public:
  PairNode(AstNode* key, AstNode* value, AstNode* cond = nullptr) : key_(key), value_(value), cond_(cond) {}

  AstNode* key() const noexcept { return key_; }
  AstNode* value() const noexcept { return value_; }
  AstNode* cond() const noexcept { return cond_; }

  void update(AstNode* child, AstNode* replacement) override { this->replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("key", &PairNode::key_).replaceable(0), field("value", &PairNode::value_).replaceable(1),
                      field("cond", &PairNode::cond_).replaceable(2)};
  }

 private:
  AstNode* key_;
  AstNode* value_;
  AstNode* cond_;
};

}  // namespace corvane::parser
