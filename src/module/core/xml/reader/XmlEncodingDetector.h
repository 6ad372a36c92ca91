#pragma once

// The charset an XML input declares for itself: its byte-order mark, else the encoding of its
// XML declaration (looked for in the first 128 bytes, up to the first ">"). The detector reads
// through a stream it can reset: a re-readable stream seeks back to its start; a stream that can
// be read once replays its first 512 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/io/InputStream.h"
#include "core/io/SeekableStream.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

class InputStreamSourceProvider;

// A re-readable stream seen as a markable one: reset goes back to the start of the input,
// wherever the mark was. Closing it leaves the stream open.
class SeekableInputStreamAdapter final : public core::InputStream {
 public:
  explicit SeekableInputStreamAdapter(Ref<core::SeekableStream> stream) : stream_(std::move(stream)) {}
  int read() override { return stream_->read(); }
  std::int64_t read(std::span<std::uint8_t> into) override { return stream_->read(into); }
  bool markSupported() override { return true; }
  void reset() override { stream_->seek(0); }
  const Ref<core::SeekableStream>& stream() const noexcept { return stream_; }

 private:
  Ref<core::SeekableStream> stream_;
};

// A stream that replays its first bytes: up to max(limit, 512) of them can be read again after
// reset. Reading or skipping past them turns it into a plain pass-through for good; mark and
// reset then fail with IOException "mark/reset not supported".
class LimitedResettableInputStream final : public core::InputStream {
 public:
  LimitedResettableInputStream(Ref<core::InputStream> input, std::int32_t limit, model::EvaluationContext& ctx);
  int read() override;
  std::int64_t read(std::span<std::uint8_t> into) override;
  std::int64_t skip(std::int64_t count) override;
  std::int64_t available() override;
  void mark(std::int32_t readLimit) override;
  bool markSupported() override { return !passThrough_; }
  void reset() override;
  void close() override { input_->close(); }

 private:
  Ref<core::InputStream> input_;
  std::vector<std::uint8_t> buffer_;
  std::int32_t position_ = 0;
  std::int32_t count_ = 0;
  std::int32_t markPosition_ = 0;
  bool passThrough_ = false;
};

struct XmlEncodingDetector {
  // The name the input declares, as written (a mark gives "UTF-32BE", "UTF-32LE", "UTF-8",
  // "UTF-16BE" or "UTF-16LE"); none when it declares none. The stream must be markable; it is
  // reset to where it was. Never fails.
  static std::optional<std::string> detectEncoding(core::InputStream& input);
  // The provider, or a new one with the detected charset (an unknown name fails with
  // UnsupportedCharsetException).
  static Ref<InputStreamSourceProvider> updateSourceProviderEncoding(const Ref<InputStreamSourceProvider>& provider,
                                                                     model::EvaluationContext& ctx);
};

}  // namespace corvane::module
