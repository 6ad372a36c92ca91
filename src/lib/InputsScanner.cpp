#include "lib/InputsScanner.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/util/BinaryHelper.h"
#include "lib/CallTextFlaws.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::lib {
namespace {

using Json = nlohmann::json;

// A text the scanner does not take: the caller parses it whole instead.
struct NotScanned {};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  InputsMembers object() {
    InputsMembers members;
    expect('{');
    if (peek() == '}') {
      ++at_;
    } else {
      for (;;) {
        std::string name = key();
        InputsMember& member = members[name];
        member = peek() == '{' ? entry() : InputsMember{value(), std::nullopt};
        if (!separator()) break;
      }
    }
    skipBlanks();
    if (at_ != text_.size()) throw NotScanned{};
    return members;
  }

 private:
  InputsMember entry() {
    InputsMember member{Json::object(), std::nullopt};
    Json::object_t& members = *member.value.get_ptr<Json::object_t*>();
    expect('{');
    if (peek() == '}') {
      ++at_;
      return member;
    }
    for (;;) {
      std::string name = key();
      std::optional<std::string_view> plain;
      std::size_t alphabetRun = 0;
      if (name == "content" && peek() == '"') {
        // A Base64 content is looked through once: its run of the alphabet is plain as well.
        alphabetRun = core::BinaryHelper::base64AlphabetRun(text_.substr(at_ + 1));
        plain = plainString(alphabetRun);
      }
      if (plain) {
        members.erase(name);
        member.content = plain;
        member.contentAlphabetRun = alphabetRun;
      } else {
        if (name == "content") {
          member.content.reset();
          member.contentAlphabetRun = 0;
        }
        members.insert_or_assign(std::move(name), value());
      }
      if (!separator()) return member;
    }
  }

  std::string key() {
    if (peek() != '"') throw NotScanned{};
    const std::size_t start = at_;
    if (std::optional<std::string_view> plain = plainString()) {
      expect(':');
      return std::string(*plain);
    }
    at_ = start;
    Json parsed = value();
    expect(':');
    return parsed.get<std::string>();
  }

  // A string without escapes, control characters or non-ASCII bytes, its text without the quotes;
  // nothing (and the position unchanged) for any other. Its first `known` characters are known to
  // be plain.
  std::optional<std::string_view> plainString(std::size_t known = 0) {
    const std::size_t start = at_ + 1;
    std::size_t i = start + known;
#if defined(__SSE2__)
    // Thirty-two bytes a step while none of them ends the text or refuses it (a Base64 content is
    // megabytes of such bytes): a quote, a backslash, or a byte below 0x20 as a signed byte (a
    // control character, and every non-ASCII byte).
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    const auto special = [&](std::size_t from) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + from));
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(c, backslash)), _mm_cmplt_epi8(c, space));
    };
    for (; i + 32 <= text_.size(); i += 32) {
      if (_mm_movemask_epi8(_mm_or_si128(special(i), special(i + 16))) != 0) break;
    }
#endif
    // Eight bytes at a time likewise.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    for (; i + 8 <= text_.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text_.data() + i, 8);
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t backslash = word ^ (kOnes * '\\');
      const std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                    (word - kOnes * 0x20) | word;
      if (special & kHighs) break;
    }
    for (; i < text_.size(); ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"') {
        at_ = i + 1;
        return text_.substr(start, i - start);
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) return std::nullopt;
    }
    return std::nullopt;
  }

  // The next JSON value, parsed; its extent is found first (strings, brackets), then the parser
  // reads it.
  Json value() {
    skipBlanks();
    const std::size_t start = at_;
    const char first = at_ < text_.size() ? text_[at_] : '\0';
    if (first == '"') {
      skipString();
    } else if (first == '{' || first == '[') {
      std::size_t depth = 0;
      do {
        if (at_ >= text_.size()) throw NotScanned{};
        const char c = text_[at_];
        if (c == '"') {
          skipString();
          continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        ++at_;
      } while (depth > 0);
    } else {
      while (at_ < text_.size() && !std::strchr(",}] \t\n\r", text_[at_])) ++at_;
    }
    if (at_ == start) throw NotScanned{};
    Json parsed = Json::parse(text_.substr(start, at_ - start), nullptr, false);
    if (parsed.is_discarded()) throw NotScanned{};
    return parsed;
  }

  void skipString() {
    for (++at_; at_ < text_.size(); ++at_) {
      if (text_[at_] == '\\') {
        ++at_;
      } else if (text_[at_] == '"') {
        ++at_;
        return;
      }
    }
    throw NotScanned{};
  }

  // After a member: true for a comma, false for the end of the object.
  bool separator() {
    const char c = peek();
    ++at_;
    if (c == ',') return true;
    if (c == '}') return false;
    throw NotScanned{};
  }

  void expect(char c) {
    if (peek() != c) throw NotScanned{};
    ++at_;
  }

  // The next character after blanks (NUL at the end).
  char peek() {
    skipBlanks();
    return at_ < text_.size() ? text_[at_] : '\0';
  }

  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

ScannedInputs scanInputs(std::string_view text) {
  try {
    return ScannedInputs{Scanner(text).object(), std::nullopt};
  } catch (const NotScanned&) {
  }
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::exception&) {
    const JsonTextFlaw flaw = jsonTextFlaw(text);
    std::string message = flaw.syntax ? "The inputs are not well-formed JSON: " + flaw.what
                                      : "The inputs hold a number beyond the range of a double: " + flaw.what;
    if (flaw.member) message += ", in input '" + *flaw.member + "'";
    throw std::runtime_error(message);
  }
  ScannedInputs scanned;
  if (Json::object_t* object = root.get_ptr<Json::object_t*>()) {
    for (auto& [name, value] : *object) scanned.members.emplace(name, InputsMember{std::move(value), std::nullopt});
  } else {
    scanned.root = std::move(root);
  }
  return scanned;
}

}  // namespace corvane::lib
