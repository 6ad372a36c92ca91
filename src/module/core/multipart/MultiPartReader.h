#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "model/values/Value.h"
#include "module/core/multipart/MultiPartSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

struct BodyPart;

// The deepest nesting of multipart bodies a read takes: the input's body is at level 1, the body of
// a multipart part in it at level 2, and so on.
inline constexpr std::int32_t kMultipartMaxDepth = 255;

// Reads a MIME multipart body into the object {preamble?, parts}: one entry per part, keyed by its
// Content-Disposition name (else "part" and its index), holding its headers and its content. GMime
// parses the body once over windows of the input, nested multiparts included; contents are read
// only when used, a nested multipart's from that parse.
class MultiPartReader final : public SourceProviderAwareReader {
 public:
  MultiPartReader(Ref<SourceProvider> source, Ref<MultiPartReaderSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const DataFormat& dataFormat() const override;
  Settings& settings() override { return *settings_; }
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }
  std::string getName() const override { return "MultiPart"; }

  // Whether the part's content is a multipart body that the parse of its outer body holds whole.
  static bool parsedAlready(const BodyPart& part);
  // Makes the read that of the part's content: from the outer parse when it holds it, else by
  // parsing the content (at the part's nesting, for the depth limit).
  void readPartOf(std::shared_ptr<const BodyPart> part) { part_ = std::move(part); }

  // The parameters of a Content-Disposition value, in order (a repeated name keeps its first
  // place and its last value).
  static parser::MimeType::Parameters parseContentDisposition(std::string_view value);
  // The disposition type: the text before the first ";", not trimmed.
  static std::string contentDispositionSubType(std::string_view value);
  // The text of the expected value type in the writer's messages (nine lines).
  static const std::string& multipartTypeText();

 private:
  Ref<SourceProvider> source_;
  Ref<MultiPartReaderSettings> settings_;
  std::shared_ptr<const BodyPart> part_;  // the part whose content this reads, if any
  [[no_unique_address]] core::TaggedRefCounted::Stamp<ReaderKind::MultiPart> kindStamp_{this};
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct KindOf<module::MultiPartReader>
    : KindRange<module::Reader, module::ReaderKind, module::ReaderKind::MultiPart, module::ReaderKind::MultiPart> {};
}  // namespace corvane::core
