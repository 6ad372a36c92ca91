// Scripts and modules compiled through the real chains, with the diagnostics, marks and rewrites
// they must come out with. Each file under tests/parser/phase/data/checks holds cases:
//
//   === script|module <title>        the unit (a module's name is set with `context name`)
//   <its text>
//   +++ module <name>                a module the host serves for this case, its text following
//   <its text>
//   +++ context <setting>            input <name> | import <module> | level <x.y.z> |
//                                    component <name> <x.y.z> | owner <component> <module>... |
//                                    name <identifier> | skip-verification | stage canonical |
//                                    stage type (the type-checking chain) | crypto <algorithm>...
//                                    (taint analysis on, these forbidden) | sensitive <module>...
//   >>> error|warning <Kind> <place> <text>
//   >>> stream <name> yes|no         the streaming mark of an input or parameter, followed by
//   >>> reason <Kind> <place> <text> its reasons in order
//   >>> tailrec <name> yes|no        the tail-recursion mark of a declared function
//   >>> tailrec-call <place>         a call that carries the self-call mark (all are listed)
//   >>> settings <name> <text>       the data-format settings a `var` carries (none: no mark)
//   >>> header <S-expression>        the root's directives after the chain
//   >>> injected <i>...              the indices of the directives that carry the injected mark
//
// Every case checks the errors and the warnings exactly, in order (none when none is listed).
// A place is `[b, e)` in the unit's text, `<module>[b, e)` in a served module, or `unknown`;
// texts write a line break as \n.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/annotation/DataFormatExtensionAnnotation.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/component/ComponentManager.h"
#include "scope/AstNavigator.h"
#include "support/AstSexpr.h"
#include "support/CaseFiles.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

// Components as a case declares them: module name to component name.
class FixedComponents final : public ComponentManager {
 public:
  std::map<std::string, std::string> owners;
  std::optional<ComponentDescriptor> byResource(const std::string& resource) const override {
    auto it = owners.find(resource);
    if (it == owners.end()) return std::nullopt;
    return ComponentDescriptor{it->second, {resource}, "test"};
  }
  std::vector<ComponentDescriptor> getComponents() const override { return {}; }
};

