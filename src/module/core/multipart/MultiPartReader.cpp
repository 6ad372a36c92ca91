#include "module/core/multipart/MultiPartReader.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/Utf.h"
#include "core/exception/IOException.h"
#include "core/exception/OptionExceptions.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormats.h"
#include "module/core/multipart/LazyBodyPartValue.h"
#include "module/core/text/TextParsingException.h"
#include "module/reader/TimeLimitPoll.h"
#include "parser/location/Location.h"

namespace corvane::module {

namespace {

// Reads an input forward line by line (lines end at a line feed).
class LineScanner {
 public:
  LineScanner(core::SeekableStream& input, std::int64_t offset) : input_(input), position_(offset) {
    input_.seek(offset);
  }

  // The next line without its line end (a carriage return before the line feed included), where it
  // started and where its line end starts; false at the end of the input.
  bool next(std::string& line, std::int64_t& start, std::int64_t& breakAt) {
    line.clear();
    start = position_;
    breakAt = position_;
    bool any = false;
    for (;;) {
      if (at_ == size_) {
        at_ = 0;
        const std::int64_t n = input_.read(std::span<std::uint8_t>(buffer_, sizeof buffer_));
        size_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (size_ == 0) {
          breakAt = position_;
          return any;
        }
      }
      any = true;
      const auto* begin = buffer_ + at_;
      const auto* end = buffer_ + size_;
      const auto* lf = std::find(begin, end, std::uint8_t{'\n'});
      line.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(lf - begin));
      const std::size_t taken = static_cast<std::size_t>(lf - begin) + (lf != end ? 1 : 0);
      at_ += taken;
      position_ += static_cast<std::int64_t>(taken);
      if (lf != end) {
        breakAt = position_ - 1;
        if (!line.empty() && line.back() == '\r') {
          line.pop_back();
          --breakAt;
        }
        return true;
      }
    }
  }
  std::int64_t position() const noexcept { return position_; }

 private:
  core::SeekableStream& input_;
  std::int64_t position_;
  std::uint8_t buffer_[8192];
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};

// Header and preamble bytes as text: UTF-8 when they are valid UTF-8, else one character per byte.
std::string headerText(std::string_view bytes) {
  if (core::isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (const unsigned char c : bytes) core::appendCodePoint(out, c);
  return out;
}

std::string trimTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

bool isBoundaryLine(const std::string& line, const std::string& boundary) {
  const std::string open = "--" + boundary;
  return line == open || line == open + "--";
}

// A line that opens a body whose boundary is not given: "--" and at least one more character, not
// a rule of five or more dashes.
bool opensBody(const std::string& line) {
  if (line.size() < 3 || line.compare(0, 2, "--") != 0) return false;
  return line.size() < 5 || line.find_first_not_of('-') != std::string::npos;
}

struct Opening {
  std::string boundary;
  std::optional<std::string> preamble;
};

// The lines before the first boundary line make the preamble: each without its trailing blanks,
// the empty ones left out, each followed by a line feed.
Opening scanOpening(core::SeekableStream& input, std::optional<std::string> boundary, std::int64_t offset = 0) {
  LineScanner lines(input, offset);
  std::string line;
  std::int64_t start = 0;
  std::int64_t breakAt = 0;
  Opening opening;
  while (lines.next(line, start, breakAt)) {
    line = trimTrailingBlanks(std::move(line));
    if (boundary ? isBoundaryLine(line, *boundary) : opensBody(line)) {
      opening.boundary = boundary ? *boundary : line.substr(2);
      return opening;
    }
    if (line.empty()) continue;
    if (!opening.preamble) opening.preamble.emplace();
    *opening.preamble += headerText(line) + "\n";
  }
  throw TextParsingException("Missing start boundary");
}

// The header that starts at the offset, as written: its name before the colon without blanks
// around it, its value after the blanks and line breaks that follow the colon, continuation lines
// kept with their line breaks. The scanner ends after its last line.
std::pair<std::string, std::string> headerAt(core::SeekableStream& input, std::int64_t offset, std::int64_t& end) {
  input.seek(offset);
  std::string bytes;
  for (;;) {
    const int c = input.read();
    if (c < 0) break;
    if (c == '\n') {
      const int next = input.read();
      if (next != ' ' && next != '\t') {
        if (next >= 0) input.seek(input.position() - 1);
        break;
      }
      bytes += '\n';
      bytes += static_cast<char>(next);
      continue;
    }
    bytes += static_cast<char>(c);
  }
  end = input.position();
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  const std::size_t colon = bytes.find(':');
  std::string name = bytes.substr(0, colon);
  const std::size_t nameStart = name.find_first_not_of(" \t");
  const std::size_t nameEnd = name.find_last_not_of(" \t");
  name = nameStart == std::string::npos ? std::string() : name.substr(nameStart, nameEnd - nameStart + 1);
  std::string value = colon == std::string::npos ? std::string() : bytes.substr(colon + 1);
  value.erase(0, value.find_first_not_of(" \t\r\n") == std::string::npos ? value.size()
                                                                           : value.find_first_not_of(" \t\r\n"));
  return {headerText(name), headerText(value)};
}

bool startsWith(core::SeekableStream& input, std::int64_t offset, std::string_view text) {
  input.seek(offset);
  for (const char c : text) {
    if (input.read() != static_cast<unsigned char>(c)) return false;
  }
  return true;
}

model::ValueRef text(std::string_view utf8) { return model::StringValue::fromUtf8(utf8); }

model::LocationProvider named(std::string name) {
  return model::LocationProvider::fixed(parser::SimpleLocation::make(std::move(name)));
}

// What making a part counts for the time limit, in units.
constexpr std::int64_t kPartUnits = 1024;

[[noreturn]] void failDepth(std::int32_t depth) {
  throw TextParsingException("Unexpected multipart body at level " + std::to_string(depth) + ", expected at most " +
                             std::to_string(kMultipartMaxDepth) + " levels of nesting");
}

// The multipart nested in a part, or in the message of a message part; null for any other.
GMimeObject* nestedBody(GMimeObject* object) {
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    return message ? g_mime_message_get_mime_part(message) : nullptr;
  }
  return GMIME_IS_MULTIPART(object) ? object : nullptr;
}

// Fails when a body below the multipart (at level `depth`) nests deeper than the reader takes: one
// walk of GMime's tree with a stack of its own.
void checkDepth(GMimeObject* top, std::int32_t depth, TimeLimitPoll& poll) {
  std::vector<std::pair<GMimeObject*, std::int32_t>> open{{top, depth}};
  while (!open.empty()) {
    const auto [object, level] = open.back();
    open.pop_back();
    if (level > kMultipartMaxDepth) failDepth(level);
    if (!GMIME_IS_MULTIPART(object)) continue;
    auto* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    poll.count(count + 1);
    for (int i = 0; i < count; ++i) {
      if (GMimeObject* nested = nestedBody(g_mime_multipart_get_part(multipart, i))) open.emplace_back(nested, level + 1);
    }
  }
}

}  // namespace

