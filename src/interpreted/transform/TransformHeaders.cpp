// Documents, headers, imports, modules and directives. A unit is translated imports first (so
// every module slot exists before a reference into a module is translated), then the header with
// its inputs, then the body; the header node is built last, when the unit's tables are complete
// (they size the frames).

#include "core/Casting.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/ValueNode.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/ModuleUses.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/module/ModuleNode.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/exception/ParseException.h"
#include "parser/phase/ParsingContext.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;

// Version directives do nothing when run: none is kept until the header nodes have one.
bool yieldsNoDirective(const parser::DirectiveNode& directive) {
  // Each kind listed here is skipped by the second pass of transformHeaderDirectives. Imports
  // reach the tree through transformImportDirectives, and inputs become external bindings in the
  // first pass, so letting either through would handle it a second time.
  return core::dynCast<const parser::ImportDirective>(&directive) ||
         core::dynCast<const parser::VersionDirective>(&directive) ||
         core::dynCast<const parser::InputDirective>(&directive) ||
         core::dynCast<const parser::AnnotationDirectiveNode>(&directive);
}

// The privileges an untrusted script is granted: those its first version directive's mark lists;
// nothing for a trusted script.
std::optional<std::vector<std::string>> untrustedPrivileges(const parser::HeaderNode& header) {
  // The search ends at the first version directive, marked or not, so a mark on a later one is not
  // consulted. An empty optional means that no mark was found there, which is different from a
  // mark that grants nothing.
  for (const parser::DirectiveNode* directive : header.directives()) {
    if (!core::dynCast<const parser::VersionDirective>(directive)) continue;
    if (const auto* untrusted = directive->annotation<parser::UntrustedCodeAstNodeAnnotation>())
      return untrusted->privileges();
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

DefaultEngineGrammarTransformation::DefaultEngineGrammarTransformation(parser::ParsingContext& context,
                                                                       RuntimeModuleNodeCompiler& moduleNodeCompiler)
    : context_(context), moduleNodeCompiler_(moduleNodeCompiler) {}

DefaultEngineGrammarTransformation::~DefaultEngineGrammarTransformation() = default;

TranslatorFactory DefaultEngineGrammarTransformation::factory() {
  return [](parser::ParsingContext& context, RuntimeModuleNodeCompiler& compiler) {
    // A new translator is made per call. The tables and external bindings are members, and
    // translateRoot resets just its root and arena pointers, not what was gathered in those
    // members.
    return std::make_unique<DefaultEngineGrammarTransformation>(context, compiler);
  };
}

// Sets the root and the arena for the length of one translation and starts it with an empty stack.
// It must not be entered again on the same object while a translation runs: the inner call's scope
// would null both pointers under the outer one.
Translated DefaultEngineGrammarTransformation::translateRoot(const AstNode& root, core::Arena& nodes) {
  struct RootScope {
    DefaultEngineGrammarTransformation& self;
    // Runs on a normal return and on a throw alike, so neither pointer outlives the call that
    // supplied the root and the arena.
    ~RootScope() {
      self.rootElement_ = nullptr;
      self.nodes_ = nullptr;
    }
  } scope{*this};
  rootElement_ = &root;
  nodes_ = &nodes;
  TransformationStack stack;
  return transform(root, stack);
}

const DocumentNode& DefaultEngineGrammarTransformation::transformDocument(const parser::DocumentNode& document,
                                                                          core::Arena& nodes) {
  // The cast is unchecked: it relies on the dispatch answering a document root with the node that
  // transformDocumentNode builds.
  return *static_cast<DocumentNode*>(translateRoot(document, nodes).node);
}

// Same path as transformDocument, with the same unchecked cast, but the module node is handed out
// mutable.
ModuleNode& DefaultEngineGrammarTransformation::transformModule(const parser::ModuleNode& module, core::Arena& nodes) {
  return *static_cast<ModuleNode*>(translateRoot(module, nodes).node);
}

const DocumentNode& DefaultEngineGrammarTransformation::transformDocumentNode(const parser::DocumentNode& document,
                                                                              TransformationStack& stack) {
  std::vector<const ImportDirective*> imports = transformImportDirectives(document);
  const parser::HeaderNode& header = *document.header();
  // The directives are translated by a direct call, so the header has to be pushed by hand.
  // transformNamespaceDirective looks for exactly this entry beneath its own to recognise the
  // document's header; without the push it would take such a directive for a nested one.
  stack.pushNode(header);
  std::vector<const DirectiveNode*> directives = transformHeaderDirectives(header.directives(), stack);
  stack.dropNode();
  const ValueNode& body = transformValue(*document.root(), stack);
  // Until the document node runs its imports itself, they run first among the header's directives.
  directives.insert(directives.begin(), imports.begin(), imports.end());
  HeaderNode& executableHeader = make<HeaderNode>(std::move(directives), variableTable_, moduleTable_, externalBindings_);
  // The header node is built here rather than returned from a transform call, so its location is
  // copied over explicitly.
  executableHeader._location(header.location());
  // The import list stays empty because the imports already stand at the front of the header's
  // directives; passing them here as well would put them in the tree twice.
  return make<DocumentNode>(executableHeader, body, std::vector<const ImportDirective*>{}, untrustedPrivileges(header));
}

// Works in two passes, so inputs are bound before any other directive is translated, even one
// written above them. For a version, input a, var b and input c, the first pass binds a and c (if
// both carry the binding mark) and the second returns a single directive, the one for b. The order
// of the remaining directives is kept.
std::vector<const DirectiveNode*> DefaultEngineGrammarTransformation::transformHeaderDirectives(
    const std::vector<parser::DirectiveNode*>& directives, TransformationStack& stack) {
  for (const parser::DirectiveNode* directive : directives) {
    if (const auto* input = core::dynCast<const parser::InputDirective>(directive))
      addInputDirectiveToExternalBindings(*input, stack);
  }
  std::vector<const DirectiveNode*> translated;
  translated.reserve(directives.size());
  for (const parser::DirectiveNode* directive : directives) {
    if (yieldsNoDirective(*directive)) continue;
    Translated result = transform(*directive, stack);
    // A translation may deliver its directive in either field of the result; the general node is
    // tried when the directive field is null. If neither gives one, the error below names the
    // source directive instead of letting a null into the list.
    const auto* executable = result.directive ? result.directive : core::dynCast<const DirectiveNode>(result.node);
    if (!executable) {
      throw runtime::InternalErrorException(directive->location(), directive->productPrefix() + " gave no directive");
    }
    translated.push_back(executable);
  }
  return translated;
}

HeaderNode& DefaultEngineGrammarTransformation::transformHeaderNode(const std::vector<parser::DirectiveNode*>& directives,
                                                                   TransformationStack& stack) {
  std::vector<const DirectiveNode*> translated = transformHeaderDirectives(directives, stack);
  // Unlike the header of a document, this one carries an empty set of external bindings.
  return make<HeaderNode>(std::move(translated), variableTable_, moduleTable_, ExternalBindings());
}

void DefaultEngineGrammarTransformation::addInputDirectiveToExternalBindings(const parser::InputDirective& input,
                                                                            TransformationStack& stack) {
  const auto* used = input.annotation<ExternalBindingAnnotation>();
  // Without the mark the input gets no slot and no binding, and its options are not translated.
  if (!used) return;
  // The slot is created under the name held by the mark, while the streaming and materializing
  // flags below are read from the input's variable.
  ExternalBinding binding(createNameSlot(used->name()));
  const parser::NameIdentifier& name = *input.variable();
  const auto* streaming = name.annotation<parser::StreamingCapableVariableAnnotation>();
  const auto* materialize = name.annotation<parser::MaterializeVariableAnnotation>();
  // Both flags are false when their annotation is absent.
  binding.streamCapable = streaming && streaming->canStream();
  binding.needsMaterialize = materialize && materialize->needMaterialize();
  if (input.options()) {
    for (const parser::DirectiveOption* option : *input.options()) {
      Translated result = transform(*option, stack);
      binding.options.push_back(static_cast<const DirectiveOption*>(result.node));
    }
  }
  // The binding is moved away here, so its flags and options must be complete before this call.
  externalBindings_.addVariable(std::move(binding));
}

std::vector<const ImportDirective*> DefaultEngineGrammarTransformation::transformImportDirectives(const AstNode& root) {
  // The modules that uses resolve into, in the order of their first use; an interceptor that is a
  // function of a module needs that module as well. The marking found them in its walk, unless
  // the tree was not marked here (a decoded module's). A decoded module lists the modules its
  // marks name: the walk ends once each is found, and none is needed when it names none.
  std::optional<std::vector<parser::ParsingContext::ModuleUse>> firstUses = context_.takeModuleUses(&root);
  if (!firstUses) {
    const auto* decoded = root.annotation<parser::PreCompiledTypeAnnotation>();
    const std::vector<parser::ResourceIdentifier>* named =
        decoded && decoded->names() ? &decoded->names()->modules : nullptr;
    ModuleUses uses;
    // Three cases meet here. With no list of names the whole tree is walked; with an empty list
    // the walk is skipped and the uses stay empty; with a list of two modules the walk goes on
    // until the count returned by add reaches 2, after which each further node is refused because
    // the count no longer changes.
    if (!named || !named->empty()) {
      std::size_t found = 0;
      parser::AstNodeHelper::traverseChildren(const_cast<AstNode*>(&root), [&](AstNode* node) {
        if (named && found == named->size()) return false;
        found = uses.add(*node);
        return true;
      });
    }
    firstUses = uses.take();
  }
  std::vector<const ImportDirective*> imports;
  for (const auto& [module, where] : *firstUses) {
    std::shared_ptr<ModuleNode> compiled = moduleNodeCompiler_.compile(*module, context_);
    // A module that cannot be compiled is reported at the place of its first use, which is why the
    // location travels with the module in the list.
    if (!compiled) throw parser::CorvRuntimeException("Unable to load module " + module->name(), where->location());
    NameSlot slot = createModuleSlot(module->name());
    const auto index = static_cast<std::size_t>(slot.slot);
    // The table list is indexed by module slot and grows on demand, with null in the gaps: slot 3
    // on a list of size 1 resizes it to 4 and leaves entries 1 and 2 null until their modules are
    // stored.
    if (moduleVariableTables_.size() <= index) moduleVariableTables_.resize(index + 1, nullptr);
    // This must come before the next statement, which moves the compiled module away. The stored
    // pointer does not own the table; it is valid only while the module is alive, and the shared
    // ownership goes to the import directive.
    moduleVariableTables_[index] = &compiled->variableTable();
    imports.push_back(&make<ImportDirective>(std::move(slot), std::move(compiled)));
  }
  return imports;
}

ModuleNode& DefaultEngineGrammarTransformation::transformModuleNode(const parser::ModuleNode& module,
                                                                   TransformationStack& stack) {
  // Imports come first because they also fill moduleVariableTables_. The module's elements are
  // then translated without an extra push, unlike a document's header, so no header entry stands
  // between the module and its directives on the stack.
  std::vector<const ImportDirective*> imports = transformImportDirectives(module);
  std::vector<const DirectiveNode*> directives = transformHeaderDirectives(module.elements(), stack);
  return make<ModuleNode>(std::move(imports), std::move(directives), variableTable_, moduleTable_);
}

const DirectiveNode& DefaultEngineGrammarTransformation::transformOutputDirective(const parser::OutputDirective& output,
                                                                                 TransformationStack& stack) {
  std::vector<const DirectiveOption*> options;
  // An output directive without options has a null list here and yields a directive with an empty
  // one.
  if (output.options()) {
    for (const parser::DirectiveOption* option : *output.options())
      options.push_back(static_cast<const DirectiveOption*>(transform(*option, stack).node));
  }
  return make<OutputDirective>(std::move(options));
}

const DirectiveNode& DefaultEngineGrammarTransformation::transformVarDirective(
    const parser::NameIdentifier& variable, const AstNode& value, const std::vector<parser::AnnotationNode*>& annotations,
    TransformationStack& stack) {
  // A function value becomes a function directive instead, which also takes the annotations; the
  // paths below do not use them.
  if (core::isa<parser::FunctionNode>(&value))
    return transformFunctionDirective(variable, value, annotations, value, stack);
  // Separate statements fix the order, slot first and value second. As arguments of one call, C++
  // would leave that order open, and both steps work on the translator's shared state.
  NameSlot slot = transformNameSlot(variable, stack);
  const ValueNode& node = transformValue(value, stack);
  const bool materialize = needsMaterialization(variable);
  if (variable.isAnnotatedWith<LazyVarDirectiveAnnotation>()) return make<LazyVarDirective>(std::move(slot), node, materialize);
  return make<VarDirective>(std::move(slot), node, materialize);
}

const DirectiveNode& DefaultEngineGrammarTransformation::transformFunctionDirective(
    const parser::NameIdentifier& name, const AstNode& literal, const std::vector<parser::AnnotationNode*>& annotations,
    const AstNode&, TransformationStack& stack) {
  // Callers may pass a plain or an overloaded function; anything else is an internal error, raised
  // before the stack is touched.
  if (!core::dynCast<const parser::FunctionNode>(&literal) && !core::dynCast<const parser::OverloadedFunctionNode>(&literal))
    throw runtime::InternalErrorException(literal.location(), "A function directive holds " + literal.productPrefix());
  // The literal is translated directly, not through the dispatch: with it the innermost stack
  // entry, a function declared in a module's header has the module among the three innermost.
  stack.pushNode(literal);
  const ValueNode& function = transformFunctionLiteral(literal, name, annotations, stack);
  // Dropped before the name's slot is translated below, so that the name is not seen as lying
  // inside the function.
  stack.dropNode();
  return make<FunctionDirective>(transformNameSlot(name, stack), function);
}

const DirectiveNode& DefaultEngineGrammarTransformation::transformNamespaceDirective(
    const parser::NamespaceDirective& directive, TransformationStack& stack) {
  NameSlot prefix = transformNameSlot(*directive.prefix(), stack);
  // The URI must translate to a literal URI node, since the directive stores that node itself; any
  // other value node is refused.
  const auto* uri = core::dynCast<const UriNode>(&transformValue(*directive.uri(), stack));
  if (!uri) throw runtime::InternalErrorException(directive.location(), "A namespace directive holds no URI");
  // Declared on the run's writer only from the document's own header.
  const std::vector<const AstNode*> open = stack.nodes();
  const auto* document = core::dynCast<const parser::DocumentNode>(rootElement());
  // The innermost entry is the directive, and the one beneath it is the header that holds it. With
  // document, header and directive open, index 1 is the document's header and the result is true.
  // A nested expression's header is a different object, so the pointer comparison fails, and under
  // a module root the document is null. The size check keeps the index from wrapping below zero.
  const bool documentLevel = document && open.size() >= 2 && open[open.size() - 2] == document->header();
  return make<NamespaceDirective>(std::move(prefix), *uri, documentLevel);
}

}  // namespace corvane::interpreted
