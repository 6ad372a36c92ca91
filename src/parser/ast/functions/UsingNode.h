/*
 * Models a using block as three nested nodes: the block holds an assignment list and a body
 * expression, and the list holds name and value pairs. Each class lists its children in fields(),
 * where replaceable() marks what update may exchange. A rewrite therefore has to call update on
 * the direct parent of the node it replaces.
 */
#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// `name = value` in the assignment list of a using block; only the value is replaced by update.
class UsingVariableAssignment final : public NodeImpl<UsingVariableAssignment>, public MutableAstNode {
 public:
  UsingVariableAssignment(NameIdentifier* name, AstNode* value) : name_(name), value_(value) {}

  NameIdentifier* name() const noexcept { return name_; }
  AstNode* value() const noexcept { return value_; }
  void value(AstNode* value) { setField(value_, value); }

  // For `using (a = 1) e`, replacing the literal 1 goes through the update of the assignment to a,
  // as the update of the block does not reach into the list.
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("name", &UsingVariableAssignment::name_),
                      field("value", &UsingVariableAssignment::value_).replaceable()};
  }

 private:
  NameIdentifier* name_;
  AstNode* value_;
};

// The parenthesised assignments of a using block, in source order.
class UsingVariableAssignments final : public NodeImpl<UsingVariableAssignments> {
 public:
  // Order and repeated names are kept as given: (a = 1, a = 2) stays two entries.
  explicit UsingVariableAssignments(std::vector<UsingVariableAssignment*> assignmentSeq)
      : assignmentSeq_(std::move(assignmentSeq)) {}

  // The list cannot be changed through this reference, but the assignments it points to can.
  const std::vector<UsingVariableAssignment*>& assignmentSeq() const noexcept { return assignmentSeq_; }

  static constexpr auto fields() {
    return std::tuple{field("assignmentSeq", &UsingVariableAssignments::assignmentSeq_)};
  }

 private:
  std::vector<UsingVariableAssignment*> assignmentSeq_;
};

// `using (a = 1, b = 2) expr`, the older form of a do block. Only expr is replaced by update.
class UsingNode final : public NodeImpl<UsingNode>, public ExpressionAstNode, public MutableAstNode {
 public:
  UsingNode(UsingVariableAssignments* assignments, AstNode* expr, AnnotationNodes codeAnnotations = {})
      : assignments_(assignments), expr_(expr),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  UsingVariableAssignments* assignments() const noexcept { return assignments_; }
  AstNode* expr() const noexcept { return expr_; }
  // Sets the body whatever it was before, unlike update, which first compares the current body
  // with child.
  void expr(AstNode* expr) { setField(expr_, expr); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("assignments", &UsingNode::assignments_), field("expr", &UsingNode::expr_).replaceable(),
                      field("codeAnnotations", &UsingNode::codeAnnotations_)};
  }

 private:
  UsingVariableAssignments* assignments_;
  AstNode* expr_;
  // An empty marker for fields(); the annotations themselves are read with codeAnnotations().
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
