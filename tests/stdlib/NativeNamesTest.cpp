// The natives the modules bind: the names of their `native(...)` bodies and of the "@native"
// interceptor texts are exactly those of tests/stdlib/data/natives.txt, the list the native-name
// registry registers.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "stdlib/StandardModules.h"
#include "support/DocumentRun.h"

namespace corvane::stdlibtest {
namespace {

// Every native name a module names, with the module that names it.
std::multiset<std::string> nativesNamedBy(parser::AstNode* root) {
  std::multiset<std::string> names;
  for (auto* call : parser::AstNodeHelper::collectChildrenWith<parser::FunctionCallNode>(root)) {
    const auto* callee = dynamic_cast<const parser::VariableReferenceNode*>(call->function());
    if (!callee || callee->variable()->name() != "native") continue;
    const auto& args = call->args()->args();
    const auto* name = args.size() == 1 ? dynamic_cast<const parser::StringNode*>(args.front()) : nullptr;
    EXPECT_NE(name, nullptr) << "a native body names its built-in with one text";
    if (name) names.insert(std::string(name->value()));
  }
  constexpr std::string_view kInterceptorPrefix = "@native ";
  for (auto* text : parser::AstNodeHelper::collectChildrenWith<parser::StringNode>(root)) {
    if (text->value().starts_with(kInterceptorPrefix)) names.insert(std::string(text->value().substr(kInterceptorPrefix.size())));
  }
  return names;
}

TEST(NativeNamesTest, TheModulesBindExactlyTheListedNatives) {
  std::set<std::string> listed;
  for (const std::string& line : dataLines("natives.txt")) {
    EXPECT_TRUE(line.starts_with("system::")) << line;
    EXPECT_TRUE(listed.insert(line).second) << "listed twice: " << line;
  }

  std::multiset<std::string> named;
  for (const std::string& module : standardModules()) {
    testgrammar::DocumentRun run(moduleText(module), grammar::DocumentKind::Module, false);
    ASSERT_TRUE(run.ok()) << module;
    named.merge(nativesNamedBy(run.root()));
  }
  EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), listed);
  // Two natives back two overloads each (reduce over arrays and over texts); no other is bound twice.
  std::set<std::string> twice;
  for (const std::string& name : named) {
    if (named.count(name) > 1) twice.insert(name);
  }
  EXPECT_EQ(twice, (std::set<std::string>{"system::ArrayReduceFunctionValue", "system::StringReduceFunctionValue"}));
}

}  // namespace
}  // namespace corvane::stdlibtest
