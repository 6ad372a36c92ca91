/*
 * Runs a call whose callee is computed at run time: it evaluates the callee, checks the argument
 * count, then either calls a single function or picks among overloads. Both paths try a match
 * without conversion before one with conversion, and fill in defaults before handing over to
 * doCall, which wraps the marked function arguments and makes the call. Overload choices are kept
 * in atomics shared by the threads using this call site, so a kept choice is a hint that is tested
 * against the current candidates and values before use.
 */
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"

#include "core/exception/FunctionCallExceptions.h"
#include "interpreted/node/FunctionDispatchingHelper.h"
#include "model/types/Type.h"
#include "model/types/Types.h"

namespace corvane::interpreted {

namespace {

using CallDispatch = FunctionDispatchingHelper;

}  // namespace

model::Arguments DefaultFunctionCallExecutor::completedFor(const model::Arguments& values,
                                                           const model::FunctionValue& function,
                                                           const model::FunctionValue& named,
                                                           ExecutionContext& ctx) const {
  if (values.size() == function.parameters().size()) return values;
  // The name and callee lambdas run only when an execution error is caught, so a successful
  // completion never pays for working out a name.
  return callShowingInStacktrace(showInStacktrace_, callLocation(), [&] { return nameFor(named); },
                                 [&] { return &function; },
                                 [&] { return model::FunctionValues::expandArguments(values, function, ctx); });
}

std::string DefaultFunctionCallExecutor::nameFor(const model::FunctionValue& callee) const {
  if (const auto* reference = core::dynCast<VariableReferenceCapable>(function_)) return reference->variable().name;
  std::optional<std::string> own = callee.name();
  return own ? *own : std::string("AnonymousFunction");
}

// With no callee at hand the function expression has to be evaluated, except for a variable
// reference, which returns before that. `held` must live until nameFor has read the callee.
std::string DefaultFunctionCallExecutor::name(ExecutionContext& ctx) const {
  if (const auto* reference = core::dynCast<VariableReferenceCapable>(function_)) return reference->variable().name;
  model::ValueRef held;
  return nameFor(calleeOf(function_->execute(ctx), functionLocation_, ctx, held));
}

// Wrapping waits until here because it depends on the parameters of the chosen function. `wrapped`
// is declared outside the branch so that `passed` stays valid during the call. A stack entry takes
// its name from `named` but its module from `function`, the overload that ran.
model::ValueRef DefaultFunctionCallExecutor::doCall(const model::FunctionValue& function,
                                                    const model::FunctionValue& named, const model::Arguments& values,
                                                    std::size_t given, ExecutionContext& ctx) const {
  model::Arguments wrapped;
  const model::Arguments* passed = &values;
  if (!coercedResults_.empty()) {
    wrapped = coercedResults_.applied(values, given, function, ctx);
    passed = &wrapped;
  }
  return callShowingInStacktrace(showInStacktrace_, callLocation(), [&] { return nameFor(named); },
                                 [&] { return &function; }, [&] { return function.call(*passed, ctx); });
}

model::ValueRef DefaultFunctionCallExecutor::execute(const model::Arguments& arguments, ExecutionContext& ctx) const {
  // Set before the callee is evaluated, so that errors and nested work there already see this call
  // site; the destructor clears it on return or throw.
  CallSiteScope site(ctx, *function_);
  model::ValueRef held;
  const model::ValueRef callee = function_->execute(ctx);
  const model::FunctionValue& function = calleeOf(callee, functionLocation_, ctx, held);
  const auto count = static_cast<std::int32_t>(arguments.size());
  // For a callee taking one to two values, three fail here and none fails at the next check. Past
  // both checks, a size that differs from the parameter count means defaults are needed.
  if (count > function.maxParams()) {
    throw core::TooManyArgumentsException(location(), count, CallDispatch::parameterNames(function.parameters()));
  }
  if (count < function.minParams()) {
    throw core::NotEnoughArgumentsException(location(), count, CallDispatch::parameterNames(function.parameters()));
  }
  if (function.isOverloaded()) return dispatchOverloadedFunction(function, arguments, ctx);

  const std::vector<model::FunctionParameter>& parameters = function.parameters();
  model::Arguments materialized;
  const model::Arguments* given = &arguments;
  if (function.paramsTypesRequiresMaterialize()) {
    materialized = CallDispatch::materializeArgs(parameters, arguments, ctx);
    given = &materialized;
  }
  // With two parameters and one written value, `given` holds one value and `completed` two, while
  // doCall still receives 1 as the written count. The pointers avoid copying when nothing changes.
  model::Arguments completed;
  const model::Arguments* values = given;
  if (given->size() != parameters.size()) {
    completed = completedFor(*given, function, function, ctx);
    values = &completed;
  }
  // Matching looks at the written values only, not at the filled-in defaults; the conversion
  // attempt below takes the completed list.
  const PlainArguments plain(*given);
  if (CallDispatch::matchesFunctionTypes(function, plain.view(), ctx)) {
    return doCall(function, function, *values, arguments.size(), ctx);
  }
  if (std::optional<model::Arguments> converted = CallDispatch::tryToCoerce(*values, function, *this, ctx)) {
    return doCall(function, function, *converted, arguments.size(), ctx);
  }
  throw core::UnexpectedFunctionCallTypesException(location(), function.label(), arguments, {function.parameterTypes()});
}

model::ValueRef DefaultFunctionCallExecutor::dispatchOverloadedFunction(const model::FunctionValue& function,
                                                                        const model::Arguments& arguments,
                                                                        ExecutionContext& ctx) const {
  std::vector<model::FunctionValueRef> scratch;
  const std::vector<model::FunctionValueRef>& candidates = CallDispatch::allTargets(function, ctx, scratch);
  const model::Arguments values = function.paramsTypesRequiresMaterialize()
                                      ? CallDispatch::materializeOverloadedFunctionArgs(candidates, arguments, ctx)
                                      : arguments;
  const PlainArguments plain(values);
  const std::size_t count = candidates.size();

  // -1 means no exact choice is kept. The bounds and identity tests come first because the callee
  // may differ from call to call. isFirstMatch then refuses a kept index 1 when the new values
  // also fit overload 0. Once an exact choice is kept, a miss goes straight to the search, not to
  // the conversion record.
  if (const std::int32_t i = exactIndex_.load(); i != -1) {
    if (i >= 0 && static_cast<std::size_t>(i) < count && candidates[i].get() == exactIdentity_.load() &&
        CallDispatch::isFirstMatch(candidates, i, plain.view(), ctx)) {
      return doCall(*candidates[i], function, completedFor(values, *candidates[i], function, ctx), values.size(),
                    ctx);
    }
  } else if (const std::shared_ptr<const FunctionDispatchInformation> kept = coerced_.load();
             kept && kept->index >= 0 && static_cast<std::size_t>(kept->index) < count &&
             candidates[kept->index].get() == kept->identity && kept->argumentTypes.size() == values.size() &&
             model::Types::validate(kept->argumentTypes, values, ctx)) {
    const model::FunctionValue& chosen = *candidates[kept->index];
    // Converts only at the remembered positions; a refused conversion falls through to the full
    // search.
    if (std::optional<model::Arguments> converted = CallDispatch::tryToCoerceOnly(
            completedFor(values, chosen, function, ctx), chosen, kept->convertedPositions, *this, ctx)) {
      return doCall(chosen, function, *converted, values.size(), ctx);
    }
  }

  if (std::optional<std::size_t> found = CallDispatch::findMatchingFunction(plain.view(), candidates, ctx)) {
    const model::FunctionValue& chosen = *candidates[*found];
    if (function.dispatchCanBeCached()) {
      // Identity is stored before index, so a thread that reads the new index does not find the
      // initial null identity. If two threads' stores interleave into a mismatched pair, the
      // identity test rejects it and the search runs.
      exactIdentity_.store(&chosen);
      exactIndex_.store(static_cast<std::int32_t>(*found));
    }
    return doCall(chosen, function, completedFor(values, chosen, function, ctx), values.size(), ctx);
  }

  // Types are read from the materialized values, and both lists keep the argument order, so
  // position i means the same argument in each.
  model::Arguments whole;
  std::vector<model::TypeRef> types;
  whole.reserve(values.size());
  types.reserve(values.size());
  for (const model::ValueRef& value : values) {
    whole.push_back(value->materialize(ctx));
    types.push_back(whole.back()->valueType(ctx));
  }
  const std::vector<model::FunctionValueRef> sorted = CallDispatch::sortByParameterTypeWeight(candidates, types, ctx);
  if (std::optional<runtime::CoercedSelection> found =
          CallDispatch::findMatchingFunctionWithCoercion(whole, sorted, *this, ctx)) {
    const model::FunctionValue& chosen = *sorted[found->index];
    if (function.dispatchCanBeCached()) {
      auto record = std::make_shared<FunctionDispatchInformation>();
      // `found->index` counts in the sorted list, whereas the kept index is used on `candidates`.
      // An overload at sorted position 0 may be candidate 2, and then 2 is recorded.
      record->index = CallDispatch::indexOfFunction(candidates, chosen);
      record->identity = &chosen;
      for (const model::TypeRef& type : types) record->argumentTypes.push_back(type->baseType(ctx));
      for (std::size_t position : found->coercedPositions) {
        record->convertedPositions.push_back(static_cast<std::int32_t>(position));
      }
      // The record is filled completely before it is published as const, so readers never see a
      // partial one, and a reader's shared pointer keeps a replaced record alive.
      coerced_.store(std::move(record));
    }
    return doCall(chosen, function, completedFor(found->arguments, chosen, function, ctx), values.size(), ctx);
  }
  throw core::UnexpectedFunctionCallTypesException(location(), function.label(), values,
                                                   CallDispatch::signaturesOf(sorted));
}

}  // namespace corvane::interpreted
