/*
 * Checks how function values of zero to five parameters describe their parameters, fill missing
 * arguments from defaults and route a call to a body. Small function classes override the type,
 * name, default and body hooks, and their bodies leave a trace in a mutable member that the tests
 * compare after a series of calls. Traces accumulate, so an expected count or string depends on
 * the calls made before it. Later tests race threads on the first request for the parameter
 * records, and check that secured functions run their body only when the context grants the
 * privilege.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/exception/FunctionCallExceptions.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseQuaternaryFunctionValue.h"
#include "core/functions/BaseTernaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "core/functions/EmptyFunctionValue.h"
#include "core/functions/QuinaryFunctionValue.h"
#include "model/structure/ArraySeq.h"
#include "model/values/StringValue.h"
#include "support/ValueFixtures.h"

namespace corvane::core {
namespace {

using model::RuntimeTypes;
using model::TypeKind;

std::string text(const ValueRef& value) { return value->toString(); }

// joinBy(separator = ", ", items): the items' texts joined by the separator; its only default is
// on the left, so a one-argument call is completed from the head.
class JoinByFunctionValue final : public BaseBinaryFunctionValue {
 public:
  TypeRef L() const override { return RuntimeTypes::ref(TypeKind::String); }
  TypeRef R() const override { return RuntimeTypes::ref(TypeKind::Array); }
  DefaultValue leftDefaultValue() const override {
    return model::ValueProvider::constant(model::StringValue::fromUtf8(", "));
  }
  std::string leftParamName() const override { return "separator"; }
  std::string rightParamName() const override { return "items"; }
  ValueRef doExecute(const ValueRef& separator, const ValueRef& items, EvaluationContext& ctx) const override {
    ++executions;
    std::u16string joined;
    const std::u16string glue = separator->evaluate(ctx).as<model::TextRef>()->text();
    model::ValueIteratorRef it = items->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
    // The flag turns false after the first pass, so the glue goes only between items: a, b, c with
    // "-" gives "a-b-c", a single item gets no glue and an empty array gives an empty text.
    for (bool first = true; it->hasNext(); first = false) {
      if (!first) joined += glue;
      joined += it->next()->evaluate(ctx).as<model::TextRef>()->text();
    }
    return model::StringValue::apply(std::move(joined));
  }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }

  mutable int executions = 0;
};

class FunctionShapesTest : public testing::ValueTest {};

TEST_F(FunctionShapesTest, TwoParameterBuiltInWithALeftDefault) {
  const auto join = makeRef<const JoinByFunctionValue>();
  ASSERT_EQ(join->parameters().size(), 2u);
  EXPECT_EQ(join->parameters()[0].name, "separator");
  EXPECT_NE(join->parameters()[0].defaultValue, nullptr);
  EXPECT_EQ(join->parameters()[1].name, "items");
  EXPECT_EQ(join->parameters()[1].defaultValue, nullptr);
  EXPECT_EQ(join->minParams(), 1);
  EXPECT_EQ(join->maxParams(), 2);
  EXPECT_EQ(join->parameterTypes(), (std::vector<TypeRef>{join->L(), join->R()}));
  // Compares addresses, not contents: a second request must return the same vector, not a rebuilt
  // copy.
  EXPECT_EQ(&join->parameterTypes(), &join->parameterTypes());

  const ValueRef items = array({str("a"), str("b"), str("c")});
  // One argument: the default fills the leading parameter.
  EXPECT_EQ(text(join->call(Arguments{items}, ctx())), "a, b, c");
  // This class overrides only doExecute, so the inline form has to end in that same body and count
  // as an execution.
  EXPECT_EQ(text(join->callInline(Arguments{items}, ctx())), "a, b, c");
  // Both given, through the array and the direct form; values beyond two are ignored by doCall.
  EXPECT_EQ(text(join->call(Arguments{str("-"), items}, ctx())), "a-b-c");
  EXPECT_EQ(text(join->call(str("+"), items, ctx())), "a+b+c");
  EXPECT_EQ(text(join->doCall(Arguments{str("/"), items, str("ignored")}, ctx())), "a/b/c");
  // The five runs are the one-argument call and callInline, the two-argument call, the direct call
  // and doCall. The refusals below must leave this number unchanged.
  EXPECT_EQ(join->executions, 5);
  // No argument at all: the required right parameter is missing.
  try {
    // The default covers only the separator, so zero arguments stays below the minimum of one. The
    // failure line is reached only if the call does not throw.
    join->call(Arguments{}, ctx());
    ADD_FAILURE();
  } catch (const NotEnoughArgumentsException& e) {
    EXPECT_EQ(e.message(), "Not enough arguments (0) for function with parameters (separator, items).");
  }
  // An array shorter than the shape reaching doCall directly is refused, never read past its end.
  EXPECT_THROW(join->doCall(Arguments{items}, ctx()), NotEnoughArgumentsException);
  EXPECT_EQ(join->executions, 5);
}

// Records which body ran and with what.
template <class Shape>
class Recording : public Shape {
 public:
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  // Collects one letter per body run, x for the normal body and i for the inline one, so both the
  // number and the order of runs can be compared.
  mutable std::string ran;
};

class Nothing final : public Recording<EmptyFunctionValue> {
 public:
  // The comma operator binds weakest, so the letter is appended first and the value on its right
  // is what gets returned. Other bodies below use the same form.
  ValueRef doExecute(EvaluationContext&) const override { return ran += "x", model::StringValue::fromUtf8("none"); }
  ValueRef doExecuteInline(EvaluationContext&) const override {
    return ran += "i", model::StringValue::fromUtf8("none");
  }
};

class Upper final : public Recording<BaseUnaryFunctionValue> {
 public:
  TypeRef R() const override { return RuntimeTypes::ref(TypeKind::String); }
  ValueRef doExecute(const ValueRef& v, EvaluationContext&) const override { return ran += "x", v; }
};

// Only the last parameter has a default, so two or three arguments are accepted. Returning the
// first argument shows that completion at the tail leaves the given values in their leading
// places.
class Three final : public Recording<BaseTernaryFunctionValue> {
 public:
  TypeRef First() const override { return RuntimeTypes::ref(TypeKind::String); }
  TypeRef Second() const override { return RuntimeTypes::ref(TypeKind::Number); }
  TypeRef Third() const override { return RuntimeTypes::ref(TypeKind::Object); }
  DefaultValue thirdDefaultValue() const override {
    return model::ValueProvider::constant(model::ObjectValues::empty());
  }
  ValueRef doExecute(const ValueRef& a, const ValueRef&, const ValueRef&, EvaluationContext&) const override {
    return ran += "x", a;
  }
  ValueRef doExecuteInline(const ValueRef& a, const ValueRef&, const ValueRef&, EvaluationContext&) const override {
    return ran += "i", a;
  }
};

// The default sits on the first parameter, so three given values must move one place to the right.
// Returning the last argument makes this visible: b, c, d has to arrive as null, b, c, d and
// answer "d".
class Four final : public Recording<BaseQuaternaryFunctionValue> {
 public:
  TypeRef First() const override { return RuntimeTypes::ref(TypeKind::Any); }
  TypeRef Second() const override { return First(); }
  TypeRef Third() const override { return First(); }
  TypeRef Forth() const override { return First(); }
  DefaultValue firstDefaultValue() const override {
    return model::ValueProvider::constant(model::NullValue::instance());
  }
  ValueRef doExecute(const ValueRef&, const ValueRef&, const ValueRef&, const ValueRef& d,
                     EvaluationContext&) const override {
    return ran += "x", d;
  }
};

// Five String parameters named a to e.
template <class Shape>
class FiveTexts : public Recording<Shape> {
 public:
  TypeRef First() const override { return RuntimeTypes::ref(TypeKind::String); }
  TypeRef Second() const override { return First(); }
  TypeRef Third() const override { return First(); }
  TypeRef Forth() const override { return First(); }
  TypeRef Fifth() const override { return First(); }
  std::string firstParamName() const override { return "a"; }
  std::string secondParamName() const override { return "b"; }
  std::string thirdParamName() const override { return "c"; }
  std::string forthParamName() const override { return "d"; }
  std::string fifthParamName() const override { return "e"; }
};

class Five final : public FiveTexts<QuinaryFunctionValue> {
 public:
  DefaultValue fifthDefaultValue() const override {
    return model::ValueProvider::constant(model::NullValue::instance());
  }
  ValueRef doExecute(const ValueRef&, const ValueRef&, const ValueRef&, const ValueRef&, const ValueRef& e,
                     EvaluationContext&) const override {
    return ran += "x", e;
  }
};

std::string names(const model::FunctionValue& f) {
  std::string out;
  for (const FunctionParameter& p : f.parameters()) out += (out.empty() ? "" : ",") + p.name;
  return out;
}

TEST_F(FunctionShapesTest, EachArityNamesCountsAndRoutesItsParameters) {
  const auto nothing = makeRef<const Nothing>();
  const auto upper = makeRef<const Upper>();
  const auto three = makeRef<const Three>();
  const auto four = makeRef<const Four>();
  const auto five = makeRef<const Five>();
  struct Case {
    const model::FunctionValue* function;
    const char* names;
    std::int32_t minParams, maxParams;
  };
  // The minimum is the parameter count less the defaults: three has one default among three
  // parameters, hence 2 and 3; five has one among five, hence 4 and 5.
  const Case cases[] = {{nothing.get(), "", 0, 0},
                        {upper.get(), "rhs", 1, 1},
                        {three.get(), "first,second,third", 2, 3},
                        {four.get(), "first,second,third,forth", 3, 4},
                        {five.get(), "a,b,c,d,e", 4, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(names(*c.function), c.names);
    EXPECT_EQ(c.function->minParams(), c.minParams) << c.names;
    EXPECT_EQ(c.function->maxParams(), c.maxParams) << c.names;
    EXPECT_EQ(c.function->parameterTypes().size(), c.function->parameters().size());
  }

  // No parameters: array values are not passed on, inline reaches the inline body.
  nothing->doCall(Arguments{str("ignored")}, ctx());
  nothing->call(ctx());
  nothing->callInline(ctx());
  nothing->doCallInline(Arguments{}, ctx());
  // doCall and call each added an x, callInline and doCallInline an i. The next line shows how the
  // forms differ: call refuses a surplus argument, while doCall above accepted one.
  EXPECT_EQ(nothing->ran, "xxii");
  EXPECT_THROW(nothing->call(Arguments{str("x")}, ctx()), TooManyArgumentsException);

  EXPECT_EQ(text(upper->call(str("u"), ctx())), "u");
  EXPECT_EQ(text(upper->callInline(Arguments{str("v")}, ctx())), "v");
  // A trailing default completes three's arguments; the inline forms reach the inline body.
  EXPECT_EQ(text(three->call(Arguments{str("t"), num(1)}, ctx())), "t");
  EXPECT_EQ(text(three->callInline(str("t"), num(1), null(), ctx())), "t");
  EXPECT_EQ(three->ran, "xi");
  // A leading default completes four's arguments from the head.
  EXPECT_EQ(text(four->call(Arguments{str("b"), str("c"), str("d")}, ctx())), "d");
  EXPECT_EQ(text(four->call(str("a"), str("b"), str("c"), str("d"), ctx())), "d");
  // Five has no inline body.
  EXPECT_EQ(five->callInline(Arguments{str("a"), str("b"), str("c"), str("d")}, ctx())->toString(), "null");
  // The single x shows that callInline fell back to doExecute; the "null" above is the default of
  // the fifth parameter, which that body returns.
  EXPECT_EQ(five->ran, "x");
}

// Counts the builds of its parameter records.
class Counted final : public Recording<BaseBinaryFunctionValue> {
 public:
  TypeRef L() const override { return RuntimeTypes::ref(TypeKind::String); }
  TypeRef R() const override { return L(); }
  // Runs while the parameter records are built, which makes it the place to count builds. The
  // yield after the count gives other threads a chance to enter the same build, so a missing guard
  // is more likely to show up as a second count.
  FunctionParameter leftParam() const override {
    builds.fetch_add(1);
    std::this_thread::yield();
    return BaseBinaryFunctionValue::leftParam();
  }
  ValueRef doExecute(const ValueRef& l, const ValueRef&, EvaluationContext&) const override { return l; }
  mutable std::atomic<int> builds{0};
};

TEST_F(FunctionShapesTest, ConcurrentFirstRequestsBuildTheParametersOnce) {
  // Only the first request on a function can race to build, so each round makes a fresh one;
  // twenty rounds give more chances for an unlucky interleaving.
  for (int round = 0; round < 20; ++round) {
    const auto fresh = makeRef<const Counted>();
    std::atomic<bool> go{false};
    // Sized before the threads start, so each thread writes its own element and nothing
    // reallocates; no lock is needed.
    std::vector<const std::vector<FunctionParameter>*> seen(8);
    std::vector<std::int32_t> counts(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      // The index is captured by value because the loop changes it while threads start; the rest
      // is captured by reference and stays alive until the joins below.
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        seen[t] = &fresh->parameters();
        counts[t] = fresh->minParams();
      });
    }
    // Opens the gate on which the threads spin, so that those started early do not finish the
    // build before the others exist.
    go = true;
    // Joining also makes the writes of each thread visible here, so seen and counts may be read
    // only after this loop.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(fresh->builds.load(), 1);
    for (int t = 0; t < 8; ++t) {
      EXPECT_EQ(seen[t], seen[0]);
      EXPECT_EQ(counts[t], 2);
    }
  }
}

// Grants nothing to this execution.
class LockedDown final : public Recording<SecureEmptyFunctionValue> {
 public:
  explicit LockedDown(parser::LocationRef where) : where_(std::move(where)) {}
  parser::LocationRef location() const override { return where_; }
  const model::CorvRuntimePrivilege& requiredPrivilege() const override {
    return model::CorvRuntimePrivilege::Environment();
  }
  // The secured shapes use this hook in place of doExecute. It runs after the required privilege
  // has been checked, so a refused call leaves ran unchanged.
  ValueRef onSecureExecution(EvaluationContext&) const override {
    return ran += "x", model::StringValue::fromUtf8("env");
  }

 private:
  parser::LocationRef where_;
};

class SecureFive final : public FiveTexts<SecureQuinaryFunctionValue> {
 public:
  const model::CorvRuntimePrivilege& requiredPrivilege() const override {
    return model::CorvRuntimePrivilege::Execution();
  }
  ValueRef onSecureExecution(const ValueRef& a, const ValueRef&, const ValueRef&, const ValueRef&, const ValueRef&,
                             EvaluationContext&) const override {
    return ran += "x", a;
  }
};

TEST_F(FunctionShapesTest, SecuredBuiltInsRunOnlyWhenTheirPrivilegeIsGranted) {
  const auto env = makeRef<const LockedDown>(parser::SimpleLocation::make("env() here"));
  const auto run = makeRef<const SecureFive>();
  const Arguments five = {str("a"), str("b"), str("c"), str("d"), str("e")};
  EXPECT_EQ(text(env->call(ctx())), "env");
  EXPECT_EQ(text(run->call(five, ctx())), "a");

  // This context grants only Resource, while the two functions require Environment and Execution,
  // so both calls have to be refused.
  testing::TestContext untrusted({{"com.ostrandel.cv.security.default_privileges", "Resource"}});
  try {
    env->call(*untrusted.context);
    ADD_FAILURE();
  } catch (const model::SecurityPrivilegeViolation& e) {
    EXPECT_EQ(e.message(), "The given required privilege: `Environment` was not being granted for this execution.");
    // The violation carries the place given to the constructor, so the error points at the
    // function that asked for the privilege.
    EXPECT_EQ(e.location()->locationString(), "env() here");
  }
  EXPECT_THROW(run->call(five, *untrusted.context), model::SecurityPrivilegeViolation);
  // One x each, from the granted calls; the refused ones never reached the body.
  EXPECT_EQ(env->ran, "x");
  EXPECT_EQ(run->ran, "x");
}

}  // namespace
}  // namespace corvane::core
