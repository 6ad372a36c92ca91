/*
 * Calls a function value after completing its argument list, and builds on first use the type, the
 * parameter lists and the name that a function value carries. BaseFunctionValue compares the
 * argument count with maxParams and sends a mismatch through FunctionValues, which fills in
 * defaults or throws before the body runs. valueType goes through functionParamTypes and
 * returnType to FunctionTypes::make, whose factory is installed at run time. Function values are
 * shared between executions, so lazy results are published once and the default name sits behind a
 * lock.
 */
#include "model/values/FunctionValue.h"

#include <atomic>
#include <mutex>

#include "core/exception/FunctionCallExceptions.h"
#include "model/types/Type.h"
#include "model/values/TypeValue.h"

namespace corvane::model {

namespace {
// Null until install runs. The release store pairs with the acquire load in make, so a thread that
// sees the factory also sees whatever was written before it was installed.
std::atomic<FunctionTypes::Factory> functionTypeFactory{nullptr};

std::vector<std::string> namesOf(const std::vector<FunctionParameter>& parameters) {
  std::vector<std::string> names;
  names.reserve(parameters.size());
  for (const FunctionParameter& p : parameters) names.push_back(p.name);
  return names;
}
}  // namespace

// A function value before use: the value, its class byte (a word with its padding) and four
// pointers (a compiled script holds one per selector site).
static_assert(sizeof(FunctionValue) == sizeof(Value) + sizeof(void*) + sizeof(std::unique_ptr<const std::string>) +
                                           sizeof(core::PublishedOnce<TypeRef>) +
                                           sizeof(core::PublishedOnce<std::vector<TypeRef>>) +
                                           sizeof(core::PublishedOnce<std::vector<FunctionParamType>>));

void FunctionTypes::install(Factory factory) noexcept { functionTypeFactory.store(factory, std::memory_order_release); }

// Without a factory the answer is the plain Function type, with no parameters or return type.
// valueType keeps the first type it gets, so the factory has to be installed before that.
TypeRef FunctionTypes::make(std::vector<FunctionParamType> params, TypeRef returnType) {
  if (Factory factory = functionTypeFactory.load(std::memory_order_acquire)) return factory(std::move(params), std::move(returnType));
  return RuntimeTypes::ref(TypeKind::Function);
}

// Type and default value are hashed by address: two parameters with alike but separately built
// types hash differently.
std::size_t FunctionParameter::hashCode() const noexcept {
  std::size_t h = std::hash<std::string>()(name);
  h = h * 31 + std::hash<const void*>()(type.get());
  h = h * 31 + std::hash<const void*>()(defaultValue.get());
  return h * 31 + (materialize ? 1231 : 1237);
}

std::string FunctionParameter::toString() const {
  return "FunctionParameter(" + name + "," + (type ? type->toString() : "null") + "," +
         (defaultValue ? "Some(<provider>)" : "None") + "," + (materialize ? "true" : "false") + ")";
}

// The cast is unchecked, so value must hold a FunctionValue; evaluate ensures this by storing the
// function itself.
const FunctionValue& FunctionContent::function() const { return static_cast<const FunctionValue&>(*value); }

ValueRef FunctionContent::operator()(std::vector<ValueRef> arguments) const { return function().call(arguments, ctx.get()); }

TypeRef FunctionValue::_type() const {
  const TypeRef* known = type_.get();
  return known ? *known : nullptr;
}

namespace {

// Default names are set once, as a binding is made, and read rarely: one lock serves them all.
std::mutex& defaultNameLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Answers a copy, because a later setDefaultName frees the stored string once the lock is
// released.
std::optional<std::string> FunctionValue::defaultName() const {
  std::lock_guard guard(defaultNameLock());
  if (!defaultName_) return std::nullopt;
  return *defaultName_;
}

void FunctionValue::setDefaultName(std::optional<std::string> name) const {
  // The string is allocated before the lock is taken. After the swap, made owns the old name, and
  // as it was declared before the guard it is freed after the unlock. Passing nullopt clears the
  // name.
  std::unique_ptr<const std::string> made = name ? std::make_unique<const std::string>(std::move(*name)) : nullptr;
  std::lock_guard guard(defaultNameLock());
  defaultName_.swap(made);
}

const std::vector<FunctionParamType>& FunctionValue::functionParamTypes() const {
  // Racing readers may both run this builder, so it must do nothing but compute the list.
  return functionParamTypes_.getOrPublish([this] {
    std::vector<FunctionParamType> types;
    for (const FunctionParameter& p : parameters()) {
      types.push_back(FunctionParamType{makeRef<const DefaultTypeValue>(p.type), p.name, p.defaultValue != nullptr});
    }
    return types;
  });
}

std::string FunctionValue::label() const {
  auto own = name();
  return own ? *own : std::string("AnonymousFunction");
}

const std::vector<TypeRef>& FunctionValue::parameterTypes() const {
  return parameterTypes_.getOrPublish([this] {
    std::vector<TypeRef> types;
    for (const FunctionParameter& p : parameters()) types.push_back(p.type);
    return types;
  });
}

TypeRef FunctionValue::returnType(EvaluationContext&) const { return nullptr; }

Content FunctionValue::evaluate(EvaluationContext& ctx) const { return FunctionContent{self(), CapturedContext(ctx)}; }

TypeRef FunctionValue::valueType(EvaluationContext& ctx) const {
  // ctx matters only to the call that builds the type; later calls under other contexts get the
  // same one.
  return type_.getOrPublish([this, &ctx] { return FunctionTypes::make(functionParamTypes(), returnType(ctx)); });
}

Number FunctionValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Function); }

