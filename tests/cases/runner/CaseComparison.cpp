/*
 * Compares the output of a case with its expected text and describes the first difference, where
 * an empty string means equal. compareOutputs picks the method by file extension: JSON and XML are
 * parsed into trees and walked in step, csv and txt are compared after line ends are normalised,
 * and the rest is compared as text. The parsers put values in one canonical form first, so that
 * the comparisons can be plain equality. Helpers for base64, JSON quoting, trimming and UTF-8
 * checking stand beside them.
 */
#include "CaseComparison.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <tuple>
#include <variant>

namespace corvane::cases {

// Searches in document order, so the first of two members with the same key wins. The result still
// belongs to this node, and is null when the key is absent.
const JsonNode* JsonNode::member(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return value.get();
  }
  return nullptr;
}

namespace {

// Sign, significant digits and exponent: 1.50, 15e-1 and 0.15E1 all read as "15e-1".
std::string canonicalDecimal(std::string_view number) {
  size_t i = 0;
  bool negative = false;
  if (i < number.size() && number[i] == '-') negative = true, ++i;
  std::string digits;
  long long exponent = 0;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) digits += number[i];
  if (i < number.size() && number[i] == '.') {
    // Every fraction digit joins the digit string and lowers the exponent by one: 1.50 becomes
    // digits 150 with exponent -2.
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) digits += number[i], --exponent;
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negativeExponent = number[i++] == '-';
    long long value = 0;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      // Capped so that a very long exponent cannot overflow value.
      value = std::min<long long>(value * 10 + (number[i] - '0'), 1'000'000'000'000LL);
    }
    exponent += negativeExponent ? -value : value;
  }
  size_t first = digits.find_first_not_of('0');
  // Zero has no significant digit, so 0, -0.00 and 0e5 all become "0", without sign or exponent.
  if (first == std::string::npos) return "0";
  // Leading zeros carry no value and just go, whereas each trailing zero dropped below raises the
  // exponent: 150 with -2 turns into 15 with -1. The loop ends because a non-zero digit is known
  // to exist.
  digits.erase(0, first);
  while (digits.back() == '0') digits.pop_back(), ++exponent;
  return (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
}

// Appends one code point as one to four bytes. 0xE9 takes the second branch: 0xC0 | 3 gives C3 and
// 0x80 | 0x29 gives A9.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A recursive descent reader with one cursor, pos_, shared by all methods. A failure travels up as
// null or nullopt and ends the whole parse, so most methods leave the cursor where it stopped. It
// keeps only a view, so the text must outlive the reader; the nodes it returns own their strings.
class JsonTextReader {
 public:
  explicit JsonTextReader(std::string_view text) : text_(text) {}

  std::unique_ptr<JsonNode> document() {
    auto value = parseValue(0);
    skipBlanks();
    // Anything but blanks after the first value makes the whole text invalid, so "1 2" yields
    // null.
    if (!value || pos_ != text_.size()) return nullptr;
    return value;
  }

 private:
  // Bounds the recursion, so deeply nested input gives null instead of exhausting the stack. The
  // root has depth 0; a value at depth 512 is still read, one at 513 is not.
  static constexpr int kMaxDepth = 512;

  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool consume(char c) {
    // Blanks are passed even when the character then does not match, which is harmless because
    // they mean nothing between tokens.
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }

