/*
 * Pumps bytes between streams through a caller's buffer, and picks an output wrapper by the
 * configured limit, where 0 still counts as a limit.
 */
#include "io/IOHelper.h"

#include "model/service/SettingsService.h"

namespace corvane::io {

std::int64_t IOHelper::copyLarge(core::InputStream& input, core::OutputStream& output, std::span<std::uint8_t> scratch) {
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t n = input.read(scratch);
    if (n < 0) return total;
    if (n == 0) {
      // An empty array leaves read no room to make progress, so the loop ends instead of spinning;
      // with room, a 0 is tried again.
      if (scratch.empty()) return total;
      continue;
    }
    output.write(scratch.first(static_cast<std::size_t>(n)));
    total += n;
  }
}

Ref<core::OutputStreamWrapper> IOHelper::newOutputStreamWrapper(const Ref<model::SettingsService>& settings) {
  const std::int64_t limit = settings->workingDirectorySettings().maxOutputBufferSize();
  if (limit < 0) return makeRef<core::DefaultOutputStreamWrapper>();
  return makeRef<core::LimitedOutputStreamWrapper>(settings, limit);
}

Ref<core::OutputStream> IOHelper::wrapOutputStream(Ref<core::OutputStream> stream, const Ref<model::SettingsService>& settings) {
  return newOutputStreamWrapper(settings)->wrap(std::move(stream));
}

}  // namespace corvane::io
