#pragma once

// The compiled description of one declared parameter: the slot its argument is bound to, the node
// of its type, the node of its default value (null: none), whether the argument is materialised
// before it is bound, and whether its type needs fully read arguments (copied into the parameter
// record). Lives in the unit's arena beside the function node that lists it.

#include <utility>

#include "interpreted/ValueNode.h"
#include "interpreted/VariableTable.h"

namespace corvane::interpreted {

class FunctionParameterNode final : public parser::CorvLocationCapable {
 public:
  FunctionParameterNode(NameSlot&& variable, const ValueNode& typeNode, const ValueNode* defaultValue, bool materialize,
                        bool typeRequiresMaterialize)
      : variable_(std::move(variable)),
        typeNode_(&typeNode),
        defaultValue_(defaultValue),
        materialize_(materialize),
        typeRequiresMaterialize_(typeRequiresMaterialize) {}
  FunctionParameterNode(const FunctionParameterNode& other) = default;

  // A parameter of type Any without default: the parameters the pattern and update translations
  // invent.
  static FunctionParameterNode apply(NameSlot variable, bool materialize);
  // The type node of apply's parameters.
  static const ValueNode& anyTypeNode();

  const NameSlot& variable() const noexcept { return variable_; }
  const ValueNode& typeNode() const noexcept { return *typeNode_; }
  // Declared without a type: the type node is the shared Any of apply.
  bool untyped() const noexcept;
  // The type the shared Any node of an untyped parameter evaluates to.
  static const model::TypeRef& untypedType();
  const ValueNode* defaultValue() const noexcept { return defaultValue_; }
  bool materialize() const noexcept { return materialize_; }
  bool typeRequiresMaterialize() const noexcept { return typeRequiresMaterialize_; }
  // Nothing in the function's body names the parameter (set by the translation for parameters
  // without type and default): the argument bound to it is never read.
  bool unread() const noexcept { return unread_; }
  void markUnread() noexcept { unread_ = true; }

 private:
  NameSlot variable_;
  const ValueNode* typeNode_;
  const ValueNode* defaultValue_;
  bool materialize_;
  bool typeRequiresMaterialize_;
  bool unread_ = false;
};

}  // namespace corvane::interpreted
