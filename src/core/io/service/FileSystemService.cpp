#include "core/io/service/FileSystemService.h"

#include "core/exception/IOException.h"

namespace corvane::core {

Ref<model::ReadWriteRandomAccessBytes> DefaultFileSystemService::newRandomAccessBytes(
    const model::RandomAccessBytesConfiguration& configuration) {
  // The name is free when it is chosen, but another process may take it before the file is
  // created: creation is exclusive, and a taken name is replaced by the next one.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto file = workingDirectoryService_->newBufferFile(configuration.name);
    if (auto buffer = FileBasedReadWriteRandomAccessBytes::createUnnamed(file, workingDirectoryService_)) return buffer;
  }
  throw IOException("Unable to create a new buffer file for " + configuration.name + " in " +
                    workingDirectoryService_->workingDirectory().string());
}

}  // namespace corvane::core
