#pragma once

// The updater tree of one update expression: a root for the updated value, one updater per
// distinct path step (field, multi-valued field, attribute, array index) shared by the cases
// whose paths begin alike, and one terminal per case holding its new-value function and optional
// condition. Rewriting walks the value and the tree together: at each updater the first terminal
// whose condition accepts replaces the value; otherwise the value is rebuilt from its parts, each
// part handed to the child that selects it. Force-create steps create what is missing.
//
// Objects are rewritten lazily, member by member as the result is read, unless a force-create
// field step below the updater needs every member first. Arrays are rewritten in one forward
// pass: each index step resolves against the size on its own (a step at -5 on three elements
// selects nothing and blocks no other step), an element is taken by at most one step (the first
// in index order), and positions are 64-bit (an index beyond 64 bits selects nothing).
//
// A tree is complete (sealed) before its first use and read-only afterwards, so a cached tree is
// shared by runs and threads. The frame and context of each rewriting are passed in; lazily
// rewritten results keep them, with the tree, until they are read.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Casting.h"
#include "interpreted/Frame.h"
#include "interpreted/ValueNode.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/NameSeq.h"
#include "model/structure/QualifiedName.h"

namespace corvane::interpreted {

class UpdaterCasesNode;
class UpdaterExpressionElementNode;
class FieldUpdater;
class AttributeUpdater;
class ArrayIndexUpdater;
class TerminalUpdater;

// The updater classes, each final, told by the tag its constructor sets (core::isa, cast and dynCast).
enum class UpdaterClass : std::uint8_t { Root, Field, Attribute, ArrayIndex, Terminal };

class ValueUpdater : public RefCounted, public parser::LocationCapable {
 public:
  UpdaterClass updaterClass() const noexcept { return class_; }
  std::uint8_t classTag() const noexcept { return static_cast<std::uint8_t>(class_); }

  // Building (in case order; a new child goes last). The field, attribute and index searches
  // reuse a child with a matching name (or an equal index); a plain and a multi-valued field step
  // have updaters of their own.
  ValueUpdater& addFieldUpdater(const model::QualifiedName& name, const UpdaterExpressionElementNode& step);
  ValueUpdater& addMultiFieldUpdater(const model::QualifiedName& name, const UpdaterExpressionElementNode& step);
  ValueUpdater& addAttributeUpdater(const model::QualifiedName& name, const UpdaterExpressionElementNode& step);
  ValueUpdater& addIndexUpdater(const model::Number& index, const UpdaterExpressionElementNode& step);
  TerminalUpdater& addTerminalUpdater(const ValueNode& function, const ValueNode* condition);
  ValueUpdater& markForceCreateIfRequired(bool forceCreate) {
    if (forceCreate) forceCreate_ = true;
    return *this;
  }
  // Computes the views of the children, here and below; the tree is read-only afterwards.
  void seal();

  // The value rewritten by this updater and the ones below it. index: the value's index argument.
  model::ValueRef update(const model::ValueRef& value, const Ref<Frame>& frame, std::int64_t index,
                         model::EvaluationContext& ctx) const;
  // The value rebuilt from its rewritten parts.
  model::ValueRef doUpdate(const model::ValueRef& value, const Ref<Frame>& frame, model::EvaluationContext& ctx) const;
  // What a force-create updater creates where nothing exists to update.
  std::optional<model::ValueRef> createValue(const Ref<Frame>& frame, model::EvaluationContext& ctx) const;

  bool forceCreate() const noexcept { return forceCreate_; }
  const std::vector<Ref<ValueUpdater>>& children() const noexcept { return children_; }

 protected:
  explicit ValueUpdater(UpdaterClass updaterClass) noexcept : class_(updaterClass) {}

 private:
  friend class FieldUpdater;
  model::ValueRef updateArray(const model::ValueRef& value, const Ref<Frame>& frame, model::EvaluationContext& ctx) const;
  model::ValueRef updateObject(const model::ValueRef& value, const Ref<Frame>& frame, model::EvaluationContext& ctx) const;
  ValueUpdater& addField(const model::QualifiedName& name, bool multi, const UpdaterExpressionElementNode& step);

  std::vector<Ref<ValueUpdater>> children_;
  bool forceCreate_ = false;
  UpdaterClass class_;
  // The views, filled by seal.
  std::vector<const TerminalUpdater*> terminals_;
  std::vector<const TerminalUpdater*> terminalsForceCreate_;
  std::vector<const FieldUpdater*> fields_;
  std::vector<std::size_t> fieldsForceCreate_;  // positions in fields_
  std::vector<const AttributeUpdater*> attributes_;
  std::vector<std::size_t> attributesForceCreate_;  // positions in attributes_
  std::vector<const ArrayIndexUpdater*> indexes_;  // non-negative ascending, then negative ascending
  std::vector<const ArrayIndexUpdater*> indexesForceCreate_;
};

class RootUpdater final : public ValueUpdater {
 public:
  explicit RootUpdater(const UpdaterCasesNode& cases) : ValueUpdater(UpdaterClass::Root), cases_(&cases) {}
  parser::LocationRef location() const override;

