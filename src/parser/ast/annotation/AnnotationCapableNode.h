#pragma once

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

// Implements AnnotationCapableNode inside a node class over one of its fields.
#define CORVANE_CODE_ANNOTATIONS(member)                                                     \
  const ::corvane::parser::AnnotationNodes& codeAnnotations() const override { return member; } \
  void setAnnotations(::corvane::parser::AnnotationNodes annotations) override {           \
    member = std::move(annotations);                                                       \
    this->childrenChanged();                                                               \
  }

}  // namespace corvane::parser
