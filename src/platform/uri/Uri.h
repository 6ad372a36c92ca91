#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Ref.h"

namespace corvane::platform {

// A text that is not a URI of RFC 2396 syntax; the message names the problem and its index.
class UriSyntaxError : public std::invalid_argument {
 public:
  explicit UriSyntaxError(const std::string& message) : std::invalid_argument(message) {}
};

// A URI reference of RFC 2396 with the IPv6 literals of RFC 2732: absolute or relative, opaque
// (mailto:a@b) or hierarchical (scheme://authority/path?query#fragment). An authority is
// server-based ([user@]host[:port], the host a domain name, an IPv4 address or a bracketed IPv6
// literal, the port at most 2147483647) when it reads so, else registry-based when its characters
// allow it; "//" before a path, query or fragment is an empty authority, which counts as none.
// Visible characters outside ASCII stand wherever an escape may. The components are kept as
// written (decode gives their text). Equality follows RFC 2396: scheme and host without regard to
// case, the other components exactly, escaped octets with hexadecimal digits without regard to
// case. Immutable, cheap to copy.
class Uri {
 public:
  // Throws UriSyntaxError.
  static Uri parse(std::u16string_view text);
  // The component with its escapes decoded: each run of escapes as UTF-8 bytes, an ill-formed
  // sequence giving U+FFFD; with keepEscapesInBrackets, escapes between '[' and ']' (the zone of an
  // IPv6 literal in an authority) stay as written.
  static std::u16string decode(std::u16string_view component, bool keepEscapesInBrackets = false);

  const std::u16string& text() const noexcept { return data_->text; }
  const std::optional<std::u16string>& scheme() const noexcept { return data_->scheme; }
  bool isOpaque() const noexcept { return data_->opaque; }
  bool isAbsolute() const noexcept { return data_->scheme.has_value(); }
  const std::optional<std::u16string>& schemeSpecificPart() const noexcept { return data_->ssp; }
  const std::optional<std::u16string>& authority() const noexcept { return data_->authority; }
  const std::optional<std::u16string>& userInfo() const noexcept { return data_->userInfo; }
  // Server-based authorities only; an IPv6 literal with its brackets.
  const std::optional<std::u16string>& host() const noexcept { return data_->host; }
  // -1 without port digits.
  std::int32_t port() const noexcept { return data_->port; }
  const std::optional<std::u16string>& path() const noexcept { return data_->path; }
  const std::optional<std::u16string>& query() const noexcept { return data_->query; }
  const std::optional<std::u16string>& fragment() const noexcept { return data_->fragment; }

  friend bool operator==(const Uri& a, const Uri& b);
  // Agrees with ==.
  std::int32_t hashCode() const;
  std::string toString() const;

  // The components as written; absent ones empty.
  struct Components {
    std::optional<std::u16string> scheme;
    bool opaque = false;
    std::optional<std::u16string> ssp;
    std::optional<std::u16string> authority;
    std::optional<std::u16string> userInfo;
    std::optional<std::u16string> host;
    std::int32_t port = -1;
    std::optional<std::u16string> path;
    std::optional<std::u16string> query;
    std::optional<std::u16string> fragment;
  };

 private:
  struct Data final : RefCounted, Components {
    std::u16string text;
  };
  explicit Uri(Ref<const Data> data) : data_(std::move(data)) {}
  Ref<const Data> data_;
};

}  // namespace corvane::platform
