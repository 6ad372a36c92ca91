/*
 * Checks how Uri::parse splits UTF-16 text into components, which texts it refuses, how
 * Uri::decode resolves escapes, and what counts as equal. The component test flattens each parsed
 * Uri into one line of text, so a single comparison covers its parts and tells an absent part from
 * an empty one. Parsing keeps escapes and letter case as written; decoding is a separate static
 * step, and only equality and hashing look past case.
 */
#include "platform/uri/Uri.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Utf.h"

namespace corvane::platform {
namespace {

// The quotes matter: '' is a component that is present but empty, as the query in "/p?#", while -
// means that it was not written at all.
std::string shown(const std::optional<std::u16string>& component) {
  return component ? "'" + core::toUtf8(*component) + "'" : "-";
}

// The components of a reference, as written, "-" for an absent one: scheme, authority, user,
// host, port, path, query, fragment, opaque.
std::string components(const Uri& uri) {
  // The port is a plain number, so its absence appears as -1 and not as a dash.
  return shown(uri.scheme()) + " " + shown(uri.authority()) + " " + shown(uri.userInfo()) + " " + shown(uri.host()) +
         " " + std::to_string(uri.port()) + " " + shown(uri.path()) + " " + shown(uri.query()) + " " +
         shown(uri.fragment()) + (uri.isOpaque() ? " opaque" : "");
}

TEST(UriTest, ComponentsOfReferences) {
  struct Case {
    std::u16string_view text;
    const char* components;
  };
  const Case cases[] = {
      {u"svc://ann@node:8080/a%20b?q=1#top", "'svc' 'ann@node:8080' 'ann' 'node' 8080 '/a%20b' 'q=1' 'top'"},
      {u"", "- - - - -1 '' - -"},
      {u"urn:example:a?b#c", "'urn' - - - -1 - - 'c' opaque"},
      {u"file:///tmp/x", "'file' - - - -1 '/tmp/x' - -"},
      {u"svc://[::1]:80/", "'svc' '[::1]:80' - '[::1]' 80 '/' - -"},
      {u"svc://[fe80::1%25eth0]/", "'svc' '[fe80::1%25eth0]' - '[fe80::1%25eth0]' -1 '/' - -"},
      {u"svc://[1:2:3:4:5:6:1.2.3.4]/", "'svc' '[1:2:3:4:5:6:1.2.3.4]' - '[1:2:3:4:5:6:1.2.3.4]' -1 '/' - -"},
      {u"svc://node:/p", "'svc' 'node:' - 'node' -1 '/p' - -"},
      {u"svc://node/p?#", "'svc' 'node' - 'node' -1 '/p' '' ''"},
      {u"svc://under_score/p", "'svc' 'under_score' - - -1 '/p' - -"},
      {u"svc://node:99999999999/", "'svc' 'node:99999999999' - - -1 '/' - -"},
      {u"svc://node:2147483647/", "'svc' 'node:2147483647' - 'node' 2147483647 '/' - -"},
      {u"svc://1.2.3.4:5/", "'svc' '1.2.3.4:5' - '1.2.3.4' 5 '/' - -"},
      {u"svc://256.1.1.1/", "'svc' '256.1.1.1' - - -1 '/' - -"},
      {u"svc://a.b-c.d/", "'svc' 'a.b-c.d' - 'a.b-c.d' -1 '/' - -"},
      {u"svc://a.1b/", "'svc' 'a.1b' - - -1 '/' - -"},  // the last label must begin with a letter
      {u"svc://a-/", "'svc' 'a-' - - -1 '/' - -"},
      {u"svc://no%20de/", "'svc' 'no%20de' - - -1 '/' - -"},
      {u"SVC://Node/", "'SVC' 'Node' - 'Node' -1 '/' - -"},
      {u"svc:///p", "'svc' - - - -1 '/p' - -"},
      {u"//node", "- 'node' - 'node' -1 '' - -"},
      {u"a%C3%A4b", "- - - - -1 'a%C3%A4b' - -"},
      {u"caf\u00E9/\u4E00?\u00E9#\u00E9", "- - - - -1 'caf\xC3\xA9/\xE4\xB8\x80' '\xC3\xA9' '\xC3\xA9'"},
      {u"mailto:a@b", "'mailto' - - - -1 - - - opaque"},
      {u"?q[]", "- - - - -1 '' 'q[]' -"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(components(Uri::parse(c.text)), c.components) << core::toUtf8(c.text);  // UTF-8 expectations
  }
}

// Here the whole parse must throw. Unlike an odd host name, a malformed bracketed address such as
// "[1:2]" or "[::1::2]" is refused outright, and so is an escape without two hex digits, as in
// "%4".
TEST(UriTest, RejectedTexts) {
  for (std::u16string_view text :
       {u"svc://no de/", u"svc:", u"svc:#x", u"svc://", u"%zz", u":x", u"1a:b", u"a b", u"a\"b", u"a<b", u"a\\b",
        u"a^b", u"a`b", u"a{b", u"a|b", u"a\u0001b", u"a#b#c", u"/p[1]", u"svc://[::1/", u"svc://[1:2]/",
        u"svc://[::1::2]/", u"svc://[12345::]/", u"svc://x/%4", u"a\u00A0b", u"a\u2028b", u"http://x/%zz"}) {
    EXPECT_THROW(Uri::parse(text), UriSyntaxError) << core::toUtf8(text);
  }
}

TEST(UriTest, Decoding) {
  EXPECT_EQ(Uri::decode(u"/a%20b"), u"/a b");
  EXPECT_EQ(Uri::decode(u"a%C3%A4b"), u"a\u00E4b");
  // A byte that is not valid UTF-8 becomes U+FFFD instead of an error.
  EXPECT_EQ(Uri::decode(u"a%FFb"), u"a\uFFFDb");
  // Adjacent escapes are collected and decoded together: E2 82 AC gives the euro sign, then 41
  // gives "A".
  EXPECT_EQ(Uri::decode(u"%E2%82%AC%41"), u"\u20ACA");
  EXPECT_EQ(Uri::decode(u"%E2%82x%AC"), u"\uFFFDx\uFFFD");  // a run ends at the first other character
  EXPECT_EQ(Uri::decode(u"plain"), u"plain");
  // With true, text inside square brackets is left alone, so the %25 of the scope id survives
  // while %41 outside is decoded. With false the brackets have no effect.
  EXPECT_EQ(Uri::decode(u"[fe80::1%25eth0]:%41", true), u"[fe80::1%25eth0]:A");
  EXPECT_EQ(Uri::decode(u"[fe80::1%25eth0]", false), u"[fe80::1%eth0]");
}

// The hex digits of an escape compare without case, "%2f" like "%2F", and the hash has to follow
// the same rule. Path letters do keep their case, and the port takes part in equality.
TEST(UriTest, EqualityIgnoresTheCaseOfSchemeHostAndEscapes) {
  EXPECT_EQ(Uri::parse(u"HTTP://Example.com/a%2f"), Uri::parse(u"http://example.com/a%2F"));
  EXPECT_EQ(Uri::parse(u"HTTP://Example.com/a%2f").hashCode(), Uri::parse(u"http://example.com/a%2F").hashCode());
  EXPECT_FALSE(Uri::parse(u"http://x/A") == Uri::parse(u"http://x/a"));
  EXPECT_FALSE(Uri::parse(u"http://x:1/") == Uri::parse(u"http://x:2/"));
}

}  // namespace
}  // namespace corvane::platform
