// Rewrites the ASCII classes of the pattern dialect for ICU, whose classes are Unicode. One pass
// over the pattern tracks escapes, \Q...\E quoting and the nesting of character classes; every
// class becomes a bracketed set, which ICU accepts inside another set as a union.

#include "platform/regex/AsciiClasses.h"

#include <algorithm>
#include <optional>

namespace corvane::platform {

namespace {

constexpr std::u16string_view kDigit = u"0-9";
constexpr std::u16string_view kSpace = u"\\x{9}-\\x{D}\\x{20}";  // tab, line feed, VT, form feed, CR, space
constexpr std::u16string_view kWord = u"a-zA-Z_0-9";

struct Named {
  std::u16string_view name;
  std::u16string_view members;
};

// The POSIX names of the dialect, each an ASCII set.
constexpr Named kPosix[] = {
    {u"Lower", u"a-z"},
    {u"Upper", u"A-Z"},
    {u"ASCII", u"\\x{0}-\\x{7F}"},
    {u"Alpha", u"a-zA-Z"},
    {u"Digit", kDigit},
    {u"Alnum", u"a-zA-Z0-9"},
    {u"Punct", u"\\x{21}-\\x{2F}\\x{3A}-\\x{40}\\x{5B}-\\x{60}\\x{7B}-\\x{7E}"},
    {u"Graph", u"\\x{21}-\\x{7E}"},
    {u"Print", u"\\x{20}-\\x{7E}"},
    {u"Blank", u"\\x{9}\\x{20}"},
    {u"Cntrl", u"\\x{0}-\\x{1F}\\x{7F}"},
    {u"XDigit", u"0-9a-fA-F"},
    {u"Space", kSpace},
};

std::optional<std::u16string_view> posixMembers(std::u16string_view name) {
  for (const Named& entry : kPosix) {
    if (entry.name == name) return entry.members;
  }
  return std::nullopt;
}

// A word boundary over ASCII word characters: a word character on exactly one side (\b), or on
// both or neither (\B).
constexpr std::u16string_view kBoundary =
    u"(?:(?<=[a-zA-Z_0-9])(?![a-zA-Z_0-9])|(?<![a-zA-Z_0-9])(?=[a-zA-Z_0-9]))";
constexpr std::u16string_view kNonBoundary =
    u"(?:(?<=[a-zA-Z_0-9])(?=[a-zA-Z_0-9])|(?<![a-zA-Z_0-9])(?![a-zA-Z_0-9]))";

class Translator {
 public:
  explicit Translator(std::u16string_view pattern) : in_(pattern) {}

  AsciiClasses::Translation run() {
    std::size_t depth = 0;  // nesting of character classes
    std::size_t i = 0;
    while (i < in_.size()) {
      const char16_t c = in_[i];
      if (c == u'\\') {
        i = escape(i, depth > 0);
      } else if (c == u'[') {
        ++depth;
        i = copyOne(i);
        // A ']' first in the class (after an optional '^') is a member, not the end.
        if (i < in_.size() && in_[i] == u'^') i = copyOne(i);
        if (i < in_.size() && in_[i] == u']') i = copyOne(i);
      } else {
        if (c == u']' && depth > 0) --depth;
        i = copyOne(i);
      }
    }
    out_.origin.push_back(static_cast<std::int32_t>(in_.size()));
    return std::move(out_);
  }

 private:
  // The escape at `at`; the index after it.
  std::size_t escape(std::size_t at, bool inClass) {
    if (at + 1 >= in_.size()) return copyOne(at);
    const char16_t kind = in_[at + 1];
    switch (kind) {
      case u'd': return set(at, kDigit, false);
      case u'D': return set(at, kDigit, true);
      case u's': return set(at, kSpace, false);
      case u'S': return set(at, kSpace, true);
      case u'w': return set(at, kWord, false);
      case u'W': return set(at, kWord, true);
      case u'b':
      case u'B':
        // Inside a class the engine's own meaning stays.
        if (inClass) break;
        emit(kind == u'b' ? kBoundary : kNonBoundary, at);
        return at + 2;
      case u'p':
      case u'P': {
        if (at + 2 >= in_.size() || in_[at + 2] != u'{') break;
        const std::size_t close = in_.find(u'}', at + 3);
        if (close == std::u16string_view::npos) break;
        const std::optional<std::u16string_view> members = posixMembers(in_.substr(at + 3, close - at - 3));
        if (!members) {
          copy(at, close + 1);
          return close + 1;
        }
        set(at, *members, kind == u'P');
        return close + 1;
      }
      case u'Q': {
        // Quoted text up to \E (or the end) is copied as it is; the engine reads the quote itself.
        const std::size_t end = in_.find(u"\\E", at + 2);
        const std::size_t next = end == std::u16string_view::npos ? in_.size() : end + 2;
        copy(at, next);
        return next;
      }
      case u'c':
        // A control character: the letter after \c belongs to the escape.
        copy(at, std::min(at + 3, in_.size()));
        return std::min(at + 3, in_.size());
      default: break;
    }
    copy(at, at + 2);
    return at + 2;
  }

  // The escape at `at` as a bracketed ASCII set; the index after its two characters.
  std::size_t set(std::size_t at, std::u16string_view members, bool negated) {
    emit(negated ? u"[^" : u"[", at);
    emit(members, at);
    emit(u"]", at);
    return at + 2;
  }

  // The unit at `at`, copied; the index after it.
  std::size_t copyOne(std::size_t at) {
    copy(at, at + 1);
    return at + 1;
  }

  void copy(std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      out_.pattern.push_back(in_[k]);
      out_.origin.push_back(static_cast<std::int32_t>(k));
    }
  }

  void emit(std::u16string_view text, std::size_t origin) {
    out_.pattern.append(text);
    out_.origin.insert(out_.origin.end(), text.size(), static_cast<std::int32_t>(origin));
  }

  std::u16string_view in_;
  AsciiClasses::Translation out_;
};

}  // namespace

AsciiClasses::Translation AsciiClasses::translate(std::u16string_view pattern) { return Translator(pattern).run(); }

}  // namespace corvane::platform
