#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/OnceValue.h"
#include "model/types/FunctionParamType.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "model/values/FunctionClass.h"

namespace corvane::model {

using Arguments = std::vector<ValueRef>;
class MemberSink;
class HeldValues;
class Number;

// What truthAnswer and writtenAnswer answer, for a cursor that asks them item after item: the
// guards those test at every call (the context, its listeners, room on the stacks) are asked once
// by ready, and hold for the calls made before the caller that asked returns.
class FramelessAnswers {
 public:
  // Whether truth answers (truthAnswer would) and whether written does (writtenAnswer would).
  virtual bool answersTruth() const noexcept = 0;
  virtual bool writesObject() const noexcept = 0;
  // Whether truth and written may be asked under ctx, on this thread, from this caller.
  virtual bool ready(EvaluationContext& ctx) const noexcept = 0;
  // What truthAnswer sets for a non-null argument; `whole`: the argument materializes to itself.
  virtual bool truth(const ValueRef& argument, bool whole, EvaluationContext& ctx) const = 0;
  // The `made` of writtenAnswer for a non-null argument.
  virtual ValueRef written(const ValueRef& argument, bool whole, MemberSink& sink, EvaluationContext& ctx) const = 0;
  // Whether fold answers: a body of two parameters that is their sum or difference (`total + item`).
  virtual bool foldsNumbers() const noexcept { return false; }
  // What the body answers over two number values of these numbers (first for the first parameter),
  // as its number alone, written to result (which may be either operand); for foldsNumbers.
  virtual void fold(const Number& first, const Number& second, Number& result) const {
    (void)first;
    (void)second;
    (void)result;
  }
  // The value the body makes of a number fold answered.
  virtual ValueRef foldedValue(const Number& number) const {
    (void)number;
    return nullptr;
  }
  // Whether the answers use the argument only as the receiver of selections by name (`$.name`),
  // so that a cursor may hand it over as Iterator::nextSelectedByName answers it.
  virtual bool selectsFromArgumentByName() const noexcept { return false; }

 protected:
  ~FramelessAnswers() = default;
};

// One parameter of a function: its name, the type an argument must have, the provider of the
// value of a missing argument (null: none) and whether the argument must be read fully first.
struct FunctionParameter {
  std::string name;
  TypeRef type;
  Ref<const ValueProvider> defaultValue;
  bool materialize = false;

  friend bool operator==(const FunctionParameter& a, const FunctionParameter& b) noexcept {
    return a.name == b.name && a.type == b.type && a.defaultValue == b.defaultValue && a.materialize == b.materialize;
  }
  std::size_t hashCode() const noexcept;
  std::string toString() const;
};

// A callable value: built-in functions and operators, script functions, overload sets. Its
// content is a callable bound to the context it was evaluated under. Function values of compiled
// scripts and built-ins are shared by every execution: the lazily built type and parameter lists
// are published by the first reader that builds them (racing readers may both build the same
// value; one is kept), and the default name is written under a lock shared by all function values.
// Nothing is held in place before that, so an unused function value (a compiled script holds one
// per selector and operator site) stays small.
class FunctionValue : public Value {
 public:
  const FunctionValue* asFunction() const noexcept final { return this; }

  // The class, for class tests (core::isa over FunctionClasses.def).
  FunctionClass functionClass() const noexcept { return class_; }
  // The tag core::isa reads of a function: its class. It hides the value kind's (Other for every
  // function), which valueKind answers still.
  std::uint8_t classTag() const noexcept { return static_cast<std::uint8_t>(class_); }
  // The member a listed class declares to stamp its class:
  //   [[no_unique_address]] FunctionClassStamp<FunctionClass::C> classStamp_{this};
  template <FunctionClass C>
  struct ClassStamp {
    explicit ClassStamp(FunctionValue* self) noexcept { self->class_ = C; }
  };

  // The cached runtime type; null until valueType first runs.
  TypeRef _type() const;