  // Leaves pos_ alone on a mismatch, so the words can be tried one after another. It skips no
  // blanks itself; parseValue has done so. Near the end of the text substr just returns fewer
  // characters, which cannot match.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Reads exactly four hex digits. On a bad digit the cursor has already moved, so a caller that
  // wants to go on must restore it.
  std::optional<uint32_t> hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return value;
  }

  std::optional<std::string> parseString() {
    // Blanks may precede the opening quote. From here on characters are taken directly, since
    // consume would swallow blanks that belong to the string.
    if (!consume('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return out;
      // Bytes outside escapes are copied unchanged, so UTF-8 sequences pass through whole.
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          uint32_t code = *unit;
          // Characters above 0xFFFF are written as two escapes, a high and a low surrogate. D83D
          // followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            size_t back = pos_;
            pos_ += 2;
            auto low = hex4();
            if (low && *low >= 0xDC00 && *low < 0xE000) {
              code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              // The second escape was no low surrogate, so step back and let the loop read it as
              // an escape of its own.
              pos_ = back;
            }
          }
          appendUtf8(out, code);
          break;
        }
        default: return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  // Chooses the kind by the first character after blanks. Each nested value is parsed at depth +
  // 1, and one that fails discards the container around it.
  std::unique_ptr<JsonNode> parseValue(int depth) {
    if (depth > kMaxDepth) return nullptr;
    skipBlanks();
    if (pos_ >= text_.size()) return nullptr;
    auto node = std::make_unique<JsonNode>();
    char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      node->kind = JsonNode::Kind::Object;
      // The empty object is settled first because the loop below demands a member on every round.
      // That also refuses a trailing comma: after {"a":1, a key must follow.
      if (consume('}')) return node;
      do {
        auto key = parseString();
        if (!key || !consume(':')) return nullptr;
        auto value = parseValue(depth + 1);
        if (!value) return nullptr;
        // Members keep document order and duplicates stay, since compareJson compares them by
        // position.
        node->members.emplace_back(std::move(*key), std::move(value));
      } while (consume(','));
      return consume('}') ? std::move(node) : nullptr;
    }
    if (c == '[') {
      ++pos_;
      node->kind = JsonNode::Kind::Array;
      if (consume(']')) return node;
      do {
        auto value = parseValue(depth + 1);
        if (!value) return nullptr;
        node->items.push_back(std::move(value));
      } while (consume(','));
      return consume(']') ? std::move(node) : nullptr;
    }
    if (c == '"') {
      auto text = parseString();
      if (!text) return nullptr;
      node->kind = JsonNode::Kind::String;
      node->text = std::move(*text);
      return node;
    }
    if (literal("true")) return node->kind = JsonNode::Kind::True, std::move(node);
    if (literal("false")) return node->kind = JsonNode::Kind::False, std::move(node);
    // The node goes out as constructed, so a new JsonNode has to start with the kind Null.
    if (literal("null")) return node;
    size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && std::string_view("0123456789.eE+-").find(text_[pos_]) != std::string_view::npos) ++pos_;
    // Not one number character was taken, so no JSON value starts here.
    if (pos_ == start) return nullptr;
    node->kind = JsonNode::Kind::Number;
    // Stored in canonical form, so that comparing the strings makes 100 equal to 1e2.
    node->text = canonicalDecimal(text_.substr(start, pos_ - start));
    return node;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// The names carry their article so that they fit "expected a number, got null".
const char* kindName(JsonNode::Kind kind) {
  switch (kind) {
    case JsonNode::Kind::Null: return "null";
    case JsonNode::Kind::True: return "true";
    case JsonNode::Kind::False: return "false";
    case JsonNode::Kind::Number: return "a number";
    case JsonNode::Kind::String: return "a string";
    case JsonNode::Kind::Array: return "an array";
    case JsonNode::Kind::Object: return "an object";
  }
  return "?";
}

// Makes texts equal that differ only in line end style or in blank lines at the end. Blanks after
// text on a line are kept and still count as a difference.
std::string normalisedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // CR LF counts as one line end, a CR alone as one too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  // Drop the trailing lines that hold nothing but blanks, and the final line end.
  for (;;) {
    // Each round cuts one blank last line together with the line end before it: "a\n  \n" becomes
    // "a\n  ", then "a". When no line end is left, a remaining blank line is cleared and the loop
    // stops.
    size_t lineStart = out.find_last_of('\n');
    std::string_view lastLine = std::string_view(out).substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    if (lastLine.find_first_not_of(" \t") != std::string_view::npos || lineStart == std::string::npos) {
      if (lastLine.find_first_not_of(" \t") == std::string_view::npos) out.clear();
      break;
    }
    out.erase(lineStart);
  }
  return out;
}

