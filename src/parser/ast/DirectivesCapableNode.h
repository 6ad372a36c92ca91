#pragma once

#include <vector>

namespace corvane::parser {

class DirectiveNode;
using DirectiveNodes = std::vector<DirectiveNode*>;

// A node that holds header directives (a document, a do block, a module): directives answers the
// current list, in order.
class DirectivesCapableNode {
 public:
  virtual ~DirectivesCapableNode() = default;
  virtual const DirectiveNodes& directives() const = 0;
};

}  // namespace corvane::parser
