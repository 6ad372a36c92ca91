#include "core/io/ManagedRandomAccessBytes.h"

#include "core/Logger.h"

namespace corvane::core {

namespace detail {

template <class Interface>
void ManagedBuffer<Interface>::cleanUp(model::ReadOnlyRandomAccessBytes& buffer) noexcept {
  try {
    if (buffer.isClosed()) return;
    Logger::get("org.pelko.corv.v2.core.io.RandomAccessBytesManager$")
        .warning("[warning] ReadOnlyRandomAccessBytes(name: `" + buffer.getName() +
                 "` is being GCed but is still open. It is going to be closed to avoid tmp leaks.");
    if (auto* fileBased = buffer.asFileBased()) fileBased->closeSync();
    else buffer.close();
  } catch (...) {
    // Errors of the clean-up are swallowed.
  }
}

template class ManagedBuffer<model::ReadOnlyRandomAccessBytes>;
template class ManagedBuffer<model::ReadWriteRandomAccessBytes>;
template class ManagedBuffer<FileBasedReadOnlyRandomAccessBytes>;
template class ManagedBuffer<FileBasedReadWriteRandomAccessBytes>;

}  // namespace detail

Ref<ManagedFileBasedReadOnlyRandomAccessBytes> RandomAccessBytesManager::manage(Ref<FileBasedReadOnlyRandomAccessBytes> buffer) {
  return makeRef<ManagedFileBasedReadOnlyRandomAccessBytes>(std::move(buffer));
}

Ref<model::ReadWriteRandomAccessBytes> RandomAccessBytesManager::manage(Ref<model::ReadWriteRandomAccessBytes> buffer) {
  if (auto fileBased = Ref<FileBasedReadWriteRandomAccessBytes>(buffer->asFileBasedReadWrite())) {
    return makeRef<ManagedFileBasedReadWriteRandomAccessBytes>(std::move(fileBased));
  }
  return makeRef<ManagedReadWriteRandomAccessBytes>(std::move(buffer));
}

}  // namespace corvane::core
