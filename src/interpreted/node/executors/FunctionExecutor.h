#pragma once

// The call-site executor interface. The call and operator nodes evaluate their argument nodes
// left to right and hand the values to their executor; the executor evaluates the callee (or
// holds the overloads of an operator), chooses the function or overload by the values' runtime
// types, calls it and answers its result.
//
// One executor per call site or operator occurrence, made by the compiler in the unit's arena and
// referred to by plain pointer; it is shared by every run and thread of the unit. Its only mutable
// state is its call-site caches: atomics, read with plain loads and written with sequentially
// consistent stores (never compare-and-swap; the last store wins; never cleared), each cached
// choice tested again against the arguments whose type may change before it is used.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Casting.h"
#include "interpreted/ExecutionContext.h"
#include "model/values/FunctionValue.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Location.h"

namespace corvane::parser {
class CorvLocationCapable;
}

namespace corvane::interpreted {

// The executor classes a test names (core::isa, cast and dynCast), each stamped by its class; every
// other executor is Other. The overloaded binary executors are listed one after another, so a test
// for their group is a range check.
enum class ExecutorKind : std::uint8_t { Other, BinaryStaticOverloadedFunction, BinaryOp, UnaryOp };

// Every executor. Its location (the call's function expression, or the operator expression) is
// fixed at construction; the executor is the long-lived location provider of the conversions it
// makes, so that their errors point at the call. An executor placed at a syntax node that stores a
// span over the input keeps the span and makes its location object on the first read.
class FunctionExecutor : public parser::LocationCapable {
 public:
  FunctionExecutor(const FunctionExecutor&) = delete;
  FunctionExecutor& operator=(const FunctionExecutor&) = delete;

  // The call with the argument values in order: the general call node passes all of them, the
  // chained call node two. A fixed-arity executor reads as many as it takes and refuses a shorter
  // array with NotEnoughArgumentsException.
  virtual model::ValueRef execute(const model::Arguments& arguments, ExecutionContext& ctx) const = 0;
  // The name that errors and script stack traces show for the call.
  virtual std::string name(ExecutionContext& ctx) const = 0;

  parser::LocationRef location() const final { return callLocation(); }
  // Executors live in their unit's arena, never counted: no cross cast per conversion.
  const core::RefCounted* countedSelf() const noexcept final { return nullptr; }
  const parser::CorvLocationRef& callLocation() const {
    if (begin_ >= 0 && !located_.load(std::memory_order_acquire)) locateSpan();
    return location_;
  }

  std::uint8_t classTag() const noexcept { return static_cast<std::uint8_t>(kind_); }
  // The member a listed class declares to stamp its kind:
  //   [[no_unique_address]] KindStamp<ExecutorKind::C> kindStamp_{this};
  template <ExecutorKind K>
  struct KindStamp {
    explicit KindStamp(FunctionExecutor* self) noexcept { self->kind_ = K; }
  };

 protected:
  explicit FunctionExecutor(parser::CorvLocationRef location)
      : location_(location ? std::move(location) : parser::UnknownLocation::ref()) {}
  // At the place a syntax node stores (its location as the node's location() answers it).
  explicit FunctionExecutor(const parser::CorvLocationCapable& place);
  ~FunctionExecutor() override = default;

 private:
  // Makes location_ of the kept span, once (under a lock shared by all executors: a first read).
  void locateSpan() const;

  // With begin_ >= 0, made of the span on the first read (located_ set with release order).
  mutable parser::CorvLocationRef location_;
  // The location over the input that the kept span (begin_ to end_) is of.
  parser::CorvLocationRef spanOver_;
  std::int32_t begin_ = -1;
  std::int32_t end_ = -1;
  mutable std::atomic<bool> located_{false};
  ExecutorKind kind_ = ExecutorKind::Other;
};

class EmptyExecutor : public FunctionExecutor {
 public:
  virtual model::ValueRef executeEmpty(ExecutionContext& ctx) const = 0;

 protected:
  using FunctionExecutor::FunctionExecutor;
};

class UnaryExecutor : public FunctionExecutor {
 public:
  virtual model::ValueRef executeUnary(const model::ValueRef& value, ExecutionContext& ctx) const = 0;

 protected:
  using FunctionExecutor::FunctionExecutor;
};

class BinaryExecutor : public FunctionExecutor {
 public:
  virtual model::ValueRef executeBinary(const model::ValueRef& first, const model::ValueRef& second,
                                        ExecutionContext& ctx) const = 0;

 protected:
  using FunctionExecutor::FunctionExecutor;
};

class TernaryExecutor : public FunctionExecutor {
 public:
  virtual model::ValueRef executeTernary(const model::ValueRef& first, const model::ValueRef& second,
                                         const model::ValueRef& third, ExecutionContext& ctx) const = 0;

 protected:
  using FunctionExecutor::FunctionExecutor;
};

// The general executor's interface: execute with any number of values.
class DefaultExecutor : public FunctionExecutor {
 protected:
  using FunctionExecutor::FunctionExecutor;
};

// Implemented by the nodes that read a variable (or a module's variable): a call whose function
// expression is such a node shows the variable's name in stack traces.
class VariableReferenceCapable {
 public:
  virtual ~VariableReferenceCapable() = default;
  virtual const NameSlot& variable() const = 0;
};

template <std::size_t N, class Interface>
class OverloadedStaticExecutor;
class BinaryStaticOverloadedFunctionExecutor;
class BinaryOpExecutor;
class UnaryOpExecutor;

}  // namespace corvane::interpreted

namespace corvane::core {

template <>
struct KindOf<interpreted::BinaryStaticOverloadedFunctionExecutor>
    : KindRange<interpreted::FunctionExecutor, interpreted::ExecutorKind,
                interpreted::ExecutorKind::BinaryStaticOverloadedFunction,
                interpreted::ExecutorKind::BinaryStaticOverloadedFunction> {};
template <>
struct KindOf<interpreted::BinaryOpExecutor>
    : KindRange<interpreted::FunctionExecutor, interpreted::ExecutorKind, interpreted::ExecutorKind::BinaryOp,
                interpreted::ExecutorKind::BinaryOp> {};
template <>
struct KindOf<interpreted::UnaryOpExecutor>
    : KindRange<interpreted::FunctionExecutor, interpreted::ExecutorKind, interpreted::ExecutorKind::UnaryOp,
                interpreted::ExecutorKind::UnaryOp> {};
template <>
struct GroupOf<interpreted::OverloadedStaticExecutor<2, interpreted::BinaryExecutor>>
    : KindRange<interpreted::FunctionExecutor, interpreted::ExecutorKind,
                interpreted::ExecutorKind::BinaryStaticOverloadedFunction, interpreted::ExecutorKind::BinaryOp,
                true> {};

}  // namespace corvane::core
