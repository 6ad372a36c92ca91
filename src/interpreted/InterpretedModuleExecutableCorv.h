#pragma once

// The executable of a compiled module: execute runs one of its functions ("main" for modules the
// compiler phase builds) with the host values as one object of named values; collectVariables
// answers top-level variables. Both run the module's header afresh, under a context of their
// own, without start or end event; writing is not supported.

#include <string>
#include <vector>

#include "interpreted/ExecutableCorv.h"
#include "interpreted/node/module/ModuleNode.h"

namespace corvane::interpreted {

class InterpretedModuleExecutableCorv final : public InterpretedExecutable {
 public:
  static std::shared_ptr<InterpretedModuleExecutableCorv> create(ModuleNode& executableModule,
                                                                 const parser::AstNode& astDocument,
                                                                 std::shared_ptr<core::Arena> treeArena,
                                                                 std::shared_ptr<core::Arena> nodeArena,
                                                                 std::string functionName);

  // The writer as it is: a module declares no output options.
  module::Writer& configureWriter(module::Writer& writer, model::EvaluationContext&) const override { return writer; }
  // The readers are ignored. Fails with "No `<name>` function defined in the module" before any
  // directive runs when the module has no such variable, and with the coercion error when it
  // holds no function.
  model::ValueRef execute(const Readers& readers, const NamedValues& values, model::EvaluationContext& ctx) const override;
  // Always fails with "Module does not support write".
  WrittenResult writeWith(const Ref<module::Writer>& writer, const Readers& readers, const NamedValues& values,
                          bool closeAfterWrite, model::EvaluationContext& ctx) const override;
  const InterpretedModuleExecutableCorv* asModule() const noexcept final { return this; }
  // The values of the named top-level variables (names the module does not declare are skipped).
  NamedValues collectVariables(const std::vector<std::string>& names, model::EvaluationContext& ctx) const;

  ModuleNode& executableModule() const noexcept { return *module_; }
  const std::string& functionName() const noexcept { return functionName_; }

  InterpretedModuleExecutableCorv(ModuleNode& executableModule, const parser::AstNode& astDocument,
                                  std::shared_ptr<core::Arena> treeArena, std::shared_ptr<core::Arena> nodeArena,
                                  std::string functionName)
      : InterpretedExecutable(astDocument, std::move(treeArena), std::move(nodeArena)),
        module_(&executableModule),
        functionName_(std::move(functionName)) {}

 private:
  Ref<ExecutionContext> runContext(model::EvaluationContext& ctx) const;
  void runHeader(ExecutionContext& run) const;

  ModuleNode* module_;
  std::string functionName_;
};

}  // namespace corvane::interpreted
