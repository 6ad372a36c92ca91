#include "module/core/xml/reader/indexed/IndexedXmlReader.h"

#include <algorithm>

#include "core/Utf.h"
#include "core/io/InputStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/SettingsService.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "module/ResourceManager.h"
#include "module/core/xml/reader/memory/InMemoryXmlReader.h"
#include "module/core/xml/reader/memory/XmlParserHelper.h"
#include "module/core/xml/reader/memory/XmlTextRuns.h"
#include "module/core/xml/utils/XmlEscapeUtils.h"
#include "module/core/xml/values/XmlValues.h"

namespace corvane::module {

using H = XmlTokenHelper;

std::int32_t XmlNamespaceTable::add(std::string_view prefix, std::string_view uri) {
  std::string key;
  key.reserve(prefix.size() + uri.size() + 1);
  key.append(prefix).append(1, '\0').append(uri);
  if (auto found = positions_.find(key); found != positions_.end()) return found->second;
  const auto index = static_cast<std::int32_t>(entries_.size());
  if (index >= H::NO_NAMESPACE) H::refuseNamespace(index);
  entries_.emplace_back(std::string(prefix), std::string(uri));
  positions_.emplace(std::move(key), index);
  return index;
}

XmlParseResult::XmlParseResult(std::string bytes, Ref<TokenArray> tokens, XmlNamespaceTable namespaces, XmlNullRule rule,
                               bool mixed, bool latin1, std::vector<std::int64_t> nilOnlyTags)
    : bytes_(std::move(bytes)),
      tokens_(std::move(tokens)),
      namespaces_(std::move(namespaces)),
      rule_(rule),
      mixed_(mixed),
      latin1_(latin1),
      nilOnlyTags_(std::move(nilOnlyTags)),
      emptyValue_(xmlEmptyElementValue(rule)) {}

std::string XmlParseResult::raw(const Token& token, bool named) const {
  const auto offset = static_cast<std::size_t>(H::offsetOf(token));
  const bool qname = named || H::isAttrNameRefType(token);
  const auto length = static_cast<std::size_t>(qname ? H::qnameLengthOf(token) : H::lengthOf(token));
  const std::string_view bytes = std::string_view(bytes_).substr(offset, length);
  if (!latin1_) return std::string(bytes);
  std::string utf8;
  utf8.reserve(bytes.size());
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return utf8;
}

const model::QualifiedName& XmlParseResult::nameOf(const Token& token, bool attribute) const {
  const std::int32_t ns = H::nsIndexOf(token);
  std::string key(reinterpret_cast<const char*>(&ns), sizeof ns);
  key += attribute ? 'a' : 'e';
  key.append(std::string_view(bytes_).substr(static_cast<std::size_t>(H::offsetOf(token)), static_cast<std::size_t>(H::qnameLengthOf(token))));
  std::unique_ptr<model::QualifiedName>& held = names_[key];
  if (!held) {
    std::u16string local = core::toUtf16(key.substr(sizeof ns + 1));
    if (ns == H::NO_NAMESPACE) {
      held = std::make_unique<model::QualifiedName>(std::move(local));
    } else {
      held = std::make_unique<model::QualifiedName>(
          std::move(local), model::Namespace(core::toUtf16(namespaces_.prefix(ns)), core::toUtf16(namespaces_.uri(ns))));
    }
  }
  return *held;
}

model::ValueRef XmlParseResult::keyOf(std::int64_t start, const Token& token) const {
  const model::QualifiedName& name = nameOf(token, false);
  std::vector<model::NameValuePair> pairs;
  const std::int64_t count = tokenCount();
  for (std::int64_t i = start + 1; i + 1 < count; i += 2) {
    const Token attribute = this->token(i);
    if (!H::isAttributeName(attribute)) break;
    const Token value = this->token(i + 1);
    std::string text = XmlEscapeUtils::unescapeXml(raw(value, false), XmlEscapeUtils::Lines::Attribute);
    model::ValueRef made;
    if (H::isAttrNameRefType(value)) {
      const std::int32_t ns = H::nsIndexOf(value);
      made = makeRef<const XmlQNameRefValue>(core::toUtf16(text), core::toUtf16(namespaces_.prefix(ns)),
                                             core::toUtf16(namespaces_.uri(ns)));
    } else {
      made = make_.string(text, false);
    }
    pairs.emplace_back(makeRef<const model::NameValue>(nameOf(attribute, true)), std::move(made));
  }
  if (pairs.empty() && !std::binary_search(nilOnlyTags_.begin(), nilOnlyTags_.end(), start)) {
    model::ValueRef& key = plainKeys_[&name];
    if (!key) key = makeRef<const model::MaterializedKeyValue>(name);
    return key;
  }
  return make_.key(name, make_.attributes(std::move(pairs)));
}

struct XmlParseResult::Child {
  std::int64_t start = -1;
  Token token;
  bool hasChildren = false;
  XmlTextRuns text;
};

model::ValueRef XmlParseResult::childValue(const Child& child) const {
  if (child.hasChildren) return makeRef<const IndexedXmlObjectValue>(Ref<const XmlParseResult>(this), child.start);
  if (H::isStartElementWithNull(child.token)) return model::NullValue::instance();
  if (mixed_) return child.text.empty() ? emptyValue_ : child.text.convert(rule_, make_).first;
  if (child.text.empty()) return xmlNullOrText(rule_, false, {}, make_);
  auto [text, cdata] = child.text.unified();
  return xmlNullOrText(rule_, cdata, text, make_);
}

model::ObjectSeqRef XmlParseResult::members(std::int64_t start) const {
  std::lock_guard guard(lock_);
  const std::int64_t count = tokenCount();
  const std::int32_t depth = start < 0 ? -1 : H::depthOf(token(start));
  const std::int32_t textDepth = mixed_ ? depth + 1 : depth;
  XmlHeldMembers members;
  XmlTextRuns own;
  Child child;
  auto appendText = [&](XmlTextRuns& runs, const Token& t) {
    std::string text = raw(t, false);
    if (H::isCdata(t)) {
      // Line ends only: a CDATA section holds no references.
      std::string lines;
      lines.reserve(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
          lines += '\n';
          if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
          lines += text[i];
        }
      }
      runs.append(true, lines);
    } else {
      runs.append(false, XmlEscapeUtils::unescapeXml(text, XmlEscapeUtils::Lines::Text));
    }
  };
  auto flushOwn = [&] {
    if (own.empty()) return;
    auto [value, cdata] = own.convert(rule_, make_);
    if (cdata || value != model::NullValue::instance()) members.push(xmlTextKey(), std::move(value));
    own.clear();
  };
  auto finishChild = [&] {
    if (child.start < 0) return;
    members.push(keyOf(child.start, child.token), childValue(child));
    child.start = -1;
    child.hasChildren = false;
    child.text.clear();
  };
  std::int64_t i = start + 1;
  while (i < count && !H::isAnyStart(token(i)) && !H::isTextOrCdata(token(i))) ++i;
  for (; i < count; ++i) {
    const Token t = token(i);
    const std::int32_t d = H::depthOf(t);
    if (H::isAnyStart(t)) {
      if (d <= depth) break;
      if (d == depth + 1) {
        finishChild();
        if (mixed_) flushOwn();
        child.start = i;
        child.token = t;
      } else if (d == depth + 2) {
        child.hasChildren = true;
      }
    } else if (H::isTextOrCdata(t)) {
      if (d < textDepth) break;
      if (d == textDepth) {
        finishChild();
        appendText(own, t);
      } else if (d == textDepth + 1 && child.start >= 0 && !child.hasChildren) {
        appendText(child.text, t);
      }
    }
  }
  finishChild();
  if (mixed_) {
    flushOwn();
  } else if (!own.empty()) {
    auto [text, cdata] = own.unified();
    if (!xmlBlank(text)) members.push(xmlTextKey(), make_.string(text, cdata));
  }
  return make_.members(members);
}

