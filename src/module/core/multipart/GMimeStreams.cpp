/*
 * Makes the engine's seekable input readable as a GMime stream, and a GMime stream readable as an
 * engine stream. A GObject subclass supplies the stream functions; position and bounds live in
 * GMime's struct, the rest in a SourceState owned by each stream. Offsets count the prefix first,
 * so byte 0 of the input lies at the prefix's length. Substreams share the source bytes but open
 * their own reader. Exceptions become errno results, because they must not unwind through GMime's
 * C frames; after a parse, rethrowReadFailure raises what a read of that stream met.
 */
#include "module/core/multipart/GMimeStreams.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include "core/exception/ExecutionException.h"
#include "core/exception/IOException.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module::gmime {

void ensureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

ObjectRef::ObjectRef(const ObjectRef& other) noexcept : object_(other.object_) {
  if (object_) g_object_ref(object_);
}

ObjectRef::~ObjectRef() {
  if (object_) g_object_unref(object_);
}

// For a borrowed object: the added reference is the one the handle later releases, so the caller's
// own count is untouched. The pointer constructor, in contrast, takes over a reference the caller
// already holds.
ObjectRef ObjectRef::retain(void* object) noexcept {
  if (object) g_object_ref(object);
  return ObjectRef(object);
}

namespace {

// The state of one source stream: the shared source and this stream's own reader of the input.
struct SourceState {
  std::shared_ptr<const SourceBytes> source;
  Ref<core::SeekableStream> reader;
  // -1 until totalSize() has asked the input; kept afterwards.
  std::int64_t size = -1;
  bool failed = false;
  std::optional<TimeLimitPoll> poll;  // made on the first read of a stream that polls
  bool polls = false;
  // Set once a read ran out of time; it both blocks further reads and keeps the error for
  // rethrowReadFailure.
  std::exception_ptr timeOut;

  std::int64_t totalSize() {
    if (size < 0) size = static_cast<std::int64_t>(source->prefix.size()) + source->input->size();
    return size;
  }
  // Takes an offset in the input, without the prefix. The reader is opened on first use, so a
  // stream that serves only prefix bytes, or is not read at all, opens none; sequential reads skip
  // the seek.
  core::SeekableStream& readerAt(std::int64_t offset) {
    if (!reader) reader = source->input->spinOff(source->ctx.get());
    if (reader->position() != offset) reader->seek(offset);
    return *reader;
  }
};

}  // namespace

}  // namespace corvane::module::gmime

extern "C" {

typedef struct {
  // Must stay the first member: the casts between GMimeStream* and CvSourceStream* rely on both
  // having the same address.
  GMimeStream parent;
  // A raw owning pointer, since GObject allocates the instance without running C++ constructors;
  // finalize deletes it.
  corvane::module::gmime::SourceState* state;
} CvSourceStream;

typedef struct {
  GMimeStreamClass parent_class;
} CvSourceStreamClass;

// Generates cv_source_stream_get_type and cv_source_stream_parent_class, and expects the
// cv_source_stream_init and cv_source_stream_class_init defined at the end, so these names belong
// together.
G_DEFINE_TYPE(CvSourceStream, cv_source_stream, GMIME_TYPE_STREAM)

}  // extern "C"

namespace corvane::module::gmime {

namespace {

// Valid only for streams made by newStream; a cast of any other GMime stream would read foreign
// memory.
SourceState& stateOf(GMimeStream* stream) { return *reinterpret_cast<CvSourceStream*>(stream)->state; }

// A bound_end of -1 means no upper bound, so the end is that of prefix and input together.
std::int64_t endOf(GMimeStream* stream) {
  return stream->bound_end != -1 ? stream->bound_end : stateOf(stream).totalSize();
}

ssize_t sourceRead(GMimeStream* stream, char* buf, size_t len) {
  SourceState& state = stateOf(stream);
  // Once the time limit failed a read, every read fails: GMime reads on after a failed read.
  if (state.timeOut) {
    errno = EIO;
    return -1;
  }
  try {
    if (state.polls) {
      if (!state.poll) state.poll.emplace(state.source->ctx.get());
      // Counts the length asked for, before it is cut to the bounds.
      state.poll->count(static_cast<std::int64_t>(len));
    }
    // With bound_end 200 and position 190, a request for 64 bytes is cut to 10; at 200 it reports
    // the end.
    if (stream->bound_end != -1) {
      const std::int64_t left = stream->bound_end - stream->position;
      if (left <= 0) return 0;
      len = static_cast<size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(len)));
    }
    const std::int64_t prefixSize = static_cast<std::int64_t>(state.source->prefix.size());
    // A read does not cross from the prefix into the input. With a prefix of 40 bytes and position
    // 30, a request for 100 returns 10, and the next read starts at input offset 0.
    if (stream->position < prefixSize) {
      const size_t n = std::min(len, static_cast<size_t>(prefixSize - stream->position));
      std::memcpy(buf, state.source->prefix.data() + stream->position, n);
      stream->position += static_cast<std::int64_t>(n);
      return static_cast<ssize_t>(n);
    }
    core::SeekableStream& reader = state.readerAt(stream->position - prefixSize);
    const std::int64_t n = reader.read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf), len));
    // The engine marks the end with a negative count, GMime with 0.
    if (n <= 0) return 0;
    stream->position += n;
    return static_cast<ssize_t>(n);
  } catch (const core::ExecutionTimeOutException&) {
    state.timeOut = std::current_exception();
    state.failed = true;
    errno = EIO;
    return -1;
  } catch (...) {
    state.failed = true;
    errno = EIO;
    return -1;
  }
}

ssize_t sourceWrite(GMimeStream*, const char*, size_t) {
  errno = EBADF;
  return -1;
}

