#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/OnceValue.h"
#include "core/Ref.h"

namespace corvane::model {
class SettingsService;
}

namespace corvane::core {

// Where buffer files are created and how they are deleted.
class WorkingDirectoryService : public RefCounted {
 public:
  // The path of a file that does not exist yet, in the working directory.
  virtual std::filesystem::path newBufferFile(std::string_view name) = 0;
  // True when the file is deleted or handed to the background deleter, false when a synchronous
  // deletion failed.
  virtual bool releaseBufferFile(const std::filesystem::path& file, bool asyncAllowed) = 0;
  // Takes the descriptor of a buffer file whose name is gone and closes it, in the background where
  // allowed (as a deletion is).
  virtual void releaseUnnamedBufferFile(int descriptor, bool asyncAllowed) = 0;
  virtual std::filesystem::path workingDirectory() = 0;
};

// Buffer files in the system temporary directory.
class DefaultWorkingDirectoryService final : public WorkingDirectoryService {
 public:
  // Synchronous deletion from "com.ostrandel.cv.workingdirectory.delete_sync".
  static Ref<DefaultWorkingDirectoryService> apply(const model::SettingsService& settings);
  explicit DefaultWorkingDirectoryService(bool syncDelete) : syncDelete_(syncDelete) {}

  std::filesystem::path newBufferFile(std::string_view name) override;
  bool releaseBufferFile(const std::filesystem::path& file, bool asyncAllowed) override;
  void releaseUnnamedBufferFile(int descriptor, bool asyncAllowed) override;
  std::filesystem::path workingDirectory() override;

 private:
  bool syncDelete_;
};

// Buffer files in a directory resolved once, on first use, from a supplier.
class CustomWorkingDirectoryService final : public WorkingDirectoryService {
 public:
  using Supplier = std::function<std::filesystem::path()>;
  static Ref<CustomWorkingDirectoryService> apply(Supplier supplier, const model::SettingsService& settings);
  CustomWorkingDirectoryService(Supplier supplier, bool syncDelete)
      : supplier_(std::move(supplier)), syncDelete_(syncDelete) {}

  std::filesystem::path newBufferFile(std::string_view name) override;
  bool releaseBufferFile(const std::filesystem::path& file, bool asyncAllowed) override;
  void releaseUnnamedBufferFile(int descriptor, bool asyncAllowed) override;
  // Checks on every call that the resolved directory is a directory.
  std::filesystem::path workingDirectory() override;
  // "cv-buffer-<name>-<n>.tmp" with the next number of the counter all custom services share.
  static std::string createFileName(std::string_view name);

 private:
  Supplier supplier_;
  OnceValue<std::filesystem::path> theWD_;
  bool syncDelete_;
};

}  // namespace corvane::core
