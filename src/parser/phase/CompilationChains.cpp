#include "parser/phase/CompilationChains.h"

#include "grammar/Grammar.h"
#include "parser/phase/ImplicitFunctionTransformer.h"
#include "parser/phase/MaterializationMarkerPhases.h"
#include "parser/phase/ParsingPhase.h"
#include "parser/phase/ScopeGraphPhase.h"
#include "parser/phase/SingleUseVariableMaterializationPass.h"

namespace corvane::parser {

ParsingContentInput contentInputOf(const sdk::CorvResourceRef& resource, const ParsingContext& context) {
  return ParsingContentInput{resource, context.nameIdentifier(), grammar::Grammar::inputFor(resource->content())};
}

namespace {

template <class T>
std::shared_ptr<const T> make() {
  return std::make_shared<const T>();
}

// Parsing stage: ParsingPhase, AstNodeVerificationPhase over the verifiers, then
// ParsingAnnotationProcessorPhase (full-compile-only) joins.
ParsingChain parsingStage(ParsingPhase::RootRule rule, const AstNodeVerifiers& verifiers) {
  PhasePtr<ParsingContentInput, ParsingResult> parsing = std::make_shared<const ParsingPhase>(std::move(rule));
  PhasePtr<ParsingResult, ParsingResult> verification =
      std::make_shared<const AstNodeVerificationPhase<ParsingResult>>(verifiers);
  return parsing->chainWith(verification);
}

// Canonical stage, over the parsing result: VersionCheckerPhase, FunctionAggregationPhase join
// first; AstNodeTransformationPhase over the transformers; DummyScopesNavigatorPhases; then
// CanonicalAnnotationProcessingPhase and AccessAstNodeAnnotationPhase join (between `dummy` and
// `implicitFunctions`); ImplicitFunctionTransformer; for scripts only,
// SingleUseVariableMaterializationPass last.
CanonicalStage canonicalStage(const AstNodeTransformers& transformers, grammar::DocumentKind kind) {
  PhasePtr<ParsingResult, ParsingResult> transformation =
      std::make_shared<const AstNodeTransformationPhase<ParsingResult>>(transformers);
  PhasePtr<ParsingResult, ParsingResultWithDummyScopeNavigator> dummy = make<DummyScopesNavigatorPhases>();
  using Canonical = PhasePtr<ParsingResultWithDummyScopeNavigator, ParsingResultWithDummyScopeNavigator>;
  Canonical implicitFunctions = make<ImplicitFunctionTransformer>();
  CanonicalStage stage = transformation->chainWith(dummy)->chainWith(implicitFunctions);
  if (kind != grammar::DocumentKind::Script) return stage;
  Canonical selectionExtraction = make<SingleUseVariableMaterializationPass>();
  return stage->chainWith(selectionExtraction);
}

// Scope stage: the scope-graph phase with its checks; MaterializeVariableMarkerPhase,
// MaterializeTypeMarkerPhase; then StreamingCapableVariableMarkerPhase, TailRecursiveMarkerPhase,
// AnnotationArgumentNodeDefaultValuePhase, ScopeAnnotationProcessingPhase,
// MetadataKeyNodeInjectorPhase, MetadataTypeNodeInjectorPhase, LanguageLevelVersionCheckPhase,
// OverloadVisibilityCheckPhase, AccessCheckPhase, ComponentLevelVersionCheckPhase,
// UnusedImportsPhase, TypeSelectorValidation and ScopeCodeInspectorPhase join after it, in this
// order.
ScopeStage scopeStage() {
  using Marker = PhasePtr<ScopeGraphResult, ScopeGraphResult>;
  Marker variables = make<MaterializeVariableMarkerPhase>();
  Marker types = make<MaterializeTypeMarkerPhase>();
  return ScopeGraphPhase::apply()->chainWith(variables)->chainWith(types);
}

// The runtime chains, built with the script compiler, continue a scope or type-check result with
// CommonSubexpressionReductionPhase, ConstantFoldingPhase and LoggingContextInjectionPhase (new
// objects per compilation; a module's tree is copied by ModuleAstCloningPhase first).

// Type-checking stage: TypeCheckingPhase, then EqualityTypeChecker, AnnotationParameterValidation,
// TypeReferenceGenericsChecker, TypeAnnotationProcessingPhase, CryptographicTaintAnalysisPhase and
// TypeCodeInspectorPhase. Null until the type checker exists.
TypeCheckStage typeCheckStage() { return nullptr; }

template <class Stage>
auto cumulative(const ParsingChain& earlier, const Stage& stage) {
  return earlier->chainWith(stage);
}

}  // namespace

// --- Scripts and modules.

grammar::DocumentParse UnitParser::parse(const ParsingContentInput& input, ParsingContext& context,
                                         core::Arena& arena) const {
  return runGrammar(input, arena, kind_, context.errorTrace(), context.attachDocumentation());
}

ParsingChain UnitParser::parsingPhase() const {
  return parsingStage([this](const ParsingContentInput& input, ParsingContext& context,
                             core::Arena& arena) { return parse(input, context, arena); },
                      parsingValidations_);
}
CanonicalStage UnitParser::canonicalPhasePhases() const {
  return canonicalStage(compilationTransformations_, kind_);
}
CanonicalChain UnitParser::canonicalAstPhase() const { return cumulative(parsingPhase(), canonicalPhasePhases()); }
ScopeStage UnitParser::scopePhasePhases() const { return scopeStage(); }
ScopeChain UnitParser::scopePhase() const { return canonicalAstPhase()->chainWith(scopePhasePhases()); }
TypeCheckStage UnitParser::typeCheckPhasePhases() const { return typeCheckStage(); }
TypeCheckChain UnitParser::typeCheckPhase() const {
  TypeCheckStage stage = typeCheckPhasePhases();
  return stage ? scopePhase()->chainWith(stage) : nullptr;
}

const MappingParser& MappingParser::instance() {
  static const MappingParser* parser = new MappingParser();  // never destroyed: chains refer to it
  return *parser;
}

MappingParser::MappingParser() : UnitParser(grammar::DocumentKind::Script) {
  // ErrorsNodeValidation, LiteralValidation, NamespaceValidator, DoBlockDirectivesValidation,
  // UniqueNameVariablesDeclarationValidation, UniqueNameFunctionParametersValidation,
  // FunctionDefaultValueLocationValidation, PatternMatcherWithMoreThanOneDefaultValidation,
  // TypeDeclValidation and SyntaxDirectiveValidation join parsingValidations_, in this order;
  // ImplicitOutputTransformer, ImplicitInputsTransformer and ImplicitImportsTransformer join
  // compilationTransformations_.
}

const ModuleParser& ModuleParser::instance() {
  static const ModuleParser* parser = new ModuleParser();  // never destroyed
  return *parser;
}

ModuleParser::ModuleParser() : UnitParser(grammar::DocumentKind::Module) {
  parsingValidations_ = MappingParser::instance().parsingValidations();
  // ValidModuleDirectivesValidation joins parsingValidations_ after the script verifiers;
  // ImplicitImportsTransformer (an object of its own) is compilationTransformations_.
}

// --- Documents.

ParsingChain DocumentParser::parsingPhase() const {
  const std::int32_t errorTrace = errorTrace_;
  return parsingStage(
      [errorTrace](const ParsingContentInput& input, ParsingContext&, core::Arena& arena) {
        return runGrammar(input, arena, grammar::DocumentKind::Either, errorTrace, true);
      },
      MappingParser::instance().parsingValidations());
}

PhaseResult<ParsingResult> DocumentParser::parse(const sdk::CorvResourceRef& resource, ParsingContext& context) const {
  return parseResource(parsingPhase(), resource, context);
}

grammar::DocumentParse DocumentParser::parse(const ParsingContentInput& input, ParsingContext&,
                                             core::Arena& arena) const {
  return runGrammar(input, arena, grammar::DocumentKind::Either, errorTrace_, true);
}

}  // namespace corvane::parser
