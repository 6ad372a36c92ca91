#include "model/service/MemorySettings.h"

#include "core/SystemProperties.h"

namespace corvane::model {

MemorySettings::MemorySettings(const Ref<RuntimeSettings>& view)
    : maxMemoryAllocation_(1572864, "max_memory_allocation",
                           "The largest content kept in memory before it moves to a temporary file, and the size of "
                           "one slot of the memory pool.",
                           view),
      bufferSize_(8192, "buffersize", "The size of the in-memory input and output buffers.", view),
      memoryPoolSize_(60, "memory_pool_size", "The number of slots of the memory pool.", view),
      indexSize_(1572864, "indexsize", "The largest in-memory page of the index arrays.", view),
      directBufferDisable_(false, "directbuffer.disable", "", view),
      heapMemoryPoolSize_(0, "heap_memory_pool_size", "", view),
      heapMemoryGrowthFactor_(1, "heap_memory_growth_factor", "", view),
      heapMemoryBaseBufferSize_(1, "heap_memory_base_buffer_size", "", view) {}

std::int32_t MemorySettings::maxMemoryAllocation() const {
  return maxMemoryAllocationValue_.get(lock_, [this] { return maxMemoryAllocation_.getValue(core::IntSettingConverter::instance); });
}
std::int32_t MemorySettings::bufferSize() const {
  return bufferSizeValue_.get(lock_, [this] { return bufferSize_.getValue(core::IntSettingConverter::instance); });
}
std::int32_t MemorySettings::memoryPoolSize() const {
  return memoryPoolSizeValue_.get(lock_, [this] { return memoryPoolSize_.getValue(core::IntSettingConverter::instance); });
}
std::int32_t MemorySettings::indexSize() const {
  return indexSizeValue_.get(lock_, [this] { return indexSize_.getValue(core::IntSettingConverter::instance); });
}

std::vector<const core::SettingDeclaration*> MemorySettings::settings() const {
  return {&maxMemoryAllocation_, &bufferSize_,         &memoryPoolSize_,         &indexSize_,
          &directBufferDisable_, &heapMemoryPoolSize_, &heapMemoryGrowthFactor_, &heapMemoryBaseBufferSize_};
}

WorkingDirectorySettings::WorkingDirectorySettings(const Ref<RuntimeSettings>& view)
    : maxOutputBufferSize_(-1, "max_output_buffer_size", "Specifies the maximum size of a file written in bytes", view),
      base_(core::SystemProperties::get("host.io.tmpdir"), "base", "", view),
      deleteSync_(false, "delete_sync", "Deletes temporary files synchronously instead of in the background.", view),
      tracking_(false, "tracking", "", view) {}

std::int64_t WorkingDirectorySettings::maxOutputBufferSize() const {
  return maxOutputBufferSizeValue_.get(lock_, [this] { return maxOutputBufferSize_.getValue(core::LongSettingConverter::instance); });
}
bool WorkingDirectorySettings::deleteSyncMode() const {
  return deleteSyncModeValue_.get(lock_, [this] { return deleteSync_.getValue(core::BooleanSettingConverter::instance); });
}

std::vector<const core::SettingDeclaration*> WorkingDirectorySettings::settings() const {
  return {&maxOutputBufferSize_, &base_, &deleteSync_, &tracking_};
}

TelemetrySettings::TelemetrySettings(const Ref<RuntimeSettings>& view)
    : sync_(false, "sync", "", view),
      enabled_(false, "enabled", "Turns telemetry on.", view),
      memory_(false, "memory", "Collects memory-use statistics of the memory pool.", view),
      bufferSize_(1048576, "bufferSize", "", view) {}

bool TelemetrySettings::enabled() const {
  return enabledValue_.get(lock_, [this] { return enabled_.getValue(core::BooleanSettingConverter::instance); });
}
bool TelemetrySettings::memory() const {
  return memoryValue_.get(lock_, [this] { return memory_.getValue(core::BooleanSettingConverter::instance); });
}

std::vector<const core::SettingDeclaration*> TelemetrySettings::settings() const {
  return {&sync_, &enabled_, &memory_, &bufferSize_};
}

}  // namespace corvane::model
