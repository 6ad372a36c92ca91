/*
 * Turns an imported module into its executable node, at most one kept per compiler, and records
 * beside it what its functions declare. A request tries the cache, then takes the module's lock,
 * tries again and only then parses, checks and translates. The function index and the node cache
 * are filled together at the end of a successful compile, so functionInfo answers only for modules
 * that were compiled here before. Composites chain two compilers, while topLevel travels through
 * each call so that nested imports start again from the head of the chain.
 */
#include "interpreted/RuntimeModuleNodeCompiler.h"

#include <stdexcept>

#include "interpreted/InterpretedModuleExecutableCorv.h"
#include "interpreted/node/module/ModuleNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNode.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::interpreted {

namespace {

// The functions a module's header declares: a later directive of a name replaces an earlier one;
// a function node that records nothing is left out.
std::map<std::string, FunctionInfo> indexModuleFunctions(const ModuleNode& module) {
  std::map<std::string, FunctionInfo> functions;
  for (const DirectiveNode* directive : module.directives()) {
    const auto* function = core::dynCast<FunctionDirective>(directive);
    if (!function) continue;
    // The key is the declared variable's name, the same text functionInfo is later asked for.
    if (const auto* capable = core::dynCast<FunctionInfoCapable>(&function->function()))
      functions[function->variable().name] = capable->functionInfo();
  }
  return functions;
}

}  // namespace

std::shared_ptr<ModuleNode> DefaultRuntimeModuleNodeCompiler::compile(const parser::ResourceIdentifier& module,
                                                                      parser::ParsingContext& context,
                                                                      RuntimeModuleNodeCompiler& topLevel) {
  context.notificationManager().startCompilation(module);
  // A module already compiled is answered here without taking its lock.
  if (const std::shared_ptr<ModuleNode>* hit = cache_.find(module)) {
    context.notificationManager().endCompilation(module, true, std::nullopt, hit->get());
    return *hit;
  }
  // The flag handed to the step is ignored: a step run without the lock is still settled by
  // putIfAbsent in compileLocked.
  return lock_.lockReporting(module, [&](bool) -> std::shared_ptr<ModuleNode> {
    // Another thread may have stored the module while this one waited for the lock; without this
    // second look it would be translated again.
    if (const std::shared_ptr<ModuleNode>* hit = cache_.find(module)) return *hit;
    return compileLocked(module, context, topLevel);
  });
}

std::shared_ptr<ModuleNode> DefaultRuntimeModuleNodeCompiler::compileLocked(const parser::ResourceIdentifier& module,
                                                                            parser::ParsingContext& context,
                                                                            RuntimeModuleNodeCompiler& topLevel) {
  // A manager given at construction wins over the context's own.
  parser::ModuleParsingPhasesManager& manager = manager_ ? *manager_ : context.moduleParserManager();
  // A verified compilation takes the module's type-checked answer (its type errors fail it) when
  // the manager checks types, unless the module is known to have none; the tree is the scope
  // answer's either way.
  const auto* cache = dynamic_cast<const parser::DefaultModuleParsingPhasesManager*>(&manager);
  std::optional<parser::PhaseResult<parser::ScopeGraphResult>> scoped;
  // With a manager of another class, cache is null, so the shortcut for known modules does not
  // apply and the module is type-checked.
  if (!context.skipVerification() && manager.typeChecksModules() && !(cache && cache->knownWellTyped(module))) {
    if (std::optional<parser::PhaseResult<parser::TypeCheckingResult>> typed = manager.typeCheckModule(module, context))
      scoped = typed->as<parser::ScopeGraphResult>();
  } else {
    scoped = manager.scopeCheckModule(module, context);
  }
  // Nothing is stored for a module that was not found, so a later request looks again, and a
  // composite goes on to its second compiler.
  if (!scoped) return nullptr;
  std::unique_ptr<parser::ParsingContext> child = context.child(module);
  const parser::ScopeGraphResult& checked = scoped->getResult();
  parser::PhaseResult<CompilationResult> compiled = runtimeModuleCompilation(checked, *child, topLevel, translator_);
  // Merged before the result is asked for, so the child's messages reach the caller's collector
  // whatever getResult does.
  context.messageCollector().mergeWith(child->messageCollector());
  const CompilationResult& result = compiled.getResult();
  const InterpretedModuleExecutableCorv* executable = result.executable ? result.executable->asModule() : nullptr;
  if (!executable) throw std::logic_error("A module compiled to something else than a module executable");
  // The node shares the ownership of its executable, which owns the node's arena and the tree's.
  std::shared_ptr<ModuleNode> made(result.executable, &executable->executableModule());
  // One answer per name, whoever stored first (a compile that ran unlocked may lose the race).
  functionIndex_.putIfAbsent(module.name(), indexModuleFunctions(*made));
  // Stored after the function index, so a thread that finds the node in the cache also finds its
  // functions' information.
  const std::shared_ptr<ModuleNode>& stored = cache_.putIfAbsent(module, made);
  const bool fromBinary = result.astNode && result.astNode->isAnnotatedWith<parser::PreCompiledTypeAnnotation>();
  context.notificationManager().endCompilation(module, false, fromBinary, stored.get());
  return stored;
}

// An unknown module and an unknown function both give nullopt; the answer is a copy of the
// recorded entry.
std::optional<FunctionInfo> DefaultRuntimeModuleNodeCompiler::functionInfo(const std::string& module,
                                                                            const std::string& function) const {
  const FunctionIndex* functions = functionIndex_.find(module);
  if (!functions) return std::nullopt;
  auto found = functions->find(function);
  if (found == functions->end()) return std::nullopt;
  return found->second;
}

std::shared_ptr<ModuleNode> CompositeRuntimeModuleNodeCompiler::compile(const parser::ResourceIdentifier& module,
                                                                        parser::ParsingContext& context,
                                                                        RuntimeModuleNodeCompiler& topLevel) {
  // Only a null answer leads to the second compiler; an exception from the first propagates and
  // ends the search.
  if (std::shared_ptr<ModuleNode> found = first_->compile(module, context, topLevel)) return found;
  return second_->compile(module, context, topLevel);
}

std::optional<FunctionInfo> CompositeRuntimeModuleNodeCompiler::functionInfo(const std::string& module,
                                                                              const std::string& function) const {
  if (std::optional<FunctionInfo> found = first_->functionInfo(module, function)) return found;
  return second_->functionInfo(module, function);
}

RuntimeModuleNodeCompilers::Compiler RuntimeModuleNodeCompilers::apply(Manager manager, TranslatorFactory translator,
                                                                       Compiler parent) {
  auto own = std::make_shared<DefaultRuntimeModuleNodeCompiler>(std::move(manager), std::move(translator));
  // Without a parent there is nothing to chain, so the new compiler is returned bare.
  if (!parent) return own;
  return std::make_shared<CompositeRuntimeModuleNodeCompiler>(std::move(parent), std::move(own));
}

// Expects a non-null parent, since the composite calls it whenever the new compiler has no answer.
RuntimeModuleNodeCompilers::Compiler RuntimeModuleNodeCompilers::parentLast(Manager manager, TranslatorFactory translator,
                                                                            Compiler parent) {
  auto own = std::make_shared<DefaultRuntimeModuleNodeCompiler>(std::move(manager), std::move(translator));
  return std::make_shared<CompositeRuntimeModuleNodeCompiler>(std::move(own), std::move(parent));
}

}  // namespace corvane::interpreted
