#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Arena.h"
#include "parser/ast/AstNode.h"
#include "ts/Types.h"

namespace corvane::ts {

class Edge;
class TypeGraph;
class TypeNode;
class CorvTypeResolver;
class CorvTypeResolutionContext;

// The role of an edge at its target; labels compare by name. A label of the fixed vocabulary
// (and every copy of one) points to its constant, so two of them compare by that pointer and an
// edge stores the constant without looking its name up.
struct EdgeLabel {
  std::string name;
  const EdgeLabel* fixed = nullptr;
  friend bool operator==(const EdgeLabel& a, const EdgeLabel& b) {
    if (a.fixed && b.fixed) return a.fixed == b.fixed;
    return a.name == b.name;
  }
  std::string toString() const { return "EdgeLabel(" + name + ")"; }
};

// The label vocabulary: fixed labels and the factories that build labels from a suffix.
namespace EdgeLabels {
inline const EdgeLabel DYNAMIC_RETURN_TYPE{"DYNAMIC_RETURN_TYPE", &DYNAMIC_RETURN_TYPE};
inline const EdgeLabel ARGUMENT{"argument", &ARGUMENT};
inline const EdgeLabel FUNCTION_LABEL{"function", &FUNCTION_LABEL};
inline const EdgeLabel PATTERN_EXPRESSION{"pattern_expression", &PATTERN_EXPRESSION};
inline const EdgeLabel CASE_EXPRESSION{"case_expression", &CASE_EXPRESSION};
inline const EdgeLabel MATCH_EXPRESSION{"match_expression", &MATCH_EXPRESSION};
inline const EdgeLabel UPDATE_TO{"update_to", &UPDATE_TO};
inline const EdgeLabel ATTRIBUTE{"attribute", &ATTRIBUTE};
inline const EdgeLabel LOCALNAME{"localname", &LOCALNAME};
inline const EdgeLabel PROPERTY_SELECTOR{"property_selector", &PROPERTY_SELECTOR};
inline const EdgeLabel NAME{"name", &NAME};
inline const EdgeLabel DEFAULT_VALUE_LABEL{"default_value", &DEFAULT_VALUE_LABEL};
inline const EdgeLabel VALUE{"value", &VALUE};
inline const EdgeLabel NAMESPACE{"namespace", &NAMESPACE};
inline const EdgeLabel IF{"if", &IF};
inline const EdgeLabel ELSE{"else", &ELSE};
inline const EdgeLabel CONDITION_LABEL{"condition", &CONDITION_LABEL};
inline const EdgeLabel OUTPUT{"output", &OUTPUT};
inline const EdgeLabel HEAD{"head", &HEAD};
inline const EdgeLabel HEAD_KEY{"head_key", &HEAD_KEY};
inline const EdgeLabel HEAD_VALUE{"head_value", &HEAD_VALUE};
inline const EdgeLabel TAIL{"tail", &TAIL};
inline const EdgeLabel RETURN_TYPE{"return_type", &RETURN_TYPE};
inline const EdgeLabel TYPE_PARAMETER{"type_parameter", &TYPE_PARAMETER};
inline const EdgeLabel ORIGINAL_TYPE{"original_type", &ORIGINAL_TYPE};
inline const EdgeLabel BRANCH_CONSTRAINT{"branch_constraint", &BRANCH_CONSTRAINT};

inline EdgeLabel CONDITION(const std::string& suffix) { return {"condition-" + suffix}; }
inline EdgeLabel FUNCTION(const std::string& suffix) { return {"function-" + suffix}; }
inline EdgeLabel NAMESPACE_PREFIX(const std::string& suffix) { return {"namespace-" + suffix}; }
// A parameter's labels: PARAM_TYPE_HEAD + name, and name + DEFAULT_VALUE_TAIL.
inline constexpr std::string_view PARAM_TYPE_HEAD = "PARAM_TYPE-";
inline const std::string DEFAULT_VALUE_TAIL = "-" + DEFAULT_VALUE_LABEL.toString();
inline EdgeLabel PARAM_TYPE(const std::string& name) { return {std::string(PARAM_TYPE_HEAD) + name}; }
inline EdgeLabel DEFAULT_VALUE(const std::string& name) { return {name + DEFAULT_VALUE_TAIL}; }
}  // namespace EdgeLabels

// The edges on one side of a type node, in creation order: the first N in place (most nodes have
// no more), the rest in a heap block whose pointer takes the place of the slots. Read as a
// contiguous range.
template <std::uint32_t N>
class EdgeListWithRoom {
 public:
  EdgeListWithRoom() noexcept {}
  ~EdgeListWithRoom() {
    if (onHeap()) delete[] heap_;
  }
  EdgeListWithRoom(const EdgeListWithRoom&) = delete;
  EdgeListWithRoom& operator=(const EdgeListWithRoom&) = delete;

