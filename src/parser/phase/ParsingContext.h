#pragma once

// The per-compilation context every phase receives: who is compiled, where messages go, how
// imported modules are obtained, the switches that shape the chains, implicit imports and inputs,
// annotation processors, language levels, the component manager and the listeners.
//
// A request's context is adjusted by the embedding code before its first phase and then used by
// the one thread that compiles. Shared modules are compiled under contexts the module cache makes
// from its own engine-owned template (never from a request's context); once the module's answers
// are published such a context is sealed: threads may reach it later through the module's scopes,
// and it then reports nothing into its collector.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "parser/MessageCollector.h"
#include "parser/component/ComponentManager.h"
#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/AnnotationProcessing.h"
#include "parser/phase/ModuleParsingPhasesManager.h"
#include "parser/phase/listener/ParsingNotificationManager.h"
#include "versioncheck/SVersion.h"

namespace corvane::ts {
class CorvType;
}

namespace corvane::parser {

class AstNode;

// The chain of units a compilation was started from: the importing unit, then its own chain.
struct ParentIdentifiers {
  ResourceIdentifier child;
  std::shared_ptr<const ParentIdentifiers> parent;
  bool operator==(const ParentIdentifiers& other) const;
};

// Optional compiler services looked up by kind; the default gives every caller its default.
class ParsingServiceManager {
 public:
  using Lookup = std::function<std::shared_ptr<void>(std::type_index)>;
  explicit ParsingServiceManager(Lookup provider = nullptr) : provider_(std::move(provider)) {}
  static const std::shared_ptr<const ParsingServiceManager>& empty();

  template <class S>
  std::shared_ptr<S> lookupService(const std::function<std::shared_ptr<S>()>& makeDefault) const {
    if (provider_) {
      // A registry keyed by the interface's type: its entry is cast back to that interface.
      if (std::shared_ptr<void> found = provider_(std::type_index(typeid(S)))) return std::static_pointer_cast<S>(found);
    }
    return makeDefault();
  }

 private:
  Lookup provider_;
};

// The parsing settings a context carries; the switches are added by their users.
class BaseParsingContextSettings {
 public:
  virtual ~BaseParsingContextSettings() = default;
  // The implicit inputs whose key selections become lazy header variables; none by default.
  virtual const std::vector<std::string>& selectionExtractionInputs() const;
};
// Settings that name the implicit inputs for selection extraction.
class SelectionExtractionSettings final : public BaseParsingContextSettings {
 public:
  explicit SelectionExtractionSettings(std::vector<std::string> inputs) : inputs_(std::move(inputs)) {}
  const std::vector<std::string>& selectionExtractionInputs() const override { return inputs_; }

 private:
  std::vector<std::string> inputs_;
};
class DefaultParsingContextSettings final : public BaseParsingContextSettings {
 public:
  static const std::shared_ptr<const BaseParsingContextSettings>& instance();
};

// One input the host declares for a script: name, declared type, media type.
struct ImplicitInputData {
  std::string name;
  std::shared_ptr<const ts::CorvType> type;
  std::optional<std::string> mimeType;
};

class ParsingContext final {
 public:
  static constexpr std::string_view YLANG_COMPONENT = "ylang";
  static constexpr std::string_view CORE_MODULE = "cv::Core";
  static constexpr std::string_view UNNAMED_COMPONENT = "unnamed";

  // The construction parameters, in order.
  struct Parameters {
    explicit Parameters(ResourceIdentifier name) : nameIdentifier(std::move(name)) {}
    ResourceIdentifier nameIdentifier;
    std::shared_ptr<MessageCollector> messageCollector;
    // Shared with the creator; a manager's own module contexts refer to it without owning it.
    std::shared_ptr<ModuleParsingPhasesManager> moduleParserManager;
    std::shared_ptr<const ParentIdentifiers> parentIdentifiers;
    bool strictMode = true;
    std::int32_t errorTrace = 5;
    bool attachDocumentation = true;
    std::shared_ptr<ParsingNotificationManager> notificationManager;
    std::optional<versioncheck::SVersion> languageLevel;
    std::shared_ptr<const BaseParsingContextSettings> settings;
    std::shared_ptr<const AnnotationProcessorRegistry> annotationProcessorProvider;
    ComponentManagerRef componentManager;
    std::shared_ptr<const ParsingServiceManager> serviceManager;
  };

  explicit ParsingContext(Parameters parameters);
  ParsingContext(const ParsingContext&) = delete;
  ParsingContext& operator=(const ParsingContext&) = delete;

  // A top-level context: new collector, strict, own notification manager, default settings, the
  // built-in processors, the empty service manager. The short form has errorTrace 5 and
  // documentation attached.
  static std::unique_ptr<ParsingContext> apply(ResourceIdentifier nameIdentifier,
                                               std::shared_ptr<ModuleParsingPhasesManager> moduleParserManager,
                                               ComponentManagerRef componentManager);
  static std::unique_ptr<ParsingContext> apply(ResourceIdentifier nameIdentifier,
                                               std::shared_ptr<ModuleParsingPhasesManager> moduleParserManager,
                                               std::int32_t errorTrace, bool attachDocumentation,
                                               ComponentManagerRef componentManager);

