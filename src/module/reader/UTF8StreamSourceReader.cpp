#include "module/reader/UTF8StreamSourceReader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "core/Utf.h"
#include "core/exception/IOException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/DefaultSeekableStream.h"
#include "core/io/RandomAccessBytesSeekableStream.h"
#include "module/reader/Reader.h"

namespace corvane::module {

namespace {

constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};

// The smallest window: an input shorter than the window it would take gets one of its size, at least this.
constexpr std::size_t kLeastWindow = 64;

// The window a reader needs from its stream's position on: for bytes held in memory (a stream over
// them, already made where it is collected from a source) no more than are left, so that the
// reader of a short text holds no more than its text; windowSize for any other stream.
std::size_t windowFor(core::SeekableStream& stream, std::size_t windowSize) {
  core::SeekableStream* reading = &stream;
  if (auto* collecting = core::dynCast<core::DefaultSeekableStream>(reading)) reading = collecting->madeDelegate();
  auto* held = core::dynCast<core::ByteArraySeekableStream>(reading);
  if (!held) return windowSize;
  const std::int64_t left = held->size() - held->position();
  return std::clamp<std::size_t>(left > 0 ? static_cast<std::size_t>(left) : 0, std::min(kLeastWindow, windowSize), windowSize);
}

}  // namespace

// The read-ahead thread and its buffers: free ones, and filled ones in input order. Each buffer
// holds kAheadReserve bytes of room, then up to kAheadBytes of input. Buffers pass between the
// threads under the lock; a buffer's bytes are the reader's once it is taken from filled. The
// helper, once it waits for a free buffer, is woken when half of them are free or nothing filled
// is left, so that it reads a few buffers a wake.
struct UTF8StreamSourceReader::ReadAhead {
  static constexpr std::size_t kBuffers = 6;  // one the window, the others read ahead
  static constexpr std::size_t kFirstBuffers = 2;
  struct Filled {
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;  // 0 at the end of the input
    std::exception_ptr failure;
  };

  // The two buffers the helper needs to go on; it makes the others itself when it finds none
  // free (as many as it can), so that the scan's thread does not clear them.
  explicit ReadAhead(core::SeekableStream& stream) : stream(stream) {
    for (std::size_t i = 0; i < kFirstBuffers; ++i) free.emplace_back(kAheadReserve + kAheadBytes);
  }
  // The helper: fills free buffers until told to stop, the input ends or a read fails.
  void run() {
    std::unique_lock guard(lock);
    for (;;) {
      changed.wait(guard, [this] { return stop || (!ended && (!free.empty() || made < kBuffers)); });
      if (stop) return;
      Filled next;
      if (!free.empty()) {
        next.bytes = std::move(free.back());
        free.pop_back();
        guard.unlock();
      } else {
        guard.unlock();
        try {
          next.bytes.resize(kAheadReserve + kAheadBytes);
          ++made;
        } catch (...) {
          // No memory for more: the buffers there are go round.
          made = kBuffers;
          guard.lock();
          continue;
        }
      }
      try {
        const std::int64_t n = stream.read(std::span<std::uint8_t>(next.bytes.data() + kAheadReserve, kAheadBytes));
        next.length = n > 0 ? static_cast<std::size_t>(n) : 0;
      } catch (...) {
        next.failure = std::current_exception();
      }
      guard.lock();
      ended = next.length == 0;
      filled.push_back(std::move(next));
      // (Told after the lock is let go, so that the woken reader does not block on it.)
      guard.unlock();
      changed.notify_all();
      guard.lock();
    }
  }
  // The next filled buffer, waited for; at the end an empty one.
  Filled take() {
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return !filled.empty() || ended; });
    if (filled.empty()) return {};
    Filled next = std::move(filled.front());
    filled.pop_front();
    return next;
  }
  void giveBack(std::vector<std::uint8_t> bytes) {
    bool tell;
    {
      std::lock_guard guard(lock);
      free.push_back(std::move(bytes));
      tell = free.size() >= kBuffers / 2 || filled.empty();
    }
    if (tell) changed.notify_all();
  }
  void finish() noexcept {
    {
      std::lock_guard guard(lock);
      stop = true;
    }
    changed.notify_all();
    thread.join();
  }

  core::SeekableStream& stream;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::vector<std::uint8_t>> free;
  std::deque<Filled> filled;
  bool stop = false;
  bool ended = false;  // the helper read nothing more or failed
  std::size_t made = kFirstBuffers;  // buffers there are (the helper's own)
  std::thread thread;
};

