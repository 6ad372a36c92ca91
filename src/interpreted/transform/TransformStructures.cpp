// Literals and constructors: literal texts parsed into their nodes (located compile errors for a
// text that does not parse), strings unescaped by their quote, objects, arrays, keys, names,
// pairs and attributes with the node class their marks allow (literal content is built once).

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/Casting.h"
#include "core/Utf.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/structure/ArrayNodes.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "interpreted/node/structure/StringInterpolationNode.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "runtime/exception/ScriptExceptions.h"
#include "utils/StringEscapeHelper.h"

namespace corvane::interpreted {

namespace {

// The parts of an object kept on the stack while it is translated; a larger one's go to the heap.
constexpr std::size_t kObjectRoom = 16;

using parser::AstNode;

// A part written as a literal or marked as wholly literal.
bool isLiteralContent(const AstNode* node) {
  // The mark first: every literal key has it.
  return node && (node->isAnnotatedWith<LiteralNodeAnnotation>() || parser::literalValueOf(node).has_value());
}

}  // namespace

const ValueNode& DefaultEngineGrammarTransformation::transformLiteral(const AstNode& literal) {
  const std::string_view text = parser::literalValueOf(&literal).value();
  // The node stores the literal's span, held by the unit's arena (transform stores it again): its
  // location object is made only when a failure or a value asks.
  const LiteralPlace location(literal, nodes());
  if (core::dynCast<const parser::NullNode>(&literal)) return make<NullNode>();
  if (core::dynCast<const parser::NumberNode>(&literal)) return make<NumberNode>(text, location);
  if (core::dynCast<const parser::BooleanNode>(&literal)) return make<BooleanNode>(text, location);
  if (core::dynCast<const parser::RegexNode>(&literal)) return make<RegexNode>(text, location);
  if (core::dynCast<const parser::UriNode>(&literal)) return make<UriNode>(text, location);
  if (core::dynCast<const parser::DateTimeNode>(&literal)) return make<DateTimeNode>(text, location);
  if (core::dynCast<const parser::LocalDateNode>(&literal)) return make<LocalDateNode>(text, location);
  if (core::dynCast<const parser::LocalDateTimeNode>(&literal)) return make<LocalDateTimeNode>(text, location);
  if (core::dynCast<const parser::LocalTimeNode>(&literal)) return make<LocalTimeNode>(text, location);
  if (core::dynCast<const parser::TimeNode>(&literal)) return make<TimeNode>(text, location);
  if (core::dynCast<const parser::TimeZoneNode>(&literal)) return make<TimeZoneNode>(text, location);
  if (core::dynCast<const parser::PeriodNode>(&literal)) return make<PeriodNode>(text, location);
  throw runtime::InternalErrorException(literal.location(), "No literal node for " + literal.productPrefix());
}

std::u16string DefaultEngineGrammarTransformation::stringText(const parser::StringNode& string) {
  const auto* quote = string.annotation<parser::QuotedStringAnnotation>();
  if (!quote) {
    // A name of ASCII letters (most keys) widened as it stands.
    const std::string_view text = string.value();
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return std::u16string(text.begin(), text.end());
    return core::toUtf16(text);
  }
  return core::toUtf16(
      utils::StringEscapeHelper::unescapeString(string.value(), static_cast<char>(quote->quoteChar()), string.location()));
}

model::QualifiedName DefaultEngineGrammarTransformation::writtenName(std::u16string text) {
  std::optional<model::QualifiedName>& slot =
      writtenNames_[std::hash<std::u16string_view>()(text) % writtenNames_.size()];
  if (!slot || slot->name() != text) slot.emplace(std::move(text));
  return *slot;
}

model::QualifiedName DefaultEngineGrammarTransformation::writtenName(const parser::StringNode& string) {
  if (string.annotation<parser::QuotedStringAnnotation>()) return writtenName(stringText(string));
  const std::string_view text = string.value();
  PlainName& slot = plainNames_[std::hash<std::string_view>()(text) % plainNames_.size()];
  if (!slot.name || slot.text != text) {
    slot.name = writtenName(core::toUtf16(text));
    slot.text.assign(text);
  }
  return *slot.name;
}

const ValueNode& DefaultEngineGrammarTransformation::transformString(const parser::StringNode& string) {
  return make<StringNode>(stringText(string));
}

const ValueNode& DefaultEngineGrammarTransformation::transformStringInterpolation(
    const parser::StringInterpolationNode& interpolation, TransformationStack& stack) {
  return StringInterpolationNode::apply(nodes(), transformValues(interpolation.elements(), stack));
}

const ValueNode& DefaultEngineGrammarTransformation::transformObject(const parser::ObjectNode& object,
                                                                     TransformationStack& stack) {
  // The translated parts, in room on the stack for a small object (the node keeps its own list).
  const auto& elements = object.elements();
  std::array<const ValueNode*, kObjectRoom> room;
  std::vector<const ValueNode*> spilled;
  std::span<const ValueNode*> parts(room.data(), elements.size() <= room.size() ? elements.size() : 0);
  if (elements.size() > room.size()) {
    spilled.resize(elements.size());
    parts = spilled;
  }
  for (std::size_t i = 0; i < elements.size(); ++i) parts[i] = &transformValue(*elements[i], stack);
  if (!object.isAnnotatedWith<LiteralNodeAnnotation>()) return ObjectNode::ofParts(nodes(), parts);
  std::vector<const KeyValuePairNode*> members;
  members.reserve(parts.size());
  for (const ValueNode* part : parts) {
    const auto* member = core::dynCast<const KeyValuePairNode>(part);
    if (!member || member->hasCondition()) return ObjectNode::ofParts(nodes(), parts);
    members.push_back(member);
  }
  return make<LiteralObjectNode>(std::move(members));
}

const ValueNode& DefaultEngineGrammarTransformation::transformKeyValuePair(const parser::KeyValuePairNode& pair,
                                                                           TransformationStack& stack) {
  const ValueNode& key = transformValue(*pair.key(), stack);
  const ValueNode& value = transformValue(*pair.value(), stack);
  const ValueNode* cond = transformOptionValue(pair.cond(), stack);
  const bool literal = !pair.cond() && isLiteralContent(pair.key()) && isLiteralContent(pair.value());
  return make<KeyValuePairNode>(key, value, cond, literal);
}

const ValueNode& DefaultEngineGrammarTransformation::transformKey(const parser::KeyNode& key,
                                                                  TransformationStack& stack) {
  // A key literal of a written name is made from its text: no string node or value of its own.
  if (const auto* written = core::dynCast<const parser::StringNode>(key.keyName());
      written && key.isAnnotatedWith<LiteralNodeAnnotation>()) {
    stack.pushNode(*written);
    std::u16string text = stringText(*written);
    stack.dropNode();
    const ValueNode* ns = transformOptionValue(key.ns(), stack);
    const ValueNode* attr = transformOptionValue(key.attr(), stack);
    return make<LiteralKeyNode>(std::move(text), ns, attr);
  }
  const ValueNode& name = transformValue(*key.keyName(), stack);
  const ValueNode* ns = transformOptionValue(key.ns(), stack);
  const ValueNode* attr = transformOptionValue(key.attr(), stack);
  if (key.isAnnotatedWith<LiteralNodeAnnotation>()) return KeyNode::literalKeyNode(nodes(), name, ns, attr);
  // The name is kept only with a namespace that is the same in every run and call: none, or a
  // prefix of an ns directive. A prefix bound by a parameter or variable is read at every execution.
  if (!key.ns() || key.ns()->isAnnotatedWith<LiteralNodeAnnotation>())
    return KeyNode::literalNameKeyNode(nodes(), name, ns, attr);
  return make<KeyNode>(name, ns, attr);
}

const ValueNode& DefaultEngineGrammarTransformation::transformNamespacePrefix(const parser::NamespaceNode& ns) {
  std::optional<NameSlot> slot = transformReference(*ns.prefix());
  return make<NamespaceNode>(slot ? std::move(*slot) : createNameSlot(ns.prefix()->name()));
}

const ValueNode& DefaultEngineGrammarTransformation::transformArray(const parser::ArrayNode& array,
                                                                    TransformationStack& stack) {
  bool conditional = false;
  for (const AstNode* element : array.elements())
    conditional = conditional || core::dynCast<const parser::ConditionalNode>(element) != nullptr;
  if (conditional) return make<DynamicArrayNode>(transformValues(array.elements(), stack));
  if (array.isAnnotatedWith<LiteralNodeAnnotation>()) return make<LiteralArrayNode>(transformValues(array.elements(), stack));
  // The elements in the arena, beside the node.
  const std::span<const ValueNode*> elements = placeParts<const ValueNode*>(nodes(), array.elements().size());
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = &transformValue(*array.elements()[i], stack);
  return make<ArrayNode>(std::span<const ValueNode* const>(elements));
}

}  // namespace corvane::interpreted
