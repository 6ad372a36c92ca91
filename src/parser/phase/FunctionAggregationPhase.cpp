#include "parser/phase/FunctionAggregationPhase.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Casting.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"

namespace corvane::parser {

namespace {

FunctionDirectiveNode* aggregationCandidate(DirectiveNode* directive) {
  auto* function = core::dynCast<FunctionDirectiveNode>(directive);
  return function && function->literal() && core::isa<FunctionNode>(function->literal()) ? function : nullptr;
}

// From the smallest start to the largest end among the overloads with a known place, in the
// resource of the group's name.
CorvLocationRef spanOf(const std::vector<FunctionDirectiveNode*>& overloads, const ResourceIdentifier& resource) {
  PositionRef start, end;
  for (FunctionDirectiveNode* overload : overloads) {
    const CorvLocationRef& location = overload->_location();
    if (!location) continue;
    if (!start || location->startPosition()->index() < start->index()) start = location->startPosition();
    if (!end || location->endPosition()->index() > end->index()) end = location->endPosition();
  }
  if (!start) return nullptr;
  return CorvLocation::make(start, end, resource);
}

FunctionDirectiveNode* groupOf(const std::vector<FunctionDirectiveNode*>& overloads, core::Arena& arena) {
  FunctionDirectiveNode* first = overloads.front();
  auto* name = cloneAst(first->variable(), arena);
  // The group declares what the first overload declares, visibility included (a group of private
  // overloads stays private; mixed visibility is reported by the overload visibility check).
  auto* overloaded = arena.make<OverloadedFunctionNode>(overloads);
  auto* group = FunctionDirectiveNode::make(arena, name, overloaded, {}, cloneAst(first->scope(), arena));
  AstNodeHelper::markInjectedNode(overloaded, arena);
  AstNodeHelper::markInjectedNode(group, arena);
  first->copyCommentsTo(*group);
  group->_location(spanOf(overloads, name->location()->resourceName()));
  return group;
}

}  // namespace

DirectiveNodes FunctionAggregationPhase::mapDirectives(const DirectiveNodes& directives, core::Arena& arena) {
  std::unordered_map<std::string, std::vector<FunctionDirectiveNode*>> byName;
  for (DirectiveNode* d : directives)
    if (FunctionDirectiveNode* f = aggregationCandidate(d)) byName[f->variable()->name()].push_back(f);
  DirectiveNodes out;
  std::unordered_set<std::string> handled;
  for (DirectiveNode* d : directives) {
    FunctionDirectiveNode* f = aggregationCandidate(d);
    if (!f) {
      out.push_back(d);
      continue;
    }
    const std::string& name = f->variable()->name();
    if (!handled.insert(name).second) continue;
    const std::vector<FunctionDirectiveNode*>& overloads = byName[name];
    out.push_back(overloads.size() == 1 ? f : groupOf(overloads, arena));
  }
  // A directive without a place (one a phase injected) keeps its place behind the directive it
  // follows, so an injected import stays where it was put among the written directives.
  std::vector<std::pair<std::int64_t, DirectiveNode*>> keyed;
  keyed.reserve(out.size());
  std::int64_t previous = std::numeric_limits<std::int64_t>::min();
  for (DirectiveNode* d : out) {
    const CorvLocationRef location = d->location();
    if (!UnknownLocation::instance().equals(*location)) previous = location->endPosition()->index();
    keyed.emplace_back(previous, d);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  return out;
}

void FunctionAggregationPhase::run(const ParsingResult& input, ParsingContext&) const {
  AstNode* root = input.astNode();
  core::Arena& arena = input.arena();
  if (auto* document = core::dynCast<DocumentNode>(root)) {
    document->header()->directives(mapDirectives(document->header()->directives(), arena));
  } else if (auto* module = core::dynCast<ModuleNode>(root)) {
    module->elements(mapDirectives(module->elements(), arena));
  }
  for (DoBlockNode* block : AstNodeHelper::collectChildrenWith<DoBlockNode>(root))
    block->header()->directives(mapDirectives(block->header()->directives(), arena));
}

}  // namespace corvane::parser
