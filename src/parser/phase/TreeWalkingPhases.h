#pragma once

// The two generic walks over a freshly parsed tree: verifiers inspect every node and report into
// the collector; transformers change nodes in place. Both walk depth-first, pre-order, reading a
// node's children after its step (so children a transformer adds are visited), with an explicit
// stack (the verifiers' walk by calls to a bounded depth): trees of any depth are walked without
// deep recursion.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "parser/ast/AstNode.h"
#include "parser/ast/KindMasks.h"
#include "parser/ast/NodeStack.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/NodeChildren.h"

namespace corvane::parser {

class AstNodeVerifier {
 public:
  virtual ~AstNodeVerifier() = default;
  virtual void verify(AstNode& node, ParsingContext& context) const = 0;
  // Whether the verifier still runs when the context skips verification (reporting syntax errors).
  virtual bool reportsParseErrors() const { return false; }
  // Whether verify may report anything for the node: false only where it would return at once. The
  // answer depends on the node's class alone (the phase asks once per kind).
  virtual bool mayVerify(const AstNode& node) const {
    (void)node;
    return true;
  }
};

class AstNodeTransformer {
 public:
  virtual ~AstNodeTransformer() = default;
  // New nodes are made in the tree's arena.
  virtual void transform(AstNode& node, ParsingContext& context, core::Arena& arena) const = 0;
  // Whether the transformer changes a document or module node alone, which is only ever the root of
  // a tree: the phase then need not walk below the root for it.
  virtual bool rootOnly() const { return false; }
};

using AstNodeVerifiers = std::vector<std::shared_ptr<const AstNodeVerifier>>;
using AstNodeTransformers = std::vector<std::shared_ptr<const AstNodeTransformer>>;

namespace detail {
// The stack walk, pre-order: `passOver(child)` tells whether a child is left out with its subtree
// (where no step would act in it); `children(node, visit)` reads a node's children.
template <class Step, class PassOver, class Children>
[[gnu::always_inline]] inline void walkByStack(AstNode* root, Step& step, PassOver& passOver, Children children) {
  NodeStack stack;
  stack.push(root);
  while (!stack.empty()) {
    AstNode* node = stack.pop();
    if (!node) continue;
    step(*node);
    const std::size_t mark = stack.size();
    children(*node, [&](AstNode* child) {
      if (!passOver(child)) stack.push(child);
    });
    stack.reverseFrom(mark);
  }
}

template <class Step, class PassOver>
[[gnu::flatten]] void traversePreOrder(AstNode* root, Step&& step, PassOver&& passOver) {
  walkByStack(root, step, passOver, [](AstNode& node, auto&& visit) { forEachChildOf(node, visit); });
}
template <class Step>
void traversePreOrder(AstNode* root, Step&& step) {
  traversePreOrder(root, step, [](AstNode*) { return false; });
}

// The levels walkPreOrder follows by calls before a subtree takes the explicit stack.
inline constexpr unsigned kFollowedLevels = 32;

// traversePreOrder's walk for the rare deep subtree, kept small: children by forEachChild.
template <class Step, class PassOver>
[[gnu::noinline]] void traverseDeep(AstNode* root, Step& step, PassOver& passOver) {
  walkByStack(root, step, passOver, [](AstNode& node, auto&& visit) { node.forEachChild(visit); });
}

// traversePreOrder's order, each child followed by a call (no push, pop or reversal) down to
// kFollowedLevels, below which a subtree takes the stack. For steps that leave the tree as it is:
// a node's children are read while its earlier children's subtrees are walked.
template <class Step, class PassOver>
[[gnu::flatten]] void walkPreOrder(AstNode& node, Step& step, PassOver& passOver, unsigned level) {
  step(node);
  forEachChildOf(node, [&](AstNode* child) {
    if (passOver(child)) return;
    if (level < kFollowedLevels) {
      walkPreOrder(*child, step, passOver, level + 1);
    } else {
      traverseDeep(child, step, passOver);
    }
  });
}
}  // namespace detail

template <class T = ParsingResult>
class AstNodeVerificationPhase final : public VerificationPhase<T> {
 public:
  explicit AstNodeVerificationPhase(AstNodeVerifiers verifiers) : verifiers_(std::move(verifiers)) {
    for (auto& mask : knownMasks_) mask.store(kUnknownMask, std::memory_order_relaxed);
  }
  const AstNodeVerifiers& astNodeVerifiers() const noexcept { return verifiers_; }

