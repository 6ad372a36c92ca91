/*
 * Parses media type text into a main type, a subtype and parameters, prints such values back, and
 * compares, hashes and pattern-matches them. Text goes through fromSimpleString, which normalizes
 * the two type names and hands the rest to parseProperties; both that parser and the constructor
 * store parameters through putParameter, so names stay unique. Equality and hashing depend on that
 * uniqueness. Matching with includes looks at the two type names alone.
 */
#include "parser/module/MimeType.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>

#include "parser/location/CorvLocation.h"

namespace corvane::parser {
namespace {

// Overwrites the value in place when the name exists, so adding a=1, b=2, a=3 gives a=3, b=2.
// Names are compared exactly, including case.
void putParameter(MimeType::Parameters& parameters, std::string name, std::string value) {
  for (auto& entry : parameters) {
    if (entry.first == name) {
      entry.second = std::move(value);
      return;
    }
  }
  parameters.emplace_back(std::move(name), std::move(value));
}

// Strips spaces and control bytes up to 0x20 from both ends. The unsigned casts matter where char
// is signed: bytes of multi-byte UTF-8 characters would otherwise compare as negative and be cut
// off. The result is a view into the argument and must not outlive it.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// Pure ASCII text is lowered byte by byte and needs no ICU conversion. Other text is read as UTF-8
// and lowered with the root locale, so the result does not change with the default locale of the
// machine; under Turkish rules, for instance, "I" would not become "i".
std::string toLower(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string result(text);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string result;
  unicode.toUTF8String(result);
  return result;
}

const MimeType& constant(const char* mainType, const char* subtype) {
  // Leaked on purpose: constants stay valid for threads that outlive static destruction.
  return *new MimeType(mainType, subtype);
}

}  // namespace

LocationRef InvalidMimeTypeExpression::location() const { return UnknownLocation::ref(); }

// Here and in the constants below, the function-local static is initialized once, on first use,
// even when several threads arrive together.
const MimeType& MimeType::ANY() {
  static const MimeType& value = constant("*", "*");
  return value;
}
const MimeType& MimeType::APPLICATION_HOST() {
  static const MimeType& value = constant("application", "host");
  return value;
}
const MimeType& MimeType::APPLICATION_JSON() {
  static const MimeType& value = constant("application", "json");
  return value;
}
const MimeType& MimeType::APPLICATION_XML() {
  static const MimeType& value = constant("application", "xml");
  return value;
}
const MimeType& MimeType::OCTET_STREAM() {
  static const MimeType& value = constant("application", "octet-stream");
  return value;
}
const MimeType& MimeType::MULTIPART_FORM_DATA() {
  static const MimeType& value = constant("multipart", "form-data");
  return value;
}

MimeType::MimeType(std::string mainType, std::string subtype, const Parameters& parameters)
    : mainType_(std::move(mainType)), subtype_(std::move(subtype)) {
  for (const auto& [name, value] : parameters) putParameter(parameters_, name, value);
}

MimeType MimeType::fromSimpleString(std::string_view text) {
  // These four comparisons need the exact spelling. "Application/JSON" misses them, but reaches an
  // equal value through the general path below.
  if (text == ANY_MIME_TYPE) return ANY();
  if (text == HOST_MIME_TYPE) return APPLICATION_HOST();
  if (text == "application/json") return APPLICATION_JSON();
  if (text == "application/xml") return APPLICATION_XML();
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) throw InvalidMimeTypeExpression(std::string(text));
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) {
    return MimeType(toLower(trim(text.substr(0, slash))), toLower(trim(text.substr(slash + 1))));
  }
  // The first '/' must come before the first ';', so a slash inside a parameter does not count as
  // the type separator: "text;a=b/c" throws.
  if (semicolon < slash) throw InvalidMimeTypeExpression(std::string(text));
  // For "text/plain;a=b" the slash is at 4 and the semicolon at 10, so the subtype takes 10 - 4 -
  // 1 = 5 characters, "plain". The parameter text keeps its leading ';', which parseProperties
  // passes over because no name is pending yet.
  return MimeType(toLower(trim(text.substr(0, slash))), toLower(trim(text.substr(slash + 1, semicolon - slash - 1))),
                  parseProperties(text.substr(semicolon)));
}

