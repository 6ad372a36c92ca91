#include "platform/uri/Uri.h"

#include "core/Utf.h"

namespace corvane::platform {

namespace {

bool isAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHex(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Characters allowed in a component besides alphanumerics and escapes (RFC 2396 unreserved and
// reserved characters, the IPv6 brackets), and any non-ASCII character that is not a control or
// space character.
bool isUriChar(char16_t c) {
  if (isAlpha(c) || isDigit(c)) return true;
  switch (c) {
    case u'-': case u'_': case u'.': case u'!': case u'~': case u'*': case u'\'': case u'(': case u')':
    case u';': case u'/': case u'?': case u':': case u'@': case u'&': case u'=': case u'+': case u'$':
    case u',': case u'[': case u']': case u'#':
      return true;
    default:
      return c > 0x7F && c != 0x85 && c != 0xA0 && !(c >= 0x80 && c <= 0x9F) && c != 0x2028 && c != 0x2029 &&
             c != 0x3000 && !(c >= 0x2000 && c <= 0x200A);
  }
}

void check(std::u16string_view text, std::size_t from, std::size_t to, const char* component, bool allowHash) {
  for (std::size_t i = from; i < to; ++i) {
    const char16_t c = text[i];
    if (c == u'%') {
      if (i + 2 >= to || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
        throw UriSyntaxError(std::string("Malformed escape pair at index ") + std::to_string(i) + ": " +
                             core::toUtf8(text));
      }
      i += 2;
      continue;
    }
    if (!isUriChar(c) || (c == u'#' && !allowHash)) {
      throw UriSyntaxError(std::string("Illegal character in ") + component + " at index " + std::to_string(i) +
                           ": " + core::toUtf8(text));
    }
  }
}

// Equality of components where escaped octets compare their hex digits without regard to case.
bool equalIgnoringEscapeCase(const std::optional<std::u16string>& a, const std::optional<std::u16string>& b) {
  if (!a || !b) return !a && !b;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const char16_t x = (*a)[i], y = (*b)[i];
    if (x == y) {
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
  if (!s) return 0;
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < s->size(); ++i) {
    char16_t c = (*s)[i];
    if (ignoreCase) c = lower(c);
    h = 31u * h + c;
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
  std::size_t pos = 0;
  const std::size_t n = text.size();
  if (n == 0) {
    data->path = std::u16string();
    return Uri(std::move(data));
  }
  // Scheme: a letter, then letters, digits, '+', '-', '.', up to ':'.
  if (isAlpha(text[0])) {
    std::size_t i = 1;
    while (i < n && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == u'+' || text[i] == u'-' || text[i] == u'.')) ++i;
    if (i < n && text[i] == u':') {
      data->scheme = std::u16string(text.substr(0, i));
      pos = i + 1;
      if (pos == n) throw UriSyntaxError("Expected scheme-specific part at index " + std::to_string(pos) + ": " + core::toUtf8(text));
    }
  } else if (text[0] == u':') {
    throw UriSyntaxError("Expected scheme name at index 0: " + core::toUtf8(text));
  }
  const std::size_t hash = text.find(u'#', pos);
  const std::size_t end = hash == std::u16string_view::npos ? n : hash;
  if (hash != std::u16string_view::npos) {
    check(text, hash + 1, n, "fragment", false);
    data->fragment = std::u16string(text.substr(hash + 1));
  }
  if (data->scheme && text[pos] != u'/') {
    data->opaque = true;
    check(text, pos, end, "opaque part", false);
    data->ssp = std::u16string(text.substr(pos, end - pos));
    return Uri(std::move(data));
  }
  data->ssp = std::u16string(text.substr(pos, end - pos));
  std::size_t cursor = pos;
  if (end - cursor >= 2 && text[cursor] == u'/' && text[cursor + 1] == u'/') {
    cursor += 2;
    std::size_t authEnd = cursor;
    while (authEnd < end && text[authEnd] != u'/' && text[authEnd] != u'?') ++authEnd;
    check(text, cursor, authEnd, "authority", false);
    std::u16string authority(text.substr(cursor, authEnd - cursor));
    data->authority = authority;
    // Server-based authority: [userinfo@]host[:port].
    std::u16string hostPort = authority;
    const std::size_t at = authority.rfind(u'@');
    if (at != std::u16string::npos) {
      data->userInfo = authority.substr(0, at);
      hostPort = authority.substr(at + 1);
    }
    std::size_t colon = std::u16string::npos;
    if (!hostPort.empty() && hostPort[0] == u'[') {
      const std::size_t close = hostPort.find(u']');
      if (close == std::u16string::npos) throw UriSyntaxError("Malformed IPv6 address at index " + std::to_string(cursor) + ": " + core::toUtf8(text));
      colon = hostPort.find(u':', close);
    } else {
      colon = hostPort.rfind(u':');
    }
    std::u16string host = colon == std::u16string::npos ? hostPort : hostPort.substr(0, colon);
    bool portOk = true;
    std::int32_t port = -1;
    if (colon != std::u16string::npos) {
      const std::u16string digits = hostPort.substr(colon + 1);
      if (!digits.empty()) {
        std::int64_t value = 0;
        for (char16_t c : digits) {
          if (!isDigit(c) || value > 99999) {
            portOk = false;
            break;
          }
          value = value * 10 + (c - u'0');
        }
        if (portOk) port = static_cast<std::int32_t>(value);
      }
    }
    if (portOk && !host.empty()) {
      data->host = host;
      data->port = port;
    } else {
      data->userInfo.reset();
    }
    cursor = authEnd;
  }
  const std::size_t question = text.find(u'?', cursor);
  const std::size_t pathEnd = question == std::u16string_view::npos || question > end ? end : question;
  check(text, cursor, pathEnd, "path", false);
  data->path = std::u16string(text.substr(cursor, pathEnd - cursor));
  if (pathEnd < end) {
    check(text, pathEnd + 1, end, "query", false);
    data->query = std::u16string(text.substr(pathEnd + 1, end - pathEnd - 1));
  }
  return Uri(std::move(data));
}

bool operator==(const Uri& a, const Uri& b) {
  if (a.data_ == b.data_) return true;
  const Uri::Data& x = *a.data_;
  const Uri::Data& y = *b.data_;
  if (x.opaque != y.opaque) return false;
  if (!equalIgnoringEscapeCase(x.fragment, y.fragment)) return false;
  if (!equalIgnoringCase(x.scheme, y.scheme)) return false;
  if (x.opaque) return equalIgnoringEscapeCase(x.ssp, y.ssp);
  if (!equalIgnoringEscapeCase(x.path, y.path)) return false;
  if (!equalIgnoringEscapeCase(x.query, y.query)) return false;
  if (x.authority.has_value() != y.authority.has_value()) return false;
  if (!x.authority) return true;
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
