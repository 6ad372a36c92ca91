#pragma once

#include <cstdint>
#include <span>

#include "core/io/InputStream.h"
#include "core/io/OutputStreamWrapper.h"

namespace corvane::model {
class SettingsService;
}

namespace corvane::io {

class IOHelper {
 public:
  // Copies the rest of the input through the scratch array; neither stream is flushed or closed.
  static std::int64_t copyLarge(core::InputStream& input, core::OutputStream& output, std::span<std::uint8_t> scratch);
  // The unlimited wrapper when "com.ostrandel.cv.workingdirectory.max_output_buffer_size" is
  // negative, else the size-limited one.
  static Ref<core::OutputStreamWrapper> newOutputStreamWrapper(const Ref<model::SettingsService>& settings);
  static Ref<core::OutputStream> wrapOutputStream(Ref<core::OutputStream> stream, const Ref<model::SettingsService>& settings);
};

}  // namespace corvane::io
