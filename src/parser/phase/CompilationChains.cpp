/*
 * Assembles compilation pipelines by linking phases with chainWith, in the order in which they are
 * to run. Four stage builders cover parsing, canonical form, scopes and type checking; each stage
 * takes the result type of the one before it, so they join only in that order. The unit parsers
 * supply the grammar kind, verifiers and transformers, and their methods join the stages into
 * chains that reach a given depth. Scripts and modules share the same builders, while the document
 * parser stops after the parsing stage.
 */
#include "parser/phase/CompilationChains.h"

#include "grammar/Grammar.h"
#include "imports/UnusedImportsPhase.h"
#include "lint/LintPhases.h"
#include "parser/phase/AccessAndMetadataPhases.h"
#include "parser/phase/AnnotationArgumentPhases.h"
#include "parser/phase/AnnotationProcessingPhases.h"
#include "parser/phase/FunctionAggregationPhase.h"
#include "parser/phase/ImplicitFunctionTransformer.h"
#include "parser/phase/ImplicitTransformers.h"
#include "parser/phase/MaterializationMarkerPhases.h"
#include "parser/phase/ParsingPhase.h"
#include "parser/phase/PostParseValidations.h"
#include "parser/phase/ScopeGraphPhase.h"
#include "parser/phase/SingleUseVariableMaterializationPass.h"
#include "parser/phase/StreamingCapableVariableMarkerPhase.h"
#include "parser/phase/TailRecursiveMarkerPhase.h"
#include "parser/phase/VersionCheckerPhase.h"
#include "ts/checks/TypeChainChecks.h"
#include "ts/checks/TypeSelectorValidation.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "versioncheck/LevelVersionCheckPhases.h"
#include "visibility/VisibilityCheckPhases.h"

