/*
 * Takes modules and scripts from text to marked trees. The constructor wires one resolver chain
 * and one module manager, which every later request shares; each request opens its own parsing
 * context, scope-checks its source and passes the result through the rewrite phases in a fixed
 * order. A phase that yields no result ends the chain, and the caller gets error text instead of a
 * tree.
 */
#include "support/MarkedTrees.h"

#include <exception>

#include "interpreted/InterpreterPreCompilerPhase.h"
#include "interpreted/transform/phase/ConstantFoldingPhase.h"
#include "parser/phase/CommonSubexpressionReductionPhase.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/LoggingContextInjectionPhase.h"
#include "parser/phase/ModuleLoader.h"
#include "sdk/CorvResource.h"
#include "sdk/CorvResourceResolver.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::testing {

MarkedTrees::MarkedTrees(bool givenModulesFirst) : host_(std::make_shared<HostResolverStub>()) {
  installTestRuntimeTypes();
  std::vector<sdk::ResolverRef> resolvers{sdk::ClassLoaderCorvResourceResolver::apply(), host_};
  // The order must be settled here, since the vector is moved into the chain on the next line.
  if (givenModulesFirst) std::swap(resolvers[0], resolvers[1]);
  auto resolver = std::make_shared<sdk::ChainedCorvResourceResolver>(std::move(resolvers));
  std::vector<parser::ModuleLoaderRef> loaders{std::make_shared<parser::ResourceBasedModuleParser>(resolver)};
  manager_ = std::make_shared<parser::DefaultModuleParsingPhasesManager>(
      std::make_shared<parser::ModuleLoaderManager>(loaders), false, nullptr, parser::ModuleCompilationStages{});
}

MarkedTrees::~MarkedTrees() = default;

MarkedTrees& MarkedTrees::module(const std::string& name, std::string text) {
  // The manager's resolver chain shares this host, so texts can be added after construction. A
  // second text under one name is appended, and the host's resolve keeps answering the first.
  host_->add(name, std::move(text));
  return *this;
}

parser::ParsingContext& MarkedTrees::context(const std::string& name) {
  contexts_.push_back(parser::ParsingContext::apply(parser::ResourceIdentifier(name), manager_, nullptr));
  // The flag is read when a context is created, so onlyWritableRewrites has to be called before
  // the tree is requested. The returned reference stays valid as the vector grows, because the
  // contexts are held by pointer.
  if (onlyWritable_) contexts_.back()->disableCommonSubExpressionElimination();
  return *contexts_.back();
}

std::variant<parser::ScopeGraphResult, std::string> MarkedTrees::mark(const parser::ScopeGraphResult& scoped,
                                                                      parser::ParsingContext& context) {
  // This phase is called in either mode; with onlyWritable_ it is the setting made on the context
  // that turns the elimination off.
  parser::PhaseResult<parser::ScopeGraphResult> marked = parser::CommonSubexpressionReductionPhase().call(scoped, context);
  if (marked.hasResult()) marked = interpreted::ConstantFoldingPhase().call(marked.getResult(), context);
  if (marked.hasResult() && !onlyWritable_)
    marked = parser::LoggingContextInjectionPhase().call(marked.getResult(), context);
  if (marked.hasResult()) marked = interpreted::InterpreterPreCompilerPhase().call(marked.getResult(), context);
  if (!marked.hasResult()) return context.messageCollector().errorMessageString();
  return marked.getResult();
}

std::variant<parser::ScopeGraphResult, std::string> MarkedTrees::markedModule(const std::string& name) {
  parser::ResourceIdentifier id(name);
  parser::ParsingContext& requesting = context(name);
  std::optional<parser::PhaseResult<parser::ScopeGraphResult>> scoped = manager_->scopeCheckModule(id, requesting);
  // An empty optional means no such module was found, while a present one without a result means
  // that it failed to check.
  if (!scoped) return "module not found: " + name;
  if (!scoped->hasResult()) return scoped->messages()->errorMessageString();
  return mark(scoped->getResult(), requesting);
}

std::variant<parser::ScopeGraphResult, std::string> MarkedTrees::markedScript(const std::string& url,
                                                                              const std::string& text) {
  parser::ParsingContext& ctx = context("script");
  const parser::MappingParser& parser = parser::MappingParser::instance();
  auto scoped = parser.parse(parser.scopePhase(), sdk::DefaultCorvResource::make(url, text), ctx);
  if (!scoped.hasResult()) return ctx.messageCollector().errorMessageString();
  return mark(scoped.getResult(), ctx);
}

}  // namespace corvane::testing
