#pragma once

// Builds the scope tree of one parsed script or module: one walk decides, by the exact class of
// each node, whether it opens a scope, declares names, references names or only passes the walk
// on to its children. Builders collect what the walk finds and are frozen into VariableScopes
// (made in the given arena). Imports only record a deferred module scope: nothing is loaded here.
// Names found on the walk go into one log shared by the builders and are handed to each scope in
// lists of their final size when the tree is frozen (no list grows on the way).
// The walk runs on an explicit stack of steps in the order a recursive visit would take them, so
// trees of any depth are walked.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Arena.h"
#include "scope/AstNavigator.h"
#include "scope/NodeTable.h"
#include "scope/VariableScope.h"

namespace corvane::parser {
class AstNode;
class NameIdentifier;
class ParsingContext;
class PatternExpressionNode;
}  // namespace corvane::parser

namespace corvane::scope {

class VariableScopeBuilder;

// A name the walk found, in the order found: a declaration or a reference of its builder's scope.
struct FoundName {
  VariableScopeBuilder* builder;
  parser::NameIdentifier* name;
  bool declaration;
};

// The names the walk found: a push is a store in line (a vector's was a call), the room doubled
// when full.
class FoundNames {
 public:
  [[gnu::always_inline]] void push_back(const FoundName& found) {
    if (size_ == room_) [[unlikely]] grow();
    data_[size_++] = found;
  }
  std::size_t size() const noexcept { return size_; }
  // The names pushed as used (counted by the builders as they push them).
  std::size_t references() const noexcept { return references_; }
  void countReference() noexcept { ++references_; }
  const FoundName* begin() const noexcept { return data_.get(); }
  const FoundName* end() const noexcept { return data_.get() + size_; }
  void clear() noexcept {
    size_ = 0;
    references_ = 0;
  }

 private:
  void grow();
  std::unique_ptr<FoundName[]> data_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
  std::size_t references_ = 0;
};

class VariableScopeBuilder final {
 public:
  VariableScopeBuilder(parser::ParsingContext& context, VariableScopeBuilder* parentScope,
                       std::optional<std::string> name, parser::AstNode* astNode, std::int32_t index,
                       FoundNames& names)
      : parsingContext_(&context),
        parentScope_(parentScope),
        name_(std::move(name)),
        astNode_(astNode),
        index_(index),
        names_(&names) {}

  VariableScopeBuilder* parentScope() const noexcept { return parentScope_; }
  parser::AstNode* astNode() const noexcept { return astNode_; }
  std::int32_t index() const noexcept { return index_; }

  [[gnu::always_inline]] void addDeclaration(parser::NameIdentifier* name) {
    if (!name) return;
    names_->push_back({this, name, true});
    ++declarationCount_;
  }
  [[gnu::always_inline]] void addReference(parser::NameIdentifier* name) {
    if (!name) return;
    names_->push_back({this, name, false});
    names_->countReference();
    ++referenceCount_;
  }
  void addLazyImportedModule(VariableScope::ImportedModule entry) { lazyImportedModules_.push_back(entry); }

  // Freezes this builder and its descendants (parents before children) into the arena; the
  // names logged for them are handed over first.
  VariableScope& build(core::Arena& arena);

 private:
  friend class VariableScopeFactory;
  parser::ParsingContext* parsingContext_;
  VariableScopeBuilder* parentScope_;
  std::optional<std::string> name_;
  parser::AstNode* astNode_;
  std::int32_t index_;
  FoundNames* names_;
  std::size_t referenceCount_ = 0;  // the names logged for this builder
  std::size_t declarationCount_ = 0;
  // The children in order, linked.
  VariableScopeBuilder* firstChild_ = nullptr;
  VariableScopeBuilder* lastChild_ = nullptr;
  VariableScopeBuilder* nextSibling_ = nullptr;
  std::size_t childCount_ = 0;
  // The names handed over by build, in the arena the scopes are made in.
  parser::NameIdentifier** references_ = nullptr;
  parser::NameIdentifier** declarations_ = nullptr;
  std::size_t referencesFilled_ = 0;
  std::size_t declarationsFilled_ = 0;
  std::vector<VariableScope::ImportedModule> lazyImportedModules_;
};

class VariableScopeFactory final {
 public:
  VariableScopeFactory(parser::ParsingContext& context, core::Arena& scopes) : context_(&context), scopes_(&scopes) {}

  // The root scope of the complete scope tree.
  VariableScope& create(parser::AstNode* astNode);
  // What the walk met, after create: the numbers of the nodes it visited (most of the tree's: not the
  // names, parameters, an import's or the version's parts, numbered beside the nodes around them) and
  // how many nodes of each kind it met, the names it logged counted as plain names and a function's
  // parameters as if visited.
  NodeCensus census() const;

 private:
  // One step of the walk (24 bytes: a long chain keeps one per level on the walk's stack).
  struct Step {
    enum Kind : std::uint32_t { Visit, Declare, Using };
    Step() = default;
    Step(Kind kind, parser::AstNode* node, VariableScopeBuilder* builder, std::uint32_t index = 0)
        : node(node), builder(builder), kind(kind), index(index) {}
    parser::AstNode* node = nullptr;
    VariableScopeBuilder* builder = nullptr;
    Kind kind = Visit;
    std::uint32_t index = 0;  // Using: the next assignment
  };
  // The walk's stack: a push is a store in line (a vector's was a call), the room doubled when full.
  class Steps {
   public:
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }
    [[gnu::always_inline]] void push_back(const Step& step) {
      if (size_ == room_) [[unlikely]] grow();
      data_[size_++] = step;
    }
    Step pop() { return data_[--size_]; }
    // Turns round the steps from `mark` to the top.
    void reverseFrom(std::size_t mark) { std::reverse(data_.get() + mark, data_.get() + size_); }

   private:
    void grow();
    std::unique_ptr<Step[]> data_;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
  };

  VariableScopeBuilder& createChild(VariableScopeBuilder& parent, parser::AstNode* node,
                                    std::optional<std::string> name = std::nullopt);
  // Appends the steps of one node of a kind in kKindsVisitNodeNames (not null, counted), in order, to `steps`.
  void visitNode(parser::AstNode* node, VariableScopeBuilder& current, Steps& steps);
  // A pattern case: a scope of its own holding the names it binds, over its result expression.
  void visitPatternCase(parser::PatternExpressionNode& pattern, VariableScopeBuilder& current, Steps& steps);
  void usingStep(const Step& step, Steps& steps);
  // Runs the steps on the stack, the top first.
  void run(Steps& stack);
  // A node the walk passes over (a directive's scope node, an import's or the version's parts),
  // counted with the kinds met.
  void noteUnvisited(const parser::AstNode* node) {
    if (node) ++visitedKinds_[static_cast<std::size_t>(node->kind())];
  }

  parser::ParsingContext* context_;
  core::Arena* scopes_;
  core::Arena builders_{32 * 1024};  // the walk's builders, gone with the factory
  VariableScopeBuilder* root_ = nullptr;
  std::size_t childCount_ = 0;  // the builders below the root
  FoundNames names_;
  std::size_t references_ = 0;  // the names logged as used
  NodeNumbers visited_;
  std::array<std::uint32_t, parser::kAstKindCount> visitedKinds_{};
};

}  // namespace corvane::scope
