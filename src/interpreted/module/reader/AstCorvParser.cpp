/*
 * Parses a document in the language's notation and returns its syntax tree as a value instead of
 * running it. parse opens the input, runs the document parser and hands the root node to toValue,
 * which turns each node into an object with its class, an optional value and its children. Errors
 * found by the parser become one CorvReaderException.
 */
#include "interpreted/module/reader/AstCorvParser.h"

#include <utility>
#include <vector>

#include "core/Casting.h"
#include "core/NativeStack.h"
#include "grammar/OpIdentifier.h"
#include "interpreted/ExecutionContext.h"
#include "interpreted/module/reader/CorvDocumentInput.h"
#include "interpreted/module/reader/CorvReaderException.h"
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::interpreted {

namespace {

// The operators by the names of their identifiers.
const char* operatorName(const grammar::OpIdentifier& id) {
  // Built once, on the first call. Identifiers are matched by address, not by content, so only the
  // shared grammar objects listed here are found; another one gets the general name after the
  // loop.
  static const std::vector<std::pair<const grammar::OpIdentifier*, const char*>> names{
      {&grammar::AdditionOpId, "AdditionOpId$"},
      {&grammar::SubtractionOpId, "SubtractionOpId$"},
      {&grammar::MultiplicationOpId, "MultiplicationOpId$"},
      {&grammar::DivisionOpId, "DivisionOpId$"},
      {&grammar::LeftShiftOpId, "LeftShiftOpId$"},
      {&grammar::RightShiftOpId, "RightShiftOpId$"},
      {&grammar::EqOpId, "EqOpId$"},
      {&grammar::NotEqOpId, "NotEqOpId$"},
      {&grammar::SimilarOpId, "SimilarOpId$"},
      {&grammar::GreaterThanOpId, "GreaterThanOpId$"},
      {&grammar::GreaterOrEqualThanOpId, "GreaterOrEqualThanOpId$"},
      {&grammar::LessThanOpId, "LessThanOpId$"},
      {&grammar::LessOrEqualThanOpId, "LessOrEqualThanOpId$"},
      {&grammar::IsOpId, "IsOpId$"},
      {&grammar::AsOpId, "AsOpId$"},
      {&grammar::MetadataInjectorOpId, "MetadataInjectorOpId$"},
      {&grammar::MetadataAdditionOpId, "MetadataAdditionOpId$"},
      {&grammar::ValueSelectorOpId, "ValueSelectorOpId$"},
      {&grammar::MultiValueSelectorOpId, "MultiValueSelectorOpId$"},
      {&grammar::AttributeValueSelectorOpId, "AttributeValueSelectorOpId$"},
      {&grammar::MultiAttributeValueSelectorOpId, "MultiAttributeValueSelectorOpId$"},
      {&grammar::SchemaValueSelectorOpId, "SchemaValueSelectorOpId$"},
      {&grammar::DynamicSelectorOpId, "DynamicSelectorOpId$"},
      {&grammar::FilterSelectorOpId, "FilterSelectorOpId$"},
      {&grammar::ObjectKeyValueSelectorOpId, "ObjectKeyValueSelectorOpId$"},
      {&grammar::RangeSelectorOpId, "RangeSelectorOpId$"},
      {&grammar::MinusOpId, "MinusOpId$"},
      {&grammar::NotOpId, "NotOpId$"},
      {&grammar::AllAttributesSelectorOpId, "AllAttributesSelectorOpId$"},
      {&grammar::AllSchemaSelectorOpId, "AllSchemaSelectorOpId$"},
      {&grammar::NamespaceSelectorOpId, "NamespaceSelectorOpId$"},
      {&grammar::DescendantsSelectorOpId, "DescendantsSelectorOpId$"},
  };
  for (const auto& [op, name] : names) {
    if (op == &id) return name;
  }
  return "OpId$";
}

// Gives the text that tells a node apart from others of its class: a literal, a name, a version
// part or an operator. The first match wins, and a node of none of these kinds gives nullopt, so
// that toValue writes no value member.
std::optional<std::string> valueOf(const parser::AstNode& node) {
  if (const auto* mime = core::dynCast<const parser::ContentType>(&node)) return mime->mime();
  if (std::optional<std::string_view> literal = parser::literalValueOf(&node)) return std::string(*literal);
  if (const auto* binary = core::dynCast<const parser::BinaryOpNode>(&node)) return operatorName(binary->opId());
  if (const auto* unary = core::dynCast<const parser::UnaryOpNode>(&node)) return operatorName(unary->opId());
  if (const auto* minor = core::dynCast<const parser::VersionMinor>(&node)) return minor->v();
  if (const auto* major = core::dynCast<const parser::VersionMajor>(&node)) return major->v();
  if (const auto* option = core::dynCast<const parser::DirectiveOptionName>(&node)) return option->name();
  if (const auto* name = core::dynCast<const parser::NameIdentifier>(&node)) return name->name();
  return std::nullopt;
}

}  // namespace

// Depth first: a node's children are complete values before it is built. An addition of two
// numbers becomes an object with the value AdditionOpId$ and two children, each with its own class
// and literal.
model::ValueRef AstCorvParser::toValue(const parser::AstNode& node) {
  // The recursion follows the depth of the source text, so the stack is checked at each node, and
  // a tree too deep ends in a reader error at that node's location rather than in a crash.
  if (!core::nativeStackHasRoom()) throw CorvReaderException("The syntax tree nests too deeply to be read", node.location());
  model::ObjectValueBuilder object;
  object.addPair("class", std::string_view(node.productPrefix()));
  if (const std::optional<std::string> value = valueOf(node)) object.addPair("value", std::string_view(*value));
  std::vector<model::ValueRef> children;
  node.forEachChild([&](parser::AstNode* child) { children.push_back(toValue(*child)); });
  // A leaf has no children member at all, rather than an empty array.
  if (!children.empty()) object.addPair("children", model::ArrayValues::of(std::move(children)));
  return object.build();
}

model::ValueRef AstCorvParser::parse() {
  // Has to live until the end of the method: the parser works in its context, and the error
  // messages are read from there afterwards.
  CorvDocumentInput input = CorvDocumentInput::open(name_, *source_, ctx_);
  const parser::PhaseResult<parser::ParsingResult> parsed = parser::DocumentParser(2).parse(input.resource, *input.context);
  // A panic is passed on as the exception it was, before the collected messages are looked at.
  if (parsed.isPanicResult()) std::rethrow_exception(parsed.panicException());
  // A tree alone is not enough: when errors were also reported, it is dropped and the messages are
  // thrown instead.
  if (const auto& result = parsed.mayBeResult(); result && !parsed.hasErrors()) return toValue(*result->astNode());
  const parser::MessageCollector& messages = input.context->messageCollector();
  parser::LocationRef location = parser::UnknownLocation::ref();
  // The exception has room for one location, so it points to the first error while its text comes
  // from the whole collector. Without a collected error the location stays unknown.
  if (!messages.errorMessages().empty()) location = messages.errorMessages().front().location;
  throw CorvReaderException("Problem while parsing file : " + messages.errorMessageString(), std::move(location));
}

}  // namespace corvane::interpreted
