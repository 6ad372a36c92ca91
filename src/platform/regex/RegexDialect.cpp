// Rewrites the pattern dialect of scripts for ICU (see RegexDialect.h). One pass over the pattern
// tracks escapes, \Q...\E quoting, the nesting of character classes and the inline flags of
// groups; every class becomes a bracketed set, which ICU accepts inside another set as a union.

#include "platform/regex/RegexDialect.h"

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

// The end anchor: the end, or before one final line terminator; with the flag m before any line
// terminator. Never between \r and \n.
constexpr std::u16string_view kTextEnd = u"(?=(?:\\r\\n|[\\n\\r\\x{85}\\x{2028}\\x{2029}])?\\z)(?!(?<=\\r)\\n)";
constexpr std::u16string_view kLineEnd = u"(?=[\\n\\r\\x{85}\\x{2028}\\x{2029}]|\\z)(?!(?<=\\r)\\n)";

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiAlphanumeric(char16_t c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9'); }
char16_t otherCase(char16_t c) { return static_cast<char16_t>(c ^ 0x20); }

// The inline flags the translation acts on; the others pass to the engine.
struct Flags {
  bool caseless = false;
  bool multiline = false;
  bool comments = false;
};

class Translator {
 public:
  explicit Translator(std::u16string_view pattern) : in_(pattern) {}

  RegexDialect::Translation run() {
    std::size_t i = 0;
    while (i < in_.size()) {
      const char16_t c = in_[i];
      if (c == u'\\') {
        i = escape(i);
      } else if (depth_ > 0) {
        i = classMember(i);
      } else if (c == u'[') {
        i = openClass(i);
      } else if (c == u'(') {
        i = openGroup(i);
      } else if (c == u')') {
        if (!groups_.empty()) {
          flags_ = groups_.back();
          groups_.pop_back();
        }
        i = copyOne(i);
      } else if (c == u'$') {
        emit(flags_.multiline ? kLineEnd : kTextEnd, i);
        ++i;
      } else if (c == u'#' && flags_.comments) {
        const std::size_t end = std::min(in_.find(u'\n', i), in_.size());
        copy(i, end);
        i = end;
      } else {
        i = literal(i);
      }
    }
    out_.origin.push_back(static_cast<std::int32_t>(in_.size()));
    return std::move(out_);
  }

 private:
  // A unit outside classes and escapes; the index after it.
  std::size_t literal(std::size_t at) {
    if (!flags_.caseless || !isAsciiLetter(in_[at])) return copyOne(at);
    foldedLetter(in_[at], at);
    return at + 1;
  }

  void foldedLetter(char16_t letter, std::size_t origin) {
    const char16_t set[] = {u'[', letter, otherCase(letter), u']'};
    emit(std::u16string_view(set, 4), origin);
  }

  std::size_t openClass(std::size_t at) {
    // A POSIX bracket expression ([:alpha:]) is copied as it stands.
    if (at + 1 < in_.size() && in_[at + 1] == u':') {
      const std::size_t close = in_.find(u":]", at + 2);
      if (close != std::u16string_view::npos) {
        copy(at, close + 2);
        return close + 2;
      }
    }
    ++depth_;
    std::size_t i = copyOne(at);
    // A ']' first in the class (after an optional '^') is a member, not the end.
    if (i < in_.size() && in_[i] == u'^') i = copyOne(i);
    if (i < in_.size() && in_[i] == u']') i = copyOne(i);
    return i;
  }

  // A unit inside a class, not an escape; the index after it (and after a range it starts).
  std::size_t classMember(std::size_t at) {
    const char16_t c = in_[at];
    if (c == u'[') return openClass(at);
    if (c == u']') {
      --depth_;
      return copyOne(at);
    }
    if (!flags_.caseless) return copyOne(at);
    const auto plain = [this](std::size_t k) {
      return k < in_.size() && in_[k] != u']' && in_[k] != u'\\' && in_[k] != u'[';
    };
    if (plain(at) && at + 1 < in_.size() && in_[at + 1] == u'-' && plain(at + 2)) {
      copy(at, at + 3);
      otherCaseRanges(c, in_[at + 2], at);
      return at + 3;
    }
    if (!isAsciiLetter(c)) return copyOne(at);
    // The other case goes where it cannot join a range: after a letter that ends one, before any
    // other.
    const bool endsRange = at >= 2 && in_[at - 1] == u'-' && in_[at - 2] != u'[' && in_[at - 2] != u'^';
    const char16_t other = otherCase(c);
    if (endsRange) {
      copyOne(at);
      emit(std::u16string_view(&other, 1), at);
    } else {
      emit(std::u16string_view(&other, 1), at);
      copyOne(at);
    }
    return at + 1;
  }

  // The other case of the ASCII letters of the range lo-hi.
  void otherCaseRanges(char16_t lo, char16_t hi, std::size_t origin) {
    const auto part = [&](char16_t from, char16_t to) {
      const char16_t a = std::max(lo, from), b = std::min(hi, to);
      if (a > b) return;
      const char16_t range[] = {otherCase(a), u'-', otherCase(b)};
      emit(std::u16string_view(range, a == b ? 1 : 3), origin);
    };
    part(u'a', u'z');
    part(u'A', u'Z');
  }

  // A group opener at `at`; the index after it. Pushes the flags a group restores at its end;
  // flag settings are applied here, the flag i taken out.
  std::size_t openGroup(std::size_t at) {
    const std::size_t n = in_.size();
    if (at + 2 >= n || in_[at + 1] != u'?') {
      groups_.push_back(flags_);
      return copyOne(at);
    }
    const char16_t kind = in_[at + 2];
    if (kind == u'#') {
      const std::size_t end = std::min(in_.find(u')', at), n - 1) + 1;
      copy(at, end);
      return end;
    }
    if (kind == u':' || kind == u'=' || kind == u'!' || kind == u'>') {
      groups_.push_back(flags_);
      copy(at, at + 3);
      return at + 3;
    }
    if (kind == u'<') {
      std::size_t end = at + 4;
      if (at + 3 < n && in_[at + 3] != u'=' && in_[at + 3] != u'!') {
        end = std::min(in_.find(u'>', at + 3), n - 1) + 1;  // a named group: its name stays as written
      }
      end = std::min(end, n);
      groups_.push_back(flags_);
      copy(at, end);
      return end;
    }
    // Inline flags: letters, an optional '-' and more letters, then ')' or ':'.
    std::size_t j = at + 2;
    while (j < n && (isAsciiLetter(in_[j]) || in_[j] == u'-')) ++j;
    if (j >= n || (in_[j] != u')' && in_[j] != u':')) {
      groups_.push_back(flags_);
      return copyOne(at);
    }
    Flags set = flags_;
    std::u16string on, off;
    bool negate = false;
    for (std::size_t k = at + 2; k < j; ++k) {
      const char16_t flag = in_[k];
      if (flag == u'-') {
        negate = true;
        continue;
      }
      if (flag == u'i') set.caseless = !negate;
      if (flag == u'm') set.multiline = !negate;
      if (flag == u'x') set.comments = !negate;
      if (flag != u'i') (negate ? off : on).push_back(flag);
    }
    std::u16string engine;
    if (!on.empty() || !off.empty()) engine = u"(?" + on + (off.empty() ? u"" : u"-" + off);
    if (in_[j] == u':') {
      emit(engine.empty() ? u"(?:" : engine + u":", at);
      groups_.push_back(flags_);
    } else if (!engine.empty()) {
      emit(engine + u")", at);
    }
    flags_ = set;
    return j + 1;
  }

  // The escape at `at`; the index after it.
  std::size_t escape(std::size_t at) {
    const std::size_t n = in_.size();
    if (at + 1 >= n) return copyOne(at);
    const bool inClass = depth_ > 0;
    const char16_t kind = in_[at + 1];
    // The end of an escape whose argument ends in `close`; the rest when there is none.
    const auto through = [&](char16_t close) {
      const std::size_t end = in_.find(close, at + 2);
      return end == std::u16string_view::npos ? n : end + 1;
    };
    std::size_t end = at + 2;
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
        if (at + 2 >= n) break;
        if (in_[at + 2] != u'{') {
          // A one-letter property (\pL), which the engine writes in braces.
          const char16_t braced[] = {u'\\', kind, u'{', in_[at + 2], u'}'};
          emit(std::u16string_view(braced, 5), at);
          return at + 3;
        }
        const std::size_t close = in_.find(u'}', at + 3);
        if (close == std::u16string_view::npos) break;
        const std::optional<std::u16string_view> members = posixMembers(in_.substr(at + 3, close - at - 3));
        if (!members) {
          end = close + 1;
          break;
        }
        set(at, *members, kind == u'P');
        return close + 1;
      }
      case u'Q': return quote(at);
      case u'c': end = at + 3; break;  // a control character: the letter after \c belongs to it
      case u'x': end = at + 2 < n && in_[at + 2] == u'{' ? through(u'}') : at + 4; break;
      case u'u': end = at + 6; break;
      case u'U': end = at + 10; break;
      case u'N': end = at + 2 < n && in_[at + 2] == u'{' ? through(u'}') : at + 2; break;
      case u'k': end = at + 2 < n && in_[at + 2] == u'<' ? through(u'>') : at + 2; break;
      default: break;
    }
    end = std::min(end, n);
    copy(at, end);
    return end;
  }

  // Text quoted from `at` (\Q) to \E or the end, which the engine reads itself; under the flag i
  // its units are written out, letters folded. The index after it.
  std::size_t quote(std::size_t at) {
    const std::size_t close = in_.find(u"\\E", at + 2);
    const std::size_t next = close == std::u16string_view::npos ? in_.size() : close + 2;
    if (!flags_.caseless) {
      copy(at, next);
      return next;
    }
    const std::size_t last = close == std::u16string_view::npos ? in_.size() : close;
    for (std::size_t k = at + 2; k < last; ++k) {
      const char16_t c = in_[k];
      if (isAsciiLetter(c)) {
        if (depth_ > 0) {
          const char16_t both[] = {c, otherCase(c)};
          emit(std::u16string_view(both, 2), k);
        } else {
          foldedLetter(c, k);
        }
      } else if (c < 0x80 && !isAsciiAlphanumeric(c)) {
        const char16_t escaped[] = {u'\\', c};
        emit(std::u16string_view(escaped, 2), k);
      } else {
        copy(k, k + 1);
      }
    }
    return next;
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
  RegexDialect::Translation out_;
  std::size_t depth_ = 0;     // nesting of character classes
  Flags flags_;               // in force at the current place
  std::vector<Flags> groups_;  // the flags each open group restores
};

}  // namespace

RegexDialect::Translation RegexDialect::translate(std::u16string_view pattern) { return Translator(pattern).run(); }

}  // namespace corvane::platform
