#pragma once

// The engine-wide module cache and its delegating form. A module is loaded once (pre-compiled
// form first, source second) and run through the module chains up to the cache's last stage;
// its answers, which share one tree, are published together after the last phase that changes
// that tree. A hit is a lock-free map read; a miss works under the module's named lock.
//
// Modules compile under contexts derived from the cache's own template context (engine-owned:
// the engine adjusts it before first use), never from the requesting one, so no request's
// switches, inputs, processors or listeners stay in the cache. Notifications reach the request
// whose thread does the work. Contexts, trees and navigators the cache makes live as long as it.

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "parser/phase/CompilationChains.h"
#include "parser/phase/ModuleLoader.h"
#include "parser/phase/ModuleParsingPhasesManager.h"
#include "utils/InsertOnlyConcurrentMap.h"
#include "utils/NamedLock.h"

namespace corvane::parser {

// The chains a cached module runs through after loading: the scope-only module chain by default
// (no type stage); typeChecking() gives the module checking chain, whose type stage runs once per
// module, on the first request for its types (a module whose type stage writes to its tree, through
// a type-phase annotation processor, is checked on the same miss as the scope stage).
struct ModuleCompilationStages {
  std::function<CanonicalStage()> canonical = [] { return ModuleParser::instance().canonicalPhasePhases(); };
  std::function<ScopeStage()> scope = [] { return ModuleParser::instance().scopePhasePhases(); };
  std::function<TypeCheckStage()> typeCheck = [] { return TypeCheckStage(); };
  // The modules whose text is known to type-check without a message (none when empty): their type
  // stage is the type check alone, trusting declared signatures (no check after it could report
  // anything), unless crypto taint analysis is on; a verified runtime compile takes their scope answer.
  std::function<bool(const ResourceIdentifier&)> wellTyped = nullptr;
  // The imports of the modules the cache loads pre-compiled from the engine's own resources, known
  // without decoding them (none for any other module, or when not set).
  std::function<std::optional<std::vector<ResourceIdentifier>>(const ResourceIdentifier&)> knownImports = nullptr;

  static ModuleCompilationStages typeChecking();
};

class DefaultModuleParsingPhasesManager final : public ModuleParsingPhasesManager {
 public:
  using ModuleStages = ModuleCompilationStages;

  explicit DefaultModuleParsingPhasesManager(std::shared_ptr<const ModuleLoaderManager> loader,
                                             bool skipModuleLoadingValidation = false,
                                             ComponentManagerRef componentManager = nullptr,
                                             ModuleCompilationStages stages = {});
  ~DefaultModuleParsingPhasesManager() override;

  // The template every module context is derived from (strict, errorTrace 5, documentation
  // attached, the built-in processors, the given component manager). Adjust it before the first
  // request only.
  ParsingContext& moduleContextTemplate() noexcept { return *template_; }

  static ResourceIdentifier binaryModuleNameIdentifier(const ResourceIdentifier& id);

  bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const override;
  std::optional<PhaseResult<ParsingResult>> parseModule(const ResourceIdentifier& id,
                                                        ParsingContext& requesting) override;
  std::optional<PhaseResult<ScopeGraphResult>> scopeCheckModule(const ResourceIdentifier& id,
                                                                ParsingContext& requesting) override;
  // Fails with std::logic_error when the cache has no type stage.
  std::optional<PhaseResult<TypeCheckingResult>> typeCheckModule(const ResourceIdentifier& id,
                                                                 ParsingContext& requesting) override;
  bool typeChecksModules() const noexcept override { return typeChecks_; }
  bool knownWellTyped(const ResourceIdentifier& id) const { return stages_.wellTyped && stages_.wellTyped(id); }
  std::optional<std::vector<ResourceIdentifier>> importsKnownWithoutLoading(const ResourceIdentifier& id) const override {
    if (!stages_.knownImports) return std::nullopt;
    return stages_.knownImports(id);
  }

  // Number of modules whose answers are published.
  std::size_t cachedModules() const { return cache_.size(); }

