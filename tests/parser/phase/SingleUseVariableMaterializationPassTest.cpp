/*
 * Runs a pass that moves key selections on chosen inputs out of a script's body into header
 * variables, and compares the result as S-expressions. A script is first parsed to the canonical
 * stage, its inputs are then marked as injected, and only after that is the pass run by hand. The
 * tests cover which selections are moved, how the variables are named and marked, and which inputs
 * are left alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/phase/SingleUseVariableMaterializationPass.h"
#include "support/AstSexpr.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

using scope::testing::ScopeEngine;

// A parsing context whose settings name the inputs to extract from. The engine supplies the
// remaining parameters and is declared first, so it is destroyed after the context.
struct Extraction {
  ScopeEngine engine;
  std::unique_ptr<ParsingContext> context;

  explicit Extraction(std::vector<std::string> inputs) {
    // Works on a copy of the parameters: the engine's own context keeps its settings and its
    // collector.
    ParsingContext::Parameters p = engine.context().parameters();
    p.settings = std::make_shared<SelectionExtractionSettings>(std::move(inputs));
    p.messageCollector = std::make_shared<MessageCollector>();
    context = std::make_unique<ParsingContext>(std::move(p));
  }
  ParsingResultWithDummyScopeNavigator canonical(const std::string& text) {
    const MappingParser& parser = MappingParser::instance();
    return parser.parse(parser.canonicalAstPhase(), sdk::DefaultCorvResource::make("s.cvl", text), *context).getResult();
  }
  // The script's header (without the version) and body after the pass ran, its `vars` input taken
  // as one the host declared.
  std::string run(const std::string& body) {
    ParsingResultWithDummyScopeNavigator parsed =
        canonical("%cv 2.0\ninput vars application/json\nvar k = 1\n---\n" + body);
    auto* document = static_cast<DocumentNode*>(parsed.astNode());
    // Index 0 is the version directive, so index 1 is the input. Without this mark the pass would
    // treat it as declared by the script and leave it alone.
    AstNodeHelper::markInjectedNode(document->header()->directives()[1], parsed.arena());
    SingleUseVariableMaterializationPass().run(parsed, *context);
    std::string text;
    for (DirectiveNode* d : document->header()->directives()) {
      // Skips k, which the fixture declares so that a case can select by variable; what remains
      // are the variables added by the pass.
      if (auto* var = dynamic_cast<VarDirective*>(d); var && var->variable()->name() != "k") {
        text += var->variable()->name();
        if (var->variable()->isAnnotatedWith<MaterializeVariableAnnotation>()) text += "!";
        text += "=" + testgrammar::sexpr(var->value()) + " ";
      }
    }
    return text + "--- " + testgrammar::sexpr(document->root());
  }
};

TEST(SingleUseVariableMaterializationPassTest, KeySelectionsOfTheChosenInputBecomeLazyHeaderVariables) {
  struct Case {
    const char* body;
    const char* expected;  // declared variables (`!` when marked to be materialised), then the body
  };
  // The suffix follows the operator: a plain selection ends in _nsn, "?" in _en and "!" in _nusn.
  // Repeating one selection reuses one variable, which stays unmarked, as in [vars.foo, vars.foo].
  // Two different variables are both marked, and so is a single one read inside a function. In
  // vars.foo.bar only the step on the input itself moves; .bar stays in the body and reads from
  // the variable.
  const Case cases[] = {
      {"vars.foo", "__vars_foo_nsn=(safe (. vars foo)) --- __vars_foo_nsn"},
      {"[vars.foo, vars.foo]", "__vars_foo_nsn=(safe (. vars foo)) --- (ArrayNode __vars_foo_nsn __vars_foo_nsn)"},
      {"[vars.foo, vars.bar]",
       "__vars_foo_nsn!=(safe (. vars foo)) __vars_bar_nsn!=(safe (. vars bar)) --- (ArrayNode __vars_foo_nsn __vars_bar_nsn)"},
      {"(x) -> vars.foo",
       "__vars_foo_nsn!=(safe (. vars foo)) --- (FunctionNode (FunctionParameters (FunctionParameter x)) __vars_foo_nsn)"},
      {"vars.foo?", "__vars_foo_en=(exists (. vars foo)) --- __vars_foo_en"},
      {"vars.foo!", "__vars_foo_nusn=(unsafe (. vars foo)) --- __vars_foo_nusn"},
      {"[vars.foo, vars.foo?]",
       "__vars_foo_nsn!=(safe (. vars foo)) __vars_foo_en!=(exists (. vars foo)) --- (ArrayNode __vars_foo_nsn __vars_foo_en)"},
      {"[vars.'foo', vars.foo]", "__vars_foo_nsn=(safe (. vars \"foo\")) --- (ArrayNode __vars_foo_nsn __vars_foo_nsn)"},
      {"vars.foo.bar", "__vars_foo_nsn=(safe (. vars foo)) --- (safe (. __vars_foo_nsn bar))"},
      // The operator is part of the name: two selections of one key never share a name.
      {"[vars.foo, vars.@foo]",
       "__vars_foo_nsn!=(safe (. vars foo)) __vars_foo_attr_nsn!=(safe (.@ vars foo)) "
       "--- (ArrayNode __vars_foo_nsn __vars_foo_attr_nsn)"},
      // Not a literal key selection of the input: left as written.
      {"[vars[0], vars['foo'], vars[k], vars, f(vars)]",
       "--- (ArrayNode (safe ([] vars 0)) (safe ([.] vars \"foo\")) (safe ([] vars k)) vars (call f vars))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // A new context and tree for each case, so names taken in one cannot affect the next.
    Extraction extraction({"vars"});
    EXPECT_EQ(extraction.run(c.body), c.expected);
  }
}

TEST(SingleUseVariableMaterializationPassTest, OnlyChosenInputsTheCompilerInjectedAreRewritten) {
  const std::string text = "%cv 2.0\ninput vars application/json\n---\nvars.foo";
  // The empty list chooses no input, and the second list chooses one that the script declared
  // itself. Either way the selection has to stay in the body.
  for (const auto& inputs : {std::vector<std::string>{}, std::vector<std::string>{"vars"}}) {
    Extraction extraction(inputs);
    ParsingResultWithDummyScopeNavigator parsed = extraction.canonical(text);  // the script declares `vars`
    EXPECT_EQ(testgrammar::sexpr(parsed.astNode()),
              "(DocumentNode (HeaderNode (VersionDirective 2 0) (InputDirective application/json vars) "
              "(ImportDirective (ImportedElement cv::Core) (ImportedElements (ImportedElement *)))) (safe (. vars foo)))");
  }
  // The directives the pass declares follow their inputs and are marked; a name already taken (here
  // by the selection of another input) is not reused.
  Extraction extraction({"a_b", "a"});
  ParsingResultWithDummyScopeNavigator parsed = extraction.canonical(
      "%cv 2.0\ninput a_b application/json\ninput a application/json\n---\n[a_b.c, a.b_c]");
  auto* document = static_cast<DocumentNode*>(parsed.astNode());
  // Both inputs are marked before the pass runs, because the variables it inserts shift the later
  // positions.
  AstNodeHelper::markInjectedNode(document->header()->directives()[1], parsed.arena());
  AstNodeHelper::markInjectedNode(document->header()->directives()[2], parsed.arena());
  SingleUseVariableMaterializationPass().run(parsed, *extraction.context);
  std::vector<std::string> names;
  // Each variable is placed right after its input, which gives version, a_b, variable, a,
  // variable: the new ones are at 2 and 4.
  for (std::size_t i : {2u, 4u}) {
    auto* declared = dynamic_cast<VarDirective*>(document->header()->directives()[i]);
    ASSERT_NE(declared, nullptr) << i;
    names.push_back(declared->variable()->name());
    EXPECT_TRUE(declared->isAnnotatedWith<InjectedNodeAnnotation>());
    // The lazy annotation is attached as code, so the selection is not evaluated merely because it
    // moved to the header.
    ASSERT_EQ(declared->codeAnnotations().size(), 1u);
    EXPECT_EQ(declared->codeAnnotations()[0]->name()->name(), "cv::Core::Lazy");
  }
  // Joined with underscores, a_b.c and a.b_c lead to the same name; the second one gets _2 so that
  // the two do not collide.
  EXPECT_EQ(names, (std::vector<std::string>{"__a_b_c_nsn", "__a_b_c_nsn_2"}));
}

}  // namespace
}  // namespace corvane::parser