UTF8StreamSourceReader::UTF8StreamSourceReader(Ref<core::SeekableStream> stream, core::MemoryService& memoryService,
                                               std::size_t windowSize)
    : stream_(std::move(stream)) {
  window_ = memoryService.newByteArray("UTF8StreamSourceReader", static_cast<std::int32_t>(windowFor(*stream_, windowSize)));
  base_ = window_.data();
  windowStart_ = stream_->position();
  fastCursor_ = fastLimit_ = base_;
  noteRead(0);
  updateFastLimit();
}

std::shared_ptr<const std::vector<std::uint8_t>> UTF8StreamSourceReader::inMemoryBytes() const {
  core::SeekableStream* stream = stream_.get();
  if (auto* deferred = core::dynCast<core::DefaultSeekableStream>(stream)) stream = &deferred->delegate();
  auto* held = core::dynCast<core::ByteArraySeekableStream>(stream);
  return held ? held->bytes() : nullptr;
}

UTF8StreamSourceReader::~UTF8StreamSourceReader() {
  stopReadAhead();
  if (!leftExecution()) return;
  try {
    close();
  } catch (...) {
  }
}

void UTF8StreamSourceReader::startReadAhead() {
  if (ahead_ || hasPending_) return;
  auto* file = core::dynCast<core::DefaultRandomAccessBytesSeekableStream>(stream_.get());
  if (!file) return;
  try {
    if (file->size() - windowEnd() < kReadAheadMinBytes) return;
    if (stream_->position() != windowEnd()) stream_->seek(windowEnd());
    auto ahead = std::make_unique<ReadAhead>(*stream_);
    ahead->thread = std::thread([state = ahead.get()] { state->run(); });
    ahead_ = std::move(ahead);
  } catch (...) {
    // No size, memory or thread: the reader reads by itself.
  }
}

void UTF8StreamSourceReader::stopReadAhead() noexcept {
  if (!ahead_) return;
  ahead_->finish();
  ahead_.reset();
}

bool UTF8StreamSourceReader::fillAhead(std::size_t consumed, std::size_t keep) {
  ReadAhead::Filled next = ahead_->take();
  if (next.failure) {
    stopReadAhead();
    std::rethrow_exception(next.failure);
  }
  if (next.length == 0) {
    updateFastLimit();
    return false;
  }
  const bool afterLast = lastEnd_ == fastCursor_;
  std::uint8_t* base = next.bytes.data() + kAheadReserve - keep;
  std::memcpy(base, base_ + consumed, keep);
  std::vector<std::uint8_t> previous = std::exchange(window_, std::move(next.bytes));
  // (The reader's first window is not of the helper's size: it is dropped.)
  if (previous.size() == kAheadReserve + kAheadBytes) ahead_->giveBack(std::move(previous));
  base_ = base;
  windowStart_ += static_cast<std::int64_t>(consumed);
  windowLength_ = keep + next.length;
  fastCursor_ = base_;
  lastEnd_ = afterLast ? fastCursor_ : nullptr;
  updateFastLimit();
  countRead(static_cast<std::int64_t>(next.length));
  return true;
}

void UTF8StreamSourceReader::updateFastLimit() noexcept {
  const bool atStart = windowStart_ + static_cast<std::int64_t>(cursorIndex()) == 0;
  fastOrigin_ = base_;
  fastOriginPosition_ = windowStart_;
  fastLimit_ = hasPending_ || (atStart && !bomChecked_) ? fastCursor_ : base_ + windowLength_;
}