 private:
  // What the cache holds for one module: nothing found (all empty), or an answer per stage.
  struct ModuleAnswers {
    std::optional<PhaseResult<ParsingResult>> parse;
    std::optional<PhaseResult<ScopeGraphResult>> scope;
    std::optional<PhaseResult<TypeCheckingResult>> typeCheck;
  };
  using AnswersRef = std::shared_ptr<const ModuleAnswers>;
  // A module being compiled by a thread; a re-entrant request of that thread reads what is done.
  struct InProgress {
    ResourceIdentifier id;
    std::thread::id thread;
    ModuleAnswers answers;
    bool scopeDone = false;
  };
  enum class Stage { Parse, Scope, TypeCheck };

  AnswersRef answersFor(const ResourceIdentifier& id, ParsingContext& requesting, Stage stage);
  AnswersRef compile(const ResourceIdentifier& id, InProgress& progress);
  std::optional<PhaseResult<ParsingResult>> loadAndCanonicalise(const ResourceIdentifier& id);
  AnswersRef inProgressAnswers(const ResourceIdentifier& id, Stage stage);
  PhaseResult<TypeCheckingResult> typeCheckLocked(const ResourceIdentifier& id, const ModuleAnswers& answers);
  TypeCheckStage typeStageFor(const ResourceIdentifier& id) const;
  ParsingContext& newModuleContext(const ResourceIdentifier& id);
  void retain(AnswersRef answers);

  std::shared_ptr<const ModuleLoaderManager> loader_;
  bool skipModuleLoadingValidation_;
  ModuleStages stages_;
  bool typeChecks_;
  std::unique_ptr<ParsingContext> template_;
  utils::InsertOnlyConcurrentMap<ResourceIdentifier, AnswersRef> cache_;
  utils::NamedLock<ResourceIdentifier> lock_;
  // Type answers of published modules checked after publishing (under typeLock_).
  using TypedRef = std::shared_ptr<const PhaseResult<TypeCheckingResult>>;
  utils::InsertOnlyConcurrentMap<ResourceIdentifier, TypedRef> typed_;
  utils::NamedLock<ResourceIdentifier> typeLock_;

  std::mutex mutex_;  // guards the members below
  std::vector<InProgress*> inProgress_;
  std::vector<std::pair<ResourceIdentifier, std::thread::id>> typing_;  // type checks running
  std::vector<std::unique_ptr<ParsingContext>> contexts_;  // every module context made
  std::vector<AnswersRef> retained_;                       // answers not published (lost races, panics)
  std::vector<TypedRef> retainedTypes_;                    // type answers not published
};

// Asks its delegates in order; the first present answer wins.
class CompositeModuleParsingPhasesManager final : public ModuleParsingPhasesManager {
 public:
  CompositeModuleParsingPhasesManager(std::vector<std::shared_ptr<ModuleParsingPhasesManager>> loaders,
                                      bool skipModuleLoadingValidation = false)
      : loaders_(std::move(loaders)), skipModuleLoadingValidation_(skipModuleLoadingValidation) {}

  bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const override;
  std::optional<PhaseResult<ParsingResult>> parseModule(const ResourceIdentifier& id,
                                                        ParsingContext& requesting) override;
  std::optional<PhaseResult<ScopeGraphResult>> scopeCheckModule(const ResourceIdentifier& id,
                                                                ParsingContext& requesting) override;
  std::optional<PhaseResult<TypeCheckingResult>> typeCheckModule(const ResourceIdentifier& id,
                                                                 ParsingContext& requesting) override;
  // When every delegate does.
  bool typeChecksModules() const noexcept override;

 private:
  std::vector<std::shared_ptr<ModuleParsingPhasesManager>> loaders_;
  bool skipModuleLoadingValidation_;
};

// The first phase of the runtime's module compile: a private copy of the cached tree (in a new
// arena) with a fresh scope graph, so later rewrites never touch the cache. A pre-compiled tree is
// handed on as it is.
class ModuleAstCloningPhase final : public CompilationPhase<ScopeGraphResult, ScopeGraphResult> {
 public:
  PhaseResult<ScopeGraphResult> doCall(const ScopeGraphResult& input, ParsingContext& context) const override;
};

}  // namespace corvane::parser
