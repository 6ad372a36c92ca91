/*
 * Types an operator node as a call of a built-in function. The operator's identifier is looked up
 * in a table of signatures, the types on the node's argument edges become the call's arguments,
 * and the function call resolver works out the result and is handed the node and context. The
 * lookup and the equality of two rules both go by the identity of the identifier object, not by
 * its name.
 */
#include "ts/resolvers/OpNodeTypeResolver.h"

#include <span>
#include <utility>

#include "core/ClassIdentity.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"
#include "ts/resolvers/SystemFunctionDefinitions.h"

namespace corvane::ts {

namespace {

// An entry of the signature table, read (and so built) only for the operator that asks for it.
using Entry = const FunctionType& (SystemFunctionDefinitions::*)() const;

}  // namespace

// Finds the row whose identifier is the very object op_ refers to; a copy of an identifier would
// match no row. The unary_ flag picks the table, so a unary and a binary operator are kept apart
// even where they are written alike, as with negation and subtraction. Null means that the
// operator has no row.
const FunctionType* OpNodeTypeResolver::getFunctionType() const {
  const SystemFunctionDefinitions& table = SystemFunctionDefinitions::instance();
  using namespace grammar;
  if (unary_) {
    // The rows hold pointers to member functions and are set up once, on first use. Only the entry
    // of the matching row is called, so a lookup does not build the other signatures.
    static const std::pair<const UnaryOpIdentifier*, Entry> rows[] = {
        {&MinusOpId, &SystemFunctionDefinitions::negationFunctionDefinition},
        {&NotOpId, &SystemFunctionDefinitions::notFunctionDefinition},
        {&AllAttributesSelectorOpId, &SystemFunctionDefinitions::allAttributesSelectorFunctionDefinition},
        {&AllSchemaSelectorOpId, &SystemFunctionDefinitions::allSchemaSelectorFunctionDefinition},
        {&NamespaceSelectorOpId, &SystemFunctionDefinitions::namespaceSelectorFunctionDefinition},
        {&DescendantsSelectorOpId, &SystemFunctionDefinitions::descendantsSelectorFunctionDefinition},
    };
    for (const auto& [op, function] : rows) {
      if (op == &op_) return &(table.*function)();
    }
    return nullptr;
  }
  // Several operators may share a signature: the four orderings and SimilarOpId all lead to the
  // comparison definition. A new binary operator typed by a signature needs its row here, or
  // doResolveReturnType gives it no type.
  static const std::pair<const BinaryOpIdentifier*, Entry> rows[] = {
      {&AdditionOpId, &SystemFunctionDefinitions::additionFunctionDefinition},
      {&SubtractionOpId, &SystemFunctionDefinitions::minusFunctionDefinition},
      {&MultiplicationOpId, &SystemFunctionDefinitions::multiplyFunctionDefinition},
      {&DivisionOpId, &SystemFunctionDefinitions::divideFunctionDefinition},
      {&RightShiftOpId, &SystemFunctionDefinitions::rightShiftFunctionDefinition},
      {&LeftShiftOpId, &SystemFunctionDefinitions::leftShiftFunctionDefinition},
      {&GreaterThanOpId, &SystemFunctionDefinitions::comparisonFunctionDefinition},
      {&GreaterOrEqualThanOpId, &SystemFunctionDefinitions::comparisonFunctionDefinition},
      {&LessThanOpId, &SystemFunctionDefinitions::comparisonFunctionDefinition},
      {&LessOrEqualThanOpId, &SystemFunctionDefinitions::comparisonFunctionDefinition},
      {&SimilarOpId, &SystemFunctionDefinitions::comparisonFunctionDefinition},
      {&MetadataInjectorOpId, &SystemFunctionDefinitions::metadataObjectFunctionDefinition},
      {&MetadataAdditionOpId, &SystemFunctionDefinitions::metadataValueFunctionDefinition},
      {&ValueSelectorOpId, &SystemFunctionDefinitions::valueSelectorFunctionDefinition},
      {&ObjectKeyValueSelectorOpId, &SystemFunctionDefinitions::keyValueSelectorFunctionDefinition},
      {&MultiValueSelectorOpId, &SystemFunctionDefinitions::multiValueSelectorFunctionDefinition},
      {&AttributeValueSelectorOpId, &SystemFunctionDefinitions::attributeSelectorFunctionDefinition},
      {&MultiAttributeValueSelectorOpId, &SystemFunctionDefinitions::multiAttributeSelectorFunctionDefinition},
      {&SchemaValueSelectorOpId, &SystemFunctionDefinitions::schemaSelectorFunctionDefinition},
      {&DynamicSelectorOpId, &SystemFunctionDefinitions::selectorFunctionDefinition},
      {&FilterSelectorOpId, &SystemFunctionDefinitions::filterSelectorFunctionDefinition},
      {&RangeSelectorOpId, &SystemFunctionDefinitions::rangeSelectorFunctionDefinition},
  };
  for (const auto& [op, function] : rows) {
    if (op == &op_) return &(table.*function)();
  }
  return nullptr;
}

const CorvType* OpNodeTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const FunctionType* signature = getFunctionType();
  // An operator outside the table has a rule of its own; here it gives no type.
  if (!signature) return nullptr;
  // An operator's one or two operands are read in place; a list is made only for more.
  constexpr std::size_t kInPlace = 4;
  // Left uninitialised on purpose of economy: only the first count entries are written, and only
  // those are passed on.
  const CorvType* operands[kInPlace];
  std::size_t count = 0;
  for (Edge* edge : node.incomingEdges()) {
    // Edges without a label or with another label are no operands; the remaining ones keep their
    // edge order, which is the order of the arguments.
    if (!edge->label() || *edge->label() != EdgeLabels::ARGUMENT) continue;
    // Reached at the fifth argument edge. The four operands gathered so far are dropped and the
    // types of all argument edges are read again as a list, so none is lost or passed twice.
    if (count == kInPlace) {
      return FunctionCallNodeResolver::resolveReturnType(*signature, node.incomingTypes(EdgeLabels::ARGUMENT), {},
                                                         node, context);
    }
    operands[count++] = edge->incomingType();
  }
  // The span points into this call's own array, so it must not be kept after the call returns.
  return FunctionCallNodeResolver::resolveReturnType(*signature, std::span<const CorvType* const>(operands, count), {},
                                                     node, context);
}

// Two rules are equal when they are of the same class and refer to the same identifier object. The
// unary_ flag needs no comparison, as it follows from the identifier's type through the
// constructor chosen.
bool OpNodeTypeResolver::equals(const CorvTypeResolver& other) const {
  const auto* op = core::sameClass<OpNodeTypeResolver>(other);
  return op && &op->op_ == &op_;
}

}  // namespace corvane::ts
