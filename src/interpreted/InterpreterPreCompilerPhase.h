#pragma once

// The pre-compiler phase: one walk over a checked tree (root first, all children of a node before
// their descendants, on an explicit stack) in which every node meets, in their fixed order, those of
// the twelve markers that may mark a node of its kind (asked once per kind). It only appends
// compiler annotations, reports nothing, and skips a tree read pre-compiled. On the way it notes the
// modules of the tree's uses for the translation's imports, in the context (recordModuleUses). The
// marker list is made once per phase object, on first use.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "interpreted/marker/InterpreterPreCompilerMarker.h"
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
  mutable std::mutex lock_;
  mutable std::atomic<bool> made_{false};
  mutable Markers markers_;
};

}  // namespace corvane::interpreted
