#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "parser/ErrorAstNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"

namespace corvane::parser {

// Stands in the header for a version or type directive that the source left incomplete: the
// error-recovery nodes found in it, reported as one parsing error whose text is the literal value
// of the first of them. Not a record: a node equals only itself.
class ErrorDirectiveNode final : public NodeImpl<ErrorDirectiveNode, DirectiveNode>, public ErrorAstNode {
 public:
  // Every element must be an ErrorAstNode and there must be at least one; otherwise
  // CorvRuntimeException.
  explicit ErrorDirectiveNode(AstNodes errors, AnnotationNodes codeAnnotations = {});

  const AstNodes& errors() const noexcept { return errors_; }
  std::string_view literalValue() const override { return literalValue_; }
  MessageRef message() const override;
  std::string_view name() const override { return "Error directive node"; }
  std::size_t productArity() const override { return 0; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("errors", &ErrorDirectiveNode::errors_),
                      field("codeAnnotations", &ErrorDirectiveNode::codeAnnotations_)};
  }

 protected:
  bool shallowEquals(const AstNode& other, detail::EqualityWork& work) const override {
    return AstNode::shallowEquals(other, work);
  }
  void shallowHash(detail::HashSink& sink) const override { AstNode::shallowHash(sink); }
  void describe(detail::TextSink& sink) const override { AstNode::describe(sink); }

 private:
  AstNodes errors_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
  std::string literalValue_;
};

}  // namespace corvane::parser
