#pragma once

// Scripts compiled through the pipeline for tests that look at the executable nodes the
// translation chose: the body of the document, the body of a declared function.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "support/ScriptPipeline.h"

namespace corvane::interpreted {

class TranslatedScriptTest : public ::testing::Test {
 protected:
  // The executable of the script with the declarations and the body (JSON out), or null after
  // reporting the compilation's error.
  static std::string scriptText(const std::string& declarations, const std::string& body) {
    return "%cv 2.0\noutput application/json\n" + declarations + "---\n" + body;
  }
  std::shared_ptr<InterpretedExecutable> compile(const std::string& declarations, const std::string& body) {
    auto compiled = pipeline_.compile(scriptText(declarations, body));
    if (auto* error = std::get_if<std::string>(&compiled)) {
      ADD_FAILURE() << *error;
      return nullptr;
    }
    return std::get<0>(compiled);
  }
  // One run under the services given: the written JSON without blanks (the texts compared have
  // none), or the failure's message.
  corvane::testing::ScriptPipeline::Outcome runCompact(const InterpretedExecutable& executable,
                                                       corvane::testing::TestContext::Services services) {
    corvane::testing::ScriptPipeline::Outcome outcome = pipeline_.run(executable, {}, std::move(services));
    if (outcome.ok) std::erase_if(outcome.text, [](char c) { return c == ' ' || c == '\n'; });
    return outcome;
  }
  std::string runCompact(const InterpretedExecutable& executable) { return runCompact(executable, {}).text; }
  static const DocumentNode& document(const InterpretedExecutable& executable) {
    return dynamic_cast<const InterpretedMappingExecutableCorv&>(executable).executableDocument();
  }
  // The body of the script function declared under the name.
  static const ValueNode& functionBody(const InterpretedExecutable& executable, const std::string& name) {
    for (const DirectiveNode* directive : document(executable).header().directives()) {
      const auto* function = dynamic_cast<const FunctionDirective*>(directive);
      if (function && function->variable().name == name)
        return dynamic_cast<const FunctionDeclaration&>(function->function()).body();
    }
    throw std::logic_error("no function " + name);
  }

  corvane::testing::ScriptPipeline pipeline_;
};

}  // namespace corvane::interpreted
