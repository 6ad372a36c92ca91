/*
 * Builds the updater tree of an update expression and runs it over the value. The cases node
 * creates a root and hands it to its cases in order; a case follows its path, each step adding its
 * updater below the one before, and hangs a terminal with the function and condition under the
 * last. Sealing comes after every case has been added, and update starts at the root with the
 * active frame and index 0.
 */
#include "interpreted/node/updates/UpdaterNodes.h"

#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/Value.h"

namespace corvane::interpreted {

ValueUpdater& UpdaterExpressionElementNode::toValueUpdater(ValueUpdater& parent, bool forceCreate,
                                                          ExecutionContext& ctx) const {
  const model::ValueRef selected = selector_->execute(ctx);
  ValueUpdater* updater = nullptr;
  if (kind_ == UpdaterKind::IndexKind) {
    const model::ValueRef index = model::RuntimeTypes::get(model::TypeKind::Number).coerce(selected, place_, ctx);
    updater = &parent.addIndexUpdater(index->evaluate(ctx).as<model::Number>(), *this);
  } else {
    const model::ValueRef name = model::RuntimeTypes::get(model::TypeKind::Name).coerce(selected, place_, ctx);
    const model::QualifiedName qname = name->evaluate(ctx).as<model::QualifiedName>();
    if (kind_ == UpdaterKind::FieldKind) {
      updater = &parent.addFieldUpdater(qname, *this);
    } else if (kind_ == UpdaterKind::MultiFieldKind) {
      updater = &parent.addMultiFieldUpdater(qname, *this);
    } else {
      updater = &parent.addAttributeUpdater(qname, *this);
    }
  }
  // The flag goes on every step of the path and on the terminal, because creation descends from a
  // missing member only through updaters marked for it.
  updater->markForceCreateIfRequired(forceCreate);
  return child_ ? child_->toValueUpdater(*updater, forceCreate, ctx) : *updater;
}

TerminalUpdater& UpdaterCaseNode::toValueUpdater(ValueUpdater& parent, ExecutionContext& ctx) const {
  ValueUpdater& leaf = selector_->toValueUpdater(parent, forceCreate_, ctx);
  TerminalUpdater& terminal = leaf.addTerminalUpdater(*function_, condition_);
  terminal.markForceCreateIfRequired(forceCreate_);
  return terminal;
}

Ref<const RootUpdater> UpdaterCasesNode::toValueUpdater(ExecutionContext& ctx) const {
  auto root = makeRef<RootUpdater>(*this);
  for (const UpdaterCaseNode* updaterCase : cases_) updaterCase->toValueUpdater(*root, ctx);
  // Sealing files the children into the lists that update reads, so a case added after it would
  // have no effect.
  root->seal();
  return root;
}

StaticUpdaterValueNode::~StaticUpdaterValueNode() {
  // A node that was never executed has published no tree and has nothing to release.
  if (const RootUpdater* tree = cachedUpdater_.load(std::memory_order_acquire)) tree->release();
}

model::ValueRef StaticUpdaterValueNode::doExecute(ExecutionContext& ctx) const {
  const model::ValueRef value = value_->execute(ctx);
  Ref<const RootUpdater> tree(cachedUpdater_.load(std::memory_order_acquire));
  if (!tree) tree = publishOnce(cachedUpdater_, cases_->toValueUpdater(ctx));
  return tree->update(value, Ref<Frame>(&ctx.executionStack().activeFrame()), 0, ctx);
}

model::ValueRef DynamicUpdaterValueNode::doExecute(ExecutionContext& ctx) const {
  const model::ValueRef value = value_->execute(ctx);
  const Ref<const RootUpdater> tree = cases_->toValueUpdater(ctx);
  return tree->update(value, Ref<Frame>(&ctx.executionStack().activeFrame()), 0, ctx);
}

}  // namespace corvane::interpreted
