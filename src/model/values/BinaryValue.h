#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "core/io/InputStream.h"
#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"

namespace corvane::model {

// A binary value: its content is a seekable stream over its bytes. Binaries equal and hash by
// their bytes; they have no order. The stream provider is asked once, on first use.
class BinaryValue : public LocatedValue {
 public:
  using StreamProvider = std::function<Ref<core::InputStream>()>;

  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Binary); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  // The other is a binary of the same bytes (both read whole).
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return equals(other, ctx); }
  // The hash of the bytes, so that equal binaries hash alike.
  std::int32_t hashCode(EvaluationContext& ctx) const override;

  // The stream the provider gave, asked for once.
  Ref<core::InputStream> getStream() const;
  // That stream made re-readable under ctx (itself when it already is one), made once: every
  // materialization of a read-once source reads through the one stream, which keeps what a cut read
  // took from the source.
  Ref<core::SeekableStream> reReadableStream(EvaluationContext& ctx) const;

 protected:
  BinaryValue(StreamProvider provider, LocationProvider delegate, SchemaRef schema)
      : LocatedValue(std::move(delegate), std::move(schema)), provider_(std::move(provider)) {}
  // The source turned into a re-readable stream under ctx (itself when it already is one), read
  // to its end into a transfer buffer of the memory service, then kept by a new eager value.
  ValueRef eagerCopy(const char* owner, EvaluationContext& ctx) const;

 private:
  StreamProvider provider_;
  mutable std::mutex lock_;
  mutable core::OnceValue<Ref<core::InputStream>> stream_;
  mutable core::OnceValue<Ref<core::SeekableStream>> reReadable_;
  mutable std::atomic<bool> reReadableRegistered_{false};
};

// A binary whose bytes can be read any number of times: every evaluation is an independent reader
// from the first byte, closed with the execution.
class MaterializedBinaryValue : public BinaryValue {
 public:
  MaterializedBinaryValue(StreamProvider provider, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : BinaryValue(std::move(provider), std::move(delegate), std::move(schema)) {}

  Content evaluate(EvaluationContext& ctx) const override;
  // The value's own seekable stream.
  Ref<core::SeekableStream> underlyingStream() const;
  ValueRef materialize(EvaluationContext&) const override { return self(); }
  ValueRef legacyEagerMaterialization(EvaluationContext&) const override { return self(); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override { return eagerCopy("MaterializedBinaryValue", ctx); }
};

class EagerMaterializedBinaryValue final : public MaterializedBinaryValue {
 public:
  using MaterializedBinaryValue::MaterializedBinaryValue;
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
};

// A binary whose source can be read once: evaluations read forward from where the source stands.
// Reading it again after bytes were taken is an error (ConsumedValueException); materialize it
// before its first read to read it twice.
class StreamingBinaryValue final : public BinaryValue {
 public:
  StreamingBinaryValue(StreamProvider provider, LocationProvider delegate = {}, SchemaRef schema = nullptr);

  Content evaluate(EvaluationContext& ctx) const override;
  // Reads nothing: the materialized value turns the source into a re-readable stream when it is
  // first read.
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override { return materialize(ctx); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override { return eagerCopy("StreamingBinaryValue", ctx); }
};

// Factories and byte readers of binary values.
class BinaryValues {
 public:
  // A materialized binary when the stream is a seekable stream that can be read again, else a
  // streamed one.
  static ValueRef apply(Ref<core::InputStream> stream, LocationProvider delegate, SchemaRef schema, EvaluationContext& ctx);
  static ValueRef apply(Ref<core::InputStream> stream, EvaluationContext& ctx) { return apply(std::move(stream), {}, nullptr, ctx); }
  // A materialized binary over the bytes (not copied).
  static ValueRef apply(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

  // Every byte of a binary value.
  static std::vector<std::uint8_t> getBytes(const Value& binary, bool close, EvaluationContext& ctx);
  // The bytes read until the end through a transfer buffer of the memory service; closes the input
  // when asked, also on failure.
  static std::vector<std::uint8_t> getBytesFromInputStream(core::InputStream& input, core::MemoryService& memory, bool close);
  // The text the character set (by name; UTF-8 and the ISO-8859-1 and US-ASCII names here)
  // decodes from the stream's bytes.
  static std::u16string toString(core::SeekableStream& stream, const std::string& charset, core::MemoryService& memory,
                                 bool close);
  // A second reader of the stream, registered with the context, read to its end into the buffer.
  static void consumeAll(core::SeekableStream& stream, std::vector<std::uint8_t>& buffer, EvaluationContext& ctx);
};

}  // namespace corvane::model
