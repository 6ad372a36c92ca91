#include "interpreted/ValueNode.h"

#include <cstddef>
#include <exception>
#include <typeinfo>

#include "interpreted/binary/LazyPositions.h"
#include "interpreted/listener/FailureEvents.h"
#include "model/values/Value.h"
#include "parser/exception/CorvException.h"

namespace corvane::interpreted {

model::ValueRef ValueNode::executeWithNotifications(const NotificationManager& notifications,
                                                    ExecutionContext& ctx) const {
  notifications.preValueNodeExecution(*this, ctx);
  return reportingFailures(
      [&] {
        model::ValueRef value = doExecute(ctx);
        if (ctx.materializeValues() && value) value = value->materialize(ctx);
        notifications.postValueNodeExecution(*this, value, ctx);
        return value;
      },
      [&](const std::exception_ptr& failure) { notifications.postValueNodeExecution(*this, failure, ctx); });
}

ProductElement ValueNode::productElement(std::size_t index) const {
  std::vector<ProductElement> elements = productElements();
  return index < elements.size() ? elements[index] : ProductElement();
}

// The class's name for a text, not a class test.
std::string ValueNode::productPrefix() const { return parser::simpleClassName(typeid(*this)); }

parser::LocationRef ValueNode::Place::location() const {
  // offsetof over a class with virtual functions is supported by the compilers the engine builds
  // with; ValueNode is never a virtual base, so its place lies at one offset in every node.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr std::size_t offset = offsetof(ValueNode, place_);
#pragma GCC diagnostic pop
  return reinterpret_cast<const ValueNode*>(reinterpret_cast<const char*>(this) - offset)->location();
}

void locateNodeAt(parser::CorvLocationCapable& made, const parser::CorvLocationCapable& syntax) {
  if (!syntax.hasStoredLocation()) {
    made._location(syntax.location());
    return;
  }
  const parser::CorvLocation* borrowed = syntax._borrowedLocation();
  // A decoded module's nodes store spans of its whole source, whose spans are made the same way
  // whenever asked: those are kept as spans too.
  if (borrowed != nullptr && !borrowed->input() && !core::isa<LazyCorvLocation>(borrowed)) {
    made._location(syntax.location());
    return;
  }
  // A location the syntax tree's arena keeps alive (a location over the input, of which the node
  // stores a span or the whole): the node, which may outlive that arena, counts it.
  if (borrowed != nullptr) {
    made._locationSpanCounted(*borrowed, syntax._storedStartIndex(), syntax._storedEndIndex());
    return;
  }
  made._copyLocationFrom(syntax);
}

}  // namespace corvane::interpreted
