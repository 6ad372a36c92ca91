#pragma once

// The contract of the pre-compiler's markers: look at one node of a checked tree and leave
// compiler annotations on it or on nodes it refers to. Markers hold no state and report nothing;
// each appends an annotation only where none of its class is present, so marking twice adds
// nothing.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/Arena.h"
#include "core/ObjectBlocks.h"
#include "parser/ast/CorvLocationCapable.h"
#include "scope/Reference.h"
#include "utils/AddressMap.h"

namespace corvane::parser {
class AstNode;
class AstNodeAnnotation;
class FunctionNode;
class NameIdentifier;
class ParsingContext;
}  // namespace corvane::parser

namespace corvane::scope {
class ScopesNavigator;
class VariableScope;
}

namespace corvane::interpreted {

class ModuleUses;

// What a marker sees besides the node: the tree's navigator, the compilation's context, the
// arena of the tree, where new annotations are made, and the blocks the annotations' locations are
// placed in (the run makes them in great numbers, one or three per use of a name).
class MarkingScope {
 public:
  MarkingScope(const scope::ScopesNavigator& navigator, parser::ParsingContext& context, core::Arena& arena,
               core::ObjectBlocks& blocks)
      : navigator(navigator), context(context), arena(arena), blocks(blocks) {}

  const scope::ScopesNavigator& navigator;
  parser::ParsingContext& context;
  core::Arena& arena;
  core::ObjectBlocks& blocks;
  // Where the name-slot marker notes each use's module once it has marked the use (ModuleUses::add
  // after the node's markers); null where no one gathers them.
  ModuleUses* uses = nullptr;

  // navigator.resolveVariable(name); the answer for the last name asked is kept, since several
  // markers of one node resolve the same use (markers change no scope).
  // Null when the name resolves nowhere; valid while the navigator is not invalidated.
  const scope::Reference* resolve(const parser::NameIdentifier& name) const {
    return lastName_ == &name ? lastResolved_ : resolveAfresh(name);
  }
  // Whether the tree of a declaring scope has input directives, and whether the navigator's tree
  // has array patterns (no marker adds either): the answer for the last scope asked is kept, the
  // other is read once.
  bool treeHasInputs(scope::VariableScope& declaring) const {
    return inputsScope_ == &declaring ? inputsThere_ : treeHasInputsAfresh(declaring);
  }
  bool treeHasArrayPatterns() const;
  // The nearest function literal above the node (the tree's parentWithType<FunctionNode>), or
  // null. Every node passed on the way up keeps its answer, so the calls of a chain nested n deep,
  // which ask along one line of ancestors, pass each node once, not once per call below it.
  parser::FunctionNode* enclosingLiteral(const parser::AstNode& node) const;

  // The field-less marks whose one object this compilation's nodes share.
  enum class SharedMark : std::size_t { Literal, ConstantArgument };
  // Appends the kind's mark (LiteralNodeAnnotation, ConstantArgumentAnnotation) to a node that has
  // none: a node without a record of its own that stores a span over an input (or no location)
  // points to a record the nodes marked over that input share, instead of making one.
  void markShared(parser::AstNode& node, SharedMark kind) const;

 private:
  struct SharedMarkRecord {
    parser::AstNodeAnnotation* annotation = nullptr;
    const parser::CorvLocation* over = nullptr;  // the location the record's nodes store spans of
    parser::CorvLocationCapable::SharedState state;
  };
  const scope::Reference* resolveAfresh(const parser::NameIdentifier& name) const;
  bool treeHasInputsAfresh(scope::VariableScope& declaring) const;
  mutable scope::VariableScope* inputsScope_ = nullptr;
  mutable bool inputsThere_ = false;
  mutable std::optional<bool> arrayPatterns_;
  mutable const parser::NameIdentifier* lastName_ = nullptr;
  mutable const scope::Reference* lastResolved_ = nullptr;
  mutable std::optional<scope::Reference> scratch_;  // an answer the navigator keeps for no one
  mutable std::array<SharedMarkRecord, 2> shared_;
  mutable utils::AddressMap<const parser::AstNode, parser::FunctionNode*> enclosingLiterals_;
  mutable std::vector<const parser::AstNode*> passed_;
};

class InterpreterPreCompilerMarker {
 public:
  virtual ~InterpreterPreCompilerMarker() = default;
  virtual void mark(parser::AstNode& node, const MarkingScope& scope) const = 0;
  // Whether mark may do anything for the node: false only where it would return at once. The
  // answer depends on the node's class alone, so the phase asks once per kind.
  virtual bool mayMark(const parser::AstNode& node) const {
    (void)node;
    return true;
  }
};

// Appends a new T made in the arena unless the node carries one already.
template <class T, class Node, class... Args>
void annotateOnce(Node& node, core::Arena& arena, Args&&... args) {
  if (!node.template isAnnotatedWith<T>()) node.annotate(arena.make<T>(std::forward<Args>(args)...), arena);
}

}  // namespace corvane::interpreted
