#pragma once

// value update { case ... }: the value is evaluated, the cases become the updater tree
// (ValueUpdater.h) and the tree rewrites the value in the active frame. When every step of every
// path is a literal the tree is the same on every execution: the static node builds it once and
// publishes it atomically (a lost race builds an equal tree); the dynamic node builds it anew per
// execution, its selectors evaluated after the value. The case, cases and step nodes describe
// the tree and are never executed as nodes.

#include <atomic>
#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/node/updates/ValueUpdater.h"

namespace corvane::interpreted {

enum class UpdaterKind { FieldKind, MultiFieldKind, AttributeKind, IndexKind };

// One step of a path: the node of its name or index, its kind and the next step.
class UpdaterExpressionElementNode final : public parser::CorvLocationCapable {
 public:
  UpdaterExpressionElementNode(const ValueNode& selector, UpdaterKind kind,
                               const UpdaterExpressionElementNode* child = nullptr)
      : selector_(&selector), kind_(kind), child_(child) {}
  // The updater of the path's last step, added below the parent with the steps before it. The
  // selector is coerced to Number (an index) or a name, located at this step.
  ValueUpdater& toValueUpdater(ValueUpdater& parent, bool forceCreate, ExecutionContext& ctx) const;
  // This step as the location of its coercions and of what its updater builds.
  const parser::LocationCapable& place() const noexcept { return place_; }
  UpdaterKind kind() const noexcept { return kind_; }

 private:
  const ValueNode* selector_;
  UpdaterKind kind_;
  const UpdaterExpressionElementNode* child_;
  NodePlace place_{*this};
};

// case value, index at path if condition -> function (force-create with !).
class UpdaterCaseNode final : public parser::CorvLocationCapable {
 public:
  UpdaterCaseNode(const UpdaterExpressionElementNode& selector, const ValueNode& function, const ValueNode* condition,
                  bool forceCreate)
      : selector_(&selector), function_(&function), condition_(condition), forceCreate_(forceCreate) {}
  TerminalUpdater& toValueUpdater(ValueUpdater& parent, ExecutionContext& ctx) const;

 private:
  const UpdaterExpressionElementNode* selector_;
  const ValueNode* function_;
  const ValueNode* condition_;
  bool forceCreate_;
};

class UpdaterCasesNode final : public parser::CorvLocationCapable {
 public:
  explicit UpdaterCasesNode(std::vector<const UpdaterCaseNode*> cases) : cases_(std::move(cases)) {}
  // A new sealed tree of every case, in order.
  Ref<const RootUpdater> toValueUpdater(ExecutionContext& ctx) const;

 private:
  std::vector<const UpdaterCaseNode*> cases_;
};

class StaticUpdaterValueNode final : public ValueNode {
 public:
  StaticUpdaterValueNode(const ValueNode& value, const UpdaterCasesNode& cases) : value_(&value), cases_(&cases) {}
  ~StaticUpdaterValueNode() override;
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {value_, cases_}; }

 private:
  const ValueNode* value_;
  const UpdaterCasesNode* cases_;
  // Holds one count of the published tree.
  mutable std::atomic<const RootUpdater*> cachedUpdater_{nullptr};
  [[no_unique_address]] NodeKindStamp<NodeKind::StaticUpdaterValueNode> kindStamp_{this};
};

class DynamicUpdaterValueNode final : public ValueNode {
 public:
  DynamicUpdaterValueNode(const ValueNode& value, const UpdaterCasesNode& cases) : value_(&value), cases_(&cases) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {value_, cases_}; }

 private:
  const ValueNode* value_;
  const UpdaterCasesNode* cases_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DynamicUpdaterValueNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
