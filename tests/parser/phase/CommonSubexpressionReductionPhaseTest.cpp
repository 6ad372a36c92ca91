/*
 * Runs the common-subexpression phase on small units and checks which repeated selection chains it
 * moves into lazy header variables, and which it leaves alone. The usual path is that reduce()
 * compiles a script up to its scope graph and hands that to the phase, then headerAndBody()
 * renders the resulting tree as one line to compare with the expected text. Other tests look at
 * the nodes themselves: their places, marks and references. Whether the phase did anything is also
 * read from the scope graph, which is the same object when nothing was reduced and a new one after
 * a rewrite.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/CommonSubexpressionReductionPhase.h"
#include "support/AstSexpr.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

using scope::testing::ScopeEngine;

// The phase's input and output side by side, so that a test can tell a rebuilt scope graph from
// the one that went in.
struct Reduced {
  ScopeGraphResult before;
  // May hold no result, so the case table asserts hasResult() before it reads the tree.
  PhaseResult<ScopeGraphResult> after;
};

// Compiles the text in the engine's context and runs only this phase on the scope graph that comes
// out. The same context serves both steps, so the switch set here is the one the phase sees. With
// `on` false the phase is still called, which lets a test check that it then hands its input back.
Reduced reduce(ScopeEngine& engine, const std::string& text, bool on = true) {
  ParsingContext& context = engine.context();
  context.commonSubExpressionElimination(on);
  ScopeGraphResult scoped = engine.script(text, &context);
  auto phase = std::make_shared<CommonSubexpressionReductionPhase>();
  return {scoped, phase->call(scoped, context)};
}

// Renders a script as its directives, then `---`, then the body, so one string fixes both the
// declarations with their order and the uses. For `var v = 1` with body `[v, v]` it gives
// `(VarDirective v 1 public) --- (ArrayNode v v)`.
std::string headerAndBody(const ScopeGraphResult& result) {
  // The cast is unchecked, so only script results may be passed in. The module test at the end
  // renders its root with sexpr directly.
  auto* document = static_cast<DocumentNode*>(result.astNode());
  std::string header;
  // The version directive stands in each script here and would only lengthen the expected texts.
  for (DirectiveNode* d : document->header()->directives())
    if (d->name() != "%cv") header += testgrammar::sexpr(d) + " ";
  std::string text = header + "--- " + testgrammar::sexpr(document->root());
  const std::string lazy = " (AnnotationNode cv::Core::Lazy (AnnotationArgumentsNode))";
  // Each round searches again from the start. The loop ends because the replacement does not
  // contain the text being searched for.
  for (std::size_t at; (at = text.find(lazy)) != std::string::npos;) text.replace(at, lazy.size(), " @Lazy");
  return text;
}

TEST(CommonSubexpressionReductionPhaseTest, RepeatedChainsBecomeSharedLazyVariables) {
  // `header` goes between the version line and `---`, `body` after it; `expected` is the full
  // headerAndBody() text, so an extra, missing or reordered directive fails the case.
  struct Case {
    const char* header;
    const char* body;
    const char* expected;
  };
  // In the first case the three chains share v.a, which becomes __fakeVariable1. Two of them go on
  // with .c from there, which becomes __fakeVariable2. The last steps b, d and e occur once each
  // and stay as selections. Made-up prefixes and variables draw from one count, hence __ns1
  // followed by __fakeVariable2. The numbers follow the order in which names are drawn, not their
  // order in the header, so a 2 may stand before a 1.
  const Case cases[] = {
      // The worked example: v.a, then (first).c, are declared.
      {"var v = 1", "[v.a.b, v.a.c.d, v.a.c.e]",
       "(VarDirective v 1 public) (VarDirective __fakeVariable1 (safe (. v a)) @Lazy public) "
       "(VarDirective __fakeVariable2 (safe (. __fakeVariable1 c)) @Lazy public) "
       "--- (ArrayNode (safe (. __fakeVariable1 b)) (safe (. __fakeVariable2 d)) (safe (. __fakeVariable2 e)))"},
      {"var v = 1", "[v.a.b]", "(VarDirective v 1 public) --- (ArrayNode (safe (. (. v a) b)))"},
      {"var v = 1", "[v.a.b, v.a.b]",
       "(VarDirective v 1 public) (VarDirective __fakeVariable1 (safe (. (safe (. v a)) b)) @Lazy public) "
       "--- (ArrayNode (safe __fakeVariable1) (safe __fakeVariable1))"},
      {"var v = 1", "[v.a.b, v.a.c]",
       "(VarDirective v 1 public) (VarDirective __fakeVariable1 (safe (. v a)) @Lazy public) "
       "--- (ArrayNode (safe (. __fakeVariable1 b)) (safe (. __fakeVariable1 c)))"},
      {"var v = 1", "[v.a, v.a.b]",
       "(VarDirective v 1 public) (VarDirective __fakeVariable1 (safe (. v a)) @Lazy public) "
       "--- (ArrayNode (safe __fakeVariable1) (safe (. __fakeVariable1 b)))"},
      // Quotes do not tell keys apart (the first occurrence's is kept); index texts and operators do.
      {"var v = 1", "[v.'a'.b, v.a.c]",
       "(VarDirective v 1 public) (VarDirective __fakeVariable1 (safe (. v \"a\")) @Lazy public) "
       "--- (ArrayNode (safe (. __fakeVariable1 b)) (safe (. __fakeVariable1 c)))"},
      {"var v = 1", "[v[1], v[1.0]]", "(VarDirective v 1 public) --- (ArrayNode (safe ([] v 1)) (safe ([] v 1.0)))"},
      {"var v = 1", "[v.a, v.@a]", "(VarDirective v 1 public) --- (ArrayNode (safe (. v a)) (safe (.@ v a)))"},
      // Prefixes of one URI merge; a prefix no `ns` declares, a dynamic step or a call stops a chain.
      {"ns p http://x\nns q http://x\nvar v = 1", "[v.p#a, v.q#a]",
       "(NamespaceDirective p http://x public) (NamespaceDirective q http://x public) (VarDirective v 1 public) "
       "(VarDirective __fakeVariable1 (safe (. v p#a)) @Lazy public) --- (ArrayNode (safe __fakeVariable1) (safe __fakeVariable1))"},
      {"var v = 1", "[v[k].a, v[k].a, f(v).a, f(v).a]",
       "(VarDirective v 1 public) --- (ArrayNode (safe (. ([] v k) a)) (safe (. ([] v k) a)) (safe (. (call f v) a)) (safe (. (call f v) a)))"},
      {"var x = 1\nvar v = 1", "[v.x#a, v.x#a]",
       "(VarDirective x 1 public) (VarDirective v 1 public) --- (ArrayNode (safe (. v x#a)) (safe (. v x#a)))"},
      {"var v = 1", "[v, v]", "(VarDirective v 1 public) --- (ArrayNode v v)"},
      // A use inside another expression is not the base of the selection around that expression.
      {"var v = 1", "[[v].a, [v].a, (v default 1).a, (v default 1).a]",
       "(VarDirective v 1 public) --- (ArrayNode (safe (. (ArrayNode v) a)) (safe (. (ArrayNode v) a)) "
       "(safe (. (default v 1) a)) (safe (. (default v 1) a)))"},
      // A selection inside a chain is the chain of the uses below it; a use in an index is in no chain.
      {"var v = 1", "[(v.a).b, (v.a).b, v[v.c], v[v.c]]",
       "(VarDirective v 1 public) (VarDirective __fakeVariable2 (safe (. v c)) @Lazy public) "
       "(VarDirective __fakeVariable1 (safe (. v a)) @Lazy public) --- (ArrayNode (safe (. (safe __fakeVariable1) b)) "
       "(safe (. (safe __fakeVariable1) b)) (safe ([] v (safe __fakeVariable2))) (safe ([] v (safe __fakeVariable2))))"},
      {"var v = 1", "[v.a[(v.b).c], v.a[(v.b).c]]",
       "(VarDirective v 1 public) (VarDirective __fakeVariable1 (safe (. v b)) @Lazy public) --- (ArrayNode "
       "(safe ([] (. v a) (safe (. (safe __fakeVariable1) c)))) (safe ([] (. v a) (safe (. (safe __fakeVariable1) c)))))"},
      // A prefix the collected scope cannot see is declared there anew, before the variable.
      {"var v = 1", "do {\n ns p http://x\n ---\n [v.p#a, v.p#a]\n}",
       "(NamespaceDirective __ns1 http://x public) (VarDirective v 1 public) "
       "(VarDirective __fakeVariable2 (safe (. v __ns1#a)) @Lazy public) "
       "--- (DoBlockNode (HeaderNode (NamespaceDirective p http://x public)) (ArrayNode (safe __fakeVariable2) (safe __fakeVariable2)))"},
      // A prefix the collected scope declares again for another URI is not reused for the outer one.
      {"ns p http://x\nvar v = 1", "do {\n ns p http://y\n var w = 1\n ---\n [w.p#a, w.p#a, do {\n ns p http://x\n ---\n [w.p#a, w.p#a]\n}]\n}",
       "(NamespaceDirective p http://x public) (VarDirective v 1 public) --- (DoBlockNode (HeaderNode "
       "(NamespaceDirective __ns2 http://x public) (NamespaceDirective p http://y public) (VarDirective w 1 public) "
       "(VarDirective __fakeVariable3 (safe (. w __ns2#a)) @Lazy public) "
       "(VarDirective __fakeVariable1 (safe (. w p#a)) @Lazy public)) (ArrayNode (safe __fakeVariable1) "
       "(safe __fakeVariable1) (DoBlockNode (HeaderNode (NamespaceDirective p http://x public)) "
       "(ArrayNode (safe __fakeVariable3) (safe __fakeVariable3)))))"},
      // A chain used once declares nothing; the prefix its namespace needs is drawn all the same.
      {"var v = 1\nvar w = 1", "do {\n ns p http://x\n ---\n [v.p#a.b, w.c, w.c]\n}",
       "(NamespaceDirective __ns1 http://x public) (VarDirective v 1 public) (VarDirective w 1 public) "
       "(VarDirective __fakeVariable2 (safe (. w c)) @Lazy public) --- (DoBlockNode (HeaderNode "
       "(NamespaceDirective p http://x public)) (ArrayNode (safe (. (. v p#a) b)) (safe __fakeVariable2) (safe __fakeVariable2)))"},
      // Parameters: the body becomes a do block, or its own do block takes the variable first.
      {"fun f(p) = [p.x, p.x]", "1",
       "(FunctionDirectiveNode f (FunctionNode (FunctionParameters (FunctionParameter p)) (DoBlockNode (HeaderNode "
       "(VarDirective __fakeVariable1 (safe (. p x)) @Lazy public)) (ArrayNode (safe __fakeVariable1) (safe __fakeVariable1)))) public) --- 1"},
      {"fun f(p) = do {\n var z = 1\n ---\n [p.x, p.x]\n}", "1",
       "(FunctionDirectiveNode f (FunctionNode (FunctionParameters (FunctionParameter p)) (DoBlockNode (HeaderNode "
       "(VarDirective __fakeVariable1 (safe (. p x)) @Lazy public) (VarDirective z 1 public)) "
       "(ArrayNode (safe __fakeVariable1) (safe __fakeVariable1)))) public) --- 1"},
      // Shadowing: each declaration forms its own group.
      {"var v = 1", "[v.a, do {\n var v = 2\n ---\n v.a\n}]",
       "(VarDirective v 1 public) --- (ArrayNode (safe (. v a)) (DoBlockNode (HeaderNode (VarDirective v 2 public)) (safe (. v a))))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " --- " + c.body);
    // A new engine for each case keeps names and declarations of one case out of the next; the
    // expected numbers start at 1 each time.
    ScopeEngine engine;
    Reduced r = reduce(engine, std::string("%cv 2.0\n") + c.header + "\n---\n" + c.body);
    ASSERT_TRUE(r.after.hasResult());
    EXPECT_EQ(headerAndBody(r.after.getResult()), c.expected);
  }
}

// Checks what the rendered text cannot show: source places, the injected mark, and that references
// resolve in the new graph.
TEST(CommonSubexpressionReductionPhaseTest, BuiltNodesStandWhereTheOccurrencesStoodAndTheGraphIsRebuilt) {
  ScopeEngine engine;
  const std::string text = "%cv 2.0\nvar v = 1\n---\n[v.a.b, v.a.b]";
  Reduced r = reduce(engine, text);
  const ScopeGraphResult& after = r.after.getResult();
  // Compares the graph objects, not their content: a rewrite must come with a new graph, as the
  // old one knows nothing of the added variable.
  EXPECT_NE(after.scope(), r.before.scope());
  auto* document = static_cast<DocumentNode*>(after.astNode());
  // Index 0 is the version directive and 1 is `var v`, so the new variable comes right after the
  // declaration its value refers to.
  auto* declared = static_cast<VarDirective*>(document->header()->directives()[2]);
  // The first v.a.b starts at 23 and the second at 30. The declaration takes its place from the
  // first.
  const std::int32_t first = static_cast<std::int32_t>(text.find("v.a.b"));
  const std::int32_t second = static_cast<std::int32_t>(text.rfind("v.a.b"));
  EXPECT_EQ(declared->location()->startPosition()->index(), first);
  EXPECT_EQ(declared->variable()->location()->startPosition()->index(), first);
  EXPECT_TRUE(declared->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_EQ(declared->value()->location()->startPosition()->index(), first);
  // The end is exclusive: v.a.b has five characters, so the value spans [23, 28).
  EXPECT_EQ(declared->value()->location()->endPosition()->index(), first + 5);
  // Collected from the body only. The reference to v inside the new variable's value lies in the
  // header and is not counted.
  auto uses = AstNodeHelper::collectChildrenWith<VariableReferenceNode>(document->root());
  ASSERT_EQ(uses.size(), 2u);
  std::vector<std::int32_t> places;
  for (auto* use : uses) {
    places.push_back(use->location()->startPosition()->index());
    EXPECT_TRUE(use->isAnnotatedWith<InjectedNodeAnnotation>());
    EXPECT_EQ(after.scope()->resolveReference(*use), declared->variable());  // the new graph resolves them
  }
  // Sorted so that the check does not depend on the order in which the nodes are collected.
  std::sort(places.begin(), places.end());
  EXPECT_EQ(places, (std::vector<std::int32_t>{first, second}));
}

// Each `.a` wraps the selection before it, so the tree is 20000 levels deep. A walk that recursed
// once per level would need as many stack frames.
TEST(CommonSubexpressionReductionPhaseTest, LongChainsAreReducedWithoutDeepRecursion) {
  std::string chain = "v";
  for (int i = 0; i < 20000; ++i) chain += ".a";
  ScopeEngine engine;
  Reduced r = reduce(engine, "%cv 2.0\nvar v = 1\n---\n[" + chain + ", " + chain + "]");
  auto* document = static_cast<DocumentNode*>(r.after.getResult().astNode());
  // The version directive, v and one variable for the whole chain. The shorter prefixes get no
  // variable of their own, because nothing else uses them.
  EXPECT_EQ(document->header()->directives().size(), 3u);
  EXPECT_EQ(AstNodeHelper::collectChildrenWith<VariableReferenceNode>(document->root()).size(), 2u);
}

// A chain that declares nothing (used once, or its levels diverge at once) is left as it is and
// no copy of it is made: the unit's arena holds no more after the phase.
TEST(CommonSubexpressionReductionPhaseTest, ChainsThatDeclareNothingAreNotCopied) {
  std::string longChain = "v";
  for (int i = 0; i < 2000; ++i) longChain += ".a";
  // In the fourth body the final `.a` is the same, but the chains already part at their first
  // step, since the index texts 1 and 2 differ.
  const std::string bodies[] = {"[v.a.b]", "[v.a, v.b]", "[v.a.b, v.c.d]", "[v[1].a, v[2].a]", longChain};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 40));
    ScopeEngine engine;
    ParsingContext& context = engine.context();
    context.commonSubExpressionElimination(true);
    ScopeGraphResult scoped = engine.script("%cv 2.0\nvar v = 1\n---\n" + body, &context);
    // Rendered before the phase runs, so the comparison holds even if the tree were changed in
    // place.
    const std::string before = headerAndBody(scoped);
    // Read after the tree is built and rendered, just before the phase, so any growth comes from
    // the phase itself.
    const std::size_t bytes = scoped.arena().bytesAllocated();
    auto phase = std::make_shared<CommonSubexpressionReductionPhase>();
    PhaseResult<ScopeGraphResult> after = phase->call(scoped, context);
    ASSERT_TRUE(after.hasResult());
    EXPECT_EQ(after.getResult().scope(), scoped.scope());
    EXPECT_EQ(headerAndBody(after.getResult()), before);
    // A copy that was made and then dropped would leave the graph and the text equal; only the
    // byte count reveals it.
    EXPECT_EQ(scoped.arena().bytesAllocated(), bytes);
  }
}

// Cases where a repeat or a call of the phase must change nothing: switched off, no shared prefix,
// a marked root, and declarations at a module's top level.
TEST(CommonSubexpressionReductionPhaseTest, OffModulesAndUnchangedTrees) {
  ScopeEngine engine;
  Reduced off = reduce(engine, "%cv 2.0\nvar v = 1\n---\n[v.a, v.a]", false);
  EXPECT_EQ(off.after.getResult().scope(), off.before.scope());
  EXPECT_EQ(headerAndBody(off.after.getResult()), "(VarDirective v 1 public) --- (ArrayNode (safe (. v a)) (safe (. v a)))");
  // Switched on this time, but v.a and v.b share only v itself, which is no selection, so the same
  // graph comes back.
  Reduced nothing = reduce(engine, "%cv 2.0\nvar v = 1\n---\n[v.a, v.b]");
  EXPECT_EQ(nothing.after.getResult().scope(), nothing.before.scope());
  ScopeGraphResult compiled = engine.script("%cv 2.0\nvar v = 1\n---\n[v.a, v.a]");
  // The mark is put on the root before the phase is called. The text expected afterwards still has
  // both v.a in the body and no new variable.
  compiled.astNode()->annotate(compiled.arena().make<PreCompiledTypeAnnotation>());
  auto again = std::make_shared<CommonSubexpressionReductionPhase>();
  EXPECT_EQ(headerAndBody(again->call(compiled, engine.context()).getResult()),
            "(VarDirective v 1 public) --- (ArrayNode (safe (. v a)) (safe (. v a)))");

  // A module's top-level declarations are not collected; what functions declare is.
  engine.module("a::M", "%cv 2.0\nvar v = 1\nfun g() = [v.a, v.a]\nfun f(p) = [p.x, p.x]\n");
  ScopeGraphResult module = engine.scopedModule("a::M");
  auto phase = std::make_shared<CommonSubexpressionReductionPhase>();
  ScopeGraphResult reduced = phase->call(module, engine.context()).getResult();
  const std::string text = testgrammar::sexpr(reduced.astNode());
  // Both functions repeat a selection. In g the base v belongs to the module's top level, so its
  // array stays as written.
  EXPECT_NE(text.find("(ArrayNode (safe (. v a)) (safe (. v a)))"), std::string::npos) << text;
  // In f the base is the parameter p, so a variable is declared. The searched text stops before
  // the annotation, which sexpr writes in full here instead of as @Lazy.
  EXPECT_NE(text.find("(VarDirective __fakeVariable1 (safe (. p x))"), std::string::npos) << text;
}

}  // namespace
}  // namespace corvane::parser