 private:
  const UpdaterCasesNode* cases_;
};

class FieldUpdater final : public ValueUpdater {
 public:
  FieldUpdater(model::QualifiedName name, bool multi, const UpdaterExpressionElementNode& step)
      : ValueUpdater(UpdaterClass::Field), name_(std::move(name)), multi_(multi), step_(&step) {}
  parser::LocationRef location() const override;
  const model::QualifiedName& name() const noexcept { return name_; }
  bool multi() const noexcept { return multi_; }

  // The member this updater selected, the count-th it selected.
  model::KeyValuePair updateKeyValuePair(const model::ValueRef& key, const Ref<Frame>& frame, const model::ValueRef& value,
                                         std::int64_t count, model::EvaluationContext& ctx) const;
  // The key with its attributes rewritten and created (a key without attribute updaters as it is).
  model::ValueRef updateAttributes(const model::ValueRef& key, const Ref<Frame>& frame, model::EvaluationContext& ctx) const;
  std::optional<model::KeyValuePair> createKeyValuePair(const Ref<Frame>& frame, model::EvaluationContext& ctx) const;
  model::ValueRef createAttributes(const Ref<Frame>& frame, model::EvaluationContext& ctx) const;

 private:
  model::QualifiedName name_;
  bool multi_;
  const UpdaterExpressionElementNode* step_;
};

class AttributeUpdater final : public ValueUpdater {
 public:
  AttributeUpdater(model::QualifiedName name, const UpdaterExpressionElementNode& step)
      : ValueUpdater(UpdaterClass::Attribute), name_(std::move(name)), step_(&step) {}
  parser::LocationRef location() const override;
  const model::QualifiedName& name() const noexcept { return name_; }
  std::optional<model::NameValuePair> createAttribute(const Ref<Frame>& frame, model::EvaluationContext& ctx) const;

 private:
  model::QualifiedName name_;
  const UpdaterExpressionElementNode* step_;
};

class ArrayIndexUpdater final : public ValueUpdater {
 public:
  ArrayIndexUpdater(model::Number index, const UpdaterExpressionElementNode& step)
      : ValueUpdater(UpdaterClass::ArrayIndex), index_(std::move(index)), step_(&step) {}
  parser::LocationRef location() const override;
  const model::Number& index() const noexcept { return index_; }
  // The position in an array of that size: the index, or size plus a negative index; none when
  // the index is no 64-bit integer or the position lies outside the array.
  std::optional<std::int64_t> position(std::int64_t size) const;
  // The index itself when it is a non-negative 64-bit integer.
  std::optional<std::int64_t> forwardPosition() const;

 private:
  model::Number index_;
  const UpdaterExpressionElementNode* step_;
};

class TerminalUpdater final : public ValueUpdater {
 public:
  TerminalUpdater(const ValueNode& function, const ValueNode* condition)
      : ValueUpdater(UpdaterClass::Terminal), function_(&function), condition_(condition) {}
  parser::LocationRef location() const override;
  // The case's new value for the value found at its path.
  model::ValueRef apply(const Ref<Frame>& frame, const model::ValueRef& value, const model::ValueRef& index,
                        model::EvaluationContext& ctx) const;
  // True without condition; else the condition's answer, coerced to Boolean.
  bool acceptsCondition(const Ref<Frame>& frame, const model::ValueRef& value, const model::ValueRef& index,
                        model::EvaluationContext& ctx) const;

 private:
  const ValueNode* function_;
  const ValueNode* condition_;
};

}  // namespace corvane::interpreted

namespace corvane::core {

#define CORVANE_UPDATER_KIND(C, K)                                                               \
  template <>                                                                                    \
  struct KindOf<interpreted::C> : KindRange<interpreted::ValueUpdater, interpreted::UpdaterClass, \
                                            interpreted::UpdaterClass::K, interpreted::UpdaterClass::K> {};
CORVANE_UPDATER_KIND(RootUpdater, Root)
CORVANE_UPDATER_KIND(FieldUpdater, Field)
CORVANE_UPDATER_KIND(AttributeUpdater, Attribute)
CORVANE_UPDATER_KIND(ArrayIndexUpdater, ArrayIndex)
CORVANE_UPDATER_KIND(TerminalUpdater, Terminal)
#undef CORVANE_UPDATER_KIND

}  // namespace corvane::core
