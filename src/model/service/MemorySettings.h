#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "core/versioning/Setting.h"
#include "model/service/SettingsGroup.h"

namespace corvane::model {

class EvaluationContext;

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

  // 8 GiB: far past what a run reads whole, well short of filling a disk with an endless stream.
  static constexpr std::int64_t kDefaultMaxInputBufferSize = std::int64_t{8} << 30;

  // Negative (the default, -1): written files have no size limit.
  std::int64_t maxOutputBufferSize() const;
  // The most bytes an input read once (a stream) may spill to its temporary file; negative: no bound.
  std::int64_t maxInputBufferSize() const;
  bool deleteSyncMode() const;
  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  core::SystemSetting<std::int64_t> maxOutputBufferSize_;
  core::SystemSetting<std::int64_t> maxInputBufferSize_;
  core::SystemSetting<std::optional<std::string>> base_;
  core::SystemSetting<bool> deleteSync_;
  core::SystemSetting<bool> tracking_;
  mutable std::mutex lock_;
  mutable core::OnceValue<std::int64_t> maxOutputBufferSizeValue_, maxInputBufferSizeValue_;
  mutable core::OnceValue<bool> deleteSyncModeValue_;
};

// Reproduction files of a failing execution (view "com.ostrandel.cv").
class DumperSettings final : public CVSettings {
 public:
  explicit DumperSettings(const Ref<RuntimeSettings>& view);

  bool enabled() const;
  bool fillStackTrace() const;
  // "com.ostrandel.cv.dump_folder", else the absolute path of the context's working directory;
  // resolved on every call.
  std::string workingDirectory(EvaluationContext& context) const;
  // The dump folder is listed with the default of a fresh default context.
  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  Ref<RuntimeSettings> view_;
  core::SystemSetting<bool> enabled_;
  core::SystemSetting<bool> fillStackTrace_;
  mutable std::mutex lock_;
  mutable core::OnceValue<bool> enabledValue_, fillStackTraceValue_;
  mutable core::OnceValue<std::unique_ptr<core::SystemSetting<std::string>>> listedDumpFolder_;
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

// The worker threads of the task scheduler (view "com.ostrandel.cv.scheduler").
class SchedulerSettings final : public CVSettings {
 public:
  explicit SchedulerSettings(const Ref<RuntimeSettings>& view);
  std::int32_t poolSize() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&size_}; }

 private:
  core::SystemSetting<std::int32_t> size_;
  mutable std::mutex lock_;
  mutable core::OnceValue<std::int32_t> poolSizeValue_;
};

// Whether the watchdog stops executions that outlast their time (view "com.ostrandel.cv.cpulimit").
class CpuLimitSettings final : public CVSettings {
 public:
  explicit CpuLimitSettings(const Ref<RuntimeSettings>& view);
  bool watchdog() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&watchdog_}; }

 private:
  core::SystemSetting<bool> watchdog_;
  mutable std::mutex lock_;
  mutable core::OnceValue<bool> watchdogValue_;
};

// The debounce interval of repeated log messages (view "com.ostrandel.cv"); declared and listed
// only: the debounce logger reads the same property itself.
class LoggingSettings final : public CVSettings {
 public:
  explicit LoggingSettings(const Ref<RuntimeSettings>& view);
  std::vector<const core::SettingDeclaration*> settings() const override { return {&debounceDuration_}; }

 private:
  core::SystemSetting<std::int64_t> debounceDuration_;
};

}  // namespace corvane::model
