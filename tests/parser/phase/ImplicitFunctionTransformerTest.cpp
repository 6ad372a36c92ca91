/*
 * Checks the rewrite that wraps the right operand of an infix call in a function literal when the
 * callee expects a function there. Scripts are parsed, their overloads grouped, and the canonical
 * phases run against a core module fixture; the resulting tree is compared as an S-expression or
 * inspected node by node. Other tests cover the parser's hint about infix calls, the marks and
 * positions of inserted nodes, and the warnings for overloads that disagree. Each case builds a
 * new engine, so messages of one case do not reach the next.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/messages/Diagnostics.h"
#include "support/AstSexpr.h"
#include "support/CoreModuleFixture.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

using scope::testing::ScopeEngine;

// Stands in for the overload grouping of the canonical stage in these tests: `fun` directives of
// one name become one directive over an OverloadedFunctionNode, placed at the last of them.
class GroupOverloadsForTest final : public FullCompileOnlyPhase<ParsingResult> {
 public:
  void run(const ParsingResult& input, ParsingContext&) const override {
    core::Arena& arena = input.arena();
    // Works in two passes, because whether a name is overloaded is known only once the whole list
    // has been seen. Names are collected in source order.
    auto group = [&](const DirectiveNodes& list) {
      std::map<std::string, std::vector<FunctionDirectiveNode*>> byName;
      for (DirectiveNode* d : list)
        if (auto* f = dynamic_cast<FunctionDirectiveNode*>(d); f && dynamic_cast<FunctionNode*>(f->literal()))
          byName[f->variable()->name()].push_back(f);
      DirectiveNodes out;
      for (DirectiveNode* d : list) {
        auto* f = dynamic_cast<FunctionDirectiveNode*>(d);
        auto it = f ? byName.find(f->variable()->name()) : byName.end();
        if (it == byName.end() || it->second.size() < 2) {
          // An earlier overload matches neither branch and so drops out. From fun g, var x, fun g
          // the result is var x followed by one g that holds both functions.
          out.push_back(d);
        } else if (it->second.back() == f) {
          // The name node is cloned so that the new directive has its own child and does not share
          // one with the directive it replaces.
          out.push_back(FunctionDirectiveNode::make(arena, cloneAst(f->variable(), arena),
                                                    arena.make<OverloadedFunctionNode>(it->second)));
        }
      }
      return out;
    };
    if (auto* module = dynamic_cast<ModuleNode*>(input.astNode())) module->elements(group(module->elements()));
    if (auto* document = dynamic_cast<DocumentNode*>(input.astNode()))
      document->header()->directives(group(document->header()->directives()));
  }
};

// The S-expression with function literals written `(fn (params) body)`.
std::string withShortLiterals(std::string text) {
  // Shortens parameters that are a bare name; one with further parts stays long. (FunctionNode
  // (FunctionParameters (FunctionParameter $) (FunctionParameter $$)) 1) ends up as (fn ($ $$) 1).
  text = std::regex_replace(text, std::regex(R"(\(FunctionParameter ([^() ]+)\))"), "$1");
  return std::regex_replace(text, std::regex(R"(FunctionNode \(FunctionParameters ?)"), "fn (");
}

PhasePtr<ParsingResult, ParsingResult> groupingForTest() { return std::make_shared<GroupOverloadsForTest>(); }

struct CanonicalRun {
  ScopeEngine engine;
  CanonicalRun() {
    engine.module(testing::kCoreModuleName, testing::kCoreModuleFixture);
    // Modules get the same grouping before the canonical phases as scripts get in script(), so
    // imported overloads also arrive as one directive.
    engine.cache(ModuleCompilationStages{
        [] { return groupingForTest()->chainWith(ModuleParser::instance().canonicalPhasePhases()); }});
  }
  // The canonical result of a script whose header imports the core module.
  ParsingResultWithDummyScopeNavigator script(const std::string& text, ParsingContext& context) {
    const MappingParser& parser = MappingParser::instance();
    auto chain = parser.parsingPhase()->chainWith(groupingForTest())->chainWith(parser.canonicalPhasePhases());
    auto result = parser.parse(chain, sdk::DefaultCorvResource::make("script.cvl", text), context);
    // An ASSERT macro cannot be used in a function that returns a value. If this check fails,
    // getResult throws and no tree is returned.
    EXPECT_TRUE(result.hasResult()) << context.messageCollector().errorMessageString();
    return result.getResult();
  }
  // The header text goes between the import and the separator. Just the document's root is
  // printed, so functions declared in the header do not show in the expected text.
  std::string body(const std::string& header, const std::string& body, ParsingContext& context) {
    auto result = script("%cv 2.0\nimport * from cv::Core\n" + header + "\n---\n" + body, context);
    return withShortLiterals(testgrammar::sexpr(static_cast<DocumentNode*>(result.astNode())->root()));
  }
};

// The callee's second parameter gives the number of parameters, and each position adds one dollar
// sign. map expects two, so items map 1 becomes (fn ($ $$) 1) although the body uses neither. A
// literal that is too short is filled up, so (x) against three gives x, $$, $$$; one that is too
// long, such as (a, b, c) against two, stays as written.
TEST(ImplicitFunctionTransformerTest, RightOperandsBecomeLiteralsWithDollarParameters) {
  struct Case {
    const char* header;
    const char* body;
    const char* expected;
  };
  // Array elements are filled up with other names: (s) against two parameters becomes s and $1,
  // numbered by position from zero. An array inside a do block is rewritten when the callee is an
  // overload group, but not when it is a single function.
  const Case cases[] = {
      // The core overload groups: two, three and two parameters.
      {"", "items map $.name", "(infix map items (fn ($ $$) (safe (. $ name))))"},
      {"", "obj mapObject {($$): $}", "(infix mapObject obj (fn ($ $$ $$$) (obj (: (DynamicKeyNode $$) $))))"},
      {"", "items reduce ($ + $$)", "(infix reduce items (fn ($ $$) (+ $ $$)))"},
      // Wrapped whatever it mentions; a literal is completed, never shortened.
      {"", "items map 1", "(infix map items (fn ($ $$) 1))"},
      {"", "items map (item) -> item.name", "(infix map items (fn (item $$) (safe (. item name))))"},
      {"", "items map (a, b, c) -> a", "(infix map items (fn (a b c) a))"},
      {"fun three(v, f: (a: String, b: String, c: String) -> String) = v", "1 three (x) -> x",
       "(infix three 1 (fn (x $$ $$$) x))"},
      // Prefix calls, callees that are no `fun` with two parameters.
      {"", "map(items, $.name)", "(call map items (safe (. $ name)))"},
      {"var f = (a, b) -> a", "1 f 2", "(infix f 1 2)"},
      {"fun one(a) = a", "1 one 2", "(infix one 1 2)"},
      // Aliases are followed, also an alias of an alias; a cycle of aliases gives up.
      {"type Mapper = (x: Any) -> Any\nfun apply(v, m: Mapper) = v", "v apply upper($)",
       "(infix apply v (fn ($) (call upper $)))"},
      {"type M1 = (x: Any) -> Any\ntype M2 = M1\nfun apply(v, m: M2) = v", "v apply $", "(infix apply v (fn ($) $))"},
      {"type A = B\ntype B = A\nfun h(v, m: A) = v\nfun k(v, m: Array<A>) = v", "[1 h $, 1 k [$]]",
       "(ArrayNode (infix h 1 $) (infix k 1 (ArrayNode $)))"},
      // Arrays of functions, element by element.
      {"fun all(v, fs: Array<(s: String) -> String>) = v", "v all [upper($), (s) -> s]",
       "(infix all v (ArrayNode (fn ($) (call upper $)) (fn (s) s)))"},
      {"fun all(v, fs: Array<(s: String, i: Number) -> String>) = v", "v all [(s) -> s]",
       "(infix all v (ArrayNode (fn (s $1) s)))"},
      {"fun all(v, fs: Array<(s: String) -> String>) = v", "v all do { [upper($)] }",
       "(infix all v (DoBlockNode (HeaderNode) (ArrayNode (call upper $))))"},
      // Overload groups: the array inside a do block; the fewest parameters win.
      {"fun all(v, fs: Array<(s: String) -> String>) = v\nfun all(v: Null, fs: Array<(s: String) -> String>) = v",
       "v all do { [upper($)] }", "(infix all v (DoBlockNode (HeaderNode) (ArrayNode (fn ($) (call upper $)))))"},
      {"fun g(v, f: (a, b, c) -> Any) = v\nfun g(v: Null, f: (a) -> Any) = v", "v g $", "(infix g v (fn ($) $))"},
      // The innermost qualifying call takes `$`.
      {"", "a map (b map $.x)", "(infix map a (fn ($ $$) (infix map b (fn ($ $$) (safe (. $ x))))))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " --- " + c.body);
    CanonicalRun run;
    ParsingContext& context = run.engine.context();
    EXPECT_EQ(run.body(c.header, c.body, context), c.expected);
    // Callees that do not qualify and cycles of aliases are passed over in silence.
    EXPECT_TRUE(context.messageCollector().warningMessages().empty());
  }
}

// The parse tells a tree without infix calls, on which the rewrite then looks for none.
TEST(ImplicitFunctionTransformerTest, TheParseTellsATreeWithoutInfixCalls) {
  struct Case {
    const char* body;
    bool mayHold;
  };
  // Operators such as + and prefix calls do not count as infix calls, so the first body gives
  // false even though it calls map.
  const Case cases[] = {
      {"[1 + 2, map([1], $), { a: 1 }]", false},
      {"items map $.name", true},
      {"[1, 2] map ($ + 1) filter ($ > 1)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CanonicalRun run;
    ParsingContext& context = run.engine.context();
    const MappingParser& parser = MappingParser::instance();
    // The parsing phase runs alone, which shows that the hint comes from the parse and not from a
    // later phase.
    auto parsed = parser.parse(parser.parsingPhase(),
                               sdk::DefaultCorvResource::make("script.cvl", std::string("%cv 2.0\n---\n") + c.body),
                               context);
    ASSERT_TRUE(parsed.hasResult());
    EXPECT_EQ(parsed.getResult().mayHoldInfixCalls(), c.mayHold);
  }
  // Through the canonical stage the rewrite still runs where the tree has one.
  CanonicalRun run;
  EXPECT_EQ(run.body("", "items map $.name", run.engine.context()), "(infix map items (fn ($ $$) (safe (. $ name))))");
}

TEST(ImplicitFunctionTransformerTest, InjectedLiteralsAndParametersCarryTheirMarksAndPlaces) {
  CanonicalRun run;
  ParsingContext& context = run.engine.context();
  const std::string text =
      "%cv 2.0\nimport * from cv::Core\nfun all(v, fs: Array<(s: String) -> String>) = v\n---\n"
      "[items map $.name, 1 all [$]]";
  auto result = run.script(text, context);
  auto calls = AstNodeHelper::collectChildrenWith<FunctionCallNode>(result.astNode());
  ASSERT_EQ(calls.size(), 2u);
  auto calleeName = [](FunctionCallNode* call) {
    return static_cast<VariableReferenceNode*>(call->function())->variable()->name();
  };
  // Told apart by callee name, so the order in which the calls are collected does not matter.
  FunctionCallNode* mapCall = calleeName(calls[0]) == "map" ? calls[0] : calls[1];
  FunctionCallNode* allCall = mapCall == calls[0] ? calls[1] : calls[0];

  auto* literal = dynamic_cast<FunctionNode*>(mapCall->args()->args()[1]);
  ASSERT_NE(literal, nullptr);
  EXPECT_TRUE(literal->isAnnotatedWith<InjectedNodeAnnotation>());
  const std::size_t bodyStart = text.find("$.name");
  EXPECT_EQ(literal->location()->startPosition()->index(), static_cast<std::int32_t>(bodyStart));
  for (FunctionParameter* p : literal->params()->paramList()) {
    EXPECT_TRUE(p->isAnnotatedWith<InjectedNodeAnnotation>());
    EXPECT_EQ(p->wtype(), nullptr);
    // $ and $$ have no text of their own in the script, so both get an empty span at the start of
    // the call, where items begins.
    CorvLocationRef at = p->variable()->location();
    EXPECT_EQ(at->startPosition()->index(), static_cast<std::int32_t>(text.find("items map")));
    EXPECT_EQ(at->endPosition()->index(), at->startPosition()->index());
  }
  // Element literals: the literal is marked, its parameters are not; named at the element.
  auto* array = dynamic_cast<ArrayNode*>(allCall->args()->args()[1]);
  auto* element = dynamic_cast<FunctionNode*>(array->elements()[0]);
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->isAnnotatedWith<InjectedNodeAnnotation>());
  FunctionParameter* p = element->params()->paramList()[0];
  // Unlike the operand's parameters above, an element's parameter carries no mark and sits at the
  // element, here the $ in [$].
  EXPECT_FALSE(p->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_EQ(p->variable()->location()->startPosition()->index(), static_cast<std::int32_t>(text.rfind("$]")));
}

// Nothing is inserted when one overload expects a function and another does not, whether the other
// has a different type or none at all. For arrays the element types are held to the same rule.
TEST(ImplicitFunctionTransformerTest, OverloadsThatDisagreeAreWarnedAboutAndLeftAlone) {
  struct Case {
    const char* header;
    const char* body;
    std::string warning;
  };
  const Case cases[] = {
      {"fun g(v, f: (x) -> Any) = v\nfun g(v: Null, f: String) = v", "1 g 2",
       FunctionInjectionNotPossible::make("g")->message()},
      {"fun g(v, f: (x) -> Any) = v\nfun g(v: Null, f) = v", "1 g 2", FunctionInjectionNotPossible::make("g")->message()},
      {"fun k(v, f: Array<(x) -> Any>) = v\nfun k(v: Null, f: Array<String>) = v", "1 k [3]",
       ArrayFunctionInjectionNotPossible::make("k")->message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    CanonicalRun run;
    ParsingContext& context = run.engine.context();
    const std::string body = run.body(c.header, c.body, context);
    // An inserted literal would print as fn, and nothing else in these bodies contains that text.
    EXPECT_EQ(body.find("fn"), std::string::npos) << body;
    const auto& warnings = context.messageCollector().warningMessages();
    // ASSERT returns before the index below could read an empty list. The count also shows one
    // warning for the call, not one per overload.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message->message(), c.warning);
    // An error would stop the chain between phases and leave no result, whereas a warning lets the
    // script compile on.
    EXPECT_FALSE(context.messageCollector().hasErrors());
  }
}

}  // namespace
}  // namespace corvane::parser
