/*
 * Names buffer files and passes their release on to FileHelper, together with the delete mode read
 * from the settings at creation. The default service leaves naming and directory to FileHelper,
 * while the custom one takes its directory from a supplier and numbers the names itself.
 */
#include "core/io/service/WorkingDirectoryService.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include "core/exception/IOException.h"
#include "core/io/FileHelper.h"
#include "model/service/SettingsService.h"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

// Shared by all custom services of the process, so two of them on one directory do not draw the
// same number.
std::atomic<std::int64_t> customFileCounter{1};

}  // namespace

Ref<DefaultWorkingDirectoryService> DefaultWorkingDirectoryService::apply(const model::SettingsService& settings) {
  return makeRef<DefaultWorkingDirectoryService>(settings.workingDirectorySettings().deleteSyncMode());
}

fs::path DefaultWorkingDirectoryService::newBufferFile(std::string_view name) { return FileHelper::createBufferFile(name); }

bool DefaultWorkingDirectoryService::releaseBufferFile(const fs::path& file, bool asyncAllowed) {
  return FileHelper::releaseBufferFile(file, asyncAllowed, syncDelete_);
}

void DefaultWorkingDirectoryService::releaseUnnamedBufferFile(int descriptor, bool asyncAllowed) {
  FileHelper::releaseUnnamedBufferFile(descriptor, asyncAllowed, syncDelete_);
}

fs::path DefaultWorkingDirectoryService::workingDirectory() { return FileHelper::tmpDir(); }

Ref<CustomWorkingDirectoryService> CustomWorkingDirectoryService::apply(Supplier supplier,
                                                                        const model::SettingsService& settings) {
  return makeRef<CustomWorkingDirectoryService>(std::move(supplier), settings.workingDirectorySettings().deleteSyncMode());
}

fs::path CustomWorkingDirectoryService::workingDirectory() {
  const fs::path& directory = theWD_.get([this] { return supplier_(); });
  // With an error code, a missing or unreadable path gives false instead of a filesystem
  // exception, so it ends in the IOException too. The check runs at each call and notices a
  // directory removed later.
  std::error_code error;
  if (!fs::is_directory(directory, error)) throw IOException(FileHelper::notADirectory(directory));
  return directory;
}

std::string CustomWorkingDirectoryService::createFileName(std::string_view name) {
  // The name "output" with the counter at 7 gives "cv-buffer-output-7.tmp".
  return "cv-buffer-" + std::string(name) + "-" + std::to_string(customFileCounter.fetch_add(1)) + ".tmp";
}

fs::path CustomWorkingDirectoryService::newBufferFile(std::string_view name) {
  fs::path path = workingDirectory() / createFileName(name);
  // Leftover files of other runs may hold a name, so numbers are drawn until one is free. The file
  // is not created here, so the name can still be taken before the caller creates it.
  std::error_code error;
  while (fs::exists(path, error)) path = workingDirectory() / createFileName(name);
  return path;
}

bool CustomWorkingDirectoryService::releaseBufferFile(const fs::path& file, bool asyncAllowed) {
  return FileHelper::releaseBufferFile(file, asyncAllowed, syncDelete_);
}

void CustomWorkingDirectoryService::releaseUnnamedBufferFile(int descriptor, bool asyncAllowed) {
  FileHelper::releaseUnnamedBufferFile(descriptor, asyncAllowed, syncDelete_);
}

}  // namespace corvane::core
