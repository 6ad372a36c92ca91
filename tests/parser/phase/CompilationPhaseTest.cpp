/*
 * Checks how a chain of phases passes values, errors and panics along, and how results and guards
 * behave on their own. A configurable integer phase is chained three times and run with one
 * context, whose listener records starts and ends. Errors go to the context's message collector,
 * which the results share, so success depends on that collector as well as on the value. A panic
 * travels inside the result until getResult throws it. Two counting phases then show when a guard
 * skips the work.
 */
#include "parser/phase/CompilationPhase.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/Diagnostics.h"

namespace corvane::parser {
namespace {

struct Recorder final : BaseParsingNotificationListener {
  std::vector<std::string> events;
  void startPhase(const ResourceIdentifier&, const CompilationPhaseBase& phase) override {
    events.push_back("start " + phase.kindName());
  }
  void endPhase(const ResourceIdentifier&, const CompilationPhaseBase& phase, const PhaseOutcome&) override {
    events.push_back("end " + phase.kindName());
  }
};

enum class Does { Add, Error, Panic, Skip };

// A phase over integers that adds one, or reports an error (keeping its value), or panics; Skip
// makes a conditional phase whose guard is false.
class Step final : public ConditionalPhase<int> {
 public:
  Step(std::string name, Does does) : name_(std::move(name)), does_(does) {}
  std::string kindName() const override { return name_; }
  // A skipped step passes its input on unchanged and reports neither start nor end: with B
  // skipped, 0 becomes 1 in A and 2 in C.
  bool shouldCall(const int&, ParsingContext&) const override { return does_ != Does::Skip; }
  // Empty because doCall below does the work itself and does not call it.
  void run(const int&, ParsingContext&) const override {}
  PhaseResult<int> doCall(const int& input, ParsingContext& context) const override {
    switch (does_) {
      case Does::Error:
        context.messageCollector().error(InvalidSyntaxMessage::make("broken in " + name_), UnknownLocation::ref());
        return successResult(input + 1, context);
      case Does::Panic:
        return panicResult<int>(std::make_exception_ptr(std::runtime_error("panic in " + name_)), context);
      default:
        return successResult(input + 1, context);
    }
  }

