/*
 * Fills in, copies and queries the context one module is compiled under. The constructor replaces
 * null services with shared defaults and builds the annotation processor list; the setters then
 * adjust the object in place without a lock, so they belong before the context is shared between
 * threads. A context for another module or collector is made in one pattern: copy p_, override
 * some parameters, construct, then let copyElements carry over the state kept outside p_. Requests
 * for another module's scope or types go to the module manager with this context as the requester,
 * and the answer's messages are merged back here.
 */
#include "parser/phase/ParsingContext.h"

#include <algorithm>

namespace corvane::parser {

// Compares whole chains by value, one level per recursive call, so two chains built separately
// from the same names are equal.
bool ParentIdentifiers::operator==(const ParentIdentifiers& other) const {
  if (!(child == other.child)) return false;
  // Handles the end of either chain: both ended means equal, one ended means the depths differ.
  // The dereferences on the next line rely on this check.
  if (!parent || !other.parent) return !parent && !other.parent;
  return *parent == *other.parent;
}

// The holder is allocated once and never deleted, so the returned reference stays valid even while
// other statics are destroyed at exit. The other shared instances in these sources are held the
// same way.
const std::shared_ptr<const ParsingServiceManager>& ParsingServiceManager::empty() {
  static const auto* instance = new std::shared_ptr<const ParsingServiceManager>(std::make_shared<ParsingServiceManager>());
  return *instance;
}

const std::vector<std::string>& BaseParsingContextSettings::selectionExtractionInputs() const {
  static const auto* none = new std::vector<std::string>();
  return *none;
}

const std::shared_ptr<const BaseParsingContextSettings>& DefaultParsingContextSettings::instance() {
  static const auto* instance =
      new std::shared_ptr<const BaseParsingContextSettings>(std::make_shared<DefaultParsingContextSettings>());
  return *instance;
}

// Callers get the same pointer each time. The constructor depends on that: it recognises the
// built-in provider by comparing pointers, not contents.
const std::shared_ptr<const AnnotationProcessorRegistry>& DefaultAnnotationProcessorRegistry::instance() {
  static const auto* instance =
      new std::shared_ptr<const AnnotationProcessorRegistry>(std::make_shared<DefaultAnnotationProcessorRegistry>());
  return *instance;
}

namespace {

// A copy of a context takes the source's processors (copyElements), which already hold its
// provider's: made over this one, the copy does not make and register the provider's first.
class NoAnnotationProcessors final : public AnnotationProcessorRegistry {
 public:
  static const std::shared_ptr<const AnnotationProcessorRegistry>& instance() {
    static const auto* none =
        new std::shared_ptr<const AnnotationProcessorRegistry>(std::make_shared<NoAnnotationProcessors>());
    return *none;
  }
  // An empty list leaves the new context's processor list empty, which is the state in which
  // copyElements takes the source list whole.
  std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>> annotations() const override { return {}; }
};

using ProcessorList = std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>>;

// A parsing-phase processor is keyed by its annotation's local name; a later one for a key
// replaces the earlier.
void registerInto(ProcessorList& processors, const ResourceIdentifier& annotation, AnnotationProcessorRef processor) {
  // The phase is read here, before the processor is moved into the list. Only the parsing phase
  // shortens the key; the other phases keep the full identifier, and the lookups must build their
  // keys the same way.
  ResourceIdentifier key =
      processor->getProcessingPhase() == ProcessingPhase::Parsing ? annotation.localName() : annotation;
  for (auto& entry : processors) {
    if (entry.first == key) {
      // Replacing in place keeps the entry's position: registering A again in [A, B] gives [A',
      // B]. A key holds one processor whatever its phase, so a new one also displaces one of
      // another phase.
      entry.second = std::move(processor);
      return;
    }
  }
  processors.emplace_back(std::move(key), std::move(processor));
}

// Whether the built-in list registers as it is listed: no parsing-phase processor (keyed by its
// local name) and no name twice. Then a context takes a fresh list as it comes, without registering
// each processor against those before it.
bool defaultsRegisterAsListed() {
  // Worked out once, on first use, and reused for later lists, so it relies on annotations()
  // listing the same names and phases in the same order on each call.
  static const bool asListed = [] {
    const ProcessorList listed = DefaultAnnotationProcessorRegistry::instance()->annotations();
    ProcessorList registered;
    for (const auto& [id, processor] : listed) registerInto(registered, id, processor);
    // A name listed twice leaves fewer entries registered than listed, and a shortened key differs
    // from its listed name; either makes the lists unequal and sends the constructor down the
    // registering path.
    return registered == listed;
  }();
  return asListed;
}

}  // namespace

// After this, the services tested below are non-null and are used elsewhere without checks. The
// module manager gets no default and may stay null.
ParsingContext::ParsingContext(Parameters parameters) : p_(std::move(parameters)) {
  if (!p_.messageCollector) p_.messageCollector = std::make_shared<MessageCollector>();
  if (!p_.notificationManager) p_.notificationManager = std::make_shared<ParsingNotificationManager>();
  if (!p_.settings) p_.settings = DefaultParsingContextSettings::instance();
  // A null provider means the built-in processors, not none; a context that should start without
  // any needs a provider with an empty list.
  if (!p_.annotationProcessorProvider) p_.annotationProcessorProvider = DefaultAnnotationProcessorRegistry::instance();
  if (!p_.componentManager) p_.componentManager = EmptyComponentManager::instance();
  if (!p_.serviceManager) p_.serviceManager = ParsingServiceManager::empty();
  // Must follow the component manager's default above, since it wraps that manager.
  unnamedComponentManager_ = UnnamedComponentManager::apply(p_.componentManager, std::string(UNNAMED_COMPONENT));
  if (p_.annotationProcessorProvider == DefaultAnnotationProcessorRegistry::instance() && defaultsRegisterAsListed()) {
    annotationProcessors_ = p_.annotationProcessorProvider->annotations();
  } else {
    for (auto& [id, processor] : p_.annotationProcessorProvider->annotations()) registerAnnotationProcessor(id, processor);
  }
}

std::unique_ptr<ParsingContext> ParsingContext::apply(ResourceIdentifier nameIdentifier,
                                                      std::shared_ptr<ModuleParsingPhasesManager> moduleParserManager,
                                                      ComponentManagerRef componentManager) {
  // The short form fixes errorTrace at 5 and turns attachDocumentation on.
  return apply(std::move(nameIdentifier), std::move(moduleParserManager), 5, true, std::move(componentManager));
}

std::unique_ptr<ParsingContext> ParsingContext::apply(ResourceIdentifier nameIdentifier,
                                                      std::shared_ptr<ModuleParsingPhasesManager> moduleParserManager,
                                                      std::int32_t errorTrace, bool attachDocumentation,
                                                      ComponentManagerRef componentManager) {
  Parameters p(std::move(nameIdentifier));
  p.moduleParserManager = std::move(moduleParserManager);
  p.errorTrace = errorTrace;
  p.attachDocumentation = attachDocumentation;
  p.componentManager = std::move(componentManager);
  return std::make_unique<ParsingContext>(std::move(p));
}

ParsingContext& ParsingContext::addImplicitImport(std::string module) {
  implicitImports_.push_back(std::move(module));
  return *this;
}

ParsingContext& ParsingContext::addImplicitInput(ImplicitInputData input) {
  implicitInput_.push_back(std::move(input));
  return *this;
}

ParsingContext& ParsingContext::addImplicitInput(std::string name, std::shared_ptr<const ts::CorvType> type) {
  return addImplicitInput(ImplicitInputData{std::move(name), std::move(type), std::nullopt});
}

ParsingContext& ParsingContext::withLanguageLevel(versioncheck::SVersion level) {
  p_.languageLevel = level;
  return *this;
}

ParsingContext& ParsingContext::registerAnnotationProcessor(const ResourceIdentifier& annotation,
                                                            AnnotationProcessorRef processor) {
  registerInto(annotationProcessors_, annotation, std::move(processor));
  return *this;
}

// Stops at the first entry with the key, which is enough because registration keeps keys unique. A
// processor of another phase under that key gives null.
AnnotationProcessorRef ParsingContext::processorFor(const ResourceIdentifier& key, ProcessingPhase phase) const {
  for (const auto& [id, processor] : annotationProcessors_) {
    if (id == key) return processor->getProcessingPhase() == phase ? processor : nullptr;
  }
  return nullptr;
}

// Looks up by local name because registerInto stores parsing-phase processors under it; the full
// identifier could miss them.
AnnotationProcessorRef ParsingContext::parsingPhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const {
  return processorFor(annotation.localName(), ProcessingPhase::Parsing);
}
AnnotationProcessorRef ParsingContext::canonicalPhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const {
  return processorFor(annotation, ProcessingPhase::Canonical);
}
AnnotationProcessorRef ParsingContext::scopePhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const {
  return processorFor(annotation, ProcessingPhase::Scope);
}
AnnotationProcessorRef ParsingContext::typePhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const {
  return processorFor(annotation, ProcessingPhase::Type);
}

// Returns full identifiers in list order, as only parsing-phase keys are shortened.
std::vector<ResourceIdentifier> ParsingContext::typePhaseAnnotations() const {
  std::vector<ResourceIdentifier> keys;
  for (const auto& [id, processor] : annotationProcessors_)
    if (processor->getProcessingPhase() == ProcessingPhase::Type) keys.push_back(id);
  return keys;
}

bool ParsingContext::hasProcessors(ProcessingPhase phase) const {
  return std::any_of(annotationProcessors_.begin(), annotationProcessors_.end(),
                     [phase](const auto& entry) { return entry.second->getProcessingPhase() == phase; });
}

// The level of YLANG_COMPONENT is the context's own language level and never enters the map, so
// getComponentLanguageLevels does not report a level set here for it.
ParsingContext& ParsingContext::withComponentLanguageLevel(const std::string& component, versioncheck::SVersion level) {
  if (component == YLANG_COMPONENT) {
    p_.languageLevel = level;
  } else {
    componentLanguageLevels_.insert_or_assign(component, level);
  }
  return *this;
}

std::optional<versioncheck::SVersion> ParsingContext::getComponentLanguageLevels(const std::string& component) const {
  auto it = componentLanguageLevels_.find(component);
  if (it == componentLanguageLevels_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> ParsingContext::componentForResource(const std::string& resource) const {
  // Anonymous text belongs to the unnamed component, so the lookup by resource is skipped.
  if (resource == ResourceIdentifier::anonymous().name()) return unnamedComponentManager_->unnamedComponent().name;
  std::optional<ComponentDescriptor> owner = unnamedComponentManager_->byResource(resource);
  if (!owner) return std::nullopt;
  return owner->name;
}

std::optional<versioncheck::SVersion> ParsingContext::languageLevelForResource(const std::string& resource) const {
  // Checked before the component lookup, which would answer with the unnamed component: a level
  // set for that component is not applied to anonymous text. No owner, or an owner without a
  // level, also gives nullopt.
  if (resource == ResourceIdentifier::anonymous().name()) return std::nullopt;
  std::optional<std::string> component = componentForResource(resource);
  if (!component) return std::nullopt;
  return getComponentLanguageLevels(*component);
}

// Makes the context for a module reached from this one. Requires a module manager, which is asked
// first whether a more specific manager handles the module; null or the same manager keeps the
// current one.
std::unique_ptr<ParsingContext> ParsingContext::child(const ResourceIdentifier& module) {
  ModuleParsingPhasesManager* chosen = p_.moduleParserManager->moduleParsingPhasesManagerForNameIdentifier(module, *p_.serviceManager);
  Parameters p = p_;
  p.nameIdentifier = module;
  // A fresh collector keeps the child's messages apart from this context's.
  p.messageCollector = std::make_shared<MessageCollector>();
  if (chosen && chosen != p_.moduleParserManager.get()) {
    // A manager the current one answers with lives as long as it: refer without owning.
    p.moduleParserManager = std::shared_ptr<ModuleParsingPhasesManager>(p_.moduleParserManager, chosen);
  }
  // Puts this context's name at the head of the chain. If A has no parents, A's child B holds {A},
  // and B's child C holds {B, {A}}.
  p.parentIdentifiers = std::make_shared<const ParentIdentifiers>(ParentIdentifiers{p_.nameIdentifier, p_.parentIdentifiers});
  // The child starts with the built-in processors, and copyElements then lays this context's over
  // them by key, so a built-in one missing here is still present in the child.
  p.annotationProcessorProvider = DefaultAnnotationProcessorRegistry::instance();
  auto made = std::make_unique<ParsingContext>(std::move(p));
  copyElements(*made);
  return made;
}

// Same module, parents and services with another collector. A null collector is replaced by a new
// one in the constructor.
std::unique_ptr<ParsingContext> ParsingContext::withMessageCollector(std::shared_ptr<MessageCollector> collector) const {
  Parameters p = p_;
  p.messageCollector = std::move(collector);
  p.annotationProcessorProvider = NoAnnotationProcessors::instance();
  auto made = std::make_unique<ParsingContext>(std::move(p));
  // Restores the real provider once the constructor has run over the empty one; otherwise the copy
  // would keep reporting a provider without processors.
  made->p_.annotationProcessorProvider = p_.annotationProcessorProvider;
  copyElements(*made);
  return made;
}

std::unique_ptr<ParsingContext> ParsingContext::derive(const ResourceIdentifier& name,
                                                       std::shared_ptr<MessageCollector> collector) const {
  Parameters p = p_;
  p.nameIdentifier = name;
  p.messageCollector = std::move(collector);
  // Unlike child, the result starts a new chain: it is not recorded as reached from this context.
  p.parentIdentifiers = nullptr;
  p.annotationProcessorProvider = NoAnnotationProcessors::instance();
  auto made = std::make_unique<ParsingContext>(std::move(p));
  made->p_.annotationProcessorProvider = p_.annotationProcessorProvider;
  copyElements(*made);
  // copyElements leaves out the per-component levels, so without this line the derived context
  // would have none.
  made->componentLanguageLevels_ = componentLanguageLevels_;
  return made;
}

// Overwrites the target's settings but merges its processors. A new setting kept outside p_ must
// be added here, or copies silently lose it.
void ParsingContext::copyElements(ParsingContext& target) const {
  target.implicitImports_ = implicitImports_;
  target.implicitInput_ = implicitInput_;
  target.skipVerification_ = skipVerification_;
  target.expectedOutputType_ = expectedOutputType_;
  target.implicitOutputMimeType_ = implicitOutputMimeType_;
  target.commonSubExpressionElimination_ = commonSubExpressionElimination_;
  // A copy made over no processors takes the list as it is (its keys are unique).
  if (target.annotationProcessors_.empty()) {
    target.annotationProcessors_ = annotationProcessors_;
  } else {
    // Source entries win and unknown keys go to the end: target [A, B] with source [B', C] becomes
    // [A, B', C].
    for (const auto& entry : annotationProcessors_) {
      auto it = std::find_if(target.annotationProcessors_.begin(), target.annotationProcessors_.end(),
                             [&](const auto& existing) { return existing.first == entry.first; });
      if (it != target.annotationProcessors_.end()) {
        it->second = entry.second;
      } else {
        target.annotationProcessors_.push_back(entry);
      }
    }
  }
  target.cryptoInsecureAlgorithms_ = cryptoInsecureAlgorithms_;
  target.runCryptoTaintAnalysis_ = runCryptoTaintAnalysis_;
  target.cryptoSensitiveModules_ = cryptoSensitiveModules_;
}

std::optional<std::vector<ResourceIdentifier>> ParsingContext::importsKnownWithoutLoading(
    const ResourceIdentifier& module) const {
  if (!p_.moduleParserManager) return std::nullopt;
  return p_.moduleParserManager->importsKnownWithoutLoading(module);
}

std::optional<PhaseResult<ParsingResult>> ParsingContext::tryToParseModule(const ResourceIdentifier& module) {
  if (!p_.moduleParserManager) return std::nullopt;
  // The attempt runs under a throwaway context with its own collector, so its messages do not
  // reach this context's collector; the caller sees them only through the answer. An absent answer
  // stays nullopt here instead of becoming a failure.
  std::unique_ptr<ParsingContext> isolated = withMessageCollector(std::make_shared<MessageCollector>());
  return p_.moduleParserManager->parseModule(module, *isolated);
}

// Turns a manager's optional answer into a definite result: an absent one becomes a failure, a
// present one is returned after its messages are copied to this context.
template <class R>
PhaseResult<R> ParsingContext::mergedAnswer(std::optional<PhaseResult<R>> answer) {
  if (!answer) {
    // A sealed context does not hand out its own collector; the failure gets a new, empty one.
    return PhaseResult<R>::failure(isSealed() ? std::make_shared<MessageCollector>() : p_.messageCollector);
  }
  // Skipped for a sealed context, whose collector must not change, and for an answer already using
  // this collector, which would otherwise be merged with itself.
  if (!isSealed() && answer->messages() != p_.messageCollector) p_.messageCollector->mergeWith(*answer->messages());
  return std::move(*answer);
}

// Having no manager and the manager finding no module both end as a failure result, so callers
// need not tell them apart.
PhaseResult<ScopeGraphResult> ParsingContext::getScopeGraphForModule(const ResourceIdentifier& module) {
  if (!p_.moduleParserManager) return mergedAnswer<ScopeGraphResult>(std::nullopt);
  return mergedAnswer(p_.moduleParserManager->scopeCheckModule(module, *this));
}

PhaseResult<TypeCheckingResult> ParsingContext::getTypeCheckingForModule(const ResourceIdentifier& module) {
  if (!p_.moduleParserManager) return mergedAnswer<TypeCheckingResult>(std::nullopt);
  return mergedAnswer(p_.moduleParserManager->typeCheckModule(module, *this));
}

}  // namespace corvane::parser
