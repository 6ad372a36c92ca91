/*
 * Turns token types into display names, hashes local names down to the 16 bits a name token has
 * room for, and words the error for a field that does not fit its token. The two hashes must agree
 * for the same name, whether it arrives as UTF-16 or as UTF-8. The range checks run inline in the
 * token makers, so the failure path here is entered only once a field is known to be out of range.
 */
#include "module/core/xml/reader/indexed/XmlTokenHelper.h"

namespace corvane::module {

const char* nameOf(XmlTokenType type) noexcept {
  switch (type) {
    case XmlTokenType::StartElement: return "START_ELEMENT";
    case XmlTokenType::Text: return "TEXT";
    case XmlTokenType::Cdata: return "CDATA";
    case XmlTokenType::AttributeName: return "ATTRIBUTE_NAME";
    case XmlTokenType::AttributeValue: return "ATTRIBUTE_VALUE";
    case XmlTokenType::Namespace: return "NAMESPACE";
    case XmlTokenType::StartElementWithNull: return "START_ELEMENT_NULL";
    case XmlTokenType::AttributeNameTypeRef: return "NAME_TYPE_REF";
  }
  // Reached for a value outside the enum, which typeOf can yield since it casts four raw bits (0
  // or 9, say).
  return "?";
}

const XmlTokenHelper& XmlTokenHelper::instance() {
  static const XmlTokenHelper helper;
  return helper;
}

std::int32_t XmlTokenHelper::hash(std::u16string_view name) noexcept {
  std::uint32_t h = 0;
  for (char16_t c : name) h = 31 * h + c;
  return static_cast<std::int32_t>(h & 0xFFFF);
}

std::int32_t XmlTokenHelper::hashUtf8(std::string_view name) noexcept {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      h = 31 * h + b;
      ++i;
      continue;
    }
    const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // The shift keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    std::uint32_t c = b & (0x7F >> n);
    // The size check stops a sequence cut off by the end of the name from reading past it.
    for (int k = 1; k < n && i + k < name.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    i += n;
    if (c >= 0x10000) {
      // Above the BMP both surrogates are hashed, as hash() sees them: U+1F600 leaves 0xF600,
      // giving 0xD83D then 0xDE00.
      c -= 0x10000;
      h = 31 * h + (0xD800 + (c >> 10));
      h = 31 * h + (0xDC00 + (c & 0x3FF));
    } else {
      h = 31 * h + c;
    }
  }
  return static_cast<std::int32_t>(h & 0xFFFF);
}

void XmlTokenHelper::refuse(std::int64_t offset, std::int64_t length, std::int32_t depth, std::int32_t nsIndex,
                            std::int64_t lengthLimit) {
  // These defaults already describe a negative depth, so that branch below stays empty.
  const char* field = "Depth";
  std::int64_t value = depth;
  std::string verdict = "` is negative";
  auto bigger = [](std::int64_t limit) { return "` is bigger than allowed: " + std::to_string(limit); };
  if (offset < 0) {
    field = "Offset", value = offset;
  } else if (length < 0) {
    field = "Length", value = length;
  } else if (depth < 0) {
  } else if (nsIndex < 0) {
    field = "Namespace Index", value = nsIndex;
  } else if (offset >= MAX_OFFSET) {
    field = "Offset", value = offset, verdict = bigger(MAX_OFFSET);
  } else if (length >= lengthLimit) {
    field = "Length", value = length, verdict = bigger(lengthLimit);
  } else if (depth >= MAX_DEPTH) {
    verdict = bigger(MAX_DEPTH);
  } else {
    // A table position is below NO_NAMESPACE.
    field = "Namespace Index", value = nsIndex, verdict = bigger(nsIndex >= MAX_NS ? MAX_NS : NO_NAMESPACE);
  }
  throw AssertionError(std::string(kIndexOverflowMessage) + ". Xml Token " + field + " `" + std::to_string(value) + verdict);
}

}  // namespace corvane::module
