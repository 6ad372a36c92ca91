#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Arena.h"
#include "core/ClassIdentity.h"
#include "parser/ast/AstKind.h"
#include "parser/ast/CorvLocationCapable.h"
#include "parser/ast/FunctionRef.h"
#include "parser/ast/NodeList.h"
#include "parser/ast/annotation/AnnotationCapableNode.h"

namespace corvane::parser {

class AstNode;
class AstNodeAnnotation;
class CommentNode;
using AstNodes = std::vector<AstNode*>;

namespace detail {

// Work list of the iterative equality: pairs of nodes still to compare.
using EqualityWork = std::vector<std::pair<const AstNode*, const AstNode*>>;

// Receives the values of one node for the iterative hash; node fields go to `pending`, in order.
struct HashSink {
  std::size_t hash = 0xCAFEBABEu;
  std::vector<const AstNode*> pending;
  void mix(std::size_t value) noexcept { hash = mixHash(hash, value); }
  void node(const AstNode* n) {
    mix(n ? 1 : 0);
    if (n) pending.push_back(n);
  }
};

// Receives the text form of one node: texts and nodes still to print, in order.
struct TextSink {
  std::vector<std::variant<std::string, const AstNode*>> items;
  void text(std::string_view t) {
    if (!items.empty() && std::holds_alternative<std::string>(items.back())) {
      std::get<std::string>(items.back()) += t;
    } else {
      items.emplace_back(std::string(t));
    }
  }
  void node(const AstNode* n) { items.emplace_back(n); }
};

// The number the next node made on this thread gets (AstNode::number); defined in AstNode.cpp,
// read inline by every node's constructor.
extern constinit thread_local std::uint32_t nextNodeNumber;

}  // namespace detail

// A node of a syntax tree. Nodes live in the arena of their compilation unit and refer to each
// other by plain pointers; a node may stand in two places. Besides its own fields every node holds
// its compiler annotations, its comments and its stored location (the per-node state), which never
// take part in equality, hash or text form. A node knows no parent.
//
// Node classes are built on NodeImpl (parser/ast/NodeImpl.h), which derives children, equality,
// hash, text form, copy and child replacement from one field list. Every walk here is iterative,
// so trees of any depth are compared, hashed, printed and copied without deep recursion.
class AstNode : public CorvLocationCapable {
 public:
  ~AstNode() override = default;
  AstNode& operator=(const AstNode&) = delete;

  // The node's class among those of AstKinds.def: what core::isa, cast and dynCast test.
  AstKind kind() const noexcept { return kind_; }

  // A number given at construction (copies get their own), counting up on each thread: the nodes of
  // one tree lie in a short range, so an index of the tree can be a table by number instead of a
  // hash of addresses. Neither unique nor dense: nodes of other threads and of later trees may share
  // one after it wraps, and an index compares the node too.
  std::uint32_t number() const noexcept { return number_; }

  // The direct children, in the node class's order.
  virtual void forEachChild(FunctionRef<void(AstNode*)> visit) const;
  AstNodes children() const;

  // Stores `other`'s location as `other` stores it (a span of the input stays two indices, no
  // location object made), or its computed location where it stores none: the same location()
  // as _location(other.location()). Both nodes live in the same tree's arena.
  void _locationOf(const AstNode& other) {
    if (other.hasStoredLocation()) {
      _copyLocationFrom(other);
    } else {
      _location(other.location());
    }
  }

  // Compiler annotations: appended in order, looked up by exact class, never removed.
  AstNode* annotate(AstNodeAnnotation* annotation);
  // The same, making the node's record (on its first annotation or comment) and its list's room in
  // `arena`, the arena the node lives in: no heap block for the record or its annotations.
  AstNode* annotate(AstNodeAnnotation* annotation, core::Arena& arena);
  // The same for several in order, their list's room taken in `arena` at once.
  AstNode* annotate(std::span<AstNodeAnnotation* const> annotations, core::Arena& arena);
  template <class T>
  T* annotation() const {
    for (AstNodeAnnotation* a : _annotations())
      if (isExactly<T>(*a)) return static_cast<T*>(a);
    return nullptr;
  }
  template <class T>
  std::vector<T*> annotationsBy() const {
    std::vector<T*> found;
    for (AstNodeAnnotation* a : _annotations())
      if (isExactly<T>(*a)) found.push_back(static_cast<T*>(a));
    return found;
  }
  template <class T>
  bool isAnnotatedWith() const {
    return annotation<T>() != nullptr;
  }
  // Whether `a` is of exactly class T. A template, so that the annotation class needs to be
  // complete only where a lookup is instantiated. Annotations are records without a kind tag:
  // the exact-class test of their equality.
  template <class T, class A>
  static bool isExactly(const A& a) {
    return core::sameClass<T>(a) != nullptr;
  }

