#pragma once

// The scope graph of one parsed tree. Until scope analysis is written it is a stand-in that
// records the tree and the context it was built under, so that the scope phase succeeds and the
// results that carry a navigator exist. Scope analysis replaces this class (same name, same
// apply): a navigator of a cached module keeps its context by plain pointer (the module cache
// keeps that context alive as long as itself) and may be read by several threads.

#include <memory>

namespace corvane::parser {
class AstNode;
class ParsingContext;
}  // namespace corvane::parser

namespace corvane::scope {

class ScopesNavigator final {
 public:
  static std::shared_ptr<ScopesNavigator> apply(parser::AstNode* root, parser::ParsingContext& context) {
    return std::shared_ptr<ScopesNavigator>(new ScopesNavigator(root, context));
  }

  parser::AstNode* rootNode() const noexcept { return root_; }
  parser::ParsingContext& parsingContext() const noexcept { return *context_; }

 private:
  ScopesNavigator(parser::AstNode* root, parser::ParsingContext& context) : root_(root), context_(&context) {}
  parser::AstNode* root_;
  parser::ParsingContext* context_;
};

}  // namespace corvane::scope
