#pragma once

// How the script compiler obtains the executable module node of an imported module: compiled
// once per compiler, kept in a cache shared by every later compilation through that compiler,
// with the parameter counts of the module's functions for binding calls statically.
//
// A module is compiled under the NamedLock of its name; a thread that needs a module another
// thread compiles waits and then finds it. When waiting would close a cycle of threads the lock
// lets the step run without it; then the module may be translated twice, but the cache keeps the
// first answer stored and every caller, the second compiler included, gets that one node.

#include <memory>
#include <optional>
#include <string>

#include "interpreted/FunctionInfo.h"
#include "interpreted/InterpreterCompilerPhases.h"
#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/ModuleParsingPhasesManager.h"
#include "utils/InsertOnlyConcurrentMap.h"
#include "utils/NamedLock.h"

namespace corvane::interpreted {

class ModuleNode;

class RuntimeModuleNodeCompiler {
 public:
  virtual ~RuntimeModuleNodeCompiler() = default;

  // The executable node of the module (keeping its compiled unit alive), or null when no loader
  // knows it. A failed scope check or compilation raises its CompilationException (nothing is
  // cached; the next request tries again). Imports of the module are compiled through topLevel.
  std::shared_ptr<ModuleNode> compile(const parser::ResourceIdentifier& module, parser::ParsingContext& context) {
    return compile(module, context, *this);
  }
  virtual std::shared_ptr<ModuleNode> compile(const parser::ResourceIdentifier& module, parser::ParsingContext& context,
                                              RuntimeModuleNodeCompiler& topLevel) = 0;
  // What this compiler recorded for the function of the module (name text a::b::C, no loader);
  // never compiles anything.
  virtual std::optional<FunctionInfo> functionInfo(const std::string& module, const std::string& function) const = 0;
};

class DefaultRuntimeModuleNodeCompiler final : public RuntimeModuleNodeCompiler {
 public:
  // manager: null for the parsing context's own at each compile.
  DefaultRuntimeModuleNodeCompiler(std::shared_ptr<parser::ModuleParsingPhasesManager> manager, TranslatorFactory translator)
      : manager_(std::move(manager)), translator_(std::move(translator)) {}

  using RuntimeModuleNodeCompiler::compile;
  std::shared_ptr<ModuleNode> compile(const parser::ResourceIdentifier& module, parser::ParsingContext& context,
                                      RuntimeModuleNodeCompiler& topLevel) override;
  std::optional<FunctionInfo> functionInfo(const std::string& module, const std::string& function) const override;

  std::size_t cachedModules() const { return cache_.size(); }

 private:
  using FunctionIndex = std::map<std::string, FunctionInfo>;

  std::shared_ptr<ModuleNode> compileLocked(const parser::ResourceIdentifier& module, parser::ParsingContext& context,
                                            RuntimeModuleNodeCompiler& topLevel);

  std::shared_ptr<parser::ModuleParsingPhasesManager> manager_;
  TranslatorFactory translator_;
  utils::InsertOnlyConcurrentMap<parser::ResourceIdentifier, std::shared_ptr<ModuleNode>> cache_;
  utils::InsertOnlyConcurrentMap<std::string, FunctionIndex> functionIndex_;
  utils::NamedLock<parser::ResourceIdentifier> lock_;
};

// Asks first, then second when first answers none.
class CompositeRuntimeModuleNodeCompiler final : public RuntimeModuleNodeCompiler {
 public:
  CompositeRuntimeModuleNodeCompiler(std::shared_ptr<RuntimeModuleNodeCompiler> first,
                                     std::shared_ptr<RuntimeModuleNodeCompiler> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  using RuntimeModuleNodeCompiler::compile;
  std::shared_ptr<ModuleNode> compile(const parser::ResourceIdentifier& module, parser::ParsingContext& context,
                                      RuntimeModuleNodeCompiler& topLevel) override;
  std::optional<FunctionInfo> functionInfo(const std::string& module, const std::string& function) const override;

 private:
  std::shared_ptr<RuntimeModuleNodeCompiler> first_;
  std::shared_ptr<RuntimeModuleNodeCompiler> second_;
};

// The factories the embedding layer uses.
struct RuntimeModuleNodeCompilers {
  using Manager = std::shared_ptr<parser::ModuleParsingPhasesManager>;
  using Compiler = std::shared_ptr<RuntimeModuleNodeCompiler>;

  // A new default compiler; with a parent, the composite that asks the parent first.
  static Compiler apply(Manager manager, TranslatorFactory translator, Compiler parent = nullptr);
  static Compiler parentFirst(Manager manager, TranslatorFactory translator, Compiler parent) {
    return apply(std::move(manager), std::move(translator), std::move(parent));
  }
  // The composite that asks a new default compiler first, then the parent.
  static Compiler parentLast(Manager manager, TranslatorFactory translator, Compiler parent);
  static Compiler chain(Manager manager, TranslatorFactory translator, Compiler parent, bool parentLastOrder) {
    return parentLastOrder ? parentLast(std::move(manager), std::move(translator), std::move(parent))
                           : parentFirst(std::move(manager), std::move(translator), std::move(parent));
  }
};

}  // namespace corvane::interpreted
