/*
 * Runs format writers with the "deferred" option, where a scheduler task writes the value and the
 * test's thread reads the bytes from the stream that result() returns. The output is mostly far
 * larger than the pipe between them, so the two threads have to make progress together. Failures
 * in the task have to come out of the reader's read() calls, and a reader that stops has to end
 * the task. What the task leaves behind (recorded calls, log lines, closed resources) is checked
 * only after shutdownAll().
 */
#include "module/writer/DeferredWriter.h"

#include <gtest/gtest.h>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/IOException.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "model/ServiceManager.h"
#include "model/values/ArrayValue.h"
#include "model/values/StringValue.h"
#include "module/TestFormats.h"
#include "model/service/SecurityManagerService.h"
#include "model/service/TaskSchedulerService.h"
#include "support/CapturedLog.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::module {
namespace {

using testformats::mime;
using testformats::TestFormat;

// A value that cannot be evaluated.
class BrokenValue final : public model::LocatedValue {
 public:
  BrokenValue() : model::LocatedValue({}, nullptr) {}
  model::Number compareTo(const model::Value&, model::EvaluationContext&) const override { return model::Number(0); }
  // The text matches lines(60000, true), which puts this value at index 60000 / 2 = 30000.
  model::Content evaluate(model::EvaluationContext&) const override { throw std::runtime_error("element 30000"); }
  model::TypeRef valueType(model::EvaluationContext&) const override { return nullptr; }
};

// A value that the writer's coercion refuses, with the value's text in the message.
class RefusedValue final : public model::LocatedValue {
 public:
  RefusedValue() : model::LocatedValue({}, nullptr) {}
  model::Number compareTo(const model::Value&, model::EvaluationContext&) const override { return model::Number(0); }
  model::Content evaluate(model::EvaluationContext& ctx) const override {
    // The exception is built with a live StringValue and the run's context, which is what must not
    // travel to the reader's thread.
    throw core::UnsupportedTypeCoercionException::apply(parser::UnknownLocation::ref(), model::RuntimeTypes::ref(model::TypeKind::String),
                                                        model::RuntimeTypes::ref(model::TypeKind::Number),
                                                        model::StringValue::fromUtf8("abc"), std::nullopt, ctx);
  }
  model::TypeRef valueType(model::EvaluationContext&) const override { return nullptr; }
};

class Resource final : public core::Closeable {
 public:
  // Counts instead of setting a flag, so that a second release of the same resource would show.
  void close() override { ++closes; }
  int closes = 0;
};

// Lines of about 50 bytes; one element cannot be evaluated when broken is set.
model::ValueRef lines(int count, bool broken = false) {
  std::vector<model::ValueRef> values;
  for (int i = 0; i < count; ++i) {
    if (broken && i == count / 2) {
      values.push_back(makeRef<const BrokenValue>());
      continue;
    }
    values.push_back(model::StringValue::fromUtf8("line " + std::to_string(i) + " with caf\xC3\xA9 and more words"));
  }
  return model::ArrayValues::of(std::move(values));
}

// Stops at the first result that is not positive; a failure of the writing side leaves through
// read() as an exception, and the content gathered so far is lost with it.
std::string readAll(core::InputStream& in) {
  std::string content;
  std::uint8_t chunk[4096];
  for (std::int64_t n; (n = in.read(chunk)) > 0;) content.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
  return content;
}

class DeferredWriterTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so that no task is left using the context or
  // the format, also when a test returns early from a failed ASSERT.
  void TearDown() override { model::DefaultTaskSchedulerService::shutdownAll(); }

  // The writer gets no target stream, so result() holds an InputStream to read from, not the
  // OutputStream of the test that is not deferred.
  Ref<Writer> deferredWriter() {
    auto writer = format.writer({}, std::nullopt, *context.context);
    writer->setOption(parser::UnknownLocation::ref(), "deferred", true, *context.context);
    return writer;
  }

  corvane::testing::TestContext context;
  TestFormat format{"lines", {mime("text/lines")}, {}, &platform::Charset::utf8()};
};

