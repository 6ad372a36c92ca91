/*
 * Evaluates a callee expression, turns the result into a function value and calls it with up to
 * three values. FixedArityFunctionExecutor::dispatch resolves the callee through calleeOf, reads
 * whole the arguments whose parameters ask for that, then tries the routes from cheapest to
 * dearest: declared types, the conversion kept from an earlier call, a full search with
 * conversion. What a call learns goes into typesAccepted_ and coercedTypes_, which shorten later
 * calls but do not replace the type tests on arguments of changing type. Beside this stand the
 * lazily made location of the executor base and small helpers for callees and errors.
 */
#include "interpreted/node/executors/FunctionExecutors.h"

#include <mutex>

#include "core/exception/FunctionCallExceptions.h"
#include "core/exception/OutOfMemoryExceptions.h"
#include "interpreted/node/FunctionDispatchingHelper.h"
#include "model/types/Type.h"
#include "model/values/NullValue.h"
#include "model/values/coercion/SimpleCoercers.h"
#include "model/values/coercion/ValueCoercer.h"
#include "parser/ast/CorvLocationCapable.h"
#include "runtime/exception/ScriptExceptions.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::interpreted {

// For a span over an input only the span and its two indexes are kept, and locateSpan builds the
// location when it is first wanted. For other places the location is taken at once, with the
// unknown location put in for null.
FunctionExecutor::FunctionExecutor(const parser::CorvLocationCapable& place) {
  // A span over an input makes the same location whenever asked (what place.location() makes).
  if (const parser::CorvLocation* over = place._spanOver(); over != nullptr && over->input()) {
    spanOver_ = parser::CorvLocationRef(over);
    begin_ = place._storedStartIndex();
    end_ = place._storedEndIndex();
    return;
  }
  location_ = place.location();
  if (!location_) location_ = parser::UnknownLocation::ref();
}

// The mutex is one static shared by all executors, so it costs no space per node and is taken only
// while a location is still to be made.
void FunctionExecutor::locateSpan() const {
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  // A second thread may have waited on the lock while the first made the location; relaxed is
  // enough here because the lock already orders the two.
  if (located_.load(std::memory_order_relaxed)) return;
  location_ = spanOver_->span(begin_, end_);
  // Stored after location_ with release, so a thread that reads true with acquire also sees the
  // finished location_.
  located_.store(true, std::memory_order_release);
}

// The reference returned points into value or, after a coercion, into held, so the caller must
// keep both alive while it uses the function. A null value is coerced as the null value, and held
// stays untouched when value is already a function.
const model::FunctionValue& calleeOf(const model::ValueRef& value, const parser::LocationCapable& location,
                                     model::EvaluationContext& ctx, model::ValueRef& held) {
  if (const model::FunctionValue* function = value ? value->asFunction() : nullptr) return *function;
  held = model::FunctionValueCoercer::instance()->coerce(value ? value : model::NullValue::instance(), nullptr,
                                                         location, ctx);
  if (const model::FunctionValue* function = held ? held->asFunction() : nullptr) return *function;
  throw runtime::InternalErrorException(location.location(), "The Function coercion answered no function");
}

std::optional<parser::ResourceIdentifier> definingModule(const model::FunctionValue* function) {
  if (!function) return std::nullopt;
  const parser::LocationRef place = function->location();
  const auto* source = core::dynCast<parser::CorvLocation>(place.get());
  // The unknown location can pass the cast above, so it is ruled out by its address; it names no
  // module.
  if (!source || source == &parser::UnknownLocation::instance()) return std::nullopt;
  return source->resourceName();
}

// Must run inside a catch handler, since the bare throw passes on the exception being handled.
// Without a location, or at a standard library place, the exception goes on unchanged.
void rethrowNamingMemoryAtCall(const parser::CorvLocationRef& location) {
  if (!location || sdk::NameIdentifierHelper::isStandardLibraryPlace(location->resourceName())) throw;
  core::rethrowNamingScriptMemory(*location);
}

void failShortArguments(std::size_t given, const parser::LocationRef& location) {
  throw core::NotEnoughArgumentsException(location, static_cast<std::int32_t>(given), {});
}

// The callee is evaluated inside the wrapped lambda, so called is still null if that evaluation
// fails; dispatch evaluates its callee before the wrapper instead.
model::ValueRef EmptyFunctionExecutor::executeEmpty(ExecutionContext& ctx) const {
  CallSiteScope site(ctx, *function_);
  const model::FunctionValue* called = nullptr;
  model::ValueRef held;
  return callShowingInStacktrace(showInStacktrace_, callLocation(), [this] { return name_; }, [&] { return called; },
                                 [&] {
                                   called = &calleeOf(function_->execute(ctx), functionLocation_, ctx, held);
                                   return called->call(ctx);
                                 });
}

