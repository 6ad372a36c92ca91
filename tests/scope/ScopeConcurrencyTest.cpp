#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/phase/ScopeGraphPhase.h"
#include "scope/AstNavigator.h"
#include "utils/WaitForGraph.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using parser::NameIdentifier;
using parser::ResourceIdentifier;
using testing::ScopeEngine;
using Checked = parser::PhasePtr<parser::ScopeGraphResult, parser::ScopeGraphResult>;

// Everything a thread learns from one navigator, as identities.
struct Answers {
  const void* invalid = nullptr;
  const void* usage = nullptr;
  std::vector<const void*> targets;  // per reference of the tree, in discovery order
  std::vector<const void*> scopes;
  std::vector<const void*> parents;
  const void* uses = nullptr;
  bool operator==(const Answers&) const = default;
};

Answers ask(const ScopesNavigator& navigator, const NameIdentifier& declaration) {
  Answers a;
  a.invalid = &navigator.invalidReferences();
  a.usage = &navigator.importResult();
  for (auto* ref : parser::AstNodeHelper::collectChildrenWith<parser::VariableReferenceNode>(navigator.rootNode())) {
    std::optional<Reference> found = navigator.resolveVariable(*ref->variable());
    // The answer read in place (the owner's kept one, another thread's own) is the same.
    std::optional<Reference> scratch;
    const Reference* inPlace = navigator.resolveVariableInPlace(*ref->variable(), scratch);
    EXPECT_EQ(inPlace != nullptr, found.has_value());
    if (inPlace && found) {
      EXPECT_EQ(*inPlace, *found);
    }
    a.targets.push_back(found ? found->referencedNode() : nullptr);
    a.scopes.push_back(navigator.scopeOf(ref));
    a.parents.push_back(navigator.astNavigator().parentOf(ref));
  }
  a.uses = &navigator.resolveLocalReferencedBy(declaration);
  return a;
}

TEST(ScopeConcurrencyTest, EightThreadsQueryOneModulesNavigator) {
  ScopeEngine engine;
  engine.module("c::Lib", "%cv 2.0\nimport * from c::Dep\nimport helper, missing from c::Dep\n"
                          "fun f(x) = helper(x) + g(x) + c::Other::h(x)\nfun g(y) = y + unknown\n")
      .module("c::Dep", "%cv 2.0\nfun helper(x) = x\n")
      .module("c::Other", "%cv 2.0\nfun h(x) = x\n");
  parser::ScopeGraphResult lib = engine.scopedModule("c::Lib");
  const ScopesNavigator& navigator = *lib.scope();
  NameIdentifier* g = navigator.rootScope().declarations()[1];
  std::barrier<> start(8);
  std::vector<Answers> answers(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[i] = ask(navigator, *g);
    });
  }
  for (auto& t : threads) t.join();
  for (const Answers& a : answers) EXPECT_EQ(a, answers[0]);
  EXPECT_EQ(testing::texts(navigator.invalidReferences()), (std::vector<std::string>{"missing", "unknown"}));
  EXPECT_EQ(std::count(answers[0].targets.begin(), answers[0].targets.end(), nullptr), 1);  // unknown
  EXPECT_EQ(engine.host->resolveCalls(), 3);  // each module once
  EXPECT_EQ(navigator.resolveLocalReferencedBy(*g).size(), 1u);
  EXPECT_EQ(utils::WaitForGraph::instance().entries(), 0u);
}

// A scope stage that asks for the unresolved names right after building the graph, while the
// module's lock is held (as the reference check does); the first two modules meet at a barrier
// so that two threads hold one module each before either asks for the other's.
class EagerReferences final : public parser::CompilationPhase<parser::ScopeGraphResult, parser::ScopeGraphResult> {
 public:
  explicit EagerReferences(std::barrier<>& meet) : meet_(meet) {}
  parser::PhaseResult<parser::ScopeGraphResult> doCall(const parser::ScopeGraphResult& input,
                                                       parser::ParsingContext& context) const override {
    if (arrivals_++ < 2) meet_.arrive_and_wait();
    input.scope()->invalidReferences();
    return successResult(input, context);
  }

 private:
  std::barrier<>& meet_;
  mutable std::atomic<int> arrivals_{0};
};

