/*
 * Splits a URI text into components, and decodes, compares and hashes them. Uri::parse copies the
 * text into a new Data and has one UriParser fill it: parse() looks for a scheme, then reads an
 * opaque part or goes through parseHierarchical, parseAuthority and parseServer. Those three take
 * a start index and return the index where they stopped; syntax errors leave as exceptions.
 * Components are stored as written, escapes included. Equality and hashCode() have to ignore the
 * same differences of case, so that equal values hash alike.
 */
#include "platform/uri/Uri.h"

#include <optional>

#include "core/Utf.h"

namespace corvane::platform {

namespace {

bool isAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHex(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
// Needs a unit that isHex accepts; anything else gives a meaningless number.
int hexValue(char16_t c) { return isDigit(c) ? c - u'0' : (lower(c) - u'a' + 10); }

// The ASCII character classes of RFC 2396 (with the brackets of RFC 2732 among the reserved
// characters), as sets of the first 128 code units.
class CharSet {
 public:
  constexpr CharSet() = default;
  // Members have to be ASCII, because the two words hold 128 bits. The flag stands for escapes as
  // a whole and adds no bit for '%'.
  constexpr CharSet(const char* members, bool escaped = false) : escaped_(escaped) {
    for (; *members; ++members) set(*members);
  }
  static constexpr CharSet range(char from, char to) {
    CharSet r;
    // The upper bound has to stay below the largest char value, or c <= to would hold forever.
    for (char c = from; c <= to; ++c) r.set(c);
    return r;
  }
  constexpr CharSet operator|(const CharSet& o) const {
    CharSet r;
    r.low_ = low_ | o.low_;
    r.high_ = high_ | o.high_;
    // The flag survives a union, so a set built from kEscaped accepts escapes as well.
    r.escaped_ = escaped_ || o.escaped_;
    return r;
  }
  constexpr bool has(char16_t c) const {
    if (c >= 128) return false;
    return c < 64 ? (low_ >> c) & 1 : (high_ >> (c - 64)) & 1;
  }
  // Whether escapes (and the visible characters outside ASCII) stand among the members.
  constexpr bool escaped() const { return escaped_; }

 private:
  constexpr void set(char c) {
    const auto u = static_cast<unsigned>(c);
    if (u < 64) low_ |= std::uint64_t{1} << u;
    else high_ |= std::uint64_t{1} << (u - 64);
  }
  std::uint64_t low_ = 0, high_ = 0;
  bool escaped_ = false;
};

constexpr CharSet kDigits = CharSet::range('0', '9');
constexpr CharSet kAlpha = CharSet::range('a', 'z') | CharSet::range('A', 'Z');
constexpr CharSet kAlphanum = kAlpha | kDigits;
constexpr CharSet kHex = kDigits | CharSet::range('a', 'f') | CharSet::range('A', 'F');
constexpr CharSet kMark("-_.!~*'()");
constexpr CharSet kUnreserved = kAlphanum | kMark;
constexpr CharSet kReserved(";/?:@&=+$,[]");
// No members, only the flag. '%' is in no set built from this one except kServerPercent, so
// elsewhere it must pass the check in scanEscape.
constexpr CharSet kEscaped("", true);
constexpr CharSet kUric = kReserved | kUnreserved | kEscaped;
constexpr CharSet kPchar = kUnreserved | kEscaped | CharSet(":@&=+$,");
constexpr CharSet kPath = kPchar | CharSet(";/");
constexpr CharSet kDash("-");
constexpr CharSet kDot(".");
constexpr CharSet kUserInfo = kUnreserved | kEscaped | CharSet(";:&=+$,");
constexpr CharSet kRegName = kUnreserved | kEscaped | CharSet("$,;:@&=+");
constexpr CharSet kServer = kUserInfo | kAlphanum | kDash | CharSet(".:@[]");
// Here '%' is an ordinary member, which scanSet accepts before it would ask scanEscape for two
// hexadecimal digits.
constexpr CharSet kServerPercent = kServer | CharSet("%");
constexpr CharSet kScheme = kAlpha | kDigits | CharSet("+-.");

// A visible character outside ASCII: neither a control character nor a space character.
bool isOther(char16_t c) {
  if (c <= 0x80 || (c >= 0x7F && c <= 0x9F)) return false;
  switch (c) {
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return false;
    default:
      // Surrogates get through here, so a character outside the basic plane is accepted as two
      // separate units.
      return !(c >= 0x2000 && c <= 0x200A);
  }
}

// The reader of RFC 2396 references: the components it finds, or a UriSyntaxError naming the
// problem and its index. A server-based authority that does not read is taken as registry-based
// when its characters allow it.
class UriParser {
 public:
  // Keeps a view of the input and a reference to the output, so both must outlive the parser. One
  // parser reads one input, as the IPv6 byte count is not reset.
  UriParser(std::u16string_view input, Uri::Components& out) : in_(input), n_(input.size()), out_(out) {}

  void parse() {
    // A colon marks a scheme only when no '/', '?' or '#' comes before it: "a/b:c" gives kNone and
    // is read as a relative path. Without a colon the result is n_, where at() is false.
    std::size_t p = scan(0, n_, u"/?#", u":");
    if (p != kNone && at(p, u':')) {
      if (p == 0) failExpecting("scheme name", 0);
      checkChar(0, kAlpha, "scheme name");
      checkChars(1, p, kScheme, "scheme name");
      out_.scheme = std::u16string(in_.substr(0, p));
      ++p;
      const std::size_t ssp = p;
      if (at(p, u'/')) {
        p = parseHierarchical(p);
      } else {
        // Without a slash after the scheme, everything up to '#' is one opaque part and must not
        // be empty: "urn:a:b" gives "a:b", while "urn:" fails at index 4.
        const std::size_t q = scan(p, n_, u"", u"#");
        if (q <= p) failExpecting("scheme-specific part", p);
        checkChars(p, q, kUric, "opaque part");
        out_.opaque = true;
        p = q;
      }
      out_.ssp = std::u16string(in_.substr(ssp, p - ssp));
    } else {
      p = parseHierarchical(0);
      out_.ssp = std::u16string(in_.substr(0, p));
    }
    if (at(p, u'#')) {
      // The set has no '#', so a second one is an error: "a#b#c" fails at index 3.
      checkChars(p + 1, n_, kUric, "fragment");
      out_.fragment = std::u16string(in_.substr(p + 1));
      p = n_;
    }
    if (p < n_) fail("Expected end of URI", p);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  [[noreturn]] void fail(const std::string& reason, std::size_t index) const {
    // The index counts UTF-16 units of the input, although the message carries the text as UTF-8.
    throw UriSyntaxError(reason + " at index " + std::to_string(index) + ": " + core::toUtf8(in_));
  }
  [[noreturn]] void failExpecting(const std::string& expected, std::size_t index) const {
    fail("Expected " + expected, index);
  }

  // Bounded by the whole input and not by the caller's range, so callers working on a part of it
  // also compare p with their end where it matters.
  bool at(std::size_t p, char16_t c) const { return p < n_ && in_[p] == c; }
  // The test on p comes first because substr throws when its start lies past the end.
  bool at(std::size_t p, std::u16string_view s) const { return p <= n_ && in_.substr(p, s.size()) == s; }

  // The index of the first unit of stop from start on (end when none), or kNone when a unit of
  // err comes first.
  std::size_t scan(std::size_t start, std::size_t end, std::u16string_view err, std::u16string_view stop) const {
    for (std::size_t p = start; p < end; ++p) {
      if (err.find(in_[p]) != std::u16string_view::npos) return kNone;
      if (stop.find(in_[p]) != std::u16string_view::npos) return p;
    }
    return end;
  }
  // The first unit of stop from start on, or end.
  std::size_t scanTo(std::size_t start, std::size_t end, std::u16string_view stop) const {
    return scan(start, end, u"", stop);
  }
  // The end of an escape or visible non-ASCII character at p; p when there is none. A '%' not
  // followed by two hexadecimal digits fails.
  std::size_t scanEscape(std::size_t p, std::size_t end) const {
    // Needs p below end. A '%' either yields three units or throws, and the three must fit before
    // end, so an escape cannot run across a component's border.
    const char16_t c = in_[p];
    if (c == u'%') {
      if (p + 3 <= end && isHex(in_[p + 1]) && isHex(in_[p + 2])) return p + 3;
      fail("Malformed escape pair", p);
    }
    return isOther(c) ? p + 1 : p;
  }
  // The end of the run of members of the set from start on.
  std::size_t scanSet(std::size_t start, std::size_t end, const CharSet& set) const {
    std::size_t p = start;
    while (p < end) {
      if (set.has(in_[p])) {
        ++p;
        continue;
      }
      if (set.escaped()) {
        const std::size_t q = scanEscape(p, end);
        if (q > p) {
          p = q;
          continue;
        }
      }
      break;
    }
    return p;
  }
  void checkChars(std::size_t start, std::size_t end, const CharSet& set, const char* what) const {
    // An empty range passes, which is what permits an empty path, query or fragment.
    const std::size_t p = scanSet(start, end, set);
    if (p < end) fail(std::string("Illegal character in ") + what, p);
  }
  void checkChar(std::size_t p, const CharSet& set, const char* what) const { checkChars(p, p + 1, set, what); }

  std::size_t parseHierarchical(std::size_t start) {
    std::size_t p = start;
    if (at(p, u'/') && at(p + 1, u'/')) {
      p += 2;
      const std::size_t q = scanTo(p, n_, u"/?#");
      if (q > p) {
        p = parseAuthority(p, q);
      } else if (q >= n_) {
        failExpecting("authority", p);
      }  // an empty authority before a path, query or fragment counts as none
    }
    std::size_t q = scanTo(p, n_, u"?#");
    checkChars(p, q, kPath, "path");
    // The path is set even when empty, but the query only after a '?'. So "a?" has an empty query
    // and "a" has none, a difference that equality keeps.
    out_.path = std::u16string(in_.substr(p, q - p));
    p = q;
    if (at(p, u'?')) {
      ++p;
      q = scanTo(p, n_, u"#");
      checkChars(p, q, kUric, "query");
      out_.query = std::u16string(in_.substr(p, q - p));
      p = q;
    }
    return p;
  }

  std::size_t parseAuthority(std::size_t start, std::size_t end) {
    // Which characters the authority holds decides how it may read. A '%' may stand in the zone
    // of an IPv6 literal.
    const bool serverChars = scanSet(start, end, scanTo(start, end, u"]") > start ? kServerPercent : kServer) == end;
    // This set admits escapes, so a '%' without two hexadecimal digits throws right here, before
    // the fallback below can apply. In "[fe80::1%eth0]" the run stops at the bracket first.
    const bool regChars = scanSet(start, end, kRegName) == end;
    if (regChars && !serverChars) {
      out_.authority = std::u16string(in_.substr(start, end - start));
      return end;
    }
    std::size_t q = start;
    std::optional<UriSyntaxError> failure;
    if (serverChars) {
      try {
        q = parseServer(start, end);
        if (q < end) failExpecting("end of authority", q);
        out_.authority = std::u16string(in_.substr(start, end - start));
      } catch (const UriSyntaxError& e) {
        // parseServer may have stored some parts before it failed. They are cleared so that an
        // authority kept as registry-based has no host: "u@a_b" loses its user info "u" again.
        out_.userInfo.reset();
        out_.host.reset();
        out_.port = -1;
        failure = e;
        // Going back to start makes the test below true, and that is what leads to the
        // registry-based reading or the error.
        q = start;
      }
    }
    if (q < end) {
      if (regChars) {
        out_.authority = std::u16string(in_.substr(start, end - start));
      } else if (failure) {
        // The first error is thrown again because its reason and index are more exact than a
        // general message about the authority.
        throw *failure;
      } else {
        fail("Illegal character in authority", q);
      }
    }
    return end;
  }

  std::size_t parseServer(std::size_t start, std::size_t end) {
    std::size_t p = start;
    // The first '@' ends the user info. A second one then stands in the host, where no server form
    // accepts it.
    std::size_t q = scan(p, end, u"/?#", u"@");
    if (q != kNone && at(q, u'@') && q < end) {
      checkChars(p, q, kUserInfo, "user info");
      out_.userInfo = std::u16string(in_.substr(p, q - p));
      p = q + 1;
    }
    if (at(p, u'[')) {
      ++p;
      q = scan(p, end, u"/?#", u"]");
      if (q != kNone && q > p && at(q, u']') && q < end) {
        const std::size_t zone = scanTo(p, q, u"%");
        // A '%' after at least one unit splits off a scope id, which must be letters and digits;
        // the address check sees just the part before it.
        if (zone > p && zone < q) {
          parseIPv6Reference(p, zone);
          if (zone + 1 == q) fail("Expected scope id", q);
          checkChars(zone + 1, q, kAlphanum, "scope id");
        } else {
          parseIPv6Reference(p, q);
        }
        // The host keeps its brackets and scope id: for "[::1]" p is 1 and q is 4, so five units
        // are taken from index 0.
        out_.host = std::u16string(in_.substr(p - 1, q - p + 2));
        p = q + 1;
      } else {
        failExpecting("closing bracket for IPv6 address", q == kNone ? p : q);
      }
    } else {
      q = parseIPv4Address(p, end);
      // Digits and dots that are not a full IPv4 address may still begin a name, as in
      // "1.2.3.4.example", so the hostname reader gets the same start.
      if (q == kNone || q <= p) q = parseHostname(p, end);
      p = q;
    }
    if (at(p, u':') && p < end) {
      ++p;
      q = scanTo(p, end, u"/");
      // A colon with nothing after it is accepted and leaves the port as it was.
      if (q > p) {
        checkChars(p, q, kDigits, "port number");
        std::int64_t port = 0;
        for (std::size_t k = p; k < q; ++k) {
          port = port * 10 + (in_[k] - u'0');
          // Checked after every digit, so the 64-bit value stays far from overflow however long
          // the digits run.
          if (port > 2147483647) fail("Malformed port number", p);
        }
        out_.port = static_cast<std::int32_t>(port);
        p = q;
      }
    }
    // Catches whatever follows a complete host, such as the x in "[::1]x".
    if (p < end) failExpecting("port number", p);
    return p;
  }

  // One decimal byte (at most 255) from start; start when there is none.
  std::size_t scanByte(std::size_t start, std::size_t end) const {
    const std::size_t q = scanSet(start, end, kDigits);
    if (q <= start) return q;
    std::int64_t value = 0;
    for (std::size_t k = start; k < q; ++k) {
      value = value * 10 + (in_[k] - u'0');
      // Too large a value reports the same as no digits at all. The number of digits is not
      // limited, so "007" counts as 7.
      if (value > 255) return start;
    }
    return q;
  }
  // The end of four dot-separated bytes from start (with strict, exactly up to end), else kNone.
  std::size_t scanIPv4Address(std::size_t start, std::size_t end, bool strict) const {
    const std::size_t m = scanSet(start, end, kDigits | kDot);
    if (m <= start || (strict && m != end)) return kNone;
    std::size_t p = start;
    for (int part = 0; part < 4; ++part) {
      if (part > 0) {
        if (!(p < m && in_[p] == u'.')) return kNone;
        ++p;
      }
      const std::size_t q = scanByte(p, m);
      if (q <= p) return kNone;
      p = q;
    }
    // Digits or dots left over after four bytes spoil the match, as in "1.2.3.4.5".
    return p < m ? kNone : p;
  }
  std::size_t parseIPv4Address(std::size_t start, std::size_t end) {
    std::size_t p = scanIPv4Address(start, end, false);
    if (p == kNone) return kNone;
    // An address must reach the end or a port colon; otherwise the text is left for parseHostname.
    if (p > start && p < end && in_[p] != u':') return kNone;
    if (p > start) out_.host = std::u16string(in_.substr(start, p - start));
    return p;
  }
  std::size_t parseHostname(std::size_t start, std::size_t end) {
    std::size_t p = start;
    std::size_t last = kNone;  // the start of the last label
    // Each round reads one label, which starts with a letter or digit and may hold hyphens inside
    // but not at its end. A single dot after the last label is accepted and stays in the host.
    do {
      std::size_t q = scanSet(p, end, kAlphanum);
      // An empty label, as in "a..b", ends the loop before the second dot, and the test after the
      // loop then rejects it.
      if (q <= p) break;
      last = p;
      p = q;
      q = scanSet(p, end, kAlphanum | kDash);
      if (q > p) {
        if (in_[q - 1] == u'-') fail("Illegal character in hostname", q - 1);
        p = q;
      }
      if (!at(p, u'.') || p >= end) break;
      ++p;
    } while (p < end);
    if (p < end && !at(p, u':')) fail("Illegal character in hostname", p);
    if (last == kNone) failExpecting("hostname", start);
    // The last label of a qualified name begins with a letter.
    if (last > start && !isAlpha(in_[last])) fail("Illegal character in hostname", last);
    out_.host = std::u16string(in_.substr(start, p - start));
    return p;
  }

  void parseIPv6Reference(std::size_t start, std::size_t end) {
    std::size_t p = start;
    bool compressed = false;
    const std::size_t q = scanHexSequence(p, end);
    if (q != kNone && q > p) {
      p = q;
      if (at(p, u"::") && p + 2 <= end) {
        compressed = true;
        p = scanHexPost(p + 2, end);
      } else if (at(p, u':') && p < end) {
        p = takeIPv4Address(p + 1, end, "IPv4 address");
        ipv6Bytes_ += 4;
      }
    } else if (at(p, u"::") && p + 2 <= end) {
      compressed = true;
      p = scanHexPost(p + 2, end);
    }
    if (p < end) fail("Malformed IPv6 address", start);
    if (ipv6Bytes_ > 16) fail("IPv6 address too long", start);
    if (!compressed && ipv6Bytes_ < 16) fail("IPv6 address too short", start);
    // A "::" must stand for at least one group, so eight written groups together with it are
    // refused.
    if (compressed && ipv6Bytes_ == 16) fail("Malformed IPv6 address", start);
  }
  std::size_t scanHexPost(std::size_t start, std::size_t end) {
    // Nothing has to follow the "::", so "1::" and "::" are complete.
    if (start == end) return start;
    std::size_t p = start;
    const std::size_t q = scanHexSequence(p, end);
    if (q != kNone && q > p) {
      p = q;
      // Only an IPv4 address may follow this colon, so a second "::" fails here.
      if (at(p, u':') && p < end) {
        p = takeIPv4Address(p + 1, end, "hex digits or IPv4 address");
        ipv6Bytes_ += 4;
      }
    } else {
      p = takeIPv4Address(p, end, "hex digits or IPv4 address");
      ipv6Bytes_ += 4;
    }
    return p;
  }
  // Groups of one to four hexadecimal digits separated by single colons, up to a "::" or the
  // start of an IPv4 address; kNone when it starts with none.
  std::size_t scanHexSequence(std::size_t start, std::size_t end) {
    std::size_t q = scanSet(start, end, kHex);
    // Digits followed by a dot belong to an IPv4 address and must not be counted as a group.
    if (q <= start || at(q, u'.')) return kNone;
    if (q > start + 4) fail("IPv6 hexadecimal digit sequence too long", start);
    ipv6Bytes_ += 2;
    std::size_t p = q;
    while (p < end) {
      if (!at(p, u':') || at(p + 1, u':')) break;
      ++p;
      q = scanSet(p, end, kHex);
      if (q <= p) failExpecting("digits for an IPv6 address", p);
      if (at(q, u'.')) {
        // Steps back onto the colon, because the callers expect it there before they read the IPv4
        // address. The digits just scanned add no bytes.
        --p;
        break;
      }
      if (q > p + 4) fail("IPv6 hexadecimal digit sequence too long", p);
      ipv6Bytes_ += 2;
      p = q;
    }
    return p;
  }
  std::size_t takeIPv4Address(std::size_t start, std::size_t end, const char* expected) const {
    // Strict, because an embedded IPv4 address has to be the last thing in the literal.
    const std::size_t p = scanIPv4Address(start, end, true);
    if (p == kNone || p <= start) failExpecting(expected, start);
    return p;
  }

  std::u16string_view in_;
  std::size_t n_;
  Uri::Components& out_;
  // Counts 2 for a group and 4 for an IPv4 part across the helper methods; parseIPv6Reference
  // judges the sum.
  int ipv6Bytes_ = 0;
};

// Equality of components where escaped octets compare their hex digits without regard to case.
bool equalIgnoringEscapeCase(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) {
  if (!a || !b) return !a && !b;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const char16_t x = (*a)[i], y = (*b)[i];
    if (x == y) {
      // "%2f" equals "%2F", but neither equals "/", as nothing is decoded. The two digits are
      // skipped once compared, or the plain test would reject their case.
      if (x == u'%' && i + 2 < a->size()) {
        if (upper((*a)[i + 1]) != upper((*b)[i + 1]) || upper((*a)[i + 2]) != upper((*b)[i + 2])) return false;
        i += 2;
      }
      continue;
    }
    return false;
  }
  return true;
}

bool equalIgnoringCase(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) {
  if (!a || !b) return !a && !b;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (lower((*a)[i]) != lower((*b)[i])) return false;
  }
  return true;
}

std::int32_t hashOf(const std::optional<std::u16string>& s, bool ignoreCase, bool normaliseEscapes) {
  // Absent and empty both hash to 0. That is allowed, since equality still tells them apart.
  if (!s) return 0;
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < s->size(); ++i) {
    char16_t c = (*s)[i];
    if (ignoreCase) c = lower(c);
    // Unsigned arithmetic wraps around on overflow, which is well defined.
    h = 31u * h + c;
    // Folds the same two digits as equalIgnoringEscapeCase; the two have to change together.
    if (normaliseEscapes && c == u'%' && i + 2 < s->size()) {
      h = 31u * h + upper((*s)[i + 1]);
      h = 31u * h + upper((*s)[i + 2]);
      i += 2;
    }
  }
  return static_cast<std::int32_t>(h);
}

}  // namespace

