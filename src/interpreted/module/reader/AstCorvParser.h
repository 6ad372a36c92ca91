#pragma once

// The syntax-tree reading of "application/cv": the input parsed as a script or a module (the
// parsing stage only: nothing is imported, checked or run) and its tree given as values, one
// object per node: "class" (the node's class name), "value" (the text of literals, media types,
// operators, version numbers, option names and identifiers) and "children" (when it has any).

#include <string>

#include "model/values/Value.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {
class SourceProvider;
}
namespace corvane::parser {
class AstNode;
}

namespace corvane::interpreted {

class AstCorvParser final {
 public:
  AstCorvParser(std::string name, Ref<module::SourceProvider> source, model::EvaluationContext& ctx)
      : name_(std::move(name)), source_(std::move(source)), ctx_(ctx) {}

  // A text that does not parse fails with CorvReaderException "Problem while parsing file : "
  // and every error, at the first error.
  model::ValueRef parse();
  static model::ValueRef toValue(const parser::AstNode& node);

 private:
  std::string name_;
  Ref<module::SourceProvider> source_;
  model::EvaluationContext& ctx_;
};

}  // namespace corvane::interpreted
