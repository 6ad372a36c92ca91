/*
 * Tests how modules are compiled to executable nodes, cached and shared between threads and
 * compilers. A stub translator turns a parsed module into a `ModuleNode` and sends its imports
 * back through the module compiler, so one compile call can recurse into others. The stubs of a
 * setup share a record that counts translations per module, which lets a test tell a cache hit
 * from fresh work. `CompilerSetup` supplies in-memory module texts, one parsing manager and as
 * many compilers and request contexts as a test needs. The last tests cover compiler chains and
 * the phase that builds a module executable.
 */
#include "interpreted/RuntimeModuleNodeCompiler.h"

#include <gtest/gtest.h>

#include <barrier>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/InterpretedModuleExecutableCorv.h"
#include "interpreted/InterpreterFixtures.h"
#include "interpreted/node/module/ModuleNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "sdk/CorvResource.h"
#include "support/HostResolverStub.h"

namespace corvane::interpreted {
namespace {

using parser::ResourceIdentifier;

// A function definition node that records its parameter count, as the function nodes do.
class ArityNode final : public ValueNode, public FunctionInfoCapable {
 public:
  // The arity is all a test can see of a function: `functionInfo` reports it and running the node
  // gives null, so function bodies play no part in these tests.
  explicit ArityNode(std::int32_t arity) : arity_(arity) {}
  model::ValueRef doExecute(ExecutionContext&) const override { return model::NullValue::instance(); }
  bool shouldNotify() const override { return false; }
  FunctionInfo functionInfo() const override { return FunctionInfo{{arity_}, false}; }

 private:
  std::int32_t arity_;
};

// What the script compiler will do with a module, reduced to what these tests look at: a
// function directive per `fun` (its parameter count recorded), an import directive per import,
// compiled through the module node compiler. Counts its translations per module; a hook may run
// before a translation.
class ModuleTranslatorStub final : public EngineGrammarTransformation {
 public:
  // Shared by the translators of one setup, which may run on several threads, so `lock` guards the
  // counts. `before` is read without the lock and must be set before compilation starts.
  struct Record {
    std::mutex lock;
    std::map<std::string, int> translations;
    std::function<void(const std::string& module, int translation)> before;
    int count(const std::string& module) {
      std::lock_guard guard(lock);
      // A module that was not translated gets an entry of 0 here, so asking about an unknown name
      // is harmless.
      return translations[module];
    }
  };

  // The context and the compiler are kept by reference and must outlive the translator; the record
  // is shared and may outlive both.
  ModuleTranslatorStub(parser::ParsingContext& context, RuntimeModuleNodeCompiler& compiler, std::shared_ptr<Record> record)
      : context_(context), compiler_(compiler), record_(std::move(record)) {}

  const DocumentNode& transformDocument(const parser::DocumentNode&, core::Arena&) override {
    throw std::logic_error("no scripts here");
  }
  ModuleNode& transformModule(const parser::ModuleNode& module, core::Arena& nodes) override {
    // The name comes from the parsing context, not from the tree, so the context must be the one
    // made for this module.
    const std::string name = context_.nameIdentifier().name();
    int translation;
    {
      // The lock is released before the hook runs. A hook may block or compile another module,
      // whose translation needs this same lock, so holding it longer could deadlock.
      std::lock_guard guard(record_->lock);
      // Counts from 1, so a hook can recognise the first translation of a module by the number 1.
      translation = ++record_->translations[name];
    }
    if (record_->before) record_->before(name, translation);
    VariableTable variables;
    // Imported modules have a table of their own, so the first import gets slot 0 even when
    // functions already fill slots of the other table.
    VariableTable modules;
    std::vector<const ImportDirective*> imports;
    std::vector<const DirectiveNode*> directives;
    // Elements that are neither functions nor imports are skipped without an error.
    for (parser::DirectiveNode* element : module.elements()) {
      if (auto* function = dynamic_cast<parser::FunctionDirectiveNode*>(element)) {
        const auto* literal = dynamic_cast<const parser::FunctionNode*>(function->literal());
        // For `fun g(x, y) = x` this gives 2. A function whose literal is not a plain function
        // node is recorded with 0 parameters.
        const auto arity = literal ? static_cast<std::int32_t>(literal->params()->paramList().size()) : 0;
        directives.push_back(nodes.make<FunctionDirective>(variables.createVariable(function->variable()->name()),
                                                           *nodes.make<ArityNode>(arity)));
      } else if (auto* import = dynamic_cast<parser::ImportDirective*>(element)) {
        const ResourceIdentifier imported(import->importedModule()->elementName()->name());
        // Goes through the compiler, not through a direct translation, so a module already
        // compiled is taken from the cache and its node is shared between importers.
        std::shared_ptr<ModuleNode> node = compiler_.compile(imported, context_);
        // The compiler answers an unknown module with null; for an import this becomes an error,
        // as the directive below needs a node.
        if (!node) throw std::runtime_error("Unable to load module " + imported.name());
        imports.push_back(nodes.make<ImportDirective>(modules.createVariable(imported.name()), std::move(node)));
      }
    }
    // The tables are moved last, after the loop has created the slots that the directives refer
    // to.
    return *nodes.make<ModuleNode>(std::move(imports), std::move(directives), std::move(variables), std::move(modules));
  }

