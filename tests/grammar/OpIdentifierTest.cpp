/*
 * Checks the display names of the binary and unary operator identifiers and that the listed
 * identifiers are separate objects. The rows refer to the identifiers themselves, so one pass over
 * both tables can compare the names and collect the addresses for the final count.
 */
#include "grammar/OpIdentifier.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace corvane::grammar {
namespace {

TEST(OpIdentifierTest, DisplayNames) {
  // The kinds are distinct types: a binary node cannot be given a unary identifier.
  struct BinaryRow {
    // This has to be a reference: with a copy, the address taken below would be that of the row's
    // member, and the test for distinct objects would pass whatever the identifiers were.
    const BinaryOpIdentifier& id;
    std::string_view name;
  };
  struct UnaryRow {
    const UnaryOpIdentifier& id;
    std::string_view name;
  };
  const BinaryRow binary[] = {
      {AdditionOpId, "+"},
      {SubtractionOpId, "-"},
      {MultiplicationOpId, "*"},
      {DivisionOpId, "/"},
      {LeftShiftOpId, "<<"},
      {RightShiftOpId, ">>"},
      {EqOpId, "=="},
      {NotEqOpId, "!="},
      {SimilarOpId, "~="},
      {GreaterThanOpId, ">"},
      {GreaterOrEqualThanOpId, ">="},
      {LessThanOpId, "<"},
      {LessOrEqualThanOpId, "<="},
      {IsOpId, "is"},
      {AsOpId, "as"},
      {MetadataInjectorOpId, "<~"},
      {MetadataAdditionOpId, "<+"},
      {ValueSelectorOpId, "Value Selector"},
      {MultiValueSelectorOpId, "MultiValue Selector (.*)"},
      {AttributeValueSelectorOpId, "Attribute selector (.@)"},
      {MultiAttributeValueSelectorOpId, ".*@"},
      {SchemaValueSelectorOpId, "Schema Value Selector (.^)"},
      {DynamicSelectorOpId, "Dynamic Selector"},
      {FilterSelectorOpId, "Filter Selector ([?()])"},
      {ObjectKeyValueSelectorOpId, "Object Key Filter (.&)"},
      {RangeSelectorOpId, "Range Selector"},
  };
  const UnaryRow unary[] = {
      {MinusOpId, "-"},
      {NotOpId, "not"},
      {AllAttributesSelectorOpId, "All Attribute Selector (.@)"},
      {AllSchemaSelectorOpId, "All Schema Selector (.^)"},
      {NamespaceSelectorOpId, "Namespace Selector (.#)"},
      {DescendantsSelectorOpId, "Descendants Selector .."},
  };
  // Names would not do as keys, since "-" belongs to both SubtractionOpId and MinusOpId. The
  // common base lets both kinds share one set.
  std::set<const OpIdentifier*> distinct;
  for (const BinaryRow& row : binary) {
    EXPECT_EQ(row.id.name(), row.name);
    distinct.insert(&row.id);
  }
  for (const UnaryRow& row : unary) {
    EXPECT_EQ(row.id.name(), row.name);
    EXPECT_EQ(row.id.toString(), row.name);
    distinct.insert(&row.id);
  }
  // A set drops duplicates, so two rows naming the same object would bring the count below 26 + 6
  // = 32.
  EXPECT_EQ(distinct.size(), std::size(binary) + std::size(unary));  // one object per kind
}

}  // namespace
}  // namespace corvane::grammar