model::ValueRef XmlParseResult::root() const {
  model::ObjectSeqRef seq = members(-1);
  return makeRef<const model::ObjectSeqObjectValue>(std::move(seq));
}

model::Content IndexedXmlObjectValue::evaluate(model::EvaluationContext&) const {
  if (const model::ObjectSeqRef* seq = members_.get()) return *seq;
  members_.publish(document_->members(start_));
  return *members_.get();
}

model::ValueRef IndexedXmlReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  std::lock_guard guard(lock_);
  if (root_) return root_;
  Ref<core::InputStream> input = source_->asInputStream(ctx);
  std::string bytes;
  try {
    std::uint8_t chunk[65536];
    for (;;) {
      const std::int64_t n = input->read(std::span<std::uint8_t>(chunk, sizeof chunk));
      if (n <= 0) break;
      bytes.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    }
  } catch (...) {
    ctx.serviceManager().resourceManager()->closeResourceNow(input);
    throw;
  }
  ctx.serviceManager().resourceManager()->closeResourceNow(input);

  std::string charset = source_->charset().name();
  for (char& c : charset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  XmlIndexPass::Options options;
  options.bytes = charset == "ISO-8859-1" ? XmlIndexPass::Bytes::Latin1
                  : charset == "US-ASCII" ? XmlIndexPass::Bytes::Ascii
                                          : XmlIndexPass::Bytes::Utf8;
  options.mixed = ctx.serviceManager().settingsService()->xmlReaderSettings().honourMixedContentStructure();
  options.rule = settings_->nullRule();
  options.attributeSizeLimit = settings_->attributeSizeLimit();
  Ref<TokenArray> tokens = TokenArray::apply(ctx);
  XmlIndexPass::Result result;
  if (XmlIndexPass::run(bytes, options, *tokens, result)) {
    auto document = makeRef<const XmlParseResult>(std::move(bytes), std::move(tokens), std::move(result.namespaces), options.rule,
                                                  options.mixed, options.bytes == XmlIndexPass::Bytes::Latin1,
                                                  std::move(result.nilOnlyTags));
    root_ = document->root();
    return root_;
  }
  tokens->close();
  auto held = SourceProvider::apply(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), source_->charset());
  root_ = makeRef<InMemoryXmlReader>(std::move(held), settings_)->read(name, ctx);
  return root_;
}

}  // namespace corvane::module
