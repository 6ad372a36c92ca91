/*
 * Runs the descriptor scripts to get lists of module names, compiles the listed modules and turns
 * their marked variables into data formats. Control goes from loadModules through loadDescriptor
 * to loadModule, all filling one local Loaded that becomes loaded_ only once the whole load has
 * succeeded. In loadModule the annotation processor gathers names during the scope phase, the
 * compiled module then yields the values of those names, and createFormat reads each value into a
 * descriptor. Compile errors are logged and skip that one script, while panics and unusable
 * declarations throw and end the load.
 */
#include "interpreted/extension/CorvBasedDataFormatExtensionLoaderService.h"

#include "core/Casting.h"
#include "core/Utf.h"
#include "core/util/ObjectValueUtils.h"
#include "interpreted/InterpretedModuleExecutableCorv.h"
#include "interpreted/InterpreterCompilerPhases.h"
#include "interpreted/extension/CorvBasedDataFormatProxy.h"
#include "interpreted/extension/ModuleFormatOptions.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "model/CorvServicesProvider.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/phase/AnnotationProcessor.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/metrics/ParsingMetricsCollectorListener.h"
#include "runtime/engine/ScriptingEngine.h"

namespace corvane::interpreted {

namespace {

// Records the variables that carry the extension annotation, as the scope phase meets them.
class DataFormatExtensionAnnotationProcessor final : public parser::AbstractScopeAnnotationProcessor {
 public:
  // A marked node that is not a variable directive, or a directive without a variable, is passed
  // over without an error.
  void process(parser::AstNode& node, parser::AnnotationNode&, const parser::AnnotationPhaseContext&) const override {
    if (const auto* variable = core::dynCast<const parser::VarDirective>(&node); variable && variable->variable()) {
      names_.push_back(variable->variable()->name());
    }
  }
  const std::vector<std::string>& names() const noexcept { return names_; }