 private:
  std::string name_;
  Does does_;
};

PhasePtr<int, int> step(const char* name, Does does) { return std::make_shared<Step>(name, does); }

// The value is compared only when thrown is empty; in the other rows its 0 is a filler.
struct CompilationPhaseCase {
  const char* name;
  Does a, b, c;
  bool priorError;
  bool hasResult;
  int value;
  const char* thrown;  // what getResult raises: "", "CompilationException" or "panic"
  std::vector<std::string> events;
};

// chainWith nests to the left, as (A, B), C. Hence two composite starts come first, and the inner
// composite ends before C starts.
const std::vector<std::string> kAll = {"start CompositeCompilationPhase", "start CompositeCompilationPhase",
                                       "start A", "end A", "start B", "end B", "end CompositeCompilationPhase",
                                       "start C", "end C", "end CompositeCompilationPhase"};
// The inner composite stops before B and the outer one before C, yet both still report their end.
const std::vector<std::string> kStopAfterA = {"start CompositeCompilationPhase", "start CompositeCompilationPhase",
                                              "start A", "end A", "end CompositeCompilationPhase",
                                              "end CompositeCompilationPhase"};

// Errors stop the chain between phases, not before the first or after the last. An error present
// beforehand still lets A run, and one raised in C leaves the value 3 in place, though the result
// no longer counts as successful.
TEST(CompilationPhaseTest, ChainOfThreeStopsAfterTheFirstPhaseThatLeavesAnError) {
  const CompilationPhaseCase cases[] = {
      {"all well", Does::Add, Does::Add, Does::Add, false, true, 3, "", kAll},
      {"error in A", Does::Error, Does::Add, Does::Add, false, false, 0, "CompilationException", kStopAfterA},
      {"error only in C", Does::Add, Does::Add, Does::Error, false, true, 3, "", kAll},
      {"panic in A", Does::Panic, Does::Add, Does::Add, false, false, 0, "panic", kStopAfterA},
      {"B skipped", Does::Add, Does::Skip, Does::Add, false, true, 2, "",
       {"start CompositeCompilationPhase", "start CompositeCompilationPhase", "start A", "end A",
        "end CompositeCompilationPhase", "start C", "end C", "end CompositeCompilationPhase"}},
      {"error before the chain", Does::Add, Does::Add, Does::Add, true, false, 0, "CompilationException", kStopAfterA},
  };
  for (const CompilationPhaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = ParsingContext::apply(ResourceIdentifier("test::Unit"), nullptr, nullptr);
    auto recorder = std::make_shared<Recorder>();
    context->notificationManager().addListener(recorder);
    if (c.priorError) context->messageCollector().error(InvalidSyntaxMessage::make("before"), UnknownLocation::ref());
    PhasePtr<int, int> chain = step("A", c.a)->chainWith(step("B", c.b))->chainWith(step("C", c.c));

    PhaseResult<int> result = chain->call(0, *context);

    EXPECT_EQ(result.hasResult(), c.hasResult);
    EXPECT_EQ(result.isSuccessful(), c.hasResult && !result.hasErrors());
    EXPECT_EQ(result.messages(), context->sharedMessageCollector());
    EXPECT_EQ(recorder->events, c.events);
    const std::string thrown = c.thrown;
    if (thrown.empty()) {
      EXPECT_EQ(result.getResult(), c.value);
    } else if (thrown == "panic") {
      EXPECT_TRUE(result.isPanicResult());
      EXPECT_THROW(result.getResult(), std::runtime_error);
    } else {
      try {
        result.getResult();
        ADD_FAILURE() << "no exception";
      } catch (const CompilationException& e) {
        // Reported errors are raised as one exception with the collector's error text, whereas a
        // panic rethrows the exception it carries.
        EXPECT_EQ(e.getKind(), "CompilationException");
        EXPECT_EQ(e.getMessage(), context->messageCollector().errorMessageString());
        EXPECT_EQ(std::string(e.what()), e.getMessage());
      }
    }
  }
}

TEST(CompilationPhaseTest, PanicsCarryTheSameExceptionObjectThroughDerivedResults) {
  auto collector = std::make_shared<MessageCollector>();
  std::exception_ptr panic = std::make_exception_ptr(std::runtime_error("x"));
  auto result = PhaseResult<int>::panic(panic, collector);
  // A panic holds no int to hand to either function, so map and onSuccess change the result type
  // and pass the exception pointer along.
  auto mapped = result.map([](int v) { return std::to_string(v); });
  auto chained = result.onSuccess([&](int v) { return PhaseResult<long>::success(v, collector); });
  auto failed = result.toFailure();
  EXPECT_EQ(mapped.panicException(), panic);
  EXPECT_EQ(chained.panicException(), panic);
  EXPECT_EQ(failed.panicException(), panic);
  // The address stays valid after the catch block because panic still owns the exception object.
  // Equal addresses show that both results throw that very object.
  const std::runtime_error* first = nullptr;
  try {
    mapped.getResult();
  } catch (const std::runtime_error& e) {
    first = &e;
  }
  try {
    failed.getResult();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(&e, first);
  }

  // Added after the panic checks because the collector is shared: a result created as a success
  // now has errors too.
  collector->error(InvalidSyntaxMessage::make("e"), UnknownLocation::ref());
  auto withErrors = PhaseResult<int>::success(1, collector);
  // Errors do not block map: 1 still becomes 10 and getResult returns it without throwing.
  // toFailure drops the value but keeps the collector.
  EXPECT_EQ(withErrors.map([](int v) { return v * 10; }).getResult(), 10);
  EXPECT_TRUE(withErrors.map([](int v) { return v; }).hasErrors());
  EXPECT_FALSE(withErrors.toFailure().hasResult());
  EXPECT_EQ(withErrors.toFailure().messages(), collector);
}

struct Tree final {
  AstNode* node;
  AstNode* astNode() const { return node; }
};

struct Check final : VerificationPhase<Tree> {
  mutable int runs = 0;
  void verify(const Tree&, ParsingContext&) const override { ++runs; }
};
struct Rewrite final : FullCompileOnlyPhase<Tree> {
  mutable int runs = 0;
  void run(const Tree&, ParsingContext&) const override { ++runs; }
};

// Check runs for the first plain tree alone, which gives 1. Rewrite also skips the pre-compiled
// tree but ignores skipVerification, so it runs in its first and last calls, which gives 2.
TEST(CompilationPhaseTest, GuardsSkipChecksAndPreCompiledTrees) {
  core::Arena arena;
  AstNode* plain = arena.make<NameIdentifier>("a");
  AstNode* preCompiled = arena.make<NameIdentifier>("b");
  // This annotation on the root node is what makes the tree count as pre-compiled.
  preCompiled->annotate(arena.make<PreCompiledTypeAnnotation>());
  auto context = ParsingContext::apply(ResourceIdentifier("test::Unit"), nullptr, nullptr);
  Check check;
  Rewrite rewrite;
  check.call(Tree{plain}, *context);
  rewrite.call(Tree{plain}, *context);
  check.call(Tree{preCompiled}, *context);
  rewrite.call(Tree{preCompiled}, *context);
  context->skipVerification(true);
  check.call(Tree{plain}, *context);
  rewrite.call(Tree{plain}, *context);
  EXPECT_EQ(check.runs, 1);
  EXPECT_EQ(rewrite.runs, 2);
}

}  // namespace
}  // namespace corvane::parser
