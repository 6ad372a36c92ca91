#pragma once

// The values that flow through the phase chains: the parsing phase's input, and the parsed tree
// with, stage by stage, its scope graph and its type graph. A result holds its tree's arena, so
// the tree lives as long as any result over it; results are cheap to copy.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "core/Arena.h"
#include "core/Ref.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/ast/AstNode.h"
#include "parser/location/ResourceIdentifier.h"
#include "sdk/CorvResource.h"

namespace corvane::scope {
class ScopesNavigator;
}
namespace corvane::ts {
class TypeGraph;
}

namespace corvane::parser {

// The text a parsing phase reads: where it came from, the unit's name and the parser input.
struct ParsingContentInput {
  sdk::CorvResourceRef resource;
  ResourceIdentifier nameIdentifier;
  Ref<const SafeStringBasedParserInput> input;

  // Resource by its own equality, name, then input by content.
  bool operator==(const ParsingContentInput& other) const;
};

// A parsed tree (a DocumentNode for scripts, a ModuleNode for modules) and its input.
class ParsingResult {
 public:
  ParsingResult(ParsingContentInput input, AstNode* astNode, std::shared_ptr<core::Arena> arena)
      : input_(std::move(input)), astNode_(astNode), arena_(std::move(arena)) {}

  const ParsingContentInput& input() const noexcept { return input_; }
  AstNode* astNode() const noexcept { return astNode_; }
  // The arena the tree lives in; phases that add nodes to the tree make them here.
  core::Arena& arena() const noexcept { return *arena_; }
  const std::shared_ptr<core::Arena>& sharedArena() const noexcept { return arena_; }
  // False only for a tree the grammar made without any infix call (copies keep the answer; no
  // phase makes one later).
  bool mayHoldInfixCalls() const noexcept { return mayHoldInfixCalls_; }
  void mayHoldInfixCalls(bool may) noexcept { mayHoldInfixCalls_ = may; }

  // Equal to any result of the family with an equal input and an equal tree; what extensions
  // add takes no part.
  bool operator==(const ParsingResult& other) const;
  std::size_t hashCode() const;

 private:
  ParsingContentInput input_;
  AstNode* astNode_;
  std::shared_ptr<core::Arena> arena_;
  bool mayHoldInfixCalls_ = true;
};

// The tree with its scope graph.
class ScopeGraphResult : public ParsingResult {
 public:
  ScopeGraphResult(const ParsingResult& parsed, std::shared_ptr<scope::ScopesNavigator> scope)
      : ParsingResult(parsed), scope_(std::move(scope)) {}
  const std::shared_ptr<scope::ScopesNavigator>& scope() const noexcept { return scope_; }

 private:
  std::shared_ptr<scope::ScopesNavigator> scope_;
};

// The scoped tree with its type graph (built by the type checker).
class TypeCheckingResult : public ScopeGraphResult {
 public:
  TypeCheckingResult(const ScopeGraphResult& scoped, std::shared_ptr<ts::TypeGraph> typeGraph)
      : ScopeGraphResult(scoped), typeGraph_(std::move(typeGraph)) {}
  const std::shared_ptr<ts::TypeGraph>& typeGraph() const noexcept { return typeGraph_; }

 private:
  std::shared_ptr<ts::TypeGraph> typeGraph_;
};

// A parsed tree whose scope navigator is built on first request, from the tree as it is then,
// for the canonical phases that need one before the scope stage. Copies share the one navigator.
class ParsingResultWithDummyScopeNavigator : public ParsingResult {
 public:
  using Provider = std::function<std::shared_ptr<scope::ScopesNavigator>()>;
  ParsingResultWithDummyScopeNavigator(const ParsingResult& parsed, Provider provider);

  // Built once (under the result's lock); a failing provider is tried again next time.
  std::shared_ptr<scope::ScopesNavigator> scopesNavigator() const;
  std::shared_ptr<scope::ScopesNavigator> dummyScopesNavigator() const { return scopesNavigator(); }
  bool isNavigatorBuilt() const noexcept { return slot_->built.load(std::memory_order_acquire); }

 private:
  struct Slot {
    std::mutex mutex;
    std::atomic<bool> built{false};
    Provider provider;
    std::shared_ptr<scope::ScopesNavigator> navigator;
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace corvane::parser
