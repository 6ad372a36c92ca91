#pragma once

#include "core/io/ManagedRandomAccessBytes.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/service/RandomAccessBytes.h"

namespace corvane::core {

// Buffers are new temporary files of the working directory, each created exclusively (mode 0600)
// and its name removed at once, so that no file outlives its buffer, even when the process is killed.
class DefaultFileSystemService final : public model::FileSystemService {
 public:
  explicit DefaultFileSystemService(Ref<WorkingDirectoryService> workingDirectoryService)
      : workingDirectoryService_(std::move(workingDirectoryService)) {}

  Ref<model::ReadWriteRandomAccessBytes> newRandomAccessBytes(const model::RandomAccessBytesConfiguration& configuration) override;
  const Ref<WorkingDirectoryService>& workingDirectoryService() const noexcept { return workingDirectoryService_; }

 private:
  Ref<WorkingDirectoryService> workingDirectoryService_;
};

// Hands out the buffers of another file-system service through the manager's wrappers.
class ManagedFileSystemService final : public model::FileSystemService {
 public:
  ManagedFileSystemService(Ref<model::FileSystemService> delegate, Ref<RandomAccessBytesManager> manager)
      : delegate_(std::move(delegate)), manager_(std::move(manager)) {}

  Ref<model::ReadWriteRandomAccessBytes> newRandomAccessBytes(const model::RandomAccessBytesConfiguration& configuration) override {
    return manager_->manage(delegate_->newRandomAccessBytes(configuration));
  }
  const Ref<model::FileSystemService>& delegate() const noexcept { return delegate_; }

 private:
  Ref<model::FileSystemService> delegate_;
  Ref<RandomAccessBytesManager> manager_;
};

}  // namespace corvane::core
