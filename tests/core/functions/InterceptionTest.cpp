/*
 * Checks that a function wrapped by an interceptor keeps its outward shape while the interceptor
 * decides whether, how often and with which values the function runs. interceptedFunctionValue
 * picks a wrapper by parameter count; a call to the wrapper packs the arguments into an array and
 * hands the interceptor the annotation arguments, the name, that array and a callback into the
 * wrapped function. The tests supply interceptor bodies as lambdas, or use the privilege check,
 * and read counters or traces on the wrapped functions. Counters that are not cleared build up, so
 * expected numbers depend on the order of calls.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/exception/FunctionCallExceptions.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseQuaternaryFunctionValue.h"
#include "core/functions/BaseTernaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "core/functions/EmptyFunctionValue.h"
#include "core/functions/InterceptedFunctionValues.h"
#include "core/functions/SecurityManagerCheckFunctionValue.h"
#include "model/ServiceManager.h"
#include "model/structure/ArraySeq.h"
#include "model/values/StringValue.h"
#include "support/ValueFixtures.h"

namespace corvane::core {
namespace {

using model::RuntimeTypes;
using model::TypeKind;

std::vector<std::string> texts(const ValueRef& array, EvaluationContext& ctx) {
  std::vector<std::string> out;
  model::ValueIteratorRef it = array->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  while (it->hasNext()) out.push_back(it->next()->toString());
  return out;
}

// concat(prefix = "<", text): the two texts joined; counts its runs.
class ConcatFunctionValue final : public BaseBinaryFunctionValue {
 public:
  TypeRef L() const override { return RuntimeTypes::ref(TypeKind::String); }
  TypeRef R() const override { return L(); }
  DefaultValue leftDefaultValue() const override { return prefix_; }
  std::optional<std::string> name() const override { return "concat"; }
  parser::LocationRef location() const override { return where; }
  ValueRef doExecute(const ValueRef& l, const ValueRef& r, EvaluationContext&) const override {
    ++runs;
    return model::StringValue::fromUtf8(l->toString() + r->toString());
  }
  mutable int runs = 0;
  parser::LocationRef where = parser::SimpleLocation::make("fun concat");

 private:
  DefaultValue prefix_ = model::ValueProvider::constant(model::StringValue::fromUtf8("<"));
};

// A native interceptor whose body a test supplies.
class TestInterceptor final : public BaseInterceptorFunctionValue {
 public:
  using Body = std::function<ValueRef(const ValueRef& annotationArgs, const ValueRef& name, const ValueRef& args,
                                      const model::FunctionValue& callback, EvaluationContext& ctx)>;
  explicit TestInterceptor(Body body) : body_(std::move(body)) {}
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  // The values arrive in the order annotation arguments, name, argument array, callback. The cast
  // is unchecked and relies on the wrapper passing a function value in the fourth place.
  ValueRef doExecute(const ValueRef& a, const ValueRef& n, const ValueRef& args, const ValueRef& callback,
                     EvaluationContext& ctx) const override {
    return body_(a, n, args, static_cast<const model::FunctionValue&>(*callback), ctx);
  }

 private:
  Body body_;
};

class InterceptionTest : public testing::ValueTest {
 protected:
  FunctionValueRef wrap(const FunctionValueRef& function, TestInterceptor::Body body) {
    return interceptedFunctionValue(function, object({{"requires", str("Resource")}}), str("concat"),
                                    makeRef<const TestInterceptor>(std::move(body)));
  }
  // Guarded by the privilege check built-in, at its own place.
  FunctionValueRef checked(const FunctionValueRef& function, const char* privilege) {
    // The check gets a place of its own, distinct from that of concat, so a test can tell whether
    // a wrapper reports the location of the function or of the interceptor.
    return interceptedFunctionValue(function, object({{"requires", str(privilege)}}), str("concat"),
                                    SecurityManagerCheckFunctionValue::instance()->locatedCopy(checkAt));
  }
  parser::LocationRef checkAt = parser::SimpleLocation::make("@RuntimePrivilege");
};

TEST_F(InterceptionTest, APrivilegeCheckRunsAroundTheCallAndCanRefuseIt) {
  const auto concat = makeRef<const ConcatFunctionValue>();
  const FunctionValueRef wrapped = checked(concat, "Resource");
  // The wrapper keeps the built-in's shape, so callers check and complete arguments alike.
  ASSERT_NE(dynamic_cast<const BinaryInterceptedFunctionValue*>(wrapped.get()), nullptr);
  EXPECT_EQ(wrapped->parameters(), concat->parameters());
  EXPECT_EQ(wrapped->minParams(), 1);
  EXPECT_EQ(wrapped->maxParams(), 2);
  EXPECT_EQ(wrapped->name(), std::optional<std::string>("concat"));
  EXPECT_EQ(wrapped->location(), concat->where);

  // Only the text is given, so the default "<" fills the prefix and the result is "<a"; the inline
  // call below gives both values and needs no default.
  EXPECT_EQ(wrapped->call(Arguments{str("a")}, ctx())->toString(), "<a");
  EXPECT_EQ(wrapped->callInline(str("x"), str("y"), ctx())->toString(), "xy");
  EXPECT_EQ(concat->runs, 2);

  testing::TestContext untrusted({{"com.ostrandel.cv.security.default_privileges", "Environment"}});
  try {
    wrapped->call(str("x"), str("y"), *untrusted.context);
    ADD_FAILURE();
  } catch (const model::SecurityPrivilegeViolation& e) {
    EXPECT_EQ(e.message(), "The given required privilege: `Resource` was not being granted for this execution.");
  }
  // Unchanged from before the refused call: the check threw before the built-in ran.
  EXPECT_EQ(concat->runs, 2);
  // Granted by name, or through an ancestor of the name.
  testing::TestContext resource({{"com.ostrandel.cv.security.default_privileges", "Resource"}});
  EXPECT_EQ(wrapped->call(str("x"), str("y"), *resource.context)->toString(), "xy");
  // Host is an ancestor of Host::Files, so granting it covers the longer name. Resource is not,
  // and the same check is refused below.
  testing::TestContext host({{"com.ostrandel.cv.security.default_privileges", "Host"}});
  EXPECT_EQ(checked(concat, "Host::Files")->call(str("x"), str("y"), *host.context)->toString(), "xy");
  EXPECT_THROW(checked(concat, "Host::Files")->call(str("x"), str("y"), *resource.context),
               model::SecurityPrivilegeViolation);
  EXPECT_EQ(concat->runs, 4);
}

TEST_F(InterceptionTest, TheInterceptorDecidesWhatRunsAndWithWhat) {
  const auto concat = makeRef<const ConcatFunctionValue>();
  // The first interceptor writes here through a reference capture, so the vector has to outlive
  // the calls made on that wrapper.
  std::vector<std::string> seen;
  // Never calls back: the built-in does not run and the interceptor's answer is the result.
  const FunctionValueRef skip = wrap(concat, [&](const ValueRef& a, const ValueRef& n, const ValueRef& args,
                                                 const model::FunctionValue&, EvaluationContext& c) {
    seen = texts(args, c);
    seen.push_back(n->toString());
    // One entry, because wrap builds the annotation arguments with "requires" alone.
    EXPECT_EQ(a->evaluate(c).as<model::ObjectSeqRef>()->size(c), 1);
    return num(7);
  });
  EXPECT_EQ(skip->call(str("p"), str("q"), ctx())->toString(), "7");
  EXPECT_EQ(seen, (std::vector<std::string>{"p", "q", "concat"}));
  EXPECT_EQ(concat->runs, 0);

  // Twice, with other values: each call-back runs the built-in once with the values it is given.
  const FunctionValueRef twice = wrap(concat, [&](const ValueRef&, const ValueRef&, const ValueRef& args,
                                                  const model::FunctionValue& callback, EvaluationContext& c) {
    // Traced with p and q: the first callback gives "pq"; the second gets "pq", "!" and a surplus
    // value and gives "pq!". The callback reads only the two leading elements, so "ignored" leaves
    // no mark.
    const ValueRef first = callback.call(args, c);
    return callback.call(array({first, str("!"), str("ignored")}), c);
  });
  EXPECT_EQ(twice->call(str("p"), str("q"), ctx())->toString(), "pq!");
  EXPECT_EQ(concat->runs, 2);

  // Too short an array, or no array: refused before the built-in runs.
  const FunctionValueRef shortOne =
      wrap(concat, [&](const ValueRef&, const ValueRef&, const ValueRef&, const model::FunctionValue& callback,
                       EvaluationContext& c) { return callback.call(array({str("only")}), c); });
  try {
    // The interceptor offers one value where the callback needs two. Although concat has a default
    // for its prefix, the callback does not fill it in, so the array is refused with a count of 1.
    shortOne->call(str("p"), str("q"), ctx());
    ADD_FAILURE();
  } catch (const NotEnoughArgumentsException& e) {
    EXPECT_EQ(e.message(), "Not enough arguments (1) for function with parameters (lhs, rhs).");
    // The error carries the place of the wrapped function, so a bad array from the interceptor is
    // reported against concat.
    EXPECT_EQ(e.location(), concat->where);
  }
  const FunctionValueRef notArray =
      wrap(concat, [&](const ValueRef&, const ValueRef&, const ValueRef&, const model::FunctionValue& callback,
                       EvaluationContext& c) { return callback.call(str("pq"), c); });
  EXPECT_THROW(notArray->call(str("p"), str("q"), ctx()), UnexpectedFunctionCallTypesException);
  // Both refusals leave the count at the two runs made through the earlier wrapper.
  EXPECT_EQ(concat->runs, 2);
}

// A four-parameter function gets the general wrapper, which keeps every call form.
class InterceptedFour final : public BaseQuaternaryFunctionValue {
 public:
  TypeRef First() const override { return RuntimeTypes::ref(TypeKind::Any); }
  TypeRef Second() const override { return First(); }
  TypeRef Third() const override { return First(); }
  TypeRef Forth() const override { return First(); }
  // Each of the four parameters has this default, so zero to four arguments are accepted, and a
  // "0" in a result marks a place that was filled by completion.
  DefaultValue firstDefaultValue() const override { return zero_; }
  DefaultValue secondDefaultValue() const override { return zero_; }
  DefaultValue thirdDefaultValue() const override { return zero_; }
  DefaultValue forthDefaultValue() const override { return zero_; }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  ValueRef doExecute(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                     EvaluationContext&) const override {
    ran += "x";
    return joined(a, b, c, d);
  }
  // Gives the same text as doExecute and differs only in the letter it records, so the trace alone
  // tells which form the callback used.
  ValueRef doExecuteInline(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                           EvaluationContext&) const override {
    ran += "i";
    return joined(a, b, c, d);
  }
  mutable std::string ran;

 private:
  // Joins in parameter order, so the position of a letter shows where its value landed: "000a"
  // means one value, placed last.
  static ValueRef joined(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d) {
    return model::StringValue::fromUtf8(a->toString() + b->toString() + c->toString() + d->toString());
  }
  DefaultValue zero_ = model::ValueProvider::constant(model::StringValue::fromUtf8("0"));
};

TEST_F(InterceptionTest, TheGeneralWrapperKeepsTheCallForm) {
  const auto four = makeRef<const InterceptedFour>();
  std::vector<std::vector<std::string>> arrays;
  // Five values for four parameters, none equal to the x and y that the callers pass: letters a to
  // d in a result therefore come from the interceptor, and an e would mean that the surplus value
  // was used.
  const ValueRef given = array({str("a"), str("b"), str("c"), str("d"), str("e")});
  const FunctionValueRef wrapped = wrap(four, [&](const ValueRef&, const ValueRef&, const ValueRef& args,
                                                  const model::FunctionValue& callback, EvaluationContext& c) {
    arrays.push_back(texts(args, c));
    return callback.call(given, c);
  });
  ASSERT_NE(dynamic_cast<const InterceptedFunctionValue*>(wrapped.get()), nullptr);
  EXPECT_EQ(wrapped->parameters(), four->parameters());
  // Compares addresses: the wrapper returns the type list of the function itself, not an equal
  // copy.
  EXPECT_EQ(&wrapped->parameterTypes(), &four->parameterTypes());
  EXPECT_EQ(wrapped->minParams(), 0);

  // The call is stored as a function, so it runs inside the loop, after the traces are cleared,
  // and not while the table is built.
  struct Case {
    std::function<ValueRef()> call;
    std::vector<std::string> interceptorSees;
    std::string result;
    const char* ran;
  };
  const ValueRef x = str("x"), y = str("y");
  // Defaults are filled from the head. For call(x) the callback reads one element, a, and
  // completion gives 0, 0, 0, a; for callInline(x, y) it reads a and b and gives "00ab".
  const Case cases[] = {
      // Without arguments the call-back ignores the array and calls without arguments.
      {[&] { return wrapped->call(ctx()); }, {}, "0000", "x"},
      {[&] { return wrapped->callInline(ctx()); }, {}, "0000", "i"},
      // Fixed forms read their own count of leading elements.
      {[&] { return wrapped->call(x, ctx()); }, {"x"}, "000a", "x"},
      {[&] { return wrapped->call(x, y, x, y, ctx()); }, {"x", "y", "x", "y"}, "abcd", "x"},
      {[&] { return wrapped->callInline(x, y, ctx()); }, {"x", "y"}, "00ab", "i"},
      // The sequence forms pass the whole array on, to the function's own completion.
      {[&] { return wrapped->call(Arguments{x}, ctx()); }, {"x"}, "abcd", "x"},
      {[&] {
         // The interceptor sees the two given values without added defaults. The callback then
         // passes its own array on inline, and the first four elements give "abcd" through the
         // inline body.
         return wrapped->callInline(Arguments{x, y}, ctx());
       },
       {"x", "y"},
       "abcd",
       "i"},
  };
  for (const Case& c : cases) {
    // The recorder and the trace are shared by the cases, so they are emptied first; otherwise
    // letters and arrays of an earlier case would count for this one.
    arrays.clear();
    four->ran.clear();
    EXPECT_EQ(c.call()->toString(), c.result);
    // One interception per call. This check stops the test on failure because the next line reads
    // the first element.
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0], c.interceptorSees);
    EXPECT_EQ(four->ran, c.ran);
  }
}

// Built-ins of zero, one and three parameters that tell which body ran with what.
template <class Shape>
class Tracing : public Shape {
 public:
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  mutable std::string ran;
};
class Zero final : public Tracing<EmptyFunctionValue> {
 public:
  ValueRef doExecute(EvaluationContext&) const override { return ran += "x", model::StringValue::fromUtf8("-"); }
  ValueRef doExecuteInline(EvaluationContext&) const override { return ran += "i", model::StringValue::fromUtf8("-"); }
};
class One final : public Tracing<BaseUnaryFunctionValue> {
 public:
  TypeRef R() const override { return RuntimeTypes::ref(TypeKind::String); }
  ValueRef doExecute(const ValueRef& v, EvaluationContext&) const override { return ran += "x", v; }
  ValueRef doExecuteInline(const ValueRef& v, EvaluationContext&) const override { return ran += "i", v; }
};
class TracedThree final : public Tracing<BaseTernaryFunctionValue> {
 public:
  TypeRef First() const override { return RuntimeTypes::ref(TypeKind::String); }
  TypeRef Second() const override { return First(); }
  TypeRef Third() const override { return First(); }
  ValueRef doExecute(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext&) const override {
    return ran += "x", model::StringValue::fromUtf8(a->toString() + b->toString() + c->toString());
  }
  ValueRef doExecuteInline(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext&) const override {
    return ran += "i", model::StringValue::fromUtf8(a->toString() + b->toString() + c->toString());
  }
};

TEST_F(InterceptionTest, FixedShapesStayFixedAndCallBackWithCall) {
  const auto zero = makeRef<const Zero>();
  const auto one = makeRef<const One>();
  const auto three = makeRef<const TracedThree>();
  std::vector<std::string> seen;
  // The interceptor always hands the call-back four values of its own.
  const auto passFour = [&](const ValueRef&, const ValueRef&, const ValueRef& args,
                            const model::FunctionValue& callback, EvaluationContext& c) {
    seen = texts(args, c);
    return callback.call(array({str("a"), str("b"), str("c"), str("d")}), c);
  };
  // One lambda serves the three shapes, and each wrapper takes as many leading values as its
  // function has parameters: none for zero, "a" for one and "abc" for three.
  const FunctionValueRef wrappedZero = wrap(zero, passFour);
  const FunctionValueRef wrappedOne = wrap(one, passFour);
  const FunctionValueRef wrappedThree = wrap(three, passFour);
  // The wrapper class follows the parameter count: zero, one and three get a class of their own,
  // as two did above, while four got the general one.
  EXPECT_NE(dynamic_cast<const EmptyInterceptedFunctionValue*>(wrappedZero.get()), nullptr);
  EXPECT_NE(dynamic_cast<const UnaryInterceptedFunctionValue*>(wrappedOne.get()), nullptr);
  EXPECT_NE(dynamic_cast<const TernaryInterceptedFunctionValue*>(wrappedThree.get()), nullptr);
  EXPECT_EQ(wrappedZero->maxParams(), 0);
  EXPECT_EQ(wrappedOne->maxParams(), 1);
  EXPECT_EQ(wrappedThree->maxParams(), 3);
  EXPECT_EQ(wrappedThree->parameters(), three->parameters());
  EXPECT_TRUE(wrappedOne->overloads().empty());

  // Inline calls reach the interceptor too, and the call-back runs the built-in with call.
  EXPECT_EQ(wrappedZero->callInline(ctx())->toString(), "-");
  EXPECT_TRUE(seen.empty());
  // The caller gives v and the interceptor sees it, but the built-in receives a, so the result
  // comes from the array passed to the callback.
  EXPECT_EQ(wrappedOne->callInline(Arguments{str("v")}, ctx())->toString(), "a");
  EXPECT_EQ(seen, std::vector<std::string>{"v"});
  EXPECT_EQ(wrappedThree->callInline(str("p"), str("q"), str("r"), ctx())->toString(), "abc");
  EXPECT_EQ(seen, (std::vector<std::string>{"p", "q", "r"}));
  // One x each although the calls were inline: these wrappers do not carry the call form into the
  // callback, unlike the general wrapper, whose inline calls leave an i.
  EXPECT_EQ(zero->ran + one->ran + three->ran, "xxx");
  // A location given to the empty wrapper is kept, yet it reports the built-in's.
  static_cast<const EmptyInterceptedFunctionValue&>(*wrappedZero).updateLocation(parser::SimpleLocation::make("bound"));
  EXPECT_EQ(wrappedZero->location(), zero->location());
}

}  // namespace
}  // namespace corvane::core
