#include "interpreted/node/variables/VariableReferenceNode.h"

#include "interpreted/node/ExpressionFixtures.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {
namespace {

class VariableReferenceNodeTest : public fixtures::ExpressionTest {};

TEST_F(VariableReferenceNodeTest, AReferenceAnswersTheStoredValueOrNamesTheMissingVariable) {
  const NameSlot module = moduleSlot("m");  // before the run sizes its module table
  auto& x = ref("x");
  x._location(fixtures::spanOf("scripts::Main", 3));
  auto& y = ref("y");
  const model::ValueRef value = array({num(1)});
  set("y", value);
  EXPECT_EQ(y.execute(run()), value);
  try {
    x.execute(run());
    FAIL() << "an empty slot was read";
  } catch (const runtime::InvalidVariableNameException& missing) {
    EXPECT_EQ(missing.message(), "There is no variable named 'x'");
    EXPECT_TRUE(fixtures::sameLocation(missing.location(), x.location()));
  }
  // A variable of a module slot with no module bound fails the same way.
  auto& crossModule = unit.make<VariableReferenceNode>(NameSlot{"m::v", 0, module.slot});
  EXPECT_TRUE(crossModule.crossModuleReference());
  EXPECT_EQ(fixtures::failureText([&] { crossModule.execute(run()); }), "There is no variable named 'm::v'");
}

}  // namespace
}  // namespace corvane::interpreted