// Meant for texts already known to differ, as the callers compare them first. Lines are counted
// from 1 up to the first unequal byte.
std::string lineDifference(const std::string& expected, const std::string& actual) {
  size_t line = 1, i = 0;
  for (; i < expected.size() && i < actual.size() && expected[i] == actual[i]; ++i) {
    if (expected[i] == '\n') ++line;
  }
  auto lineAt = [](const std::string& text, size_t at) {
    // The search starts one before the position, so that a difference on a line end shows the line
    // it closes. In "ab\ncd" position 4 finds the break at 2 and yields "cd".
    size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos || at == 0 ? 0 : start + 1;
    return firstLine(std::string_view(text).substr(start));
  };
  std::string where = "line " + std::to_string(line) + ": ";
  // When one text is the beginning of the other there is no pair of unequal bytes to show, so the
  // length left over is reported.
  if (i == actual.size()) return where + "output ends " + std::to_string(expected.size() - i) + " bytes early";
  if (i == expected.size()) return where + "output goes on with " + std::to_string(actual.size() - i) + " bytes more";
  return where + "expected \"" + lineAt(expected, i) + "\", got \"" + lineAt(actual, i) + "\"";
}

// XML as a tree: element names with their namespace, attributes sorted, text kept unless it is blank
// between elements; comments and processing instructions ignored.
struct XmlElement {
  std::string name;
  std::vector<std::tuple<std::string, std::string, std::string>> attributes;
  std::vector<std::variant<std::string, XmlElement>> children;
};

// libxml2 uses null for absent strings; building a std::string from null would be undefined.
std::string xmlText(const xmlChar* text) { return text == nullptr ? std::string() : reinterpret_cast<const char*>(text); }

// Copies a libxml2 element and everything below it into plain values, so the result does not
// depend on the document's lifetime.
XmlElement readXmlElement(xmlNodePtr node) {
  XmlElement element;
  // The namespace address stands in the name and the prefix does not, so two documents that bind
  // different prefixes to one namespace compare equal.
  element.name = (node->ns != nullptr ? "{" + xmlText(node->ns->href) + "}" : std::string()) + xmlText(node->name);
  for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    // libxml2 allocates this string for the caller, so it is freed once its copy is stored.
    xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
    element.attributes.emplace_back(attribute->ns != nullptr ? xmlText(attribute->ns->href) : std::string(),
                                    xmlText(attribute->name), xmlText(value));
    xmlFree(value);
  }
  // Attribute order has no meaning in XML; sorting lets compareXml compare the two lists directly.
  std::sort(element.attributes.begin(), element.attributes.end());
  std::string pendingText;
  bool hasElements = false;
  std::vector<std::variant<std::string, XmlElement>> children;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      // Text and CDATA pieces are joined until the next element. A skipped comment does not end
      // the run, so text on both sides of it becomes one child.
      pendingText += xmlText(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      // The clear after the move puts the string back in a known state before more text is added.
      if (!pendingText.empty()) children.emplace_back(std::move(pendingText)), pendingText.clear();
      children.emplace_back(readXmlElement(child));
      hasElements = true;
    }
  }
  if (!pendingText.empty()) children.emplace_back(std::move(pendingText));
  // Filtering waits until all children are seen, because blank text is dropped only if an element
  // stands beside it: <a> </a> keeps its blank, <a> <b/> </a> keeps only b.
  for (auto& child : children) {
    if (auto* text = std::get_if<std::string>(&child); text != nullptr && hasElements &&
                                                         text->find_first_not_of(" \t\r\n") == std::string::npos) {
      continue;
    }
    element.children.push_back(std::move(child));
  }
  return element;
}