 private:
  // Mutable because process() is const in the base class yet has to record what it meets;
  // loadModule reads the list once the scope phase has finished.
  mutable std::vector<std::string> names_;  // one processor serves one module's compilation
};

// One entry for the leading line, then one for each error, with its location on a second line
// where it has one.
void logMessages(const std::string& leading, const parser::MessageCollector& messages, model::EvaluationContext& ctx) {
  const Ref<model::LoggingService>& log = ctx.serviceManager().loggingService();
  log->logError(leading);
  for (const parser::MessageEntry& entry : messages.errorMessages()) {
    log->logError(entry.message->message() + "\n" + (entry.location ? entry.location->locationString() : ""));
  }
}

// The first directive of that name, or null, in which case loadModule leaves both option maps
// empty. The cast is there because the collecting helper takes a mutable root; the tree is only
// read here.
const parser::VarDirective* declarationOf(const parser::AstNode* root, const std::string& name) {
  for (const parser::VarDirective* variable :
       parser::AstNodeHelper::collectChildrenWith<parser::VarDirective>(const_cast<parser::AstNode*>(root))) {
    if (variable->variable() && variable->variable()->name() == name) return variable;
  }
  return nullptr;
}

// The format a declaration value describes.
std::unique_ptr<CorvBasedDataFormatProxy> createFormat(const std::string& name, const model::ValueRef& value,
                                                       module::OptionMap readerOptions, module::OptionMap writerOptions,
                                                       model::EvaluationContext& ctx) {
  // A value that cannot be coerced to an object fails here, before any member is read. The coerced
  // object, not the original value, goes into the proxy, which evaluates it again as an object for
  // each function lookup.
  const model::ValueRef declaration = model::RuntimeTypes::get(model::TypeKind::Object).coerce(value, ctx);
  const model::ObjectSeqRef members = declaration->evaluate(ctx).as<model::ObjectSeqRef>();
  // A missing member gives an empty list, so leaving out `fileExtensions` and declaring it empty
  // come to the same.
  auto textsOf = [&](std::u16string_view member) {
    std::vector<std::string> texts;
    for (const std::u16string& text :
         core::ObjectValueUtils::selectStringSeq(*members, member, ctx).value_or(std::vector<std::u16string>{})) {
      texts.push_back(core::toUtf8(text));
    }
    return texts;
  };
  // The members in this order, each failing before the next is read: a media type without a
  // subtype fails here, as it is read.
  const std::vector<std::string> accepted = textsOf(u"acceptedMimeTypes");
  // Called only for its exception: the parsed type is dropped and the text itself goes into the
  // descriptor.
  for (const std::string& text : accepted) parser::MimeType::fromSimpleString(text);
  const std::vector<std::string> extensions = textsOf(u"fileExtensions");
  const bool binaryFormat = core::ObjectValueUtils::selectBoolean(*members, u"binaryFormat", ctx).value_or(false);
  std::string charset;
  // The charset is looked up only when the member is given, so a declaration without one passes;
  // an unknown name is refused now, at load time, and not at the first read or write.
  if (const auto given = core::ObjectValueUtils::selectString(*members, u"defaultCharset", ctx)) {
    charset = core::toUtf8(*given);
    if (!platform::Charset::forName(charset)) {
      throw parser::CorvRuntimeException("Unsupported charset `" + charset + "` of the data format `" + name + "`",
                                         declaration->location());
    }
  }
  // Has to stand before the descriptor is built, since accepted.front() on an empty vector is
  // undefined behaviour.
  if (accepted.empty()) {
    throw parser::CorvRuntimeException("The data format `" + name + "` declares no acceptedMimeTypes",
                                       declaration->location());
  }
  // Views of the texts above, which the format copies.
  const std::vector<std::string_view> acceptedViews(accepted.begin(), accepted.end());
  const std::vector<std::string_view> extensionViews(extensions.begin(), extensions.end());
  // The first accepted type doubles as the default: with `application/x-a` and `text/x-a` declared
  // in that order, the default is `application/x-a`.
  const module::DataFormatDescriptor description{
      .name = name,
      .defaultMimeType = accepted.front(),
      .acceptedMimeTypes = acceptedViews,
      .fileExtensions = extensionViews,
      .binaryFormat = binaryFormat,
      .defaultCharset = charset,
  };
  return std::make_unique<CorvBasedDataFormatProxy>(declaration, description, std::move(readerOptions),
                                                    std::move(writerOptions));
}

}  // namespace

// Everything one load produces, gathered so that it can be kept or dropped as a unit. It is
// defined here because the header only declares it.
struct CorvBasedDataFormatExtensionLoaderService::Loaded {
  std::vector<std::unique_ptr<CorvBasedDataFormatProxy>> formats;
  // The descriptors' and modules' own (each owns its trees and nodes).
  std::vector<std::shared_ptr<InterpretedExecutable>> executables;
};

CorvBasedDataFormatExtensionLoaderService::CorvBasedDataFormatExtensionLoaderService(runtime::ModuleComponents components,
                                                                                     bool parserProfiler)
    : components_(std::move(components)), parserProfiler_(parserProfiler) {}

// Defaulted in this file, not in the header, because destroying the unique_ptr to Loaded needs the
// complete type.
CorvBasedDataFormatExtensionLoaderService::~CorvBasedDataFormatExtensionLoaderService() = default;

// A new context on each call, so an annotation processor registered for one module sees no other
// module's nodes. All of them share the module parser and component manager of the compilation.
std::unique_ptr<parser::ParsingContext> CorvBasedDataFormatExtensionLoaderService::parsingContext(
    const parser::ResourceIdentifier& name, bool comments) const {
  std::unique_ptr<parser::ParsingContext> context =
      parser::ParsingContext::apply(name, components_.moduleParser, 0, comments, components_.componentManager);
  if (parserProfiler_) {
    context->notificationManager().addListener(std::make_shared<parser::ParsingMetricsCollectorListener>(false));
  }
  return context;
}

// If anything below throws, the local Loaded is destroyed and loaded_ stays as it was, so a later
// call starts from the beginning.
module::DataFormatExtensionsLoaderService::Formats CorvBasedDataFormatExtensionLoaderService::loadModules(
    model::EvaluationContext& ctx) {
  // Called under the service's lock, once unless it fails; a failed load keeps nothing.
  auto loaded = std::make_unique<Loaded>();
  for (const sdk::CorvResourceRef& descriptor :
       components_.resourceResolver->resolveAll(parser::ResourceIdentifier(kDescriptor))) {
    loadDescriptor(descriptor, *loaded, ctx);
  }
  Formats formats;
  // Plain pointers to proxies that Loaded owns. They stay valid when `loaded` is moved into the
  // field, since that hands over ownership without moving a proxy, and they last as long as
  // loaded_ is not replaced.
  for (const auto& format : loaded->formats) formats.push_back(format.get());
  loaded_ = std::move(loaded);
  return formats;
}

// The caller's context serves only to log this descriptor's compile errors; the script itself runs
// in a context created below.
void CorvBasedDataFormatExtensionLoaderService::loadDescriptor(const sdk::CorvResourceRef& descriptor, Loaded& loaded,
                                                               model::EvaluationContext& caller) {
  std::unique_ptr<parser::ParsingContext> context = parsingContext(parser::ResourceIdentifier(kDescriptor), false);
  // Checked for scopes, not for types.
  parser::PhaseResult<CompilationResult> compiled =
      runtime::compileScriptWithNoCheck(descriptor, *context, components_.moduleCompiler);
  // A panic carries an exception and goes on to the caller. Ordinary compile errors are handled
  // next: they are logged and the remaining descriptors still load.
  if (compiled.isPanicResult()) std::rethrow_exception(compiled.panicException());
  if (compiled.hasErrors() || !compiled.mayBeResult()) {
    return logMessages("Unable to load descriptor `" + descriptor->url() + "` reasons: ", *compiled.messages(), caller);
  }
  const std::shared_ptr<InterpretedExecutable> executable = compiled.getResult().executable;
  const Ref<model::EvaluationContext> modules =
      model::EvaluationContext::create(model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance()));
  try {
    // The script runs without inputs and its result must coerce to an array. The modules are
    // loaded inside the loop because the elements, and the variables read from each module, are
    // evaluated under this context, which must still be open.
    const model::ValueRef listed = model::RuntimeTypes::get(model::TypeKind::Array)
                                       .coerce(executable->execute({}, {}, *modules), *modules);
    for (auto it = listed->evaluate(*modules).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) {
      loadModule(it->next(), loaded, *modules);
    }
  } catch (...) {
    // The context is closed on failure too. An exception from close() is swallowed so that the
    // rethrow below passes on the first error, the one that explains the failed load.
    try {
      modules->close();
    } catch (...) {
    }
    throw;
  }
  modules->close();
  loaded.executables.push_back(executable);
}

