#include "interpreted/ValueNode.h"

#include <exception>
#include <new>

#include "core/exception/ExecutionException.h"
#include "model/values/Value.h"
#include "parser/exception/CorvException.h"

namespace corvane::interpreted {

model::ValueRef ValueNode::executeWithNotifications(const NotificationManager& notifications,
                                                    ExecutionContext& ctx) const {
  notifications.preValueNodeExecution(*this, ctx);
  try {
    model::ValueRef value = doExecute(ctx);
    if (ctx.materializeValues() && value) value = value->materialize(ctx);
    notifications.postValueNodeExecution(*this, value, ctx);
    return value;
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    notifications.postValueNodeExecution(*this, std::current_exception(), ctx);
    throw;
  }
}

std::string ValueNode::productPrefix() const { return parser::simpleClassName(typeid(*this)); }

}  // namespace corvane::interpreted
