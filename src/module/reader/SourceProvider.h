#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Casting.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/io/InputStream.h"
#include "model/structure/CharSequence.h"
#include "parser/module/MimeType.h"
#include "platform/charset/Charset.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// The source provider classes, each stamped by its class in the TaggedRefCounted byte (core::isa,
// cast and dynCast over a SourceProvider).
enum class SourceProviderKind : std::uint8_t {
  Other,
  String,
  File,
  InputStream,
  BufferedCharSequence,
  HostObject,
};

// What a data-format reader reads: the content of one input, the character set its bytes are in
// and the media type it was declared with.
class SourceProvider : public core::TaggedRefCounted {
 public:
  // The content as a byte stream.
  virtual Ref<core::InputStream> asInputStream(model::EvaluationContext& context) = 0;
  virtual const platform::Charset& charset() const = 0;
  // Whether the content can be read more than once.
  virtual bool consumedMultipleTimes() = 0;
  const std::optional<parser::MimeType>& mimeType() const noexcept { return mimeType_; }

  // A provider is returned unchanged.
  static Ref<SourceProvider> apply(Ref<SourceProvider> provider) { return provider; }
  // Text: a StringSourceProvider of the text as it is now.
  static Ref<SourceProvider> apply(std::u16string text, const platform::Charset& charset = platform::Charset::utf8(),
                                   std::optional<parser::MimeType> mimeType = std::nullopt);
  // Bytes: an InputStreamSourceProvider over an in-memory stream of them, from offset 0.
  static Ref<SourceProvider> apply(std::vector<std::uint8_t> bytes,
                                   const platform::Charset& charset = platform::Charset::utf8(),
                                   std::optional<parser::MimeType> mimeType = std::nullopt);
  // A byte stream of any kind (seekable ones included): an InputStreamSourceProvider.
  static Ref<SourceProvider> apply(Ref<core::InputStream> stream,
                                   const platform::Charset& charset = platform::Charset::utf8(),
                                   std::optional<parser::MimeType> mimeType = std::nullopt);
  // A file: a FileSourceProvider.
  static Ref<SourceProvider> apply(std::filesystem::path file, const platform::Charset& charset = platform::Charset::utf8(),
                                   std::optional<parser::MimeType> mimeType = std::nullopt);
  // A run-time text: a BufferedCharSequenceProvider for the forms not held in memory as plain
  // text, else a StringSourceProvider of the text.
  static Ref<SourceProvider> apply(const model::TextRef& text, const platform::Charset& charset = platform::Charset::utf8(),
                                   std::optional<parser::MimeType> mimeType = std::nullopt);
  // Content of the embedding that is no text, bytes, stream or file (none included).
  static Ref<SourceProvider> apply(std::optional<core::HostContentDescription> host,
                                   std::optional<parser::MimeType> mimeType = std::nullopt);

 protected:
  explicit SourceProvider(std::optional<parser::MimeType> mimeType) : mimeType_(std::move(mimeType)) {}

 private:
  std::optional<parser::MimeType> mimeType_;
};

// The KindOf entry of a source provider class.
template <SourceProviderKind K>
using SourceProviderKindOf = core::KindRange<SourceProvider, SourceProviderKind, K, K>;

// Text in memory; every asInputStream encodes it afresh (unmappable characters become the set's
// replacement) and is not registered with the context.
class StringSourceProvider final : public SourceProvider {
 public:
  StringSourceProvider(std::u16string underling, const platform::Charset& charset, std::optional<parser::MimeType> mimeType)
      : StringSourceProvider(model::StringCharSequence::make(std::move(underling)), charset, std::move(mimeType)) {}
  // The text of a run-time text held in memory, shared, not copied.
  StringSourceProvider(model::TextRef text, const platform::Charset& charset, std::optional<parser::MimeType> mimeType)
      : SourceProvider(std::move(mimeType)), text_(std::move(text)), charset_(charset) {}

  Ref<core::InputStream> asInputStream(model::EvaluationContext& context) override;
  const platform::Charset& charset() const override { return charset_; }
  bool consumedMultipleTimes() override { return true; }
  const model::TextRef& text() const noexcept { return text_; }

 private:
  model::TextRef text_;
  const platform::Charset& charset_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceProviderKind::String> kindStamp_{this};
};

