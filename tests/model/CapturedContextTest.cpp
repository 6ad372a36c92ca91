/*
 * Makes values and iterators under a run's evaluation context and uses them once the run's own
 * handle is gone. A table pairs a name with a factory that takes the run's context and returns a
 * closure for the later use. Two tests go through that table: one closes the run first and expects
 * ContextClosedException, the other just drops the handle and expects the use to work. A last test
 * captures contexts directly, to pin down which can be held and when a capture counts as closed.
 */
#include "model/CapturedContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/Descendants.h"
#include "model/structure/LazyMaterializedSeq.h"
#include "model/values/BinaryValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "support/TestStreams.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

// A built-in that answers its one argument.
class IdentityFunctionValue final : public BaseFunctionValue, public UpdateLocationCapable {
 public:
  // The base is named explicitly because an unqualified call would recurse into this override.
  parser::LocationRef location() const override { return UpdateLocationCapable::location(); }
  std::int32_t maxParams() const override { return 1; }
  std::int32_t minParams() const override { return 1; }
  const std::vector<FunctionParameter>& parameters() const override { return parameters_; }
  // Reads the argument without a size check, so it relies on a call with exactly one, as minParams
  // and maxParams both declare.
  ValueRef doCall(const Arguments& arguments, EvaluationContext&) const override { return arguments[0]; }
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override { return doCall(arguments, ctx); }

 private:
  std::vector<FunctionParameter> parameters_{{"x", RuntimeTypes::ref(TypeKind::Any), nullptr, false}};
};

class CapturedContextTest : public testing::ValueTest {
 protected:
  // Something a run leaves behind, made under the run's context, and its later use (under an
  // open context of its own where it takes one).
  using Use = std::function<void(EvaluationContext&)>;
  // make is called while the run is open. The closure it returns must own its leftover by value
  // and not capture the run by reference, since the tests drop their handle before calling it.
  struct Leftover {
    const char* name;
    std::function<Use(EvaluationContext& run)> make;
  };

  static ArraySeqRef nested() { return ArraySeqs::of({object({{"a", object({{"b", num(1)}})}}), num(2)}); }
  static KeyValueArray pairs() {
    return std::make_shared<const std::vector<KeyValuePair>>(
        std::vector<KeyValuePair>{KeyValuePair(key("a"), num(1)), KeyValuePair(key("b"), num(2))});
  }
  template <class T>
  static void drain(Iterator<T>& it) {
    while (it.hasNext()) it.next();
  }

  static std::vector<Leftover> leftovers() {
    return {
        {"descendants cursor",
         [](EvaluationContext& run) -> Use {
           ValueIteratorRef it = descendantsOf(nested(), run);
           return [it](EvaluationContext&) { drain(*it); };
         }},
        {"object without a key",
         [](EvaluationContext& run) -> Use {
           // The use passes its own open context to toIterator, so when the run is closed the
           // exception has to come from the context given to removeKey.
           ObjectSeqRef rest = makeRef<IteratorObjectSeq>(makeVectorIterator(pairs()))->removeKey(QualifiedName(u"a"), run);
           return [rest](EvaluationContext& ctx) { drain(*rest->toIterator(ctx)); };
         }},
        {"object appended to a cursor",
         [](EvaluationContext& run) -> Use {
           ObjectSeqRef both = makeRef<IteratorObjectSeq>(makeVectorIterator(pairs()))
                                   ->append(makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>(*pairs())), run);
           return [both](EvaluationContext& ctx) { drain(*both->toIterator(ctx)); };
         }},
        {"lazily materialized array",
         [](EvaluationContext& run) -> Use {
           ArraySeqRef copy = nested()->materialize(run);
           return [copy](EvaluationContext&) { drain(*copy->toIterator()); };
         }},
        {"lazily materialized object cursor",
         [](EvaluationContext& run) -> Use {
           // The iterator is made here, under the open run, so only the draining is left for
           // later; the sequence itself isn't captured.
           PairIteratorRef it = LazyMaterializeArrayObjectSeq::apply(pairs(), run)->toIterator(run);
           return [it](EvaluationContext&) { drain(*it); };
         }},
        {"materialized streamed binary",
         [](EvaluationContext& run) -> Use {
           auto source = Ref<core::InputStream>(makeRef<testing::ChunkedSource>(std::vector<std::uint8_t>{1, 2, 3}, 2));
           ValueRef kept = BinaryValues::apply(source, run)->materialize(run);
           return [kept](EvaluationContext& ctx) { BinaryValues::getBytes(*kept, false, ctx); };
         }},
        {"function content",
         [](EvaluationContext& run) -> Use {
           // The later call takes arguments but no context, so the content has to work with the
           // one given to evaluate.
           Content content = makeRef<const IdentityFunctionValue>()->evaluate(run);
           return [content](EvaluationContext&) { content.as<FunctionContent>()({num(1)}); };
         }},
        {"contextualized value",
         [](EvaluationContext& run) -> Use {
           auto held = std::make_shared<ContextualizedValue>(str("a"), run);
           return [held](EvaluationContext&) { held->hashCode(); };
         }},
    };
  }
};

