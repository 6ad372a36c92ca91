#include "interpreted/ValueNode.h"

#include <exception>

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

std::string ValueNode::productPrefix() const { return parser::simpleClassName(typeid(*this)); }

}  // namespace corvane::interpreted