// Parameters are name=value pieces between ';', read by one walk: a double quote toggles quoting
// and is dropped; quoted, every other character is text (';', '=' and backslash included);
// unquoted, a backslash is dropped, the first '=' ends the (trimmed) name, a later one is text,
// and ';' ends a piece only when a name is pending and its value is not empty. So a stray piece
// joins the next name ("x; k=v" names "x k") and an empty value takes the next piece as its text.
MimeType::Parameters MimeType::parseProperties(std::string_view text) {
  Parameters result;
  std::string buffer;
  std::optional<std::string> pendingName;
  bool inQuotes = false;
  for (const char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (inQuotes) {
      buffer += c;
    } else if (c == '\\') {
      continue;
    } else if (c == '=' && !pendingName) {
      pendingName = std::string(trim(buffer));
      buffer.clear();
    } else if (c == ';') {
      if (pendingName && !buffer.empty()) {
        putParameter(result, std::move(*pendingName), std::move(buffer));
        // The buffer was moved from, so its content is unspecified until it is cleared; the
        // pending name must be reset as well, or the next '=' would be taken as text.
        buffer.clear();
        pendingName.reset();
      }
    } else {
      buffer += c;
    }
  }
  // The last piece usually has no closing ';', so it is stored here under the same condition as
  // inside the loop.
  if (pendingName && !buffer.empty()) putParameter(result, std::move(*pendingName), std::move(buffer));
  return result;
}

std::optional<std::string> MimeType::parameter(std::string_view name) const {
  for (const auto& [key, value] : parameters_) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string MimeType::toStringWithoutParameters() const { return mainType_ + "/" + subtype_; }

std::string MimeType::toString() const {
  std::string result = toStringWithoutParameters();
  for (const auto& [name, value] : parameters_) {
    result += ';';
    result += name;
    result += '=';
    result += quote(value);
  }
  return result;
}

// Spaces, control bytes, non-ASCII bytes and the listed separators force quotes; inside them a
// backslash or double quote gets a backslash in front. "utf-8" is printed as it is, "a b" with
// quotes around it.
std::string MimeType::quote(std::string_view value) {
  static constexpr std::string_view kSpecial = "()<>,;:/[]?=\\@\"";
  const bool needsQuotes = std::any_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x21 || u > 0x7E || kSpecial.find(c) != std::string_view::npos;
  });
  if (!needsQuotes) return std::string(value);
  std::string result = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') result += '\\';
    result += c;
  }
  result += '"';
  return result;
}

bool MimeType::isWildcardSubtype() const noexcept {
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test:
  // "*+xml" passes, "a*+xml" does not.
  return subtype_ == WILDCARD_TYPE || subtype_.rfind("*+", 0) == 0;
}

bool MimeType::includes(const std::optional<MimeType>& other) const { return other && includes(*other); }

bool MimeType::includes(const MimeType& other) const {
  if (!isWildcardMainType() && mainType_ != other.mainType_) return false;
  if (subtype_ == other.subtype_) return true;
  if (!isWildcardSubtype()) return false;
  const std::size_t plus = subtype_.find('+');
  if (plus == std::string::npos) return true;
  const std::size_t otherPlus = other.subtype_.find('+');
  if (otherPlus == std::string::npos) return false;
  return std::string_view(subtype_).substr(plus + 1) == std::string_view(other.subtype_).substr(otherPlus + 1);
}

bool operator==(const MimeType& a, const MimeType& b) {
  if (a.mainType_ != b.mainType_ || a.subtype_ != b.subtype_ || a.parameters_.size() != b.parameters_.size()) return false;
  // Names are unique on both sides and the counts are equal, so finding each entry of a in b is
  // enough; no check in the other direction is needed. An absent name yields an empty optional,
  // which never equals a string.
  return std::all_of(a.parameters_.begin(), a.parameters_.end(),
                     [&](const auto& entry) { return b.parameter(entry.first) == entry.second; });
}

std::size_t MimeType::hash() const noexcept {
  std::hash<std::string> h;
  std::size_t result = h(mainType_) * 31 + h(subtype_);
  // Adding the parameter hashes makes their order irrelevant, as equality requires: equal values
  // must hash alike even when their parameters were added in different orders.
  std::size_t parameters = 0;
  for (const auto& [name, value] : parameters_) parameters += h(name) ^ (h(value) * 0x9E3779B97F4A7C15ull);
  return result * 31 + parameters;
}

}  // namespace corvane::parser