std::int64_t contentEndFrom(core::SeekableStream& input, std::int64_t offset, const std::string& boundary,
                            std::int64_t limit) {
  LineScanner lines(input, offset);
  std::string line;
  std::int64_t start = 0;
  std::int64_t breakAt = 0;
  std::int64_t previousBreak = offset;
  while (lines.next(line, start, breakAt) && start < limit) {
    if (start > offset && isBoundaryLine(trimTrailingBlanks(line), boundary)) return std::min(previousBreak, limit);
    previousBreak = breakAt;
  }
  return std::min(lines.position(), limit);
}

bool MultiPartReader::parsedAlready(const BodyPart& part) {
  return part.object && GMIME_IS_MULTIPART(part.object) && g_mime_multipart_get_boundary(GMIME_MULTIPART(part.object));
}

const DataFormat& MultiPartReader::dataFormat() const { return builtInFormat<kMultiPartDataFormat>(); }

parser::MimeType::Parameters MultiPartReader::parseContentDisposition(std::string_view value) {
  const std::size_t semicolon = value.find(';');
  if (semicolon == std::string_view::npos) return {};
  parser::MimeType::Parameters parameters;
  for (auto& parameter : parser::MimeType::parseProperties(value.substr(semicolon))) {
    const std::string& name = parameter.first;
    auto found = std::find_if(parameters.begin(), parameters.end(), [&](const auto& p) { return p.first == name; });
    if (found != parameters.end()) {
      found->second = std::move(parameter.second);
    } else {
      parameters.push_back(std::move(parameter));
    }
  }
  return parameters;
}

std::string MultiPartReader::contentDispositionSubType(std::string_view value) {
  return std::string(value.substr(0, value.find(';')));
}

const std::string& MultiPartReader::multipartTypeText() {
  static const std::string text =
      "{\n  preamble?: String, \n  parts: {\n    _*: {\n      headers: Object, \n      content: Any\n    }\n  }\n}";
  return text;
}