Uri Uri::parse(std::u16string_view text) {
  auto data = makeRef<Data>();
  data->text = std::u16string(text);
  // The parser writes straight into data. If it throws, no Uri is made and the partly filled Data
  // is dropped.
  UriParser(text, *data).parse();
  return Uri(std::move(data));
}

std::u16string Uri::decode(std::u16string_view component, bool keepEscapesInBrackets) {
  if (component.find(u'%') == std::u16string_view::npos) return std::u16string(component);
  std::u16string out;
  out.reserve(component.size());
  bool inBrackets = false;
  for (std::size_t i = 0; i < component.size();) {
    const char16_t c = component[i];
    if (c == u'[') inBrackets = true;
    else if (c == u']') inBrackets = false;
    // Within brackets the caller may keep '%' as it stands, so a scope id is not mistaken for
    // escapes.
    if (c != u'%' || (inBrackets && keepEscapesInBrackets)) {
      out.push_back(c);
      ++i;
      continue;
    }
    // A run of escapes, decoded together as UTF-8.
    std::string bytes;
    // One character may take several escapes: "%C3%A9" gives two bytes that form a single
    // character, so decoding them one by one would break it.
    while (i + 2 < component.size() && component[i] == u'%' && isHex(component[i + 1]) && isHex(component[i + 2])) {
      bytes.push_back(static_cast<char>(hexValue(component[i + 1]) * 16 + hexValue(component[i + 2])));
      i += 3;
    }
    // A '%' that starts no valid escape is copied as it is; advancing past it also keeps the outer
    // loop from stalling.
    if (bytes.empty()) {
      out.push_back(c);
      ++i;
      continue;
    }
    core::appendUtf16(out, bytes);
  }
  return out;
}

