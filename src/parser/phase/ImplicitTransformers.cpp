#include "parser/phase/ImplicitTransformers.h"

#include <algorithm>
#include <typeinfo>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/module/MimeType.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::parser {

namespace {

DocumentNode* documentRoot(AstNode& node) {
  return core::isa<DocumentNode>(&node) ? static_cast<DocumentNode*>(&node) : nullptr;
}

template <class T>
T* injected(T* node, core::Arena& arena) {
  AstNodeHelper::markInjectedNode(node, arena);
  return node;
}

}  // namespace

void ImplicitOutputTransformer::transform(AstNode& node, ParsingContext& context, core::Arena& arena) const {
  DocumentNode* document = documentRoot(node);
  const std::optional<std::string>& mime = context.implicitOutputMimeType();
  if (!document || !mime || AstNodeHelper::getOutputDirective(*document)) return;
  DirectiveNodes directives = document->header()->directives();
  directives.push_back(injected(
      arena.make<OutputDirective>(nullptr, arena.make<ContentType>(*mime), std::nullopt, nullptr), arena));
  document->header()->directives(std::move(directives));
}

std::map<std::string, std::vector<DirectiveNode*>> ImplicitInputsTransformer::groupVariablesByNames(
    const DirectiveNodes& directives) {
  std::map<std::string, std::vector<DirectiveNode*>> byName;
  for (DirectiveNode* d : directives) {
    const NameIdentifier* name = nullptr;
    if (auto* v = core::dynCast<VarDirective>(d)) name = v->variable();
    if (auto* n = core::dynCast<NamespaceDirective>(d)) name = n->prefix();
    if (auto* t = core::dynCast<TypeDirective>(d)) name = t->variable();
    if (auto* i = core::dynCast<InputDirective>(d)) name = i->variable();
    if (name) byName[name->name()].push_back(d);
  }
  return byName;
}

void ImplicitInputsTransformer::transform(AstNode& node, ParsingContext& context, core::Arena& arena) const {
  DocumentNode* document = documentRoot(node);
  if (!document || context.implicitInput().empty()) return;
  HeaderNode* header = document->header();
  const auto byName = groupVariablesByNames(header->directives());
  for (const ImplicitInputData& input : context.implicitInput()) {
    const DirectiveNodes& current = header->directives();
    const bool declared = std::any_of(current.begin(), current.end(), [&](DirectiveNode* d) {
      auto* i = core::dynCast<InputDirective>(d);
      return i && i->variable()->name() == input.name;
    });
    if (declared) continue;
    if (auto clash = byName.find(input.name); clash != byName.end()) {
      for (DirectiveNode* d : clash->second)
        context.messageCollector().warning(VariableNameClashedWithImplicitInputMessage::make(input.name), d->location());
      continue;
    }
    auto* variable = injected(arena.make<NameIdentifier>(ResourceIdentifier(input.name, std::nullopt)), arena);
    auto* mime = arena.make<ContentType>(std::string(MimeType::INTERNAL_MIME_TYPE));
    auto* directive = injected(arena.make<InputDirective>(variable, nullptr, mime, std::nullopt, nullptr), arena);
    DirectiveNodes directives{directive};
    directives.insert(directives.end(), current.begin(), current.end());
    header->directives(std::move(directives));
  }
}

ImportDirective* ImplicitImportsTransformer::createImportDirective(const std::string& module, core::Arena& arena) {
  auto* imported = arena.make<ImportedElement>(arena.make<NameIdentifier>(ResourceIdentifier(module, std::nullopt)));
  auto* everything = arena.make<ImportedElements>(std::vector<ImportedElement*>{
      arena.make<ImportedElement>(NameIdentifier::star(arena))});
  return injected(arena.make<ImportDirective>(imported, everything), arena);
}

void ImplicitImportsTransformer::transform(AstNode& node, ParsingContext& context, core::Arena& arena) const {
  if (DocumentNode* document = documentRoot(node)) {
    if (context.implicitImports().empty()) return;
    DirectiveNodes directives = document->header()->directives();
    for (const std::string& module : context.implicitImports())
      directives.push_back(createImportDirective(module, arena));
    document->header()->directives(std::move(directives));
  } else if (core::isa<ModuleNode>(&node)) {
    auto& module = static_cast<ModuleNode&>(node);
    DirectiveNodes elements = module.elements();
    const std::size_t before = elements.size();
    for (const std::string& name : context.implicitImports())
      if (name != module.name()->name()) elements.push_back(createImportDirective(name, arena));
    if (elements.size() != before) module.elements(std::move(elements));
  }
}

}  // namespace corvane::parser