bool UTF8StreamSourceReader::fill() {
  const std::size_t consumed = cursorIndex();
  const std::size_t keep = windowLength_ - consumed;
  if (ahead_) {
    if (keep <= kAheadReserve) return fillAhead(consumed, keep);
    stopReadAhead();
  }
  if (consumed > 0 || base_ != window_.data()) {
    const bool afterLast = lastEnd_ == fastCursor_;
    std::memmove(window_.data(), base_ + consumed, keep);
    base_ = window_.data();
    windowStart_ += static_cast<std::int64_t>(consumed);
    windowLength_ = keep;
    fastCursor_ = base_;
    lastEnd_ = afterLast ? fastCursor_ : nullptr;
  }
  bool added = false;
  if (keep < window_.size()) {
    if (stream_->position() != windowEnd()) stream_->seek(windowEnd());
    const std::int64_t n = stream_->read(std::span<std::uint8_t>(base_ + keep, window_.size() - keep));
    if (n > 0) countRead(n);
    if (n > 0) {
      windowLength_ += static_cast<std::size_t>(n);
      added = true;
    }
  }
  updateFastLimit();
  return added;
}

void UTF8StreamSourceReader::ensureAvailable(std::size_t n) {
  while (windowLength_ - cursorIndex() < n) {
    if (!fill()) return;
  }
}

void UTF8StreamSourceReader::handleBom() {
  if (bomChecked_ || windowStart_ + static_cast<std::int64_t>(cursorIndex()) != 0) return;
  bomChecked_ = true;
  ensureAvailable(sizeof kBom);
  if (windowLength_ - cursorIndex() >= sizeof kBom && std::equal(kBom, kBom + sizeof kBom, fastCursor_)) {
    fastCursor_ += sizeof kBom;
    noteRead(0);
  }
  updateFastLimit();
}

std::int64_t UTF8StreamSourceReader::position() {
  handleBom();
  return windowStart_ + static_cast<std::int64_t>(cursorIndex());
}

void UTF8StreamSourceReader::seek(std::int64_t position) {
  if (position < 0) throw core::IOException("Negative seek offset: " + std::to_string(position));
  hasPending_ = false;
  if (position < windowStart_ || position > windowEnd()) stopReadAhead();
  if (position >= windowStart_ && position <= windowEnd()) {
    fastCursor_ = base_ + (position - windowStart_);
  } else {
    windowStart_ = position;
    windowLength_ = 0;
    fastCursor_ = base_;
  }
  lastEnd_ = nullptr;
  if (position == 0) bomChecked_ = false;
  updateFastLimit();
}

std::int32_t UTF8StreamSourceReader::readNext() {
  if (hasPending_) {
    hasPending_ = false;
    updateFastLimit();
    return pending_;
  }
  handleBom();
  ensureAvailable(1);
  if (fastCursor_ == base_ + windowLength_) {
    noteRead(0);
    return kEndOfInput;
  }
  if (*fastCursor_ < 0x80) return *fastCursor_++;
  ensureAvailable(4);
  // Bytes cut off here are the end of the input: they read as one U+FFFD.
  const core::Utf8Step step = core::decodeUtf8Step(fastCursor_, base_ + windowLength_);
  fastCursor_ += step.length;
  noteRead(step.length);
  if (step.codePoint >= 0x10000) {
    const char32_t v = step.codePoint - 0x10000;
    pending_ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    hasPending_ = true;
    updateFastLimit();
    return static_cast<char16_t>(0xD800 + (v >> 10));
  }
  return static_cast<std::int32_t>(step.codePoint);
}

std::int32_t UTF8StreamSourceReader::readAsciiNext() {
  if (hasPending_) return readNext();
  handleBom();
  ensureAvailable(1);
  if (fastCursor_ == base_ + windowLength_) {
    noteRead(0);
    return kEndOfInput;
  }
  return *fastCursor_++;
}

std::int32_t UTF8StreamSourceReader::lookAheadAsciiNext() {
  if (hasPending_) return pending_;
  handleBom();
  ensureAvailable(1);
  if (fastCursor_ == base_ + windowLength_) return kEndOfInput;
  return *fastCursor_;
}

