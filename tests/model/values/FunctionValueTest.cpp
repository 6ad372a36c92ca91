/*
 * Tests how function values fill in missing arguments, ask for defaults, behave as values and are
 * found by their native name. EchoFunctionValue answers the arguments that reach its body as an
 * array, which makes the work done before the body visible, and call() in the fixture joins that
 * array into a text to compare. CountingProvider counts how often a default is asked for.
 * SystemProvider offers an echo function under a module name, so that NativeValueManager has
 * something to resolve.
 */
#include <gtest/gtest.h>

#include "core/exception/FunctionCallExceptions.h"
#include "model/values/FunctionValue.h"
#include "model/values/NativeValueManager.h"
#include "model/values/UnableToCompareException.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

// A built-in whose body answers its arguments as an array.
class EchoFunctionValue final : public BaseFunctionValue, public UpdateLocationCapable {
 public:
  explicit EchoFunctionValue(std::vector<FunctionParameter> parameters) : parameters_(std::move(parameters)) {}
  // Takes the location kept by UpdateLocationCapable, so a later updateLocation() shows through
  // the function value.
  parser::LocationRef location() const override { return UpdateLocationCapable::location(); }
  std::int32_t maxParams() const override { return static_cast<std::int32_t>(parameters_.size()); }
  // Stays 0 even when parameters lack a default, so the failures expected for missing arguments
  // must come from the parameter list and not from this bound.
  std::int32_t minParams() const override { return 0; }
  const std::vector<FunctionParameter>& parameters() const override { return parameters_; }
  ValueRef doCall(const Arguments& arguments, EvaluationContext&) const override { return ArrayValues::of(arguments); }
  // Shares the body of doCall(), so both ways of calling give the same array.
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override { return doCall(arguments, ctx); }

 private:
  std::vector<FunctionParameter> parameters_;
};

// The count lives outside the provider, because value() is const and the provider is handed over
// as a reference to const. The counter has to outlive the provider.
class CountingProvider final : public ValueProvider {
 public:
  CountingProvider(ValueRef value, int& calls) : value_(std::move(value)), calls_(&calls) {}
  ValueRef value(EvaluationContext&) const override {
    ++*calls_;
    return value_;
  }

 private:
  ValueRef value_;
  int* calls_;
};

class FunctionValueTest : public testing::ValueTest {
 protected:
  // A null `defaultValue` leaves the provider null, which makes the parameter a required one.
  FunctionParameter param(const char* name, ValueRef defaultValue = nullptr) {
    return FunctionParameter{name, RuntimeTypes::ref(TypeKind::String),
                             defaultValue ? ValueProvider::constant(defaultValue) : nullptr, false};
  }
  // Goes through call() and not doCall(), so arguments are expanded or dropped first. Received
  // arguments x and 2 come back as "x,2". An exception from the call passes through to the test.
  std::string call(const FunctionValue& f, Arguments arguments) {
    std::string out;
    ValueIteratorRef it = f.call(arguments, ctx())->evaluate(ctx()).as<ArraySeqRef>()->toIterator();
    while (it->hasNext()) out += (out.empty() ? "" : ",") + it->next()->toString();
    return out;
  }
};