TEST_F(CapturedContextTest, WhatOutlivesItsClosedRunFailsCleanly) {
  for (const Leftover& leftover : leftovers()) {
    SCOPED_TRACE(leftover.name);
    Ref<EvaluationContext> run = EvaluationContext::create();
    const Use use = leftover.make(*run);
    // Closing has to come before the handle is dropped, as afterwards the test has no way to reach
    // the context.
    run->close();
    run = nullptr;  // the leftover holds the only count
    // A try block instead of EXPECT_THROW lets the message be checked as well. ADD_FAILURE doesn't
    // throw, so the remaining leftovers are still tried.
    try {
      use(ctx());
      ADD_FAILURE() << "used a closed context";
    } catch (const core::ContextClosedException& e) {
      EXPECT_STREQ(e.what(), "The execution this value belongs to has ended: its evaluation context is closed.");
    }
  }
}

TEST_F(CapturedContextTest, WhatOutlivesTheRunsHandlesKeepsItsOpenContext) {
  for (const Leftover& leftover : leftovers()) {
    SCOPED_TRACE(leftover.name);
    Ref<EvaluationContext> run = EvaluationContext::create();
    const Use use = leftover.make(*run);
    run = nullptr;  // not closed: the leftover keeps the context, and nothing leaks once it goes
    EXPECT_NO_THROW(use(ctx()));
  }
}

TEST_F(CapturedContextTest, OnlyCountedContextsCanBeKept) {
  DefaultEvaluationContext onTheStack(ServiceManager::apply(EmptyCorvServicesProvider::instance()));
  // Braces keep this an expression; with parentheses the statement would declare a new variable
  // called onTheStack.
  EXPECT_THROW(CapturedContext{onTheStack}, std::logic_error);
  // The process-wide context is immortal and never closed.
  CapturedContext dummy(DummyEvaluationContext::instance());
  EXPECT_EQ(&dummy.get(), &DummyEvaluationContext::instance());
  // A context stays usable after its close; what captured it does not.
  CapturedContext captured(ctx());
  EXPECT_EQ(captured.address(), &ctx());
  // Adds a second holder: the count goes from 1 to 2, the first close brings it to 1 and the
  // capture stays open, the second brings it to 0 and get() throws.
  ctx().newAsyncExecution();
  ctx().close();
  EXPECT_FALSE(captured.isClosed());
  ctx().close();
  EXPECT_TRUE(captured.isClosed());
  EXPECT_THROW(captured.get(), core::ContextClosedException);
  EXPECT_NO_THROW(ctx().serviceManager());
}

}  // namespace
}  // namespace corvane::model
