/*
 * Builds the error object for an exception that is not one of the engine's own and checks both
 * places where it shows: the object handed back, and one ERROR entry in the caller's log. The
 * nested run's log is a separate one, and standard error has to stay empty.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/Utf.h"
#include "core/util/ObjectValueUtils.h"
#include "model/service/LoggingService.h"
#include "model/structure/ObjectSeq.h"
#include "runtime/core/functions/runtime/RunScriptFunctionValues.h"
#include "support/TestContexts.h"

namespace corvane::runtime {
namespace {

using Entries = model::InMemoryLoggingService::Entries;

TEST(NestedRunFailuresTest, AFailureOfNoEngineKindIsAnsweredAndGoesToTheCallersLogNotToStandardError) {
  const auto callerLog = makeRef<model::InMemoryLoggingService>(std::make_shared<Entries>());
  testing::TestContext test({}, {}, nullptr, callerLog);
  model::EvaluationContext& ctx = *test.context;
  const auto nestedLogs = makeRef<model::InMemoryLoggingService>(std::make_shared<Entries>());
  nestedLogs->logInfo("before");

  ::testing::internal::CaptureStderr();
  const ValueRef error =
      BaseRunFunctionValue::buildErrorObject(std::make_exception_ptr(std::runtime_error("boom")), *nestedLogs, ctx);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  model::ObjectSeq& object = *error->evaluate(ctx).as<model::ObjectSeqRef>();
  EXPECT_EQ(core::ObjectValueUtils::selectString(object, u"kind", ctx), u"InternalCorvError");
  EXPECT_EQ(core::ObjectValueUtils::selectString(object, u"message", ctx), u"std::runtime_error boom");
  // The field is absent rather than null, which the size of 4 below confirms.
  EXPECT_FALSE(core::ObjectValueUtils::select(object, u"stack", ctx).has_value());
  const model::ObjectSeqRef location = *core::ObjectValueUtils::selectObject(object, u"location", ctx);
  EXPECT_EQ(core::ObjectValueUtils::selectString(*location, u"locationString", ctx), u"Unknown location");
  EXPECT_EQ(object.size(ctx), 4);  // kind, message, location, logs

  // ASSERT stops the test before front() could read an empty list. The count of 1 also shows that
  // the nested entry "before" was not copied into the caller's log.
  ASSERT_EQ(callerLog->entries()->size(), 1u);
  EXPECT_EQ(callerLog->entries()->front().level, "ERROR");
  EXPECT_NE(callerLog->entries()->front().message.find("std::runtime_error boom"), std::string::npos);
}

}  // namespace
}  // namespace corvane::runtime