  virtual ValueRef call(EvaluationContext& ctx) const { return call(Arguments{}, ctx); }
  virtual ValueRef call(const Arguments& arguments, EvaluationContext& ctx) const = 0;
  virtual ValueRef call(const ValueRef& a, EvaluationContext& ctx) const { return call(Arguments{a}, ctx); }
  virtual ValueRef call(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const {
    return call(Arguments{a, b}, ctx);
  }
  virtual ValueRef call(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext& ctx) const {
    return call(Arguments{a, b, c}, ctx);
  }
  virtual ValueRef call(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                        EvaluationContext& ctx) const {
    return call(Arguments{a, b, c, d}, ctx);
  }
  virtual ValueRef callInline(EvaluationContext& ctx) const { return callInline(Arguments{}, ctx); }
  virtual ValueRef callInline(const Arguments& arguments, EvaluationContext& ctx) const = 0;
  virtual ValueRef callInline(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const {
    return callInline(Arguments{a, b}, ctx);
  }
  virtual ValueRef callInline(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext& ctx) const {
    return callInline(Arguments{a, b, c}, ctx);
  }

  // A name given after creation (the script compiler sets it on a bound native).
  std::optional<std::string> defaultName() const;
  void setDefaultName(std::optional<std::string> name) const;

  virtual bool dispatchCanBeCached() const { return true; }
  // The function whose own rules a call site asks about its choice: a binding of a built-in
  // answers with the built-in.
  virtual const FunctionValue& boundFunction() const { return *this; }
  // Whether a call can read the argument at that position (from 0). Where it cannot, a caller
  // that makes the argument only for the function (a callback's index) may pass any value.
  virtual bool readsArgument(std::size_t position) const {
    (void)position;
    return true;
  }
  // Whether a call under ctx has no effect but its answer or its failure, and equal arguments
  // give an equal answer or the same failure: a caller may then make fewer calls, or make them in
  // another order, and no script can tell. Unknown functions are not.
  virtual bool isPure(EvaluationContext& ctx) const {
    (void)ctx;
    return false;
  }
  // The 64-bit integer that a call over `argument` (and, for a second parameter, a value the body
  // never reads) would answer held in a plain number value, when the function can read it without
  // making that value or the call; false when it cannot tell, and the caller calls it. Only for a
  // pure function (isPure): a failure here is the one the call fails with.
  virtual bool wholeNumberAnswer(const ValueRef& argument, std::int64_t& result, EvaluationContext& ctx) const {
    (void)argument;
    (void)result;
    (void)ctx;
    return false;
  }
  // The text that a call over the holder's value at `position` (and, for a second parameter, a
  // value the body never reads) would answer in a plain string value, as the ASCII bytes the holder
  // keeps, when the function reads them without making that value, the argument or the call; false
  // when it cannot tell, and the caller calls it. Only for a pure function (isPure).
  virtual bool heldTextAnswer(const HeldValues& holder, std::uint32_t position, std::string_view& text,
                              EvaluationContext& ctx) const {
    (void)holder;
    (void)position;
    (void)text;
    (void)ctx;
    return false;
  }
  // Whether a call over `argument` (and null for a second parameter that the function never
  // reads) answers a value that is true as a filter reads it (a Boolean's flag, else the value
  // converted to Boolean), set in `result`, when the function can tell without the call; false
  // when it cannot, before anything ran, and the caller calls it. A failure is the call's.
  virtual bool truthAnswer(const ValueRef& argument, bool& result, EvaluationContext& ctx) const {
    (void)argument;
    (void)result;
    (void)ctx;
    return false;
  }
  // For a caller that writes the answer of a call over `argument` (and a value the function never
  // reads for a second parameter) and lets it go: where the function makes that answer as an
  // object it can build in place, the members go to `sink` and `made` is left null when the sink
  // wrote them, else `made` is the object the call answers; false when it cannot, before anything
  // ran, and the caller calls it. A failure is the call's.
  virtual bool writtenAnswer(const ValueRef& argument, MemberSink& sink, ValueRef& made, EvaluationContext& ctx) const {
    (void)argument;
    (void)sink;
    (void)made;
    (void)ctx;
    return false;
  }
  // The same answers without their per-call guards (FramelessAnswers), kept by the function; null
  // when it has none.
  virtual const FramelessAnswers* framelessAnswers() const noexcept { return nullptr; }
  // The parameters as introspection sees them; built once.
  virtual const std::vector<FunctionParamType>& functionParamTypes() const;
  virtual bool isOverloaded() const { return false; }
  // The name, or "AnonymousFunction".
  virtual std::string label() const;
  virtual std::int32_t maxParams() const = 0;
  virtual std::int32_t minParams() const = 0;
  // The declared name; built-ins have none.
  virtual std::optional<std::string> name() const { return std::nullopt; }
  virtual std::vector<FunctionValueRef> overloads() const { return {}; }
  // The types of the parameters, in order; built once.
  virtual const std::vector<TypeRef>& parameterTypes() const;
  virtual const std::vector<FunctionParameter>& parameters() const = 0;
  virtual bool paramsTypesRequiresMaterialize() const { return false; }
  // The declared result type; null when the kind knows none.
  virtual TypeRef returnType(EvaluationContext& ctx) const;

  // A new callable on every call, bound to ctx.
  Content evaluate(EvaluationContext& ctx) const override;
  // The function type of the parameters and return type, built once.
  TypeRef valueType(EvaluationContext& ctx) const override;
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

  FunctionValueRef selfFunction() const noexcept { return FunctionValueRef(this); }

 private:
  // The class, then the name and the lists built on first use.
  FunctionClass class_ = FunctionClass::Other;
  mutable std::unique_ptr<const std::string> defaultName_;
  core::PublishedOnce<TypeRef> type_;
  core::PublishedOnce<std::vector<TypeRef>> parameterTypes_;
  core::PublishedOnce<std::vector<FunctionParamType>> functionParamTypes_;
};

template <FunctionClass C>
using FunctionClassStamp = FunctionValue::ClassStamp<C>;

// The call path of built-in and script functions: a short argument list is completed from the
// parameters' default values, then the body runs with exactly maxParams arguments.
class BaseFunctionValue : public FunctionValue {
 public:
  using FunctionValue::call;
  using FunctionValue::callInline;
  ValueRef call(const Arguments& arguments, EvaluationContext& ctx) const override;
  ValueRef callInline(const Arguments& arguments, EvaluationContext& ctx) const override;
  virtual ValueRef doCall(const Arguments& arguments, EvaluationContext& ctx) const = 0;
  virtual ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const = 0;
};

// The argument completion of function calls.
class FunctionValues {
 public:
  // The arguments themselves when there are as many as parameters; else completed from the head
  // when the first parameter has a default, from the tail otherwise. A missing argument without
  // default raises NotEnoughArgumentsException at the function; arguments passed to a function
  // without parameters raise TooManyArgumentsException.
  static Arguments expandArguments(const Arguments& arguments, const FunctionValue& function, EvaluationContext& ctx);
  // The arguments first (surplus ones dropped), then the defaults of the remaining parameters.
  static Arguments expandArgsFromTail(const std::vector<FunctionParameter>& parameters, const Arguments& arguments,
                                      const FunctionValue& function, EvaluationContext& ctx);
  // The defaults of the first missing parameters, then all the arguments.
  static Arguments expandArgsFromHead(const std::vector<FunctionParameter>& parameters, const Arguments& arguments,
                                      const FunctionValue& function, EvaluationContext& ctx);
};

// The function a coercion to Function answered. The coercion answers one or throws itself: a value
// that is none is the coercer's fault, thrown as std::bad_cast.
inline const FunctionValue& coercedFunction(const Value& coerced) {
  if (const FunctionValue* function = coerced.asFunction()) return *function;
  throw std::bad_cast();
}

}  // namespace corvane::model
