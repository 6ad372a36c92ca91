/*
 * Declares the engine's tunable settings in groups, each with its property name, default, help
 * text and, where needed, a range. A group's constructor binds its settings to a view; the typed
 * getters then read through cachedValue, which keeps each result under the group's lock, while
 * settings() hands out the declarations themselves for listing. The dump folder departs from this
 * pattern, because its default depends on an evaluation context and so cannot be fixed at
 * construction.
 */
#include "model/service/MemorySettings.h"

#include <filesystem>
#include <limits>

#include "core/RuntimeConfigProperties.h"
#include "core/SystemProperties.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"

namespace corvane::model {
namespace {

// The pool's tables take a few bytes a slot when it is made, however few slots a run takes.
constexpr std::int64_t kMaxPoolSlots = std::int64_t{1} << 20;

}  // namespace

// The pool's slot size comes from max_memory_allocation, so raising that setting also enlarges the
// pool: with the defaults, 60 slots of 1572864 bytes make 94371840 bytes, or 90 MiB. The slot
// count may run from 0 to kMaxPoolSlots, which is 1048576.
MemorySettings::MemorySettings(const Ref<RuntimeSettings>& view)
    : maxMemoryAllocation_(1572864, "max_memory_allocation",
                           "The largest content kept in memory before it moves to a temporary file, and the size of "
                           "one slot of the memory pool.",
                           view, kFromZero),
      bufferSize_(8192, "buffersize", "The size of the in-memory input and output buffers.", view,
                  core::RuntimeConfigProperties::kBufferSizeRange),
      memoryPoolSize_(60, "memory_pool_size", "The number of slots of the memory pool.", view, {0, kMaxPoolSlots}),
      indexSize_(1572864, "indexsize", "The largest in-memory page of the index arrays.", view, kFromZero),
      directBufferDisable_(false, "directbuffer.disable", "", view),
      heapMemoryPoolSize_(0, "heap_memory_pool_size", "", view, kFromZero),
      heapMemoryGrowthFactor_(1, "heap_memory_growth_factor", "", view, kFromOne),
      heapMemoryBaseBufferSize_(1, "heap_memory_base_buffer_size", "", view, kFromOne) {}

std::int32_t MemorySettings::maxMemoryAllocation() const {
  // The first call reads the setting and keeps the value, so a property changed later has no
  // effect on this object. The other getters built on cachedValue follow the same rule.
  return cachedValue(maxMemoryAllocationValue_, lock_, maxMemoryAllocation_);
}
std::int32_t MemorySettings::bufferSize() const { return cachedValue(bufferSizeValue_, lock_, bufferSize_); }
std::int32_t MemorySettings::memoryPoolSize() const { return cachedValue(memoryPoolSizeValue_, lock_, memoryPoolSize_); }
std::int32_t MemorySettings::indexSize() const { return cachedValue(indexSizeValue_, lock_, indexSize_); }

std::vector<const core::SettingDeclaration*> MemorySettings::settings() const {
  // The pointers lead to members of this object, so the list must not outlive the group. A newly
  // added setting is listed only if it is entered here as well.
  return {&maxMemoryAllocation_, &bufferSize_,         &memoryPoolSize_,         &indexSize_,
          &directBufferDisable_, &heapMemoryPoolSize_, &heapMemoryGrowthFactor_, &heapMemoryBaseBufferSize_};
}

// Neither size is given a range, because negative values are meaningful here as "no bound". The
// default of base is taken from host.io.tmpdir at construction and may be absent, hence its
// optional type.
WorkingDirectorySettings::WorkingDirectorySettings(const Ref<RuntimeSettings>& view)
    : maxOutputBufferSize_(-1, "max_output_buffer_size", "Specifies the maximum size of a file written in bytes", view),
      maxInputBufferSize_(kDefaultMaxInputBufferSize, "max_input_buffer_size",
                          "The most bytes of an input read from a stream that its temporary file may take (negative: "
                          "no bound); reading past them fails, naming the input.",
                          view),
      base_(core::SystemProperties::get("host.io.tmpdir"), "base", "", view),
      deleteSync_(false, "delete_sync", "Deletes temporary files synchronously instead of in the background.", view),
      tracking_(false, "tracking", "", view) {}

std::int64_t WorkingDirectorySettings::maxOutputBufferSize() const {
  return cachedValue(maxOutputBufferSizeValue_, lock_, maxOutputBufferSize_);
}
std::int64_t WorkingDirectorySettings::maxInputBufferSize() const {
  return cachedValue(maxInputBufferSizeValue_, lock_, maxInputBufferSize_);
}
bool WorkingDirectorySettings::deleteSyncMode() const { return cachedValue(deleteSyncModeValue_, lock_, deleteSync_); }

std::vector<const core::SettingDeclaration*> WorkingDirectorySettings::settings() const {
  return {&maxOutputBufferSize_, &base_, &deleteSync_, &tracking_, &maxInputBufferSize_};
}

namespace {

// Name and help text are shared by workingDirectory, which resolves the folder, and settings,
// which lists it, so both describe the same property.
constexpr const char* kDumpFolder = "dump_folder";
constexpr const char* kDumpFolderHelp = "The folder the dump files of a failing execution are written to.";

// A relative working directory is resolved against the process's current directory: "tmp" under
// /srv/app gives /srv/app/tmp.
std::string workingDirectoryOf(EvaluationContext& context) {
  return std::filesystem::absolute(context.serviceManager().workingDirectoryService()->workingDirectory()).string();
}

}  // namespace

// Keeps the view itself, unlike the other groups, since the dump folder setting is built later,
// when a context can supply its default.
DumperSettings::DumperSettings(const Ref<RuntimeSettings>& view)
    : view_(view),
      enabled_(false, "dump_files", "Dumps the inputs and the script of an execution that fails.", view),
      fillStackTrace_(false, "dumper_fill_stacktrace", "The dumper's own failures carry stack traces.", view) {}

bool DumperSettings::enabled() const { return cachedValue(enabledValue_, lock_, enabled_); }
bool DumperSettings::fillStackTrace() const { return cachedValue(fillStackTraceValue_, lock_, fillStackTrace_); }

std::string DumperSettings::workingDirectory(EvaluationContext& context) const {
  // A temporary setting is built with this context's directory as its default. Caching the result
  // as the other getters do would hand the first context's directory to every later one.
  return core::SystemSetting<std::string>(workingDirectoryOf(context), kDumpFolder, kDumpFolderHelp, view_)
      .getValue(core::StringSettingConverter::instance);
}

std::vector<const core::SettingDeclaration*> DumperSettings::settings() const {
  // The fresh context's services take locks of their own (the default settings service's among
  // them), so the folder is resolved before this group's lock is taken.
  std::string folder;
  // Skips creating a context once the listed setting exists; folder then stays empty, which does
  // no harm because the lambda below is needed only for the first computation. Threads arriving
  // together before that may each create a context.
  if (!listedDumpFolder_.isComputed()) folder = workingDirectoryOf(*EvaluationContext::create());
  const auto& dumpFolder = listedDumpFolder_.get(lock_, [&] {
    // The setting lives on the heap and is owned by listedDumpFolder_, so the raw pointer returned
    // below remains good for as long as this group exists.
    return std::make_unique<core::SystemSetting<std::string>>(std::move(folder), kDumpFolder, kDumpFolderHelp, view_);
  });
  return {&enabled_, &fillStackTrace_, dumpFolder.get()};
}

// The short names rely on the view for their prefix: under com.ostrandel.cv.telemetry, "enabled"
// stands for com.ostrandel.cv.telemetry.enabled.
TelemetrySettings::TelemetrySettings(const Ref<RuntimeSettings>& view)
    : sync_(false, "sync", "", view),
      enabled_(false, "enabled", "Turns telemetry on.", view),
      memory_(false, "memory", "Collects memory-use statistics of the memory pool.", view),
      bufferSize_(1048576, "bufferSize", "", view, kFromZero) {}

bool TelemetrySettings::enabled() const { return cachedValue(enabledValue_, lock_, enabled_); }
bool TelemetrySettings::memory() const { return cachedValue(memoryValue_, lock_, memory_); }

std::vector<const core::SettingDeclaration*> TelemetrySettings::settings() const {
  return {&sync_, &enabled_, &memory_, &bufferSize_};
}

// The range starts at one, since a pool without threads could run no task.
SchedulerSettings::SchedulerSettings(const Ref<RuntimeSettings>& view)
    : size_(100, "size", "The number of threads of the task scheduler.", view, kFromOne) {}

std::int32_t SchedulerSettings::poolSize() const { return cachedValue(poolSizeValue_, lock_, size_); }

// On by default, whereas the dumper and telemetry switches start off.
CpuLimitSettings::CpuLimitSettings(const Ref<RuntimeSettings>& view)
    : watchdog_(true, "watchdog", "Monitors executions and stops those that exceed their time.", view) {}

bool CpuLimitSettings::watchdog() const { return cachedValue(watchdogValue_, lock_, watchdog_); }

// The default must stay equal to DebounceLogger::DEFAULT_DEBOUNCE, the text "3000", because that
// logger reads the property without going through this declaration. The lower bound of 0 matches
// its refusal of negative intervals.
LoggingSettings::LoggingSettings(const Ref<RuntimeSettings>& view)
    : debounceDuration_(3000, "messageLogging.debounceDuration",
                        "Milliseconds before the same message is logged again by the debounced logging operations.",
                        view, {0, std::numeric_limits<std::int64_t>::max()}) {}

}  // namespace corvane::model
