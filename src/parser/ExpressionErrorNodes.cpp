/*
 * Supplies the diagnostics of placeholders for missing expression and structure pieces. Each
 * message() passes a kind and a text to detail::parsingMessage; the text comes from the
 * constructor, a constant below or the node's own literal.
 */
#include "parser/ExpressionErrorNodes.h"

#include "parser/ast/structure/StringNode.h"

namespace corvane::parser {

namespace {

// Both texts live at namespace scope because literalValue() returns a view of them; a view of a
// local string would dangle.
const std::string kMissingParameterText = "Missing function parameter e.g name: String";
const std::string kMissingSchemaText = "Missing Schema";

}  // namespace

MissingKeySelector::MissingKeySelector(core::Arena& arena, std::string errorMessage)
    : NameNode(arena.make<StringNode>("")), errorMessage_(std::move(errorMessage)) { setKind(detail::kAstKindOf<MissingKeySelector>); }

MessageRef MissingKeySelector::message() const {
  return detail::parsingMessage(MessageKind::MISSING_KEY_SELECTOR_MESSAGE_KIND, errorMessage_);
}

MissingFunctionParameter::MissingFunctionParameter(core::Arena& arena)
    : FunctionParameter(NameIdentifier::INSERTED_FAKE_VARIABLE(arena)) { setKind(detail::kAstKindOf<MissingFunctionParameter>); }

std::string_view MissingFunctionParameter::literalValue() const { return kMissingParameterText; }

MessageRef MissingFunctionParameter::message() const {
  return detail::parsingMessage(MessageKind::MISSING_FUNCTION_PARAMETER_MESSAGE_KIND, kMissingParameterText);
}

MessageRef MissingUri::message() const {
  // The node stores no text of its own, so the literal it takes from UriNode is copied from its
  // view into the message.
  return detail::parsingMessage(MessageKind::INVALID_URI_MESSAGE_KIND, std::string(literalValue()));
}

std::string_view MissingSchemaNode::literalValue() const { return kMissingSchemaText; }

MessageRef MissingSchemaNode::message() const {
  return detail::parsingMessage(MessageKind::MISSING_SCHEMA_MESSAGE_KIND, kMissingSchemaText);
}

}  // namespace corvane::parser
