#pragma once

#include <type_traits>

#include "parser/ast/NodeList.h"

namespace corvane::parser {

class AnnotationNode;
class ResourceIdentifier;
// Nearly always empty: one pointer per node (see NodeList).
using AnnotationNodes = NodeList<AnnotationNode>;

// A node that keeps the source annotations written on it (in its field codeAnnotations). A marker
// without virtual functions: the class's own codeAnnotations and setAnnotations
// (CORVANE_CODE_ANNOTATIONS) answer for it, and codeAnnotationsOf for any node (AstNode.h).
class AnnotationCapableNode {};

// The first annotation of `annotations` with that name (name and loader), or null.
AnnotationNode* codeAnnotationNamed(const AnnotationNodes& annotations, const ResourceIdentifier& name);

// The field of a node class that holds its source annotations. It takes no room in the node: the
// sequence lives in the node's record (AstNode::_codeAnnotations), made when it is not empty, and
// the node class's field list reads it from there.
struct CodeAnnotationsField {};

// Implements AnnotationCapableNode inside a node class over its CodeAnnotationsField `member`:
// codeAnnotations, setAnnotations (replaces the whole sequence; neither merges nor copies) and
// codeAnnotation (the first annotation with that name and loader, or null).
#define CORVANE_CODE_ANNOTATIONS(member)                                                      \
  const ::corvane::parser::AnnotationNodes& codeAnnotations() const {                         \
    return this->_codeAnnotations();                                                          \
  }                                                                                           \
  void setAnnotations(::corvane::parser::AnnotationNodes annotations) {                      \
    static_assert(std::is_same_v<decltype(member), ::corvane::parser::CodeAnnotationsField>); \
    this->_codeAnnotations(std::move(annotations));                                           \
    this->childrenChanged();                                                                  \
  }                                                                                           \
  ::corvane::parser::AnnotationNode* codeAnnotation(                                         \
      const ::corvane::parser::ResourceIdentifier& name) const {                              \
    return ::corvane::parser::codeAnnotationNamed(this->_codeAnnotations(), name);            \
  }

}  // namespace corvane::parser