std::string escapedText(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

std::string placeOf(const CorvLocationRef& location, const ResourceIdentifier& unit) {
  if (!location || location.get() == UnknownLocation::ref().get()) return "unknown";
  const std::string span = "[" + std::to_string(location->startPosition()->index()) + ", " +
                           std::to_string(location->endPosition()->index()) + ")";
  return location->resourceName() == unit ? span : location->resourceName().name() + span;
}

std::vector<std::string> rendered(const std::vector<MessageEntry>& entries, const ResourceIdentifier& unit) {
  std::vector<std::string> out;
  for (const MessageEntry& e : entries)
    out.push_back(e.message->kind() + " " + placeOf(e.location, unit) + " " + escapedText(e.message->message()));
  return out;
}

// The declaring name of that text: an input's, a parameter's, a function's or a variable's.
NameIdentifier* declaredName(const ScopeGraphResult& result, const std::string& name) {
  scope::AstNavigator& tree = result.scope()->astNavigator();
  for (NameIdentifier* candidate : AstNodeHelper::collectChildrenWith<NameIdentifier>(result.astNode())) {
    if (candidate->name() != name) continue;
    AstNode* parent = tree.parentOf(candidate);
    if (dynamic_cast<InputDirective*>(parent) || dynamic_cast<FunctionParameter*>(parent) ||
        dynamic_cast<FunctionDirectiveNode*>(parent) || dynamic_cast<VarDirective*>(parent))
      return candidate;
  }
  return nullptr;
}

const ResourceIdentifier& unit(const ParsingContext& context) { return context.nameIdentifier(); }

void checkCase(const corvane::testing::DataCase& c) {
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + " " + c.title);
  const bool isModule = c.kind == "module";
  std::vector<std::string> settings;
  for (const corvane::testing::CasePart& part : c.parts)
    if (part.marker == "context") settings.push_back(part.argument);
  scope::testing::ScopeEngine engine;
  engine.verify = true;
  engine.implicitImports = true;
  auto components = std::make_shared<FixedComponents>();
  engine.componentManager = components;
  for (const corvane::testing::CasePart& part : c.parts)
    if (part.marker == "module") engine.module(part.argument, part.text);
  std::string unitName = isModule ? "a::Unit" : "script";
  bool canonicalOnly = false;
  bool typeChecking = false;
  for (const std::string& setting : settings) {
    std::istringstream words(setting);
    std::string what;
    words >> what;
    if (what == "name") words >> unitName;
    if (what == "owner") {
      std::string component, module;
      words >> component;
      while (words >> module) components->owners[module] = component;
    }
    if (what == "stage") {
      std::string stage;
      words >> stage;
      (stage == "type" ? typeChecking : canonicalOnly) = true;
    }
  }
  // Units the type-checking chain reaches are type-checked in the cache as well.
  if (typeChecking) {
    ModuleCompilationStages stages;
    stages.scope = [] { return ModuleParser::instance().typeCheckingChainScopeStage(); };
    stages.typeCheck = [] { return ModuleParser::instance().typeCheckingStage(); };
    engine.cache(std::move(stages));
  }
  ParsingContext& context = engine.context(unitName.c_str());
  for (const std::string& setting : settings) {
    std::istringstream words(setting);
    std::string what, a, b;
    words >> what >> a >> b;
    if (what == "input") context.addImplicitInput(a, nullptr);
    if (what == "import") context.addImplicitImport(a);
    if (what == "level") context.withLanguageLevel(*versioncheck::SVersion::fromString(a));
    if (what == "component") context.withComponentLanguageLevel(a, *versioncheck::SVersion::fromString(b));
    if (what == "skip-verification") context.skipVerification(true);
    if (what == "crypto" || what == "sensitive") {
      std::istringstream names(setting.substr(what.size()));
      std::vector<std::string> listed;
      for (std::string name; names >> name;) listed.push_back(name);
      if (what == "crypto") {
        context.runCryptoTaintAnalysis(true);
        context.cryptoInsecureAlgorithms(listed);
      } else {
        context.cryptoSensitiveModules(std::vector<ResourceIdentifier>(listed.begin(), listed.end()));
      }
    }
  }

  const UnitParser& parser = isModule ? static_cast<const UnitParser&>(ModuleParser::instance())
                                      : static_cast<const UnitParser&>(MappingParser::instance());
  const sdk::CorvResourceRef resource = sdk::DefaultCorvResource::make(unitName + ".cvl", c.text);
  std::optional<ParsingResult> tree;
  std::shared_ptr<scope::ScopesNavigator> scopes;
  if (canonicalOnly) {
    auto result = parser.parse(parser.canonicalAstPhase(), resource, context);
    if (result.hasResult()) tree = result.getResult();
  } else if (typeChecking) {
    auto result = parser.parse(parser.typeCheckingChain(), resource, context);
    if (result.hasResult()) {
      tree = result.getResult();
      scopes = result.getResult().scope();
    }
  } else {
    auto result = parser.parse(parser.scopePhase(), resource, context);
    if (result.hasResult()) {
      tree = result.getResult();
      scopes = result.getResult().scope();
    }
  }

  std::vector<std::string> errors, warnings, reasonsOf;
  std::optional<ScopeGraphResult> scoped;
  if (tree && scopes) scoped = ScopeGraphResult(*tree, scopes);
  std::vector<std::string> expectedCalls;
  bool callsChecked = false;
  for (std::size_t i = 0; i < c.expectations.size(); ++i) {
    const std::string& expectation = c.expectations[i];
    const std::size_t blank = expectation.find(' ');
    const std::string what = expectation.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : expectation.substr(blank + 1);
    if (what == "error") {
      errors.push_back(rest);
    } else if (what == "warning") {
      warnings.push_back(rest);
    } else if (what == "stream" || what == "tailrec") {
      ASSERT_TRUE(scoped) << "no scope result";
      std::istringstream words(rest);
      std::string name, answer;
      words >> name >> answer;
      NameIdentifier* declared = declaredName(*scoped, name);
      ASSERT_TRUE(declared) << name;
      if (what == "tailrec") {
        EXPECT_EQ(declared->isAnnotatedWith<TailRecFunctionAnnotation>(), answer == "yes") << name;
        continue;
      }
      auto* mark = declared->annotation<StreamingCapableVariableAnnotation>();
      ASSERT_TRUE(mark) << name << " carries no streaming mark";
      EXPECT_EQ(mark->canStream(), answer == "yes") << name;
      std::vector<std::string> expectedReasons;
      while (i + 1 < c.expectations.size() && c.expectations[i + 1].rfind("reason ", 0) == 0)
        expectedReasons.push_back(c.expectations[++i].substr(7));
      EXPECT_EQ(rendered(mark->reasons(), context.nameIdentifier()), expectedReasons) << name;
    } else if (what == "settings") {
      ASSERT_TRUE(tree) << "no tree";
      const std::size_t space = rest.find(' ');
      const std::string name = rest.substr(0, space);
      std::string text = "none";
      for (VarDirective* var : AstNodeHelper::collectChildrenWith<VarDirective>(tree->astNode())) {
        if (var->variable()->name() != name) continue;
        if (auto* mark = var->annotation<DataFormatExtensionAnnotation>()) text = mark->dataFormatSetting().toString();
      }
      EXPECT_EQ(text, rest.substr(space + 1)) << name;
    } else if (what == "tailrec-call") {
      callsChecked = true;
      expectedCalls.push_back(rest);
    } else if (what == "header") {
      ASSERT_TRUE(tree) << "no tree";
      auto* holder = dynamic_cast<DirectivesCapableNode*>(tree->astNode());
      std::string text;
      for (AstNode* d : holder->directives()) text += (text.empty() ? "" : " ") + testgrammar::sexpr(d);
      EXPECT_EQ(text, rest);
    } else if (what == "injected") {
      ASSERT_TRUE(tree) << "no tree";
      auto* holder = dynamic_cast<DirectivesCapableNode*>(tree->astNode());
      std::string indices;
      const AstNodes directives = holder->directives();
      for (std::size_t d = 0; d < directives.size(); ++d)
        if (directives[d]->isAnnotatedWith<InjectedNodeAnnotation>())
          indices += (indices.empty() ? "" : " ") + std::to_string(d);
      EXPECT_EQ(indices, rest);
    } else {
      ADD_FAILURE() << "unknown expectation: " << expectation;
    }
  }
  if (callsChecked) {
    ASSERT_TRUE(scoped);
    std::vector<std::string> marked;
    for (FunctionCallNode* call : AstNodeHelper::collectChildrenWith<FunctionCallNode>(scoped->astNode()))
      if (call->isAnnotatedWith<TailRecFunctionCallAnnotation>()) marked.push_back(placeOf(call->location(), context.nameIdentifier()));
    std::sort(marked.begin(), marked.end());
    std::sort(expectedCalls.begin(), expectedCalls.end());
    EXPECT_EQ(marked, expectedCalls);
  }
  const std::vector<std::string> actualErrors = rendered(context.messageCollector().errorMessages(), unit(context));
  std::vector<MessageEntry> warningEntries = context.messageCollector().warningMessages();
  // The standard library's own type check may warn (coercions inside cv::Core): not the case's business.
  if (typeChecking) {
    std::erase_if(warningEntries, [](const MessageEntry& e) {
      return e.location && e.location->resourceName().name().rfind("cv::", 0) == 0;
    });
  }
  const std::vector<std::string> actualWarnings = rendered(warningEntries, unit(context));
  if (actualErrors != errors || actualWarnings != warnings) {
    std::string listed;
    for (const std::string& e : actualErrors) listed += ">>> error " + e + "\n";
    for (const std::string& w : actualWarnings) listed += ">>> warning " + w + "\n";
    ADD_FAILURE() << "the diagnostics are:\n" << listed;
  }
}

TEST(ChecksCasesTest, EveryCaseComesOutAsWritten) {
  const auto cases = corvane::testing::readDataCases(
      std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/parser/phase/data/checks", true);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) checkCase(c);
}

}  // namespace
}  // namespace corvane::parser