namespace {

class CloseScan {
 public:
  explicit CloseScan(core::SeekableStream& stream) : stream_(stream) {}
  CloseScan(const CloseScan&) = delete;
  CloseScan& operator=(const CloseScan&) = delete;
  ~CloseScan() {
    try {
      stream_.close();
    } catch (...) {
    }
  }

 private:
  core::SeekableStream& stream_;
};

bool followedByBoundary(core::SeekableStream& scan, std::int64_t at, const std::string& boundary) {
  return startsWith(scan, at, "\r\n--" + boundary) || startsWith(scan, at, "\n--" + boundary);
}

// What the parts of one body of a parse are made with.
struct Body {
  std::shared_ptr<const ParsedBody> parse;
  GMimeMultipart* multipart;
  std::shared_ptr<const BodyPart> enclosing;  // the part whose content the body is; null for the input's own
  std::int32_t depth;
  const Opening& opening;
};

// The object {preamble?, parts} of one body of a parse: each part's headers from the input, its
// content read on first use (a nested multipart's from this parse).
model::ValueRef bodyValue(const Body& body, const std::string& name, core::SeekableStream& scan,
                          const MultiPartReaderSettings& settings, TimeLimitPoll& poll, model::EvaluationContext& ctx) {
  const auto prefixSize = static_cast<std::int64_t>(body.parse->source->prefix.size());
  const std::int64_t inputSize = body.parse->source->input->size();
  const std::string& boundary = body.opening.boundary;
  const int count = g_mime_multipart_get_count(body.multipart);
  std::vector<model::KeyValuePair> parts;
  parts.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    GMimeObject* object = g_mime_multipart_get_part(body.multipart, i);
    auto part = std::make_shared<BodyPart>();
    part->body = body.parse;
    part->object = object;
    part->depth = body.depth;
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    std::int64_t headersEnd = -1;
    const int headerCount = g_mime_header_list_get_count(list);
    // A part costs some microseconds to make (its headers read back from the input, its value).
    poll.count(kPartUnits + headerCount * kPartUnits / 4);
    for (int j = 0; j < headerCount; ++j) {
      const std::int64_t offset = g_mime_header_get_offset(g_mime_header_list_get_header_at(list, j)) - prefixSize;
      if (offset < 0) continue;
      part->headers.push_back(headerAt(scan, offset, headersEnd));
    }
    if (GMIME_IS_PART(object) && g_mime_part_get_content(GMIME_PART(object))) {
      GMimeStream* content = g_mime_data_wrapper_get_stream(g_mime_part_get_content(GMIME_PART(object)));
      part->contentStart = content->bound_start;
      part->contentEnd = content->bound_end == -1 ? inputSize + prefixSize : content->bound_end;
      // A body without its closing boundary: the last part runs to the end of the body (GMime would
      // drop the final line feed of the input); ended by the outer boundary, it ends there already.
      const std::int64_t end = part->contentEnd - prefixSize;
      if (i == count - 1 && !followedByBoundary(scan, end, boundary) &&
          !(body.enclosing && followedByBoundary(scan, end, *body.enclosing->outerBoundary))) {
        part->contentEnd = body.enclosing ? body.enclosing->window().second : inputSize + prefixSize;
      }
    } else {
      // A nested multipart or message: its bytes up to the next boundary line, found when asked.
      std::int64_t start = headersEnd < 0 ? 0 : headersEnd;
      if (startsWith(scan, start, "\r\n")) start += 2;
      else if (startsWith(scan, start, "\n")) start += 1;
      part->contentStart = start + prefixSize;
      part->outerBoundary = boundary;
      part->enclosing = body.enclosing;
    }

    std::string key = "part" + std::to_string(i);
    if (auto disposition = part->header("Content-Disposition")) {
      for (const auto& [parameter, value] : MultiPartReader::parseContentDisposition(*disposition)) {
        if (parameter == "name") key = value;
      }
    }
    std::vector<model::KeyValuePair> headers;
    for (const auto& [header, value] : part->headers) {
      if (header != "Content-Disposition") {
        headers.emplace_back(model::MaterializedKeyValue::of(header), text(value));
        continue;
      }
      parser::MimeType::Parameters fields = MultiPartReader::parseContentDisposition(value);
      const std::string subtype = MultiPartReader::contentDispositionSubType(value);
      auto found = std::find_if(fields.begin(), fields.end(), [](const auto& p) { return p.first == "subtype"; });
      if (found != fields.end()) {
        found->second = subtype;
      } else {
        fields.emplace_back("subtype", subtype);
      }
      std::vector<model::KeyValuePair> members;
      for (const auto& [field, fieldValue] : fields) members.emplace_back(model::MaterializedKeyValue::of(field), text(fieldValue));
      headers.emplace_back(model::MaterializedKeyValue::of(header),
                           model::ObjectValues::of(std::move(members), named("Content-Disposition")));
    }
    model::ValueRef content = makeRef<const LazyBodyPartValue>(part, key, settings.defaultContentType(), ctx);
    std::vector<model::KeyValuePair> entry;
    entry.emplace_back(model::MaterializedKeyValue::of("headers"), model::ObjectValues::of(std::move(headers)));
    entry.emplace_back(model::MaterializedKeyValue::of("content"), std::move(content));
    parts.emplace_back(model::MaterializedKeyValue::of(key), model::ObjectValues::of(std::move(entry), named(key)));
  }

