#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "core/versioning/Setting.h"

namespace corvane::model {

// A settings group: its declared members, in declaration order.
class CVSettings {
 public:
  virtual ~CVSettings() = default;
  virtual std::vector<const core::SettingDeclaration*> settings() const = 0;
};

// Buffer and memory-pool sizes (view "com.ostrandel.cv"). Each value is read once, on first use.
class MemorySettings final : public CVSettings {
 public:
  explicit MemorySettings(const Ref<RuntimeSettings>& view);

  std::int32_t maxMemoryAllocation() const;
  std::int32_t bufferSize() const;
  std::int32_t memoryPoolSize() const;
  std::int32_t indexSize() const;
  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  core::SystemSetting<std::int32_t> maxMemoryAllocation_;
  core::SystemSetting<std::int32_t> bufferSize_;
  core::SystemSetting<std::int32_t> memoryPoolSize_;
  core::SystemSetting<std::int32_t> indexSize_;
  core::SystemSetting<bool> directBufferDisable_;
  core::SystemSetting<std::int32_t> heapMemoryPoolSize_;
  core::SystemSetting<std::int32_t> heapMemoryGrowthFactor_;
  core::SystemSetting<std::int32_t> heapMemoryBaseBufferSize_;
  mutable std::mutex lock_;
  mutable core::OnceValue<std::int32_t> maxMemoryAllocationValue_, bufferSizeValue_, memoryPoolSizeValue_, indexSizeValue_;
};

// Temporary files and the size limit of written files (view "com.ostrandel.cv.workingdirectory").
class WorkingDirectorySettings final : public CVSettings {
 public:
  explicit WorkingDirectorySettings(const Ref<RuntimeSettings>& view);

  // Negative (the default, -1): written files have no size limit.
  std::int64_t maxOutputBufferSize() const;
  bool deleteSyncMode() const;
  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  core::SystemSetting<std::int64_t> maxOutputBufferSize_;
  core::SystemSetting<std::optional<std::string>> base_;
  core::SystemSetting<bool> deleteSync_;
  core::SystemSetting<bool> tracking_;
  mutable std::mutex lock_;
  mutable core::OnceValue<std::int64_t> maxOutputBufferSizeValue_;
  mutable core::OnceValue<bool> deleteSyncModeValue_;
};

// Telemetry switches (view "com.ostrandel.cv.telemetry").
class TelemetrySettings final : public CVSettings {
 public:
  explicit TelemetrySettings(const Ref<RuntimeSettings>& view);

  bool enabled() const;
  bool memory() const;
  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  core::SystemSetting<bool> sync_;
  core::SystemSetting<bool> enabled_;
  core::SystemSetting<bool> memory_;
  core::SystemSetting<std::int32_t> bufferSize_;
  mutable std::mutex lock_;
  mutable core::OnceValue<bool> enabledValue_, memoryValue_;
};

}  // namespace corvane::model