TEST(ScopeConcurrencyTest, MutuallyImportingModulesScopedFromTwoThreadsAtOnce) {
  std::barrier<> meet(2);
  auto eager = std::make_shared<EagerReferences>(meet);
  parser::ModuleCompilationStages stages;
  stages.scope = [eager] {
    return parser::ScopeStage(std::make_shared<parser::ScopeGraphPhase>()->chainWith(Checked(eager)));
  };
  ScopeEngine engine;
  engine.module("m::A", "%cv 2.0\nimport * from m::B\nfun a(x) = b(x)\n")
      .module("m::B", "%cv 2.0\nimport * from m::A\nfun b(x) = a(x)\n");
  engine.cache(stages);
  const void* seen[2][2] = {};
  // Each thread compiles under its own context, made here: the engine's list is not shared safely.
  parser::ParsingContext* contexts[2] = {&engine.context(), &engine.context()};
  auto run = [&](int index, const char* first, const char* second) {
    parser::ParsingContext& context = *contexts[index];
    for (const char* module : {first, second}) {
      auto scoped = context.getScopeGraphForModule(ResourceIdentifier(module));
      ASSERT_TRUE(scoped.hasResult());
      seen[index][module == std::string("m::A") ? 0 : 1] = scoped.getResult().scope().get();
      // The published graph answers every query.
      scoped.getResult().scope()->invalidReferences();
      scoped.getResult().scope()->importInformation();
    }
  };
  std::thread one(run, 0, "m::A", "m::B");
  std::thread two(run, 1, "m::B", "m::A");
  one.join();
  two.join();
  EXPECT_EQ(seen[0][0], seen[1][0]);
  EXPECT_EQ(seen[0][1], seen[1][1]);
  EXPECT_EQ(engine.manager->cachedModules(), 2u);
  // A name of the module published first resolves from the other one.
  auto b = engine.scopedModule("m::B");
  auto a = engine.scopedModule("m::A");
  std::optional<Reference> toA = b.scope()->rootScope().resolveVariable(ResourceIdentifier("a"));
  std::optional<Reference> toB = a.scope()->rootScope().resolveVariable(ResourceIdentifier("b"));
  EXPECT_TRUE(toA || toB);
  if (toA) {
    EXPECT_EQ(toA->scope(), &a.scope()->rootScope());
  }
  if (toB) {
    EXPECT_EQ(toB->scope(), &b.scope()->rootScope());
  }
  EXPECT_EQ(utils::WaitForGraph::instance().entries(), 0u);
}

// A shared module's deferred import being forced by one thread that waits for the imported
// module's lock, while the thread holding that lock forces the same import: the second wait
// would close a circle, so it computes its own answer instead of waiting.
class ForceOtherModule final : public parser::CompilationPhase<parser::ScopeGraphResult, parser::ScopeGraphResult> {
 public:
  std::function<void()> whileLocked;
  parser::PhaseResult<parser::ScopeGraphResult> doCall(const parser::ScopeGraphResult& input,
                                                       parser::ParsingContext& context) const override {
    if (whileLocked && input.astNode()->productPrefix() == "ModuleNode" &&
        input.scope()->rootScope().name() == std::optional<std::string>("t::M"))
      whileLocked();
    return successResult(input, context);
  }
};

TEST(ScopeConcurrencyTest, AWaitOnASharedImportThatWouldCloseACircleWithAModuleLockComputesInstead) {
  auto force = std::make_shared<ForceOtherModule>();
  parser::ModuleCompilationStages stages;
  stages.scope = [force] {
    return parser::ScopeStage(std::make_shared<parser::ScopeGraphPhase>()->chainWith(Checked(force)));
  };
  ScopeEngine engine;
  engine.module("t::G", "%cv 2.0\nimport * from t::M\nfun g(x) = m(x)\n").module("t::M", "%cv 2.0\nfun m(x) = x\n");
  engine.cache(stages);
  parser::ScopeGraphResult g = engine.scopedModule("t::G");  // published; its import not yet forced
  VariableScope& gRoot = g.scope()->rootScope();

  std::atomic<bool> mLocked{false};
  std::optional<Reference> seenInside;
  force->whileLocked = [&] {
    mLocked = true;
    // Wait until the other thread holds G's import and waits for this module's lock.
    while (utils::WaitForGraph::instance().entries() < 3) std::this_thread::yield();
    seenInside = gRoot.resolveVariable(ResourceIdentifier("m"));
  };
  std::thread compilingM([&] { engine.context().getScopeGraphForModule(ResourceIdentifier("t::M")); });
  while (!mLocked) std::this_thread::yield();
  std::optional<Reference> outside = gRoot.resolveVariable(ResourceIdentifier("m"));
  compilingM.join();

  EXPECT_FALSE(seenInside);  // its own answer: the module was still being compiled further up
  ASSERT_TRUE(outside);      // the stored answer is the waiting thread's: the finished module
  EXPECT_EQ(outside->moduleSource(), ResourceIdentifier("t::M"));
  EXPECT_EQ(gRoot.resolveVariable(ResourceIdentifier("m")), outside);
  EXPECT_EQ(utils::WaitForGraph::instance().entries(), 0u);
}

}  // namespace
}  // namespace corvane::scope
