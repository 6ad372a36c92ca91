#pragma once

// The executable of a compiled script. A run wraps each host reader as a lazily read input,
// composes the inputs over the host values (an input wins), makes the run's context and runs the
// document node. The start event comes after the context is made; the end event is registered
// with the caller's context and sent when that context closes. A failure of the run, with
// dump_files on, leaves the reproduction files before it propagates; failures raised while the
// caller consumes a lazy result of execute are outside that guard (writeWith consumes inside it).

#include <optional>
#include <string>
#include <vector>

#include "interpreted/ExecutableCorv.h"
#include "interpreted/node/structure/DocumentNode.h"

namespace corvane::interpreted {

class InterpretedMappingExecutableCorv final : public InterpretedExecutable {
 public:
  // scriptText: the script's source, for the reproduction files (none when unknown).
  static std::shared_ptr<InterpretedMappingExecutableCorv> create(const DocumentNode& executableDocument,
                                                                  const parser::AstNode& astDocument,
                                                                  std::shared_ptr<core::Arena> treeArena,
                                                                  std::shared_ptr<core::Arena> nodeArena,
                                                                  std::optional<std::string> scriptText);

  module::Writer& configureWriter(module::Writer& writer, model::EvaluationContext& ctx) const override;
  model::ValueRef execute(const Readers& readers, const NamedValues& values, model::EvaluationContext& ctx) const override;
  // The context is closed after the writing (also when it fails) when closeAfterWrite is set.
  WrittenResult writeWith(const Ref<module::Writer>& writer, const Readers& readers, const NamedValues& values,
                          bool closeAfterWrite, model::EvaluationContext& ctx) const override;
  const InterpretedMappingExecutableCorv* asMapping() const noexcept final { return this; }

  const DocumentNode& executableDocument() const noexcept { return *document_; }
  // The options each declared input's directive gives its reader (none for an undeclared name).
  const std::vector<const DirectiveOption*>& readerOptions(const std::string& input) const;
  // The options of the first output directive.
  const std::vector<const DirectiveOption*>& writerOptions() const noexcept { return writerOptions_; }

  InterpretedMappingExecutableCorv(const DocumentNode& executableDocument, const parser::AstNode& astDocument,
                                   std::shared_ptr<core::Arena> treeArena, std::shared_ptr<core::Arena> nodeArena,
                                   std::optional<std::string> scriptText);

 private:
  struct Run;
  Run prepare(const Ref<module::Writer>& writer, const Readers& readers, const NamedValues& values, bool named,
              model::EvaluationContext& ctx) const;
  template <class Produce>
  auto guarded(const Run& run, const NamedValues& values, model::EvaluationContext& ctx, Produce&& produce) const;
  void dumpFailure(const std::exception_ptr& failure, const NamedValues& inputs, const NamedValues& values,
                   model::EvaluationContext& ctx) const;

  const DocumentNode* document_;
  std::optional<std::string> scriptText_;
  std::map<std::string, std::vector<const DirectiveOption*>> readerOptions_;
  std::vector<const DirectiveOption*> writerOptions_;
};

}  // namespace corvane::interpreted