// Takes one element of a descriptor's list from name to finished formats. Compile errors end only
// this module, with nothing added to `loaded`; exceptions leave through loadDescriptor, which
// closes the context first.
void CorvBasedDataFormatExtensionLoaderService::loadModule(const model::ValueRef& entry, Loaded& loaded,
                                                           model::EvaluationContext& ctx) {
  const std::string name =
      model::RuntimeTypes::get(model::TypeKind::String).coerce(entry, ctx)->evaluate(ctx).asText()->toUtf8();
  const parser::ResourceIdentifier id(name);
  std::unique_ptr<parser::ParsingContext> context = parsingContext(id, true);
  auto processor = std::make_shared<DataFormatExtensionAnnotationProcessor>();
  // Must be registered before the parse below: the names are recorded while the scope phase runs,
  // and a later registration would leave the list empty and the module without formats.
  context->registerAnnotationProcessor(parser::ResourceIdentifier(kAnnotation), processor);
  const std::vector<sdk::CorvResourceRef> sources = components_.resourceResolver->resolveAll(id);
  // An unknown name is an error located at the list element. If the resolvers find several
  // sources, the first one is used.
  if (sources.empty()) throw parser::CorvRuntimeException("Unable to found resource " + name, entry->location());

  const parser::ModuleParser& parser = parser::ModuleParser::instance();
  // The parse stops after the scope phase, and its result is used twice: for compiling the module,
  // and for finding the directives from which the options are collected.
  const parser::PhaseResult<parser::ScopeGraphResult> checked = parser.parse(parser.scopePhase(), sources.front(), *context);
  if (checked.isPanicResult()) std::rethrow_exception(checked.panicException());
  if (checked.hasErrors() || !checked.mayBeResult()) {
    return logMessages("Unable to load module `" + name + "` reasons: ", *checked.messages(), ctx);
  }
  const parser::ScopeGraphResult& module = *checked.mayBeResult();
  const std::shared_ptr<InterpretedExecutable> executable =
      runtimeModuleCompilation(module, *context, *components_.moduleCompiler, DefaultEngineGrammarTransformation::factory())
          .getResult()
          .executable;
  const InterpretedModuleExecutableCorv* compiledModule = executable ? executable->asModule() : nullptr;
  // An executable that is not a module, or a module without marked variables, contributes nothing
  // and is not kept.
  if (!compiledModule || processor->names().empty()) return;
  // Each marked variable becomes a format of its own under the variable's name, so a module with
  // two of them adds two formats but one executable.
  for (const auto& [variable, value] : compiledModule->collectVariables(processor->names(), ctx)) {
    module::OptionMap readerOptions, writerOptions;
    // Reader and writer options come from the directive in the syntax tree, not from the evaluated
    // value, hence the search for the declaration by name.
    if (const parser::VarDirective* declaration = declarationOf(module.astNode(), variable)) {
      readerOptions = ModuleFormatOptions::collect(*declaration, ModuleFormatOptions::Side::Reader, module, *context);
      writerOptions = ModuleFormatOptions::collect(*declaration, ModuleFormatOptions::Side::Writer, module, *context);
    }
    loaded.formats.push_back(createFormat(variable, value, std::move(readerOptions), std::move(writerOptions), ctx));
  }
  // Kept because the formats hold values that come from this module and call its functions long
  // after the load.
  loaded.executables.push_back(executable);
}

}  // namespace corvane::interpreted
