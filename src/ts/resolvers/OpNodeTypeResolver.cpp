#include "ts/resolvers/OpNodeTypeResolver.h"

#include <utility>

#include "ts/graph/TypeNode.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"
#include "ts/resolvers/SystemFunctionDefinitions.h"

namespace corvane::ts {


const FunctionType* OpNodeTypeResolver::getFunctionType() const {
  const SystemFunctionDefinitions& table = SystemFunctionDefinitions::instance();
  using namespace grammar;
  if (unary_) {
    const std::pair<const UnaryOpIdentifier*, const FunctionType*> rows[] = {
        {&MinusOpId, &table.negationFunctionDefinition},
        {&NotOpId, &table.notFunctionDefinition},
        {&AllAttributesSelectorOpId, &table.allAttributesSelectorFunctionDefinition},
        {&AllSchemaSelectorOpId, &table.allSchemaSelectorFunctionDefinition},
        {&NamespaceSelectorOpId, &table.namespaceSelectorFunctionDefinition},
        {&DescendantsSelectorOpId, &table.descendantsSelectorFunctionDefinition},
    };
    for (const auto& [op, function] : rows) {
      if (op == &op_) return function;
    }
    return nullptr;
  }
  const std::pair<const BinaryOpIdentifier*, const FunctionType*> rows[] = {
      {&AdditionOpId, &table.additionFunctionDefinition},
      {&SubtractionOpId, &table.minusFunctionDefinition},
      {&MultiplicationOpId, &table.multiplyFunctionDefinition},
      {&DivisionOpId, &table.divideFunctionDefinition},
      {&RightShiftOpId, &table.rightShiftFunctionDefinition},
      {&LeftShiftOpId, &table.leftShiftFunctionDefinition},
      {&GreaterThanOpId, &table.comparisonFunctionDefinition},
      {&GreaterOrEqualThanOpId, &table.comparisonFunctionDefinition},
      {&LessThanOpId, &table.comparisonFunctionDefinition},
      {&LessOrEqualThanOpId, &table.comparisonFunctionDefinition},
      {&SimilarOpId, &table.comparisonFunctionDefinition},
      {&MetadataInjectorOpId, &table.metadataObjectFunctionDefinition},
      {&MetadataAdditionOpId, &table.metadataValueFunctionDefinition},
      {&ValueSelectorOpId, &table.valueSelectorFunctionDefinition},
      {&ObjectKeyValueSelectorOpId, &table.keyValueSelectorFunctionDefinition},
      {&MultiValueSelectorOpId, &table.multiValueSelectorFunctionDefinition},
      {&AttributeValueSelectorOpId, &table.attributeSelectorFunctionDefinition},
      {&MultiAttributeValueSelectorOpId, &table.multiAttributeSelectorFunctionDefinition},
      {&SchemaValueSelectorOpId, &table.schemaSelectorFunctionDefinition},
      {&DynamicSelectorOpId, &table.selectorFunctionDefinition},
      {&FilterSelectorOpId, &table.filterSelectorFunctionDefinition},
      {&RangeSelectorOpId, &table.rangeSelectorFunctionDefinition},
  };
  for (const auto& [op, function] : rows) {
    if (op == &op_) return function;
  }
  return nullptr;
}

const CorvType* OpNodeTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const FunctionType* signature = getFunctionType();
  // An operator outside the table has a rule of its own; here it gives no type.
  if (!signature) return nullptr;
  const Types operands = node.incomingTypes(EdgeLabels::ARGUMENT);
  return FunctionCallNodeResolver::resolveReturnType(*signature, operands, {}, node, context);
}

bool OpNodeTypeResolver::equals(const CorvTypeResolver& other) const {
  const auto* op = dynamic_cast<const OpNodeTypeResolver*>(&other);
  return op && &op->op_ == &op_;
}

}  // namespace corvane::ts
