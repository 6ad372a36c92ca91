/*
 * Runs an intercepted function through the security manager. doExecute reads the privilege's name
 * from the annotation and hands executeWith the privilege, the call's arguments and two lambdas,
 * one giving a location and one calling the callback. Whether the callback runs is left to
 * executeWith.
 */
#include "core/functions/SecurityManagerCheckFunctionValue.h"

#include "core/Utf.h"
#include "core/util/ObjectValueUtils.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/FunctionValue.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::core {

using model::RuntimeTypes;
using model::TypeKind;

const Ref<const SecurityManagerCheckFunctionValue>& SecurityManagerCheckFunctionValue::instance() {
  static const Ref<const SecurityManagerCheckFunctionValue> instance = [] {
    auto made = makeRef<const SecurityManagerCheckFunctionValue>();
    // The instance is a function-local static, so it is made once, on first use.
    made->makeImmortal();
    return made;
  }();
  return instance;
}

FunctionValueRef SecurityManagerCheckFunctionValue::locatedCopy(parser::LocationRef location) const {
  return makeRef<const SecurityManagerCheckFunctionValue>(std::move(location));
}

ValueRef SecurityManagerCheckFunctionValue::doExecute(const ValueRef& first, const ValueRef&, const ValueRef& third,
                                                      const ValueRef& forth, EvaluationContext& ctx) const {
  const model::ObjectSeqRef annotation = first->evaluate(ctx).as<model::ObjectSeqRef>();
  const std::optional<std::u16string> required = ObjectValueUtils::selectString(*annotation, u"requires", ctx);
  // An annotation without a privilege name is an error and not a free pass, so the callback does
  // not run.
  if (!required) {
    throw parser::CorvRuntimeException("The privilege check needs the privilege to require (`requires`)", location_);
  }
  // The security manager gets the arguments as an evaluated array, while the callback below is
  // called with third itself.
  const model::ValueArray arguments = third->evaluate(ctx).as<model::ArraySeqRef>()->toArray();
  const ValueRef callback = RuntimeTypes::get(TypeKind::Function).coerce(forth, ctx);
  const auto& function = model::coercedFunction(*callback);
  const parser::LocationRef location = location_;
  return ctx.serviceManager().securityManager()->executeWith(
      model::CorvRuntimePrivilege(toUtf8(*required)), *arguments,
      [&location]() -> parser::CorvLocationRef {
        if (auto* source = core::dynCast<parser::CorvLocation>(location.get())) {
          return parser::CorvLocationRef(source);
        }
        // A location of any other class is replaced by the unknown one, since executeWith wants a
        // CorvLocation.
        return parser::UnknownLocation::ref();
      },
      [&]() -> ValueRef { return function.call(third, ctx); });
}

}  // namespace corvane::core
