/*
 * Turns names, locations, syntax-tree nodes and collected messages into the text fragments that
 * the diagnostics are assembled from. The location helpers go through one null substitution, so a
 * missing location still yields text. The node helpers share a walk down the first children to
 * find a name and mostly answer "null" when there is none. The overload text sits on top: it ranks
 * the candidates, then combines joined message texts, excerpts and indentation. The functions keep
 * no state between calls.
 */
#include "parser/messages/DiagnosticText.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/Casting.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/SourcePrinter.h"
#include "utils/StringHelper.h"

namespace corvane::parser::diag {

std::string join(const std::vector<std::string>& texts, std::string_view separator, std::string_view wrap) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += wrap;
    out += texts[i];
    out += wrap;
  }
  return out;
}

std::string join(const std::vector<ResourceIdentifier>& names, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += names[i].name();
  }
  return out;
}

// Control characters such as tab and line feed count as blank, and so does empty text. The cast to
// unsigned char keeps bytes from 0x80 up, as in UTF-8 sequences, from comparing as negative where
// char is signed and passing for blanks.
bool isBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Changes only the bytes a to z, independent of the locale, so multi-byte characters pass through
// intact.
std::string upperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The result refers to the object the given reference holds, so it must not be used after that
// object is released.
const CorvLocation& orUnknown(const CorvLocationRef& location) {
  return location ? *location : UnknownLocation::instance();
}

std::string excerpt(const CorvLocationRef& location) { return orUnknown(location).locationString(); }

std::string excerptWithoutMarker(const CorvLocationRef& location) {
  return orUnknown(location).noErrorMarkerLocationString();
}

std::string coveredText(const CorvLocationRef& location) {
  const CorvLocation& l = orUnknown(location);
  const PositionRef startPosition = l.startPosition();
  const PositionRef endPosition = l.endPosition();
  const IndexedParserPosition* start = startPosition ? startPosition->asIndexed() : nullptr;
  const IndexedParserPosition* end = endPosition ? endPosition->asIndexed() : nullptr;
  // Indexes are comparable only within one input, so both ends must be indexed positions of the
  // same input object, in order and starting inside it. Otherwise the location's own exact string
  // is used.
  if (start && end && start->input().get() == end->input().get() && start->index() >= 0 &&
      start->index() <= end->index() && start->index() <= start->input()->length())
    return start->input()->sliceString(start->index(), end->index());
  return l.locationExactString();
}

std::string excerpts(const std::vector<CorvLocationRef>& locations) {
  std::string out;
  for (std::size_t i = 0; i < locations.size(); ++i) {
    if (i > 0) out += "\n---------------------------\n";
    out += excerpt(locations[i]);
  }
  return out;
}

std::string reasonLines(const std::vector<MessageEntry>& reasons) {
  std::string out;
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    if (i > 0) out += "\n - ";
    // An entry without a message still prints its " at " and excerpt, so the list keeps one item
    // for each reason.
    if (reasons[i].message) out += reasons[i].message->message();
    out += " at ";
    out += excerpt(reasons[i].location);
  }
  return out;
}

std::vector<std::string> nearestOptions(std::string_view name, const std::vector<std::string>& options,
                                        std::size_t count) {
  // Pairs of edit distance and index into the options. For "size" with the options "sizeOf",
  // "size1" and "sine" the distances are 2, 1 and 1; the stable sort on distance alone gives
  // "size1", "sine", "sizeOf".
  std::vector<std::pair<int, std::size_t>> ranked;
  ranked.reserve(options.size());
  for (std::size_t i = 0; i < options.size(); ++i)
    ranked.emplace_back(utils::StringHelper::levenshtein(name, options[i]), i);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < ranked.size() && i < count; ++i) nearest.push_back(options[ranked[i].second]);
  return nearest;
}

std::string sourceText(const AstNode* node) {
  if (!node) return "null";
  if (SourcePrinter printer = installedSourcePrinter()) return printer(*node);
  return node->location()->locationExactString();
}