int sourceFlush(GMimeStream*) { return 0; }

// Drops the reader but keeps the state, so a second close, such as the one from finalize, does
// nothing, and a later read opens a new reader.
int sourceClose(GMimeStream* stream) {
  SourceState& state = stateOf(stream);
  if (state.reader) {
    try {
      state.reader->close();
    } catch (...) {
    }
    state.reader = nullptr;
  }
  return 0;
}

gboolean sourceEos(GMimeStream* stream) {
  try {
    return stream->position >= endOf(stream);
  } catch (...) {
    return TRUE;
  }
}

int sourceReset(GMimeStream* stream) {
  stream->position = stream->bound_start;
  return 0;
}

// Targets are offsets in the whole source, not relative to the window: in a window from 100 to
// 200, SEEK_END with -10 gives 190 and SEEK_SET with 10 fails with EINVAL. Only the position
// changes here; the reader follows at the next read.
gint64 sourceSeek(GMimeStream* stream, gint64 offset, GMimeSeekWhence whence) {
  std::int64_t target = offset;
  try {
    if (whence == GMIME_STREAM_SEEK_CUR) target = stream->position + offset;
    if (whence == GMIME_STREAM_SEEK_END) target = endOf(stream) + offset;
  } catch (...) {
    errno = EIO;
    return -1;
  }
  if (target < stream->bound_start || (stream->bound_end != -1 && target > stream->bound_end)) {
    errno = EINVAL;
    return -1;
  }
  stream->position = target;
  return target;
}

gint64 sourceTell(GMimeStream* stream) { return stream->position; }

gint64 sourceLength(GMimeStream* stream) {
  try {
    return endOf(stream) - stream->bound_start;
  } catch (...) {
    errno = EIO;
    return -1;
  }
}

GMimeStream* newStream(std::shared_ptr<const SourceBytes> source, gint64 start, gint64 end) {
  auto* stream = static_cast<CvSourceStream*>(g_object_new(cv_source_stream_get_type(), nullptr));
  // The values follow the field order of SourceState. Polling starts off, so substreams do not
  // poll; newSourceStream turns it on for its own stream alone.
  stream->state = new SourceState{std::move(source), nullptr, -1, false, std::nullopt, false, nullptr};
  g_mime_stream_construct(&stream->parent, start, end);
  return &stream->parent;
}

GMimeStream* sourceSubstream(GMimeStream* stream, gint64 start, gint64 end) {
  return newStream(stateOf(stream).source, start, end);
}

}  // namespace

ObjectRef newSourceStream(std::shared_ptr<const SourceBytes> source, bool pollsTimeLimit) {
  ensureInitialised();
  GMimeStream* stream = newStream(std::move(source), 0, -1);
  stateOf(stream).polls = pollsTimeLimit;
  return ObjectRef(stream);
}

// The time-out is checked first because it sets `failed` as well. The argument must be a stream
// from newSourceStream, and failures of its substreams do not show here, as each has its own
// state.
void rethrowReadFailure(GMimeStream* sourceStream) {
  const SourceState& state = stateOf(sourceStream);
  if (state.timeOut) std::rethrow_exception(state.timeOut);
  if (state.failed) throw core::IOException("IO Error");
}

int GMimeInputStream::read() {
  std::uint8_t byte = 0;
  return read(std::span<std::uint8_t>(&byte, 1)) == 1 ? byte : -1;
}

// An empty span returns 0 before GMime is asked; otherwise its 0 would be turned into -1, the
// engine's mark for the end.
std::int64_t GMimeInputStream::read(std::span<std::uint8_t> into) {
  if (!stream_) throw core::IOException("Stream closed");
  if (into.empty()) return 0;
  const ssize_t n = g_mime_stream_read(stream_.as<GMimeStream>(), reinterpret_cast<char*>(into.data()), into.size());
  if (n < 0) throw core::IOException("IO Error");
  return n == 0 ? -1 : n;
}

void GMimeInputStream::close() {
  if (!stream_) return;
  g_mime_stream_close(stream_.as<GMimeStream>());
  // Releases the stream, so later reads raise "Stream closed" and a second close returns at once.
  stream_ = ObjectRef();
}

}  // namespace corvane::module::gmime

extern "C" {

// Runs when the last reference goes. The state must be deleted before the parent's finalize, after
// which the instance may not be touched.
static void cv_source_stream_finalize(GObject* object) {
  auto* stream = reinterpret_cast<CvSourceStream*>(object);
  if (stream->state) {
    corvane::module::gmime::sourceClose(&stream->parent);
    delete stream->state;
    stream->state = nullptr;
  }
  G_OBJECT_CLASS(cv_source_stream_parent_class)->finalize(object);
}

static void cv_source_stream_class_init(CvSourceStreamClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  objectClass->finalize = cv_source_stream_finalize;
  GMimeStreamClass* streamClass = GMIME_STREAM_CLASS(klass);
  streamClass->read = corvane::module::gmime::sourceRead;
  streamClass->write = corvane::module::gmime::sourceWrite;
  streamClass->flush = corvane::module::gmime::sourceFlush;
  streamClass->close = corvane::module::gmime::sourceClose;
  streamClass->eos = corvane::module::gmime::sourceEos;
  streamClass->reset = corvane::module::gmime::sourceReset;
  streamClass->seek = corvane::module::gmime::sourceSeek;
  streamClass->tell = corvane::module::gmime::sourceTell;
  streamClass->length = corvane::module::gmime::sourceLength;
  streamClass->substream = corvane::module::gmime::sourceSubstream;
}

static void cv_source_stream_init(CvSourceStream* stream) { stream->state = nullptr; }

}  // extern "C"
