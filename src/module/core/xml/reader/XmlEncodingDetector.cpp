/*
 * Finds the charset an XML input declares and returns a provider that decodes with it, without
 * losing the bytes looked at. updateSourceProviderEncoding first gets a stream that can be reset,
 * wrapping it when it has no such support. detectEncoding then reads it twice, for a byte-order
 * mark and for the XML declaration, and resets after each pass. The wrapper keeps the bytes it
 * hands out until its buffer is full, then passes reads straight through.
 */
#include "module/core/xml/reader/XmlEncodingDetector.h"

#include <algorithm>
#include <cstring>

#include "core/Utf.h"
#include "core/exception/IOException.h"
#include "core/io/MemoryService.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/option/SharedOptions.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

// The buffer's size is the replay limit and does not grow; a limit of 128 still gives 512 bytes.
// Until pass-through begins, markPosition_ and position_ are at most count_, and count_ is at most
// the buffer's size: bytes below count_ are kept, and position_ is the next one to give out.
LimitedResettableInputStream::LimitedResettableInputStream(Ref<core::InputStream> input, std::int32_t limit,
                                                           model::EvaluationContext& ctx)
    : input_(std::move(input)),
      buffer_(ctx.serviceManager().memoryService()->newByteArray("LimitedResettableInputStream",
                                                                std::max<std::int32_t>(limit, 512))) {}

int LimitedResettableInputStream::read() {
  // The switch comes with the read after the buffer is full, not with the one that fills it. With
  // 512 bytes, reset still works after the 512th byte; the 513th read ends replay for good, as
  // that byte could not be kept.
  if (!passThrough_ && position_ == static_cast<std::int32_t>(buffer_.size())) {
    passThrough_ = true;
    ++position_;
  }
  if (passThrough_) return input_->read();
  if (position_ < count_) return buffer_[static_cast<std::size_t>(position_++)];
  const int byte = input_->read();
  // An end met before the buffer is full changes no state, so a short input can still be reset.
  if (byte < 0) return -1;
  buffer_[static_cast<std::size_t>(position_++)] = static_cast<std::uint8_t>(byte);
  count_ = position_;
  return byte;
}

std::int64_t LimitedResettableInputStream::read(std::span<std::uint8_t> into) {
  if (passThrough_) return input_->read(into);
  if (into.empty()) return 0;
  // Until the span is full or the input ends, as a byte at a time would: the bytes kept from
  // before a reset first, then fresh ones (kept while the buffer has room), in runs.
  std::size_t n = 0;
  try {
    while (n < into.size()) {
      const std::span<std::uint8_t> rest = into.subspan(n);
      // Replay comes before fresh input to keep the byte order. With 4 bytes kept after a reset
      // and a span of 10, this copies 4, and the next round asks the input for the other 6.
      if (!passThrough_ && position_ < count_) {
        const std::size_t k = std::min(rest.size(), static_cast<std::size_t>(count_ - position_));
        std::memcpy(rest.data(), buffer_.data() + position_, k);
        position_ += static_cast<std::int32_t>(k);
        n += k;
        continue;
      }
      if (!passThrough_ && position_ == static_cast<std::int32_t>(buffer_.size())) {
        passThrough_ = true;
        ++position_;
      }
      if (passThrough_) {
        const std::int64_t got = input_->read(rest);
        if (got < 0) break;
        n += static_cast<std::size_t>(got);
        continue;
      }
      const std::size_t room = buffer_.size() - static_cast<std::size_t>(position_);
      // Asks for no more than the buffer has room for, so every byte taken from the input here can
      // also be kept; the rest of the span is filled after the switch to pass-through.
      const std::int64_t got = input_->read(rest.first(std::min(rest.size(), room)));
      if (got < 0) break;
      std::memcpy(buffer_.data() + position_, rest.data(), static_cast<std::size_t>(got));
      position_ += static_cast<std::int32_t>(got);
      count_ = position_;
      n += static_cast<std::size_t>(got);
    }
  } catch (const core::IOException&) {
    // Bytes already copied are not lost to a later failure: their count is returned, and the
    // exception goes on to the caller only when there are none.
    if (n == 0) throw;
  }
  return n == 0 ? -1 : static_cast<std::int64_t>(n);
}

std::int64_t LimitedResettableInputStream::skip(std::int64_t count) {
  const std::int64_t buffered = passThrough_ ? 0 : count_ - position_;
  // With 10 bytes kept and position 4, skip(2) moves to 6 and can still be undone by reset, while
  // skip(6) uses up the kept bytes and switches to pass-through. A negative count skips nothing.
  if (buffered > count) {
    const std::int64_t n = std::max<std::int64_t>(count, 0);
    position_ += static_cast<std::int32_t>(n);
    return n;
  }
  passThrough_ = true;
  return buffered + input_->skip(count - buffered);
}

std::int64_t LimitedResettableInputStream::available() {
  return passThrough_ ? input_->available() : count_ - position_ + input_->available();
}

// The read limit is ignored, since the buffer's size alone decides how far back reset can go.
void LimitedResettableInputStream::mark(std::int32_t) {
  if (passThrough_) throw core::IOException("mark/reset not supported");
  markPosition_ = position_;
}

void LimitedResettableInputStream::reset() {
  if (passThrough_) throw core::IOException("mark/reset not supported");
  // Only the position moves back; count_ stays, which is what makes the kept bytes readable again.
  position_ = markPosition_;
}

namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == 0x0B || c == u'\f' || c == u'\r'; }

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Folds the text but not the word, so the word must be given in lower case.
bool startsWithIgnoringCase(std::u16string_view text, std::size_t at, std::u16string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// The value of `encoding\s*=\s*["']([^"']+)["']` at the position, or none.
std::optional<std::u16string> encodingAt(std::u16string_view text, std::size_t at) {
  if (!startsWithIgnoringCase(text, at, u"encoding")) return std::nullopt;
  std::size_t p = at + 8;
  while (p < text.size() && isSpace(text[p])) ++p;
  if (p >= text.size() || text[p] != u'=') return std::nullopt;
  ++p;
  while (p < text.size() && isSpace(text[p])) ++p;
  if (p >= text.size() || (text[p] != u'"' && text[p] != u'\'')) return std::nullopt;
  const std::size_t start = ++p;
  while (p < text.size() && text[p] != u'"' && text[p] != u'\'') ++p;
  // Either quote ends the value, even if it is not the one that opened it. An empty or unclosed
  // value counts as no match.
  if (p >= text.size() || p == start) return std::nullopt;
  return std::u16string(text.substr(start, p - start));
}

// The first match of (?i)<\?xml[^>]*encoding\s*=\s*["']([^"']+)["']: for the first declaration
// start that leads to one, the last encoding pseudo-attribute before its ">" (the greedy run).
std::optional<std::u16string> declaredEncoding(std::u16string_view text) {
  for (std::size_t start = 0; start + 5 <= text.size(); ++start) {
    if (!startsWithIgnoringCase(text, start, u"<?xml")) continue;
    std::size_t end = text.find(u'>', start + 5);
    // Without a ">" the whole text is searched, so a declaration cut off by the 128-byte limit can
    // still give its encoding.
    if (end == std::u16string_view::npos) end = text.size();
    // Runs backwards so that the last match wins: <?xml encoding="a" encoding="b"?> gives "b".
    for (std::size_t at = end; at > start + 5;) {
      if (auto value = encodingAt(text, --at)) return value;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> XmlEncodingDetector::detectEncoding(core::InputStream& input) {
  try {
    input.mark(128);
    std::uint8_t head[4] = {};
    // The length tests below matter because unread places in head stay zero: an input of just FF
    // FE would otherwise pass for the UTF-32LE mark FF FE 00 00.
    const std::int64_t n = input.read(std::span<std::uint8_t>(head, 4));
    if (n < 0) {
      input.reset();
      return std::nullopt;
    }
    std::optional<std::string> mark;
    if (n >= 4 && head[0] == 0x00 && head[1] == 0x00 && head[2] == 0xFE && head[3] == 0xFF) {
      mark = "UTF-32BE";
    } else if (n >= 4 && head[0] == 0xFF && head[1] == 0xFE && head[2] == 0x00 && head[3] == 0x00) {
      // Must be tested before UTF-16LE, whose mark FF FE is the start of this one.
      mark = "UTF-32LE";
    } else if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
      mark = "UTF-8";
    } else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
      mark = "UTF-16BE";
    } else if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
      mark = "UTF-16LE";
    }
    // Puts the mark back into the stream, so the later reader still meets it, and lets the second
    // pass start from the first byte.
    input.reset();
    if (mark) return mark;
    std::string bytes;
    while (bytes.size() < 128) {
      const int byte = input.read();
      if (byte < 0) break;
      bytes.push_back(static_cast<char>(byte));
      if (byte == '>') break;
    }
    input.reset();
    // A UTF-16 input without a mark has a zero byte beside each ASCII character, so "<?xml" is not
    // found and the result is none.
    if (std::optional<std::u16string> name = declaredEncoding(core::toUtf16(bytes))) return core::toUtf8(*name);
    return std::nullopt;
  } catch (const std::exception&) {
    // A failure counts as no declaration. The reset is a best effort, and its own failure is
    // ignored too.
    try {
      input.reset();
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
}

Ref<InputStreamSourceProvider> XmlEncodingDetector::updateSourceProviderEncoding(
    const Ref<InputStreamSourceProvider>& provider, model::EvaluationContext& ctx) {
  Ref<core::InputStream> stream = provider->asInputStream(ctx);
  Ref<core::InputStream> resettable;
  Ref<SeekableInputStreamAdapter> adapter;
  bool limited = false;
  auto* seekable = stream->asSeekable();
  if (seekable && seekable->canBeConsumedMultipleTimes()) {
    adapter = makeRef<SeekableInputStreamAdapter>(Ref<core::SeekableStream>(seekable));
    resettable = adapter;
  } else if (stream->markSupported()) {
    resettable = stream;
  } else {
    resettable = makeRef<LimitedResettableInputStream>(stream, 128, ctx);
    limited = true;
  }
  std::string defaultName = provider->charset().name();
  // Gives the plain names their big-endian form for the comparison below. For a UTF-16 provider, a
  // big-endian mark then counts as no change, while a little-endian one leads to a new provider.
  if (defaultName == "UTF-16") defaultName = "UTF-16BE";
  if (defaultName == "UTF-32") defaultName = "UTF-32BE";
  const std::string detected = detectEncoding(*resettable).value_or(defaultName);
  // A limited wrapper has already taken bytes from the stream, and only it can replay them, so its
  // provider must be replaced even when the charset is the same. The other streams were reset in
  // place. Names are compared as text: a declared "utf-8" differs from "UTF-8" and goes on to the
  // lookup.
  if (detected == defaultName && !limited) return provider;
  const platform::Charset* charset = platform::Charset::forName(detected);
  if (!charset) throw UnsupportedCharsetException(parser::UnknownLocation::ref(), detected);
  // Passes on the seekable stream itself, which the adapter's reset has moved back to its start,
  // and not the adapter.
  return makeRef<InputStreamSourceProvider>(adapter ? Ref<core::InputStream>(adapter->stream()) : resettable, *charset,
                                            std::nullopt);
}

}  // namespace corvane::module