// With a target and without the option, the whole output is in the target once writeValue returns,
// so nothing has to be shut down before the check, and result() is that same target.
TEST_F(DeferredWriterTest, NotDeferredWritesOnTheCallersThread) {
  auto target = makeRef<core::FastByteArrayOutputStream>(context.manager->memoryService());
  auto writer = format.writer(Ref<core::OutputStream>(target), std::nullopt, *context.context);
  const model::ValueRef value = lines(3);
  WriterHelper::writeValue(*writer, [&] { return value; }, *value, {}, *context.context);
  EXPECT_EQ(target->toString(), "line 0 with caf\xC3\xA9 and more words\nline 1 with caf\xC3\xA9 and more words\n"
                                "line 2 with caf\xC3\xA9 and more words\n");
  EXPECT_EQ(std::get<Ref<core::OutputStream>>(writer->result()).get(), target.get());
}

// Several MB written on the task's thread while this one reads: the pipe never holds more than
// "bufferSize" bytes, namespaces reach the real writer after its start, in order.
TEST_F(DeferredWriterTest, StreamsTheOutputThroughABoundedPipe) {
  auto writer = deferredWriter();
  // 80000 lines make 80000 * 32 + 388890 digits = 2948890 bytes, which is where the lower bound of
  // 2.9 million comes from.
  const model::ValueRef value = lines(80000);
  writer->startDocument(*value);
  writer->defineNamespace(*value, "a", "urn:a");
  writer->defineNamespace(*value, "b", "urn:b");
  writer->writeValue(value, *context.context);
  // The cast to the concrete stream gives access to the pipe and its high water mark.
  auto in = refCast<PipeInputStream>(std::get<Ref<core::InputStream>>(writer->result()));
  ASSERT_TRUE(in);
  // Nothing has been read yet and the pipe holds 8192 bytes at most, so the task cannot have
  // finished. These calls therefore must return without waiting for it; otherwise this thread
  // would never get to the reading.
  writer->endDocument(*value);
  writer->close();
  context.context->close();  // the caller is done; the task still holds the context
  const std::string content = readAll(*in);
  EXPECT_GT(content.size(), 2'900'000u);
  // 37 bytes are the 33 of the first line and the first four of the second; the last line, with
  // its five-digit index, is exactly 37 bytes long.
  EXPECT_EQ(content.substr(0, 37), "line 0 with caf\xC3\xA9 and more words\nline");
  EXPECT_EQ(content.substr(content.size() - 37), "line 79999 with caf\xC3\xA9 and more words\n");
  EXPECT_LE(in->pipe().highWaterMark(), 8192);
  // The end of the stream does not by itself say that the task is over, so it is shut down before
  // its recorded calls are compared.
  model::DefaultTaskSchedulerService::shutdownAll();
  EXPECT_EQ(*format.calls, (std::vector<std::string>{"start", "namespace a=urn:a", "namespace b=urn:b", "end"}));
}

// A failure in the middle of the value ends the stream with that failure, after what was written
// before it; it is logged as well.
TEST_F(DeferredWriterTest, AFailureMidwayReachesTheReader) {
  // The capture is in place before the task can start, so that its log line is not missed.
  corvane::testing::CapturedLog log;
  auto writer = deferredWriter();
  writer->writeValue(lines(60000, true), *context.context);
  auto in = std::get<Ref<core::InputStream>>(writer->result());
  // Declared outside the try block, because the count is needed after read() has thrown.
  std::size_t received = 0;
  try {
    std::uint8_t chunk[4096];
    for (std::int64_t n; (n = in->read(chunk)) > 0;) received += static_cast<std::size_t>(n);
    FAIL() << "the output ended as if complete";
  } catch (const core::WriterExecutionException& e) {
    // The plain runtime_error arrives wrapped, with its type and text kept in the message.
    EXPECT_EQ(e.message(), "runtime_error - element 30000, while writing Lines.");
  }
  // The 30000 lines before the broken one make 960000 + 138890 = 1098890 bytes. The bound lies
  // below that, so the test does not require the very last bytes to have arrived.
  EXPECT_GT(received, 1'000'000u);
  model::DefaultTaskSchedulerService::shutdownAll();
  EXPECT_TRUE(log.contains("Error while executing in deferred mode: "));
}