 private:
  parser::ParsingContext& context_;
  RuntimeModuleNodeCompiler& compiler_;
  std::shared_ptr<Record> record_;
};

// The translator stub compiles the imports a module writes, and the tests count the modules and
// translations of the texts they give: no unit imports the core module implicitly here.
struct CompilerSetup {
  // The body uses `host`, which its member initializer has already created. Texts may still be
  // added to `host` afterwards, as the tests do.
  CompilerSetup() {
    std::vector<parser::ModuleLoaderRef> loaders{std::make_shared<parser::ResourceBasedModuleParser>(host, std::nullopt, nullptr)};
    manager = std::make_shared<parser::DefaultModuleParsingPhasesManager>(
        std::make_shared<parser::ModuleLoaderManager>(loaders), false, nullptr);
    manager->moduleContextTemplate().implicitImports({});
  }
  TranslatorFactory translator() const {
    // Captures a copy of the shared record instead of `this`, so a factory stays usable apart from
    // the setup.
    auto shared = record;
    return [shared](parser::ParsingContext& context, RuntimeModuleNodeCompiler& compiler) {
      return std::make_unique<ModuleTranslatorStub>(context, compiler, shared);
    };
  }
  // Each call gives a compiler with an empty cache, while the parsing manager and the translation
  // record stay common to them. Counts in the record therefore add up over the compilers of a
  // setup.
  std::shared_ptr<DefaultRuntimeModuleNodeCompiler> compiler() const {
    return std::make_shared<DefaultRuntimeModuleNodeCompiler>(manager, translator());
  }
  // Makes a new context per call so that each thread can have its own. Implicit imports are
  // cleared here as well, since the manager's template covers the contexts of modules, not this
  // one.
  std::unique_ptr<parser::ParsingContext> request() const {
    auto context = parser::ParsingContext::apply(ResourceIdentifier("script"), manager, nullptr);
    context->implicitImports({});
    return context;
  }

