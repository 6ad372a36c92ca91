#pragma once

// do { header --- body }. One slot numbering serves the whole unit, so a block's declarations
// write the slots the enclosing scopes use for the same names.

#include "core/Arena.h"
#include "interpreted/ValueNode.h"
#include "interpreted/node/header/HeaderNode.h"

namespace corvane::interpreted {

// What both forms of a block hold.
class DoBlockParts : public ValueNode {
 public:
  const HeaderNode& header() const noexcept { return *header_; }
  const ValueNode& body() const noexcept { return *body_; }
  std::vector<ProductElement> productElements() const override { return {header_, body_}; }

 protected:
  DoBlockParts(const HeaderNode& header, const ValueNode& body) : header_(&header), body_(&body) {}
  // The header's directives, then the body.
  model::ValueRef runBlock(ExecutionContext& ctx) const {
    header_->execute(ctx);
    return body_->execute(ctx);
  }

 private:
  const HeaderNode* header_;
  const ValueNode* body_;
};

// The block in a copy of the active frame ("Do-Block", sharing the module context): its
// declarations never overwrite the enclosing frame's slots, and values made in it that run
// later keep the copy.
class DoBlockNode final : public DoBlockParts {
 public:
  DoBlockNode(const HeaderNode& header, const ValueNode& body) : DoBlockParts(header, body) {}

  // The node for a block: its body when the header has no directive; an InlineDoBlockNode when no
  // declaration shadows an enclosing name and nothing the block makes can keep its frame for
  // later (no function, lazy variable or type directive, and, as the compiler tells,
  // `valuesCanCapture` false: no function literal, head-tail or dynamic constructor, type schema
  // among its values); a DoBlockNode otherwise. Two sibling blocks declaring one name write one
  // slot, so a value that kept the enclosing frame would read the later block's binding.
  static const ValueNode& apply(core::Arena& arena, const HeaderNode& header, const ValueNode& body,
                                bool nonShadowed, bool valuesCanCapture);

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::DoBlockNode> kindStamp_{this};
};

// The block in the active frame: its variables stay in the enclosing frame's slots afterwards.
class InlineDoBlockNode final : public DoBlockParts {
 public:
  InlineDoBlockNode(const HeaderNode& header, const ValueNode& body) : DoBlockParts(header, body) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override { return runBlock(ctx); }
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::InlineDoBlockNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
