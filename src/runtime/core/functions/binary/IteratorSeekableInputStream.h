#pragma once

// The bytes of a writeLinesWith binary: the lines of an array encoded on first need, once, into a
// buffer of the execution (in memory up to the memory threshold, then a temporary file) that
// serves every later read, seek, size, copy and spin-off. One encoder runs over the whole
// content, so a charset that marks its byte order does so once, at the start. An encoding that a
// run's time limit ends goes on where it stopped at the next need (a module's kept binary is read
// by later runs).

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "core/io/SeekableStream.h"
#include "model/CapturedContext.h"
#include "model/structure/ArraySeq.h"
#include "module/AutoPersistedOutputStream.h"
#include "platform/charset/Charset.h"

namespace corvane::runtime {

class IteratorSeekableInputStream final : public core::SeekableStream {
 public:
  // The lines are the items of the cursor, each converted to String when it is reached (a
  // refusal located at the item). The context is kept until the buffer is made.
  IteratorSeekableInputStream(model::ValueIteratorRef lines, const platform::Charset& charset,
                              model::EvaluationContext& ctx);

  bool canBeConsumedMultipleTimes() override { return true; }
  bool requireClose() override { return true; }
  Ref<core::OutputStream> copyTo(Ref<core::OutputStream> out, model::EvaluationContext& context) override;
  bool inMemoryStream() override { return buffered().inMemoryStream(); }
  std::int64_t position() override { return buffered().position(); }
  // Seeking to 0 before anything was read encodes nothing.
  void seek(std::int64_t offset) override;
  // The size of the whole content; the position stays.
  std::int64_t size() override { return buffered().size(); }
  Ref<core::SeekableStream> spinOff(model::EvaluationContext& context) override { return buffered().spinOff(context); }
  int read() override { return buffered().read(); }
  std::int64_t read(std::span<std::uint8_t> into) override { return buffered().read(into); }
  void close() override;

  // Whether the lines have been encoded (or their encoding has failed).
  bool started() const noexcept { return started_.load(std::memory_order_acquire); }

 private:
  // The encoding under way: what is written so far, its encoder, and the line taken and not yet
  // written.
  struct Encoding {
    Ref<module::DefaultAutoPersistedOutputStream> out;
    std::unique_ptr<platform::TextEncoder> encoder;
    model::ValueRef line;
  };
  // The buffer, made on the first call; a failure of the encoding (a line that does not convert
  // to String) is raised again by every later call, as the lines it stopped in are spent. The
  // time limit (an internal signal) leaves the encoding to the next call instead.
  core::SeekableStream& buffered();
  // Every line not written yet, each followed by a line feed, then the encoder's last bytes.
  void encodeLines(model::EvaluationContext& ctx);

  std::mutex lock_;
  std::atomic<bool> started_{false};
  model::ValueIteratorRef lines_;
  const platform::Charset& charset_;
  std::optional<model::CapturedContext> context_;
  std::optional<Encoding> encoding_;
  Ref<core::SeekableStream> buffered_;
  std::exception_ptr failure_;
};

}  // namespace corvane::runtime
