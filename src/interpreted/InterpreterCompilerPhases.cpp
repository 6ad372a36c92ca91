/*
 * Makes executables out of checked trees. Each doCall tests the kind of the tree, has a new
 * translator build nodes in a new arena, and passes that arena on, with the tree's own, to the
 * executable it returns. A tree nested too deep ends as an error in the context's messages and a
 * failed result, while other exceptions of the translation pass through. runtimeModuleCompilation
 * puts the module phase at the end of a chain of tree phases and runs that chain at once.
 */
#include "interpreted/InterpreterCompilerPhases.h"

#include <stdexcept>
#include <typeinfo>

#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/InterpretedModuleExecutableCorv.h"
#include "interpreted/InterpreterPreCompilerPhase.h"
#include "interpreted/transform/TransformationStack.h"
#include "interpreted/transform/phase/ConstantFoldingPhase.h"
#include "parser/Message.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/location/CorvLocation.h"
#include "parser/phase/CommonSubexpressionReductionPhase.h"
#include "parser/phase/LoggingContextInjectionPhase.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"

namespace corvane::interpreted {

namespace {

// A tree of another kind ends in std::invalid_argument, which neither doCall catches, so it does
// not become a message in the context.
template <class Tree>
const Tree& treeOfKind(const parser::ParsingResult& input, const char* phase) {
  const auto* tree = core::dynCast<Tree>(input.astNode());
  // The class's name for a text, not a class test.
  if (!tree) throw std::invalid_argument(std::string(phase) + " needs a " + parser::simpleClassName(typeid(Tree)));
  return *tree;
}

// A result without an input gives nullopt, which stays distinct from an input whose text is empty.
std::optional<std::string> sourceTextOf(const parser::ParsingResult& input) {
  if (!input.input().input) return std::nullopt;
  return input.input().input->content();
}

// A tree nested deeper than the translation holds: the compilation's error at its place, located
// as every other error of the compilation.
parser::PhaseResult<CompilationResult> tooDeep(const TransformationStackOverflow& overflow,
                                               parser::ParsingContext& context) {
  // Kept in a local because `place` is a raw pointer to the same object. A location that is no
  // CorvLocation leaves `place` null and is reported as unknown.
  parser::LocationRef location = overflow.location();
  const auto* place = core::dynCast<parser::CorvLocation>(location.get());
  // failureResult is given nothing but the context, so the error has to be in its collector before
  // that call.
  context.messageCollector().error(
      parser::DefaultMessage::make("UnexpectedException", overflow.message(), parser::ParsingPhaseCategory::instance()),
      place ? parser::CorvLocationRef(place) : parser::UnknownLocation::ref());
  return parser::failureResult<CompilationResult>(context);
}

}  // namespace

parser::PhaseResult<CompilationResult> InterpreterMappingCompilerPhase::doCall(const parser::ParsingResult& input,
                                                                               parser::ParsingContext& context) const {
  const auto& tree = treeOfKind<parser::DocumentNode>(input, "InterpreterMappingCompilerPhase");
  auto nodes = std::make_shared<core::Arena>();
  const DocumentNode* document = nullptr;
  try {
    // The translator is a temporary that is gone after this statement, so `document` has to point
    // into `nodes`. On overflow `nodes` is still the sole owner, and the nodes built so far go
    // when the failure is returned.
    document = &translator_(context, *moduleNodeCompiler_)->transformDocument(tree, *nodes);
  } catch (const TransformationStackOverflow& overflow) {
    return tooDeep(overflow, context);
  }
  // Moving `nodes` hands on the ownership and not the arena itself, so `*document` stays valid.
  // The tree's arena goes along because the executable is given a reference to the tree.
  auto executable = InterpretedMappingExecutableCorv::create(*document, tree, input.sharedArena(), std::move(nodes),
                                                             sourceTextOf(input));
  return parser::successResult(CompilationResult{input.astNode(), std::move(executable)}, context);
}

parser::PhaseResult<CompilationResult> InterpreterModuleCompilerPhase::doCall(const parser::ParsingResult& input,
                                                                              parser::ParsingContext& context) const {
  const auto& tree = treeOfKind<parser::ModuleNode>(input, "InterpreterModuleCompilerPhase");
  auto nodes = std::make_shared<core::Arena>();
  ModuleNode* module = nullptr;
  try {
    module = &translator_(context, *moduleNodeCompiler_)->transformModule(tree, *nodes);
  } catch (const TransformationStackOverflow& overflow) {
    return tooDeep(overflow, context);
  }
  // Nothing here checks that the entry function exists: a module without `main` fails only when it
  // is executed.
  auto executable =
      InterpretedModuleExecutableCorv::create(*module, tree, input.sharedArena(), std::move(nodes), kEntryFunction);
  return parser::successResult(CompilationResult{input.astNode(), std::move(executable)}, context);
}

parser::PhaseResult<CompilationResult> runtimeModuleCompilation(const parser::ScopeGraphResult& scoped,
                                                                parser::ParsingContext& context,
                                                                RuntimeModuleNodeCompiler& moduleNodeCompiler,
                                                                const TranslatorFactory& translator) {
  auto cloning = std::make_shared<const parser::ModuleAstCloningPhase>();
  auto reduction = std::make_shared<const parser::CommonSubexpressionReductionPhase>();
  auto folding = std::make_shared<const ConstantFoldingPhase>();
  auto logging = std::make_shared<const parser::LoggingContextInjectionPhase>();
  // Stands after the phases that may alter the tree, so that the marks and the recorded module
  // uses describe the tree which is then translated.
  auto marking = std::make_shared<const InterpreterPreCompilerPhase>();
  auto compiling = std::make_shared<const InterpreterModuleCompilerPhase>(moduleNodeCompiler, translator);
  auto chain = cloning->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(reduction)
                   ->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(folding)
                   ->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(logging)
                   ->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(marking)
                   ->chainWith<parser::ParsingResult, CompilationResult>(compiling);
  return chain->call(scoped, context);
}

}  // namespace corvane::interpreted
