#pragma once

// Which of a list of handlers (markers, inspectors) may act on a node: one bit each in list order,
// asked once per node kind, and for every node of a class outside the kind list.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "parser/ast/AstKind.h"
#include "parser/ast/AstNode.h"

namespace corvane::parser {

// The most handlers a mask holds: the top bit stands for a kind not yet seen.
inline constexpr std::size_t kKindMaskHandlers = 63;

// MayAct: bool(std::size_t handler, const AstNode&). At most kKindMaskHandlers handlers.
template <class MayAct>
class KindMasks {
 public:
  using Mask = std::uint64_t;

  KindMasks(std::size_t handlers, MayAct mayAct) : handlers_(handlers), mayAct_(mayAct) { byKind_.fill(kUnknown); }

  Mask of(const AstNode& node) {
    const AstKind kind = node.kind();
    if (kind == AstKind::Other) return ask(node);
    Mask& known = byKind_[static_cast<std::size_t>(kind)];
    if (known == kUnknown) known = ask(node);
    return known;
  }

  // Calls act(handler) for each bit of the mask, in list order.
  template <class Act>
  static void forEach(Mask mask, Act&& act) {
    for (; mask != 0; mask &= mask - 1) act(static_cast<std::size_t>(std::countr_zero(mask)));
  }

 private:
  static constexpr Mask kUnknown = Mask(1) << kKindMaskHandlers;

  Mask ask(const AstNode& node) const {
    Mask mask = 0;
    for (std::size_t i = 0; i < handlers_; ++i)
      if (mayAct_(i, node)) mask |= Mask(1) << i;
    return mask;
  }

  std::size_t handlers_;
  MayAct mayAct_;
  std::array<Mask, kAstKindCount> byKind_;
};

}  // namespace corvane::parser