  Edge* const* begin() const noexcept { return onHeap() ? heap_ : inPlace_; }
  Edge* const* end() const noexcept { return begin() + size_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  Edge* operator[](std::size_t i) const noexcept { return begin()[i]; }
  Edge* front() const noexcept { return begin()[0]; }
  Edge* back() const noexcept { return begin()[size_ - 1]; }

  void push_back(Edge* edge) {
    if (size_ == capacity_) grow();
    items()[size_++] = edge;
  }
  // Drops every entry of the edge, the others keeping their order.
  void remove(const Edge* edge) noexcept {
    Edge** items = this->items();
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < size_; ++i)
      if (items[i] != edge) items[kept++] = items[i];
    size_ = kept;
  }

 private:
  bool onHeap() const noexcept { return capacity_ > N; }
  Edge** items() noexcept { return onHeap() ? heap_ : inPlace_; }
  // Twice the room (at least four), on the heap: a list that leaves its place keeps growing (a
  // declaration's uses, a condition's narrowed names), so it skips the smallest steps.
  void grow() {
    const std::uint32_t room = std::max<std::uint32_t>(capacity_ * 2, 4);
    auto* grown = new Edge*[room];
    std::copy(begin(), end(), grown);
    if (onHeap()) delete[] heap_;
    heap_ = grown;
    capacity_ = room;
  }

  union {
    Edge* inPlace_[N];
    Edge** heap_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;
};

// One vertex of the type graph: a syntax node, its type rule, its edges in creation order and its
// current result. Nodes and edges belong to their builder's graph (`TypeGraph` owns them).
class TypeNode {
 public:
  static constexpr std::int32_t kExecutionLimit = 15;

  TypeNode(parser::AstNode* astNode, const CorvTypeResolver* resolver) : astNode_(astNode), resolver_(resolver) {}
  TypeNode(const TypeNode&) = delete;
  TypeNode& operator=(const TypeNode&) = delete;

  parser::AstNode* astNode() const noexcept { return astNode_; }
  const CorvTypeResolver& resolver() const noexcept { return *resolver_; }
  // Same syntax node and equal rules.
  bool sameAs(const TypeNode& other) const;

  const EdgeListWithRoom<3>& incomingEdges() const noexcept { return incoming_; }
  const EdgeListWithRoom<3>& outgoingEdges() const noexcept { return outgoing_; }
  void addIncomingEdge(Edge* edge) { incoming_.push_back(edge); }
  void addOutgoingEdge(Edge* edge) { outgoing_.push_back(edge); }
  void removeIncomingEdge(const Edge* edge);
  void removeOutputEdge(const Edge* edge);

  // The incoming edges (their carried types) with the label, in edge order.
  std::vector<Edge*> incomingEdges(const EdgeLabel& label) const;
  Edge* incomingEdge(const EdgeLabel& label) const;
  // How many incoming edges carry the label (incomingEdges(label).size(), without the list).
  std::size_t incomingEdgeCount(const EdgeLabel& label) const;
  const CorvType* incomingType(const EdgeLabel& label) const;
  Types incomingTypes() const;
  Types incomingTypes(const EdgeLabel& label) const;
  // Some incoming edge is unlabelled or carries the label.
  bool containsEdge(const EdgeLabel& label) const;
  bool allDependenciesResolved() const;

  // The stored result: the node's own located copy, or the rule's object (internal nodes, type
  // parameters).
  const CorvType* resultType() const noexcept { return result_; }
  // Whether the stored result is the node's own (made or copied for it), not the rule's object.
  bool ownsResult() const noexcept { return ownsResult_; }
  parser::CorvLocationRef location() const;
  // The location this node's located results carry: the syntax node's, made once for all of them.
  // Made in `blocks` when given (a resolution's), for a syntax node that stores a span.
  const parser::CorvLocationRef& ownLocation(core::ObjectBlocks* blocks = nullptr) {
    if (!located_) located_ = blocks && astNode_->_spanOver() ? astNode_->_location(*blocks) : location();
    return located_;
  }
  // That location once a resolution made it, else a new one (the node is only read).
  parser::CorvLocationRef locationOfResults() const { return located_ ? located_ : location(); }
  TypeGraph* parentGraph() const noexcept { return parentGraph_; }
  TypeNode* withParent(TypeGraph* graph) noexcept {
    parentGraph_ = graph;
    return this;
  }
  TypeNode* internalNode() noexcept {
    changeLocation_ = false;
    return this;
  }
  std::int32_t executionCount() const noexcept { return executionCount_; }

  // One run of the rule under the run limit; a changed result is pushed along the outgoing edges.
  void resolve(CorvTypeResolutionContext& context);
  void propagateNewType(const CorvType* type, CorvTypeResolutionContext& context);

  std::string toString() const;