  // Comments, in order of attachment.
  void addComment(CommentNode* comment) { ownState().comments.push_back(comment); }
  const NodeList<CommentNode>& comments() const noexcept { return _comments(); }
  // The first documentation comment, or null.
  CommentNode* corvDoc() const;
  bool hasCorvDoc() const { return corvDoc() != nullptr; }

  // The start of the written expression, enclosing parentheses included.
  PositionRef semanticStartPosition() const;
  // The indices of location(), read without making it where one is stored (a stored location
  // takes precedence over a computed one in every node class).
  std::int32_t locationStartIndex() const { return hasStoredLocation() ? _storedStartIndex() : location()->startIndex(); }
  std::int32_t locationEndIndex() const { return hasStoredLocation() ? _storedEndIndex() : location()->endIndex(); }

  // Appends this node's annotations and comments (the same objects) to the target's.
  void copyAnnotationsAndCommentsTo(AstNode& target) const;
  // The same, a record the target lacks made in `arena`, the target's.
  void copyAnnotationsAndCommentsTo(AstNode& target, core::Arena& arena) const;
  void copyCommentsTo(AstNode& target) const;

  const NodeList<AstNodeAnnotation>& _annotations() const noexcept {
    const NodeState* state = _nodeState();
    return state ? state->annotations : kNoAnnotations;
  }
  void _annotations(NodeList<AstNodeAnnotation> annotations) { ownState().annotations = std::move(annotations); }
  const NodeList<CommentNode>& _comments() const noexcept {
    const NodeState* state = _nodeState();
    return state ? state->comments : kNoComments;
  }
  void _comments(NodeList<CommentNode> comments) { ownState().comments = std::move(comments); }
  // The source annotations of an annotation-capable node class (its CodeAnnotationsField), kept in
  // the record; an empty sequence makes none. The second form makes a record in `arena`, the
  // node's.
  const AnnotationNodes& _codeAnnotations() const noexcept {
    const NodeState* state = _nodeState();
    return state ? state->code : kNoCodeAnnotations;
  }
  void _codeAnnotations(AnnotationNodes annotations) {
    if (!annotations.empty() || _nodeState()) ownState().code = std::move(annotations);
  }
  void _codeAnnotations(AnnotationNodes annotations, core::Arena& arena) {
    if (!annotations.empty() || _nodeState()) _ownNodeState(arena).code = std::move(annotations);
  }

  // The text of a literal expression (a LiteralExpressionValueAstNode), living as long as the node;
  // none for other nodes. literalValueOf also answers comments and placeholders.
  virtual std::optional<std::string_view> literalText() const { return std::nullopt; }

  // Of a MutableAstNode: replaces the field that holds the very object `child` (identity, never
  // equality) by `replacement`, as the node class states. Other nodes fail with std::logic_error.
  virtual void update(AstNode* child, AstNode* replacement);
  // update for each pair in order (each child a different node, no replacement among the
  // children); a node of many children does it in one pass.
  virtual void updateEach(std::span<const std::pair<AstNode*, AstNode*>> replacements) {
    for (const auto& [child, replacement] : replacements) update(child, replacement);
  }

  // Record contract over the whole subtree (per-node state ignored).
  bool equals(const AstNode& other) const;
  std::size_t hashCode() const;
  std::string toString() const;
  // The record name (the simple class name) and the number of constructor fields.
  virtual std::string productPrefix() const;
  virtual std::size_t productArity() const { return 0; }

  // A deep copy with the per-node state: the same annotation and comment objects and the same
  // stored location; descendants are copied likewise. Made in the given arena.
  AstNode* cloneAst(core::Arena& arena) const;
  // A deep copy whose root has empty per-node state (descendants keep theirs).
  AstNode* doClone(core::Arena& arena) const;
  // A copy of this node alone, with its per-node state: the same children, annotation and comment
  // objects and stored location.
  AstNode* copyNode(core::Arena& arena) const;

 protected:
  AstNode() noexcept : number_(nextNumber()) {}
  // A copy starts with empty per-node state; copies are made by cloneAst.
  AstNode(const AstNode& other) noexcept
      : CorvLocationCapable(), kind_(other.kind_), classByte_(other.classByte_), number_(nextNumber()) {}

  // Stamped by the constructor of the node class (NodeImpl, or a subclass of a node class).
  void setKind(AstKind kind) noexcept { kind_ = kind; }

  // For the member initialiser of a node class's CodeAnnotationsField: keeps the source
  // annotations in the record (the node's bases are made by then).
  CodeAnnotationsField keepCodeAnnotations(AnnotationNodes&& annotations) {
    if (!annotations.empty()) ownState().code = std::move(annotations);  // a new node has no record yet
    return {};
  }

  // Called whenever a child field changes (update, setters, setAnnotations).
  virtual void childrenChanged() {}