  // --- Construction parameters.
  const ResourceIdentifier& nameIdentifier() const noexcept { return p_.nameIdentifier; }
  MessageCollector& messageCollector() const noexcept { return *p_.messageCollector; }
  const std::shared_ptr<MessageCollector>& sharedMessageCollector() const noexcept { return p_.messageCollector; }
  ModuleParsingPhasesManager& moduleParserManager() const noexcept { return *p_.moduleParserManager; }
  const std::shared_ptr<const ParentIdentifiers>& parentIdentifiers() const noexcept { return p_.parentIdentifiers; }
  bool strictMode() const noexcept { return p_.strictMode; }
  std::int32_t errorTrace() const noexcept { return p_.errorTrace; }
  bool attachDocumentation() const noexcept { return p_.attachDocumentation; }
  const ParsingNotificationManager& notificationManager() const noexcept { return *p_.notificationManager; }
  ParsingNotificationManager& notificationManager() noexcept { return *p_.notificationManager; }
  const std::optional<versioncheck::SVersion>& languageLevel() const noexcept { return p_.languageLevel; }
  const BaseParsingContextSettings& settings() const noexcept { return *p_.settings; }
  const ComponentManager& componentManager() const noexcept { return *p_.componentManager; }
  const ParsingServiceManager& serviceManager() const noexcept { return *p_.serviceManager; }
  const Parameters& parameters() const noexcept { return p_; }

  // --- Adjustable state.
  const std::vector<std::string>& implicitImports() const noexcept { return implicitImports_; }
  void implicitImports(std::vector<std::string> imports) { implicitImports_ = std::move(imports); }
  ParsingContext& addImplicitImport(std::string module);
  bool skipVerification() const noexcept { return skipVerification_; }
  void skipVerification(bool skip) { skipVerification_ = skip; }
  const std::vector<ImplicitInputData>& implicitInput() const noexcept { return implicitInput_; }
  void implicitInput(std::vector<ImplicitInputData> inputs) { implicitInput_ = std::move(inputs); }
  ParsingContext& addImplicitInput(ImplicitInputData input);
  ParsingContext& addImplicitInput(std::string name, std::shared_ptr<const ts::CorvType> type);
  const std::shared_ptr<const ts::CorvType>& expectedOutputType() const noexcept { return expectedOutputType_; }
  void expectedOutputType(std::shared_ptr<const ts::CorvType> type) { expectedOutputType_ = std::move(type); }
  const std::optional<std::string>& implicitOutputMimeType() const noexcept { return implicitOutputMimeType_; }
  void implicitOutputMimeType(std::optional<std::string> mime) { implicitOutputMimeType_ = std::move(mime); }
  ParsingContext& withLanguageLevel(versioncheck::SVersion level);
  void languageLevel(std::optional<versioncheck::SVersion> level) { p_.languageLevel = level; }

  // --- Switches of the later phases.
  void disableCommonSubExpressionElimination() { commonSubExpressionElimination_ = false; }
  void commonSubExpressionElimination(bool on) { commonSubExpressionElimination_ = on; }
  bool shouldRunCommonSubExpressionElimination() const noexcept { return commonSubExpressionElimination_; }
  bool shouldRunConstantFoldingPhase() const noexcept { return constantFoldingPhase_; }
  bool shouldRunCryptoTaintAnalysis() const noexcept { return runCryptoTaintAnalysis_; }
  void runCryptoTaintAnalysis(bool on) { runCryptoTaintAnalysis_ = on; }
  const std::vector<std::string>& getCryptoInsecureAlgorithms() const noexcept { return cryptoInsecureAlgorithms_; }
  void cryptoInsecureAlgorithms(std::vector<std::string> names) { cryptoInsecureAlgorithms_ = std::move(names); }
  const std::vector<ResourceIdentifier>& getCryptoSensitiveModules() const noexcept { return cryptoSensitiveModules_; }
  void cryptoSensitiveModules(std::vector<ResourceIdentifier> modules) { cryptoSensitiveModules_ = std::move(modules); }

  // --- Annotation processors. Parsing-phase processors are stored under the annotation's local
  // name, the others under the whole identifier; a key holds one processor.
  ParsingContext& registerAnnotationProcessor(const ResourceIdentifier& annotation, AnnotationProcessorRef processor);
  AnnotationProcessorRef parsingPhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const;
  AnnotationProcessorRef canonicalPhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const;
  AnnotationProcessorRef scopePhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const;
  AnnotationProcessorRef typePhaseAnnotationProcessorFor(const ResourceIdentifier& annotation) const;
  bool hasParsingPhaseAnnotationProcessors() const { return hasProcessors(ProcessingPhase::Parsing); }
  bool hasCanonicalPhaseAnnotationProcessors() const { return hasProcessors(ProcessingPhase::Canonical); }
  bool hasScopePhaseAnnotationProcessors() const { return hasProcessors(ProcessingPhase::Scope); }
  bool hasTypePhaseAnnotationProcessors() const { return hasProcessors(ProcessingPhase::Type); }
  // The identifiers the type-phase processors are registered under.
  std::vector<ResourceIdentifier> typePhaseAnnotations() const;

