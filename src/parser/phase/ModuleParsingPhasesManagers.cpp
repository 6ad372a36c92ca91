/*
 * Compiles imported modules on request and shares the answers between threads. A request looks in
 * the cache, then among the modules the calling thread is still compiling, and only then takes the
 * module's lock to load, canonicalise and scope it. Types are usually checked later, under a lock
 * of their own and from the stored scope answer. mutex_ guards the lists of contexts, running work
 * and retained answers, and is not held while a stage runs. A composite asks several such managers
 * in turn.
 */
#include "parser/phase/ModuleParsingPhasesManagers.h"

#include <algorithm>
#include <stdexcept>

#include "parser/phase/AnnotationProcessingPhases.h"
#include "parser/phase/ScopeGraphPhase.h"
#include "scope/ScopesNavigator.h"
#include "ts/graph/TypeCheckingPhase.h"

namespace corvane::parser {
namespace {

// The answer of a stage still running further up the calling thread: no value, no message.
template <class T>
PhaseResult<T> unfinished() {
  return PhaseResult<T>::failure(std::make_shared<MessageCollector>());
}

// Runs a stage chain on a value under a new module context whose collector starts with the
// earlier answer's messages.
template <class In, class Out>
PhaseResult<Out> runStage(const PhasePtr<In, Out>& stage, const PhaseResult<In>& earlier, ParsingContext& context) {
  return earlier.onSuccess([&](const In& value) {
    context.messageCollector().mergeWith(*earlier.messages());
    PhaseResult<Out> result = stage->call(value, context);
    // A result with a collector of its own still lacks the earlier messages. The test also keeps a
    // collector from being merged into itself.
    if (result.messages() != context.sharedMessageCollector()) result.messages()->mergeWith(context.messageCollector());
    return result;
  });
}

}  // namespace

ModuleCompilationStages ModuleCompilationStages::typeChecking() {
  ModuleCompilationStages stages;
  stages.scope = [] { return ModuleParser::instance().typeCheckingChainScopeStage(); };
  stages.typeCheck = [] { return ModuleParser::instance().typeCheckPhasePhases(); };
  return stages;
}

DefaultModuleParsingPhasesManager::DefaultModuleParsingPhasesManager(std::shared_ptr<const ModuleLoaderManager> loader,
                                                                     bool skipModuleLoadingValidation,
                                                                     ComponentManagerRef componentManager,
                                                                     ModuleStages stages)
    : loader_(std::move(loader)),
      skipModuleLoadingValidation_(skipModuleLoadingValidation),
      stages_(std::move(stages)),
      typeChecks_(stages_.typeCheck() != nullptr) {
  // The identifier is a placeholder: newModuleContext derives the working contexts from this
  // template with the module's own identifier.
  ParsingContext::Parameters p(ResourceIdentifier("module"));
  // The contexts refer to their cache without owning it (the cache owns them).
  p.moduleParserManager = std::shared_ptr<ModuleParsingPhasesManager>(std::shared_ptr<void>(), this);
  p.notificationManager = ParsingNotificationManager::forwardingToCurrentRequest();
  p.componentManager = std::move(componentManager);
  template_ = std::make_unique<ParsingContext>(std::move(p));
}

DefaultModuleParsingPhasesManager::~DefaultModuleParsingPhasesManager() = default;

// Swaps the loader name and keeps the module name, so ModuleLoaderManager looks under "bcvl"
// whatever loader the import named.
ResourceIdentifier DefaultModuleParsingPhasesManager::binaryModuleNameIdentifier(const ResourceIdentifier& id) {
  return ResourceIdentifier(id.name(), std::string("bcvl"));
}

bool DefaultModuleParsingPhasesManager::canResolveModule(const ResourceIdentifier& id,
                                                         const ParsingServiceManager& services) const {
  return skipModuleLoadingValidation_ || loader_->canResolveModule(id, services);
}

std::optional<PhaseResult<ParsingResult>> DefaultModuleParsingPhasesManager::parseModule(const ResourceIdentifier& id,
                                                                                        ParsingContext& requesting) {
  return answersFor(id, requesting, Stage::Parse)->parse;
}

std::optional<PhaseResult<ScopeGraphResult>> DefaultModuleParsingPhasesManager::scopeCheckModule(
    const ResourceIdentifier& id, ParsingContext& requesting) {
  return answersFor(id, requesting, Stage::Scope)->scope;
}

std::optional<PhaseResult<TypeCheckingResult>> DefaultModuleParsingPhasesManager::typeCheckModule(
    const ResourceIdentifier& id, ParsingContext& requesting) {
  if (!typeChecks_) throw std::logic_error("the module cache has no type-checking stage");
  // May be a partial answer if this thread is still compiling the module. In a stored answer, a
  // missing scope means no loader found it, and the empty typeCheck passes that on.
  const AnswersRef answers = answersFor(id, requesting, Stage::TypeCheck);
  // Set when checked on the miss, or unfinished when this thread is still compiling the module.
  if (answers->typeCheck || !answers->scope) return answers->typeCheck;
  if (const TypedRef* hit = typed_.find(id)) return **hit;
  CurrentRequestScope request(requesting.notificationManager());
  {
    std::lock_guard guard(mutex_);
    // The type check of this module may still run further up this thread, as when two modules
    // import each other. Asking typeLock_ again would make the thread wait for itself, so it gets
    // a failure without messages.
    for (const auto& [typing, thread] : typing_) {
      if (thread == std::this_thread::get_id() && typing == id) return unfinished<TypeCheckingResult>();
    }
  }
  return typeLock_.lockReporting(id, [&](bool) -> PhaseResult<TypeCheckingResult> {
    if (const TypedRef* hit = typed_.find(id)) return **hit;
    return typeCheckLocked(id, *answers);
  });
}

TypeCheckStage DefaultModuleParsingPhasesManager::typeStageFor(const ResourceIdentifier& id) const {
  // With the taint analysis on, the full stage runs whatever knownWellTyped says.
  if (!knownWellTyped(id) || template_->shouldRunCryptoTaintAnalysis()) return stages_.typeCheck();
  // Shared by every cache, never destroyed.
  static const auto* trusting = new TypeCheckStage(std::make_shared<ts::TypeCheckingPhase>(true));
  return *trusting;
}

PhaseResult<TypeCheckingResult> DefaultModuleParsingPhasesManager::typeCheckLocked(const ResourceIdentifier& id,
                                                                                 const ModuleAnswers& answers) {
  const std::size_t firstContext = [&] {
    std::lock_guard guard(mutex_);
    typing_.emplace_back(id, std::this_thread::get_id());
    return contexts_.size();
  }();
  // The contexts of the check are sealed when it ends, before its answer is published.
  struct Done {
    DefaultModuleParsingPhasesManager& self;
    const ResourceIdentifier& id;
    std::size_t first;
    ~Done() {
      std::lock_guard guard(self.mutex_);
      for (std::size_t i = first; i < self.contexts_.size(); ++i) self.contexts_[i]->seal();
      std::erase(self.typing_, std::pair{id, std::this_thread::get_id()});
    }
  };
  TypedRef typed;
  {
    // Its destructor runs on an exception as well, so a check that throws leaves no entry in
    // typing_ to mislead later requests of this thread.
    Done done{*this, id, firstContext};
    typed = std::make_shared<const PhaseResult<TypeCheckingResult>>(
        runStage(typeStageFor(id), *answers.scope, newModuleContext(id)));
  }
  // Taken only after the block above has closed, because Done locks mutex_ itself.
  std::lock_guard guard(mutex_);
  // A type check that panicked (a time limit, an unexpected failure) is tried again next time.
  if (typed->isPanicResult()) {
    retainedTypes_.push_back(typed);
    return *typed;
  }
  const TypedRef& stored = typed_.putIfAbsent(id, typed);
  // If another run of the same check stored first, this caller gets that result, so callers share
  // one typing; the spare one is only kept alive.
  if (stored != typed) retainedTypes_.push_back(typed);
  return *stored;
}

DefaultModuleParsingPhasesManager::AnswersRef DefaultModuleParsingPhasesManager::answersFor(
    const ResourceIdentifier& id, ParsingContext& requesting, Stage stage) {
  if (const AnswersRef* hit = cache_.find(id)) return *hit;
  // Module contexts forward notifications to the current request, so it must be set before compile
  // creates and uses them.
  CurrentRequestScope request(requesting.notificationManager());
  // Must come before the lock: in an import cycle this thread already holds it for the module.
  if (AnswersRef partial = inProgressAnswers(id, stage)) return partial;
  return lock_.lockReporting(id, [&](bool) -> AnswersRef {
    if (const AnswersRef* hit = cache_.find(id)) return *hit;
    // Locked, or (a circular wait) alone on a fresh load: in both cases nothing another thread
    // builds is touched.
    InProgress progress{id, std::this_thread::get_id(), {}, false};
    {
      std::lock_guard guard(mutex_);
      // The list holds a pointer to this local. done is declared after progress, so it removes the
      // pointer before progress dies, on an exception too.
      inProgress_.push_back(&progress);
    }
    struct Done {
      DefaultModuleParsingPhasesManager& self;
      InProgress& progress;
      ~Done() {
        std::lock_guard guard(self.mutex_);
        std::erase(self.inProgress_, &progress);
      }
    } done{*this, progress};
    return compile(id, progress);
  });
}

DefaultModuleParsingPhasesManager::AnswersRef DefaultModuleParsingPhasesManager::inProgressAnswers(
    const ResourceIdentifier& id, Stage stage) {
  std::lock_guard guard(mutex_);
  for (const InProgress* progress : inProgress_) {
    // Work of other threads is passed over: only the thread that is compiling the module gets a
    // partial answer, the others go on to the lock.
    if (progress->thread != std::this_thread::get_id() || !(progress->id == id)) continue;
    auto partial = std::make_shared<ModuleAnswers>();
    // Example: A imports B and B imports A. While A's scope stage runs, a request for A's parse
    // finds it recorded and gets it. A request for A's scope finds scopeDone still false and gets
    // a failure without messages.
    partial->parse = progress->answers.parse ? progress->answers.parse : unfinished<ParsingResult>();
    if (stage != Stage::Parse) {
      partial->scope = progress->scopeDone && progress->answers.scope ? progress->answers.scope
                                                                      : unfinished<ScopeGraphResult>();
    }
    if (stage == Stage::TypeCheck) partial->typeCheck = unfinished<TypeCheckingResult>();
    // Kept alive but not put in cache_, so requests after the compilation get the full answer.
    retained_.push_back(partial);
    return partial;
  }
  return nullptr;
}

ParsingContext& DefaultModuleParsingPhasesManager::newModuleContext(const ResourceIdentifier& id) {
  std::unique_ptr<ParsingContext> context = template_->derive(id, std::make_shared<MessageCollector>());
  std::lock_guard guard(mutex_);
  // The list owns the context on the heap, so the returned reference stays good when contexts_
  // grows.
  contexts_.push_back(std::move(context));
  return *contexts_.back();
}

void DefaultModuleParsingPhasesManager::retain(AnswersRef answers) {
  std::lock_guard guard(mutex_);
  retained_.push_back(std::move(answers));
}

std::optional<PhaseResult<ParsingResult>> DefaultModuleParsingPhasesManager::loadAndCanonicalise(
    const ResourceIdentifier& id) {
  ParsingContext& context = newModuleContext(id);
  std::optional<PhaseResult<ParsingResult>> binary = loader_->loadModule(binaryModuleNameIdentifier(id), context);
  std::optional<PhaseResult<ParsingResult>> answer;
  bool binaryOnly = false;
  // A missing pre-compiled form and an unreadable one both lead to the source. They differ when
  // the source is missing too: the first gives an empty answer, the second its failure.
  if (binary && binary->hasResult()) {
    answer = binary;
  } else {
    answer = loader_->loadModule(id, context);
    // A pre-compiled form that cannot be read, with no source to fall back on, is reported.
    if (!answer && binary) {
      answer = binary;
      binaryOnly = true;
    }
  }
  // If the pre-compiled form fails with one error and the source parses, the answer is the
  // source's tree with that error added as a warning. binaryOnly skips this, since the answer then
  // already holds the errors.
  if (binary && binary->hasErrors() && answer && !binaryOnly) {
    for (const MessageEntry& entry : binary->errorMessages()) answer->messages()->warning(entry.message, entry.location);
  }
  if (!answer || answer->hasErrors()) return answer;
  PhaseResult<ParsingResultWithDummyScopeNavigator> canonical = stages_.canonical()->call(answer->getResult(), context);
  if (canonical.messages() != answer->messages()) canonical.messages()->mergeWith(*answer->messages());
  return canonical.as<ParsingResult>();
}

DefaultModuleParsingPhasesManager::AnswersRef DefaultModuleParsingPhasesManager::compile(const ResourceIdentifier& id,
                                                                                       InProgress& progress) {
  // Every context of this compilation is sealed when it ends, published or not.
  const std::size_t firstContext = [&] {
    std::lock_guard guard(mutex_);
    return contexts_.size();
  }();
  struct Seal {
    DefaultModuleParsingPhasesManager& self;
    std::size_t first;
    std::thread::id thread = std::this_thread::get_id();
    void now() {
      std::lock_guard guard(self.mutex_);
      for (std::size_t i = first; i < self.contexts_.size(); ++i) self.contexts_[i]->seal();
    }
    ~Seal() { now(); }
  } seal{*this, firstContext};

  auto answers = std::make_shared<ModuleAnswers>();
  answers->parse = loadAndCanonicalise(id);
  {
    // Recorded before the scope stage, whose imports may lead back to this module;
    // inProgressAnswers reads it under the same mutex.
    std::lock_guard guard(mutex_);
    progress.answers.parse = answers->parse;
  }
  // When no loader found the module, its answers stay empty and are stored so below; a later cache
  // hit then does not ask the loaders again.
  if (answers->parse) {
    answers->scope = runStage(stages_.scope(), *answers->parse, newModuleContext(id));
    {
      std::lock_guard guard(mutex_);
      progress.answers.scope = answers->scope;
      progress.scopeDone = true;
    }
    // The type stage runs later, on the first request for the module's types, unless it writes
    // to the tree, which is shared once published.
    if (typeChecks_ && answers->scope->hasResult() &&
        TypeAnnotationProcessingPhase::processesAny(answers->scope->getResult(), *template_)) {
      answers->typeCheck = runStage(stages_.typeCheck(), *answers->scope, newModuleContext(id));
    }
  }
  // The tree is shared from here on and no phase changes it again: its scopes may map it in parts.
  if (answers->scope && answers->scope->hasResult() && answers->scope->getResult().scope())
    answers->scope->getResult().scope()->treeIsFinal();
  AnswersRef made = std::move(answers);
  // Sealed before publishing: once stored, other threads may reach the contexts through the
  // module's scopes, and a sealed context no longer writes its collector.
  seal.now();
  // A type check that panicked (a time limit, an unexpected failure) is tried again next time.
  if (made->typeCheck && made->typeCheck->isPanicResult()) {
    // Leaves the parse and scope out of the cache too, so the next request compiles the whole
    // module again.
    retain(made);
    return made;
  }
  const AnswersRef& stored = cache_.putIfAbsent(id, made);
  // In a circular wait two threads may compile the same module. The first to store wins, and the
  // other caller gets its trees as well.
  if (stored != made) retain(made);
  return stored;
}

bool CompositeModuleParsingPhasesManager::canResolveModule(const ResourceIdentifier& id,
                                                           const ParsingServiceManager& services) const {
  if (skipModuleLoadingValidation_) return true;
  return std::any_of(loaders_.begin(), loaders_.end(),
                     [&](const auto& delegate) { return delegate->canResolveModule(id, services); });
}

std::optional<PhaseResult<ParsingResult>> CompositeModuleParsingPhasesManager::parseModule(const ResourceIdentifier& id,
                                                                                          ParsingContext& requesting) {
  // A failure counts as an answer, so a later manager is not tried in its place.
  for (const auto& delegate : loaders_)
    if (auto answer = delegate->parseModule(id, requesting)) return answer;
  return std::nullopt;
}

std::optional<PhaseResult<ScopeGraphResult>> CompositeModuleParsingPhasesManager::scopeCheckModule(
    const ResourceIdentifier& id, ParsingContext& requesting) {
  for (const auto& delegate : loaders_)
    if (auto answer = delegate->scopeCheckModule(id, requesting)) return answer;
  return std::nullopt;
}

bool CompositeModuleParsingPhasesManager::typeChecksModules() const noexcept {
  // all_of is true for an empty list, hence the separate test. Every delegate must have a type
  // stage, because typeCheckModule may reach each of them and DefaultModuleParsingPhasesManager
  // throws without one.
  return !loaders_.empty() && std::all_of(loaders_.begin(), loaders_.end(),
                                          [](const auto& delegate) { return delegate->typeChecksModules(); });
}

std::optional<PhaseResult<TypeCheckingResult>> CompositeModuleParsingPhasesManager::typeCheckModule(
    const ResourceIdentifier& id, ParsingContext& requesting) {
  for (const auto& delegate : loaders_)
    if (auto answer = delegate->typeCheckModule(id, requesting)) return answer;
  return std::nullopt;
}

// Gives the caller a copy of a module's tree, so that changes to it do not touch the shared one. A
// tree marked with PreCompiledTypeAnnotation is passed on uncopied.
PhaseResult<ScopeGraphResult> ModuleAstCloningPhase::doCall(const ScopeGraphResult& input,
                                                            ParsingContext& context) const {
  if (input.astNode()->isAnnotatedWith<PreCompiledTypeAnnotation>()) return successResult(input, context);
  static const auto* scopeGraph = new PhasePtr<ParsingResult, ScopeGraphResult>(std::make_shared<ScopeGraphPhase>());
  // The copied nodes live in this arena, so it travels with the copy in the ParsingResult.
  auto arena = std::make_shared<core::Arena>();
  AstNode* copy = input.astNode()->cloneAst(*arena);
  // The input's scopes belong to the original nodes, so the scope graph is built again over the
  // copy.
  return (*scopeGraph)->call(ParsingResult(input.input(), copy, std::move(arena)), context);
}

}  // namespace corvane::parser
