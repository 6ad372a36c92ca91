#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/node/header/HeaderNode.h"

namespace corvane::interpreted {

// The root of a compiled script. A run, in this order: the privileges of an untrusted script
// installed on the run's service manager (from then on a privilege is granted only when both the
// configured security manager and the list grant it; an empty list grants nothing); every module
// the script uses instantiated into its module slot; the header's directives; the body, whose
// value is answered as it is (possibly lazy).
class DocumentNode final : public ValueNode {
 public:
  DocumentNode(const HeaderNode& header, const ValueNode& body, std::vector<const ImportDirective*> imports = {},
               std::optional<std::vector<std::string>> privileges = std::nullopt)
      : header_(&header), body_(&body), imports_(std::move(imports)), privileges_(std::move(privileges)) {}

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  const HeaderNode& header() const noexcept { return *header_; }
  const ValueNode& body() const noexcept { return *body_; }
  const std::vector<const ImportDirective*>& imports() const noexcept { return imports_; }
  const std::optional<std::vector<std::string>>& privileges() const noexcept { return privileges_; }
  std::vector<ProductElement> productElements() const override { return {header_, body_}; }

 private:
  const HeaderNode* header_;
  const ValueNode* body_;
  std::vector<const ImportDirective*> imports_;
  std::optional<std::vector<std::string>> privileges_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DocumentNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
