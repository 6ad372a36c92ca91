/*
 * Turns encoded input, which is either a finished string or a UTF-8 reader, into a single kind of
 * text reference. A string is wrapped directly, while a reader goes behind an adapter that the
 * buffered sequence reads through.
 */
#include "model/structure/EncodedCharSequence.h"

#include "model/structure/ReaderBasedBufferedCharSequence.h"
#include "module/reader/UTF8BufferedCharSequenceReader.h"

namespace corvane::model {

namespace {

// The UTF-8 chunk reader behind the reader seam; positions are its byte offsets.
class Utf8ChunkReader final : public BufferedCharSequenceReader {
 public:
  explicit Utf8ChunkReader(Ref<module::UTF8BufferedCharSequenceReader> reader) : reader_(std::move(reader)) {}

  // Counts bytes, not UTF-16 units: after "é" it has advanced by 2 although the text holds one
  // unit.
  Position position() const override { return reader_->position().bytePosition; }
  std::u16string readAll() override { return reader_->readAll(); }
  std::optional<std::u16string> readChunk() override { return reader_->readChunk(); }
  void reset() override { reader_->reset(); }
  void seek(Position position) override { reader_->seek({position}); }

 private:
  Ref<module::UTF8BufferedCharSequenceReader> reader_;
};

}  // namespace

// Taken by value so that the string or the reader reference can be moved out.
TextRef charSequenceOf(module::EncodedCharSequence encoded) {
  if (auto* text = std::get_if<std::u16string>(&encoded)) return StringCharSequence::make(std::move(*text));
  return ReaderBasedBufferedCharSequence::make(
      std::make_unique<Utf8ChunkReader>(std::get<Ref<module::UTF8BufferedCharSequenceReader>>(std::move(encoded))));
}

}  // namespace corvane::model