  // Plumbing of the iterative walks, implemented by NodeImpl from the field list.
  struct Shell {
    AstNode* copy;
    bool complete;  // true when the copy's children are new already (no further copying)
  };
  // A copy of this node alone whose node fields still point at this node's children.
  virtual Shell cloneShell(core::Arena& arena) const = 0;
  // Replaces every node held in a field by map(node).
  virtual void mapChildren(FunctionRef<AstNode*(AstNode*)> map);
  // Compares class and value fields; queues the node fields' pairs. Default: identity.
  virtual bool shallowEquals(const AstNode& other, detail::EqualityWork& work) const;
  // Mixes class and value fields; queues the node fields. Default: identity.
  virtual void shallowHash(detail::HashSink& sink) const;
  // Text of this node with its node fields left to the sink. Default: record name and "()".
  virtual void describe(detail::TextSink& sink) const;

 private:
  friend class ContainerNode;
  friend bool setCodeAnnotationsOf(AstNode* node, AnnotationNodes annotations);
  AstNode* deepCopy(core::Arena& arena, bool withRootState) const;

  // Annotations and comments live in the record of CorvLocationCapable, made when the first one is
  // added: most nodes have neither, and their location word then holds the location alone.
  NodeState& ownState() { return _ownNodeState(); }
  static inline const NodeList<AstNodeAnnotation> kNoAnnotations{};
  static inline const NodeList<CommentNode> kNoComments{};
  static inline const AnnotationNodes kNoCodeAnnotations{};

  static std::uint32_t nextNumber() noexcept { return detail::nextNodeNumber++; }

  AstKind kind_ = AstKind::Other;

 protected:
  // A byte of the node class's own, in the padding after kind_ (an operator node's operator number);
  // copies keep it.
  std::uint8_t classByte_ = 0;

 private:
  std::uint32_t number_;  // in the padding after kind_
};

// Returns the copy typed as the original's static type.
template <class T>
T* cloneAst(const T* node, core::Arena& arena) {
  return node ? static_cast<T*>(node->cloneAst(arena)) : nullptr;
}

// Capability and marker interfaces that node classes combine with AstNode (they do not derive
// from AstNode; dynamic_cast finds them on a node). Those of the expression nodes are markers
// without virtual functions or virtual bases, so that they cost a node no table pointer: test them
// with dynamic_cast (core::dynCast), then ask the node (AstNode::update, literalValueOf,
// codeAnnotationsOf). No class may reach one of them twice (NodeImpl checks).

// A node that can stand where an expression is expected; it carries source annotations.
class ExpressionAstNode : public AnnotationCapableNode {};

// A node whose child fields can be replaced in place (AstNode::update); other nodes fail it.
class MutableAstNode {};

// The source annotations of an annotation-capable node (an AnnotationCapableNode), else null.
const AnnotationNodes* codeAnnotationsOf(const AstNode* node);
// Replaces them on an annotation-capable node as its setAnnotations does, answering true; answers
// false and changes nothing for another node.
bool setCodeAnnotationsOf(AstNode* node, AnnotationNodes annotations);

// A node whose content is a literal text (comments and placeholders; literals implement
// LiteralExpressionValueAstNode instead). Ask any node with literalValueOf.
class LiteralValueAstNode {
 public:
  virtual ~LiteralValueAstNode() = default;
  virtual std::string_view literalValue() const = 0;
};

// A literal that is also an expression: its text is AstNode::literalText (and the class's own
// literalValue). It does not derive from LiteralValueAstNode.
class LiteralExpressionValueAstNode : public ExpressionAstNode {};

// The literal text of a node that has one (either interface), else absent; the text lives as long
// as the node.
std::optional<std::string_view> literalValueOf(const AstNode* node);

// A node that carries a name of its own.
class NamedAstNode {};

// A node that no source text produced.
class VirtualAstNode {};

// A node whose location, when none is stored, is the span of its children's locations.
class ContainerAstNode {};

// Base of container node classes: the span is computed on first need (iteratively, through nested
// containers), kept, and dropped whenever one of the node's child fields changes. A stored
// location always takes precedence.
class ContainerNode : public AstNode, public ContainerAstNode {
 public:
  ~ContainerNode() override;
  CorvLocationRef location() const override;

 protected:
  ContainerNode() = default;
  ContainerNode(const ContainerNode& other) noexcept : AstNode(other), ContainerAstNode() {}
  void childrenChanged() override;

 private:
  bool hasSpan() const noexcept { return span_.load(std::memory_order_acquire) != nullptr; }
  CorvLocationRef cachedSpan() const;
  // The span from the children's locations (nested containers must have theirs already).
  CorvLocationRef spanOfChildren() const;
  void publish(CorvLocationRef span) const;

  mutable std::atomic<const CorvLocation*> span_{nullptr};
};

}  // namespace corvane::parser
