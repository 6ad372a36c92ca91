/*
 * Checks how MimeType reads a media type from text, writes it back, compares it and matches it as
 * a pattern. Reading splits off the parameters and lowercases type and subtype, while parameter
 * names and values keep their case. Writing quotes the values that are no plain tokens, so several
 * cases go through fromSimpleString and toString to show both halves at once. Equality and
 * includes() treat parameters differently: the first compares them, the second does not.
 */
#include "parser/module/MimeType.h"

#include <gtest/gtest.h>

namespace corvane::parser {
namespace {

TEST(MimeTypeTest, ParsesTypesAndParameters) {
  EXPECT_EQ(&MimeType::APPLICATION_JSON(), &MimeType::APPLICATION_JSON());
  EXPECT_EQ(MimeType::fromSimpleString("Application/JSON"), MimeType::APPLICATION_JSON());
  auto plain = MimeType::fromSimpleString(" Text / Plain ; charset=UTF-8");
  EXPECT_EQ(plain.mainType(), "text");
  EXPECT_EQ(plain.subtype(), "plain");
  EXPECT_EQ(plain.getCharset(), "UTF-8");
  EXPECT_EQ(plain.toString(), "text/plain;charset=UTF-8");
  EXPECT_EQ(MimeType::fromSimpleString("multipart/form-data; boundary=the-boundary").toString(),
            "multipart/form-data;boundary=the-boundary");
  // One side of the slash may be empty, and the first slash is the one that splits, which leaves
  // `b/c` as a subtype.
  EXPECT_EQ(MimeType::fromSimpleString("/json").mainType(), "");
  EXPECT_EQ(MimeType::fromSimpleString("text/").subtype(), "");
  EXPECT_EQ(MimeType::fromSimpleString("a/b/c").subtype(), "b/c");
  // Lowercasing reaches beyond ASCII.
  EXPECT_EQ(MimeType::fromSimpleString("TEXT/ÉTÉ").subtype(), "été");
}

TEST(MimeTypeTest, ParameterListRules) {
  using P = MimeType::Parameters;
  // The name is trimmed but the value keeps its leading blank, which is why toString has to quote
  // it below.
  EXPECT_EQ(MimeType::parseProperties("; charset = utf-8"), (P{{"charset", " utf-8"}}));
  EXPECT_EQ(MimeType::fromSimpleString("text/plain; charset = utf-8").toString(), "text/plain;charset=\" utf-8\"");
  EXPECT_EQ(MimeType::parseProperties("; x=1; x=2"), (P{{"x", "2"}}));
  // A piece without "=" joins the next name; an empty value takes the next piece as its text.
  EXPECT_EQ(MimeType::parseProperties("; x; k=v"), (P{{"x k", "v"}}));
  EXPECT_EQ(MimeType::parseProperties("; k=; j=v"), (P{{"k", " j=v"}}));
  EXPECT_EQ(MimeType::parseProperties("; flag; y=2"), (P{{"flag y", "2"}}));
  EXPECT_EQ(MimeType::fromSimpleString("a/b;x=;y=2").toString(), "a/b;x=\"y=2\"");
  // A trailing piece without "=" or without a value adds nothing.
  EXPECT_EQ(MimeType::parseProperties("; a=1; flag"), (P{{"a", "1"}}));
  EXPECT_EQ(MimeType::parseProperties("; a=1; k="), (P{{"a", "1"}}));
  EXPECT_EQ(MimeType::parseProperties("; x=\"\""), (P{}));
  // Quoted text keeps ';', '=' and backslashes; unquoted backslashes are dropped.
  EXPECT_EQ(MimeType::parseProperties("; a=\"x;y=z\"; b=\"open"), (P{{"a", "x;y=z"}, {"b", "open"}}));
  EXPECT_EQ(MimeType::parseProperties("; a=\"p\\q\"; b=r\\s"), (P{{"a", "p\\q"}, {"b", "rs"}}));
  // The first "=" ends the name; later ones belong to the value.
  EXPECT_EQ(MimeType::parseProperties("; a=1=2"), (P{{"a", "1=2"}}));
  EXPECT_EQ(MimeType::fromSimpleString("a/b; Name=Value ").parameter("Name"), "Value ");
  // Parameter lookup is case-sensitive, so `Charset` does not answer for `charset`.
  EXPECT_FALSE(MimeType::fromSimpleString("text/plain; Charset=x").getCharset().has_value());
}

TEST(MimeTypeTest, QuotesOnlyNonTokenValues) {
  EXPECT_EQ(MimeType::quote(""), "");
  EXPECT_EQ(MimeType::quote("UTF-8"), "UTF-8");
  EXPECT_EQ(MimeType::quote("a b"), "\"a b\"");
  EXPECT_EQ(MimeType::quote("a/b"), "\"a/b\"");
  EXPECT_EQ(MimeType::quote("é"), "\"é\"");
  // The four characters a, backslash, quote, b become eight: two outer quotes, and one backslash
  // before each of the two special characters.
  EXPECT_EQ(MimeType::quote("a\\\"b"), "\"a\\\\\\\"b\"");
}

TEST(MimeTypeTest, InvalidTextsFail) {
  // The second text does hold a slash, but inside a parameter, where it cannot separate type from
  // subtype.
  for (const char* text : {"Invalid MIME type", "text;charset=a/b"}) {
    try {
      MimeType::fromSimpleString(text);
      FAIL() << text;
    } catch (const InvalidMimeTypeExpression& e) {
      EXPECT_EQ(e.mediaType(), text);
      EXPECT_EQ(std::string(e.what()), std::string("Unable to find a sub type in `") + text + "`.");
      EXPECT_EQ(e.getKind(), "InvalidMimeTypeExpression");
    }
  }
}

TEST(MimeTypeTest, IncludesReadsThisAsAPattern) {
  auto m = [](const char* text) { return MimeType::fromSimpleString(text); };
  EXPECT_TRUE(m("*/*").includes(m("application/json")));
  EXPECT_TRUE(m("application/*").includes(m("application/json")));
  EXPECT_TRUE(m("*/json").includes(m("application/json")));
  // The star stands for the part before `+xml`, so plain `xml`, which has no such suffix, does not
  // match.
  EXPECT_TRUE(m("application/*+xml").includes(m("application/soap+xml")));
  EXPECT_FALSE(m("application/*+xml").includes(m("application/xml")));
  EXPECT_TRUE(m("text/plain;charset=a").includes(m("text/plain")));
  EXPECT_FALSE(m("multipart/form-data").includes(m("*/*")));
  // An absent type is not included even by the widest pattern.
  EXPECT_FALSE(m("*/*").includes(std::optional<MimeType>()));
}

TEST(MimeTypeTest, EqualityIgnoresParameterOrder) {
  MimeType a("a", "b", {{"x", "1"}, {"y", "2"}});
  MimeType b("a", "b", {{"y", "2"}, {"x", "1"}});
  EXPECT_EQ(a, b);
  // Equal values must hash alike, or a hashed container would miss an entry whose parameters were
  // written in another order.
  EXPECT_EQ(std::hash<MimeType>()(a), std::hash<MimeType>()(b));
  EXPECT_EQ(a.toString(), "a/b;x=1;y=2");
  // The constructor keeps the case it is given, unlike fromSimpleString, so `A` and `a` differ
  // here.
  EXPECT_NE(a, MimeType("A", "b", {{"x", "1"}, {"y", "2"}}));
}

}  // namespace
}  // namespace corvane::parser
