#include "module/core/xml/reader/memory/InMemoryXmlReader.h"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "core/io/ByteArraySeekableStream.h"
#include "core/io/DefaultSeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/SettingsService.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "module/ResourceManager.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "module/core/xml/reader/held/HeldXml.h"
#include "module/core/xml/reader/indexed/IndexedXmlReader.h"
#include "module/core/xml/reader/memory/XmlParserHelper.h"
#include "module/core/xml/reader/memory/XmlTextRuns.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"
#include "module/core/xml/reader/parser/XmlParser.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

namespace {

// Builds the document's value from the parser's events, with a stack of open elements.
class XmlTreeBuilder final : public XmlEventHandler {
 public:
  XmlTreeBuilder(const XmlReaderSettings& settings, model::EvaluationContext& ctx)
      : rule_(settings.nullRule()), make_(true) {
    const auto& group = ctx.serviceManager().settingsService()->xmlReaderSettings();
    mixed_ = group.honourMixedContentStructure();
    keepDtd_ = group.parseDtd();
    nodes_.emplace_back();
    depth_ = 1;
  }

  void attach(const XmlParser& parser) { parser_ = &parser; }
  model::ValueRef result() { return std::move(result_); }

  void startElement(const XmlStartTag& tag) override {
    if (mixed_) xmlFlushText(nodes_[depth_ - 1], rule_, make_);
    if (depth_ == nodes_.size()) nodes_.emplace_back();
    XmlElementNode& node = nodes_[depth_];
    node.reset();
    node.key = xmlElementKey(tag, *parser_, names_, make_);
    node.nil = xmlIsNil(tag);
    ++depth_;
  }

  void endElement() override {
    XmlElementNode& node = nodes_[--depth_];
    model::ValueRef value = xmlElementValue(node, rule_, mixed_, make_);
    nodes_[depth_ - 1].children.push(std::move(node.key), std::move(value));
  }

  void text(std::string_view utf8, bool cdata) override { nodes_[depth_ - 1].text.append(cdata, utf8); }

  void docType(XmlDTDInfo info) override {
    if (keepDtd_) dtd_ = std::move(info);
  }

  void endDocument() override {
    XmlElementNode& document = nodes_[0];
    result_ = make_.object(document.children, dtd_ ? dtd_->toSchemaValue() : nullptr);
  }

 private:
  const XmlParser* parser_ = nullptr;
  XmlNullRule rule_;
  bool mixed_;
  bool keepDtd_;
  XmlValueMaker make_;
  std::vector<XmlElementNode> nodes_;  // the open elements are 1 .. depth_ - 1; 0 is the document
  std::size_t depth_;
  XmlNameCache names_;
  std::optional<XmlDTDInfo> dtd_;
  model::ValueRef result_;
};

// The input's bytes from its position on, where they are held in memory (a byte array, or a
// seekable stream that holds its content as one), else read whole now, counted for the limit.
struct HeldBytes {
  core::ByteArraySeekableStream::Bytes bytes;
  std::size_t at = 0;
};

HeldBytes heldBytesOf(core::InputStream& input, TimeLimitPoll limit = {}) {
  core::InputStream* in = &input;
  if (auto* seekable = core::dynCast<core::DefaultSeekableStream>(in); seekable && seekable->inMemoryStream()) {
    in = &seekable->delegate();
  }
  if (auto* held = core::dynCast<core::ByteArraySeekableStream>(in)) {
    const std::int64_t size = static_cast<std::int64_t>(held->bytes()->size());
    return {held->bytes(), static_cast<std::size_t>(std::min(held->position(), size))};
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (std::int64_t n; (n = input.read(std::span<std::uint8_t>(chunk, sizeof chunk))) > 0;) {
    limit.count(n);
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return {std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), 0};
}

}  // namespace

model::ValueRef InMemoryXmlReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  Ref<core::InputStream> input = source_->asInputStream(ctx);
  auto close = [&] {
    try {
      ctx.serviceManager().resourceManager()->closeResourceNow(input);
    } catch (...) {
    }
  };
  try {
    // A document in a charset the engine's scanner reads is read from its tokens when the scanner
    // takes it; its bytes are held for that (libxml2 then parses them where the scanner does not).
    HeldBytes held;
    if (const auto options = XmlIndexPass::optionsFor(*settings_, source_->charset(), ctx)) {
      held = heldBytesOf(*input, TimeLimitPoll(ctx));
      const std::string_view text(reinterpret_cast<const char*>(held.bytes->data()) + held.at,
                                  held.bytes->size() - held.at);
      // The tree at once, made on threads while reading; held (views over the tokens, made on demand)
      // only where the tests ask.
      if (xmlHeldDocuments.load(std::memory_order_relaxed)) {
        if (Ref<HeldXmlDocument> document = HeldXmlDocument::build(held.bytes, text, *options)) {
          document->sayWhenMemoryRunsOut(outOfMemoryText(name));
          close();
          return document->root(ctx);
        }
      } else if (std::optional<model::ValueRef> value = xmlValueOfScan(text, *options)) {
        close();
        return std::move(*value);
      }
    } else if (auto* bytes = core::dynCast<core::ByteArraySeekableStream>(input.get())) {
      held = heldBytesOf(*bytes);
    }
    XmlTreeBuilder builder(*settings_, ctx);
    XmlParser parser(*settings_, source_->charset(), builder);
    parser.limitTimeBy(TimeLimitPoll(ctx));
    builder.attach(parser);
    if (held.bytes) {
      // In pieces: libxml2 refuses to look far into one huge piece.
      for (std::size_t at = held.at; at < held.bytes->size();) {
        const std::size_t n = std::min(parser.chunkSize(), held.bytes->size() - at);
        parser.feed(std::span<const std::uint8_t>(held.bytes->data() + at, n));
        at += n;
      }
      parser.finish();
    } else {
      parser.parse(*input);
    }
    model::ValueRef value = builder.result();
    close();
    if (!value) throw XmlParsingException("Unexpected end of document.", parser.location());
    return value;
  } catch (...) {
    close();
    throw;
  }
}

}  // namespace corvane::module
