/*
 * Checks that a compatibility flag is answered from the context's settings when asked for by its
 * full key, and that other names are refused with a message quoting them.
 */
#include "runtime/core/functions/runtime/CompatibilityFlagFunctionValue.h"

#include <gtest/gtest.h>

#include "core/exception/ExecutionException.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

class CompatibilityFlagFunctionValueTest : public testing::ValueTest {};

TEST_F(CompatibilityFlagFunctionValueTest, AnswersAFlagByItsFullKeyOnly) {
  testing::TestContext unset({{"com.ostrandel.cv.stableOrderBy", "false"}});
  const auto& evaluate = *EvaluateCompatibilityFlagFunctionValue::instance();
  const model::ValueRef key = str("com.ostrandel.cv.stableOrderBy");
  EXPECT_TRUE(evaluate.call(key, ctx())->evaluate(ctx()).asBoolean());
  EXPECT_FALSE(evaluate.call(key, *unset.context)->evaluate(*unset.context).asBoolean());
  // A name without its prefix, an empty one and one in the wrong case fail in call itself, before
  // any evaluation. ADD_FAILURE does not stop the loop, so the remaining names still run.
  for (const char* name : {"legacySizeOfNumber", "", "com.ostrandel.cv.LEGACYSIZEOFNUMBER"}) {
    try {
      evaluate.call(str(name), ctx());
      ADD_FAILURE() << name;
    } catch (const core::ExecutionException& e) {
      EXPECT_EQ(e.message(), std::string("Invalid compatibility flag name: `") + name + "`");
    }
  }
}

}  // namespace
}  // namespace corvane::runtime