  std::vector<model::KeyValuePair> root;
  if (body.opening.preamble) {
    root.emplace_back(model::MaterializedKeyValue::of("preamble"),
                      model::StringValue::fromUtf8(*body.opening.preamble, named(name + ".preamble")));
  }
  root.emplace_back(model::MaterializedKeyValue::of("parts"), model::ObjectValues::of(std::move(parts), named(name + ".parts")));
  return model::ObjectValues::of(std::move(root), named(name));
}

}  // namespace

model::ValueRef MultiPartReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  TimeLimitPoll poll(ctx);
  if (part_ && parsedAlready(*part_)) {
    // A nested body: its parts are in the outer parse; only its opening lines are read.
    const std::shared_ptr<const ParsedBody>& parse = part_->body;
    Ref<core::SeekableStream> scan = parse->source->input->spinOff(ctx);
    CloseScan closeScan(*scan);
    auto* multipart = GMIME_MULTIPART(part_->object);
    const auto prefixSize = static_cast<std::int64_t>(parse->source->prefix.size());
    const Opening opening = scanOpening(*scan, std::string(g_mime_multipart_get_boundary(multipart)),
                                        part_->contentStart - prefixSize);
    return bodyValue(Body{parse, multipart, part_, part_->depth + 1, opening}, name, *scan, *settings_, poll, ctx);
  }

  std::optional<parser::MimeType> declared = source_->mimeType();
  if (!declared && !settings_->boundary()) throw core::MissingOptionException("boundary");
  Ref<core::SeekableStream> input = core::SeekableStream::apply(source_->asInputStream(ctx), ctx);
  // The reader's own scans (the opening lines, header lines, windows of nested parts).
  Ref<core::SeekableStream> scan = input->spinOff(ctx);
  CloseScan closeScan(*scan);

  const Opening opening = scanOpening(*scan, declared ? declared->parameter("boundary") : settings_->boundary());
  parser::MimeType::Parameters parameters = declared ? declared->parameters() : parser::MimeType::Parameters{};
  std::erase_if(parameters, [](const auto& p) { return p.first == "boundary"; });
  parameters.emplace_back("boundary", opening.boundary);
  const parser::MimeType contentType(declared ? declared->mainType() : "multipart",
                                     declared ? declared->subtype() : "form-data", parameters);

  auto source = std::make_shared<gmime::SourceBytes>(
      gmime::SourceBytes{"Content-Type: " + contentType.toString() + "\r\n\r\n", input, model::CapturedContext(ctx)});
  auto body = std::make_shared<ParsedBody>();
  body->source = source;
  body->root = gmime::newSourceStream(source, true);
  {
    gmime::ObjectRef parser(g_mime_parser_new_with_stream(body->root.as<GMimeStream>()));
    g_mime_parser_set_persist_stream(parser.as<GMimeParser>(), TRUE);
    body->multipart = gmime::ObjectRef(g_mime_parser_construct_part(parser.as<GMimeParser>(), nullptr));
  }
  gmime::rethrowReadFailure(body->root.as<GMimeStream>());
  if (!body->multipart || !GMIME_IS_MULTIPART(body->multipart.as<GMimeObject>())) {
    throw TextParsingException("Missing start boundary");
  }
  // A part read again (a multipart that the outer parse did not take as one) counts its own level.
  const std::int32_t depth = part_ ? part_->depth + 1 : 1;
  checkDepth(body->multipart.as<GMimeObject>(), depth, poll);
  return bodyValue(Body{body, body->multipart.as<GMimeMultipart>(), nullptr, depth, opening}, name, *scan, *settings_,
                   poll, ctx);
}

}  // namespace corvane::module