bool operator==(const Uri& a, const Uri& b) {
  if (a.data_ == b.data_) return true;
  const Uri::Data& x = *a.data_;
  const Uri::Data& y = *b.data_;
  if (x.opaque != y.opaque) return false;
  if (!equalIgnoringEscapeCase(x.fragment, y.fragment)) return false;
  if (!equalIgnoringCase(x.scheme, y.scheme)) return false;
  // An opaque value has no path, query or authority to compare, so its scheme-specific part
  // decides.
  if (x.opaque) return equalIgnoringEscapeCase(x.ssp, y.ssp);
  if (!equalIgnoringEscapeCase(x.path, y.path)) return false;
  if (!equalIgnoringEscapeCase(x.query, y.query)) return false;
  if (x.authority.has_value() != y.authority.has_value()) return false;
  if (!x.authority) return true;
  // With a host, the parts are compared so that its case can be ignored. A registry-based
  // authority is compared as one text, where only the digits of escapes ignore case.
  if (x.host || y.host) {
    return x.host.has_value() == y.host.has_value() && equalIgnoringEscapeCase(x.userInfo, y.userInfo) &&
           equalIgnoringCase(x.host, y.host) && x.port == y.port;
  }
  return equalIgnoringEscapeCase(x.authority, y.authority);
}

std::int32_t Uri::hashCode() const {
  const Data& d = *data_;
  std::uint32_t h = static_cast<std::uint32_t>(hashOf(d.scheme, true, false));
  h = h * 31u + static_cast<std::uint32_t>(hashOf(d.fragment, false, true));
  if (d.opaque) return static_cast<std::int32_t>(h * 31u + static_cast<std::uint32_t>(hashOf(d.ssp, false, true)));
  h = h * 31u + static_cast<std::uint32_t>(hashOf(d.path, false, true));
  h = h * 31u + static_cast<std::uint32_t>(hashOf(d.query, false, true));
  // Follows the same split as equality: using the authority text here would give hosts that differ
  // only in case different hashes.
  if (d.host) {
    h = h * 31u + static_cast<std::uint32_t>(hashOf(d.userInfo, false, true));
    h = h * 31u + static_cast<std::uint32_t>(hashOf(d.host, true, false));
    h = h * 31u + static_cast<std::uint32_t>(d.port);
  } else {
    h = h * 31u + static_cast<std::uint32_t>(hashOf(d.authority, false, true));
  }
  return static_cast<std::int32_t>(h);
}

std::string Uri::toString() const { return core::toUtf8(data_->text); }

}  // namespace corvane::platform
