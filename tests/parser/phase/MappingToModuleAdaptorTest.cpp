/*
 * Loads texts as modules through a real module manager and checks what a text with a body turns
 * into. Texts are registered with a host resolver stub, a parsing context asks the manager for the
 * scope graph of a module by name, and the resulting tree is printed and compared. A script comes
 * back as a module with the functions main and bind; a plain module comes back without them, and a
 * text that parses as neither gives the errors of the module parser.
 */
#include <gtest/gtest.h>

#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/phase/DefaultMappingToModuleAdaptor.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "support/AstSexpr.h"
#include "support/HostResolverStub.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

// A module cache whose source loader falls back on the adaptor its service lists name; the core
// module every unit imports comes from the engine's resources.
struct AdaptingEngine {
  std::shared_ptr<testing::HostResolverStub> host = std::make_shared<testing::HostResolverStub>();
  // One loader serves the modules, over a chain of two resolvers: the engine's own resources,
  // where the core module is found, and the host stub with the texts a test adds.
  std::shared_ptr<DefaultModuleParsingPhasesManager> manager = std::make_shared<DefaultModuleParsingPhasesManager>(
      std::make_shared<ModuleLoaderManager>(std::vector<ModuleLoaderRef>{std::make_shared<ResourceBasedModuleParser>(
          std::make_shared<sdk::ChainedCorvResourceResolver>(
              std::vector<sdk::ResolverRef>{sdk::ClassLoaderCorvResourceResolver::apply(), host}))}));
  // Owned here so that a context outlives the call that made it; the last test parses with the
  // latest one after its request has returned.
  std::vector<std::unique_ptr<ParsingContext>> contexts;

  // Each request gets a new context, while the manager is shared by all requests of one engine.
  PhaseResult<ScopeGraphResult> scoped(const std::string& module) {
    contexts.push_back(ParsingContext::apply(ResourceIdentifier("script"), manager, nullptr));
    return contexts.back()->getScopeGraphForModule(ResourceIdentifier(module));
  }
};

TEST(MappingToModuleAdaptorTest, AScriptImportedAsAModuleExposesMainAndBind) {
  AdaptingEngine engine;
  engine.host->add("s::Script",
                   "%cv 2.0\nimport * from s::Other\nns p http://x\ninput payload application/json\n"
                   "input attributes application/json\ntype T = Number | Null\nvar x = payload.a\nfun f(n) = n + x\n"
                   "output application/json\n---\nf(1)");
  engine.host->add("s::Other", "%cv 2.0\nvar o = 1\n");
  PhaseResult<ScopeGraphResult> result = engine.scoped("s::Script");
  ASSERT_TRUE(result.isSuccessful()) << result.messages()->errorMessageString();
  auto* module = dynamic_cast<ModuleNode*>(result.getResult().astNode());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->name()->name(), "s::Script");
  std::vector<std::string> elements;
  for (DirectiveNode* d : module->elements()) elements.push_back(testgrammar::sexpr(d));
  // Each input directive becomes a variable read from the parameter of the function: input payload
  // turns into a safe selection of payload on context.
  const std::string inputs =
      "(UsingVariableAssignments (UsingVariableAssignment payload (safe (. context payload))) "
      "(UsingVariableAssignment attributes (safe (. context attributes))))";
  // Variables and functions of the header go into a second using inside the first, so that x =
  // payload.a can read the payload bound by the outer one.
  const std::string declarations =
      "(UsingVariableAssignments (UsingVariableAssignment x (safe (. payload a))) (UsingVariableAssignment f "
      "(FunctionNode (FunctionParameters (FunctionParameter n)) (+ n x))))";
  // The script's header imports the core module after what it writes; the module chain adds the
  // module's own implicit import at the end.
  const std::string core = "(ImportDirective (ImportedElement cv::Core) (ImportedElements (ImportedElement *)))";
  // Seven elements: the import of s::Other, the namespace, the type, the script's core import,
  // main, bind and the module's core import.
  ASSERT_EQ(elements.size(), 7u);
  EXPECT_EQ(elements[0], "(ImportDirective (ImportedElement s::Other) (ImportedElements (ImportedElement *)))");
  EXPECT_EQ(elements[1], "(NamespaceDirective p http://x public)");
  // Only the start is compared; the printed form of the type expression is left open.
  EXPECT_EQ(elements[2].rfind("(TypeDirective T", 0), 0u);
  EXPECT_EQ(elements[3], core);
  EXPECT_EQ(elements[4], "(FunctionDirectiveNode main (FunctionNode (FunctionParameters (FunctionParameter context)) "
                         "(UsingNode " + inputs + " (UsingNode " + declarations + " (call f 1)))) public)");
  // bind repeats both using lists but answers an object with x, f and a main without parameters,
  // which calls the module's main with the context already given to bind.
  EXPECT_EQ(elements[5], "(FunctionDirectiveNode bind (FunctionNode (FunctionParameters (FunctionParameter context)) "
                         "(UsingNode " + inputs + " (UsingNode " + declarations +
                         " (obj (: x x) (: f f) (: main (FunctionNode (FunctionParameters) (call main context))))))) public)");
  EXPECT_EQ(elements[6], core);
  // The module's scopes resolve the script's names inside both functions, the core types included.
  EXPECT_EQ(scope::testing::texts(result.getResult().scope()->invalidReferences()), std::vector<std::string>{});
}

TEST(MappingToModuleAdaptorTest, ModulesAreNeverAdaptedAndTextsThatAreNeitherReportTheModuleErrors) {
  AdaptingEngine engine;
  engine.host->add("s::Plain", "%cv 2.0\nvar v = 1\n");
  engine.host->add("s::Empty", "%cv 2.0\n---\n1");
  engine.host->add("s::Broken", "%cv 2.0\nfun d(x) = \n)\n");
  PhaseResult<ScopeGraphResult> plain = engine.scoped("s::Plain");
  std::vector<std::string> names;
  // A module without functions of its own must show no function directive at all, which rules out
  // an added main or bind.
  for (DirectiveNode* d : static_cast<ModuleNode*>(plain.getResult().astNode())->elements())
    if (auto* f = dynamic_cast<FunctionDirectiveNode*>(d)) names.push_back(f->variable()->name());
  EXPECT_TRUE(names.empty());

  // No inputs, variables or functions: empty using lists, and bind answers main alone.
  PhaseResult<ScopeGraphResult> empty = engine.scoped("s::Empty");
  ASSERT_TRUE(empty.isSuccessful());
  const std::string text = testgrammar::sexpr(empty.getResult().astNode());
  EXPECT_NE(text.find("(UsingNode (UsingVariableAssignments) (UsingNode (UsingVariableAssignments) 1))"),
            std::string::npos) << text;
  EXPECT_NE(text.find("(obj (: main (FunctionNode (FunctionParameters) (call main context))))"), std::string::npos);

  PhaseResult<ScopeGraphResult> broken = engine.scoped("s::Broken");
  EXPECT_FALSE(broken.hasResult());
  ASSERT_TRUE(broken.hasErrors());
  ParsingContext& context = *engine.contexts.back();
  // The same text is parsed directly as a module, and its first error must read like the one from
  // the failed request.
  auto asModule = ModuleParser::instance().parse(ModuleParser::instance().parsingPhase(),
                                                 sdk::DefaultCorvResource::make("m.cvl", "%cv 2.0\nfun d(x) = \n)\n"), context);
  EXPECT_EQ(broken.errorMessages()[0].message->message(), asModule.errorMessages()[0].message->message());
}

}  // namespace
}  // namespace corvane::parser
