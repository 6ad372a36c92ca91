#pragma once

// The executors of operator occurrences: an overloaded static executor over the operator's own
// overloads, fixed when the script is compiled (the order is the selection order), named by the
// operator's display name in mismatch errors ("You called the function '+' ..."). A failure of
// the chosen overload passes unchanged: operators add no script stack entry and record no call
// site. The constant-type flags say which operands never change their runtime type.

#include <atomic>
#include <cstdint>

#include "interpreted/node/executors/OverloadedStaticExecutors.h"
#include "model/values/NumberValue.h"
#include "runtime/core/operator/OperatorTables.h"
#include "runtime/core/operator/equality/EqualityOperators.h"
#include "runtime/core/operator/math/NumberOperators.h"
#include "runtime/core/operator/relational/RelationalOperators.h"

namespace corvane::interpreted {

class BinaryOpExecutor final : public BinaryOverloadedStaticExecutor {
 public:
  // Every overload takes two parameters (std::invalid_argument otherwise).
  BinaryOpExecutor(std::vector<model::FunctionValueRef> overloads, std::string name, parser::CorvLocationRef location,
                   bool firstArgConstantType, bool secondArgConstantType)
      : OverloadedStaticExecutor(std::move(overloads), std::move(name), {firstArgConstantType, secondArgConstantType},
                                 std::move(location)) {
    readFirst();
  }
  // A site's overloads as the operator table gives them, the others made on the first search.
  BinaryOpExecutor(runtime::SiteOverloads overloads, std::string name, parser::CorvLocationRef location,
                   bool firstArgConstantType, bool secondArgConstantType)
      : OverloadedStaticExecutor(std::move(overloads), std::move(name), {firstArgConstantType, secondArgConstantType},
                                 std::move(location)) {
    readFirst();
  }
  // The same at a syntax node's place (OperatorTables::binarySite: the first overload made on need).
  BinaryOpExecutor(runtime::SiteOverloads overloads, std::string_view name, const parser::CorvLocationCapable& place,
                   bool firstArgConstantType, bool secondArgConstantType)
      : OverloadedStaticExecutor(std::move(overloads), name, {firstArgConstantType, secondArgConstantType}, place) {
    readFirst();
  }
  model::ValueRef executeBinary(const model::ValueRef& first, const model::ValueRef& second,
                                ExecutionContext& ctx) const override {
    if (const model::FunctionValue* chosen = firstByClass({&first, &second})) return chosen->call(first, second, ctx);
    return dispatch({&first, &second}, ctx);
  }
  const std::vector<model::FunctionValueRef>& overloads() const { return operatorOverloads(); }
  using OverloadedStaticExecutor::firstOverload;
  using OverloadedStaticExecutor::operatorClasses;
  // The overload executeBinary calls on these operands without a search; null where it would search.
  const model::FunctionValue* choiceWithoutSearch(const model::ValueRef& first, const model::ValueRef& second,
                                                  ExecutionContext& ctx) const {
    return OverloadedStaticExecutor::choiceWithoutSearch({&first, &second}, ctx);
  }
  // The overloads as one function value (no filters, cacheable).
  const Ref<const runtime::OverloadedFunctionValue>& target() const { return operatorTarget(); }
  // An instance of the first overload's class when it is a comparison (taking any operands, so
  // every search's choice), for the truth of two numbers (numberTruth), which its place does not change.
  const runtime::BaseRelationalOperator* comparison() const noexcept { return comparison_; }
  // Whether the first overload is the equality, which takes any operands (so every search's choice).
  bool equality() const noexcept {
    if (!firstDecidesByClass() || !firstClass()) return false;
    return core::isa<runtime::EqOperator>(firstClass());
  }
  // Records the first overload as the choice, as executeBinary does when it calls it.
  void noteEqualityChosen() const { noteFirstChosen(); }
  // Whether the first overload is the plain number sum or difference.
  bool addsIntegers() const noexcept { return integerStep_.adds; }
  // The sum or difference of two number values held as 64-bit integers, when the first overload is
  // the number one and the result fits: the value that overload makes (the same number, located at
  // the operator), without the call. Null otherwise, for executeBinary to answer.
  model::ValueRef integerResult(const model::Value& first, const model::Value& second) const {
    std::int64_t result;
    if (!integerOf(first, second, result)) return nullptr;
    noteFirstChosen();
    return model::NumberValue::located(model::Number(result), firstOperator().resultLocation());
  }
  // Whether the first overload is the number sum, difference, product or quotient.
  bool computesNumbers() const noexcept { return arithmetic_.computes; }
  // The value the first overload makes for two number values when it is the number sum,
  // difference, product or quotient: the same number (through the overload's own operation, so
  // its failures too), located at the operator, without the call. A product under a replaced math
  // service and operands of other kinds answer null, for executeBinary to answer.
  model::ValueRef numberResult(const model::Value& first, const model::Value& second, ExecutionContext& ctx) const;
  // numberResult's number alone, in `result`: false where numberResult answers null.
  bool numberOf(const model::Value& first, const model::Value& second, model::Number& result,
                ExecutionContext& ctx) const;
  // Whether the first overload is the number sum or difference, whose numberOf never fails.
  bool sumsNumbers() const noexcept {
    return arithmetic_.computes &&
           (arithmetic_.operation == Operation::Sum || arithmetic_.operation == Operation::Difference);
  }
  // numberOf over the numbers of two number values, for sumsNumbers.
  void sumOf(const model::Number& a, const model::Number& b, model::Number& result) const;
  // The value numberResult makes of the number numberOf found.
  model::ValueRef numberValue(model::Number number) const {
    return model::NumberValue::located(std::move(number), firstOperator().resultLocation());
  }
  // integerResult's number alone: false where integerResult answers null.
  bool integerOf(const model::Value& first, const model::Value& second, std::int64_t& result) const noexcept {
    if (!integerStep_.adds || first.valueKind() != model::ValueKind::NumberValue ||
        second.valueKind() != model::ValueKind::NumberValue) {
      return false;
    }
    const model::Number& a = static_cast<const model::NumberValue&>(first).number();
    const model::Number& b = static_cast<const model::NumberValue&>(second).number();
    if (!a.isLong() || !b.isLong()) return false;
    return !(integerStep_.subtracts ? __builtin_sub_overflow(a.longValue(), b.longValue(), &result)
                                    : __builtin_add_overflow(a.longValue(), b.longValue(), &result));
  }
  // Stores the value integerResult makes for `result` (found by integerOf) into `holder`. When the
  // holder's handle is the only one to a value of a 64-bit integer that this operator made (so made
  // with makeRef, in no block), that value takes the new number in place of a fresh value: the same
  // number, place and no schema, and nothing else can see the change.
  void storeIntegerResult(model::ValueRef& holder, std::int64_t result) const {
    noteFirstChosen();
    if (const model::Value* old = holder.get(); old != nullptr && old->valueKind() == model::ValueKind::NumberValue) {
      const auto& number = static_cast<const model::NumberValue&>(*old);
      if (number.number().isLong() && number.delegate().asks(firstOperator()) && !number.isImmortal() &&
          number.refCount() == 1) {
        // After the last uses of the handles let go on other threads.
        std::atomic_thread_fence(std::memory_order_acquire);
        number.holdLong(result);
        return;
      }
    }
    storeFreshInteger(holder, result);
  }

