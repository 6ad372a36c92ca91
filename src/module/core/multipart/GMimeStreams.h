#pragma once

// The bridge between the engine's streams and GMime: a GMime stream over a seekable input (after
// a prefix of bytes of our own) whose substreams are windows read through spin-offs of the input,
// so that GMime's persistent parse copies nothing; an engine input stream over any GMime stream;
// and an owning handle of GObjects.

#include <cstdint>
#include <memory>
#include <string>

#include "core/io/InputStream.h"
#include "core/io/SeekableStream.h"
#include "model/CapturedContext.h"

typedef struct _GMimeStream GMimeStream;

namespace corvane::module::gmime {

// Starts GMime once per process.
void ensureInitialised();

// An owned reference of a GObject, released with the handle.
class ObjectRef {
 public:
  ObjectRef() noexcept = default;
  // Takes over the caller's reference.
  explicit ObjectRef(void* object) noexcept : object_(object) {}
  ObjectRef(const ObjectRef& other) noexcept;
  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ObjectRef();
  // Adds a reference of the caller's object.
  static ObjectRef retain(void* object) noexcept;

  template <class T>
  T* as() const noexcept {
    return static_cast<T*>(object_);
  }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  void* object_ = nullptr;
};

// What the GMime streams of one parse read: the prefix, then the bytes of the input. The input is
// read only through spin-offs, one per stream.
struct SourceBytes {
  std::string prefix;
  Ref<core::SeekableStream> input;
  model::CapturedContext ctx;
};

// A GMime stream over the whole source; its substreams are streams of the same kind. A stream that
// polls the time limit of the source's run (the one GMime parses) fails a read once it is spent.
ObjectRef newSourceStream(std::shared_ptr<const SourceBytes> source, bool pollsTimeLimit = false);
// After a parse of the source stream (GMime's parser takes a failed read for the end): raises the
// time-limit error that failed a read, else "IO Error" when a read failed.
void rethrowReadFailure(GMimeStream* sourceStream);

// The GMime stream as an engine byte stream; closing it closes the GMime stream.
class GMimeInputStream final : public core::InputStream {
 public:
  explicit GMimeInputStream(ObjectRef stream) : stream_(std::move(stream)) {}
  int read() override;
  std::int64_t read(std::span<std::uint8_t> into) override;
  void close() override;

 private:
  ObjectRef stream_;
};

}  // namespace corvane::module::gmime