const ResourceIdentifier* leadingName(const AstNode* node, int depth) {
  // The starting node itself is not tested, only its descendants along the first-child line: depth
  // 1 looks at the first child, depth 2 also at that child's first child. A node without children
  // ends the walk with null.
  for (int level = 0; node && level < depth; ++level) {
    AstNodes children = node->children();
    node = children.empty() ? nullptr : children.front();
    if (auto* name = core::dynCast<const NameIdentifier>(node)) return &name->identifier();
  }
  return nullptr;
}

std::string importedModuleName(const AstNode* importDirective) {
  const ResourceIdentifier* name = leadingName(importDirective, 2);
  return name ? name->name() : "null";
}

std::string referencedName(const AstNode* reference) {
  if (!reference) return "null";
  if (auto* name = core::dynCast<const NameIdentifier>(reference)) return name->name();
  std::string kind = reference->productPrefix();
  // For these kinds the name is looked for in the first child only; when that is not a name, the
  // node's full rendering below is used instead.
  if (kind == "VariableReferenceNode" || kind == "TypeReferenceNode" || kind == "NamespaceNode") {
    if (const ResourceIdentifier* name = leadingName(reference, 1)) return name->name();
  }
  return reference->toString();
}

std::string simpleClassName(const AstNode* node) { return node ? node->productPrefix() : "null"; }

std::string firstNameText(const AstNode* node) {
  const ResourceIdentifier* name = leadingName(node, 1);
  return name ? name->name() : "null";
}

std::string annotationName(const AnnotationNode* annotation) {
  return annotation && annotation->name() ? annotation->name()->name() : "null";
}

std::string uncallableText(std::string_view functionName, const std::vector<std::string>& quotedArgumentTexts,
                           const std::vector<CandidateReasons>& problems) {
  auto messageTexts = [](const std::vector<MessageEntry>& entries) {
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const MessageEntry& e : entries) texts.push_back(e.message ? e.message->message() : std::string());
    return texts;
  };
  // Static, so that the lambda below can return a reference to an empty list when a candidate has
  // no message list.
  static const std::vector<MessageEntry> none;
  auto messagesOf = [](const CandidateReasons& p) -> const std::vector<MessageEntry>& {
    return p.messages ? *p.messages : none;
  };

  if (problems.size() == 1) {
    const std::vector<MessageEntry>& only = messagesOf(problems.front());
    // A lone message stands as it is, without bullet; several become a "- " list. Neither form has
    // the header with the function name and arguments.
    if (only.size() == 1) return only.front().message ? only.front().message->message() : std::string();
    return "- " + join(messageTexts(only), "\n- ");
  }

  // Sorts indexes rather than the candidates, which stay untouched. Stability keeps candidates
  // with equally many messages in the order they were given.
  std::vector<std::size_t> order(problems.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return messagesOf(problems[a]).size() < messagesOf(problems[b]).size();
  });
  // With five candidates two are shown and the closing line counts 3 more; with two or fewer all
  // are shown and that line is left out.
  std::size_t shown = problems.size() >= 3 ? 2 : problems.size();

  std::string body;
  for (std::size_t i = 0; i < shown; ++i) {
    const CandidateReasons& problem = problems[order[i]];
    const std::vector<MessageEntry>& messages = messagesOf(problem);
    if (i > 0) body += '\n';
    body += "- " + join(messageTexts(messages), "\n- ");
    // The signature text follows the function name directly, so it has to bring its own
    // parentheses or spacing.
    body += utils::StringHelper::indent("\n|- From: " + std::string(functionName) + problem.signatureText);
    if (!messages.empty())
      body += utils::StringHelper::indent(utils::StringHelper::indent(excerpt(messages.front().location)));
  }
  if (shown < problems.size()) body += "\n- " + std::to_string(problems.size() - shown) + " more options ...";

  std::string text = "Unable to call: `" + std::string(functionName) + "` with arguments: (" +
                     join(quotedArgumentTexts, ", ") + ").\n ";
  // Without candidates the header stands alone, with no "Reasons:" line.
  if (!problems.empty()) text += "Reasons:\n";
  return text + utils::StringHelper::indent(body);
}

}  // namespace corvane::parser::diag