// A file, opened for reading on each asInputStream; the open stream is registered with the
// context.
class FileSourceProvider final : public SourceProvider {
 public:
  FileSourceProvider(std::filesystem::path underling, const platform::Charset& charset,
                     std::optional<parser::MimeType> mimeType)
      : SourceProvider(std::move(mimeType)), underling_(std::move(underling)), charset_(charset) {}

  // Fails with IOException when the file cannot be opened.
  Ref<core::InputStream> asInputStream(model::EvaluationContext& context) override;
  const platform::Charset& charset() const override { return charset_; }
  bool consumedMultipleTimes() override { return true; }
  const std::filesystem::path& underling() const noexcept { return underling_; }

 private:
  std::filesystem::path underling_;
  const platform::Charset& charset_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceProviderKind::File> kindStamp_{this};
};

// A byte stream, handed out itself (no copy, no rewind) and registered with the context on every
// asInputStream.
class InputStreamSourceProvider final : public SourceProvider {
 public:
  InputStreamSourceProvider(Ref<core::InputStream> underling, const platform::Charset& charset,
                            std::optional<parser::MimeType> mimeType)
      : SourceProvider(std::move(mimeType)), underling_(std::move(underling)), charset_(charset) {}

  Ref<core::InputStream> asInputStream(model::EvaluationContext& context) override;
  const platform::Charset& charset() const override { return charset_; }
  // True only for a seekable stream that can be read again.
  bool consumedMultipleTimes() override;
  const Ref<core::InputStream>& underling() const noexcept { return underling_; }
  // Marks the stream as opened for this source alone (a URL's content), not a host's input or a
  // run's binary: a reader of it may keep it past the run (SourceReader::leaveExecution).
  void ownStream() noexcept { ownsStream_ = true; }
  bool ownsStream() const noexcept { return ownsStream_; }

 private:
  Ref<core::InputStream> underling_;
  const platform::Charset& charset_;
  bool ownsStream_ = false;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceProviderKind::InputStream> kindStamp_{this};
};

// A large text: encoded whole into a buffer that moves to a temporary file beyond the memory
// threshold, and read from there; the stream is registered with the context.
class BufferedCharSequenceProvider final : public SourceProvider {
 public:
  BufferedCharSequenceProvider(model::TextRef underling, const platform::Charset& charset,
                               std::optional<parser::MimeType> mimeType)
      : SourceProvider(std::move(mimeType)), underling_(std::move(underling)), charset_(charset) {}

  Ref<core::InputStream> asInputStream(model::EvaluationContext& context) override;
  const platform::Charset& charset() const override { return charset_; }
  bool consumedMultipleTimes() override { return true; }
  const model::TextRef& underling() const noexcept { return underling_; }

 private:
  model::TextRef underling_;
  const platform::Charset& charset_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceProviderKind::BufferedCharSequence> kindStamp_{this};
};

// Content that cannot be read as bytes: asInputStream fails with InvalidDataSourceForMimeType
// and charset with std::runtime_error "Host Object Source does not support CharSet".
class HostObjectSourceProvider final : public SourceProvider {
 public:
  HostObjectSourceProvider(std::optional<core::HostContentDescription> underling, std::optional<parser::MimeType> mimeType)
      : SourceProvider(std::move(mimeType)), underling_(std::move(underling)) {}

  Ref<core::InputStream> asInputStream(model::EvaluationContext& context) override;
  const platform::Charset& charset() const override;
  bool consumedMultipleTimes() override { return true; }
  const std::optional<core::HostContentDescription>& underling() const noexcept { return underling_; }

 private:
  std::optional<core::HostContentDescription> underling_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceProviderKind::HostObject> kindStamp_{this};
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct KindOf<module::StringSourceProvider> : module::SourceProviderKindOf<module::SourceProviderKind::String> {};
template <>
struct KindOf<module::FileSourceProvider> : module::SourceProviderKindOf<module::SourceProviderKind::File> {};
template <>
struct KindOf<module::InputStreamSourceProvider>
    : module::SourceProviderKindOf<module::SourceProviderKind::InputStream> {};
template <>
struct KindOf<module::BufferedCharSequenceProvider>
    : module::SourceProviderKindOf<module::SourceProviderKind::BufferedCharSequence> {};
template <>
struct KindOf<module::HostObjectSourceProvider>
    : module::SourceProviderKindOf<module::SourceProviderKind::HostObject> {};
}  // namespace corvane::core
