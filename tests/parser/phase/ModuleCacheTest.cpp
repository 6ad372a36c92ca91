/*
 * Checks how a modules manager caches the parsed, scoped and type-checked forms of imported
 * modules: loading under concurrency, cached failures, loader precedence, retries after a panic,
 * and the contexts that modules compile under. Most tests build a manager over a stub host, make a
 * requesting context, and ask for modules either through that context or on the manager directly.
 * Counts are the main evidence: the host's resolve calls, listener callbacks, stage runs and
 * cachedModules() tell a cached answer from a recomputed one. Tree pointers tell whether two
 * answers are one object or merely equal. Replacement loaders and stages have to be in place
 * before the manager is built, because they are passed to its constructor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "scope/ScopesNavigator.h"
#include "support/HostResolverStub.h"

namespace corvane::parser {
namespace {

using testing::HostResolverStub;

// Counts the look-ups heard by the requester it is registered with, not those of the whole engine;
// a requester served from the cache therefore stays at zero.
struct ResourceCounter final : BaseParsingNotificationListener {
  std::atomic<int> lookups{0};
  void startResolvingResource(const ResourceIdentifier&, const sdk::CorvResourceResolver&) override { ++lookups; }
};

// A stand-in for the pre-compiled loader: answers "bcvl" requests for the listed modules with a
// panic whose reading error is in its collector.
class BrokenBinaryLoader final : public ModuleLoader {
 public:
  explicit BrokenBinaryLoader(std::set<std::string> modules) : modules_(std::move(modules)) {}
  // Both methods consult the same set, so the loader never claims a module that it then declines
  // to load.
  bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager&) const override {
    return modules_.count(id.name()) > 0;
  }
  std::optional<PhaseResult<ParsingResult>> loadModule(const ResourceIdentifier& id, ParsingContext&) const override {
    // An empty optional means "not my module", which differs from the panic below: "mine, but
    // unreadable". The manager has to keep the two apart, since only the first may end as a
    // missing module.
    if (!modules_.count(id.name())) return std::nullopt;
    // The error goes into a collector of its own and not into the context, so it can be seen only
    // through the returned result.
    auto collector = std::make_shared<MessageCollector>();
    collector->error(InvalidSyntaxMessage::make("Unable to read " + id.name()), UnknownLocation::ref());
    return PhaseResult<ParsingResult>::panic(std::make_exception_ptr(std::runtime_error("bad magic")), collector);
  }
  std::optional<std::string> name() const override { return "bcvl"; }

 private:
  std::set<std::string> modules_;
};

// Bundles a stub host, optional further loaders and the manager under test. Add modules and
// loaders first, then call build(), then request(): a request hands the current manager to its
// context, which is null before build().
struct Engine {
  std::shared_ptr<HostResolverStub> host = std::make_shared<HostResolverStub>();
  // Appended behind the source loader in build(). List position does not decide which form wins:
  // the pre-compiled test below gets the extra loader's message along with the tree read from
  // source.
  std::vector<ModuleLoaderRef> extra;
  std::shared_ptr<DefaultModuleParsingPhasesManager> manager;

  // Each call creates a new manager, and with it a new cache. The default argument leaves every
  // stage unset, which matters for type checking: without a stage for it, that request throws.
  DefaultModuleParsingPhasesManager& build(ModuleCompilationStages stages = {}) {
    std::vector<ModuleLoaderRef> loaders{std::make_shared<ResourceBasedModuleParser>(host, std::nullopt, nullptr)};
    loaders.insert(loaders.end(), extra.begin(), extra.end());
    manager = std::make_shared<DefaultModuleParsingPhasesManager>(std::make_shared<ModuleLoaderManager>(loaders), false,
                                                                  nullptr, std::move(stages));
    // The cache is looked at alone: no unit imports the core module implicitly.
    manager->moduleContextTemplate().implicitImports({});
    return *manager;
  }
  std::unique_ptr<ParsingContext> request(const char* name = "script") const {
    auto context = ParsingContext::apply(ResourceIdentifier(name), manager, nullptr);
    // A new context imports cv::Core by default. Clearing the list here as well as in the
    // manager's template keeps the script from asking for a second module, which would disturb the
    // counts of look-ups and cached modules.
    context->implicitImports({});
    return context;
  }
};

// Lists the names in the order the directives are collected and keeps duplicates; a script with
// "import a::Lib" gives {"a::Lib"}. The cast only satisfies the helper's mutable parameter: the
// loop itself just reads names, which matters because the tree may be shared between threads.
std::vector<std::string> importsOf(const AstNode* root) {
  std::vector<std::string> names;
  for (auto* import : AstNodeHelper::collectChildrenWith<ImportDirective>(const_cast<AstNode*>(root)))
    names.push_back(import->importedModule()->elementName()->name());
  return names;
}

TEST(ModuleCacheTest, EightThreadsCompilingScriptsThatImportOneModuleParseItOnce) {
  Engine engine;
  engine.host->add("a::Lib", "%cv 2.0\nfun f(x) = x\n");
  engine.build();
  // Guards the set of trees, which every thread inserts into. The look-up total needs no lock
  // because it is atomic.
  std::mutex guard;
  std::set<const AstNode*> trees;
  std::atomic<int> lookups{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Capturing by reference holds only because every thread is joined before these locals go out
    // of scope.
    threads.emplace_back([&] {
      // Each thread has its own context and listener, so requesters share nothing but the engine,
      // and the sum of the counters shows how many of them heard a look-up.
      auto context = engine.request();
      auto counter = std::make_shared<ResourceCounter>();
      context->notificationManager().addListener(counter);
      auto script = MappingParser::instance().parse(
          MappingParser::instance().scopePhase(),
          sdk::DefaultCorvResource::make("script.cvl", "%cv 2.0\nimport a::Lib\n---\n1"), *context);
      // A failed ASSERT inside the lambda returns from the lambda alone. That thread stops early,
      // the others go on, and the failure is still recorded for the test.
      ASSERT_TRUE(script.isSuccessful());
      for (const std::string& module : importsOf(script.getResult().astNode())) {
        PhaseResult<ScopeGraphResult> scoped = context->getScopeGraphForModule(ResourceIdentifier(module));
        ASSERT_TRUE(scoped.isSuccessful());
        std::lock_guard lock(guard);
        trees.insert(scoped.getResult().astNode());
      }
      lookups += counter->lookups;
    });
  }
  // After the joins no thread writes any more, so the set can be read below without the lock.
  for (auto& t : threads) t.join();
  // Eight requests for a::Lib, one call to the host: the other seven threads were given the answer
  // of the first.
  EXPECT_EQ(engine.host->resolveCalls(), 1);
  EXPECT_EQ(lookups, 1);  // the one thread that loaded it heard of the look-up
  // The set holds pointers, so eight equal but separate trees would give a size of 8; a size of 1
  // means one shared object.
  EXPECT_EQ(trees.size(), 1u);
  // The three answers share the tree.
  auto context = engine.request();
  // The answer of the parse stage has the same root pointer as the scoped answers, so scoping
  // annotates or wraps the loaded tree and does not copy it.
  EXPECT_EQ(engine.manager->parseModule(ResourceIdentifier("a::Lib"), *context)->getResult().astNode(), *trees.begin());
}

TEST(ModuleCacheTest, MissingAndBrokenModulesAreCachedAsTheyAre) {
  Engine engine;
  // The stray closing parenthesis after a valid variable makes the module loadable but not
  // parseable, in contrast to no::Such, which the host does not know.
  engine.host->add("a::Broken", "%cv 2.0\nvar x = 1\n)\n");
  engine.build();
  auto context = engine.request();

  // Empty optional: there is no such module. A module that exists but fails gives a filled
  // optional holding a result with errors, as a::Broken shows below.
  EXPECT_FALSE(engine.manager->parseModule(ResourceIdentifier("no::Such"), *context));
  PhaseResult<ScopeGraphResult> missing = context->getScopeGraphForModule(ResourceIdentifier("no::Such"));
  EXPECT_FALSE(missing.hasResult());
  // Asked through the context, a missing module still yields a result object. It carries the
  // requester's own collector, and no error is added there; reporting the absence is left to the
  // caller.
  EXPECT_EQ(missing.messages(), context->sharedMessageCollector());
  EXPECT_FALSE(context->messageCollector().hasErrors());

  PhaseResult<ScopeGraphResult> broken = context->getScopeGraphForModule(ResourceIdentifier("a::Broken"));
  EXPECT_FALSE(broken.hasResult());
  ASSERT_EQ(broken.errorMessages().size(), 1u);
  EXPECT_EQ(broken.errorMessages().front().message->kind(), "InvalidSyntaxMessage");
  // The error is located in the module and not in the importing script, although it was the
  // script's context that asked.
  EXPECT_EQ(broken.errorMessages().front().location->resourceName(), ResourceIdentifier("a::Broken"));
  EXPECT_EQ(context->messageCollector().errorMessages().size(), 1u);  // merged into the requester's

  // Snapshot of the host calls so far. The requests that follow must not raise it, which shows
  // that both the absence of a module and its syntax error are remembered.
  const int calls = engine.host->resolveCalls();
  // Asks for a later stage than the first request did; the absence recorded then has to answer
  // this one too.
  EXPECT_FALSE(engine.manager->scopeCheckModule(ResourceIdentifier("no::Such"), *context));
  EXPECT_FALSE(engine.manager->parseModule(ResourceIdentifier("a::Broken"), *context)->hasResult());
  EXPECT_EQ(engine.host->resolveCalls(), calls);
  // One entry is the missing module and one the broken one, so failures take up cache entries like
  // successes do.
  EXPECT_EQ(engine.manager->cachedModules(), 2u);

  // tryToParseModule reports nothing into the requester.
  auto quiet = engine.request();
  // A new context is needed here, as the earlier one already holds the merged error. The cached
  // result keeps its error while the quiet requester's collector stays empty.
  EXPECT_TRUE(quiet->tryToParseModule(ResourceIdentifier("a::Broken"))->hasErrors());
  EXPECT_FALSE(quiet->messageCollector().hasErrors());
}

TEST(ModuleCacheTest, PreCompiledFormFirstAndItsErrorsBecomeWarnings) {
  Engine engine;
  engine.host->add("a::Both", "%cv 2.0\nvar x = 1\n");
  // The loader claims both modules, but the host has source for a::Both alone. The two names thus
  // take the two paths after a failed binary read: fall back to source, or give up.
  engine.extra.push_back(std::make_shared<BrokenBinaryLoader>(std::set<std::string>{"a::Both", "a::OnlyBinary"}));
  engine.build();
  auto context = engine.request();

  auto both = engine.manager->parseModule(ResourceIdentifier("a::Both"), *context);
  ASSERT_TRUE(both && both->isSuccessful());
  // Since the source made up for the unreadable binary, its error must not fail the module; it
  // comes back as a warning with the text unchanged.
  ASSERT_EQ(both->warningMessages().size(), 1u);
  EXPECT_EQ(both->warningMessages().front().message->message(), "Unable to read a::Both");
  EXPECT_NE(dynamic_cast<ModuleNode*>(both->getResult().astNode()), nullptr);

  // Unreadable with no source: reported, not taken for a missing module.
  auto onlyBinary = engine.manager->parseModule(ResourceIdentifier("a::OnlyBinary"), *context);
  ASSERT_TRUE(onlyBinary);
  EXPECT_TRUE(onlyBinary->isPanicResult());
  // With nothing to fall back on, the same kind of message keeps its error severity and is not
  // repeated as a warning.
  ASSERT_EQ(onlyBinary->errorMessages().size(), 1u);
  EXPECT_EQ(onlyBinary->errorMessages().front().message->message(), "Unable to read a::OnlyBinary");
  EXPECT_TRUE(onlyBinary->warningMessages().empty());
}

// A type stage that panics on its first run and succeeds afterwards.
class FlakyTypeCheck final : public CompilationPhase<ScopeGraphResult, TypeCheckingResult> {
 public:
  mutable std::atomic<int> runs{0};
  PhaseResult<TypeCheckingResult> doCall(const ScopeGraphResult& input, ParsingContext& context) const override {
    // The post-increment compares the old value: the first run sees 0 and panics, the second sees
    // 1 and succeeds. The counter is mutable because doCall is const.
    if (runs++ == 0) return panicResult<TypeCheckingResult>(std::make_exception_ptr(std::runtime_error("late")), context);
    return successResult(TypeCheckingResult(input, nullptr), context);
  }
};

TEST(ModuleCacheTest, TypeCheckPanicsAreNotCached) {
  Engine engine;
  engine.host->add("a::Lib", "%cv 2.0\nvar x = 1\n");
  auto typeCheck = std::make_shared<FlakyTypeCheck>();
  ModuleCompilationStages stages;
  // The factory returns a stage around the same phase object each time, so the run counter covers
  // the test however often the factory is called.
  stages.typeCheck = [typeCheck] { return TypeCheckStage(typeCheck); };
  engine.build(stages);
  auto context = engine.request();
  // Loading and scoping the module asks nothing of its type stage.
  EXPECT_TRUE(engine.manager->scopeCheckModule(ResourceIdentifier("a::Lib"), *context)->isSuccessful());
  EXPECT_EQ(typeCheck->runs, 0);
  // Run 1 panics and is not stored, run 2 succeeds and is stored, and the third request is served
  // without a run. Hence the total of 2 below, not 1 or 3.
  EXPECT_TRUE(engine.manager->typeCheckModule(ResourceIdentifier("a::Lib"), *context)->isPanicResult());
  auto second = engine.manager->typeCheckModule(ResourceIdentifier("a::Lib"), *context);
  EXPECT_TRUE(second->isSuccessful());
  EXPECT_TRUE(engine.manager->typeCheckModule(ResourceIdentifier("a::Lib"), *context)->isSuccessful());
  EXPECT_EQ(typeCheck->runs, 2);
  // Only the type stage is tried again: the loaded and scoped module stays cached.
  EXPECT_EQ(engine.manager->cachedModules(), 1u);
  EXPECT_EQ(engine.host->resolveCalls(), 1);
  // Without a type stage, asking for one is a programming error.
  Engine plain;
  // Built with default stages, so no type stage exists. The request throws before it matters that
  // this engine's host does not know a::Lib either.
  plain.build();
  auto request = plain.request();
  EXPECT_THROW(plain.manager->typeCheckModule(ResourceIdentifier("a::Lib"), *request), std::logic_error);
}

// Records what the module's own context looks like while its scope stage runs.
class ContextProbe final : public CompilationPhase<ParsingResult, ScopeGraphResult> {
 public:
  // A plain vector without a lock: the one test that uses this probe compiles from a single
  // thread.
  mutable std::vector<std::string> seen;
  PhaseResult<ScopeGraphResult> doCall(const ParsingResult& input, ParsingContext& context) const override {
    seen.push_back(context.nameIdentifier().name() + (context.skipVerification() ? " unverified" : " verified") +
                   " imports=" + std::to_string(context.implicitImports().size()) +
                   (context.notificationManager().forwards() ? " forwarding" : " own listeners"));
    return successResult(ScopeGraphResult(input, scope::ScopesNavigator::apply(input.astNode(), context)), context);
  }
};

// A plain int is enough here, as the requests are made from the test's own thread.
struct PhaseCounter final : BaseParsingNotificationListener {
  int phases = 0;
  void startPhase(const ResourceIdentifier&, const CompilationPhaseBase&) override { ++phases; }
};

TEST(ModuleCacheTest, SharedModulesCompileUnderEngineOwnedContexts) {
  Engine engine;
  engine.host->add("a::Lib", "%cv 2.0\nvar x = 1\n");
  auto probe = std::make_shared<ContextProbe>();
  ModuleCompilationStages stages;
  stages.scope = [probe] { return ScopeStage(probe); };
  engine.build(stages);

  auto first = engine.request();
  // These two settings differ from the manager's template on purpose. If they leaked into the
  // module's context, the probe would record "a::Lib unverified imports=1" and the comparison
  // below would fail; a shared module must not depend on who asks first.
  first->skipVerification(true);
  first->addImplicitImport("my::Extra");
  auto heard = std::make_shared<PhaseCounter>();
  first->notificationManager().addListener(heard);
  PhaseResult<ScopeGraphResult> scoped = first->getScopeGraphForModule(ResourceIdentifier("a::Lib"));
  ASSERT_TRUE(scoped.isSuccessful());
  EXPECT_EQ(probe->seen, (std::vector<std::string>{"a::Lib verified imports=0 forwarding"}));
  EXPECT_GT(heard->phases, 0);  // the requester's listeners hear the module's phases

  // The module's context is sealed once published: a late use reports into nothing.
  ParsingContext& moduleContext = scoped.getResult().scope()->parsingContext();
  EXPECT_TRUE(moduleContext.isSealed());
  // An open context hands out its own collector with the answer for a missing module, as tested
  // above. A sealed one must hand out another, so that late messages do not alter what has been
  // published.
  EXPECT_FALSE(moduleContext.getScopeGraphForModule(ResourceIdentifier("no::Such")).messages() ==
               moduleContext.sharedMessageCollector());

  auto second = engine.request();
  auto later = std::make_shared<PhaseCounter>();
  second->notificationManager().addListener(later);
  EXPECT_TRUE(second->getScopeGraphForModule(ResourceIdentifier("a::Lib")).isSuccessful());
  // The second requester hears no phases because none run: the answer is cached, and the probe
  // still has its single entry.
  EXPECT_EQ(later->phases, 0);
  EXPECT_EQ(probe->seen.size(), 1u);
}

// Loads a module's source and then asks for the scope graph of every module it imports, while the
// loading thread holds the module's lock (as scope analysis may do); the barrier makes the two
// threads hold one module each before they ask for the other's.
class ImportFollowingLoader final : public ModuleLoader {
 public:
  // The barrier is held by reference and has to outlive the loader; the test declares it before
  // the manager that owns the loader.
  ImportFollowingLoader(sdk::ResolverRef resolver, std::barrier<>& meet) : source_(resolver, std::nullopt, nullptr), meet_(meet) {}
  bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& s) const override {
    return source_.canResolveModule(id, s);
  }
  std::optional<PhaseResult<ParsingResult>> loadModule(const ResourceIdentifier& id, ParsingContext& context) const override {
    auto loaded = source_.loadModule(id, context);
    if (!loaded || !loaded->hasResult()) return loaded;
    // The first two loads see 0 and 1 and wait for each other. A later load must skip the barrier,
    // since it expects two arrivals and a single one would wait for ever.
    if (firstLoads_++ < 2) meet_.arrive_and_wait();
    // Loading m::A asks for m::B here while the other thread does the reverse. If each simply
    // waited for the other's lock, neither could go on.
    for (const std::string& module : importsOf(loaded->getResult().astNode()))
      context.getScopeGraphForModule(ResourceIdentifier(module));
    return loaded;
  }
  std::optional<std::string> name() const override { return std::nullopt; }

 private:
  ResourceBasedModuleParser source_;
  std::barrier<>& meet_;
  // Atomic because both threads count their loads through the one shared loader, and mutable
  // because loadModule is const.
  mutable std::atomic<int> firstLoads_{0};
};

TEST(ModuleCacheTest, MutuallyImportingModulesCompiledFromTwoThreads) {
  auto host = std::make_shared<HostResolverStub>();
  host->add("m::A", "%cv 2.0\nimport m::B\nvar a = 1\n").add("m::B", "%cv 2.0\nimport m::A\nvar b = 2\n");
  std::barrier<> meet(2);
  auto manager = std::make_shared<DefaultModuleParsingPhasesManager>(std::make_shared<ModuleLoaderManager>(
      std::vector<ModuleLoaderRef>{std::make_shared<ImportFollowingLoader>(host, meet)}));
  // The locking is looked at, not the checks (which reject the cycle): verification off, no
  // implicit imports.
  manager->moduleContextTemplate().implicitImports({});
  manager->moduleContextTemplate().skipVerification(true);
  // Each thread writes only its own slot, so the arrays need no lock. They start as null, which
  // lets the last checks tell a real shared tree from two absent ones.
  const AstNode* seenA[2] = {};
  const AstNode* seenB[2] = {};
  // Thread one asks for A and then B, thread two for B and then A. The opposite order is what
  // makes each thread hold the module the other needs.
  std::thread one([&] {
    auto context = ParsingContext::apply(ResourceIdentifier("one"), manager, nullptr);
    seenA[0] = context->getScopeGraphForModule(ResourceIdentifier("m::A")).getResult().astNode();
    seenB[0] = context->getScopeGraphForModule(ResourceIdentifier("m::B")).getResult().astNode();
  });
  std::thread two([&] {
    auto context = ParsingContext::apply(ResourceIdentifier("two"), manager, nullptr);
    seenB[1] = context->getScopeGraphForModule(ResourceIdentifier("m::B")).getResult().astNode();
    seenA[1] = context->getScopeGraphForModule(ResourceIdentifier("m::A")).getResult().astNode();
  });
  one.join();
  two.join();
  // Both threads end with the one stored answer of each module.
  EXPECT_EQ(seenA[0], seenA[1]);
  EXPECT_EQ(seenB[0], seenB[1]);
  // Two null pointers would also compare equal, so the equality checks need this one beside them.
  EXPECT_NE(seenA[0], nullptr);
  EXPECT_EQ(manager->cachedModules(), 2u);
}

TEST(ModuleCacheTest, CloningGivesTheRuntimeAPrivateTree) {
  Engine engine;
  engine.host->add("a::Lib", "%cv 2.0\nvar x = 1\n");
  engine.build();
  auto context = engine.request();
  PhaseResult<ScopeGraphResult> cached = context->getScopeGraphForModule(ResourceIdentifier("a::Lib"));
  auto cloned = ModuleAstCloningPhase().call(cached.getResult(), *context);
  ASSERT_TRUE(cloned.isSuccessful());
  // A different root that is structurally equal, and a scope object of its own: changes made to
  // the copy do not reach the tree that other requesters share.
  EXPECT_NE(cloned.getResult().astNode(), cached.getResult().astNode());
  EXPECT_TRUE(cloned.getResult().astNode()->equals(*cached.getResult().astNode()));
  EXPECT_NE(cloned.getResult().scope(), cached.getResult().scope());

  core::Arena arena;
  AstNode* preCompiled = arena.make<ModuleNode>(arena.make<NameIdentifier>("p::Q"), DirectiveNodes{});
  // This annotation is what exempts a tree from cloning: the phase returns the very same root,
  // even though the input has no scope graph.
  preCompiled->annotate(arena.make<PreCompiledTypeAnnotation>());
  ScopeGraphResult input(ParsingResult(cached.getResult().input(), preCompiled, nullptr), nullptr);
  EXPECT_EQ(ModuleAstCloningPhase().call(input, *context).getResult().astNode(), preCompiled);
}

TEST(ModuleCacheTest, CompositeAsksItsDelegatesInOrder) {
  Engine first, second;
  first.host->add("a::One", "%cv 2.0\nvar x = 1\n");
  // a::One exists in both hosts, so only the order of the delegates decides who answers; a::Two
  // exists only in the second and shows the fall-through.
  second.host->add("a::One", "%cv 2.0\nvar y = 1\n").add("a::Two", "%cv 2.0\nvar z = 1\n");
  first.build();
  second.build();
  CompositeModuleParsingPhasesManager composite({first.manager, second.manager});
  auto context = first.request();
  EXPECT_TRUE(composite.parseModule(ResourceIdentifier("a::One"), *context)->isSuccessful());
  // The first delegate's answer ends the search, so the second host is not even consulted.
  EXPECT_EQ(second.host->resolveCalls(), 0);
  EXPECT_TRUE(composite.parseModule(ResourceIdentifier("a::Two"), *context)->isSuccessful());
  // When no delegate knows the module the composite answers with an empty optional, just as a
  // single manager does.
  EXPECT_FALSE(composite.parseModule(ResourceIdentifier("a::Three"), *context));
  EXPECT_TRUE(composite.canResolveModule(ResourceIdentifier("a::Two"), context->serviceManager()));
  EXPECT_FALSE(composite.canResolveModule(ResourceIdentifier("a::Three"), context->serviceManager()));
}

}  // namespace
}  // namespace corvane::parser