 private:
  // A reference whose result, a function type, feeds only the function edges of calls.
  bool feedsCallsOnly(const CorvType& result) const;
  // A narrowing node that answers the type of a declaration without inputs unchanged (no fact of
  // the condition is about it) to uses alone, each locating its own copy: stored as it is.
  bool passesDeclarationToUses(const CorvType& result) const;

  parser::AstNode* astNode_;
  const CorvTypeResolver* resolver_;
  // Most nodes feed one other node and take up to three (a call's function and two arguments); a
  // parameter read in a condition and both branches feeds three.
  EdgeListWithRoom<3> outgoing_;
  EdgeListWithRoom<3> incoming_;
  // The stored result; the node's own (a located copy, or a type made for the node) when
  // ownsResult_, else the rule's object.
  const CorvType* result_ = nullptr;
  const CorvType* originalIncomingType_ = nullptr;
  TypeGraph* parentGraph_ = nullptr;
  // The syntax node's location, made on the first resolution that locates a result and kept for
  // the later ones (a node resolves again each time an input changes).
  parser::CorvLocationRef located_;
  std::int16_t executionCount_ = 0;  // at most kExecutionLimit
  bool changeLocation_ = true;
  bool ownsResult_ = false;
  // The node's current number in the queue of its graph's propagator (0: not queued); only that
  // propagator reads or writes it (CorvTypePropagator).
  std::uint32_t schedule_ = 0;
  friend class CorvTypePropagator;
};

// Carries the type its source resolved to over to its target; with an expected type, a type that
// does not fit is coerced (where allowed) or stored with the errors on the source node.
class Edge {
 public:
  // Registers itself at both ends (source's outgoing list, then target's incoming list). Made in
  // the graph's arena, which keeps a label outside EdgeLabels' fixed vocabulary.
  using MadeWithArena = void;
  Edge(core::Arena& arena, TypeNode* source, TypeNode* target, std::optional<EdgeLabel> label = std::nullopt,
       const CorvType* expected = nullptr, bool supportsCoercion = true);
  // The same with a label given in place: one of the fixed vocabulary is taken without a copy.
  Edge(core::Arena& arena, TypeNode* source, TypeNode* target, const EdgeLabel& label,
       const CorvType* expected = nullptr, bool supportsCoercion = true);
  // The same with a label stored as it is: null, a fixed constant, or one the arena keeps already.
  struct KeptLabel {
    const EdgeLabel* label;
  };
  Edge(core::Arena& arena, TypeNode* source, TypeNode* target, KeptLabel label, const CorvType* expected = nullptr,
       bool supportsCoercion = true);
  // An edge whose label, if any, is one of the fixed vocabulary (std::logic_error otherwise).
  Edge(TypeNode* source, TypeNode* target, std::optional<EdgeLabel> label = std::nullopt,
       const CorvType* expected = nullptr, bool supportsCoercion = true);
  Edge(const Edge&) = delete;
  Edge& operator=(const Edge&) = delete;

  TypeNode* source() const noexcept { return source_; }
  TypeNode* target() const noexcept { return target_; }
  // Null for an unlabelled edge.
  const EdgeLabel* label() const noexcept { return reinterpret_cast<const EdgeLabel*>(labelAndFlags_ & ~kFlags); }
  const CorvType* expected() const noexcept { return expected_; }
  bool supportsCoercion() const noexcept { return (labelAndFlags_ & kSupportsCoercion) != 0; }

  bool incomingTypeDefined() const noexcept { return incomingType_ != nullptr; }
  // Fails (internal error) before the first push.
  const CorvType* incomingType() const;
  void propagateType(const CorvType* type, CorvTypeResolutionContext& context);
  void remove();
  bool crossGraphEdge() const noexcept { return source_->parentGraph() != target_->parentGraph(); }
  // The last type pushed along the edge did not fit its expected type.
  bool inError() const noexcept { return (labelAndFlags_ & kInError) != 0; }

 private:
  static constexpr std::uintptr_t kSupportsCoercion = 1;
  static constexpr std::uintptr_t kInError = 2;
  static constexpr std::uintptr_t kFlags = kSupportsCoercion | kInError;
  static_assert(alignof(EdgeLabel) > kFlags);
  void setLabel(const EdgeLabel* label) noexcept {
    labelAndFlags_ = reinterpret_cast<std::uintptr_t>(label) | (labelAndFlags_ & kFlags);
  }
  void setInError(bool inError) noexcept { labelAndFlags_ = (labelAndFlags_ & ~kInError) | (inError ? kInError : 0); }

  TypeNode* source_;
  TypeNode* target_;
  // The label (one of the fixed vocabulary, or the arena's copy of another; 8-aligned), null for
  // none, with the two flags in its low bits: an edge is 40 bytes.
  std::uintptr_t labelAndFlags_;
  const CorvType* expected_;
  const CorvType* incomingType_ = nullptr;
};

}  // namespace corvane::ts
