#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::core {

// The process-wide parts of the buffer files: the temporary directory, the file counter and the
// background deleter. The deleter is a pool of up to 10 threads started by the first asynchronous
// deletion; shutdownDeleter carries out what is queued and stops it, and it runs at process exit
// (or library unload) too, so that no queued deletion is lost. It also closes the descriptors of
// files whose names are gone, which frees their blocks (a large file's take a while).
class FileHelper {
 public:
  // The system property "host.io.tmpdir", else the environment variable TMPDIR, else /tmp; not
  // checked for existence.
  static std::filesystem::path tmpDir();
  // What is wrong with a working directory that is not an existing directory, and how to mend it:
  // naming the setting that gave it when it is tmpDir's.
  static std::string notADirectory(const std::filesystem::path& directory);
  // A path for a new file "<prefix><n>.tmp" in tmpDir that does not exist yet; does not create it.
  // Throws IOException (notADirectory) when the directory is not an existing directory.
  static std::filesystem::path createTempFile(std::string_view prefix);
  // createTempFile of "cv-buffer-<name>-".
  static std::filesystem::path createBufferFile(std::string_view name);

  // Hands the file to the background deleter and returns at once; while the deleter is shutting
  // down the file is deleted at once instead.
  static void deleteAsync(std::filesystem::path file);
  // Hands the descriptor of a file whose name is gone to the deleter, which closes it.
  static void closeAsync(int descriptor);
  // Deletes every queued file, then stops and joins the deleter threads. The deleter starts again
  // on the next asynchronous deletion. Safe to call at any time, also when nothing was started.
  static void shutdownDeleter();
  static std::size_t deleterThreadCount();

  // Deletes now: true when the file was deleted, false when it did not exist or could not be.
  static bool deleteNow(const std::filesystem::path& file) noexcept;
  // releaseBufferFile of the working-directory services.
  static bool releaseBufferFile(const std::filesystem::path& file, bool asyncAllowed, bool syncDelete);
  // releaseUnnamedBufferFile of the working-directory services: the descriptor closed in the
  // background when allowed and not synchronous, else now.
  static void releaseUnnamedBufferFile(int descriptor, bool asyncAllowed, bool syncDelete);
};

}  // namespace corvane::core
