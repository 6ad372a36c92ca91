#include "parser/phase/FunctionAggregationPhase.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Casting.h"
#include "parser/SafeStringBasedParserInput.h"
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

// An ASCII letter, digit or underscore: a "do" beside one is no keyword (any other neighbour is
// taken as ending a word, which only costs the walk).
bool identifierPart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool mayHoldDoBlocks(const ParsingResult& input) {
  const Ref<const SafeStringBasedParserInput>& source = input.input().input;
  if (!source) return true;
  const std::string& text = source->content();
  if (text.find('@') != std::string::npos) return true;
  for (std::size_t at = text.find("do"); at != std::string::npos; at = text.find("do", at + 1)) {
    const bool starts = at == 0 || !identifierPart(text[at - 1]);
    const bool ends = at + 2 == text.size() || !identifierPart(text[at + 2]);
    if (starts && ends) return true;
  }
  return false;
}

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

// Where a directive's place ends, or nothing for one without a place; read from the span the
// node stores over the input without making a location where it stores one.
std::optional<std::int64_t> placeEnd(const DirectiveNode& directive) {
  if (directive.hasStoredLocation() && directive._storedInput() != nullptr) return directive._storedEndIndex();
  const CorvLocationRef location = directive.location();
  if (UnknownLocation::instance().equals(*location)) return std::nullopt;
  return location->endPosition()->index();
}

}  // namespace

DirectiveNodes FunctionAggregationPhase::mapDirectives(const DirectiveNodes& directives, core::Arena& arena) {
  // The candidates by name (a stable sort keeps each name's overloads in directive order); the
  // names are the directives' own, read in place.
  std::vector<std::pair<std::string_view, FunctionDirectiveNode*>> named;
  named.reserve(directives.size());
  for (DirectiveNode* d : directives)
    if (FunctionDirectiveNode* f = aggregationCandidate(d)) named.emplace_back(f->variable()->name(), f);
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A name's first overload stands for its group, the later ones are dropped (null).
  std::vector<std::pair<const DirectiveNode*, DirectiveNode*>> replaced;
  for (std::size_t i = 0; i < named.size();) {
    std::size_t j = i + 1;
    while (j < named.size() && named[j].first == named[i].first) ++j;
    if (j - i > 1) {
      std::vector<FunctionDirectiveNode*> overloads;
      overloads.reserve(j - i);
      for (std::size_t k = i; k < j; ++k) overloads.push_back(named[k].second);
      replaced.emplace_back(named[i].second, groupOf(overloads, arena));
      for (std::size_t k = i + 1; k < j; ++k) replaced.emplace_back(named[k].second, nullptr);
    }
    i = j;
  }
  DirectiveNodes out;
  out.reserve(directives.size());
  if (replaced.empty()) {
    out.assign(directives.begin(), directives.end());
  } else {
    std::sort(replaced.begin(), replaced.end(), [](const auto& a, const auto& b) {
      return std::less<const DirectiveNode*>()(a.first, b.first);
    });
    for (DirectiveNode* d : directives) {
      auto found = std::lower_bound(replaced.begin(), replaced.end(), d, [](const auto& entry, const DirectiveNode* key) {
        return std::less<const DirectiveNode*>()(entry.first, key);
      });
      if (found == replaced.end() || found->first != d) {
        out.push_back(d);
      } else if (found->second) {
        out.push_back(found->second);
      }
    }
  }
  // A directive without a place (one a phase injected) keeps its place behind the directive it
  // follows, so an injected import stays where it was put among the written directives.
  std::vector<std::pair<std::int64_t, DirectiveNode*>> keyed;
  keyed.reserve(out.size());
  std::int64_t previous = std::numeric_limits<std::int64_t>::min();
  bool ordered = true;
  for (DirectiveNode* d : out) {
    if (std::optional<std::int64_t> end = placeEnd(*d)) {
      ordered = ordered && *end >= previous;
      previous = *end;
    }
    keyed.emplace_back(previous, d);
  }
  if (ordered) return out;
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
  if (!mayHoldDoBlocks(input)) return;
  for (DoBlockNode* block : AstNodeHelper::collectChildrenWith<DoBlockNode>(root))
    block->header()->directives(mapDirectives(block->header()->directives(), arena));
}

}  // namespace corvane::parser
