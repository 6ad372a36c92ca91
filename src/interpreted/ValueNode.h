#pragma once

// The executable node contract. Nodes are small immutable classes in their unit's arena, shared
// by every run and thread; a node evaluates its children through execute, never through their
// doExecute (the one exception: a type reference runs its schema node's doExecute).
//
// execute returns a possibly lazy value. Internal control failures (a failed selection, a self
// tail call, the time-out) travel as cheap results or as InternalExecutionExceptions raised
// without a traced stack; they pass the notifications without an event.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "interpreted/ExecutionContext.h"
#include "interpreted/NodeKind.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/values/ValueFwd.h"
#include "parser/ast/CorvLocationCapable.h"

namespace corvane::interpreted {

// A node's place as a location provider of the values and coercions it makes: asked anew on every
// call, so it answers the location the compiler stored after the node was built. Lives inside its
// node.
class NodePlace final : public parser::LocationCapable {
 public:
  explicit NodePlace(const parser::CorvLocationCapable& node) noexcept : node_(&node) {}
  parser::LocationRef location() const override { return node_->location(); }

 private:
  const parser::CorvLocationCapable* node_;
};

class ValueNode;

// One component of a node as generic walks over the tree see it: a child node (always seen as a
// ValueNode), or another part held by its own type (a list of nodes, a directive, a name slot, an
// executor, a header...). Points into the node, which outlives it; empty for an absent part.
class ProductElement {
 public:
  ProductElement() = default;
  template <class Part>
  ProductElement(const Part& part) noexcept {  // NOLINT: implicit by design
    if constexpr (std::is_base_of_v<ValueNode, Part>) {
      set(static_cast<const ValueNode*>(&part));
    } else {
      set(&part);
    }
  }
  template <class Part>
  ProductElement(const Part* part) noexcept {  // NOLINT: implicit by design
    if (part) *this = ProductElement(*part);
  }

  explicit operator bool() const noexcept { return part_ != nullptr; }
  // The part when it is held as a T, else null.
  template <class T>
  const T* as() const noexcept {
    // The part is kept with the type it was stored as (typeid of a static type): a pointer keyed by
    // its type, not a class test.
    return type_ && *type_ == typeid(T) ? static_cast<const T*>(part_) : nullptr;
  }
  const ValueNode* node() const noexcept { return as<ValueNode>(); }

 private:
  template <class T>
  void set(const T* part) noexcept {
    part_ = part;
    // The static type the part is stored as, its key (see as).
    type_ = &typeid(T);
  }
  const void* part_ = nullptr;
  const std::type_info* type_ = nullptr;
};

// The elements of a list, one component each.
template <class Parts>
std::vector<ProductElement> productsOf(const Parts& parts) {
  return std::vector<ProductElement>(parts.begin(), parts.end());
}

// Stores in `made` the location of the syntax node it translates as ValueNode::locateAt does
// (any translated node: directives, options, cases).
void locateNodeAt(parser::CorvLocationCapable& made, const parser::CorvLocationCapable& syntax);

class ValueNode : public parser::CorvLocationCapable {
 public:
  // The node's class, for class tests (core::isa over NodeKinds.def) and switches.
  NodeKind nodeKind() const noexcept { return static_cast<NodeKind>(tag_); }
  std::uint8_t classTag() const noexcept { return tag_; }

  // The entry of every evaluation. Without listeners it costs a flag test and the virtual call.
  model::ValueRef execute(ExecutionContext& ctx) const {
    const NotificationManager& notifications = ctx.notificationManager();
    if (notifications.nonEmpty() && shouldNotify()) return executeWithNotifications(notifications, ctx);
    return doExecute(ctx);
  }
  // The pre event, doExecute, the value materialised when the context asks for it, the post
  // event. A failure of the pre event propagates without more; any later failure but an internal
  // one (or resource exhaustion) is reported with the failure post event, then propagates.
  model::ValueRef executeWithNotifications(const NotificationManager& notifications, ExecutionContext& ctx) const;

  // The node's own evaluation.
  virtual model::ValueRef doExecute(ExecutionContext& ctx) const = 0;
  // Whether the node takes part in execution events (type expressions, key and function
  // definition nodes do not).
  virtual bool shouldNotify() const { return true; }
  // The node class's simple name.
  virtual std::string productPrefix() const;
  // The node's components as a generic record, in the order of its class (what tree walks read;
  // execution does not): their count, and the one at an index (empty outside the count).
  std::size_t productArity() const { return productElements().size(); }
  ProductElement productElement(std::size_t index) const;

  // The node as the location of what it builds (values keep it as their provider; the node
  // outlives them, see interpreter.md).
  const parser::LocationCapable& place() const noexcept { return place_; }
  model::LocationProvider locationProvider() const noexcept { return model::LocationProvider::of(place_); }

  // The stored location (null when none). A node may store a span of its syntax node's input
  // (locateAt): the location object is made from the span on each request (none is kept in the
  // node), so a node costs no object, nor a word to keep one, until someone asks.
  parser::CorvLocationRef storedLocation() const { return _location(); }
  parser::CorvLocationRef location() const override {
    parser::CorvLocationRef stored = _location();
    return stored ? stored : parser::UnknownLocation::ref();
  }
  using parser::CorvLocationCapable::_location;
  // Stores the location of the syntax node it translates: what that node stores (a span keeps a
  // count of the location it is over), else its location (a container's span, or none).
  void locateAt(const parser::CorvLocationCapable& syntax) { locateNodeAt(*this, syntax); }

  ValueNode(const ValueNode&) = delete;
  ValueNode& operator=(const ValueNode&) = delete;

 protected:
  ValueNode() = default;
  // The components in order; none unless the class lists them.
  virtual std::vector<ProductElement> productElements() const { return {}; }

 private:
  template <NodeKind>
  friend struct NodeKindStamp;
  // The node as a location provider: a table pointer alone, the node found from the place's fixed
  // offset in it (a NodePlace would keep a pointer back to it, 8 bytes a node).
  class Place final : public parser::LocationCapable {
   public:
    parser::LocationRef location() const override;
  };

  Place place_;
  std::uint8_t tag_ = 0;
};

template <NodeKind K>
NodeKindStamp<K>::NodeKindStamp(ValueNode* node) noexcept {
  node->tag_ = static_cast<std::uint8_t>(K);
}

}  // namespace corvane::interpreted
