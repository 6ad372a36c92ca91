#include "core/io/FileHelper.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/SystemProperties.h"
#include "core/exception/IOException.h"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDeleterThreads = 10;

Logger& fileHelperLogger() { return Logger::get("org.pelko.corv.v2.core.io.FileHelper$"); }

std::atomic<std::int64_t> fileCounter{1};

void deleteTask(const fs::path& file) {
  std::error_code error;
  if (!fs::exists(file, error)) return;
  if (fs::remove(file, error)) return;
  if (fs::exists(file, error)) {
    fileHelperLogger().warning("Unable to async delete " + fs::absolute(file, error).string() +
                               ", it may be locked someone else.");
  }
}

// What the deleter gives back: a file by its name, or the descriptor of a file whose name is gone
// (its last close frees it).
struct Release {
  fs::path file;
  int descriptor = -1;
};

void releaseTask(const Release& release) {
  if (release.descriptor >= 0) ::close(release.descriptor);
  else deleteTask(release.file);
}

// Up to kDeleterThreads threads over one first-in first-out queue. While fewer threads exist,
// each submission starts a new one; then tasks wait for a free thread.
class DeleterPool {
 public:
  void submit(Release release) {
    std::unique_lock guard(lock_);
    if (stopping_) {
      guard.unlock();
      releaseTask(release);
      return;
    }
    if (!exitHookInstalled_) {
      exitHookInstalled_ = true;
      std::atexit([] { FileHelper::shutdownDeleter(); });
    }
    if (threads_.size() < kDeleterThreads) {
      const std::int64_t number = nameCounter_--;
      try {
        threads_.emplace_back([this, number, first = release] { run(number, first); });
        return;
      } catch (const std::system_error&) {
        // No thread to be had (an address space that is short of a stack): the threads there take
        // it, else it is done here, so that no descriptor or file is left.
        if (threads_.empty()) {
          guard.unlock();
          releaseTask(release);
          return;
        }
      }
    }
    queue_.push_back(std::move(release));
    wake_.notify_one();
  }

  void shutdown() {
    std::vector<std::thread> threads;
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
      threads.swap(threads_);
      wake_.notify_all();
    }
    for (auto& t : threads) {
      if (t.get_id() == std::this_thread::get_id()) t.detach();
      else t.join();
    }
    std::lock_guard guard(lock_);
    // Threads leave only once the queue is empty; anything queued by a late submitter is done here.
    while (!queue_.empty()) {
      releaseTask(queue_.front());
      queue_.pop_front();
    }
    stopping_ = false;
  }

  std::size_t threadCount() {
    std::lock_guard guard(lock_);
    return threads_.size();
  }

 private:
  void run(std::int64_t number, const Release& first) {
    const std::string name = "CorvFileDel_" + std::to_string(number);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    releaseTask(first);
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and nothing left
      Release release = std::move(queue_.front());
      queue_.pop_front();
      guard.unlock();
      releaseTask(release);
      guard.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Release> queue_;
  std::vector<std::thread> threads_;
  std::int64_t nameCounter_ = 1;
  bool stopping_ = false;
  bool exitHookInstalled_ = false;
};

DeleterPool& deleterPool() {
  // Never destroyed: the exit hook and late callers may still reach it.
  static DeleterPool* pool = new DeleterPool();
  return *pool;
}

// The temporary directory, the setting that named it and how a message names that (null for the
// default).
struct TemporaryDirectory {
  fs::path path;
  const char* setting;
  const char* origin;
};

TemporaryDirectory temporaryDirectory() {
  if (auto property = SystemProperties::get("host.io.tmpdir"); property && !property->empty()) {
    return {fs::path(*property), "host.io.tmpdir", "the system property host.io.tmpdir"};
  }
  if (const char* env = std::getenv("TMPDIR"); env && *env) return {fs::path(env), "TMPDIR", "TMPDIR"};
  return {fs::path("/tmp"), nullptr, nullptr};
}

}  // namespace

fs::path FileHelper::tmpDir() { return temporaryDirectory().path; }

std::string FileHelper::notADirectory(const fs::path& directory) {
  std::error_code error;
  std::string message = "The working directory \"" + fs::absolute(directory, error).string() + "\" ";
  const TemporaryDirectory chosen = temporaryDirectory();
  if (chosen.path != directory) return message + "does not exist or is not a directory: create it";
  if (!chosen.setting) return message + "does not exist or is not a directory: create it, or set TMPDIR to an existing directory";
  return message + "given by " + chosen.origin + " does not exist or is not a directory: set " + chosen.setting +
         " to an existing directory";
}

fs::path FileHelper::createTempFile(std::string_view prefix) {
  std::int64_t number = fileCounter.fetch_add(1);
  const fs::path directory = tmpDir();
  std::error_code error;
  if (!fs::is_directory(directory, error)) throw IOException(notADirectory(directory));
  auto pathFor = [&](std::int64_t n) { return directory / (std::string(prefix) + std::to_string(n) + ".tmp"); };
  fs::path path = pathFor(number);
  while (fs::exists(path, error)) path = pathFor(fileCounter.fetch_add(1));
  return path;
}

fs::path FileHelper::createBufferFile(std::string_view name) {
  return createTempFile("cv-buffer-" + std::string(name) + "-");
}

void FileHelper::deleteAsync(fs::path file) { deleterPool().submit(Release{std::move(file)}); }

void FileHelper::closeAsync(int descriptor) { deleterPool().submit(Release{{}, descriptor}); }

void FileHelper::shutdownDeleter() { deleterPool().shutdown(); }

std::size_t FileHelper::deleterThreadCount() { return deleterPool().threadCount(); }

bool FileHelper::deleteNow(const fs::path& file) noexcept {
  std::error_code error;
  return fs::remove(file, error);
}

bool FileHelper::releaseBufferFile(const fs::path& file, bool asyncAllowed, bool syncDelete) {
  if (asyncAllowed && !syncDelete) {
    deleteAsync(file);
    return true;
  }
  return deleteNow(file);
}

void FileHelper::releaseUnnamedBufferFile(int descriptor, bool asyncAllowed, bool syncDelete) {
  if (asyncAllowed && !syncDelete) closeAsync(descriptor);
  else ::close(descriptor);
}

}  // namespace corvane::core
