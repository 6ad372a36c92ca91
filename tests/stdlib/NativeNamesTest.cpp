// The natives the modules bind against the one list of natives (SystemNatives.def): every name of a
// `native(...)` body or of an "@native" interceptor text has a row, bound by the module its row
// names, and every row names the module that binds it, or none.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "runtime/core/functions/SystemNativeFunctions.h"
#include "stdlib/StandardModules.h"
#include "support/DocumentRun.h"

namespace corvane::stdlibtest {
namespace {

// Every native name a module names, once for each place that names it.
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

std::string joined(const std::set<std::string>& modules) {
  std::string out;
  for (const std::string& module : modules) out += (out.empty() ? "" : ", ") + module;
  return out;
}

struct Bindings {
  std::map<std::string, std::set<std::string>> modulesOf;  // local name -> the modules binding it
  std::multiset<std::string> named;                        // native names, once per place
};

Bindings moduleBindings() {
  constexpr std::string_view kSystem = "system::";
  Bindings found;
  for (const std::string& module : standardModules()) {
    testgrammar::DocumentRun run(moduleText(module), grammar::DocumentKind::Module, false);
    EXPECT_TRUE(run.ok()) << module;
    if (!run.ok()) continue;
    for (const std::string& name : nativesNamedBy(run.root())) {
      EXPECT_TRUE(name.starts_with(kSystem)) << module << " binds " << name << ", outside the module \"system\"";
      found.modulesOf[name.substr(kSystem.size())].insert(module);
      found.named.insert(name);
    }
  }
  return found;
}

TEST(NativeNamesTest, EveryBindingOfAModuleHasItsRowAndEveryRowItsBinding) {
  std::map<std::string, std::string> rows;
  for (const runtime::NativeBinding& row : runtime::kSystemNativeBindings) {
    EXPECT_TRUE(rows.emplace(row.name, row.module).second) << "SystemNatives.def lists system::" << row.name << " twice";
  }
  const Bindings bindings = moduleBindings();
  const auto& modulesOf = bindings.modulesOf;
  for (const auto& [name, modules] : modulesOf) {
    const auto row = rows.find(name);
    if (row == rows.end()) {
      ADD_FAILURE() << joined(modules) << " binds system::" << name << ", which SystemNatives.def does not list";
    } else if (modules != std::set<std::string>{row->second}) {
      ADD_FAILURE() << "system::" << name << " is bound by " << joined(modules) << " but its row in SystemNatives.def names "
                    << (row->second.empty() ? "no module" : row->second);
    }
  }
  for (const auto& [name, module] : rows) {
    if (!module.empty() && !modulesOf.contains(name)) {
      ADD_FAILURE() << "SystemNatives.def lists system::" << name << " for " << module << ", which does not bind it";
    }
  }
}

// Two natives back two overloads each (reduce over arrays and over texts); no other is bound twice.
TEST(NativeNamesTest, OnlyTheTwoReduceNativesAreBoundTwice) {
  const std::multiset<std::string> named = moduleBindings().named;
  std::set<std::string> twice;
  for (const std::string& name : named) {
    if (named.count(name) > 1) twice.insert(name);
  }
  EXPECT_EQ(twice, (std::set<std::string>{"system::ArrayReduceFunctionValue", "system::StringReduceFunctionValue"}));
}

}  // namespace
}  // namespace corvane::stdlibtest