// A runtime error of the task reaches the reader's thread rendered: it holds nothing of the run
// whose context the task and the caller then close.
TEST_F(DeferredWriterTest, AnErrorCrossesToTheReaderRendered) {
  corvane::testing::installTestRuntimeTypes();
  corvane::testing::CapturedLog log;
  auto writer = deferredWriter();
  // The first element can be written, so the refusal happens after the task has begun the array.
  writer->writeValue(model::ArrayValues::of({model::StringValue::fromUtf8("first"), makeRef<const RefusedValue>()}),
                     *context.context);
  auto in = std::get<Ref<core::InputStream>>(writer->result());
  std::exception_ptr failure;
  try {
    readAll(*in);
  } catch (const core::UnsupportedTypeCoercionException& e) {
    // The refused value is gone from the exception, while its text "abc" stays in the message
    // checked at the end.
    EXPECT_EQ(e.value(), nullptr);
    // The exception_ptr keeps the exception alive beyond this handler, so that it can be looked at
    // again after the context is closed.
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure);
  model::DefaultTaskSchedulerService::shutdownAll();
  context.context->close();
  ASSERT_TRUE(context.context->isClosed());
  // Asking for the message only now shows that it needs neither the task nor the open context.
  try {
    std::rethrow_exception(failure);
  } catch (const core::UnsupportedTypeCoercionException& e) {
    EXPECT_EQ(e.message(), "Cannot coerce String (\"abc\") to Number");
  }
}

// The reader gives up early: the task's next write fails, is logged, and the task still closes
// the context, so that the execution's resources are released.
TEST_F(DeferredWriterTest, AReaderThatClosesEarlyEndsTheTask) {
  corvane::testing::CapturedLog log;
  // Registered with the context, so its count tells whether and how often the context released
  // what it holds.
  auto resource = context.context->registerCloseable(makeRef<Resource>());
  auto writer = deferredWriter();
  writer->writeValue(lines(60000), *context.context);
  auto in = std::get<Ref<core::InputStream>>(writer->result());
  std::uint8_t few[100];
  // 100 bytes of more than two million: the task still has far more to write than the pipe can
  // take, so it must run into the closed end.
  EXPECT_EQ(in->read(few), 100);
  in->close();
  context.context->close();
  model::DefaultTaskSchedulerService::shutdownAll();
  EXPECT_TRUE(log.contains("Error while executing in deferred mode: "));
  EXPECT_TRUE(log.contains("Pipe closed"));
  // Exactly one release, although both the caller and the task close the context.
  EXPECT_EQ(resource->closes, 1);
}

// An execution that does not grant "Deferred": nothing starts and no output is made.
TEST_F(DeferredWriterTest, TheDeferredPrivilegeIsRequired) {
  // The security manager is given an empty list of privileges, so this execution grants none,
  // unlike the fixture's context, under which deferred writers run.
  auto provider = makeRef<model::UserDefinedServicesProvider>(model::UserDefinedServicesProvider::Services{
      model::UserDefinedServicesProvider::entry<model::SecurityManagerService>(
          makeRef<model::DefaultSecurityManagerService>(std::vector<model::CorvRuntimePrivilege>{}))});
  auto ctx = model::EvaluationContext::create(model::ServiceManager::apply(provider));
  auto writer = format.writer({}, std::nullopt, *ctx);
  writer->setOption(parser::UnknownLocation::ref(), "deferred", true, *ctx);
  try {
    // Setting the option is accepted; the refusal comes from writeValue, as an exception on the
    // caller's own thread and not through a stream.
    writer->writeValue(lines(3), *ctx);
    FAIL();
  } catch (const model::SecurityPrivilegeViolation& e) {
    EXPECT_EQ(e.message(), "The given required privilege: `Deferred` was not being granted for this execution.");
  }
  EXPECT_TRUE(format.calls->empty());
  ctx->close();
}

// The option is set before writeValue, ahead of the pipe's use. The expected size groups the
// indexes 0 to 1999 by their digits: 64000 + 10 + 180 + 2700 + 4000 = 70890 bytes, all of them
// passed through a pipe of 64.
TEST_F(DeferredWriterTest, PipeCapacityComesFromTheBufferSize) {
  auto writer = deferredWriter();
  writer->setOption(parser::UnknownLocation::ref(), "bufferSize", std::int32_t{64}, *context.context);
  writer->writeValue(lines(2000), *context.context);
  auto in = refCast<PipeInputStream>(std::get<Ref<core::InputStream>>(writer->result()));
  EXPECT_EQ(in->pipe().capacity(), 64);
  EXPECT_EQ(readAll(*in).size(), 2000u * 32 + 10 * 1 + 90 * 2 + 900 * 3 + 1000 * 4);
}

}  // namespace
}  // namespace corvane::module