template <std::size_t N, class Interface>
model::ValueRef FixedArityFunctionExecutor<N, Interface>::doCall(const model::FunctionValue& function,
                                                                  const ArgumentRefs<N>& values,
                                                                  ExecutionContext& ctx) const {
  return callShowingInStacktrace(showInStacktrace_, this->callLocation(), [this] { return name_; },
                                 [&] { return &function; }, [&] { return callWith<N>(function, values, ctx); });
}

// Example: a String parameter given the number 5, which it takes by conversion. The first call
// finds nothing remembered, the declared test fails, and the search converts 5 and keeps the
// Number base type. A second call with 7 passes the kept Number test, and only the conversion is
// left to do.
template <std::size_t N, class Interface>
model::ValueRef FixedArityFunctionExecutor<N, Interface>::dispatch(const ArgumentRefs<N>& arguments,
                                                                    ExecutionContext& ctx) const {
  CallSiteScope site(ctx, *function_);
  model::ValueRef held;
  // Kept in a local because function may refer into it until the call ends.
  const model::ValueRef callee = function_->execute(ctx);
  const model::FunctionValue& function = calleeOf(callee, functionLocation_, ctx, held);
  const std::vector<model::FunctionParameter>& parameters = function.parameters();
  const std::vector<model::TypeRef>& types = function.parameterTypes();
  if (parameters.size() != N || types.size() != N) {
    // A declaration whose body binds a built-in of another count: the built-in's own parameters
    // govern, through the general call path (count errors, defaults).
    return callShowingInStacktrace(showInStacktrace_, this->callLocation(), [this] { return name_; },
                                   [&] { return &function; }, [&] {
      model::Arguments values;
      for (const model::ValueRef* value : arguments) values.push_back(*value);
      return function.call(values, ctx);
    });
  }
  // The values as the parameters take them (the fully read ones held in `read`), by reference.
  std::array<model::ValueRef, N> read;
  // Past the count check parameters and types both have N entries, so the loops below index them
  // without tests.
  ArgumentRefs<N> prepared = arguments;
  for (std::size_t i = 0; i < N; ++i) {
    if (parameters[i].materialize) {
      read[i] = (*arguments[i])->materialize(ctx);
      prepared[i] = &read[i];
    }
  }
  const auto acceptedBy = [&](const auto& typeAt, bool skipConstant) {
    for (std::size_t i = 0; i < N; ++i) {
      if (skipConstant && constantTypes_[i]) continue;
      if (!typeAt(i).accepts(**prepared[i], ctx)) return false;
    }
    return true;
  };
  const auto declared = [&](std::size_t i) -> const model::Type& { return *types[i]; };

  if (typesAccepted_.load() && acceptedBy(declared, true)) return doCall(function, prepared, ctx);
  if (std::shared_ptr<const Types> kept = coercedTypes_.load();
      kept && acceptedBy([&](std::size_t i) -> const model::Type& { return *(*kept)[i]; }, true)) {
    std::array<model::ValueRef, N> values;
    for (std::size_t i = 0; i < N; ++i) values[i] = *prepared[i];
    // Only the positions whose declared type refuses the value are converted; the others go
    // through as they are.
    const auto refused = [&](std::size_t i) { return !types[i]->accepts(*values[i], ctx); };
    // An empty result means that a value of the kept type could not be converted this time;
    // control then falls to the full routes below.
    if (auto converted = convertSelected<N>(values, types, refused, *this, ctx)) {
      return doCall(function, refsTo<N>(*converted), ctx);
    }
  }
  // Constant-typed arguments are tested here too, and this is what entitles the first route to
  // skip them once the flag is set.
  if (acceptedBy(declared, false)) {
    typesAccepted_.store(true);
    return doCall(function, prepared, ctx);
  }
  model::Arguments whole;
  whole.reserve(N);
  for (const model::ValueRef* value : prepared) whole.push_back((*value)->materialize(ctx));
  const std::vector<model::FunctionValueRef> candidates{function.selfFunction()};
  if (std::optional<runtime::CoercedSelection> chosen =
          FunctionDispatchingHelper::findMatchingFunctionWithCoercion(whole, candidates, *this, ctx)) {
    auto seen = std::make_shared<Types>();
    // The types of the values before conversion are kept, since the next call's unconverted values
    // are tested against them. A later conversion from other types replaces the record.
    for (std::size_t i = 0; i < N; ++i) (*seen)[i] = (*prepared[i])->valueType(ctx)->baseType(ctx);
    coercedTypes_.store(std::move(seen));
    ArgumentRefs<N> converted;
    for (std::size_t i = 0; i < N; ++i) converted[i] = &chosen->arguments[i];
    return doCall(function, converted, ctx);
  }
  throw core::UnexpectedFunctionCallTypesException(this->location(), name_, std::move(whole), {types});
}

// The member templates are defined in this file, so each arity in use must be instantiated here; a
// new one needs its own line.
template class FixedArityFunctionExecutor<1, UnaryExecutor>;
template class FixedArityFunctionExecutor<2, BinaryExecutor>;
template class FixedArityFunctionExecutor<3, TernaryExecutor>;

}  // namespace corvane::interpreted