// Sets error only when it returns nullopt. The options forbid network access and keep libxml2 from
// printing its own messages.
std::optional<XmlElement> parseXml(const std::string& text, std::string& error) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    error = "not well-formed XML";
    return std::nullopt;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  std::optional<XmlElement> element;
  if (root != nullptr) element = readXmlElement(root);
  else error = "XML without a root element";
  // Can be freed before returning because the element tree holds copies.
  xmlFreeDoc(doc);
  return element;
}

// Goes depth first and returns at the first difference. The path grows by one name per level,
// giving messages such as "/a/b: attributes differ".
std::string compareXml(const XmlElement& expected, const XmlElement& actual, const std::string& path) {
  std::string here = path + "/" + expected.name;
  if (expected.name != actual.name) return here + ": expected element " + expected.name + ", got " + actual.name;
  if (expected.attributes != actual.attributes) return here + ": attributes differ";
  // Equal counts are settled first, so the loop can index both lists safely.
  if (expected.children.size() != actual.children.size()) {
    return here + ": expected " + std::to_string(expected.children.size()) + " children, got " +
           std::to_string(actual.children.size());
  }
  for (size_t i = 0; i < expected.children.size(); ++i) {
    const auto& e = expected.children[i];
    const auto& a = actual.children[i];
    // Text against element must be caught here, since std::get below would throw on the wrong
    // alternative.
    if (e.index() != a.index()) return here + ": child " + std::to_string(i + 1) + " differs in kind";
    if (const auto* text = std::get_if<std::string>(&e)) {
      if (*text != std::get<std::string>(a)) {
        return here + ": expected text \"" + firstLine(*text) + "\", got \"" + firstLine(std::get<std::string>(a)) + "\"";
      }
    } else if (auto difference = compareXml(std::get<XmlElement>(e), std::get<XmlElement>(a), here); !difference.empty()) {
      return difference;
    }
  }
  return "";
}

}  // namespace

std::unique_ptr<JsonNode> parseJson(std::string_view text) { return JsonTextReader(text).document(); }

// Returns the first difference in document order, led by its path. The kinds are compared first,
// so each case below may assume that both nodes have the same one.
std::string compareJson(const JsonNode& expected, const JsonNode& actual, const std::string& path) {
  if (expected.kind != actual.kind) {
    return path + ": expected " + kindName(expected.kind) + ", got " + kindName(actual.kind);
  }
  switch (expected.kind) {
    case JsonNode::Kind::Number:
    case JsonNode::Kind::String:
      // Numbers are in canonical form by now, so the message shows 1.50 as 15e-1.
      if (expected.text != actual.text) return path + ": expected " + expected.text + ", got " + actual.text;
      return "";
    case JsonNode::Kind::Array:
      if (expected.items.size() != actual.items.size()) {
        return path + ": expected " + std::to_string(expected.items.size()) + " items, got " +
               std::to_string(actual.items.size());
      }
      for (size_t i = 0; i < expected.items.size(); ++i) {
        auto difference = compareJson(*expected.items[i], *actual.items[i], path + "[" + std::to_string(i) + "]");
        if (!difference.empty()) return difference;
      }
      return "";
    case JsonNode::Kind::Object:
      // Member order counts: expected a, b against b, a fails at the first position with expected
      // member "a", got "b".
      for (size_t i = 0; i < expected.members.size(); ++i) {
        const std::string& key = expected.members[i].first;
        if (i >= actual.members.size()) return path + ": member \"" + key + "\" missing";
        if (actual.members[i].first != key) {
          return path + ": expected member \"" + key + "\", got \"" + actual.members[i].first + "\"";
        }
        auto difference = compareJson(*expected.members[i].second, *actual.members[i].second, path + "." + key);
        if (!difference.empty()) return difference;
      }
      // All expected members matched by now, so the first one beyond them is the surplus to name.
      if (actual.members.size() > expected.members.size()) {
        return path + ": unexpected member \"" + actual.members[expected.members.size()].first + "\"";
      }
      return "";
    // For null, true and false the kind is the whole value.
    default: return "";
  }
}

