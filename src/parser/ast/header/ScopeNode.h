#pragma once

#include <tuple>

#include "core/Arena.h"
#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

// The visibility of a header declaration, told apart by class: PublicScopeNode (no keyword),
// PrivateScopeNode ("private") and InternalScopeNode ("internal"). Scope nodes have no fields:
// two of one class are equal and hash alike, whatever their locations. Each declaration holds a
// node of its own, so a location or annotation put on one reaches no other declaration.
class ScopeNode : public AstNode {
 public:
  static ScopeNode* publicScope(core::Arena& arena);
  static ScopeNode* privateScope(core::Arena& arena);
  static ScopeNode* internalScope(core::Arena& arena);

 protected:
  ScopeNode() = default;
  ScopeNode(const ScopeNode&) = default;
};

class PublicScopeNode final : public NodeImpl<PublicScopeNode, ScopeNode> {
 public:
  PublicScopeNode() = default;
  static constexpr std::tuple<> fields() { return {}; }
};

class PrivateScopeNode final : public NodeImpl<PrivateScopeNode, ScopeNode> {
 public:
  PrivateScopeNode() = default;
  static constexpr std::tuple<> fields() { return {}; }
};

class InternalScopeNode final : public NodeImpl<InternalScopeNode, ScopeNode> {
 public:
  InternalScopeNode() = default;
  static constexpr std::tuple<> fields() { return {}; }
};

inline ScopeNode* ScopeNode::publicScope(core::Arena& arena) { return arena.make<PublicScopeNode>(); }
inline ScopeNode* ScopeNode::privateScope(core::Arena& arena) { return arena.make<PrivateScopeNode>(); }
inline ScopeNode* ScopeNode::internalScope(core::Arena& arena) { return arena.make<InternalScopeNode>(); }

// A declaration that carries a visibility (variable, function, type, namespace and annotation
// declarations). Its scope node is its last child, after the annotation nodes.
class ScopeBasedAstNode {
 public:
  virtual ~ScopeBasedAstNode() = default;
  virtual ScopeNode* scope() const = 0;
};

}  // namespace corvane::parser
