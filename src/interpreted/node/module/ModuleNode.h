#pragma once

// The executable form of an imported module. Its header runs once for the life of the node,
// whatever run imports it first; every later import, from any run and thread, gets the same
// Module. The header runs under the module's own evaluation context (over the importing run's
// service provider, its time limit and log those of the run the calling thread works for), never
// under a run's: module frames are shared by every run and must not hold one's context. A failed
// header leaves the node unexecuted, to be tried again.

#include <atomic>
#include <mutex>
#include <vector>

#include "interpreted/Frame.h"
#include "interpreted/node/header/HeaderNode.h"

namespace corvane::interpreted {

class ModuleNode final : public parser::CorvLocationCapable {
 public:
  ModuleNode(std::vector<const ImportDirective*> importDirectives, std::vector<const DirectiveNode*> directives,
             VariableTable variableTable, VariableTable moduleTable)
      : importDirectives_(std::move(importDirectives)),
        directives_(std::move(directives)),
        variableTable_(std::move(variableTable)),
        moduleTable_(std::move(moduleTable)) {}
  ModuleNode(const ModuleNode&) = delete;
  // Empties the module frame (its values may have captured it) and closes the module's context.
  ~ModuleNode() override;

  // The module, executing the header on first use (under the node's lock, re-entrant).
  Ref<const Module> execute(ExecutionContext& importer);
  // The published module, or null before the first successful execution.
  Ref<const Module> module() const { return Ref<const Module>(published_.load(std::memory_order_acquire)); }

  const std::vector<const ImportDirective*>& importDirectives() const noexcept { return importDirectives_; }
  const std::vector<const DirectiveNode*>& directives() const noexcept { return directives_; }
  const VariableTable& variableTable() const noexcept { return variableTable_; }
  const VariableTable& moduleTable() const noexcept { return moduleTable_; }

 private:
  std::vector<const ImportDirective*> importDirectives_;
  std::vector<const DirectiveNode*> directives_;
  VariableTable variableTable_;
  VariableTable moduleTable_;
  std::recursive_mutex lock_;
  Ref<model::EvaluationContext> moduleContext_;
  Ref<const Module> module_;
  std::atomic<const Module*> published_{nullptr};
};

}  // namespace corvane::interpreted
