/*
 * Checks the nodes that turn a list of overload expressions into one overloaded function value,
 * with or without a filter per overload. Each overload returns its own name, so calling the
 * function tells which one was chosen. In the filtered tests a single node is executed under
 * several contexts, and the visible overloads are listed for each, which shows that filtering
 * follows the run and is not fixed in the node.
 */
#include "interpreted/node/structure/OverloadedFunctionNodes.h"

#include <gtest/gtest.h>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "interpreted/node/NodeTesting.h"
#include "model/service/ComponentLanguageLevelService.h"
#include "model/service/LanguageLevelService.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

// An overload that answers its own name.
class NamedOverload final : public core::BaseUnaryFunctionValue {
 public:
  NamedOverload(std::string name, model::TypeKind parameter) : name_(std::move(name)), parameter_(parameter) {}
  // The declared parameter type is what sets the overloads apart when the function picks one for
  // an argument.
  model::TypeRef R() const override { return model::RuntimeTypes::ref(parameter_); }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  // Ignores the argument, so the result depends on nothing but the overload that was reached.
  model::ValueRef doExecute(const model::ValueRef&, model::EvaluationContext&) const override {
    return model::StringValue::fromUtf8(name_);
  }

 private:
  std::string name_;
  model::TypeKind parameter_;
};

class OverloadedFunctionNodesTest : public NodeTest {
 public:
  // The default type Any lets the helper below call each overload with a number whatever its name
  // says.
  const ValueNode& overload(const char* name, model::TypeKind parameter = model::TypeKind::Any) {
    return unit.constant(makeRef<const NamedOverload>(name, parameter));
  }
  // Throws std::bad_cast when the value is no overloaded function; otherwise the new Ref keeps it
  // alive after the caller's temporary is gone.
  static Ref<const runtime::OverloadedFunctionValue> functionOf(const model::ValueRef& value) {
    return Ref<const runtime::OverloadedFunctionValue>(&dynamic_cast<const runtime::OverloadedFunctionValue&>(*value));
  }
  // The names of the overloads visible to a run under these settings.
  std::vector<std::string> visible(const ValueNode& node, testing::TestContext& settings) {
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = settings.context.get();
    Ref<ExecutionContext> own = ExecutionContext::create(std::move(parameters));
    std::vector<std::string> names;
    for (const model::FunctionValueRef& f : functionOf(node.execute(*own))->overloads(*own)) {
      names.push_back(f->call(model::ValueRef(num(0)), *own)->toString());
    }
    return names;
  }
};

TEST_F(OverloadedFunctionNodesTest, AnOverloadSetIsOneNewFunctionValuePerExecution) {
  const auto& node = make<OverloadedFunctionNode>(
      std::vector<const ValueNode*>{&overload("text", model::TypeKind::String), &overload("number", model::TypeKind::Number)},
      "f", true);
  EXPECT_FALSE(node.shouldNotify());
  const auto f = functionOf(exec(node));
  EXPECT_NE(f.get(), functionOf(exec(node)).get());
  EXPECT_TRUE(f->dispatchCanBeCached());
  // The text overload is listed first, yet the number goes to the second: the argument's type
  // decides, not the position.
  EXPECT_EQ(f->call(num(1), run())->toString(), "number");
  EXPECT_EQ(f->call(str("a"), run())->toString(), "text");
  // The node's last argument passes straight through to the value here: true above allows caching
  // the dispatch, false forbids it.
  EXPECT_FALSE(functionOf(exec(make<OverloadedFunctionNode>(std::vector<const ValueNode*>{&overload("a")}, "g", false)))
                   ->dispatchCanBeCached());
  // The elements must be functions, so a number among them is refused with a coercion error.
  EXPECT_THROW(exec(make<OverloadedFunctionNode>(std::vector<const ValueNode*>{&number(1)}, "h", true)),
               core::UnsupportedTypeCoercionException);
}

TEST_F(OverloadedFunctionNodesTest, VersionFiltersAreDecidedByEachRunsLanguageLevel) {
  // Overloads and filters are matched by position: the first is unfiltered, the second needs 2.4.0
  // and the third 2.2.2.
  const auto& node = make<FilteredOverloadedFunctionNode>(
      std::vector<const ValueNode*>{&overload("always"), &overload("since 2.4.0"), &overload("since 2.2.2")},
      std::vector<runtime::FunctionFilterRef>{runtime::NoFilter::instance(),
                                              makeRef<const runtime::VersionFilter>(versioncheck::SVersion(2, 4, 0)),
                                              makeRef<const runtime::VersionFilter>(versioncheck::SVersion(2, 2, 2))},
      "f", true);
  // Which choice a call made depends on the run: never kept at a call site.
  EXPECT_FALSE(functionOf(exec(node))->dispatchCanBeCached());
  // With hiding on, level 2.2 lies below 2.2.2 and leaves just the unfiltered overload, 2.3
  // reaches 2.2.2 but not 2.4.0, and 2.4 admits all three. With hiding off the level has no
  // effect.
  struct Case {
    bool hide;
    std::int32_t minor;
    std::vector<std::string> visible;
  } cases[] = {
      {true, 2, {"always"}},
      {true, 3, {"always", "since 2.2.2"}},
      {true, 4, {"always", "since 2.4.0", "since 2.2.2"}},
      {false, 2, {"always", "since 2.4.0", "since 2.2.2"}},
      {false, 3, {"always", "since 2.4.0", "since 2.2.2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hide ? "hiding" : "not hiding") + " at 2." + std::to_string(c.minor));
    // Each case brings its own property and level service while the node stays the same, so a
    // decision stored in the node would break a later case.
    testing::TestContext settings({{"pelko.cv.functions.hide_based_on_language_level", c.hide ? "true" : "false"}},
                                  makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, c.minor)));
    EXPECT_EQ(visible(node, settings), c.visible);
  }
}

TEST_F(OverloadedFunctionNodesTest, ComponentFiltersFollowTheComponentsLevel) {
  const auto& node = make<FilteredOverloadedFunctionNode>(
      std::vector<const ValueNode*>{&overload("mine 3.0"), &overload("unknown 9.0")},
      std::vector<runtime::FunctionFilterRef>{
          makeRef<const runtime::ComponentVersionFilter>(versioncheck::SVersion(3, 0, 0), "mine"),
          makeRef<const runtime::ComponentVersionFilter>(versioncheck::SVersion(9, 0, 0), "unknown")},
      "f", false);
  // Only "mine" gets a level, 2.15, which is below the 3.0.0 its overload asks for. "unknown" is
  // left without one.
  auto levels = makeRef<model::DefaultComponentLanguageLevelService>(
      model::DefaultComponentLanguageLevelService::Levels{{"mine", utils::CorvaneVersion(2, 15)}});
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide);
    testing::TestContext settings(
        {{"pelko.cv.functions.hide_based_on_component_language_level", hide ? "true" : "false"}},
        testing::TestContext::Services{model::UserDefinedServicesProvider::entry<model::ComponentLanguageLevelService>(levels)});
    // With hiding on, mine 3.0 disappears because 2.15 is too low, while unknown 9.0 stays: a
    // component without a level is not filtered out. With hiding off both are visible.
    const std::vector<std::string> expected =
        hide ? std::vector<std::string>{"unknown 9.0"} : std::vector<std::string>{"mine 3.0", "unknown 9.0"};
    EXPECT_EQ(visible(node, settings), expected);
  }
}

}  // namespace
}  // namespace corvane::interpreted