ValueRef BaseFunctionValue::call(const Arguments& arguments, EvaluationContext& ctx) const {
  // With maxParams 3, two arguments go through expandArguments, while three reach doCall as they
  // are.
  if (maxParams() != static_cast<std::int32_t>(arguments.size())) {
    return doCall(FunctionValues::expandArguments(arguments, *this, ctx), ctx);
  }
  return doCall(arguments, ctx);
}

ValueRef BaseFunctionValue::callInline(const Arguments& arguments, EvaluationContext& ctx) const {
  if (maxParams() != static_cast<std::int32_t>(arguments.size())) {
    return doCallInline(FunctionValues::expandArguments(arguments, *this, ctx), ctx);
  }
  return doCallInline(arguments, ctx);
}

Arguments FunctionValues::expandArguments(const Arguments& arguments, const FunctionValue& function,
                                          EvaluationContext& ctx) {
  const std::vector<FunctionParameter>& parameters = function.parameters();
  if (arguments.size() == parameters.size()) return arguments;
  if (parameters.empty()) {
    throw core::TooManyArgumentsException(function.location(), static_cast<std::int32_t>(arguments.size()), {});
  }
  // Only the first parameter decides the direction. For (a = 1, b), a call with 5 gives a = 1, b =
  // 5. The size test also keeps surplus arguments away from expandArgsFromHead, whose subtraction
  // needs fewer arguments than parameters.
  if (parameters.front().defaultValue && arguments.size() < parameters.size()) {
    return expandArgsFromHead(parameters, arguments, function, ctx);
  }
  return expandArgsFromTail(parameters, arguments, function, ctx);
}

Arguments FunctionValues::expandArgsFromTail(const std::vector<FunctionParameter>& parameters, const Arguments& arguments,
                                             const FunctionValue& function, EvaluationContext& ctx) {
  Arguments result(parameters.size());
  // Three arguments for two parameters give 2 here, so the third is dropped without an error.
  const std::size_t given = std::min(arguments.size(), parameters.size());
  for (std::size_t i = 0; i < given; ++i) result[i] = arguments[i];
  for (std::size_t i = given; i < parameters.size(); ++i) {
    // Defaults are evaluated left to right under the caller's ctx, so earlier ones have already
    // run when a later parameter without a default throws.
    if (!parameters[i].defaultValue) {
      throw core::NotEnoughArgumentsException(function.location(), static_cast<std::int32_t>(arguments.size()),
                                              namesOf(parameters));
    }
    result[i] = parameters[i].defaultValue->value(ctx);
  }
  return result;
}

Arguments FunctionValues::expandArgsFromHead(const std::vector<FunctionParameter>& parameters, const Arguments& arguments,
                                             const FunctionValue& function, EvaluationContext& ctx) {
  Arguments result(parameters.size());
  // Unsigned, so it would wrap around if there were more arguments than parameters. With three
  // parameters and one argument it is 2: slots 0 and 1 take defaults and the argument lands in
  // slot 2.
  const std::size_t missing = parameters.size() - arguments.size();
  for (std::size_t i = 0; i < missing; ++i) {
    if (!parameters[i].defaultValue) {
      throw core::NotEnoughArgumentsException(function.location(), static_cast<std::int32_t>(arguments.size()),
                                              namesOf(parameters));
    }
    result[i] = parameters[i].defaultValue->value(ctx);
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) result[missing + i] = arguments[i];
  return result;
}

}  // namespace corvane::model
