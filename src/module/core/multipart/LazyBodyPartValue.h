#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/io/InputStream.h"
#include "core/io/SeekableStream.h"
#include "model/CapturedContext.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/core/multipart/GMimeStreams.h"
#include "parser/module/MimeType.h"

typedef struct _GMimeObject GMimeObject;

namespace corvane::module {

// Header names compare without regard to letter case.
bool sameHeaderName(std::string_view a, std::string_view b);
// A Content-Transfer-Encoding value trimmed and in lower case; "" for the names that leave the bytes
// as they are (binary, 7bit, 8bit) and for none.
std::string transferEncodingName(const std::optional<std::string>& header);

// One parse of a multipart body: the source its streams read and GMime's multipart, which holds
// every part.
struct ParsedBody {
  std::shared_ptr<const gmime::SourceBytes> source;
  gmime::ObjectRef root;       // the stream over the whole source
  gmime::ObjectRef multipart;  // what GMime parsed from it
};

// One part of a parse: its header lines as written (texts of the header bytes, UTF-8 when they
// are valid UTF-8, else one character per byte) and the window of its content in the source.
struct BodyPart {
  std::shared_ptr<const ParsedBody> body;
  std::vector<std::pair<std::string, std::string>> headers;
  // GMime's object of the part, held by the body's tree: a nested multipart is read from it, not
  // parsed again.
  GMimeObject* object = nullptr;
  // The nesting of the body the part belongs to: 1 for the parts of the input's own body.
  std::int32_t depth = 1;
  std::int64_t contentStart = 0;
  // Where the content ends; for a nested multipart or message (GMime keeps no content stream for
  // them) found on first use, so that a read of nested bodies does not scan each level's rest.
  std::int64_t contentEnd = 0;
  // The boundary of the body the part belongs to (set when the end is found on first use), and the
  // part whose content that body is (none for the input's own body): the end is no farther than
  // that part's.
  std::optional<std::string> outerBoundary;
  std::shared_ptr<const BodyPart> enclosing;

  // The value of the first header of the name, letter case ignored.
  std::optional<std::string> header(std::string_view name) const;
  // The transfer encoding the content is decoded by: empty for none ("binary", "7bit", "8bit", no
  // header, and every multipart/* or message/* part); "Unknown encoding: " for names GMime does not
  // know fails here.
  std::string transferDecoding() const;
  // A new stream of the content bytes as they are in the body.
  Ref<core::InputStream> openRaw() const;
  // A new stream of the content bytes decoded by the transfer encoding.
  Ref<core::InputStream> openDecoded() const;
  // The window of the content in the source: (start, end).
  std::pair<std::int64_t, std::int64_t> window() const;

 private:
  mutable std::once_flag endFound_;
  mutable std::int64_t foundEnd_ = 0;
};

// The end of a content that starts at the offset (offsets without the source's prefix): the line
// break before the next line of the boundary, else `limit`.
std::int64_t contentEndFrom(core::SeekableStream& input, std::int64_t start, const std::string& boundary,
                            std::int64_t limit);

// The content of a part read by the multipart reader: read on first use with the data format its
// Content-Type names (else the default content type's; a binary when no format takes it), then
// kept. Its schema describes the part: "raw", "encoding", "mediaType" and "mimeType".
class LazyBodyPartValue final : public model::DelegateValue {
 public:
  LazyBodyPartValue(std::shared_ptr<const BodyPart> part, std::string partName, parser::MimeType defaultContent,
                    model::EvaluationContext& ctx);

  const std::shared_ptr<const BodyPart>& part() const noexcept { return part_; }
  // The first Content-Type header as written, else the default content type's text.
  std::string getContentType() const;
  // The first Content-Type header parsed, else the default content type.
  parser::MimeType mimeType() const;

  model::ValueRef value(model::EvaluationContext& ctx) const override;
  parser::LocationRef location() const override;
  model::ValueRef materialize(model::EvaluationContext& ctx) const override;
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext& ctx) const override { return materialize(ctx); }
  model::SchemaRef schema(model::EvaluationContext& ctx) const override;
  bool isSimilarValue(const model::Value& other, model::EvaluationContext& ctx) const override {
    return equals(other, ctx);
  }

 private:
  model::ValueRef readFromBodyPart() const;

  std::shared_ptr<const BodyPart> part_;
  std::string partName_;
  parser::MimeType defaultContent_;
  model::CapturedContext ctx_;
  mutable std::mutex lock_;
  mutable model::ValueRef bodyValue_;
  mutable bool needsMaterialize_ = false;
  [[no_unique_address]] model::ValueKindStamp<model::ValueKind::LazyBodyPartValue> kindStamp_{this};
};

}  // namespace corvane::module