 private:
  // What the first overload's class is, read from an instance of it.
  struct IntegerStep {
    bool adds = false;
    bool subtracts = false;
  };
  enum class Operation : std::uint8_t { Sum, Difference, Product, Quotient };
  struct Arithmetic {
    bool computes = false;
    Operation operation = Operation::Sum;
  };
  // The first overload (made at the site on the first need) as the number operator it is, where
  // integerStep_ or arithmetic_ says it is one.
  const runtime::BinaryOperator& firstOperator() const {
    return static_cast<const runtime::BinaryOperator&>(*firstOverload());
  }
  // The overload as a comparison (a range test of its class tag); null for any other.
  static const runtime::BaseRelationalOperator* comparisonOf(const model::FunctionValue& overload) noexcept {
    return core::dynCast<runtime::BaseRelationalOperator>(&overload);
  }
  static IntegerStep integerStepOf(const model::FunctionValue* first);
  static Arithmetic arithmeticOf(const model::FunctionValue* first);
  void readFirst() {
    comparison_ = firstClass() ? comparisonOf(*firstClass()) : nullptr;
    if (firstDecidesByClass()) {
      integerStep_ = integerStepOf(firstClass());
      arithmetic_ = arithmeticOf(firstClass());
    }
  }
  // storeIntegerResult's fresh value.
  [[gnu::noinline]] void storeFreshInteger(model::ValueRef& holder, std::int64_t result) const {
    holder = model::NumberValue::located(model::Number(result), firstOperator().resultLocation());
  }

