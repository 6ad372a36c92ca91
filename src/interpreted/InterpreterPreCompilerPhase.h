#pragma once

// The pre-compiler phase: one walk over a checked tree (root first, all children of a node before
// their descendants, on an explicit stack) in which every node meets, in their fixed order, those of
// the twelve markers that may mark a node of its kind (asked once per kind and phase object). It
// only appends compiler annotations, reports nothing, and skips a tree read pre-compiled. On the
// way it notes the modules of the tree's uses for the translation's imports, in the context
// (recordModuleUses). The marker list is made once per phase object, on first use.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "interpreted/marker/InterpreterPreCompilerMarker.h"
#include "parser/ast/AstKind.h"
#include "parser/ast/AstNode.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::interpreted {

class InterpreterPreCompilerPhase final : public parser::FullCompileOnlyPhase<parser::ScopeGraphResult> {
 public:
  void run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const override;
  std::string kindName() const override { return "InterpreterPreCompilerPhase"; }

  using Markers = std::vector<std::unique_ptr<InterpreterPreCompilerMarker>>;
  // The twelve markers in order: FunctionCallNodeMarker, LazyVarDirectiveMarker,
  // StaticFunctionCallMarker, ParameterReferenceFunctionCallArgumentMarker, NativeFunctionMarker,
  // ConstantArgumentMarker, LiteralValueMarker, DoBlockNodeMarker, RequiresMaterializationMarker,
  // OverloadedFunctionNotCacheableMarker, NameSlotMarker, TypeParameterNodeMarker.
  const Markers& markers() const;
  // NameSlotMarker's place in the list.
  static constexpr std::size_t kNameSlotMarkerIndex = 10;

 private:
  // One bit per marker in list order: those that may mark a node like `node`. Kept per kind (every
  // compilation and thread finds the same answer), asked anew for a node of kind Other.
  std::uint64_t maskOf(const parser::AstNode& node, const Markers& all) const {
    const parser::AstKind kind = node.kind();
    if (kind != parser::AstKind::Other) {
      const std::uint64_t known = masks_[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
      if (known != 0) return known & ~kAsked;
    }
    return askMask(node, all);
  }
  std::uint64_t askMask(const parser::AstNode& node, const Markers& all) const;

  mutable std::mutex lock_;
  mutable std::atomic<bool> made_{false};
  mutable Markers markers_;
  // A kind's mask with the top bit set once asked (no marker stands there).
  static constexpr std::uint64_t kAsked = std::uint64_t(1) << 63;
  mutable std::array<std::atomic<std::uint64_t>, parser::kAstKindCount> masks_{};
};

}  // namespace corvane::interpreted
