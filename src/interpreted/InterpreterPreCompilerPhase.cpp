#include "interpreted/InterpreterPreCompilerPhase.h"

#include <array>
#include <bit>
#include <cstdint>

#include "interpreted/marker/PreCompilerMarkers.h"
#include "parser/ast/AstNodeHelper.h"

namespace corvane::interpreted {

const InterpreterPreCompilerPhase::Markers& InterpreterPreCompilerPhase::markers() const {
  if (made_.load(std::memory_order_acquire)) return markers_;
  std::lock_guard guard(lock_);
  if (!made_.load(std::memory_order_relaxed)) {
    markers_.push_back(std::make_unique<FunctionCallNodeMarker>());
    markers_.push_back(std::make_unique<LazyVarDirectiveMarker>());
    markers_.push_back(std::make_unique<StaticFunctionCallMarker>());
    markers_.push_back(std::make_unique<ParameterReferenceFunctionCallArgumentMarker>());
    markers_.push_back(std::make_unique<NativeFunctionMarker>());
    markers_.push_back(std::make_unique<ConstantArgumentMarker>());
    markers_.push_back(std::make_unique<LiteralValueMarker>());
    markers_.push_back(std::make_unique<DoBlockNodeMarker>());
    markers_.push_back(std::make_unique<RequiresMaterializationMarker>());
    markers_.push_back(std::make_unique<OverloadedFunctionNotCacheableMarker>());
    markers_.push_back(std::make_unique<NameSlotMarker>());
    markers_.push_back(std::make_unique<TypeParameterNodeMarker>());
    made_.store(true, std::memory_order_release);
  }
  return markers_;
}

void InterpreterPreCompilerPhase::run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  parser::AstNode* root = input.astNode();
  if (!root || !input.scope()) return;
  const MarkingScope scope{*input.scope(), context, input.arena()};
  const Markers& all = markers();
  // The markers that may act on a node, one bit each in list order, found once per kind (for each
  // node of a class outside the kind list).
  using Mask = std::uint32_t;  // twelve markers; the top bit stands for a kind not yet seen
  constexpr Mask kUnknown = Mask(1) << 31;
  std::array<Mask, parser::kAstKindCount> byKind;
  byKind.fill(kUnknown);
  const auto markersFor = [&](const parser::AstNode& node) {
    Mask mask = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i]->mayMark(node)) mask |= Mask(1) << i;
    return mask;
  };
  parser::AstNodeHelper::traverse(root, [&](parser::AstNode* node) {
    const parser::AstKind kind = node->kind();
    Mask mask;
    if (kind == parser::AstKind::Other) {
      mask = markersFor(*node);
    } else {
      Mask& known = byKind[static_cast<std::size_t>(kind)];
      if (known == kUnknown) known = markersFor(*node);
      mask = known;
    }
    for (; mask != 0; mask &= mask - 1) all[static_cast<std::size_t>(std::countr_zero(mask))]->mark(*node, scope);
    return true;
  });
}

}  // namespace corvane::interpreted