  const runtime::BaseRelationalOperator* comparison_ = nullptr;
  IntegerStep integerStep_;
  Arithmetic arithmetic_;
  [[no_unique_address]] KindStamp<ExecutorKind::BinaryOp> kindStamp_{this};
};

class UnaryOpExecutor final : public UnaryOverloadedStaticExecutor {
 public:
  // Every overload takes one parameter (std::invalid_argument otherwise).
  UnaryOpExecutor(std::vector<model::FunctionValueRef> overloads, std::string name, parser::CorvLocationRef location,
                  bool firstArgConstantType)
      : OverloadedStaticExecutor(std::move(overloads), std::move(name), {firstArgConstantType}, std::move(location)),
        negates_(firstDecidesByClass() && firstOverload() &&
                 core::isa<runtime::NumberMinusOperator>(firstOverload())) {}
  // A site's overloads as the operator table gives them, the others made on the first search.
  UnaryOpExecutor(runtime::SiteOverloads overloads, std::string name, parser::CorvLocationRef location,
                  bool firstArgConstantType)
      : OverloadedStaticExecutor(std::move(overloads), std::move(name), {firstArgConstantType}, std::move(location)),
        negates_(firstDecidesByClass() && firstClass() && core::isa<runtime::NumberMinusOperator>(firstClass())) {}
  // The same at a syntax node's place (OperatorTables::unarySite: the first overload made on need).
  UnaryOpExecutor(runtime::SiteOverloads overloads, std::string_view name, const parser::CorvLocationCapable& place,
                  bool firstArgConstantType)
      : OverloadedStaticExecutor(std::move(overloads), name, {firstArgConstantType}, place),
        negates_(firstDecidesByClass() && firstClass() && core::isa<runtime::NumberMinusOperator>(firstClass())) {}
  model::ValueRef executeUnary(const model::ValueRef& value, ExecutionContext& ctx) const override {
    if (const model::FunctionValue* chosen = firstByClass({&value})) return chosen->call(value, ctx);
    return dispatch({&value}, ctx);
  }
  const std::vector<model::FunctionValueRef>& overloads() const { return operatorOverloads(); }
  using OverloadedStaticExecutor::operatorClasses;
  const Ref<const runtime::OverloadedFunctionValue>& target() const { return operatorTarget(); }
  // Whether the first overload is the number minus.
  bool negatesNumbers() const noexcept { return negates_; }
  // The negation of a number value held as a 64-bit integer, when the first overload is the number
  // minus and the result fits: the number executeUnary's value would hold. False otherwise.
  bool negatedInteger(const model::Value& value, std::int64_t& result) const noexcept {
    if (!negates_ || value.valueKind() != model::ValueKind::NumberValue) return false;
    const model::Number& number = static_cast<const model::NumberValue&>(value).number();
    if (!number.isLong() || number.longValue() == INT64_MIN) return false;
    result = -number.longValue();
    return true;
  }

 private:
  bool negates_;
  [[no_unique_address]] KindStamp<ExecutorKind::UnaryOp> kindStamp_{this};
};

}  // namespace corvane::interpreted