namespace corvane::parser {

// The resource is dereferenced here, so it must not be null; the unit's name comes from the
// context, not from the resource.
ParsingContentInput contentInputOf(const sdk::CorvResourceRef& resource, const ParsingContext& context) {
  return ParsingContentInput{resource, context.nameIdentifier(), grammar::Grammar::inputFor(resource->content())};
}

namespace {

// Phases are made const, so a phase that keeps state while running has to declare it mutable. Only
// default construction is offered: phases that take a rule, verifiers or transformers are built
// with make_shared directly.
template <class T>
std::shared_ptr<const T> make() {
  return std::make_shared<const T>();
}

// A phase whose input and output types are equal, so it can be added or moved among its neighbours
// without changing the chain's type. Writing Step<T>(make<X>()) converts the pointer to the
// concrete phase into a pointer to this common interface.
template <class T>
using Step = PhasePtr<T, T>;

// Parsing stage: ParsingPhase, AstNodeVerificationPhase over the verifiers,
// ParsingAnnotationProcessorPhase.
ParsingChain parsingStage(ParsingPhase::RootRule rule, const AstNodeVerifiers& verifiers) {
  // The root rule is the one part that differs between unit and document parsing; verification and
  // annotation processing follow in the same order for both.
  PhasePtr<ParsingContentInput, ParsingResult> parsing = std::make_shared<const ParsingPhase>(std::move(rule));
  Step<ParsingResult> verification = std::make_shared<const AstNodeVerificationPhase<ParsingResult>>(verifiers);
  return parsing->chainWith(verification)->chainWith(Step<ParsingResult>(make<ParsingAnnotationProcessorPhase>()));
}

// Canonical stage, over the parsing result: VersionCheckerPhase, FunctionAggregationPhase,
// AstNodeTransformationPhase over the transformers, DummyScopesNavigatorPhases,
// CanonicalAnnotationProcessingPhase, AccessAstNodeAnnotationPhase, ImplicitFunctionTransformer and,
// for scripts only, SingleUseVariableMaterializationPass last.
CanonicalStage canonicalStage(const AstNodeTransformers& transformers, grammar::DocumentKind kind) {
  using Canonical = ParsingResultWithDummyScopeNavigator;
  Step<ParsingResult> version = make<VersionCheckerPhase>();
  Step<ParsingResult> transformation = std::make_shared<const AstNodeTransformationPhase<ParsingResult>>(transformers);
  // This step changes the result type from ParsingResult to Canonical. Phases over the plain
  // parsing result must therefore stand before it, and phases that need a scope navigator after
  // it.
  PhasePtr<ParsingResult, Canonical> dummy = make<DummyScopesNavigatorPhases>();
  CanonicalStage stage = version->chainWith(Step<ParsingResult>(make<FunctionAggregationPhase>()))
                             ->chainWith(transformation)
                             ->chainWith(dummy)
                             ->chainWith(Step<Canonical>(make<CanonicalAnnotationProcessingPhase>()))
                             ->chainWith(Step<Canonical>(make<AccessAstNodeAnnotationPhase>()))
                             ->chainWith(Step<Canonical>(make<ImplicitFunctionTransformer>()));
  // A script gets eight phases and any other kind the seven above, because the materialization
  // pass is added for scripts alone.
  if (kind != grammar::DocumentKind::Script) return stage;
  return stage->chainWith(Step<Canonical>(make<SingleUseVariableMaterializationPass>()));
}

// Scope stage: the scope-graph phase with its checks, MaterializeVariableMarkerPhase,
// MaterializeTypeMarkerPhase, StreamingCapableVariableMarkerPhase, TailRecursiveMarkerPhase,
// AnnotationArgumentNodeDefaultValuePhase, ScopeAnnotationProcessingPhase,
// MetadataKeyNodeInjectorPhase, MetadataTypeNodeInjectorPhase, LanguageLevelVersionCheckPhase,
// OverloadVisibilityCheckPhase, AccessCheckPhase, ComponentLevelVersionCheckPhase,
// UnusedImportsPhase, TypeSelectorValidation (in the checking chain only) and
// ScopeCodeInspectorPhase. The scope-only chain runs AnnotationParameterValidation
// last, without the argument types.
ScopeStage scopeStage(bool typeChecking) {
  using Scoped = ScopeGraphResult;
  // The order carries data. The streaming and tail-recursion markers precede
  // ScopeAnnotationProcessingPhase because the StreamCapable and TailRec processors judge a
  // declaration by those marks. The default-value phase precedes it too, since scope processors
  // see declared defaults as well as written arguments. A marker moved below the processing phase
  // would leave its processor without marks to read.
  ScopeStage beforeSelectors = ScopeGraphPhase::apply()
      ->chainWith(Step<Scoped>(make<MaterializeVariableMarkerPhase>()))
      ->chainWith(Step<Scoped>(make<MaterializeTypeMarkerPhase>()))
      ->chainWith(Step<Scoped>(make<StreamingCapableVariableMarkerPhase>()))
      ->chainWith(Step<Scoped>(make<TailRecursiveMarkerPhase>()))
      ->chainWith(Step<Scoped>(make<AnnotationArgumentNodeDefaultValuePhase>()))
      ->chainWith(Step<Scoped>(make<ScopeAnnotationProcessingPhase>()))
      ->chainWith(Step<Scoped>(make<MetadataKeyNodeInjectorPhase>()))
      ->chainWith(Step<Scoped>(make<MetadataTypeNodeInjectorPhase>()))
      ->chainWith(Step<Scoped>(make<versioncheck::LanguageLevelVersionCheckPhase>()))
      ->chainWith(Step<Scoped>(make<visibility::OverloadVisibilityCheckPhase>()))
      ->chainWith(Step<Scoped>(make<visibility::AccessCheckPhase>()))
      ->chainWith(Step<Scoped>(make<versioncheck::ComponentLevelVersionCheckPhase>()))
      ->chainWith(Step<Scoped>(make<imports::UnusedImportsPhase>()));
  // Both variants add two phases to the same fourteen. This one leaves out the annotation
  // parameter check, because typeCheckStage runs the ts version of it once argument types are
  // known.
  if (typeChecking) {
    return beforeSelectors->chainWith(Step<Scoped>(make<ts::TypeSelectorValidation>()))
        ->chainWith(Step<Scoped>(make<lint::ScopeCodeInspectorPhase>()));
  }
  // The unqualified AnnotationParameterValidation works on a ScopeGraphResult and is a different
  // class from the one in ts, which works on a TypeCheckingResult.
  return beforeSelectors->chainWith(Step<Scoped>(make<lint::ScopeCodeInspectorPhase>()))
      ->chainWith(Step<Scoped>(make<AnnotationParameterValidation>()));
}

// The runtime chains, built with the script compiler, continue a scope or type-check result with
// CommonSubexpressionReductionPhase, ConstantFoldingPhase and LoggingContextInjectionPhase (new
// objects per compilation; a module's tree is copied by ModuleAstCloningPhase first).

// Type-checking stage: TypeCheckingPhase, then EqualityTypeChecker, AnnotationParameterValidation,
// TypeReferenceGenericsChecker, TypeAnnotationProcessingPhase, CryptographicTaintAnalysisPhase and
// TypeCodeInspectorPhase.
TypeCheckStage typeCheckStage() {
  using Typed = TypeCheckingResult;
  // TypeCheckingPhase turns the scope result into a typed one, so it has to come first; the phases
  // after it accept only the typed result.
  TypeCheckStage checking = make<ts::TypeCheckingPhase>();
  return checking->chainWith(Step<Typed>(make<ts::EqualityTypeChecker>()))
      ->chainWith(Step<Typed>(make<ts::AnnotationParameterValidation>()))
      ->chainWith(Step<Typed>(make<ts::TypeReferenceGenericsChecker>()))
      ->chainWith(Step<Typed>(make<TypeAnnotationProcessingPhase>()))
      ->chainWith(Step<Typed>(make<ts::CryptographicTaintAnalysisPhase>()))
      ->chainWith(Step<Typed>(make<lint::TypeCodeInspectorPhase>()));
}

// The result type follows from the stage, whose input must be a ParsingResult because that is what
// the earlier chain yields.
template <class Stage>
auto cumulative(const ParsingChain& earlier, const Stage& stage) {
  return earlier->chainWith(stage);
}

}  // namespace

// --- Scripts and modules.

grammar::DocumentParse UnitParser::parse(const ParsingContentInput& input, ParsingContext& context,
                                         core::Arena& arena) const {
  // The kind is fixed by the parser, while the error trace and the choice to attach documentation
  // come from the context of each call.
  return runGrammar(input, context, arena, kind_, context.errorTrace(), context.attachDocumentation());
}

ParsingChain UnitParser::parsingPhase() const {
  // The rule captures this, so the parser must outlive every chain built from it. The shared
  // instances below meet that by never being destroyed.
  return parsingStage([this](const ParsingContentInput& input, ParsingContext& context,
                             core::Arena& arena) { return parse(input, context, arena); },
                      parsingValidations_);
}
CanonicalStage UnitParser::canonicalPhasePhases() const {
  return canonicalStage(compilationTransformations_, kind_);
}
CanonicalChain UnitParser::canonicalAstPhase() const { return cumulative(parsingPhase(), canonicalPhasePhases()); }
// This is the scope-only variant. Continuing it with typeCheckPhasePhases would skip
// TypeSelectorValidation and check annotation parameters twice, once without and once with types.
ScopeStage UnitParser::scopePhasePhases() const { return scopeStage(false); }
ScopeChain UnitParser::scopePhase() const { return canonicalAstPhase()->chainWith(scopePhasePhases()); }
TypeCheckStage UnitParser::typeCheckPhasePhases() const { return typeCheckStage(); }
TypeCheckChain UnitParser::typeCheckPhase() const {
  // Built from the canonical chain rather than from scopePhase(), because type checking needs the
  // other variant of the scope stage.
  return canonicalAstPhase()->chainWith(scopeStage(true))->chainWith(typeCheckStage());
}
TypeCheckStage UnitParser::typeCheckingStage() const { return typeCheckPhasePhases(); }
// A caller that runs the type-checking chain stage by stage takes this scope stage, then
// typeCheckingStage(), to get the same phases as typeCheckPhase().
ScopeStage UnitParser::typeCheckingChainScopeStage() const { return scopeStage(true); }
TypeCheckChain UnitParser::typeCheckingChain() const { return typeCheckPhase(); }

const MappingParser& MappingParser::instance() {
  // Initialization of a local static runs once, even when several threads make the first call
  // together.
  static const MappingParser* parser = new MappingParser();  // never destroyed: chains refer to it
  return *parser;
}

MappingParser::MappingParser() : UnitParser(grammar::DocumentKind::Script) {
  // Modules and documents take over this list, so a verifier added here also runs for them.
  parsingValidations_ = {
      std::make_shared<const ErrorsNodeValidation>(),
      std::make_shared<const LiteralValidation>(),
      std::make_shared<const NamespaceValidator>(),
      std::make_shared<const DoBlockDirectivesValidation>(),
      std::make_shared<const UniqueNameVariablesDeclarationValidation>(),
      std::make_shared<const UniqueNameFunctionParametersValidation>(),
      std::make_shared<const FunctionDefaultValueLocationValidation>(),
      std::make_shared<const PatternMatcherWithMoreThanOneDefaultValidation>(),
      std::make_shared<const TypeDeclValidation>(),
      std::make_shared<const SyntaxDirectiveValidation>(),
  };
  compilationTransformations_ = {
      std::make_shared<const ImplicitOutputTransformer>(),
      std::make_shared<const ImplicitInputsTransformer>(),
      std::make_shared<const ImplicitImportsTransformer>(),
  };
}

const ModuleParser& ModuleParser::instance() {
  static const ModuleParser* parser = new ModuleParser();  // never destroyed
  return *parser;
}

ModuleParser::ModuleParser() : UnitParser(grammar::DocumentKind::Module) {
  // The member gets its own list, so the push_back below leaves the script parser's ten verifiers
  // as they are and gives modules eleven; the verifier objects themselves are shared. Asking for
  // the script instance here also constructs it when needed, so its constructor must not ask for
  // the module instance in turn.
  parsingValidations_ = MappingParser::instance().parsingValidations();
  parsingValidations_.push_back(std::make_shared<const ValidModuleDirectivesValidation>());
  // Modules get the implicit imports but neither the implicit output nor the implicit inputs that
  // scripts get.
  compilationTransformations_ = {std::make_shared<const ImplicitImportsTransformer>()};
}

// --- Documents.

ParsingChain DocumentParser::parsingPhase() const {
  // The trace is copied into a local so that the lambda does not capture this, and the chain can
  // outlive the parser that built it.
  const std::int32_t errorTrace = errorTrace_;
  return parsingStage(
      [errorTrace](const ParsingContentInput& input, ParsingContext& context, core::Arena& arena) {
        // The kind is left open between script and module, and the last argument is always true
        // here, whatever the context says about documentation. The verifiers are the script ones
        // in either case, so the extra module verifier does not run.
        return runGrammar(input, context, arena, grammar::DocumentKind::Either, errorTrace, true);
      },
      MappingParser::instance().parsingValidations());
}

PhaseResult<ParsingResult> DocumentParser::parse(const sdk::CorvResourceRef& resource, ParsingContext& context) const {
  // A new parsing chain is built for each call and run to its end, so the result has passed
  // through verification and annotation processing.
  return parseResource(parsingPhase(), resource, context);
}

grammar::DocumentParse DocumentParser::parse(const ParsingContentInput& input, ParsingContext& context,
                                             core::Arena& arena) const {
  // Runs the grammar alone, with the same settings as the chain's rule but without the two phases
  // that follow it there.
  return runGrammar(input, context, arena, grammar::DocumentKind::Either, errorTrace_, true);
}

}  // namespace corvane::parser
