#include "core/io/ManagedRandomAccessBytes.h"

#include "core/Logger.h"

namespace corvane::core {

ManagedReadOnlyRandomAccessBytes::~ManagedReadOnlyRandomAccessBytes() {
  try {
    if (wrapped_->isClosed()) return;
    Logger::get("org.pelko.corv.v2.core.io.RandomAccessBytesManager$")
        .warning("[warning] ReadOnlyRandomAccessBytes(name: `" + wrapped_->getName() +
                 "` is being GCed but is still open. It is going to be closed to avoid tmp leaks.");
    if (auto* fileBased = dynamic_cast<FileBasedReadOnlyRandomAccessBytes*>(wrapped_.get())) fileBased->closeSync();
    else wrapped_->close();
  } catch (...) {
    // Errors of the clean-up are swallowed.
  }
}

Ref<ManagedFileBasedReadOnlyRandomAccessBytes> RandomAccessBytesManager::manage(Ref<FileBasedReadOnlyRandomAccessBytes> buffer) {
  return makeRef<ManagedFileBasedReadOnlyRandomAccessBytes>(std::move(buffer));
}

Ref<model::ReadWriteRandomAccessBytes> RandomAccessBytesManager::manage(Ref<model::ReadWriteRandomAccessBytes> buffer) {
  if (auto fileBased = Ref<FileBasedReadWriteRandomAccessBytes>(dynamic_cast<FileBasedReadWriteRandomAccessBytes*>(buffer.get()))) {
    return makeRef<ManagedFileBasedReadWriteRandomAccessBytes>(std::move(fileBased));
  }
  return makeRef<ManagedReadWriteRandomAccessBytes>(std::move(buffer));
}

}  // namespace corvane::core
