#pragma once

#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

// A node as a location provider (of a conversion, whose errors and results name the node's
// place); lives as long as the object that holds it, which lives in the node's unit.
class NodeLocation final : public parser::LocationCapable {
 public:
  explicit NodeLocation(const ValueNode& node) : node_(&node) {}
  parser::LocationRef location() const override { return node_->location(); }

 private:
  const ValueNode* node_;
};

}  // namespace corvane::interpreted