  std::shared_ptr<testing::HostResolverStub> host = std::make_shared<testing::HostResolverStub>();
  std::shared_ptr<parser::DefaultModuleParsingPhasesManager> manager;
  std::shared_ptr<ModuleTranslatorStub::Record> record = std::make_shared<ModuleTranslatorStub::Record>();
};

struct CompilationReports final : parser::BaseParsingNotificationListener {
  void startCompilation(const ResourceIdentifier& name) override { events.push_back("start " + name.name()); }
  void endCompilation(const ResourceIdentifier& name, bool cached, std::optional<bool>, const void*) override {
    events.push_back("end " + name.name() + (cached ? " cached" : ""));
  }
  std::vector<std::string> events;
};

// Eight callers must end up with one node and one translation, whether they arrive while the
// module is being compiled or after it is cached.
TEST(ModuleNodeCompilerTest, EightThreadsCompilingOneSharedModuleTranslateItOnce) {
  CompilerSetup setup;
  setup.host->add("a::Lib", "%cv 2.0\nfun f(x) = x\nfun g(x, y) = x\n");
  auto compiler = setup.compiler();
  std::mutex guard;
  std::set<ModuleNode*> nodes;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      auto context = setup.request();
      std::shared_ptr<ModuleNode> node = compiler->compile(ResourceIdentifier("a::Lib"), *context);
      // Taken after the compile, so the lock protects the set without making the compilations run
      // one after another.
      std::lock_guard lock(guard);
      nodes.insert(node.get());
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_NE(*nodes.begin(), nullptr);
  EXPECT_EQ(setup.record->count("a::Lib"), 1);
  EXPECT_EQ(compiler->cachedModules(), 1u);
  EXPECT_EQ(compiler->functionInfo("a::Lib", "g"), (FunctionInfo{{2}, false}));
  EXPECT_FALSE(compiler->functionInfo("a::Lib", "nope"));
  // The second compiler shares the manager but not the cache, so it knows nothing of functions
  // compiled by the first.
  EXPECT_FALSE(setup.compiler()->functionInfo("a::Lib", "f"));  // what another compiler compiled

  // A cache hit reports its start and its end.
  auto context = setup.request();
  auto reports = std::make_shared<CompilationReports>();
  // The listener has to be in place before the compile call whose events it should see.
  context->notificationManager().addListener(reports);
  EXPECT_EQ(compiler->compile(ResourceIdentifier("a::Lib"), *context).get(), *nodes.begin());
  EXPECT_EQ(reports->events, (std::vector<std::string>{"start a::Lib", "end a::Lib cached"}));
}

TEST(ModuleNodeCompilerTest, ImportsAreCompiledThroughTheTopLevelCompilerAndUnknownModulesAreNone) {
  CompilerSetup setup;
  setup.host->add("a::Lib", "%cv 2.0\nfun f(x) = x\n");
  setup.host->add("a::App", "%cv 2.0\nimport a::Lib\nfun main(in) = in\n");
  auto compiler = setup.compiler();
  auto context = setup.request();
  // An unknown module gives null instead of an exception, and the miss leaves no cache entry.
  EXPECT_FALSE(compiler->compile(ResourceIdentifier("no::Such"), *context));
  EXPECT_EQ(compiler->cachedModules(), 0u);
  std::shared_ptr<ModuleNode> app = compiler->compile(ResourceIdentifier("a::App"), *context);
  ASSERT_TRUE(app);
  ASSERT_EQ(app->importDirectives().size(), 1u);
  // Comparing addresses shows that the importer and a direct request share one node. The cache
  // then holds 2 modules, the importer and the library, with the library translated once.
  EXPECT_EQ(&app->importDirectives()[0]->moduleNode(), compiler->compile(ResourceIdentifier("a::Lib"), *context).get());
  EXPECT_EQ(compiler->cachedModules(), 2u);
  EXPECT_EQ(setup.record->count("a::Lib"), 1);

  // Running an importer executes the imported module's header once, in a frame of the module.
  testing::TestContext test;
  // Both runs use a new execution context but the same compiled importer, and each must find the
  // module object held by the import's node.
  for (int run = 0; run < 2; ++run) {
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = test.context.get();
    parameters.moduleTable = &app->moduleTable();
    Ref<ExecutionContext> ctx = ExecutionContext::create(std::move(parameters));
    app->importDirectives()[0]->execute(*ctx);
    // Slot 0 is the one the translator gave to the importer's single import.
    const Ref<const Module>& module = ctx->executionStack().activeFrame().moduleContext()->modules()[0];
    ASSERT_TRUE(module);
    EXPECT_EQ(module, app->importDirectives()[0]->moduleNode().module());
    EXPECT_TRUE(module->moduleFrame()->isModuleFrame());
    EXPECT_TRUE(ctx->executionStack().getVariable(0, 0));  // f
  }
}

// Forces two threads to wait for each other's module. The compiler must get out of the cycle at
// the cost of one repeated translation, and still give all callers the same node for a module.
TEST(ModuleNodeCompilerTest, ABrokenCycleOfWaitsStillLeavesOneAnswerPerModule) {
  CompilerSetup setup;
  setup.host->add("a::A", "%cv 2.0\nfun f(x) = x\n");
  setup.host->add("a::B", "%cv 2.0\nfun g(x) = x\n");
  auto compiler = setup.compiler();
  // Each first translation waits until both threads hold their module, then needs the other:
  // the second to ask closes a cycle and compiles the other module without its lock.
  std::barrier bothHolding(2);
  std::mutex guard;
  std::map<std::string, std::set<ModuleNode*>> seen;
  auto remember = [&](const std::string& name, const std::shared_ptr<ModuleNode>& node) {
    std::lock_guard lock(guard);
    seen[name].insert(node.get());
  };
  setup.record->before = [&](const std::string& module, int translation) {
    // The repeated translation has no partner left to meet at the barrier and would wait there
    // forever. Only the two first translations may take part.
    if (translation != 1) return;
    bothHolding.arrive_and_wait();
    const std::string other = module == "a::A" ? "a::B" : "a::A";
    // The hook asks as a new request with its own context, and its answer is recorded like those
    // of the outer calls, so each module is seen by two callers.
    auto context = setup.request();
    remember(other, compiler->compile(ResourceIdentifier(other), *context));
  };
  std::vector<std::thread> threads;
  for (const char* name : {"a::A", "a::B"}) {
    // The name is captured by value because the loop variable changes while the thread is running.
    threads.emplace_back([&, name] {
      auto context = setup.request();
      remember(name, compiler->compile(ResourceIdentifier(name), *context));
    });
  }
  for (auto& thread : threads) thread.join();
  auto context = setup.request();
  for (const char* name : {"a::A", "a::B"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(seen[name].size(), 1u);  // every caller got the same node
    // The node the callers received must also be the one the cache hands out later, not the
    // discarded duplicate.
    EXPECT_EQ(*seen[name].begin(), compiler->compile(ResourceIdentifier(name), *context).get());
  }
  EXPECT_EQ(compiler->cachedModules(), 2u);
  // Each module is translated once at first, which makes 2, and the thread that breaks the cycle
  // adds 1. Which module gets the extra translation depends on timing, so the sum is checked.
  EXPECT_EQ(setup.record->count("a::A") + setup.record->count("a::B"), 3);  // one module translated twice
}

// The member asked first finds the module and compiles it, so the other one's cache stays empty.
// Swapping the order swaps the counts 1 and 0.
TEST(ModuleNodeCompilerTest, ACompositeAsksItsFirstMemberFirst) {
  CompilerSetup setup;
  setup.host->add("a::Lib", "%cv 2.0\nfun f(x) = x\n");
  auto context = setup.request();
  for (bool parentFirst : {true, false}) {
    SCOPED_TRACE(parentFirst);
    // New compilers in each round start with empty caches, otherwise the second round would still
    // count what the first compiled.
    auto parent = setup.compiler();
    auto child = setup.compiler();
    CompositeRuntimeModuleNodeCompiler chain(parentFirst ? parent : child, parentFirst ? child : parent);
    ASSERT_TRUE(chain.compile(ResourceIdentifier("a::Lib"), *context));
    EXPECT_EQ(parent->cachedModules(), parentFirst ? 1u : 0u);
    EXPECT_EQ(child->cachedModules(), parentFirst ? 0u : 1u);
    // The chain finds the function in whichever member compiled it, so the answer is the same in
    // both orders.
    EXPECT_EQ(chain.functionInfo("a::Lib", "f"), (FunctionInfo{{1}, false}));
  }
  auto parent = setup.compiler();
  // The casts pin the kind of compiler each factory builds: `chain` with a parent gives a
  // composite, `apply` a single default compiler.
  EXPECT_TRUE(std::dynamic_pointer_cast<CompositeRuntimeModuleNodeCompiler>(
      RuntimeModuleNodeCompilers::chain(setup.manager, setup.translator(), parent, true)));
  EXPECT_TRUE(std::dynamic_pointer_cast<DefaultRuntimeModuleNodeCompiler>(
      RuntimeModuleNodeCompilers::apply(setup.manager, setup.translator())));
}

TEST(ModuleNodeCompilerTest, TheCompilerPhasesBuildTheExecutables) {
  CompilerSetup setup;
  auto compiler = setup.compiler();
  auto context = setup.request();
  // Parsing runs up to the scope phase, because its result is what the compiler phase takes as
  // input.
  auto parsed = parser::ModuleParser::instance().parse(
      parser::ModuleParser::instance().scopePhase(),
      sdk::DefaultCorvResource::make("m.cvl", "%cv 2.0\nfun main(in) = in\n"), *context);
  ASSERT_TRUE(parsed.isSuccessful());
  InterpreterModuleCompilerPhase phase(*compiler, setup.translator());
  parser::PhaseResult<CompilationResult> result = phase.call(parsed.getResult(), *context);
  ASSERT_TRUE(result.isSuccessful());
  // The raw pointer is borrowed from `result`, which must stay alive while `module` is used.
  auto* module = dynamic_cast<InterpretedModuleExecutableCorv*>(result.getResult().executable.get());
  ASSERT_TRUE(module);
  EXPECT_EQ(module->functionName(), "main");
  // The executable keeps the parsed tree itself, not a copy, hence the comparison of pointers.
  EXPECT_EQ(module->astDocument(), parsed.getResult().astNode());
  // A script tree is refused by the module phase.
  auto script = parser::MappingParser::instance().parse(parser::MappingParser::instance().scopePhase(),
                                                        sdk::DefaultCorvResource::make("s.cvl", "%cv 2.0\n---\n1"),
                                                        *context);
  ASSERT_TRUE(script.isSuccessful());
  // The wrong kind of tree raises an exception and is not reported as an unsuccessful phase
  // result, so callers cannot rely on `isSuccessful` for this case.
  EXPECT_THROW(phase.call(script.getResult(), *context), std::invalid_argument);
}

}  // namespace
}  // namespace corvane::interpreted
