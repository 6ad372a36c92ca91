#pragma once

#include <type_traits>

#include "parser/ast/NodeList.h"

namespace corvane::parser {

class AnnotationNode;
class ResourceIdentifier;
// Nearly always empty: one pointer per node (see NodeList).
using AnnotationNodes = NodeList<AnnotationNode>;

// A node that keeps the source annotations written on it (in its field codeAnnotations).
class AnnotationCapableNode {
 public:
  virtual ~AnnotationCapableNode() = default;

  virtual const AnnotationNodes& codeAnnotations() const = 0;
  // Replaces the whole sequence; neither merges nor copies.
  virtual void setAnnotations(AnnotationNodes annotations) = 0;

  // The first annotation with that name (name and loader), or null.
  AnnotationNode* codeAnnotation(const ResourceIdentifier& name) const;
};

// The field of a node class that holds its source annotations. It takes no room in the node: the
// sequence lives in the node's record (AstNode::_codeAnnotations), made when it is not empty, and
// the node class's field list reads it from there.
struct CodeAnnotationsField {};

// Implements AnnotationCapableNode inside a node class over its CodeAnnotationsField `member`.
#define CORVANE_CODE_ANNOTATIONS(member)                                                     \
  const ::corvane::parser::AnnotationNodes& codeAnnotations() const override {               \
    return this->_codeAnnotations();                                                         \
  }                                                                                          \
  void setAnnotations(::corvane::parser::AnnotationNodes annotations) override {           \
    static_assert(std::is_same_v<decltype(member), ::corvane::parser::CodeAnnotationsField>); \
    this->_codeAnnotations(std::move(annotations));                                          \
    this->childrenChanged();                                                               \
  }

}  // namespace corvane::parser
