/*
 * Checks that the FunctionClass tag a function value carries agrees with its C++ class, once at
 * compile time and once on live objects. The list in FunctionClasses.def is included repeatedly,
 * and each time the current definition of CORVANE_FUNCTION decides what an entry becomes: a type
 * in a list, a static assertion or a runtime comparison. The test at the end builds functions of
 * listed and unlisted classes next to the tag expected of each. It then holds core::isa and
 * core::dynCast to the answers of dynamic_cast, which serves as the reference.
 */
#include "model/values/FunctionClass.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseTernaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "core/functions/EmptyFunctionValue.h"
#include "core/functions/InterceptedFunctionValues.h"
#include "interpreted/transform/NativeBindingFunctionValue.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "runtime/core/functions/BuiltInShapes.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"
#include "runtime/core/operator/equality/EqualityOperators.h"
#include "runtime/core/operator/math/CollectionOperators.h"
#include "runtime/core/operator/math/NumberOperators.h"
#include "runtime/core/operator/relational/RelationalOperators.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"
#include "support/KindListChecks.h"

namespace corvane::model {
namespace {

// Every entry of the list against the classes.
#define CORVANE_FUNCTION(NS, C) NS::C,
using Listed = testing::KindList<FunctionValue,
#include "model/values/FunctionClasses.def"
                                 runtime::OverloadedFunctionValue>;

// The macro gets a new body here with no #undef in between, which compiles only because the list
// file undefines its macros at its end. Keep that property when editing the list, or each further
// inclusion becomes a conflicting redefinition.
#define CORVANE_FUNCTION(NS, C) static_assert(Listed::kindSound<NS::C>(), #C " is listed as a function class");
// FIRST and LAST are ignored: the group is checked from the derivation of the listed classes, so a
// class placed outside its base's range in the list fails the build. The other inclusions leave
// this macro undefined, so the list has to bring its own default for it.
#define CORVANE_FUNCTION_GROUP(NS, C, FIRST, LAST) \
  static_assert(Listed::groupSound<NS::C>(), #C " covers exactly the listed function classes derived from it");
#include "model/values/FunctionClasses.def"

// Classes of the shapes outside the list: they take their shape's class.
class UnlistedEmpty final : public runtime::UnlocatedBuiltIn<core::EmptyFunctionValue> {
 public:
  // The test asks only for class, kind and label and makes no call, so the null result is not
  // looked at.
  ValueRef doExecute(EvaluationContext&) const override { return nullptr; }
};

// Serves twice in the test: directly as a row of the table, and as the function inside an
// intercepting wrapper, where the wrapper must report the same shape.
class UnlistedUnary final : public runtime::UnlocatedBuiltIn<core::BaseUnaryFunctionValue> {
 public:
  TypeRef R() const override { return RuntimeTypes::ref(TypeKind::Any); }
  ValueRef doExecute(const ValueRef&, EvaluationContext&) const override { return nullptr; }
};

// Also acts as the interceptor handed to interceptedFunctionValue, besides having a row of its
// own.
class UnlistedBinary final : public runtime::UnlocatedBuiltIn<core::BaseBinaryFunctionValue> {
 public:
  TypeRef L() const override { return RuntimeTypes::ref(TypeKind::Any); }
  TypeRef R() const override { return RuntimeTypes::ref(TypeKind::Any); }
  ValueRef doExecute(const ValueRef&, const ValueRef&, EvaluationContext&) const override { return nullptr; }
};

// No listed class matches this one, so its expected tag is that of the nearest listed base,
// BaseTernaryFunctionValue.
class UnlistedTernary final : public runtime::UnlocatedBuiltIn<core::BaseTernaryFunctionValue> {
 public:
  TypeRef First() const override { return RuntimeTypes::ref(TypeKind::Any); }
  TypeRef Second() const override { return RuntimeTypes::ref(TypeKind::Any); }
  TypeRef Third() const override { return RuntimeTypes::ref(TypeKind::Any); }
  ValueRef doExecute(const ValueRef&, const ValueRef&, const ValueRef&, EvaluationContext&) const override {
    return nullptr;
  }
};

TEST(FunctionClassTest, EachFunctionCarriesItsClassAndTestsAnswerAsTheClassesDo) {
  // Shared by three rows: on its own, as the only overload of the set, and inside the native
  // binding. The last two must report their own class and not that of the function they hold.
  const FunctionValueRef equality = makeRef<const runtime::EqOperator>(nullptr);
  const FunctionValueRef unary = makeRef<const UnlistedUnary>();
  const FunctionValueRef set = runtime::OverloadedFunctionValue::createValue({equality}, "set", nullptr);
  const FunctionValueRef interceptor = makeRef<const UnlistedBinary>();
  // Pairs a function with its expected tag. A listed class expects its own name, as
  // NumberMinusOperator does; an unlisted one expects its shape, so UnlistedUnary gives
  // BaseUnaryFunctionValue. A new listed operator is best covered by a row here as well, since the
  // static assertions do not look at the tag of a live object.
  const struct {
    FunctionValueRef function;
    FunctionClass tag;
  } cases[] = {
      {makeRef<const UnlistedEmpty>(), FunctionClass::EmptyFunctionValue},
      {unary, FunctionClass::BaseUnaryFunctionValue},
      {makeRef<const runtime::NumberMinusOperator>(nullptr), FunctionClass::NumberMinusOperator},
      {interceptor, FunctionClass::BaseBinaryFunctionValue},
      {equality, FunctionClass::EqOperator},
      {makeRef<const runtime::LessThanOperator>(nullptr), FunctionClass::LessThanOperator},
      {makeRef<const runtime::LessOrEqualThanOperator>(nullptr), FunctionClass::LessOrEqualThanOperator},
      {makeRef<const runtime::GreaterThanOperator>(nullptr), FunctionClass::GreaterThanOperator},
      {makeRef<const runtime::GreaterOrEqualThanOperator>(nullptr), FunctionClass::GreaterOrEqualThanOperator},
      {makeRef<const runtime::NumberAdditionOperator>(nullptr), FunctionClass::NumberAdditionOperator},
      {makeRef<const runtime::NumberSubtractionNumberOperator>(nullptr),
       FunctionClass::NumberSubtractionNumberOperator},
      {makeRef<const runtime::NumberMultiplicationOperator>(nullptr), FunctionClass::NumberMultiplicationOperator},
      {makeRef<const runtime::NumberDivisionOperator>(nullptr), FunctionClass::NumberDivisionOperator},
      {makeRef<const runtime::ObjectSubtractionStringOperator>(nullptr),
       FunctionClass::ObjectSubtractionStringOperator},
      {makeRef<const runtime::ObjectNameValueSelectorOperator>(nullptr, true),
       FunctionClass::ObjectNameValueSelectorOperator},
      {makeRef<const UnlistedTernary>(), FunctionClass::BaseTernaryFunctionValue},
      {set, FunctionClass::OverloadedFunctionValue},
      {makeRef<const interpreted::NativeBindingFunctionValue>(equality, "eq", nullptr),
       FunctionClass::NativeBindingFunctionValue},
      // A wrapper of a shape is of that shape; the wrapper of a set is of no listed class.
      {core::interceptedFunctionValue(unary, nullptr, nullptr, interceptor), FunctionClass::BaseUnaryFunctionValue},
      {core::interceptedFunctionValue(set, nullptr, nullptr, interceptor), FunctionClass::Other},
  };
  for (const auto& c : cases) {
    // Borrowed from the table, whose ref keeps the function alive for the whole iteration.
    const FunctionValue* f = c.function.get();
    EXPECT_EQ(f->functionClass(), c.tag) << f->label();
    // The value kind stays Other, and value-kind tests of a function answer as the classes do.
    EXPECT_EQ(f->valueKind(), ValueKind::Other);
    // A constant false is right here because no row holds a string; the two checks below take
    // their expected answer from dynamic_cast instead.
    EXPECT_FALSE(core::isa<StringValue>(f));
    EXPECT_EQ(core::isa<KeyValue>(f), dynamic_cast<const KeyValue*>(f) != nullptr);
    EXPECT_EQ(core::isa<ObjectSeqObjectValue>(f), dynamic_cast<const ObjectSeqObjectValue*>(f) != nullptr);
// Expands to one comparison per listed class for the current function, so the rows are tested
// against the whole list and not just against their own tag. Pointers are compared rather than
// booleans: a cast that succeeds must give the same address, and one that fails must give null on
// both sides.
#define CORVANE_FUNCTION(NS, C) EXPECT_EQ(core::dynCast<NS::C>(f), dynamic_cast<const NS::C*>(f)) << #C;
#include "model/values/FunctionClasses.def"
  }
}

}  // namespace
}  // namespace corvane::model
