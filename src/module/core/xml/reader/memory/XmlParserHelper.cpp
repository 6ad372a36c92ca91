/*
 * Turns a start tag into the key, attributes value and nil flag that the tree readers use. A tag
 * without attributes gets its key straight from the name cache; for others the attributes are
 * gathered as pairs in room kept per thread, and the value maker builds the attributes value or
 * key from them. Names go through XmlNameCache, so a repeated name costs a lookup by address and
 * no new UTF-16 conversion. XmlOneAttributeKey is a shorter path for tags of one attribute, and
 * its null answer sends the caller to xmlElementKey.
 */
#include "module/core/xml/reader/memory/XmlParserHelper.h"

#include <cstring>
#include <vector>

#include "core/Immortal.h"
#include "core/ThreadArming.h"
#include "core/Utf.h"
#include "model/structure/NameSeq.h"
#include "model/values/AttributesValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/StringValue.h"
#include "module/core/xml/reader/memory/XmlValueMaker.h"
#include "module/core/xml/values/XmlValues.h"

namespace corvane::module {

namespace {

std::u16string utf16(const char* text) { return text ? core::toUtf16(text) : std::u16string(); }

// Only `text` is folded, so `lower` must already be in lower case; bytes outside A to Z are
// compared as they are.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + ('a' - 'A')) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

bool isXsi(const XmlName& name, const char* local) {
  // The URI is compared by its characters and the prefix not at all, so another prefix bound to
  // the same namespace matches too.
  return name.uri && name.local && std::strcmp(name.local, local) == 0 && name.uri == kXsiNamespace;
}

}  // namespace

XmlNameCache::Entry& XmlNameCache::entry(const XmlName& name, bool attribute) {
  const Id id{name.local, name.prefix, name.uri, attribute};
  // The top 8 bits of the 64-bit hash pick a slot from 0 to 255. Ids that meet in one slot
  // displace each other there, but both stay in the map, so a displaced name is found again, not
  // made twice.
  Slot& slot = slots_[IdHash()(id) >> 56];
  if (slot.entry && slot.id == id) return *slot.entry;
  std::unique_ptr<Entry>& held = all_[id];
  if (!held) {
    model::QualifiedName made =
        attribute && !(name.uri && *name.uri)
            ? model::QualifiedName(utf16(name.local))
            : model::QualifiedName(utf16(name.local), model::Namespace(utf16(name.prefix), utf16(name.uri)));
    held = std::make_unique<Entry>(Entry{std::move(made), nullptr, 0});
  }
  slot.id = id;
  // A plain pointer is enough: the map owns the entry through a unique_ptr, so the entry keeps its
  // address when the map grows.
  slot.entry = held.get();
  return *held;
}

const model::ValueRef& XmlNameCache::plainKey(const XmlName& name) {
  Entry& e = entry(name, false);
  if (!e.value) e.value = makeRef<const model::MaterializedKeyValue>(e.name);
  return e.value;
}

XmlNameCache::Attribute XmlNameCache::attribute(const XmlName& name) {
  Entry& e = entry(name, true);
  if (!e.value) e.value = makeRef<const model::NameValue>(e.name);
  return Attribute{e.value, e.unshared};
}

bool xmlIsNil(const XmlStartTag& tag) {
  for (const XmlAttributeEvent& attribute : tag.attributes) {
    // The first xsi:nil decides: "TRUE" is nil, while "1" or " true" is not.
    if (isXsi(attribute.name, "nil")) return equalsIgnoringCase(attribute.value, "true");
  }
  return false;
}

bool xmlIsXsiType(const model::QualifiedName& name) {
  return name.hasNamespace() && name.name() == u"type" && name.ns()->uri() == u"http://www.w3.org/2001/XMLSchema-instance";
}

std::optional<std::u16string> xmlXsiTypePrefix(std::u16string_view text) {
  const std::size_t colon = text.find(u':');
  // "xs:int" gives "xs"; "int" and ":int" give none.
  if (colon == std::u16string_view::npos || colon == 0) return std::nullopt;
  return std::u16string(text.substr(0, colon));
}

namespace {

// Room kept from tag to tag for a start tag's attribute pairs; touched when the thread is armed, as
// its destructor's registration takes memory.
thread_local std::vector<model::NameValuePair> attributePairRoom;
[[maybe_unused]] const bool attributePairRoomArmed = core::addThreadArm([]() noexcept { (void)&attributePairRoom; });

// The pairs of a start tag's attributes, into room kept from tag to tag (the caller moves them out).
std::vector<model::NameValuePair>& attributePairs(const XmlStartTag& tag, const XmlNamespaces& parser, XmlNameCache& names,
                                                  XmlValueMaker& make) {
  std::vector<model::NameValuePair>& pairs = attributePairRoom;
  // Every call on a thread returns this same vector, so the pairs must be used before the next
  // call empties it. Clearing here also drops pairs left behind when an exception skipped the
  // caller's own clear.
  pairs.clear();
  for (const XmlAttributeEvent& attribute : tag.attributes) {
    if (isXsi(attribute.name, "nil")) continue;
    model::ValueRef value;
    if (isXsi(attribute.name, "type")) {
      std::u16string text = core::toUtf16(attribute.value);
      if (std::optional<std::u16string> prefix = xmlXsiTypePrefix(text)) {
        // "xs:int" becomes a reference only if the parser has a URI for "xs"; otherwise `value`
        // stays null and the text is made as an ordinary string below.
        if (std::optional<std::string_view> uri = parser.namespaceUri(core::toUtf8(*prefix))) {
          value = makeRef<const XmlQNameRefValue>(std::move(text), std::move(*prefix), core::toUtf16(*uri));
        }
      }
    }
    const XmlNameCache::Attribute name = names.attribute(attribute.name);
    if (!value) value = make.attributeString(attribute.value, name.unshared);
    pairs.emplace_back(name.name, std::move(value));
  }
  return pairs;
}

}  // namespace

model::ValueRef XmlOneAttributeKey::make(const XmlStartTag& tag, XmlNameCache& names, XmlValueMaker& maker) {
  const XmlAttributeEvent& attribute = tag.attributes[0];
  const auto same = [](const XmlName& a, const XmlName& b) { return a.local == b.local && a.prefix == b.prefix && a.uri == b.uri; };
  if (!name_ || !same(attribute.name, attribute_) || !same(tag.name, element_)) {
    // Checked only when the names change, since an xsi attribute is never remembered. Returning
    // before any field is set keeps the names of the previous tag usable.
    if (isXsi(attribute.name, "nil") || isXsi(attribute.name, "type")) return nullptr;
    attributeName_.reset(names.attribute(attribute.name).name);
    name_ = &names.elementName(tag.name);
    nameCopies_.reset(*name_);
    element_ = tag.name;
    attribute_ = attribute.name;
  }
  return maker.keyOfOneAttribute(nameCopies_.take(), attributeName_.take(), attribute.value);
}

model::ValueRef xmlAttributes(const XmlStartTag& tag, const XmlNamespaces& parser, XmlNameCache& names, XmlValueMaker& make) {
  if (tag.attributes.empty()) return nullptr;
  std::vector<model::NameValuePair>& pairs = attributePairs(tag, parser, names, make);
  model::ValueRef attributes = make.attributes(std::span(pairs));
  // Lets go of what the pairs still hold now, not at the thread's next tag; the vector keeps its
  // capacity.
  pairs.clear();
  return attributes;
}

model::ValueRef xmlElementKey(const XmlStartTag& tag, const XmlNamespaces& parser, XmlNameCache& names, XmlValueMaker& make) {
  // A tag whose only attribute is xsi:nil does not take this way: its key is made from an empty
  // list of pairs.
  if (tag.attributes.empty()) return names.plainKey(tag.name);
  std::vector<model::NameValuePair>& pairs = attributePairs(tag, parser, names, make);
  model::ValueRef key = make.key(names.elementName(tag.name), std::span(pairs));
  pairs.clear();
  return key;
}

const model::ValueRef& xmlTextKey() {
  static const model::ValueRef key = core::immortal(new model::MaterializedKeyValue(model::QualifiedName(u"__text")));
  return key;
}

}  // namespace corvane::module
