/*
 * Checks that a NativeBindingFunctionValue adds its own name, location and optional parameter
 * names to a shared built-in, while defaults and the call itself still come from that built-in.
 * The first test compares several bindings over one callback and then calls through two of them.
 * The second creates bindings over one callback from eight threads at once. Both also read the
 * built-in's own name, which must stay unset.
 */
#include "interpreted/transform/NativeBindingFunctionValue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/values/NumberValue.h"
#include "interpreted/InterpreterFixtures.h"
#include "support/NativeCallbacks.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::interpreted {
namespace {

using model::ValueRef;

TEST(NativeBindingFunctionValueTest, EachBindingHasItsOwnNameAndLocationOverTheUntouchedBuiltin) {
  corvane::testing::installTestRuntimeTypes();
  corvane::testing::TestContext run;
  // A built-in whose second parameter has a default: its own defaults govern calls.
  auto builtin = corvane::testing::NativeCallback::make(
      {"a", "b"}, [](const model::Arguments& args, model::EvaluationContext&) { return args[1]; },
      {nullptr, model::NumberValue::apply(7)});
  const parser::LocationRef here = fixtures::spanOf("scripts::A");
  const parser::LocationRef there = fixtures::spanOf("scripts::B", 4);
  auto first = makeRef<const NativeBindingFunctionValue>(builtin, "f", here);
  auto second = makeRef<const NativeBindingFunctionValue>(builtin, std::nullopt, there);

  EXPECT_EQ(first->defaultName(), "f");
  EXPECT_EQ(second->defaultName(), std::nullopt);
  EXPECT_EQ(first->location(), here);
  EXPECT_EQ(second->location(), there);
  // A binding that stored its name or location in the shared built-in would show up here, since
  // both bindings already exist.
  EXPECT_EQ(builtin->defaultName(), std::nullopt);
  EXPECT_EQ(builtin->location(), parser::UnknownLocation::ref());

  EXPECT_EQ(first->maxParams(), 2);
  // Only a must be passed, because b has a default.
  EXPECT_EQ(first->minParams(), 1);
  EXPECT_EQ(first->parameters(), builtin->parameters());
  // A binding names the parameters as its declaration does; types and defaults stay the built-in's.
  auto named = makeRef<const NativeBindingFunctionValue>(builtin, "g", here, std::vector<std::string>{"x", "y"});
  ASSERT_EQ(named->parameters().size(), 2u);
  EXPECT_EQ(named->parameters()[0].name, "x");
  EXPECT_EQ(named->parameters()[1].name, "y");
  EXPECT_EQ(named->parameters()[1].defaultValue, builtin->parameters()[1].defaultValue);
  EXPECT_EQ(builtin->parameters()[0].name, "a");
  ValueRef one = model::NumberValue::apply(1);
  // One argument leaves b to its default, and the callback returns args[1], hence 7. The next call
  // passes b explicitly and gets 1.
  EXPECT_EQ(corvane::testing::valueText(first->call(one, *run.context), *run.context), "7");
  EXPECT_EQ(corvane::testing::valueText(second->call(one, one, *run.context), *run.context), "1");
  // Both calls went through different bindings yet count on the one built-in.
  EXPECT_EQ(builtin->calls(), 2);
}

TEST(NativeBindingFunctionValueTest, BindingsMadeOnManyThreadsKeepTheirOwnNames) {
  auto builtin = corvane::testing::NativeCallback::make({}, [](const model::Arguments&, model::EvaluationContext&) {
    return model::NumberValue::apply(0);
  });
  std::vector<std::thread> threads;
  // Sized before any thread starts, so each thread writes only its own element and no lock is
  // needed.
  std::vector<std::string> seen(8);
  for (int i = 0; i < 8; ++i) {
    // The index is copied because the loop changes it while threads run; the captured references
    // stay valid until the joins below.
    threads.emplace_back([&, i] {
      std::string name = "f" + std::to_string(i);
      for (int k = 0; k < 200; ++k) {
        auto binding = makeRef<const NativeBindingFunctionValue>(builtin, name, parser::UnknownLocation::ref());
        // Leaving early keeps this thread's slot empty, which the comparison after the joins
        // reports as a failure.
        if (binding->defaultName() != name) return;
      }
      seen[i] = name;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[i], "f" + std::to_string(i));
  EXPECT_EQ(builtin->defaultName(), std::nullopt);
}

}  // namespace
}  // namespace corvane::interpreted
