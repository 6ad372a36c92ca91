#pragma once

#include "interpreted/ValueNode.h"
#include "interpreted/node/header/HeaderNode.h"

namespace corvane::interpreted {

// The root of a compiled script: runs the header's directives, then answers the body's value
// (possibly lazy).
class DocumentNode final : public ValueNode {
 public:
  DocumentNode(const HeaderNode& header, const ValueNode& body) : header_(&header), body_(&body) {}

  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    header_->execute(ctx);
    return body_->execute(ctx);
  }
  const HeaderNode& header() const noexcept { return *header_; }
  const ValueNode& body() const noexcept { return *body_; }

 private:
  const HeaderNode* header_;
  const ValueNode* body_;
};

}  // namespace corvane::interpreted
