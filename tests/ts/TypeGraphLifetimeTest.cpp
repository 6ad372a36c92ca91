#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parser/phase/CompilationChains.h"
#include "parser/phase/CompilationPhase.h"
#include "support/ScopeEngine.h"
#include "scope/ScopesNavigator.h"
#include "ts/graph/TypeGraph.h"

namespace corvane::ts {
namespace {

using parser::ParsingContext;
using parser::PhaseResult;
using parser::ScopeGraphResult;
using parser::TypeCheckingResult;

// A phase that hands its input on after showing it to `seen`.
template <class T>
class Probe final : public parser::CompilationPhase<T, T> {
 public:
  explicit Probe(std::function<void(const T&)> seen) : seen_(std::move(seen)) {}
  PhaseResult<T> doCall(const T& input, ParsingContext& context) const override {
    seen_(input);
    return parser::successResult(input, context);
  }
  std::string kindName() const override { return "Probe"; }

 private:
  std::function<void(const T&)> seen_;
};

// A phase that hands on its tree with a scope graph of its own, built anew (as the rewrites that
// change the tree do), and shows that graph to `made`.
class Rescoped final : public parser::CompilationPhase<ScopeGraphResult, ScopeGraphResult> {
 public:
  explicit Rescoped(std::function<void(const std::shared_ptr<scope::ScopesNavigator>&)> made)
      : made_(std::move(made)) {}
  PhaseResult<ScopeGraphResult> doCall(const ScopeGraphResult& input, ParsingContext& context) const override {
    std::shared_ptr<scope::ScopesNavigator> graph = scope::ScopesNavigator::apply(input.astNode(), context);
    made_(graph);
    return parser::successResult(ScopeGraphResult(input, std::move(graph)), context);
  }
  std::string kindName() const override { return "Rescoped"; }

 private:
  std::function<void(const std::shared_ptr<scope::ScopesNavigator>&)> made_;
};

// The phases past the type stage run on the scoped tree alone: the type graph is gone by then,
// unless a message of the check holds its types, and such a message still renders after the
// compilation.
TEST(TypeGraphLifetimeTest, ThePhasesPastTheTypeStageRunWithoutTheGraphUnlessAMessageHoldsIt) {
  struct Case {
    const char* script;
    bool kept;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"var a = [1, 2]\n---\n{ b: a, c: [a] }", false, {}},
      {"var a: Number = 1\nvar b: String = \"x\"\n---\na == b", true,
       {"Comparing `Number` with `String` always returns false.\nTIP: Try using `~=` for comparing types that can be "
        "coerced."}},
  };
  for (const Case& c : cases) {
    scope::testing::ScopeEngine engine;
    engine.verify = true;
    ParsingContext& context = engine.context();
    const ScopeGraphResult scoped = engine.script("%cv 2.0\n" + std::string(c.script), &context);
    std::weak_ptr<TypeGraph> graph;
    bool graphAlive = true;
    bool ranAfter = false;
    auto watch = std::make_shared<const Probe<TypeCheckingResult>>(
        [&](const TypeCheckingResult& typed) { graph = typed.typeGraph(); });
    auto after = std::make_shared<const Probe<ScopeGraphResult>>([&](const ScopeGraphResult& next) {
      ranAfter = next.astNode() == scoped.astNode();
      graphAlive = !graph.expired();
    });
    auto chain = parser::MappingParser::instance()
                     .typeCheckingStage()
                     ->chainWith<TypeCheckingResult, TypeCheckingResult>(watch)
                     ->chainWith<ScopeGraphResult, ScopeGraphResult>(after);
    const PhaseResult<ScopeGraphResult> result = chain->call(scoped, context);
    ASSERT_TRUE(result.hasResult()) << c.script << ": " << context.messageCollector().errorMessageString();
    EXPECT_TRUE(ranAfter) << c.script;
    EXPECT_EQ(graphAlive, c.kept) << c.script;
    std::vector<std::string> warnings;
    for (const auto& entry : context.messageCollector().warningMessages()) warnings.push_back(entry.message->message());
    EXPECT_EQ(warnings, c.warnings) << c.script;
  }
}

// A phase that takes the tree alone (the translation) runs after the scope graph is let go; a phase
// that takes the scoped tree (a rewrite) still has it. Both see the same tree.
TEST(TypeGraphLifetimeTest, APhaseThatTakesTheTreeAloneRunsWithoutTheScopeGraph) {
  struct Case {
    const char* next;
    bool kept;
  };
  const std::vector<Case> cases = {{"scoped tree", true}, {"tree alone", false}};
  for (const Case& c : cases) {
    scope::testing::ScopeEngine engine;
    ParsingContext& context = engine.context();
    const ScopeGraphResult input = engine.script("%cv 2.0\nfun f(x) = x.a.b\n---\nf({ a: { b: 1 } })", &context);
    std::weak_ptr<scope::ScopesNavigator> navigator;
    bool navigatorAlive = false;
    const parser::AstNode* seenTree = nullptr;
    // The stage's own graph, made here so that nothing but the chain holds it.
    auto stage = std::make_shared<const Probe<ScopeGraphResult>>([](const ScopeGraphResult&) {});
    auto rebuilt = std::make_shared<const Rescoped>([&](const std::shared_ptr<scope::ScopesNavigator>& made) {
      navigator = made;
    });
    auto scopedNext = std::make_shared<const Probe<ScopeGraphResult>>([&](const ScopeGraphResult& next) {
      seenTree = next.astNode();
      navigatorAlive = !navigator.expired();
    });
    auto treeNext = std::make_shared<const Probe<parser::ParsingResult>>([&](const parser::ParsingResult& next) {
      seenTree = next.astNode();
      navigatorAlive = !navigator.expired();
    });
    auto first = stage->chainWith<ScopeGraphResult, ScopeGraphResult>(rebuilt);
    bool ran = false;
    if (std::string(c.next) == "scoped tree") {
      ran = first->chainWith<ScopeGraphResult, ScopeGraphResult>(scopedNext)->call(input, context).hasResult();
    } else {
      ran = first->chainWith<parser::ParsingResult, parser::ParsingResult>(treeNext)->call(input, context).hasResult();
    }
    ASSERT_TRUE(ran) << c.next << ": " << context.messageCollector().errorMessageString();
    EXPECT_EQ(seenTree, input.astNode()) << c.next;
    EXPECT_EQ(navigatorAlive, c.kept) << c.next;
  }
}

}  // namespace
}  // namespace corvane::ts
