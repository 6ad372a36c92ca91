/*
 * Checks how a ScopesNavigator places syntax nodes in scopes, resolves names to their
 * declarations, lists a declaration's uses and reports unresolved names and unused imports. Each
 * test has a ScopeEngine compile a small script and then questions the navigator of the resulting
 * graph; modules that a script imports are registered with the engine first. Several tests compare
 * an answer the navigator keeps with one resolved afresh, by another thread or by the scope
 * itself. The node-to-scope map does not follow edits of the tree, so a test that edits the tree
 * must call invalidate before it expects new answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using parser::NameIdentifier;
using parser::ResourceIdentifier;
using testing::named;
using testing::ScopeEngine;
using testing::texts;
using testing::use;

// `f(p) = p + 1` scoped, with its function and the sum that is its body.
class NavigatorOverFunction : public ::testing::Test {
 protected:
  // The order of these members matters: each is initialised from the ones above it, and the
  // navigator reference and the node pointers lead into the graph that scoped holds.
  ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\nfun f(p) = p + 1\n---\nf(2)");
  ScopesNavigator& navigator = *scoped.scope();
  // front() needs at least one function in the tree, so the script must keep its `fun`.
  parser::FunctionNode* function = parser::AstNodeHelper::collectChildrenWith<parser::FunctionNode>(scoped.astNode()).front();
  // Null when the body is not a binary operation, which is why the tests assert on sum before they
  // edit through it.
  parser::BinaryOpNode* sum = dynamic_cast<parser::BinaryOpNode*>(function->body());
};

// A function and its body have separate scopes, the body's nested in the function's. Parameters
// belong to the outer one, so a use in the body finds its parameter one step up.
TEST_F(NavigatorOverFunction, ScopeOfNodes) {
  ASSERT_NE(sum, nullptr);
  VariableScope* functionScope = navigator.scopeOf(function);
  VariableScope* bodyScope = navigator.scopeOf(function->body());
  ASSERT_NE(functionScope, nullptr);
  ASSERT_NE(bodyScope, nullptr);
  EXPECT_EQ(functionScope->astNode(), function);
  EXPECT_EQ(bodyScope->astNode(), function->body());
  EXPECT_EQ(bodyScope->parentScope(), functionScope);

  // Made in the graph's arena but not yet attached to the tree, so the map cannot know it. The
  // same node is hung into the sum further down.
  auto* added = scoped.arena().make<parser::VariableReferenceNode>(scoped.arena().make<NameIdentifier>("p"));
  // One row per kind of node; what labels the row in a failure message.
  const struct {
    const char* what;
    const parser::AstNode* node;
    VariableScope* expected;
  } cases[] = {
      {"the root", scoped.astNode(), &navigator.rootScope()},
      {"a node in a function body", use(scoped.astNode(), "p"), bodyScope},
      {"a parameter's name node", function->params()->paramList()[0]->variable(), functionScope},
      {"a node outside the tree", added, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(navigator.scopeOf(c.node), c.expected) << c.what;

  // A node added after the map was built is unknown until invalidate.
  sum->update(sum->rhs(), added);
  // The edit replaced the literal 1 by the new node, making the body `p + p`, yet the map still
  // describes the tree as it was.
  EXPECT_EQ(navigator.scopeOf(added), nullptr);
  // Held by reference on purpose: comparing its address after invalidate shows that the very same
  // list is still handed out, not an equal one built again.
  const std::vector<NameIdentifier*>& invalidBefore = navigator.invalidReferences();
  navigator.invalidate();
  EXPECT_EQ(navigator.scopeOf(added), bodyScope);
  EXPECT_EQ(navigator.scopeOf(added->variable()), bodyScope);
  // The new node sits in the body's scope, which declares no `p`; the search goes on to the
  // function's scope and ends at the parameter.
  EXPECT_EQ(navigator.resolveReference(*added), function->params()->paramList()[0]->variable());
  // The scopes learn nothing new and the unresolved names keep their first answer.
  EXPECT_EQ(&navigator.invalidReferences(), &invalidBefore);
  // The one entry is the `p` parsed from the script. The added use gets a scope through the
  // rebuilt map but is not entered in the scope's own list.
  EXPECT_EQ(bodyScope->references().size(), 1u);
}

// The navigator keeps its answers for the thread that made it: another thread, and the same thread
// after invalidate, get what the tree says now.
TEST_F(NavigatorOverFunction, KeptAnswersMatchAFreshResolutionAndGoWithInvalidate) {
  ASSERT_NE(sum, nullptr);
  NameIdentifier* parameter = function->params()->paramList()[0]->variable();
  const NameIdentifier& p = *use(scoped.astNode(), "p")->variable();
  // Asked first on the owning thread, so the later calls for the same name have a kept answer to
  // return.
  ASSERT_TRUE(navigator.resolveVariable(p));
  EXPECT_EQ(navigator.resolveVariable(p)->referencedNode(), parameter);
  // Stays null if the other thread resolves nothing, so the comparison after the join also catches
  // a missing answer. The join comes before the read, so the two threads do not race on it.
  NameIdentifier* elsewhere = nullptr;
  std::thread([&] {
    if (std::optional<Reference> found = navigator.resolveVariable(p)) elsewhere = found->referencedNode();
  }).join();
  EXPECT_EQ(elsewhere, parameter);

  // Same edit as in the test above: a second `p` takes the place of the literal 1.
  auto* added = scoped.arena().make<parser::VariableReferenceNode>(scoped.arena().make<NameIdentifier>("p"));
  sum->update(sum->rhs(), added);
  EXPECT_FALSE(navigator.resolveVariable(*added->variable()));  // not in the map yet
  navigator.invalidate();
  // The earlier miss must not survive invalidate: the same identifier that had no answer a moment
  // ago now resolves.
  ASSERT_TRUE(navigator.resolveVariable(*added->variable()));
  EXPECT_EQ(navigator.resolveVariable(*added->variable())->referencedNode(), parameter);
}

// The owner keeps its answers by the slot of the node-to-scope map: for every name of a tree with
// nested scopes, imports and names that resolve nowhere, asked twice, they are another thread's,
// which resolves afresh.
TEST(ScopesNavigatorTest, KeptAnswersOfEveryNameAreAFreshResolutions) {
  ScopeEngine engine;
  // Gives `known` a declaration in another module, so that some answers carry a module source.
  engine.module("a::M", "%cv 2.0\nfun known(x) = x\n");
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nimport known from a::M\nfun f(p) = do {\n  var q = p\n  ---\n  [q, (r) -> r + p + absent]\n}\n"
      "var v = known(1)\n---\n[f(v), known(v), v, v, missing, f]");
  ScopesNavigator& navigator = *scoped.scope();
  // Collected by node type, so declarations are asked about as well as uses.
  const auto names = parser::AstNodeHelper::collectChildrenWith<NameIdentifier>(scoped.astNode());
  ASSERT_GT(names.size(), 15u);
  // Sized up front and filled by index, so fresh[i] stays paired with names[i] whatever order the
  // later loops take.
  std::vector<std::optional<Reference>> fresh(names.size());
  std::thread([&] {
    for (std::size_t i = 0; i < names.size(); ++i) fresh[i] = navigator.resolveVariable(*names[i]);
  }).join();
  // In place, the owner's answer (asked first in the first round) is the same; so is another thread's.
  const auto sameInPlace = [&](std::size_t i, const std::string& where) {
    // Room for an answer the navigator does not keep. The returned pointer may lead into it, so it
    // has to live as long as inPlace is read.
    std::optional<Reference> scratch;
    const Reference* inPlace = navigator.resolveVariableInPlace(*names[i], scratch);
    // An ASSERT leaves only this lambda, not the test, and needs the lambda to return void.
    ASSERT_EQ(inPlace != nullptr, fresh[i].has_value()) << names[i]->name() << where;
    // Neither side resolved, which the line above has just established, so there is nothing
    // further to compare.
    if (!inPlace) return;
    EXPECT_EQ(inPlace->referencedNode(), fresh[i]->referencedNode()) << names[i]->name() << where;
    EXPECT_EQ(inPlace->scope(), fresh[i]->scope()) << names[i]->name() << where;
    EXPECT_EQ(inPlace->moduleSource(), fresh[i]->moduleSource()) << names[i]->name() << where;
  };
  std::thread([&] {
    for (std::size_t i = 0; i < names.size(); ++i) sameInPlace(i, " on another thread");
  }).join();
  // The first round may have to work an answer out; the second asks again for names that were
  // already answered.
  for (int round = 0; round < 2; ++round) {
    // Counts down from the last name, the reverse of the order in which fresh was filled, so an
    // answer that depended on the order of asking would show. Testing before the decrement keeps
    // the unsigned index from wrapping.
    for (std::size_t i = names.size(); i-- > 0;) {
      sameInPlace(i, " in place, round " + std::to_string(round));
      std::optional<Reference> kept = navigator.resolveVariable(*names[i]);
      ASSERT_EQ(kept.has_value(), fresh[i].has_value()) << names[i]->name() << " round " << round;
      if (!kept) continue;
      EXPECT_EQ(kept->referencedNode(), fresh[i]->referencedNode()) << names[i]->name();
      EXPECT_EQ(kept->scope(), fresh[i]->scope()) << names[i]->name();
      EXPECT_EQ(kept->moduleSource(), fresh[i]->moduleSource()) << names[i]->name();
    }
  }
  // Uses in a row that resolve alike share the owner's one kept answer.
  std::size_t shared = 0;
  // Looks at neighbouring pairs; `known(v), v, v` in the script puts uses of `v` next to each
  // other. Writing the bound as i + 1 avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (names[i]->name() != "v" || names[i + 1]->name() != "v") continue;
    // Two separate rooms, so equal pointers cannot come from both calls writing to the same place.
    std::optional<Reference> first, second;
    EXPECT_EQ(navigator.resolveVariableInPlace(*names[i], first), navigator.resolveVariableInPlace(*names[i + 1], second));
    EXPECT_FALSE(first || second);  // kept, not resolved into the room
    ++shared;
  }
  // Without at least one such pair the loop above would have checked nothing.
  EXPECT_GT(shared, 0u);
  // One unresolved name in the script's body and one inside a nested lambda: both must give an
  // empty answer.
  EXPECT_FALSE(navigator.resolveVariable(*use(scoped.astNode(), "missing")->variable()));
  EXPECT_FALSE(navigator.resolveVariable(*use(scoped.astNode(), "absent")->variable()));
  // Ensures that the moduleSource comparisons above met at least one answer with a source, and did
  // not just compare null with null.
  EXPECT_TRUE(std::any_of(fresh.begin(), fresh.end(), [](const auto& found) { return found && found->moduleSource(); }));
}

// A use resolved in the scope that lists it answers as that scope resolves it afresh, and where the
// node-to-scope map puts the use there, with the owner's kept answer itself; another thread's too.
TEST(ScopesNavigatorTest, ListedUsesResolveAsTheirScopesResolveThem) {
  ScopeEngine engine;
  engine.module("a::M", "%cv 2.0\nfun known(x) = x\n");
  // The first script has an import, a `do` block, a lambda and unresolved names; the second has
  // type parameters, a default value that refers to another parameter, `using` and match patterns.
  const char* scripts[] = {
      "%cv 2.0\nimport known from a::M\nfun f(p) = do {\n  var q = p\n  ---\n  [q, (r) -> r + p + absent]\n}\n"
      "var v = known(1)\n---\n[f(v), known(v), v, missing, f]",
      "%cv 2.0\ntype T<A> = {a: A}\nfun g(x: T<Number>, y = x) = using (a = x, b = a) if (y is Number) b else "
      "x match {\n  case n is Number -> n + a\n  case [h ~ t] -> t\n  else -> y\n}\n---\ng({a: 1})",
  };
  for (const char* script : scripts) {
    parser::ScopeGraphResult scoped = engine.script(script);
    ScopesNavigator& navigator = *scoped.scope();
    // Pairs each use with the scope that lists it, since resolveListedUse has to be given both.
    std::vector<std::pair<NameIdentifier*, VariableScope*>> listed;
    // Walks the scope tree with an explicit stack. The order does not matter, because each pair is
    // checked on its own.
    std::vector<VariableScope*> open{&navigator.rootScope()};
    while (!open.empty()) {
      VariableScope* scope = open.back();
      open.pop_back();
      for (NameIdentifier* name : scope->references()) listed.emplace_back(name, scope);
      for (VariableScope* child : scope->children()) open.push_back(child);
    }
    ASSERT_GT(listed.size(), 8u) << script;
    // owner says whether the calling thread made the navigator. Only then is the answer compared
    // by address, because kept answers belong to that thread.
    const auto check = [&](bool owner) {
      for (const auto& [name, scope] : listed) {
        std::optional<Reference> scratch;
        const Reference* answer = navigator.resolveListedUse(*name, *scope, scratch);
        // Asks the scope directly and so gives an answer to measure the navigator's against.
        const std::optional<Reference> fresh = scope->resolveVariable(*name);
        ASSERT_EQ(answer != nullptr, fresh.has_value()) << name->name();
        if (!answer) continue;
        EXPECT_EQ(answer->referencedNode(), fresh->referencedNode()) << name->name();
        EXPECT_EQ(answer->scope(), fresh->scope()) << name->name();
        EXPECT_EQ(answer->moduleSource(), fresh->moduleSource()) << name->name();
        std::optional<Reference> other;
        // The map may place a name in a different scope from the one that lists it. The two calls
        // are expected to share one kept answer only when both agree.
        if (owner && navigator.scopeOf(name) == scope) {
          EXPECT_EQ(answer, navigator.resolveVariableInPlace(*name, other)) << name->name();
        }
      }
    };
    // Another thread goes first, before the owner has been asked about these uses. The owner then
    // runs twice, so its second pass repeats questions it has already answered.
    std::thread([&] { check(false); }).join();
    check(true);
    check(true);
  }
}

TEST(ScopesNavigatorTest, InvalidReferencesScopeByScopeInOrder) {
  ScopeEngine engine;
  engine.module("a::M", "%cv 2.0\nfun known(x) = x\nvar hidden = 1\n");
  parser::ScopeGraphResult module = engine.scopedModule("a::M");
  // Declarations come in source order: `known` is 0 and `hidden` is 1.
  NameIdentifier* hidden = module.scope()->rootScope().declarations()[1];
  // Marks `hidden` private before the script that imports it is compiled. The annotation is made
  // in the module's own arena, next to the node it is attached to.
  hidden->annotate(module.arena().make<parser::AccessAstNodeAnnotation>(parser::Visibility::Private()));
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nimport known, absent from a::M\nimport * from a::M\nimport gone from no::Module\n"
      "import hidden from a::M\nfun g(y) = y + missingInner\n---\n[undeclared, known(1), undeclared]");
  // Repeats are kept, so `undeclared` appears twice. The root's names come before `missingInner`,
  // although the function stands above the body in the source. Of the imported names only `absent`
  // is listed: neither `gone`, from a module that was not registered, nor the private `hidden`
  // appears.
  EXPECT_EQ(texts(scoped.scope()->invalidReferences()),
            (std::vector<std::string>{"undeclared", "undeclared", "absent", "missingInner"}));

  // Here `known` and `hidden` both come through the wildcard, and neither is reported.
  parser::ScopeGraphResult clean = engine.script("%cv 2.0\nimport * from a::M\nvar v = known(1)\n---\nv + hidden");
  EXPECT_TRUE(clean.scope()->invalidReferences().empty());
}

TEST(ScopesNavigatorTest, UsesOfADeclarationOwnScopeFirst) {
  ScopeEngine engine;
  // `v` is used three times: in f, in g and in the script's body. The `a` in g is no parameter of
  // g, so f's parameter must not be taken for it.
  parser::ScopeGraphResult scoped =
      engine.script("%cv 2.0\nvar v = 1\nvar unused = 2\nfun f(a) = v\nfun g(b) = [v, a]\n---\nv");
  ScopesNavigator& navigator = *scoped.scope();
  VariableScope& root = navigator.rootScope();
  NameIdentifier* v = root.declarations()[0];
  // Kept by reference so that the repeated call below can be compared by address.
  const std::vector<Reference>& uses = navigator.resolveLocalReferencedBy(*v);
  ASSERT_EQ(uses.size(), 3u);
  // The root's own use leads, although f and g come earlier in the source.
  EXPECT_EQ(uses[0].scope(), &root);
  // The use lies in the scope of a function's body, so the function node belongs to the parent
  // scope.
  EXPECT_EQ(uses[1].scope()->parentScope()->astNode()->productPrefix(), "FunctionNode");
  EXPECT_NE(uses[1].scope(), uses[2].scope());
  for (const Reference& r : uses) {
    // In this list a Reference carries the name node of the use, whereas one from resolveVariable
    // carries the declaration. Hence the name matches but the node is not `v` itself.
    EXPECT_EQ(r.referencedNode()->name(), "v");
    EXPECT_NE(r.referencedNode(), v);
    EXPECT_TRUE(r.isLocalReference());
  }
  EXPECT_EQ(&navigator.resolveLocalReferencedBy(*v), &uses);  // cached
  // A declaration without uses gives an empty list.
  EXPECT_TRUE(navigator.resolveLocalReferencedBy(*root.declarations()[1]).empty());
  EXPECT_EQ(root.resolveLocalReferenceTo(*v).size(), 3u);
}

// The uses below the scope that resolve to the declaration, each use resolved on its own: own
// uses first, then each child's.
void usesResolvedOneByOne(VariableScope& scope, const NameIdentifier& declaration,
                          std::vector<const NameIdentifier*>& out) {
  for (NameIdentifier* use : scope.references()) {
    // Resolving from the scope that lists the use lets a nearer declaration of the same name win,
    // which is how shadowing enters the comparison.
    std::optional<Reference> resolved = scope.resolveVariable(*use);
    // Compared by address, because shadowed declarations share a name.
    if (resolved && resolved->referencedNode() == &declaration) out.push_back(use);
  }
  for (VariableScope* child : scope.children()) usesResolvedOneByOne(*child, declaration, out);
}

// Collects declarations from the outside in, a scope's own before its children's. The expected
// counts rely on this: for `a`, the script's variable comes before f's parameter.
void declarationsBelow(VariableScope& scope, std::vector<NameIdentifier*>& out) {
  for (NameIdentifier* declaration : scope.declarations()) out.push_back(declaration);
  for (VariableScope* child : scope.children()) declarationsBelow(*child, out);
}

// Shadowed names, a function of more parameters than a scope searches in place, and uses in
// nested scopes: every declaration's uses are the uses that resolve to it, in their order.
TEST(ScopesNavigatorTest, TheUsesOfEveryDeclarationAreTheUsesResolvingToIt) {
  ScopeEngine engine;
  // The outer `a` is used twice in the last line and once in g, giving 3, while f's parameter `a`
  // takes the one use in f. `p0` is used once for `b` and twice in the list, also 3; `p2` is
  // unused and counts 0.
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nvar a = 1\nvar b = 2\n"
      "fun f(p0, p1, p2, p3, p4, p5, p6, p7, p8, a) = do { var b = p0 --- [a, b, p1, p0, p8, p0] }\n"
      "fun g(x) = [x, a, b, x]\n---\n[a, b, f(0, 1, 2, 3, 4, 5, 6, 7, 8, 9), g(a)]");
  ScopesNavigator& navigator = *scoped.scope();
  std::vector<NameIdentifier*> declarations;
  declarationsBelow(navigator.rootScope(), declarations);
  // The number of uses of each name's declarations, in the order they are declared.
  const std::vector<std::pair<std::string, std::vector<std::size_t>>> expected = {
      {"a", {3, 1}}, {"b", {2, 1}}, {"f", {1}}, {"g", {1}}, {"p0", {3}}, {"p1", {1}}, {"p2", {0}}, {"p8", {1}},
      {"x", {2}}};
  std::map<std::string, std::vector<std::size_t>> counts;
  for (NameIdentifier* declaration : declarations) {
    std::vector<const NameIdentifier*> oneByOne;
    usesResolvedOneByOne(navigator.rootScope(), *declaration, oneByOne);
    std::vector<const NameIdentifier*> indexed;
    for (const Reference& use : navigator.resolveLocalReferencedBy(*declaration)) indexed.push_back(use.referencedNode());
    // Compares nodes and their order, not just how many there are.
    EXPECT_EQ(indexed, oneByOne) << declaration->name();
    counts[declaration->name()].push_back(indexed.size());
  }
  // A name that was never declared gets an empty list from operator[], which then differs from the
  // expected one. Names without an entry, such as `p3`, are only checked against the one-by-one
  // result.
  for (const auto& [name, uses] : expected) EXPECT_EQ(counts[name], uses) << name;
}

// The usage of the single module of the script, or null.
const ImportInformation* usageOf(const parser::ScopeGraphResult& scoped, const char* module) {
  return scoped.scope()->importResult().find(ResourceIdentifier(module));
}

// Gives one inner list per import directive, so a directive with nothing unused still adds an
// empty list: {{}} means one directive, not none.
std::vector<std::vector<std::string>> unusedLists(const ImportInformation& info) {
  std::vector<std::vector<std::string>> lists;
  for (const ImportDirectiveUsage& usage : info.importedElements()) lists.push_back(texts(usage.unused_element));
  return lists;
}

TEST(ScopesNavigatorTest, ImportUsage) {
  ScopeEngine engine;
  engine.module("m::M", "%cv 2.0\nfun a(x) = 1\nfun b(x) = 1\nfun f(x) = 1\n")
      .module("m::Other", "%cv 2.0\nfun g(x) = 1\n");
  // Three levels of "unused": the module as a whole, each directive, and the single elements a
  // directive names.
  struct Case {
    const char* script;
    bool moduleNotUsed;
    std::vector<bool> importNotUsed;  // per directive of m::M
    std::vector<std::vector<std::string>> unused;
  };
  // A directive counts as unused only when it names elements and none is used: `import a, b` with
  // `a(1)` just lists `b`, while without any use it is unused too. Wildcard and whole-module
  // imports stay at false even where the module is unused. Using `m::Other` does not count for
  // `m::M`, and using the alias `aa` counts for `a`.
  const Case cases[] = {
      {"import * from m::M\n---\n1", true, {false}, {{}}},
      {"import * from m::M\n---\nf(1)", false, {false}, {{}}},
      {"import a, b from m::M\n---\na(1)", false, {false}, {{"b"}}},
      {"import a, b from m::M\n---\n1", true, {true}, {{"a", "b"}}},
      {"import m::M\n---\n1", true, {false}, {{}}},
      {"import m::M\n---\nM::f(1)", false, {false}, {{}}},
      {"import m::M\n---\nm::M::f(1)", false, {false}, {{}}},
      {"import m::M\n---\nm::Other::g(1)", true, {false}, {{}}},
      {"import a from m::M\nimport b from m::M\n---\nb(1)", false, {true, false}, {{"a"}, {}}},
      {"import a as aa from m::M\n---\naa(1)", false, {false}, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    parser::ScopeGraphResult scoped = engine.script(std::string("%cv 2.0\n") + c.script);
    // Entries are per module, not per directive: the row with two imports from `m::M` still has
    // one.
    ASSERT_EQ(scoped.scope()->importInformation().size(), 1u);
    const ImportInformation* info = usageOf(scoped, "m::M");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->isModuleNotUsed(), c.moduleNotUsed);
    std::vector<bool> notUsed;
    for (const ImportDirectiveUsage& usage : info->importedElements()) notUsed.push_back(usage.isImportNotUsed());
    EXPECT_EQ(notUsed, c.importNotUsed);
    EXPECT_EQ(unusedLists(*info), c.unused);
  }
  EXPECT_TRUE(engine.script("%cv 2.0\n---\n1").scope()->importInformation().empty());
}

TEST(ScopesNavigatorTest, InjectedImportsHaveNoEntryOfTheirOwn) {
  ScopeEngine engine;
  engine.module("m::M", "%cv 2.0\nfun a(x) = 1\nfun f(x) = 1\n");
  // Marks one directive as injected, and returns them all so that a caller can refer to the
  // others. It has to run before the import information is first asked for, since the tests expect
  // the mark to be seen there.
  auto inject = [](const parser::ScopeGraphResult& scoped, std::size_t which) {
    auto directives = parser::AstNodeHelper::collectChildrenWith<parser::ImportDirective>(scoped.astNode());
    directives[which]->annotate(scoped.arena().make<parser::InjectedNodeAnnotation>());
    return directives;
  };
  parser::ScopeGraphResult only = engine.script("%cv 2.0\nimport * from m::M\n---\nf(1)");
  inject(only, 0);
  EXPECT_TRUE(only.scope()->importInformation().empty());
  EXPECT_TRUE(only.scope()->resolveVariable(*use(only.astNode(), "f")->variable()));  // still resolves

  // `f` is reachable only through the injected wildcard; the written directive brings in `a`,
  // which is not used.
  parser::ScopeGraphResult both = engine.script("%cv 2.0\nimport * from m::M\nimport a from m::M\n---\nf(1)");
  auto directives = inject(both, 0);
  const ImportInformation* info = usageOf(both, "m::M");
  ASSERT_NE(info, nullptr);
  // Only the written directive is listed; the injected one is left out even though the module has
  // an entry.
  EXPECT_EQ(info->importDirectives(), std::vector<parser::ImportDirective*>{directives[1]});
  EXPECT_FALSE(info->isModuleNotUsed());  // the use through the injected wildcard counts for the module
  EXPECT_EQ(unusedLists(*info), (std::vector<std::vector<std::string>>{{"a"}}));
}

}  // namespace
}  // namespace corvane::scope