// A spilled input read at random is read straight from the mapping; the stream that has it is
// found once, not at each read.
std::span<const std::uint8_t> UTF8StreamSourceReader::mappedBytes(std::int64_t offset, std::int64_t length) {
  if (!mappingKnown_) {
    core::SeekableStream* reading = stream_.get();
    auto* collecting = core::dynCast<core::DefaultSeekableStream>(reading);
    if (collecting) reading = collecting->madeDelegate();
    mappable_ = core::dynCast<core::RandomAccessBytesSeekableStream>(reading);
    mappingKnown_ = mappable_ || !collecting || reading;
  }
  return mappable_ ? mappable_->mappedBytes(offset, length) : std::span<const std::uint8_t>{};
}

void UTF8StreamSourceReader::letGoOfDecoded(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& scratch) noexcept {
  if (bytes.size() < kLetGoDecoded || !mappable_ || !scratch.empty()) return;
  if (bytes.data() >= base_ && bytes.data() < base_ + windowLength_) return;
  mappable_->releaseMappedBytes(bytes);
}

std::span<const std::uint8_t> UTF8StreamSourceReader::rangeBytes(std::int64_t offset, std::int64_t length,
                                                                 std::vector<std::uint8_t>& scratch, const char* what,
                                                                 std::int64_t shownLength) {
  if (offset < 0) throw core::IOException("Negative seek offset: " + std::to_string(offset));
  if (offset >= windowStart_ && offset + length <= windowEnd() && offset < windowEnd()) {
    return {base_ + (offset - windowStart_), static_cast<std::size_t>(length)};
  }
  stopReadAhead();
  if (const std::span<const std::uint8_t> mapped = mappedBytes(offset, length); !mapped.empty()) return mapped;
  std::vector<std::uint8_t>* buffer = &byteBuffer_;
  if (static_cast<std::size_t>(length) >= kStringBufferSize) {
    scratch.resize(static_cast<std::size_t>(length));
    buffer = &scratch;
  } else if (byteBuffer_.empty()) {
    byteBuffer_.resize(kStringBufferSize);
  }
  stream_->seek(offset);
  std::size_t got = 0;
  const auto want = static_cast<std::size_t>(length);
  while (got < want) {
    const std::int64_t n = stream_->read(std::span<std::uint8_t>(buffer->data() + got, want - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == 0) {
    throw std::invalid_argument(std::string("The end of the stream has been reached while reading ") + what +
                                std::to_string(offset) + ", length: " + std::to_string(shownLength) + ".");
  }
  return {buffer->data(), got};
}

std::u16string UTF8StreamSourceReader::readEncodedString(std::int64_t offset, std::int32_t length) {
  if (length <= 0) return {};
  std::vector<std::uint8_t> scratch;
  const auto bytes = rangeBytes(offset, length, scratch, "encoded string from: ", length);
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::u16string text;
  text.reserve(bytes.size());
  // A piece at a time, each counted for the time limit; a piece ends before a sequence's lead byte
  // (three continuation bytes back at most: past them none is part of the sequence), so the text
  // is the one decoding all of it gives.
  const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  for (std::size_t at = 0; at < all.size();) {
    std::size_t n = std::min<std::size_t>(all.size() - at, TimeLimitPoll::kStride * 4);
    for (int back = 0; back < 3 && at + n < all.size() && n > 1 && continuation(all[at + n]); ++back) --n;
    core::appendUtf16(text, all.substr(at, n));
    countRead(static_cast<std::int64_t>(n));
    at += n;
  }
  letGoOfDecoded(bytes, scratch);
  return text;
}

std::u16string UTF8StreamSourceReader::readAsciiString(std::int64_t offset, std::int32_t length) {
  if (length <= 0) return {};
  std::vector<std::uint8_t> scratch;
  const auto bytes = rangeBytes(offset, length, scratch, "ascii string from: ", length);
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = bytes[i] < 0x80 ? bytes[i] : u'\uFFFD';
  letGoOfDecoded(bytes, scratch);
  return text;
}

std::string_view UTF8StreamSourceReader::readAsciiView(std::int64_t offset, std::int32_t length, std::string& scratch) {
  if (length <= 0) return {};
  std::vector<std::uint8_t> bytesScratch;
  const auto bytes = rangeBytes(offset, length, bytesScratch, "ascii string from: ", length);
  const auto* chars = reinterpret_cast<const char*>(bytes.data());
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; }) && bytesScratch.empty()) {
    return {chars, bytes.size()};
  }
  // A byte above 0x7F is U+FFFD there, whose low byte is 0xFD.
  scratch.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) scratch[i] = static_cast<char>(bytes[i] < 0x80 ? bytes[i] : 0xFD);
  return scratch;
}

