/*
 * Exercises an output buffer that keeps its bytes in memory up to a configured threshold, then
 * moves them to a file, and hands them back as an input stream. Settings come from a context built
 * per test, while the fixture's temporary directory shows which files exist and which are still
 * held. Taking the input stream of a buffer on file ends writing, so the order of write and
 * toInputStream calls matters. Streams on file must be closed or dropped before teardown.
 */
#include "module/AutoPersistedOutputStream.h"

#include <gtest/gtest.h>

#include "core/exception/OutputFileSizeExceeded.h"
#include "core/exception/IOException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "parser/exception/CorvRuntimeException.h"
#include "core/io/FileHelper.h"
#include "support/CapturedLog.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"

namespace corvane::module {
namespace {

using testing::readAll;


class AutoPersistedOutputStreamTest : public ::testing::Test {
 protected:
  // The deleter is shut down before the directory is inspected, so a file left behind or still
  // held fails the test even when its own body passed.
  void TearDown() override {
    core::FileHelper::shutdownDeleter();
    EXPECT_TRUE(directory.files().empty());
    EXPECT_TRUE(directory.heldFiles().empty());
  }
  testing::TempDirectory directory;
};

TEST_F(AutoPersistedOutputStreamTest, StaysInMemoryUpToTheThreshold) {
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", "4"}};
  auto out = makeRef<DefaultAutoPersistedOutputStream>(*context.context);
  out->write(std::vector<std::uint8_t>{'a', 'b', 'c', 'd'});  // exactly the threshold
  EXPECT_FALSE(out->persisted());
  out->write(std::span<const std::uint8_t>());
  EXPECT_FALSE(out->persisted());
  // Taken while the content is still in memory; the fifth byte below moves the buffer to a file,
  // yet this stream must go on giving the four bytes it started with.
  auto first = out->toInputStream(*context.context);
  EXPECT_EQ(out->toString(), "abcd");
  out->write('e');
  EXPECT_TRUE(out->persisted());
  EXPECT_EQ(directory.heldFiles().size(), 1u);
  EXPECT_EQ(readAll(*first), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
  auto second = out->toInputStream(*context.context);
  // On file, repeated calls return one shared stream, which is why a single close is enough at the
  // end.
  EXPECT_EQ(second.get(), out->toInputStream(*context.context).get());
  EXPECT_EQ(readAll(*second), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_THROW(out->write('f'), core::IOException);  // the writing side is closed
  second->close();
}

TEST_F(AutoPersistedOutputStreamTest, LimitAppliesOnlyOnceOnFile) {
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", "4"},
                               {"com.ostrandel.cv.workingdirectory.max_output_buffer_size", "10"}};
  auto out = makeRef<DefaultAutoPersistedOutputStream>(*context.context);
  // With threshold 4 and limit 10, '0' to '3' stay in memory, '4' causes the move to a file and
  // '9' is the tenth byte, which still fits. The 'x' after them would be the eleventh; it is
  // refused and leaves the size at 10.
  for (int i = 0; i < 10; ++i) out->write('0' + i);
  try {
    out->write('x');
    FAIL();
  } catch (const core::OutputFileSizeExceeded& e) {
    EXPECT_EQ(e.message(), "Error trying to write a file bigger than configured size of: 10 bytes");
  }
  auto in = out->toInputStream(*context.context);
  EXPECT_EQ(in->size(), 10);
  in->close();

  testing::TestContext roomy{{"com.ostrandel.cv.workingdirectory.max_output_buffer_size", "10"}};
  auto memory = makeRef<DefaultAutoPersistedOutputStream>(*roomy.context);
  memory->write(std::vector<std::uint8_t>(100000, 1));
  EXPECT_FALSE(memory->persisted());
}

TEST_F(AutoPersistedOutputStreamTest, AFileStageThatCannotTakeTheBufferGivesItsFileBackAtOnce) {
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", "4"},
                               {"com.ostrandel.cv.workingdirectory.max_output_buffer_size", "3"},
                               {"com.ostrandel.cv.workingdirectory.delete_sync", "true"}};
  testing::CapturedLog log;
  auto out = makeRef<DefaultAutoPersistedOutputStream>(*context.context);
  // The limit of 3 is below the threshold of 4, so these four bytes fit in memory but not in a
  // file. The move is first tried on the fifth byte, fails, and must leave the buffer in memory
  // with its four bytes.
  out->write(std::vector<std::uint8_t>{'a', 'b', 'c', 'd'});
  EXPECT_THROW(out->write('e'), core::OutputFileSizeExceeded);
  EXPECT_FALSE(out->persisted());
  EXPECT_TRUE(directory.files().empty());
  EXPECT_EQ(readAll(*out->toInputStream(*context.context)), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
  // Drops the reference before the log is checked, so that a message logged on destruction would
  // already be captured.
  out = nullptr;
  EXPECT_FALSE(log.contains("is being GCed but is still open"));
}

TEST_F(AutoPersistedOutputStreamTest, OutputNeverReadBackGivesItsFileBackAsItGoes) {
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", "4"},
                               {"com.ostrandel.cv.workingdirectory.delete_sync", "true"}};
  testing::CapturedLog log;
  {
    auto out = makeRef<DefaultAutoPersistedOutputStream>(*context.context);
    out->write(std::vector<std::uint8_t>(100, 1));
    EXPECT_EQ(directory.heldFiles().size(), 1u);
  }
  EXPECT_TRUE(directory.heldFiles().empty());
  // Closed by its owner, not by the leak guard of the buffer.
  EXPECT_FALSE(log.contains("is being GCed but is still open"));
}

TEST_F(AutoPersistedOutputStreamTest, ReadOnlyStreamTakesNoBytes) {
  testing::TestContext context;
  auto content = makeRef<core::ByteArraySeekableStream>(std::vector<std::uint8_t>{'a'});
  ReadOnlyByteArrayAutoPersistedOutputStream out(content);
  // An empty write is accepted even here; a write of at least one byte throws.
  out.write(std::span<const std::uint8_t>());
  try {
    out.write('x');
    FAIL();
  } catch (const parser::CorvRuntimeException& e) {
    EXPECT_EQ(e.message(), "This is a read only output stream");
  }
  EXPECT_THROW(out.write(std::vector<std::uint8_t>{'x'}), parser::CorvRuntimeException);
  EXPECT_EQ(out.toInputStream(*context.context).get(), content.get());
}

}  // namespace
}  // namespace corvane::module