// Parameters missing an argument must all have defaults and lie together at one end. With (a=1, b)
// and the argument y, b has no default at the tail, so the gap is filled at the head and the body
// receives 1,y.
TEST_F(FunctionValueTest, MissingArgumentsAreFilledFromTheHeadOrTheTail) {
  struct Case {
    const char* what;
    std::vector<FunctionParameter> parameters;
    Arguments arguments;
    std::string expected;  // "" for NotEnoughArgumentsException
    std::string failure;
  };
  // With (a, b=2, c) and one argument two values are missing. The last two parameters include c
  // and the first two include a, neither with a default, so the default of b cannot help and the
  // call fails.
  const Case cases[] = {
      {"default at the tail", {param("a"), param("b", str("2"))}, {str("x")}, "x,2", ""},
      {"default at the head", {param("a", str("1")), param("b")}, {str("y")}, "1,y", ""},
      {"two defaults at the head", {param("a", str("1")), param("b", str("2")), param("c")}, {str("z")}, "1,2,z", ""},
      {"surplus arguments are dropped", {param("a")}, {str("item"), str("index")}, "item", ""},
      {"surplus arguments with a default at the head are dropped", {param("a", str("1")), param("b")},
       {str("p"), str("q"), str("r")}, "p,q", ""},
      {"no argument, defaults then none", {param("a", str("1")), param("b", str("2")), param("c")}, {}, "",
       "Not enough arguments (0) for function with parameters (a, b, c)."},
      {"a default between two without", {param("a"), param("b", str("2")), param("c")}, {str("x")}, "",
       "Not enough arguments (1) for function with parameters (a, b, c)."},
      {"as many as parameters", {param("a"), param("b")}, {str("p"), str("q")}, "p,q", ""},
  };
  for (const Case& c : cases) {
    const auto f = makeRef<const EchoFunctionValue>(c.parameters);
    // The failure text decides the branch, as an empty `expected` also stands in the entries that
    // fail.
    if (c.failure.empty()) {
      EXPECT_EQ(call(*f, c.arguments), c.expected) << c.what;
    } else {
      try {
        call(*f, c.arguments);
        // Reached when the call returns, so a missing exception is reported and does not go
        // unnoticed.
        ADD_FAILURE() << c.what;
      } catch (const core::NotEnoughArgumentsException& e) {
        EXPECT_EQ(e.message(), c.failure) << c.what;
      }
    }
  }
  // The arguments pass unchanged when nothing is missing.
  const Arguments two = {str("p"), str("q")};
  const auto f = makeRef<const EchoFunctionValue>(std::vector<FunctionParameter>{param("a"), param("b")});
  // Compares the references themselves: the argument handed in is the one handed on.
  EXPECT_EQ(FunctionValues::expandArguments(two, *f, ctx())[0], two[0]);
  // Arguments to a function without parameters are too many.
  const auto none = makeRef<const EchoFunctionValue>(std::vector<FunctionParameter>{});
  // Surplus arguments are dropped when there is at least one parameter, as in the cases above, but
  // with no parameters a single argument is already refused.
  EXPECT_THROW(FunctionValues::expandArguments({str("x")}, *none, ctx()), core::TooManyArgumentsException);
}

TEST_F(FunctionValueTest, DefaultsAreAskedOnEveryCallThatNeedsThem) {
  int calls = 0;
  std::vector<FunctionParameter> parameters = {param("a"), param("b")};
  // The default has to be set before the function is made, because the function takes its own copy
  // of the vector.
  parameters[1].defaultValue = makeRef<const CountingProvider>(str("d"), calls);
  const auto f = makeRef<const EchoFunctionValue>(parameters);
  call(*f, {str("x")});
  call(*f, {str("y")});
  call(*f, {str("y"), str("z")});
  // The first two calls leave b open and ask the provider once each, while the third supplies b
  // and does not ask. A default remembered after the first call would give 1.
  EXPECT_EQ(calls, 2);
}

