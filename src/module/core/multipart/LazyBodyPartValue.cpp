/*
 * Gives access to one part of a multipart body and turns its content into a value on demand.
 * BodyPart finds the window of the content in the parsed source and opens it raw or through a
 * GMime decoding filter. LazyBodyPartValue picks a data format by the content type, reads the
 * decoded bytes on the first call of value() and keeps the result under a lock. A nested multipart
 * that the outer parse already split is handed to its reader as a part instead of bytes. The
 * schema is built from the headers without reading the content.
 */
#include "module/core/multipart/LazyBodyPartValue.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>

#include "core/exception/IOException.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/structure/Schema.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormatManager.h"
#include "module/core/multipart/MultiPartReader.h"
#include "module/option/SharedOptions.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "parser/location/Location.h"
#include "parser/location/CorvLocation.h"

namespace corvane::module {

namespace {

// Blank text gives "", and "  Base64 \r\n" gives "base64".
std::string lowerTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  std::string out(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
  // std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool sameHeaderName(std::string_view a, std::string_view b) {
  // The sizes must be compared first, since this form of std::equal reads as many characters of b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string transferEncodingName(const std::optional<std::string>& header) {
  const std::string name = header ? lowerTrimmed(*header) : std::string();
  return name == "binary" || name == "7bit" || name == "8bit" ? std::string() : name;
}

// With repeated headers the first one wins.
std::optional<std::string> BodyPart::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameHeaderName(key, name)) return value;
  }
  return std::nullopt;
}

std::string BodyPart::transferDecoding() const {
  if (const auto type = header("Content-Type")) {
    // Without a slash, find gives npos and the whole text is taken as the main type. These
    // containers are read as they stand, even when they name an encoding, so an unknown name does
    // not fail for them.
    const std::string main = lowerTrimmed(type->substr(0, type->find('/')));
    if (main == "multipart" || main == "message") return {};
  }
  const auto encoding = header("Content-Transfer-Encoding");
  const std::string name = transferEncodingName(encoding);
  if (name.empty()) return {};
  if (name == "base64" || name == "quoted-printable" || name == "uuencode" || name == "x-uuencode" || name == "x-uue") {
    return name;
  }
  // The header is present here, because a missing one gives an empty name and returned above. The
  // message shows it as written, not in lower case.
  throw core::IOException("Unknown encoding: " + *encoding);
}

// Leaf parts have no outerBoundary and return the stored window. For the others the end is
// searched once, even with several threads asking; if the scan throws, call_once leaves the flag
// unset and the next call tries again.
std::pair<std::int64_t, std::int64_t> BodyPart::window() const {
  if (!outerBoundary) return {contentStart, contentEnd};
  std::call_once(endFound_, [this] {
    const auto prefixSize = static_cast<std::int64_t>(body->source->prefix.size());
    Ref<core::SeekableStream> scan = body->source->input->spinOff(body->source->ctx.get());
    // Closes the scan when the search throws too; an exception leaving this destructor during
    // unwinding would end the process.
    struct CloseScan {
      core::SeekableStream& stream;
      ~CloseScan() {
        try {
          stream.close();
        } catch (...) {
        }
      }
    } closeScan{*scan};
    // Asks the enclosing part for its end, which may start that part's own search, and so on
    // outwards. Window offsets include the prefix, scan offsets do not: with a prefix of 50, a
    // contentStart of 350 is scanned from 300, an enclosing end of 1050 gives a limit of 1000, and
    // an end found at 800 is stored as 850.
    const std::int64_t limit = enclosing ? enclosing->window().second - prefixSize : body->source->input->size();
    foundEnd_ = contentEndFrom(*scan, contentStart - prefixSize, *outerBoundary, limit) + prefixSize;
  });
  return {contentStart, foundEnd_};
}

Ref<core::InputStream> BodyPart::openRaw() const {
  const auto [start, end] = window();
  // Each call makes a new substream with its own position and reader, so several streams of one
  // part can be read side by side. The handle takes over the reference the call returns.
  return makeRef<gmime::GMimeInputStream>(
      gmime::ObjectRef(g_mime_stream_substream(body->root.as<GMimeStream>(), start, end)));
}

Ref<core::InputStream> BodyPart::openDecoded() const {
  const std::string decoding = transferDecoding();
  if (decoding.empty()) return openRaw();
  // transferDecoding lets only five names through, so the last case stands for "uuencode",
  // "x-uuencode" and "x-uue".
  const GMimeContentEncoding encoding = decoding == "base64"             ? GMIME_CONTENT_ENCODING_BASE64
                                        : decoding == "quoted-printable" ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                                                         : GMIME_CONTENT_ENCODING_UUENCODE;
  const auto [start, end] = window();
  gmime::ObjectRef raw(g_mime_stream_substream(body->root.as<GMimeStream>(), start, end));
  // The filter stream keeps its own references to the raw stream and the filter, so the local
  // handles may release theirs on return.
  gmime::ObjectRef filtered(g_mime_stream_filter_new(raw.as<GMimeStream>()));
  // FALSE selects decoding; TRUE would encode.
  gmime::ObjectRef filter(g_mime_filter_basic_new(encoding, FALSE));
  g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.as<GMimeStream>()), filter.as<GMimeFilter>());
  return makeRef<gmime::GMimeInputStream>(std::move(filtered));
}

LazyBodyPartValue::LazyBodyPartValue(std::shared_ptr<const BodyPart> part, std::string partName,
                                     parser::MimeType defaultContent, model::EvaluationContext& ctx)
    : part_(std::move(part)), partName_(std::move(partName)), defaultContent_(std::move(defaultContent)), ctx_(ctx) {}

