#pragma once

#include <string_view>
#include <vector>

#include "parser/ast/AstNode.h"
#include "parser/ast/annotation/AnnotationCapableNode.h"

namespace corvane::parser {

class DirectiveNode;
using DirectiveNodes = std::vector<DirectiveNode*>;

// Base of the header directives (version, input, output, import, namespace, type, variable,
// function, annotation and error directives). Every directive carries the source annotations
// written in front of it; deep copies are directives again (cloneAst(node, arena)).
class DirectiveNode : public AstNode, public AnnotationCapableNode {
 public:
  // The text that names the directive's kind in diagnostics ("%cv", "input", ...).
  virtual std::string_view name() const = 0;

  // The source annotations of every directive class (each lists them as its CodeAnnotationsField).
  const AnnotationNodes& codeAnnotations() const { return this->_codeAnnotations(); }
  void setAnnotations(AnnotationNodes annotations) {
    this->_codeAnnotations(std::move(annotations));
    this->childrenChanged();
  }
  AnnotationNode* codeAnnotation(const ResourceIdentifier& name) const {
    return codeAnnotationNamed(this->_codeAnnotations(), name);
  }

 protected:
  DirectiveNode() = default;
  DirectiveNode(const DirectiveNode&) = default;
};

}  // namespace corvane::parser