TEST_F(FunctionValueTest, FunctionValuesAsValues) {
  const auto f = makeRef<const EchoFunctionValue>(std::vector<FunctionParameter>{param("a")});
  EXPECT_EQ(f->label(), "AnonymousFunction");
  f->setDefaultName("echo");
  // The default name is kept apart from the label, so setting it leaves the label as it was.
  EXPECT_EQ(f->label(), "AnonymousFunction");
  EXPECT_EQ(f->defaultName(), std::optional<std::string>("echo"));
  EXPECT_EQ(f->valueType(ctx()), f->valueType(ctx()));
  EXPECT_EQ(f->_type(), f->valueType(ctx()));
  const auto params = f->functionParamTypes();
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].paramName, std::optional<std::string>("a"));
  // The parameter has no default, so its type is not optional.
  EXPECT_FALSE(params[0].optional);

  // Each evaluation is a new callable bound to its context; calling it calls the function.
  const Content content = f->evaluate(ctx());
  const FunctionContent& callable = content.as<FunctionContent>();
  // The addresses are compared to show that the callable refers to this very context and not to a
  // copy.
  EXPECT_EQ(callable.ctx.address(), &ctx());
  EXPECT_EQ(callable({str("v")})->evaluate(ctx()).as<ArraySeqRef>()->apply(0, ctx())->toString(), "v");
  EXPECT_TRUE(f->equals(*f, ctx()));
  // Ordering is refused even between a function and itself, although equals() has just answered
  // true for the same pair.
  try {
    f->compareTo(*f, ctx());
    ADD_FAILURE();
  } catch (const UnableToCompareException& e) {
    EXPECT_EQ(e.message(), "You cannot compare a value of type :Function");
  }
  // The location is the one the compiler binds the built-in to.
  f->updateLocation(parser::SimpleLocation::make("bound here"));
  EXPECT_EQ(f->location()->locationString(), "bound here");
}

// A provider of the module "system" over one registered built-in.
class SystemProvider final : public NativeValueProvider {
 public:
  // No name is passed to putInto(), yet the function is found as "EchoFunctionValue", the name of
  // its class. Renaming the class means changing the names looked up below.
  SystemProvider() {
    auto echo = makeRef<const EchoFunctionValue>(std::vector<FunctionParameter>{});
    NativeFunctionUtils::putInto(echo, values_);
  }
  std::string moduleName() const override { return "system"; }
  // An unknown name answers null, and the manager turns that into its "Unable to find native
  // value" error.
  FunctionValueRef lookup(const std::string& localName) const override {
    auto it = values_.find(localName);
    return it == values_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, FunctionValueRef> values_;
};

TEST_F(FunctionValueTest, NativeNamesResolveThroughTheProviders) {
  core::ServiceSource source;
  source.add<NativeValueProvider>("SystemProvider", [] { return std::make_unique<SystemProvider>(); });
  // The services hold the address of `source`, so `source` is declared first and is destroyed
  // last.
  const core::SpiServiceProvider services(&source);
  NativeValueManager manager(services);
  const parser::LocationRef where = parser::SimpleLocation::make("native declaration");

  const FunctionValueRef echo = manager.getFunctionValue(parser::ResourceIdentifier("system::EchoFunctionValue"), where);
  ASSERT_NE(echo, nullptr);
  // A second lookup has to give the same function object, not an equal one.
  EXPECT_EQ(manager.getFunctionValue(parser::ResourceIdentifier("system::EchoFunctionValue"), where), echo);
  EXPECT_EQ(NativeFunctionUtils::getFunctionName(*echo), "EchoFunctionValue");

  struct Case {
    const char* name;
    const char* message;
  };
  // Each name fails one step later than the one before: no module prefix, a prefix no provider
  // answers to, then a known module without that name.
  const Case failures[] = {
      {"EchoFunctionValue", "Native name EchoFunctionValue should have a module prefix."},
      {"other::EchoFunctionValue", "Unable to find native module other."},
      {"system::Missing", "Unable to find native value Missing at module system."},
  };
  for (const Case& c : failures) {
    try {
      manager.getFunctionValue(parser::ResourceIdentifier(c.name), where);
      ADD_FAILURE() << c.name;
    } catch (const core::InvalidNativeNameException& e) {
      EXPECT_EQ(e.message(), c.message);
      // The error points at the declaration that asked for the name, which is the location passed
      // in.
      EXPECT_EQ(e.location()->locationString(), "native declaration");
    }
  }
}

}  // namespace
}  // namespace corvane::model