std::string LazyBodyPartValue::getContentType() const {
  if (auto type = part_->header("Content-Type")) return *type;
  return defaultContent_.toString();
}

parser::MimeType LazyBodyPartValue::mimeType() const {
  if (auto type = part_->header("Content-Type")) return parser::MimeType::fromSimpleString(*type);
  return defaultContent_;
}

parser::LocationRef LazyBodyPartValue::location() const { return parser::SimpleLocation::make(partName_); }

// The lock is held during the whole read, so concurrent callers wait and share one result. If the
// read throws, bodyValue_ stays empty and the next call reads again. The read uses the context
// captured at construction; only materializing uses the caller's.
model::ValueRef LazyBodyPartValue::value(model::EvaluationContext& ctx) const {
  std::lock_guard guard(lock_);
  if (!bodyValue_) bodyValue_ = readFromBodyPart();
  if (needsMaterialize_) {
    bodyValue_ = bodyValue_->materialize(ctx);
    needsMaterialize_ = false;
  }
  return bodyValue_;
}

// Reads nothing: it sets a flag that the next value() acts on, even when the content was read
// before. Content nobody asks for thus stays unread.
model::ValueRef LazyBodyPartValue::materialize(model::EvaluationContext&) const {
  std::lock_guard guard(lock_);
  needsMaterialize_ = true;
  return self();
}

model::ValueRef LazyBodyPartValue::readFromBodyPart() const {
  model::EvaluationContext& ctx = ctx_.get();
  const std::string contentType = getContentType();
  const parser::MimeType mediaType = parser::MimeType::fromSimpleString(contentType);
  const DataFormat* format = DataFormatManager::byContentType(mediaType, ctx);
  if (!format) {
    // No format takes this type, so the value is the decoded bytes.
    Ref<core::SeekableStream> bytes = core::SeekableStream::apply(part_->openDecoded(), ctx);
    return model::BinaryValues::apply(std::move(bytes), ctx);
  }
  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& option : format->readerOptions()) {
    // Content-Type parameters come from the message itself, so options of the security kind cannot
    // be set by them. Any other reader option whose name matches a parameter is.
    if (option->isSecurityKind()) continue;
    if (auto parameter = mediaType.parameter(option->name())) options.emplace_back(option->name(), *parameter);
  }
  // The charset parameter comes first, then the format's default, then UTF-8.
  std::string charsetName = mediaType.getCharset().value_or(
      format->defaultCharset() ? format->defaultCharset()->name() : std::string("UTF-8"));
  const platform::Charset* charset = platform::Charset::forName(charsetName);
  if (!charset) throw UnsupportedCharsetException(parser::UnknownLocation::ref(), charsetName);
  // A nested multipart's bytes stay unread: its parts are those GMime found in the outer parse.
  const bool parsed = MultiPartReader::parsedAlready(*part_);
  // The empty byte vector only fills the source argument; for a part already parsed, the reader
  // takes its input from the part given below.
  Ref<Reader> reader = format->reader(
      parsed ? SourceProvider::apply(std::vector<std::uint8_t>{}, *charset, mediaType)
             : SourceProvider::apply(part_->openDecoded(), *charset, mediaType),
      ctx);
  for (const auto& [name, text] : options) reader->setOption(parser::UnknownLocation::ref(), name, text, ctx);
  // Must come before read(): the multipart reader's doRead looks at the part to decide whether to
  // use the outer parse, and takes the nesting depth from it. Without it a nested body would be
  // parsed from the empty source.
  if (auto* multipart = core::dynCast<MultiPartReader>(reader.get())) multipart->readPartOf(part_);
  return reader->read(partName_, ctx);
}

// For "text/plain; charset=UTF-8" the encoding is "UTF-8", the media type is the full text and the
// MIME type is "text/plain". Without a charset the encoding property is left out.
model::SchemaRef LazyBodyPartValue::schema(model::EvaluationContext& ctx) const {
  auto name = [](std::u16string_view text) { return model::StringValue::apply(std::u16string(text)); };
  std::vector<model::SchemaProperty> properties;
  // The lazy raw property captures this shared pointer and not the value itself, so it stays
  // usable after the value is gone. Its bytes are decoded by the transfer encoding but not read by
  // a data format.
  std::shared_ptr<const BodyPart> part = part_;
  model::CapturedContext captured(ctx);
  properties.emplace_back(name(model::SchemaNames::RAW_PROPERTY_NAME), model::LazyValue::apply(
                                                                          [part, captured] {
                                                                            model::EvaluationContext& c = captured.get();
                                                                            return model::BinaryValues::apply(
                                                                                       part->openDecoded(), c)
                                                                                ->materialize(c);
                                                                          },
                                                                          {}));
  const parser::MimeType type = mimeType();
  if (auto charset = type.getCharset()) {
    properties.emplace_back(name(model::SchemaNames::ENCODING_PROPERTY_NAME), model::StringValue::fromUtf8(*charset));
  }
  const std::string contentType = getContentType();
  properties.emplace_back(name(model::SchemaNames::MEDIA_TYPE_PROPERTY_NAME),
                          model::LazyValue::apply([contentType] { return model::StringValue::fromUtf8(contentType); }, {}));
  properties.emplace_back(name(model::SchemaNames::MIME_TYPE_PROPERTY_NAME),
                          model::StringValue::fromUtf8(type.toStringWithoutParameters()));
  return model::SchemaNames::apply(std::move(properties));
}

}  // namespace corvane::module
