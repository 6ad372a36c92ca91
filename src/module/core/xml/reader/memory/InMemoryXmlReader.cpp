#include "module/core/xml/reader/memory/InMemoryXmlReader.h"

#include <memory>
#include <vector>

#include "core/io/ByteArraySeekableStream.h"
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

}  // namespace

model::ValueRef InMemoryXmlReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  Ref<core::InputStream> input = source_->asInputStream(ctx);
  auto close = [&] {
    try {
      ctx.serviceManager().resourceManager()->closeResourceNow(input);
    } catch (...) {
    }
  };
  try {
    // A document held in memory that the engine's scanner takes is read from its tokens.
    if (auto* bytes = core::dynCast<core::ByteArraySeekableStream>(input.get())) {
      if (const auto options = XmlIndexPass::optionsFor(*settings_, source_->charset(), ctx)) {
        const auto& held = *bytes->bytes();
        const auto at = static_cast<std::size_t>(std::min<std::int64_t>(bytes->position(), held.size()));
        const std::string_view text(reinterpret_cast<const char*>(held.data()) + at, held.size() - at);
        // The tree at once, made on threads while reading; held (views over the tokens, made on demand)
        // only where the tests ask.
        if (xmlHeldDocuments.load(std::memory_order_relaxed)) {
          if (Ref<const HeldXmlDocument> document = HeldXmlDocument::build(bytes->bytes(), text, *options)) {
            close();
            return document->root(ctx);
          }
        } else if (std::optional<model::ValueRef> value = xmlValueOfScan(text, *options)) {
          close();
          return std::move(*value);
        }
      }
    }
    XmlTreeBuilder builder(*settings_, ctx);
    XmlParser parser(*settings_, source_->charset(), builder);
    parser.limitTimeBy(TimeLimitPoll(ctx));
    builder.attach(parser);
    if (auto* bytes = core::dynCast<core::ByteArraySeekableStream>(input.get())) {
      const auto& held = *bytes->bytes();
      // In pieces: libxml2 refuses to look far into one huge piece.
      std::size_t at = static_cast<std::size_t>(std::min<std::int64_t>(bytes->position(), held.size()));
      while (at < held.size()) {
        const std::size_t n = std::min(parser.chunkSize(), held.size() - at);
        parser.feed(std::span<const std::uint8_t>(held.data() + at, n));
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