std::string compareOutputs(const std::string& extension, const std::string& expected, const std::string& actual) {
  if (extension == "json") {
    // The expected text is parsed first, so that a broken expectation is reported as such and not
    // blamed on the output.
    auto expectedTree = parseJson(expected);
    if (!expectedTree) return "expected file is not JSON";
    auto actualTree = parseJson(actual);
    if (!actualTree) return "output is not JSON: " + firstLine(actual);
    return compareJson(*expectedTree, *actualTree);
  }
  if (extension == "xml") {
    std::string error;
    auto expectedTree = parseXml(expected, error);
    if (!expectedTree) return "expected file: " + error;
    auto actualTree = parseXml(actual, error);
    if (!actualTree) return "output: " + error + ": " + firstLine(actual);
    return compareXml(*expectedTree, *actualTree, "");
  }
  if (extension == "csv" || extension == "txt") {
    std::string e = normalisedText(expected), a = normalisedText(actual);
    return e == a ? "" : lineDifference(e, a);
  }
  if (extension == "cv" || extension == "urlencoded") {
    // Exactly, but for the final line end of a file (the writers end their text without one).
    auto withoutFinalLineEnd = [](std::string text) {
      // The order matters: with LF removed first, the CR of a CR LF pair is last and goes too. At
      // most one line end is removed.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (!text.empty() && text.back() == '\r') text.pop_back();
      return text;
    };
    const std::string e = withoutFinalLineEnd(expected), a = withoutFinalLineEnd(actual);
    return e == a ? "" : lineDifference(e, a);
  }
  // For other extensions every byte counts, the final line end included.
  return expected == actual ? "" : lineDifference(expected, actual);
}

std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exactly four characters for each started group of three bytes.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to uint8_t matter where char is signed: a byte such as 0xFF would otherwise extend
    // its sign over the other bytes.
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[n >> 18], out += kAlphabet[(n >> 12) & 63], out += kAlphabet[(n >> 6) & 63], out += kAlphabet[n & 63];
  }
  // One byte left gives two characters and two pads: "M" is 0x4D, split into 19 and 16, so "TQ==".
  // Two bytes left give three characters and one pad.
  if (i + 1 == bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    out += kAlphabet[n >> 18], out += kAlphabet[(n >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[n >> 18], out += kAlphabet[(n >> 12) & 63], out += kAlphabet[(n >> 6) & 63], out += '=';
  }
  return out;
}

// Padding is stripped before decoding and so is optional. Any other character outside the
// alphabet, blanks and line ends included, makes the result absent.
std::optional<std::string> base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    // Old bits may run off the top of buffer; only the lowest bits, at most 13 of them, are still
    // waiting to be used.
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // For "TQ" the 12 collected bits yield one byte, 0x4D, and the 4 left over are dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string jsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else out += c;
  }
  return out + "\"";
}

std::string trimBlank(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  // Nothing but blanks, or nothing at all; without this the subtraction below would work on npos.
  if (start == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

std::string firstLine(std::string_view text) {
  std::string line(text.substr(0, text.find('\n')));
  // The limit includes the dots: 157 characters and "..." make 160.
  if (line.size() > 160) line = line.substr(0, 157) + "...";
  return line;
}

// Reads each sequence by its lead byte, which fixes the length and, for some leads, a narrower
// range for the second byte. Empty input is well formed.
bool isWellFormedUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    size_t length = 1;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      // These limits refuse overlong forms after E0 and F0, surrogates after ED and code points
      // above 10FFFF after F4. ED A0 80, which would be D800, fails on its second byte.
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      // Continuation bytes in lead position, C0, C1 and everything above F4 cannot start a
      // sequence.
      return false;
    }
    // A sequence cut off by the end of the input is refused before its missing bytes are read.
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace corvane::cases
