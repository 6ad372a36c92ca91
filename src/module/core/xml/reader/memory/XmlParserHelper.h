#pragma once

// What the XML tree readers do alike with a start tag: its key (the element's qualified name,
// whose namespace is always present, and its attributes, xsi:type values that name a bound
// prefix as qualified-name references), its xsi:nil, and the names of one document made once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/ObjectBlocks.h"
#include "model/structure/QualifiedName.h"
#include "model/values/Value.h"
#include "module/core/xml/reader/parser/XmlParser.h"

namespace corvane::module {

inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

class XmlValueMaker;

// The qualified names of one document's elements and attributes, made once each, found by the
// parser's interned names (a direct-mapped table in front of a map of them all).
class XmlNameCache {
 public:
  // An element's name: (local name, namespace of prefix and URI, each "" when absent).
  const model::QualifiedName& elementName(const XmlName& name) { return entry(name, false).name; }
  // An attribute's name: a namespace only when it has a URI.
  const model::QualifiedName& attributeName(const XmlName& name) { return entry(name, true).name; }
  // The key of an element without attributes, one for every element of the name.
  const model::ValueRef& plainKey(const XmlName& name);
  // The name value of an attribute (one for every attribute of the name), with the count kept
  // for its texts (XmlValueMaker::attributeString).
  struct Attribute {
    const model::ValueRef& name;
    std::uint8_t& unshared;  // its short texts in a row that met no shared one
  };
  Attribute attribute(const XmlName& name);

 private:
  struct Entry {
    model::QualifiedName name;
    model::ValueRef value;  // the plain key of an element, the name value of an attribute
    std::uint8_t unshared = 0;
  };
  struct Id {
    const char* local;
    const char* prefix;
    const char* uri;
    bool attribute;
    friend bool operator==(const Id&, const Id&) = default;
  };
  struct IdHash {
    std::size_t operator()(const Id& id) const noexcept {
      return (reinterpret_cast<std::uintptr_t>(id.local) * 0x9E3779B97F4A7C15ull) ^
             (reinterpret_cast<std::uintptr_t>(id.prefix) * 0xC2B2AE3D27D4EB4Full) ^
             (reinterpret_cast<std::uintptr_t>(id.uri) * 0x165667B19E3779F9ull) ^ (id.attribute ? 0x27D4EB2Full : 0);
    }
  };
  struct Slot {
    Id id{};
    Entry* entry = nullptr;
  };
  Entry& entry(const XmlName& name, bool attribute);
  std::array<Slot, 256> slots_{};
  std::unordered_map<Id, std::unique_ptr<Entry>, IdHash> all_;
};

// The keys of tags of one attribute, answering as xmlElementKey's, with the names found for the
// last such tag when they are the same (the scanner's names, compared by their interned
// addresses): the tags of records repeat. Their attributes are made when first asked.
class XmlOneAttributeKey {
 public:
  // The key of a tag of exactly one attribute; null for an xsi attribute (xmlElementKey's then,
  // which reads xsi:nil and xsi:type).
  model::ValueRef make(const XmlStartTag& tag, XmlNameCache& names, XmlValueMaker& maker);

 private:
  XmlName element_{};
  XmlName attribute_{};
  const model::QualifiedName* name_ = nullptr;
  // The element's name for each key without a counted step (the keys are let go by the consumer
  // of a read-ahead, on another thread), as the attribute's name.
  model::QualifiedName::Copies nameCopies_;
  core::HandleBank<const model::Value> attributeName_;
};

// The attributes of a start tag as a key's attributes value, in document order: none when the
// tag has no attribute; xsi:nil is never among them (it may leave the value empty).
model::ValueRef xmlAttributes(const XmlStartTag& tag, const XmlNamespaces& parser, XmlNameCache& names, XmlValueMaker& make);
// The key of an element: its name with its attributes, at the unknown place.
model::ValueRef xmlElementKey(const XmlStartTag& tag, const XmlNamespaces& parser, XmlNameCache& names, XmlValueMaker& make);
// The tag carries xsi:nil with "true" in any letter case.
bool xmlIsNil(const XmlStartTag& tag);
// The name is "type" in the XML Schema instance namespace (prefix not compared).
bool xmlIsXsiType(const model::QualifiedName& name);
// The text before the first colon when that colon is not the first character; else none.
std::optional<std::u16string> xmlXsiTypePrefix(std::u16string_view text);

// The key of the text entries, "__text".
const model::ValueRef& xmlTextKey();

}  // namespace corvane::module
