/*
 * Checks the buffers kept in files: how they are created, read, written and closed, and who
 * deletes the file behind them. Most tests get a buffer from the fixture, either without a name
 * through the file system service or with one through the file-based class, and then look at the
 * temporary directory. Deletion normally goes from a marked buffer's close to the working
 * directory service and on to a background deleter, so a test must shut the deleter down before it
 * checks that a file is gone. The rest covers synchronous deletion, the managed wrappers that
 * close dropped buffers, and the choice of the working directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "core/exception/IOException.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "core/io/FileHelper.h"
#include "core/io/ManagedRandomAccessBytes.h"
#include "core/io/RandomAccessBytesOutputStream.h"
#include "core/io/service/FileSystemService.h"
#include "model/ServiceManager.h"
#include "support/CapturedLog.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"

namespace corvane::core {
namespace {

using testing::bytesOf;

namespace fs = std::filesystem;


// TearDown runs before the members are destroyed, so queued deletions finish while the temporary
// directory still exists.
class RandomAccessBytesTest : public ::testing::Test {
 protected:
  void TearDown() override { FileHelper::shutdownDeleter(); }

  // The file behind this buffer has no name in the directory, so a test that checks whether a path
  // exists must use namedBuffer instead.
  Ref<model::ReadWriteRandomAccessBytes> newBuffer(const char* name = "output") {
    return fileSystem->newRandomAccessBytes({name});
  }
  // A buffer over a new file that keeps its name, for the rules of named files.
  Ref<model::ReadWriteRandomAccessBytes> namedBuffer(const Ref<WorkingDirectoryService>& service) {
    // Choosing the name and creating the file are two steps; createNew yields null if the name was
    // taken in between.
    return FileBasedReadWriteRandomAccessBytes::createNew(FileHelper::createBufferFile("output"), service);
  }
  Ref<model::ReadWriteRandomAccessBytes> namedBuffer() { return namedBuffer(workingDirectory); }
  // The buffer must be file-based: asFileBased answers null for others, and the result is
  // dereferenced unchecked.
  static FileBasedRandomAccessBytes& fileBased(const Ref<model::ReadWriteRandomAccessBytes>& b) {
    return *b->asFileBased();
  }

  testing::TempDirectory directory;
  // The false asks for queued deletion; passing true deletes within the call, as the synchronous
  // tests do.
  Ref<WorkingDirectoryService> workingDirectory = makeRef<DefaultWorkingDirectoryService>(false);
  Ref<model::FileSystemService> fileSystem = makeRef<DefaultFileSystemService>(workingDirectory);
};

TEST_F(RandomAccessBytesTest, BufferFilesAreCreatedExclusivelyAndPrivately) {
  // A file planted under the next free name is skipped, never opened.
  const fs::path first = FileHelper::createBufferFile("input");
  const std::string planted = first.filename().string();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(planted.rfind("cv-buffer-input-", 0), 0u);
  // Opening the stream creates the file, which takes the name that createBufferFile had only
  // chosen.
  std::ofstream(first) << "planted";
  auto buffer = newBuffer("input");
  const fs::path file = fileBased(buffer).file();
  EXPECT_EQ(file.parent_path(), directory.path());
  EXPECT_NE(file, first);
  EXPECT_EQ(buffer->getLength(), 0);
  // Only the planted file is listed, as the new buffer's file has no name.
  EXPECT_EQ(directory.files(), std::vector<std::string>{planted});
  auto named = namedBuffer();
  struct stat info {};
  // The mode is read by path, which is why this part needs the named buffer. 0600 lets the owner
  // alone read and write.
  ASSERT_EQ(::stat(fileBased(named).file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Another process taking the chosen name between the choice and the creation is no harm.
  EXPECT_EQ(FileBasedReadWriteRandomAccessBytes::createNew(first, workingDirectory), nullptr);
  // Both ways of creating a file report a taken name with null and not with an exception, so a
  // caller can try another name.
  EXPECT_EQ(FileBasedReadWriteRandomAccessBytes::createUnnamed(first, workingDirectory), nullptr);
  buffer->close();
  named->close();
}

// The input spills, the output's file stage and the index arrays all take their buffers here: none
// has a name once made, so a process killed while it holds them leaves nothing behind. The bytes
// stay readable and writable through the buffer until its close, which frees the file.
TEST_F(RandomAccessBytesTest, BuffersOfTheFileSystemHaveNoNameFromTheirCreation) {
  std::vector<Ref<model::ReadWriteRandomAccessBytes>> buffers;
  for (const char* name : {"input", "output", "index"}) buffers.push_back(newBuffer(name));
  EXPECT_TRUE(directory.files().empty());
  // The three files are missing from the listing by name but still counted as held, since the open
  // buffers keep them alive.
  ASSERT_EQ(directory.heldFiles().size(), 3u);
  for (const std::string& held : directory.heldFiles()) EXPECT_EQ(held.rfind("cv-buffer-", 0), 0u) << held;
  Ref<model::ReadWriteRandomAccessBytes>& buffer = buffers[0];
  buffer->write(std::vector<std::uint8_t>(3 << 20, 7));
  // Gives back the first of the three MiB written. The length stays, and the freed range reads as
  // zeros.
  EXPECT_TRUE(fileBased(buffer).freePages(0, 1 << 20));
  auto window = ByteBuffer::allocate(2);
  // Two bytes from offset 1048575 straddle the edge of the freed range: the first lies inside it,
  // the second is the first byte kept.
  EXPECT_EQ(buffer->read(*window, (1 << 20) - 1), 2);
  EXPECT_EQ(window->data()[0], 0);  // freed: a hole
  EXPECT_EQ(window->data()[1], 7);
  for (auto& each : buffers) {
    // Close alone doesn't delete a file; the mark has to be set before it.
    fileBased(each).markDeleteFileOnClose();
    each->close();
  }
  FileHelper::shutdownDeleter();
  EXPECT_TRUE(directory.heldFiles().empty());
  EXPECT_TRUE(directory.files().empty());
}

TEST_F(RandomAccessBytesTest, ReadsWritesAndSeeks) {
  auto buffer = newBuffer();
  buffer->write(bytesOf("hello"));
  // 0x121 is cut to 0x21, which is '!', and makes the sixth byte.
  buffer->write(0x121);  // the low 8 bits
  EXPECT_EQ(buffer->getLength(), 6);
  // Seeking past the end is allowed and the next write extends the file: one byte at offset 10
  // gives a length of 11, with a gap at 6 to 9.
  buffer->seek(10);
  buffer->write(bytesOf("!"));
  EXPECT_EQ(buffer->getLength(), 11);

  auto window = ByteBuffer::allocate(4);
  buffer->seek(1);
  EXPECT_EQ(buffer->read(*window), 4);
  EXPECT_EQ(std::string(window->data(), window->data() + 4), "ello");
  // A full window gives 0, not -1, so a caller must clear it or it can take no progress for an
  // empty read.
  EXPECT_EQ(buffer->read(*window), 0);  // no free space
  window->clear();
  EXPECT_EQ(buffer->read(*window, 0), 4);  // positional: the cursor stays after "ello"
  window->clear();
  // The cursor was left at 5 by the read of "ello", so this one begins with the '!' there and runs
  // on into the gap. Had the positional read moved it, the first byte would differ.
  EXPECT_EQ(buffer->read(*window), 4);
  EXPECT_EQ(window->data()[0], 0x21);
  window->clear();
  buffer->seek(11);
  EXPECT_EQ(buffer->read(*window), -1);
  EXPECT_THROW(buffer->seek(-1), IOException);
  buffer->close();
  EXPECT_THROW(buffer->getLength(), IOException);
}

TEST_F(RandomAccessBytesTest, CloseDeletesOnlyWhenAsked) {
  auto unmarked = namedBuffer();
  const fs::path kept = fileBased(unmarked).file();
  unmarked->close();
  // A second close must do nothing, since several owners may close the same buffer.
  unmarked->close();
  EXPECT_TRUE(fs::exists(kept));

  auto marked = namedBuffer();
  const fs::path released = fileBased(marked).file();
  fileBased(marked).markDeleteFileOnClose();
  // The explicit argument wins over the mark: the file stays although deletion on close was asked
  // for.
  fileBased(marked).closeAndDeleteFile(false);
  EXPECT_TRUE(fs::exists(released));

  auto deleted = namedBuffer();
  const fs::path gone = fileBased(deleted).file();
  fileBased(deleted).markDeleteFileOnClose();
  deleted->close();
  // The close has only queued the deletion; the shutdown waits until it is carried out.
  FileHelper::shutdownDeleter();
  EXPECT_FALSE(fs::exists(gone));
}

TEST_F(RandomAccessBytesTest, QueuedDeletionsAreCarriedOutAtShutdown) {
  std::vector<fs::path> files;
  // Forty files are more than the ten deleter threads allowed, so some deletions must share a
  // thread.
  for (int i = 0; i < 40; ++i) {
    auto buffer = namedBuffer();
    buffer->write(bytesOf("x"));
    files.push_back(fileBased(buffer).file());
    fileBased(buffer).markDeleteFileOnClose();
    buffer->close();
  }
  EXPECT_LE(FileHelper::deleterThreadCount(), 10u);
  FileHelper::shutdownDeleter();
  EXPECT_EQ(FileHelper::deleterThreadCount(), 0u);
  EXPECT_TRUE(directory.files().empty());
  // The deleter starts again after a shutdown.
  auto later = namedBuffer();
  const fs::path file = fileBased(later).file();
  // With queued deletion, true means that the request was taken. It is made while the buffer is
  // still open, which doesn't hold the deletion up.
  EXPECT_TRUE(workingDirectory->releaseBufferFile(file, true));
  FileHelper::shutdownDeleter();
  EXPECT_FALSE(fs::exists(file));
  later->close();
}

TEST_F(RandomAccessBytesTest, SynchronousDeletion) {
  DefaultWorkingDirectoryService sync(true);
  const fs::path file = directory.path() / "sync.tmp";
  std::ofstream(file) << "x";
  // Here the result tells whether the file was really deleted, so asking again for the same path
  // gives false.
  EXPECT_TRUE(sync.releaseBufferFile(file, true));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(sync.releaseBufferFile(file, false));  // no longer there
  // The queued service can't know the outcome yet and answers true even for a missing file. That
  // difference lets the check on the context below tell which kind the setting chose.
  EXPECT_TRUE(workingDirectory->releaseBufferFile(file, true));

  testing::TestContext context({{"com.ostrandel.cv.workingdirectory.delete_sync", "true"}});
  EXPECT_FALSE(context.manager->workingDirectoryService()->releaseBufferFile(file, true));
}

TEST_F(RandomAccessBytesTest, FailedSynchronousDeletionIsLogged) {
  testing::CapturedLog log;
  auto buffer = namedBuffer(makeRef<DefaultWorkingDirectoryService>(true));
  const fs::path file = fileBased(buffer).file();
  // Taking the file away first makes the deletion on close fail. The failure is logged and close
  // doesn't throw.
  fs::remove(file);
  fileBased(buffer).markDeleteFileOnClose();
  buffer->close();
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Unable to delete tmp file: " + file.string() + "."});
}

TEST_F(RandomAccessBytesTest, DroppedOpenBufferIsClosedWithAWarning) {
  testing::CapturedLog log;
  RandomAccessBytesManager manager;
  fs::path file;
  {
    // The buffer leaves this scope without a close, which is what sets off the managed wrapper's
    // clean-up and its warning.
    auto managed = ManagedFileSystemService(fileSystem, Ref<RandomAccessBytesManager>(makeRef<RandomAccessBytesManager>()))
                       .newRandomAccessBytes({"output"});
    file = managed->asFileBased()->file();
    managed->asFileBased()->markDeleteFileOnClose();
  }
  EXPECT_FALSE(fs::exists(file));  // deleted synchronously by the clean-up
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "[warning] ReadOnlyRandomAccessBytes(name: `" + file.string() +
                                   "` is being GCed but is still open. It is going to be closed to avoid tmp leaks.");
  {
    auto closed = manager.manage(newBuffer());
    closed->close();
  }
  // The count is still the one from the dropped buffer: a managed buffer that was closed goes
  // without a warning.
  EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(RandomAccessBytesTest, ReadOnlyBufferOverAnExistingFile) {
  const fs::path file = directory.path() / "input.txt";
  std::ofstream(file) << "abc";
  auto buffer = FileBasedReadOnlyRandomAccessBytes::apply(file, workingDirectory);
  EXPECT_EQ(buffer->getLength(), 3);
  EXPECT_EQ(buffer->getName(), file.string());
  buffer->close();
  // A file that was there before the buffer is left in place by a plain close.
  EXPECT_TRUE(fs::exists(file));
  EXPECT_THROW(FileBasedReadOnlyRandomAccessBytes::apply(directory.path() / "missing", workingDirectory), IOException);
}

// The stream doesn't own the buffer: its close stops further writes through the stream, and the
// buffer must be closed by itself.
TEST_F(RandomAccessBytesTest, ClosedOutputStreamRefusesWritesAndLeavesTheBufferOpen) {
  auto buffer = newBuffer();
  auto out = makeRef<RandomAccessBytesOutputStream>(buffer);
  out->write(bytesOf("ab"));
  out->close();
  try {
    out->write('c');
    FAIL();
  } catch (const IOException& e) {
    EXPECT_STREQ(e.what(), "Stream closed");
  }
  EXPECT_FALSE(buffer->isClosed());
  EXPECT_EQ(buffer->getLength(), 2);
  buffer->close();
}

TEST_F(RandomAccessBytesTest, WorkingDirectories) {
  fs::path supplied = directory.path() / "work";
  fs::create_directory(supplied);
  int calls = 0;
  // The supplier answers differently from its second call on, so a service that asked again would
  // leave the supplied directory. The directory is asked for once and kept.
  CustomWorkingDirectoryService custom([&] { return ++calls == 1 ? supplied : fs::path("/nowhere"); }, false);
  const fs::path file = custom.newBufferFile("output");
  EXPECT_EQ(file.parent_path(), supplied);
  EXPECT_EQ(file.filename().string().rfind("cv-buffer-output-", 0), 0u);
  custom.newBufferFile("output");
  EXPECT_EQ(calls, 1);

  // The supplier isn't run until a buffer file is needed, so the plain file may be written after
  // the service is made.
  CustomWorkingDirectoryService notADirectory([&] { return directory.path() / "plain"; }, false);
  std::ofstream(directory.path() / "plain") << "x";
  try {
    notADirectory.newBufferFile("output");
    FAIL();
  } catch (const IOException& e) {
    EXPECT_EQ(std::string(e.what()), "The working directory \"" + (directory.path() / "plain").string() +
                                         "\" does not exist or is not a directory: create it");
  }

  // The temporary directory names the setting that gave it.
  for (const char* name : {"missing", "plain"}) {
    const std::string given = (directory.path() / name).string();
    // Set for one round of the loop; the next round puts its own path in place.
    testing::ScopedProperty property("host.io.tmpdir", given);
    try {
      FileHelper::createBufferFile("output");
      FAIL();
    } catch (const IOException& e) {
      EXPECT_EQ(std::string(e.what()), "The working directory \"" + given +
                                           "\" given by the system property host.io.tmpdir does not exist or is not a "
                                           "directory: set host.io.tmpdir to an existing directory");
    }
  }
}

// A buffer without a file, for the buffers that answer no file operations.
class HeldBytes final : public model::ReadWriteRandomAccessBytes {
 public:
  void close() override { closed_ = true; }
  std::int64_t getLength() override { return 0; }
  std::string getName() const override { return "held"; }
  bool isClosed() const override { return closed_; }
  // Reads report the end at once and the writes below drop their bytes, in keeping with a length
  // of 0.
  std::int32_t read(ByteBuffer&) override { return -1; }
  std::int32_t read(ByteBuffer&, std::int64_t) override { return -1; }
  void seek(std::int64_t) override {}
  void write(int) override {}
  void write(ByteBuffer&) override {}
  void write(std::span<const std::uint8_t>) override {}

 private:
  bool closed_ = false;
};

// The file-based queries answer as the cross casts to the file-based classes do, through the
// managed wrappers too.
TEST_F(RandomAccessBytesTest, FileBasedQueriesAnswerAsTheClassesDo) {
  const fs::path existing = directory.path() / "existing.txt";
  std::ofstream(existing) << "abc";
  RandomAccessBytesManager manager;
  const Ref<model::ReadWriteRandomAccessBytes> held = makeRef<HeldBytes>();
  // The order matters, as the checks below go by index: a file buffer, a managed file buffer, the
  // buffer without a file, and a managed wrapper over that one.
  const Ref<model::ReadWriteRandomAccessBytes> writable[] = {
      newBuffer(),
      ManagedFileSystemService(fileSystem, Ref<RandomAccessBytesManager>(makeRef<RandomAccessBytesManager>()))
          .newRandomAccessBytes({"output"}),
      held,
      manager.manage(held),
  };
  const Ref<model::ReadOnlyRandomAccessBytes> readable[] = {
      FileBasedReadOnlyRandomAccessBytes::apply(existing, workingDirectory),
      FileBasedReadOnlyRandomAccessBytes::createAndManage(existing, workingDirectory, manager),
      makeRef<ManagedReadOnlyRandomAccessBytes>(held),
  };
  for (const auto& buffer : writable) {
    SCOPED_TRACE(buffer->getName());
    EXPECT_EQ(buffer->asFileBased(), dynamic_cast<FileBasedRandomAccessBytes*>(buffer.get()));
    EXPECT_EQ(buffer->asFileBasedReadWrite(), dynamic_cast<FileBasedReadWriteRandomAccessBytes*>(buffer.get()));
  }
  for (const auto& buffer : readable) {
    SCOPED_TRACE(buffer->getName());
    EXPECT_EQ(buffer->asFileBased(), dynamic_cast<FileBasedRandomAccessBytes*>(buffer.get()));
  }
  // The comparisons above would also hold if both sides were null, so these checks pin down which
  // buffers must answer and that a wrapper over a fileless one must not.
  EXPECT_NE(writable[0]->asFileBased(), nullptr);
  EXPECT_NE(writable[1]->asFileBasedReadWrite(), nullptr);
  EXPECT_NE(readable[1]->asFileBased(), nullptr);
  EXPECT_EQ(writable[3]->asFileBased(), nullptr);
  for (const auto& buffer : writable) {
    // These files were not marked for deletion, so the deletion is asked for in the call. The
    // buffer without a file is closed more than once here, through itself and its wrappers, which
    // its flag allows.
    if (auto* file = buffer->asFileBased()) file->closeAndDeleteFile(true);
    else buffer->close();
  }
  for (const auto& buffer : readable) buffer->close();
}

}  // namespace
}  // namespace corvane::core
