/*
 * Turns an object with `parts` and an optional `preamble` into the bytes of a MIME multipart body.
 * Each part is first reduced to a name, header lines and a function that opens a stream over its
 * content, because contents are read twice: once to look for the boundary and once to be written.
 * The boundary is settled before the first byte of the body is made. The body is then assembled in
 * a buffer and copied to the output when complete, so an earlier failure leaves no partial body
 * there.
 */
#include "module/core/multipart/MultiPartWriter.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <new>

#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/exception/ExecutionException.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/DataFormatManager.h"
#include "module/core/multipart/LazyBodyPartValue.h"
#include "module/core/multipart/MultiPartReader.h"
#include "module/option/SharedOptions.h"
#include "parser/location/CorvLocation.h"

namespace corvane::module {

namespace {

using Members = std::vector<std::pair<std::string, model::ValueRef>>;

const model::Type& type(model::TypeKind kind) { return model::RuntimeTypes::get(kind); }

// The members of an object by local name, in the order of first appearance; a repeated name
// takes the last value.
Members membersOf(const model::ValueRef& object, model::EvaluationContext& ctx) {
  Members members;
  const model::ValueRef coerced = type(model::TypeKind::Object).coerce(object, ctx);
  for (model::PairIteratorRef pairs = coerced->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
       pairs->hasNext();) {
    const model::KeyValuePair pair = pairs->next();
    std::string name = core::toUtf8(model::ObjectSeq::nameOf(*pair.key(), ctx).name());
    auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
    if (found != members.end()) {
      // The entry keeps its place and changes its value: {a: 1, b: 2, a: 3} gives a = 3, then b =
      // 2.
      found->second = pair.value();
    } else {
      members.emplace_back(std::move(name), pair.value());
    }
  }
  return members;
}

// Compares names exactly, case included, and returns null when there is no such member. The
// pointer leads into the given vector, so it must not be used after that vector changes or goes
// away.
const model::ValueRef* find(const Members& members, std::string_view name) {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string stringOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return core::toUtf8(type(model::TypeKind::String).coerce(value, ctx)->evaluate(ctx).as<model::TextRef>()->text());
}

// Boundaries and header lines are written as they stand, so a CR or LF inside one would begin a
// new line of the body. Callers check with this and fail instead of writing such text.
bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A Content-Disposition parameter value in double quotes, with its quotes and backslashes escaped.
std::string quotedParameter(std::string_view text) {
  // For example, a"b\c becomes "a\"b\\c". Line breaks pass through unchanged, so callers have to
  // rule them out themselves.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The match is exact, so the name has to be in lower case. No value, as for 8bit or binary, tells
// contentOf to hand out the decoded bytes without encoding them.
std::optional<GMimeContentEncoding> gmimeEncoding(std::string_view name) {
  if (name == "base64") return GMIME_CONTENT_ENCODING_BASE64;
  if (name == "quoted-printable") return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
  if (name == "uuencode" || name == "x-uuencode" || name == "x-uue") return GMIME_CONTENT_ENCODING_UUENCODE;
  return std::nullopt;
}

// The bytes of a stream encoded by a transfer encoding as they are read.
class EncodingInputStream final : public core::InputStream {
 public:
  EncodingInputStream(Ref<core::InputStream> source, GMimeContentEncoding encoding) : source_(std::move(source)) {
    g_mime_encoding_init_encode(&state_, encoding);
  }
  int read() override {
    std::uint8_t byte = 0;
    // The span read gives 1 or -1 for a span of one byte, never 0, because it loops until it has
    // output or the source has ended.
    return read(std::span<std::uint8_t>(&byte, 1)) == 1 ? byte : -1;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    // A refill can yield nothing, since base64 works on groups of three bytes and keeps a
    // remainder in state_. Looping until there is output keeps a caller from seeing 0 bytes in the
    // middle of the stream.
    while (at_ == out_.size()) {
      if (ended_) return -1;
      std::array<std::uint8_t, 8192> in{};
      const std::int64_t n = source_->read(std::span<std::uint8_t>(in));
      const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
      // GMime writes through a bare pointer without knowing the room behind it, so the buffer is
      // sized before the call and cut to the bytes really made after it.
      out_.assign(g_mime_encoding_outlen(&state_, count) + 16, '\0');
      const char* bytes = reinterpret_cast<const char*>(in.data());
      // At the end of the source the state may still hold input not yet encoded, such as the last
      // one or two bytes of a base64 group. The flush writes them out; without it the tail of the
      // content would be lost.
      const std::size_t made = n < 0 ? g_mime_encoding_flush(&state_, bytes, 0, out_.data())
                                     : g_mime_encoding_step(&state_, bytes, count, out_.data());
      out_.resize(made);
      at_ = 0;
      // The end is only noted here, so that the flushed bytes are handed out first; the refill
      // after them returns -1.
      ended_ = n < 0;
    }
    // A small span takes what fits and at_ remembers the rest: 100 encoded bytes read through a
    // span of 40 come as 40, 40 and 20.
    const std::size_t count = std::min(into.size(), out_.size() - at_);
    std::copy_n(out_.data() + at_, count, reinterpret_cast<char*>(into.data()));
    at_ += count;
    return static_cast<std::int64_t>(count);
  }
  void close() override { source_->close(); }

 private:
  Ref<core::InputStream> source_;
  GMimeEncoding state_{};
  std::string out_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// Header names in the order their lines are written; other names come after them, Content-Length
// and Status last.
constexpr std::array<std::string_view, 27> kLeadingHeaders = {
    "Return-Path", "Received",    "Resent-Date", "Resent-From", "Resent-Sender", "Resent-To",
    "Resent-Cc",   "Resent-Bcc",  "Resent-Message-Id", "Date",  "From",          "Sender",
    "Reply-To",    "To",          "Cc",          "Bcc",         "Message-Id",    "In-Reply-To",
    "References",  "Subject",     "Comments",    "Keywords",    "Errors-To",     "MIME-Version",
    "Content-Type", "Content-Transfer-Encoding", "Content-MD5"};

// Whether the content of a stream holds the text.
bool contains(core::InputStream& input, std::string_view text) {
  std::string window;
  std::array<std::uint8_t, 8192> chunk{};
  for (;;) {
    const std::int64_t n = input.read(std::span<std::uint8_t>(chunk));
    if (n < 0) return false;
    window.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
    if (window.find(text) != std::string::npos) return true;
    // Keeps the last text.size() bytes so that a match split between two chunks is found. If the
    // first 4 bytes of a 10-byte text end one chunk, they stay in the window and meet the other 6
    // when the next chunk is appended.
    if (window.size() > text.size()) window.erase(0, window.size() - text.size());
  }
}

// Copies until a read returns a negative count; a read of 0 bytes does not end it. Neither stream
// is closed here, which is left to the caller.
void copy(core::InputStream& input, core::OutputStream& out) {
  std::array<std::uint8_t, 8192> chunk{};
  for (;;) {
    const std::int64_t n = input.read(std::span<std::uint8_t>(chunk));
    if (n < 0) return;
    out.write(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
  }
}

void writeText(core::OutputStream& out, std::string_view text) {
  out.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A maker of new readers of a seekable stream's bytes.
std::function<Ref<core::InputStream>()> readersOf(Ref<core::SeekableStream> stream, model::EvaluationContext& ctx) {
  model::CapturedContext captured(ctx);
  return [stream = std::move(stream), captured]() -> Ref<core::InputStream> {
    return stream->spinOff(captured.get());
  };
}

}  // namespace

std::vector<std::pair<std::string, std::string>> MultiPartWriter::orderedHeaders(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<std::pair<std::string, std::string>> ordered;
  ordered.reserve(headers.size());
  auto appendGroup = [&](std::string_view name) {
    // Marks where this group begins, so that the reversal below touches only the headers just
    // appended.
    const std::size_t first = ordered.size();
    for (const auto& header : headers) {
      if (sameHeaderName(header.first, name)) ordered.push_back(header);
    }
    // Repeated headers of these two names come out in reverse, r1 and r2 as r2 and r1; those of
    // other names keep their given order.
    if (sameHeaderName(name, "Return-Path") || sameHeaderName(name, "Received")) std::reverse(ordered.begin() + first, ordered.end());
  };
  auto isTrailing = [](std::string_view name) { return sameHeaderName(name, "Content-Length") || sameHeaderName(name, "Status"); };
  for (const std::string_view name : kLeadingHeaders) appendGroup(name);
  std::vector<std::string> others;
  for (const auto& header : headers) {
    const std::string& name = header.first;
    const bool leading = std::any_of(kLeadingHeaders.begin(), kLeadingHeaders.end(),
                                     [&](std::string_view known) { return sameHeaderName(known, name); });
    // Each other name is listed once, because appendGroup collects all its headers in one go; a
    // name listed twice would have them written twice. X-A, Content-Type, X-B, X-A comes out as
    // Content-Type, X-A, X-A, X-B.
    const bool seen = std::any_of(others.begin(), others.end(), [&](const std::string& o) { return sameHeaderName(o, name); });
    if (!leading && !isTrailing(name) && !seen) others.push_back(name);
  }
  for (const std::string& name : others) appendGroup(name);
  appendGroup("Content-Length");
  appendGroup("Status");
  return ordered;
}

// Always throws, and callers count on that: doWriteValue, for one, dereferences partsValue after
// the null check without an else branch.
void MultiPartWriter::fail(const model::Value& value, std::string message) {
  throw core::WriterExecutionException(value.location(), getName(), std::move(message));
}

void MultiPartWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  // Has to be read before the next line stores a boundary in the settings. From then on only this
  // flag tells a made-up boundary, which may be replaced on a clash, from one the user chose,
  // which may not.
  const bool generated = !settings_->boundary();
  if (generated) settings_->set("boundary", std::optional<std::string>(MultiPartWriterSettings::getUniqueBoundaryValue()));
  std::string boundary = *settings_->boundary();
  if (holdsLineBreak(boundary)) fail(*value, "The boundary must not hold a line break");
  const std::string& expected = MultiPartReader::multipartTypeText();

  Members members;
  try {
    members = membersOf(value, ctx);
  } catch (const core::InternalExecutionException&) {
    // Internal errors and lack of memory go on unchanged, so that they are not reported as a value
    // of the wrong type.
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    fail(*value, "Expecting type is " + expected + " but got " + value->valueType(ctx)->name());
  }
  std::optional<std::string> preamble;
  if (const model::ValueRef* text = find(members, "preamble")) preamble = stringOf(*text, ctx);
  const model::ValueRef* partsValue = find(members, "parts");
  if (!partsValue) fail(*value, "Multipart Object does not have `parts` field defined. Expecting type is\n" + expected);

  std::vector<Part> parts;
  const model::Type& arrayType = type(model::TypeKind::Array);
  if (arrayType.accepts(**partsValue, ctx)) {
    std::int64_t index = 0;
    const model::ValueRef array = arrayType.coerce(*partsValue, ctx);
    for (model::ValueIteratorRef items = array->evaluate(ctx).as<model::ArraySeqRef>()->toIterator(); items->hasNext();) {
      // The index also counts items that addPart leaves out, so a name tells the place in the
      // array: if the second of three items has no content, the parts are part0 and part2.
      addPart(parts, items->next(), "part" + std::to_string(index++), ctx);
    }
  } else {
    const model::ValueRef object = type(model::TypeKind::Object).coerce(*partsValue, ctx);
    for (model::PairIteratorRef pairs = object->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
         pairs->hasNext();) {
      const model::KeyValuePair pair = pairs->next();
      // The pairs are walked directly and not through membersOf, so a repeated key gives a part
      // for each occurrence instead of only the last.
      addPart(parts, pair.value(), core::toUtf8(model::ObjectSeq::nameOf(*pair.key(), ctx).name()), ctx);
    }
  }
  // This also catches parts that were given but all left out by addPart for want of `content`.
  if (parts.empty()) {
    fail(*value, "Multipart Object has empty `parts` and expects at least one part. Expecting type is\n" + expected);
  }

  // A boundary that a content holds would end that part early.
  for (std::size_t i = 0; i < parts.size();) {
    Ref<core::InputStream> content = parts[i].content();
    // The text counts wherever it occurs, in the middle of a line or as the start of a longer word
    // too: with the boundary abc, a content holding x--abcd is a clash.
    const bool clash = contains(*content, "--" + boundary);
    content->close();
    if (!clash) {
      ++i;
      continue;
    }
    // A boundary set by the user is not replaced silently; the write fails and names the part.
    if (!generated) fail(*value, "The boundary \"" + boundary + "\" occurs in the content of the part `" + parts[i].name + "`");
    boundary = MultiPartWriterSettings::getUniqueBoundaryValue();
    settings_->set("boundary", std::optional<std::string>(boundary));
    // The search starts over at the first part, because the parts already passed were only checked
    // against the old boundary.
    i = 0;
  }

  auto body = makeRef<DefaultAutoPersistedOutputStream>(ctx);
  if (preamble) {
    writeText(*body, *preamble);
    // The first delimiter has to start on a line of its own. The preamble hello gets a line break
    // added, one that ends in a line break stays as it is, and an empty one writes nothing.
    if (!preamble->empty() && preamble->back() != '\r' && preamble->back() != '\n') writeText(*body, "\r\n");
  }
  for (const Part& part : parts) {
    writeText(*body, "--" + boundary + "\r\n");
    for (const auto& [name, text] : orderedHeaders(part.headers)) writeText(*body, name + ": " + text + "\r\n");
    // The empty line separates headers from content and is needed even when the part has no
    // headers.
    writeText(*body, "\r\n");
    Ref<core::InputStream> content = part.content();
    copy(*content, *body);
    content->close();
    // In MIME this line break belongs to the delimiter that follows, not to the content. It is
    // therefore added even to a content that ends in a line break, which a reader then gets back
    // with its own line break intact.
    writeText(*body, "\r\n");
  }
  // The two hyphens after the boundary mark the last delimiter, which ends the body.
  writeText(*body, "--" + boundary + "--\r\n");
  body->flush();
  Ref<core::SeekableStream> written = body->toInputStream(ctx);
  copy(*written, *out_);
  written->close();
}

void MultiPartWriter::addPart(std::vector<Part>& parts, const model::ValueRef& part, const std::string& name,
                              model::EvaluationContext& ctx) {
  const Members members = membersOf(part, ctx);
  const model::ValueRef* content = find(members, "content");
  // A part without `content` is left out, not reported; doWriteValue fails only if no part
  // remains.
  if (!content) return;
  Members headers;
  if (const model::ValueRef* given = find(members, "headers")) headers = membersOf(*given, ctx);

  Part written{name, {}, {}};
  const std::string& subtype = mediaType_.subtype();
  for (const auto& [header, value] : headers) {
    // An object is assembled into the header's text from its fields; other values are written as
    // strings.
    std::string text = header == "Content-Disposition" && type(model::TypeKind::Object).accepts(*value, ctx)
                           ? dispositionText(value, name, ctx)
                           : stringOf(value, ctx);
    if (holdsLineBreak(header) || holdsLineBreak(text)) {
      fail(*value, "The header `" + header + "` of the part `" + name + "` must not hold a line break");
    }
    written.headers.emplace_back(header, std::move(text));
  }
  if (!find(headers, "Content-Disposition") && (subtype == "form-data" || subtype == "attachment")) {
    // The check in the loop above saw only the headers given. This one is made from the part's
    // name, which needs its own check because quoting does not remove line breaks.
    if (holdsLineBreak(name)) fail(*part, "The part name `" + name + "` must not hold a line break");
    // In a form-data body, a part named file gets form-data; name="file".
    written.headers.emplace_back("Content-Disposition", subtype + "; name=" + quotedParameter(name));
  }
  if (!find(headers, "Content-ID") && subtype == "related") {
    if (holdsLineBreak(name)) fail(*part, "The part name `" + name + "` must not hold a line break");
    written.headers.emplace_back("Content-ID", name);
  }
  // Takes the header values as given, not the lines made above: the transfer encoding and the
  // media type in them decide which bytes the part gets.
  written.content = contentOf(*content, headers, ctx);
  parts.push_back(std::move(written));
}

std::string MultiPartWriter::dispositionText(const model::ValueRef& disposition, const std::string& partName,
                                             model::EvaluationContext& ctx) {
  const Members fields = membersOf(disposition, ctx);
  std::string kind = mediaType_.subtype();
  if (kind == "mixed") {
    const model::ValueRef* given = find(fields, "subtype");
    // In a mixed body an explicit `subtype` wins, then a `filename` makes the part an attachment,
    // and otherwise it is inline. {filename: "a.txt"} gives attachment; filename="a.txt".
    kind = given ? stringOf(*given, ctx) : find(fields, "filename") ? "attachment" : "inline";
  }
  std::string parameters;
  for (const auto& [field, value] : fields) {
    // The field names the disposition type, so it is never written as a parameter, even where the
    // body's own subtype was used instead: {subtype: "x", name: "a"} in a form-data body gives
    // form-data; name="a".
    if (field == "subtype") continue;
    if (!parameters.empty()) parameters += "; ";
    parameters += field + "=" + quotedParameter(stringOf(value, ctx));
  }
  if (parameters.empty()) {
    fail(*disposition, "The Content-Disposition of the part `" + partName + "` has no parameter besides `subtype`");
  }
  return kind + "; " + parameters;
}

std::function<Ref<core::InputStream>()> MultiPartWriter::contentOf(const model::ValueRef& given, const Members& headers,
                                                                   model::EvaluationContext& ctx) {
  model::ValueRef content = given;
  // Unwraps delegates one layer at a time, looking at each for content that came from a multipart
  // read. It has to happen before any coercion, so that such content can be passed on as bytes;
  // the loop ends at the first value that is neither.
  for (;;) {
    if (const auto* read = core::dynCast<LazyBodyPartValue>(content.get())) {
      // The bytes as read when the part is written under the transfer encoding it was read with,
      // else its decoded bytes, encoded again by the encoding its headers name.
      std::shared_ptr<const BodyPart> part = read->part();
      std::optional<std::string> header;
      for (const auto& [name, value] : headers) {
        // There is no early exit, so the last matching header decides.
        if (sameHeaderName(name, "Content-Transfer-Encoding")) header = stringOf(value, ctx);
      }
      const std::string written = transferEncodingName(header);
      // With the same encoding on both sides, as when a base64 part is written as base64 again,
      // decoding and encoding are both skipped. The function shares ownership of the part, so the
      // part lives until it has been written.
      if (written == transferEncodingName(part->header("Content-Transfer-Encoding"))) return [part] { return part->openRaw(); };
      const std::optional<GMimeContentEncoding> encoding = gmimeEncoding(written);
      return [part, encoding]() -> Ref<core::InputStream> {
        Ref<core::InputStream> decoded = part->openDecoded();
        if (!encoding) return decoded;
        // Each call makes a new encoder over newly opened bytes, since the state of one already
        // read cannot serve a second pass.
        return makeRef<EncodingInputStream>(std::move(decoded), *encoding);
      };
    }
    const model::DelegateValue* wrapper = content->asDelegate();
    if (!wrapper) break;
    content = wrapper->value(ctx);
  }
  const model::Type& binaryType = type(model::TypeKind::Binary);
  // Binary content skips the format lookup and goes out as it is, whatever its Content-Type says.
  // Other content is written by the format of that header, and falls through to the coercion below
  // when there is no header or no format for it.
  if (!binaryType.accepts(*content, ctx)) {
    const model::ValueRef* contentType = find(headers, "Content-Type");
    const std::optional<parser::MimeType> mediaType =
        contentType ? std::optional(parser::MimeType::fromSimpleString(stringOf(*contentType, ctx))) : std::nullopt;
    if (const DataFormat* format = mediaType ? DataFormatManager::byContentType(*mediaType, ctx) : nullptr) {
      auto buffer = makeRef<DefaultAutoPersistedOutputStream>(ctx);
      Ref<Writer> writer = format->writer(Ref<core::OutputStream>(buffer), *mediaType, ctx);
      for (const auto& option : format->writerOptions()) {
        // Parameters of the media type double as writer options where the names agree; parameters
        // that match no option are passed over.
        if (auto parameter = mediaType->parameter(option->name())) {
          writer->setOption(parser::UnknownLocation::ref(), option->name(), *parameter, ctx);
        }
      }
      // A cross cast: ConfigurableEncoding is an optional interface beside the object's class.
      if (auto charset = mediaType->getCharset(); charset && dynamic_cast<ConfigurableEncoding*>(&writer->settings())) {
        writer->setOption(parser::UnknownLocation::ref(), "encoding", *charset, ctx);
      }
      writer->writeValue(content, ctx);
      writer->flush();
      // The returned function still reads from this stream after the method has ended, so it is
      // registered with the context instead of being closed here.
      Ref<core::SeekableStream> bytes = ctx.registerCloseable(buffer->toInputStream(ctx));
      writer->close();
      return readersOf(std::move(bytes), ctx);
    }
  }
  // Reached by binary content and by content without a usable format, which must then be coercible
  // to binary.
  const model::ValueRef binary = binaryType.coerce(content, ctx);
  Ref<core::SeekableStream> bytes = core::SeekableStream::apply(binary->evaluate(ctx).as<model::BinaryRef>(), ctx);
  return readersOf(std::move(bytes), ctx);
}

}  // namespace corvane::module
