/*
 * Checks the tables that turn an operator symbol into its overloads, and the dispatch built on
 * them. A table lookup makes operators for a given source location, which they carry into their
 * results and failures. Dispatch tries the operands against the overloads as they are and, where
 * none fits, converts operands. The tests cover the size and order of the tables, the texts of
 * refused calls, conversion, and what instances made at different places share.
 */
#include "runtime/core/operator/OperatorTables.h"

#include "parser/location/CorvLocation.h"
#include "runtime/core/operator/OperatorTesting.h"
#include "runtime/core/operator/math/CollectionOperators.h"
#include "runtime/core/operator/math/NumberOperators.h"
#include "runtime/core/operator/math/TemporalOperators.h"

namespace corvane::testing {
namespace {

class OperatorTablesTest : public OperatorTest {};

TEST_F(OperatorTablesTest, EverySymbolHasItsOverloadsInOrder) {
  // The expected number of overloads for each symbol; adding or removing an overload means
  // changing its count here.
  const struct {
    const grammar::BinaryOpIdentifier* id;
    std::size_t count;
  } sizes[] = {
      {&grammar::AdditionOpId, 12}, {&grammar::SubtractionOpId, 19}, {&grammar::MultiplicationOpId, 1},
      {&grammar::DivisionOpId, 1},  {&grammar::RightShiftOpId, 2},   {&grammar::LeftShiftOpId, 1},
      {&grammar::EqOpId, 1},        {&grammar::NotEqOpId, 1},        {&grammar::SimilarOpId, 1},
      {&grammar::IsOpId, 1},        {&grammar::AsOpId, 1},           {&grammar::MetadataInjectorOpId, 1},
      {&grammar::MetadataAdditionOpId, 1}, {&grammar::GreaterThanOpId, 1}, {&grammar::LessOrEqualThanOpId, 1},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::string(s.id->name()));
    const auto overloads = runtime::OperatorTables::binaryOverloads(*s.id, at);
    EXPECT_EQ(overloads.size(), s.count);
    for (const auto& op : overloads) {
      EXPECT_EQ(op->location().get(), at.get());
      // A single overload has the generic label, while the operator that combines them, checked
      // after this loop, is labelled with its symbol. That symbol is what a refused call shows as
      // the function's name.
      EXPECT_EQ(op->label(), "AnonymousFunction");
      EXPECT_EQ(op->maxParams(), 2);
      EXPECT_EQ(op->minParams(), 2);
    }
    EXPECT_EQ(runtime::OperatorTables::binaryOperator(*s.id, at)->label(), s.id->name());
  }
  const auto plus = runtime::OperatorTables::binaryOverloads(grammar::AdditionOpId, at);
  // Positions are checked as well as counts, since dispatch follows the order of the table. Index
  // 18 of subtraction is the last of its 19 overloads.
  EXPECT_NE(dynamic_cast<const runtime::NumberAdditionOperator*>(plus[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const runtime::ArrayAdditionAnyOperator*>(plus[9].get()), nullptr);
  const auto minus = runtime::OperatorTables::binaryOverloads(grammar::SubtractionOpId, at);
  EXPECT_NE(dynamic_cast<const runtime::ObjectSubtractionKeyOperator*>(minus[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<const runtime::LocalTimeSubtractLocalTimeOperator*>(minus[18].get()), nullptr);
  const auto shift = runtime::OperatorTables::binaryOverloads(grammar::RightShiftOpId, at);
  EXPECT_NE(dynamic_cast<const runtime::DateTimeRightShiftOperator*>(shift[0].get()), nullptr);
  EXPECT_EQ(runtime::OperatorTables::unaryOverloads(grammar::MinusOpId, at).size(), 1u);
  EXPECT_EQ(runtime::OperatorTables::unaryOverloads(grammar::NotOpId, at).size(), 1u);
  // A selector has no overloads in these tables, and the lookup answers null instead of failing. A
  // caller has to test the result before calling it for such a symbol.
  EXPECT_EQ(runtime::OperatorTables::binaryOperator(grammar::ValueSelectorOpId, at), nullptr);
  EXPECT_EQ(runtime::OperatorTables::unaryOperator(grammar::DescendantsSelectorOpId, at), nullptr);
}

TEST_F(OperatorTablesTest, OperandsOfNoOverloadNameTheOperator) {
  const std::string refused = binaryFailure(grammar::AdditionOpId, boolean(true), object({}));
  // Searching with rfind from position 0 can match only at the start, so this is a prefix test.
  // The list of combinations is searched separately below, which leaves its order and full
  // contents open.
  EXPECT_EQ(refused.rfind("UnexpectedFunctionCallTypesException: You called the function '+' with these arguments: \n"
                          "  1: Boolean (true)\n  2: Object ({})\n\nBut it expects one of these combinations:\n",
                          0),
            0u)
      << refused;
  EXPECT_NE(refused.find("(Number, Number)"), std::string::npos) << refused;
  EXPECT_NE(refused.find("(Array, Any)"), std::string::npos) << refused;
  // Multiplication has a single overload, so the message lists its parameter types one by one
  // instead of offering combinations.
  const std::string single = binaryFailure(grammar::MultiplicationOpId, boolean(true), num(1));
  EXPECT_NE(single.find("But it expects arguments of these types:\n  1: Number\n  2: Number"), std::string::npos)
      << single;
  // The same call had to fail for the checks above to pass, so it is repeated here just to catch
  // the exception and read its location, which must be the operator's own.
  try {
    binary(grammar::AdditionOpId, boolean(true), object({}));
  } catch (const parser::LocatableException& e) {
    EXPECT_EQ(e.location().get(), at.get());
  }
}

TEST_F(OperatorTablesTest, DispatchFollowsTheTableThenConverts) {
  EXPECT_EQ(binaryText(grammar::AdditionOpId, array({num(1)}), num(2)), "[1, 2]");
  // No addition overload takes a String and a Number as they are, so "10" is converted to a number
  // and the sum is 11. The array row above fits an overload directly and appends its right
  // operand.
  EXPECT_EQ(binaryText(grammar::AdditionOpId, str("10"), num(1)), "11");
  EXPECT_EQ(binaryText(grammar::SubtractionOpId, str("10"), num(1)), "9");
  EXPECT_EQ(text(unary(grammar::NotOpId, boolean(true))), "false");
  EXPECT_EQ(text(unary(grammar::NotOpId, unary(grammar::NotOpId, boolean(true)))), "true");
  EXPECT_EQ(text(unary(grammar::MinusOpId, str("5"))), "-5");
  // The result carries the location of the operator expression, not that of its operand.
  EXPECT_EQ(unary(grammar::NotOpId, boolean(true))->location().get(), at.get());
}

TEST_F(OperatorTablesTest, ArrayCallsCheckTheirCount) {
  const auto plus = runtime::OperatorTables::binaryOverloads(grammar::AdditionOpId, at)[0];
  // A call with an argument list can hold any number of values, so the count is checked at run
  // time. One argument for the two parameters lhs and rhs fails before any addition takes place.
  EXPECT_EQ(failure([&] { plus->call(model::Arguments{num(1)}, ctx()); }),
            "NotEnoughArgumentsException: Not enough arguments (1) for function with parameters (lhs, rhs).");
  EXPECT_EQ(text(plus->call(model::Arguments{num(1), num(2)}, ctx())), "3");
}

// Instances made at different places share one record of their class's parameters (built once in
// the process, not at each expression) and keep their own places.
TEST_F(OperatorTablesTest, InstancesShareTheirClasssParametersAndKeepTheirPlaces) {
  const parser::LocationRef elsewhere = parser::UnknownLocation::ref();
  for (const auto* id : {&grammar::AdditionOpId, &grammar::SubtractionOpId, &grammar::GreaterThanOpId}) {
    SCOPED_TRACE(std::string(id->name()));
    const auto here = runtime::OperatorTables::binaryOverloads(*id, at);
    const auto there = runtime::OperatorTables::binaryOverloads(*id, elsewhere);
    // The loop indexes both lists with the same k, so a difference in size must end the test here,
    // before it could read past the shorter one.
    ASSERT_EQ(here.size(), there.size());
    for (std::size_t k = 0; k < here.size(); ++k) {
      // The addresses are compared, not the contents: equal but separate copies for each instance
      // would fail.
      EXPECT_EQ(&here[k]->parameters(), &there[k]->parameters());
      EXPECT_EQ(&here[k]->parameterTypes(), &there[k]->parameterTypes());
      ASSERT_EQ(here[k]->parameterTypes().size(), 2u);
      EXPECT_EQ(here[k]->location().get(), at.get());
      EXPECT_EQ(there[k]->location().get(), elsewhere.get());
    }
  }
}

}  // namespace
}  // namespace corvane::testing