  // A context that skips verification still has its syntax errors reported, nothing else checked:
  // a damaged tree never reaches the later phases.
  bool shouldCall(const T& input, ParsingContext&) const override { return !this->isPreCompiled(input); }
  void verify(const T& input, ParsingContext& context) const override {
    if (!context.skipVerification()) {
      traverse(input.astNode(), context);
      return;
    }
    detail::traversePreOrder(input.astNode(), [&](AstNode& n) {
      for (const auto& verifier : verifiers_) {
        if (verifier->reportsParseErrors()) verifier->verify(n, context);
      }
    });
  }
  // Every verifier that may act on a node, in list order.
  void traverse(AstNode* node, ParsingContext& context) const {
    if (verifiers_.size() > kKindMaskHandlers) {
      detail::traversePreOrder(node, [&](AstNode& n) { validate(n, context); });
      return;
    }
    const auto maskOf = [&](const AstNode& n) {
      const AstKind kind = n.kind();
      if (kind == AstKind::Other) return askMask(n);
      std::atomic<std::uint64_t>& known = knownMasks_[static_cast<std::size_t>(kind)];
      std::uint64_t mask = known.load(std::memory_order_relaxed);
      if (mask == kUnknownMask) [[unlikely]] {
        mask = askMask(n);
        known.store(mask, std::memory_order_relaxed);
      }
      return mask;
    };
    // A leaf that no verifier acts on is not walked into, nor a reference to such a name.
    const auto step = [&](AstNode& n) {
      for (std::uint64_t mask = maskOf(n); mask != 0; mask &= mask - 1)
        verifiers_[static_cast<std::size_t>(std::countr_zero(mask))]->verify(n, context);
    };
    const auto passOver = [&](AstNode* child) {
      if (isLeafNode(*child)) return maskOf(*child) == 0;
      const AstNode* name = soleNameOf(*child);
      return name && maskOf(*child) == 0 && maskOf(*name) == 0;
    };
    if (node) detail::walkPreOrder(*node, step, passOver, 0);
  }
  // Every verifier, in order, once.
  void validate(AstNode& node, ParsingContext& context) const {
    for (const auto& verifier : verifiers_) verifier->verify(node, context);
  }

 private:
  static constexpr std::uint64_t kUnknownMask = std::uint64_t(1) << kKindMaskHandlers;

  // The verifiers that may act on the node, one bit each in list order; out of the walk's line.
  [[gnu::noinline]] std::uint64_t askMask(const AstNode& node) const {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < verifiers_.size(); ++i)
      if (verifiers_[i]->mayVerify(node)) mask |= std::uint64_t(1) << i;
    return mask;
  }

  AstNodeVerifiers verifiers_;
  // The verifiers' masks of the kinds walked so far (a kind's mask depends on its class alone), kept
  // for the next walks; a mask read before another thread's store is made again, to the same value.
  mutable std::array<std::atomic<std::uint64_t>, kAstKindCount> knownMasks_;
};

template <class T = ParsingResult>
class AstNodeTransformationPhase final : public FullCompileOnlyPhase<T> {
 public:
  explicit AstNodeTransformationPhase(AstNodeTransformers transformers) : transformers_(std::move(transformers)) {}
  const AstNodeTransformers& transformers() const noexcept { return transformers_; }

  void run(const T& input, ParsingContext& context) const override {
    const bool rootOnly = std::all_of(transformers_.begin(), transformers_.end(),
                                      [](const auto& transformer) { return transformer->rootOnly(); });
    if (rootOnly) {
      if (input.astNode()) doTransform(*input.astNode(), context, input.arena());
      return;
    }
    traverse(input.astNode(), context, input.arena());
  }
  void traverse(AstNode* node, ParsingContext& context, core::Arena& arena) const {
    detail::traversePreOrder(node, [&](AstNode& n) { doTransform(n, context, arena); });
  }
  void doTransform(AstNode& node, ParsingContext& context, core::Arena& arena) const {
    for (const auto& transformer : transformers_) transformer->transform(node, context, arena);
  }

 private:
  AstNodeTransformers transformers_;
};

}  // namespace corvane::parser