  // --- Language levels and components.
  ParsingContext& withComponentLanguageLevel(const std::string& component, versioncheck::SVersion level);
  std::optional<versioncheck::SVersion> getComponentLanguageLevels(const std::string& component) const;
  bool hasComponentLanguageLevels() const noexcept { return !componentLanguageLevels_.empty(); }
  std::optional<std::string> componentForResource(const std::string& resource) const;
  std::optional<versioncheck::SVersion> languageLevelForResource(const std::string& resource) const;

  // --- Derived contexts.
  // A context for compiling an imported module under this one (its own collector; the listeners,
  // component and service managers and settings shared; the language level and adjustable state
  // inherited; no component levels).
  std::unique_ptr<ParsingContext> child(const ResourceIdentifier& module);
  // A copy of this context that reports into the given collector.
  std::unique_ptr<ParsingContext> withMessageCollector(std::shared_ptr<MessageCollector> collector) const;
  // A context with all of this one's settings (component levels included) under another name,
  // reporting into the given collector, without parent chain: how the module cache makes the
  // contexts of shared modules from its engine-owned template.
  std::unique_ptr<ParsingContext> derive(const ResourceIdentifier& name, std::shared_ptr<MessageCollector> collector) const;
  // Copies the adjustable state (not the component levels) into the target.
  void copyElements(ParsingContext& target) const;

  // --- Imported modules.
  // Parses the module without reporting into this context.
  std::optional<PhaseResult<ParsingResult>> tryToParseModule(const ResourceIdentifier& module);
  // The module's imports when the module manager knows them without loading it
  // (`ModuleParsingPhasesManager::importsKnownWithoutLoading`), else none.
  std::optional<std::vector<ResourceIdentifier>> importsKnownWithoutLoading(const ResourceIdentifier& module) const;
  // The module's answer, its messages merged into this context's collector (unless sealed); a
  // module nobody finds gives a failure over this context's collector, with no message.
  PhaseResult<ScopeGraphResult> getScopeGraphForModule(const ResourceIdentifier& module);
  PhaseResult<TypeCheckingResult> getTypeCheckingForModule(const ResourceIdentifier& module);

  // --- What the marking before the translation found for it.
  // A module that a use in a marked tree resolves into, with the node of its first use in the walk
  // (a use's identifier, or the source annotation whose interceptor is a module's function).
  struct ModuleUse {
    const ResourceIdentifier* module;
    const AstNode* where;
  };
  // The modules of the tree of that root in order of first use, replacing any earlier record; the
  // translation takes them once, for that root alone (none: it finds them itself).
  void recordModuleUses(const AstNode* root, std::vector<ModuleUse> uses) {
    moduleUsesRoot_ = root;
    moduleUses_ = std::move(uses);
  }
  std::optional<std::vector<ModuleUse>> takeModuleUses(const AstNode* root) {
    if (root == nullptr || moduleUsesRoot_ != root) return std::nullopt;
    moduleUsesRoot_ = nullptr;
    return std::move(moduleUses_);
  }

  // Marks an engine-owned context whose compilation is published: later uses report nothing into
  // its collector.
  void seal() noexcept { sealed_.store(true, std::memory_order_release); }
  bool isSealed() const noexcept { return sealed_.load(std::memory_order_acquire); }

 private:
  bool hasProcessors(ProcessingPhase phase) const;
  AnnotationProcessorRef processorFor(const ResourceIdentifier& key, ProcessingPhase phase) const;
  template <class R>
  PhaseResult<R> mergedAnswer(std::optional<PhaseResult<R>> answer);

  Parameters p_;
  std::shared_ptr<UnnamedComponentManager> unnamedComponentManager_;
  std::map<std::string, versioncheck::SVersion> componentLanguageLevels_;
  std::vector<std::string> implicitImports_{std::string(CORE_MODULE)};
  const AstNode* moduleUsesRoot_ = nullptr;
  std::vector<ModuleUse> moduleUses_;
  bool skipVerification_ = false;
  std::vector<ImplicitInputData> implicitInput_;
  std::shared_ptr<const ts::CorvType> expectedOutputType_;
  std::optional<std::string> implicitOutputMimeType_;
  std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>> annotationProcessors_;
  bool commonSubExpressionElimination_ = true;
  bool constantFoldingPhase_ = true;
  bool runCryptoTaintAnalysis_ = false;
  std::vector<std::string> cryptoInsecureAlgorithms_;
  std::vector<ResourceIdentifier> cryptoSensitiveModules_;
  std::atomic<bool> sealed_{false};
};

}  // namespace corvane::parser
