/*
 * Turns a script text into an executable by passing it through one compilation phase after
 * another, then runs it over JSON inputs and collects what it wrote. The constructors wire the
 * resolver chain, the module loaders, the module cache and the module node compiler once, and
 * later compilations share them. `compile` and `run` hand failures of the phases and of the
 * evaluation back as text, so a test can compare messages without catching anything.
 */
#include "support/ScriptPipeline.h"

#include <exception>
#include <new>

#include "core/Utf.h"
#include "core/io/ByteArraySeekableStream.h"
#include "interpreted/InterpreterCompilerPhases.h"
#include "interpreted/InterpreterPreCompilerPhase.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "interpreted/transform/phase/ConstantFoldingPhase.h"
#include "module/DataFormats.h"
#include "module/reader/SourceProvider.h"
#include "parser/exception/LocatableException.h"
#include "parser/phase/CommonSubexpressionReductionPhase.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ModuleLoader.h"
#include "sdk/CorvResource.h"
#include "sdk/CorvResourceResolver.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"
#include "support/TestStreams.h"

namespace corvane::testing {

namespace {

// The message of the failure in flight.
std::string failureText() {
  // Works only inside a catch handler: the bare `throw` raises the current exception again to sort
  // it by type, and with none in flight it would end the process.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // Running out of memory is no outcome of a script, so it goes on to the caller. This handler
    // has to stand before the one for `std::exception`, which would take it too.
    throw;
  } catch (const parser::LocatableException& e) {
    return e.getMessage();
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

ScriptPipeline::ScriptPipeline(bool folding, bool reduction)
    : folding_(folding), reduction_(reduction), host_(std::make_shared<HostResolverStub>()) {
  installTestRuntimeTypes();
  auto resolver = std::make_shared<sdk::ChainedCorvResourceResolver>(
      std::vector<sdk::ResolverRef>{sdk::ClassLoaderCorvResourceResolver::apply(), host_});
  std::vector<parser::ModuleLoaderRef> loaders{std::make_shared<parser::ResourceBasedModuleParser>(resolver)};
  manager_ = std::make_shared<parser::DefaultModuleParsingPhasesManager>(
      std::make_shared<parser::ModuleLoaderManager>(loaders), false, nullptr, parser::ModuleCompilationStages{});
  // Built over the same cache that `context()` gives to the script's own compilation, so both see
  // the same modules.
  compiler_ = std::make_shared<interpreted::DefaultRuntimeModuleNodeCompiler>(
      manager_, interpreted::DefaultEngineGrammarTransformation::factory());
}

ScriptPipeline::ScriptPipeline(sdk::ResolverRef first)
    : folding_(true), reduction_(true), host_(std::make_shared<HostResolverStub>()) {
  installTestRuntimeTypes();
  auto resolver = std::make_shared<sdk::ChainedCorvResourceResolver>(
      std::vector<sdk::ResolverRef>{std::move(first), sdk::ClassLoaderCorvResourceResolver::apply(), host_});
  auto binary = std::make_shared<interpreted::CorvBinaryResourceModuleLoader>();
  // The binary loader takes the whole chain, like the text parser below, so a module's two forms
  // are looked up in the same places.
  binary->setResourceResolver(resolver);
  std::vector<parser::ModuleLoaderRef> loaders{std::make_shared<parser::ResourceBasedModuleParser>(resolver), binary};
  manager_ = std::make_shared<parser::DefaultModuleParsingPhasesManager>(
      std::make_shared<parser::ModuleLoaderManager>(loaders), false, nullptr, parser::ModuleCompilationStages{});
  compiler_ = std::make_shared<interpreted::DefaultRuntimeModuleNodeCompiler>(
      manager_, interpreted::DefaultEngineGrammarTransformation::factory());
}

// Members are destroyed in reverse order of declaration: the contexts go first, then the compiler
// and the cache they were made over.
ScriptPipeline::~ScriptPipeline() = default;

ScriptPipeline& ScriptPipeline::module(const std::string& name, std::string text) {
  host_->add(name, std::move(text));
  return *this;
}

parser::ParsingContext& ScriptPipeline::context() {
  // The vector holds pointers, so a reference returned earlier stays valid when the vector grows.
  // Nothing is taken out before the pipeline ends.
  contexts_.push_back(parser::ParsingContext::apply(parser::ResourceIdentifier("script"), manager_, nullptr));
  return *contexts_.back();
}

// Each phase takes the previous one's result. The first phase without a result ends the chain, and
// the messages collected in the context become the error text; a thrown failure becomes text
// through `failureText`.
std::variant<std::shared_ptr<interpreted::InterpretedExecutable>, std::string> ScriptPipeline::compile(
    const std::string& script, const std::vector<std::string>& inputs) {
  parser::ParsingContext& context = this->context();
  // Inputs have to be declared before the parse, because the scope phase resolves the script's
  // names.
  for (const std::string& input : inputs) context.addImplicitInput(input, nullptr);
  context.commonSubExpressionElimination(reduction_);  // imported modules' contexts inherit it
  try {
    const parser::MappingParser& parser = parser::MappingParser::instance();
    auto scoped = parser.parse(parser.scopePhase(), sdk::DefaultCorvResource::make("script.cvl", script), context);
    if (!scoped.hasResult()) return context.messageCollector().errorMessageString();
    // This phase is called with reduction turned off too: `reduction_` reaches it only through the
    // context's setting above, whereas folding is turned off by leaving its phase out.
    parser::PhaseResult<parser::ScopeGraphResult> marked =
        parser::CommonSubexpressionReductionPhase().call(scoped.getResult(), context);
    if (!marked.hasResult()) return context.messageCollector().errorMessageString();
    if (folding_) {
      marked = interpreted::ConstantFoldingPhase().call(marked.getResult(), context);
      if (!marked.hasResult()) return context.messageCollector().errorMessageString();
    }
    marked = interpreted::InterpreterPreCompilerPhase().call(marked.getResult(), context);
    if (!marked.hasResult()) return context.messageCollector().errorMessageString();
    auto compiled = interpreted::InterpreterMappingCompilerPhase(compiler_, interpreted::DefaultEngineGrammarTransformation::factory())
                        .call(marked.getResult(), context);
    if (!compiled.hasResult()) return context.messageCollector().errorMessageString();
    return compiled.getResult().executable;
  } catch (...) {
    return failureText();
  }
}

ScriptPipeline::Outcome ScriptPipeline::run(const interpreted::InterpretedExecutable& executable, const JsonInputs& inputs,
                                            TestContext::Services services, Ref<model::LoggingService> logging) {
  // A context for this run alone, made outside the try block: a failure to build it reaches the
  // caller as an exception, not as an outcome.
  TestContext run({}, std::move(services), nullptr, std::move(logging));
  model::EvaluationContext& ctx = *run.context;
  try {
    interpreted::Readers readers;
    for (const auto& [name, json] : inputs) {
      // The two forms differ in what the reader has to decode: "é" arrives as two UTF-8 bytes in
      // the first case and as one UTF-16 unit in the second.
      auto source = inputsAsBytes_ ? module::SourceProvider::apply(Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(
                                         std::make_shared<const std::vector<std::uint8_t>>(json.begin(), json.end()))))
                                   : module::SourceProvider::apply(core::toUtf16(json));
      // Keyed by name, so of two inputs with the same name the later one is read. The names should
      // be those given to `compile`.
      readers[name] = module::builtInFormat<module::kJsonDataFormat>().reader(std::move(source), ctx);
    }
    Ref<module::Writer> writer = module::builtInFormat<module::kJsonDataFormat>().writer({}, std::nullopt, ctx);
    auto [written, charset] = executable.writeWith(writer, readers, {}, true, ctx);
    // A result that holds no input stream makes `std::get` throw, which ends in the handler below;
    // a stream that cannot seek gives null and the message that follows.
    auto stream = refCast<core::SeekableStream>(std::get<Ref<core::InputStream>>(written));
    if (!stream) return Outcome{false, "the writer gave no readable result"};
    // Copied out while the context is still open, since `run` closes it when this function is
    // left.
    const std::vector<std::uint8_t> bytes = readAll(*stream);
    stream->close();  // a spilled result gives its temporary file back now
    return Outcome{true, std::string(bytes.begin(), bytes.end())};
  } catch (...) {
    return Outcome{false, failureText()};
  }
}

ScriptPipeline::Outcome ScriptPipeline::run(const std::string& script, const JsonInputs& inputs) {
  std::vector<std::string> names;
  for (const auto& input : inputs) names.push_back(input.first);
  auto compiled = compile(script, names);
  // A compilation error ends here, in the same shape as a failed run; the text alone does not tell
  // which of the two it was.
  if (auto* error = std::get_if<std::string>(&compiled)) return Outcome{false, *error};
  return run(*std::get<0>(compiled), inputs);
}

}  // namespace corvane::testing
