#pragma once

// The last phases of a compilation: the checked tree of a script becomes an executable script,
// that of a module an executable module ("main" as entry). Both hand the tree to the script
// compiler's translator, which asks a module node compiler for every module the unit imports.
// A failure of the translation leaves doCall as an exception (after the phase's start, without
// its end).

#include <functional>
#include <memory>

#include "interpreted/ExecutableCorv.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {
class DocumentNode;
class ModuleNode;
}  // namespace corvane::parser

namespace corvane::interpreted {

class DocumentNode;
class ModuleNode;
class RuntimeModuleNodeCompiler;

// The translation of checked trees into executable nodes, made in the given arena; implemented
// by the script compiler. Imports are compiled through the module node compiler the translator
// was made with ("Unable to load module <name>" when it answers none).
class EngineGrammarTransformation {
 public:
  virtual ~EngineGrammarTransformation() = default;
  virtual const DocumentNode& transformDocument(const parser::DocumentNode& document, core::Arena& nodes) = 0;
  virtual ModuleNode& transformModule(const parser::ModuleNode& module, core::Arena& nodes) = 0;
};

// Makes the translator of one compilation, over its parsing context and module node compiler.
using TranslatorFactory =
    std::function<std::unique_ptr<EngineGrammarTransformation>(parser::ParsingContext&, RuntimeModuleNodeCompiler&)>;

// Takes any result that carries a parsed tree (parsing, scope or type-checking results); the
// tree must be a script's DocumentNode.
class InterpreterMappingCompilerPhase final : public parser::CompilationPhase<parser::ParsingResult, CompilationResult> {
 public:
  InterpreterMappingCompilerPhase(std::shared_ptr<RuntimeModuleNodeCompiler> moduleNodeCompiler, TranslatorFactory translator)
      : moduleNodeCompiler_(std::move(moduleNodeCompiler)), translator_(std::move(translator)) {}
  parser::PhaseResult<CompilationResult> doCall(const parser::ParsingResult& input,
                                                parser::ParsingContext& context) const override;
  std::string kindName() const override { return "InterpreterMappingCompilerPhase"; }

 private:
  std::shared_ptr<RuntimeModuleNodeCompiler> moduleNodeCompiler_;
  TranslatorFactory translator_;
};

// The same for a module tree (a parser ModuleNode).
class InterpreterModuleCompilerPhase final : public parser::CompilationPhase<parser::ParsingResult, CompilationResult> {
 public:
  static constexpr const char* kEntryFunction = "main";

  InterpreterModuleCompilerPhase(RuntimeModuleNodeCompiler& moduleNodeCompiler, TranslatorFactory translator)
      : moduleNodeCompiler_(&moduleNodeCompiler), translator_(std::move(translator)) {}
  parser::PhaseResult<CompilationResult> doCall(const parser::ParsingResult& input,
                                                parser::ParsingContext& context) const override;
  std::string kindName() const override { return "InterpreterModuleCompilerPhase"; }

 private:
  RuntimeModuleNodeCompiler* moduleNodeCompiler_;
  TranslatorFactory translator_;
};

// The runtime chain of an imported module, built anew for each: module cloning,
// common-subexpression reduction (when the context's switch is on), constant folding, the
// pre-compiler's marks, then the module compiler phase over the given module node compiler.
// (Logging-context injection joins after the folding.)
parser::PhaseResult<CompilationResult> runtimeModuleCompilation(const parser::ScopeGraphResult& scoped,
                                                                parser::ParsingContext& context,
                                                                RuntimeModuleNodeCompiler& moduleNodeCompiler,
                                                                const TranslatorFactory& translator);

}  // namespace corvane::interpreted