EncodedCharSequence UTF8StreamSourceReader::readEncodedCharSequence(std::int64_t offset, std::int32_t length, bool lazy,
                                                                   std::int32_t threshold) {
  if (lazy && length > threshold) return makeRef<UTF8BufferedCharSequenceReader>(Ref<UTF8StreamSourceReader>(this), offset, length);
  return readEncodedString(offset, length);
}

std::pair<std::u16string, std::int64_t> UTF8StreamSourceReader::readEncodedCharsUntilSize(std::int64_t from,
                                                                                          std::int64_t maxBytes,
                                                                                          std::int32_t maxChars) {
  if (maxBytes <= 0 || maxChars <= 0) return {};
  // Every character takes one to four bytes, so this many bytes hold maxChars of them.
  const std::int64_t want = std::min<std::int64_t>(maxBytes, 4 * static_cast<std::int64_t>(maxChars));
  std::vector<std::uint8_t> scratch;
  const auto bytes = rangeBytes(from, want, scratch, "encoded chars offset: ", maxBytes);
  const std::uint8_t* begin = bytes.data();
  const std::size_t size = bytes.size();
  std::u16string text;
  text.reserve(std::min<std::size_t>(size, 2 * static_cast<std::size_t>(maxChars)));
  std::size_t i = 0;
  for (std::int32_t chars = 0; i < size && chars < maxChars; ++chars) {
    if (begin[i] < 0x80) {
      text.push_back(begin[i++]);
      continue;
    }
    const core::Utf8Step step = core::decodeUtf8Step(begin + i, begin + size);
    core::appendCodePoint(text, step.codePoint);
    i += step.length;
  }
  countRead(static_cast<std::int64_t>(i));
  return {std::move(text), static_cast<std::int64_t>(i)};
}

// ---- UTF8BufferedCharSequenceReader ----

UTF8BufferedCharSequenceReader::UTF8BufferedCharSequenceReader(Ref<UTF8StreamSourceReader> reader, std::int64_t offset,
                                                               std::int64_t length, std::int32_t chunkSize)
    : reader_(std::move(reader)), position_{offset}, offset_(offset), length_(length), chunkSize_(chunkSize) {}

UTF8BufferedCharSequenceReader::~UTF8BufferedCharSequenceReader() = default;

std::u16string UTF8BufferedCharSequenceReader::readAll() {
  if (length_ > std::numeric_limits<std::int32_t>::max()) throw std::length_error("The text is too long to be read whole");
  const SourceReader::Reading reading(*reader_);
  std::u16string text;
  try {
    text = reader_->readEncodedString(offset_, static_cast<std::int32_t>(length_));
  } catch (const std::bad_alloc&) {
    failed();
  }
  position_ = {offset_ + length_};
  return text;
}

std::optional<std::u16string> UTF8BufferedCharSequenceReader::readChunk() {
  if (remaining() < 1) return std::nullopt;
  const SourceReader::Reading reading(*reader_);
  try {
    auto [text, used] = reader_->readEncodedCharsUntilSize(position_.bytePosition, remaining(), chunkSize_);
    if (text.empty()) return std::nullopt;
    position_.bytePosition += used;
    return std::move(text);
  } catch (const std::bad_alloc&) {
    failed();
  }
}

void UTF8BufferedCharSequenceReader::failed() const {
  if (!reader_->outOfMemoryText()) throw;
  rethrowNamingMemory(reader_->outOfMemoryText());
}

}  // namespace corvane::module
