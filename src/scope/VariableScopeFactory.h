#pragma once

// Builds the scope tree of one parsed script or module: one walk decides, by the exact class of
// each node, whether it opens a scope, declares names, references names or only passes the walk
// on to its children. Builders collect what the walk finds and are frozen into VariableScopes
// (made in the given arena). Imports only record a deferred module scope: nothing is loaded here.
// The walk runs on an explicit stack of steps in the order a recursive visit would take them, so
// trees of any depth are walked.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Arena.h"
#include "scope/VariableScope.h"

namespace corvane::parser {
class AstNode;
class NameIdentifier;
class ParsingContext;
class PatternExpressionNode;
}  // namespace corvane::parser

namespace corvane::scope {

class VariableScopeBuilder final {
 public:
  VariableScopeBuilder(parser::ParsingContext& context, VariableScopeBuilder* parentScope,
                       std::optional<std::string> name, parser::AstNode* astNode, std::int32_t index)
      : parsingContext_(&context), parentScope_(parentScope), name_(std::move(name)), astNode_(astNode), index_(index) {}

  VariableScopeBuilder* parentScope() const noexcept { return parentScope_; }
  parser::AstNode* astNode() const noexcept { return astNode_; }
  std::int32_t index() const noexcept { return index_; }
  const std::vector<VariableScopeBuilder*>& children() const noexcept { return children_; }

  void addDeclaration(parser::NameIdentifier* name) {
    if (name) declarations_.push_back(name);
  }
  void addReference(parser::NameIdentifier* name) {
    if (name) references_.push_back(name);
  }
  void addLazyImportedModule(VariableScope::ImportedModule entry) { lazyImportedModules_.push_back(entry); }

  // Freezes this builder and its descendants (parents before children) into the arena.
  VariableScope& build(core::Arena& arena);

 private:
  friend class VariableScopeFactory;
  parser::ParsingContext* parsingContext_;
  VariableScopeBuilder* parentScope_;
  std::optional<std::string> name_;
  parser::AstNode* astNode_;
  std::int32_t index_;
  std::vector<VariableScopeBuilder*> children_;
  VariableScope::Names references_;
  VariableScope::Names declarations_;
  std::vector<VariableScope::ImportedModule> lazyImportedModules_;
};

class VariableScopeFactory final {
 public:
  VariableScopeFactory(parser::ParsingContext& context, core::Arena& scopes) : context_(&context), scopes_(&scopes) {}

  // The root scope of the complete scope tree.
  VariableScope& create(parser::AstNode* astNode);

 private:
  // One step of the walk.
  struct Step {
    enum Kind { Visit, Declare, Using } kind;
    parser::AstNode* node;
    VariableScopeBuilder* builder;
    std::size_t index = 0;  // Using: the next assignment
  };

  VariableScopeBuilder& createChild(VariableScopeBuilder& parent, parser::AstNode* node,
                                    std::optional<std::string> name = std::nullopt);
  // Appends the steps of one node, in order, to `steps`.
  void visitNode(parser::AstNode* node, VariableScopeBuilder& current, std::vector<Step>& steps);
  // A pattern case: a scope of its own holding the names it binds, over its result expression.
  void visitPatternCase(parser::PatternExpressionNode& pattern, VariableScopeBuilder& current, std::vector<Step>& steps);
  void usingStep(const Step& step, std::vector<Step>& steps);
  void run(std::vector<Step> initial);

  parser::ParsingContext* context_;
  core::Arena* scopes_;
  std::deque<VariableScopeBuilder> builders_;
};

}  // namespace corvane::scope
