// The indexed XML read: the token layout, the tokens the scanner records, the unescaping of
// texts, which documents the scanner takes itself, and that what it takes reads as the parser
// reads it.
#include "module/core/xml/XmlTestSupport.h"

#include "module/core/xml/exception/XmlExceptions.h"
#include "core/io/ByteArraySeekableStream.h"
#include "module/core/xml/reader/indexed/IndexedXmlReader.h"
#include "module/core/xml/reader/parser/XmlStreamScanner.h"
#include "module/core/xml/utils/XmlEscapeUtils.h"

namespace corvane::module::xmltest {
namespace {

using H = XmlTokenHelper;

TEST(XmlTokenLayoutTest, PacksEveryFieldToItsLimit) {
  const Token text = H::plain(100, H::MAX_LENGTH - 1, XmlTokenType::Text, 3);
  // The offset word holds the byte offset above 12 bits of depth: 100 is 0x64, shifted by 12 and
  // joined with depth 3 gives 0x64003. The header keeps the type in its top four bits and, for a
  // plain token, the length in the bits below.
  EXPECT_EQ(text.offset, 0x64003);
  EXPECT_EQ(static_cast<std::uint64_t>(text.header), (std::uint64_t(2) << 60) | H::MASK_FULL_LEN);
  EXPECT_EQ(H::lengthOf(text), H::MAX_LENGTH - 1);
  EXPECT_EQ(H::typeOf(text), XmlTokenType::Text);

  // A name token splits the header further: type from bit 60, a 16-bit hash from bit 44, a 14-bit
  // namespace index from bit 30, and the length in the low 30 bits. The hash of "a" is its
  // character code, 97, and an index of 16383, all 14 bits set, means no namespace.
  const Token name = H::named(H::hash(u"a"), 5, 1, XmlTokenType::AttributeName, 0);
  EXPECT_EQ(static_cast<std::uint64_t>(name.header),
            (std::uint64_t(4) << 60) | (std::uint64_t(97) << 44) | (std::uint64_t(16383) << 30) | 1);
  EXPECT_EQ(H::hashOf(name), 97);
  EXPECT_EQ(H::nsIndexOf(name), H::NO_NAMESPACE);
  EXPECT_EQ(H::qnameLengthOf(name), 1);
  // Hashing UTF-8 bytes has to give the same result as hashing the UTF-16 form, or a name looked
  // up by its UTF-16 text would miss the token recorded from the document. The last character
  // needs a surrogate pair in UTF-16 and four bytes in UTF-8, so both ways of decoding are
  // covered.
  EXPECT_EQ(H::hashUtf8("caf\xC3\xA9\xF0\x9F\x98\x80"), H::hash(u"caf\u00E9\U0001F600"));

  const Token last = H::plain(H::MAX_OFFSET - 1, 0, XmlTokenType::Cdata, 4095);
  // With the largest offset and depth every bit of the word is set, so it reads as -1. offsetOf
  // must still return a positive offset, which a sign-extending shift would not give.
  EXPECT_EQ(last.offset, -1);
  EXPECT_EQ(H::offsetOf(last), H::MAX_OFFSET - 1);
  EXPECT_EQ(H::depthOf(last), 4095);
  EXPECT_TRUE(H::isTextOrCdata(last));
  EXPECT_FALSE(H::isTextOrCdata(H::plain(0, 0, XmlTokenType::AttributeValue, 0)));
  // 16382 is the largest index that still names a namespace, since 16383 is taken as the mark for
  // none.
  EXPECT_EQ(H::nsIndexOf(H::nameRef(1, 3, 0, 16382)), 16382);
}

TEST(XmlTokenLayoutTest, FieldsThatDoNotFitFailNamingTheField) {
  // Not a script error: the host sees it as an internal failure.
  const std::string lead = "!assertion failed: " + std::string(kIndexOverflowMessage) + ". Xml Token ";
  // The limits are exclusive: a depth of 4096 fails against a limit of 4096, and 4095 is the last
  // that fits. The second case breaks two fields at once, offset and length, and expects the
  // length to be named, which pins the order of the checks.
  const struct {
    std::function<void()> make;
    const char* ending;
  } cases[] = {
      {[] { H::plain(0, 0, XmlTokenType::Text, 4096); }, "Depth `4096` is bigger than allowed: 4096"},
      {[] { H::plain(H::MAX_OFFSET, -1, XmlTokenType::Text, 0); }, "Length `-1` is negative"},
      {[] { H::named(0, 0, H::MAX_QNAME, XmlTokenType::StartElement, 0, 0); },
       "Length `1073741824` is bigger than allowed: 1073741824"},
      {[] { H::nameRef(0, 1, 0, 16384); }, "Namespace Index `16384` is bigger than allowed: 16384"},
      {[] { H::plain(-1, 0, XmlTokenType::Text, 0); }, "Offset `-1` is negative"},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.make), lead + c.ending);
  // The same length that is too long for a name fits a plain token, whose length field also covers
  // the bits a name spends on its hash and namespace.
  EXPECT_EQ(failureOf([] { H::plain(0, H::MAX_QNAME, XmlTokenType::Text, 0); }), "");
}

// The tokens of a document as TYPE@offset+length/depth, with :prefix=uri for a namespace.
std::string tokensOf(const std::string& xml, bool mixed = false, XmlNullRule rule = XmlNullRule::Blank) {
  XmlReading reading;
  Ref<TokenArray> tokens = TokenArray::apply(reading.ctx());
  XmlIndexPass::Result result;
  XmlIndexPass::Options options;
  options.mixed = mixed;
  options.rule = rule;
  // A false result means the pass declined the document, which is a normal outcome and not an
  // error; whatever it recorded by then is ignored. Overflowing fields throw instead, and that
  // passes through to the caller.
  if (!XmlIndexPass::run(xml, options, *tokens, result)) return "left to the parser";
  std::string text;
  for (std::int64_t i = 0; i < tokens->length(); ++i) {
    const Token t = tokens->apply(i);
    if (!text.empty()) text += " ";
    const XmlTokenType type = H::typeOf(t);
    // Name tokens carry the hash and namespace index above their length, so their length has to be
    // read with qnameLengthOf; lengthOf is for texts, CDATA and plain attribute values.
    const bool named = type == XmlTokenType::StartElement || type == XmlTokenType::StartElementWithNull ||
                       type == XmlTokenType::AttributeName || type == XmlTokenType::AttributeNameTypeRef;
    text += std::string(nameOf(type)) + "@" + std::to_string(H::offsetOf(t)) + "+" +
            std::to_string(named ? H::qnameLengthOf(t) : H::lengthOf(t)) + "/" + std::to_string(H::depthOf(t));
    // An element without a namespace still has an index, to an entry with empty prefix and URI,
    // and prints as ":=". An unprefixed attribute has none and prints nothing here.
    if (named && H::nsIndexOf(t) != H::NO_NAMESPACE) {
      text += ":" + result.namespaces.prefix(H::nsIndexOf(t)) + "=" + result.namespaces.uri(H::nsIndexOf(t));
    }
  }
  return text;
}

TEST(XmlIndexPassTest, RecordsEachConstructWhereItsTextStands) {
  const std::string xsi = R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";
  // Offsets and lengths count bytes, and a name's offset skips its prefix: in <p:a .../> the local
  // name starts at 3. Namespace declarations and xsi:nil leave no tokens; a true xsi:nil, in any
  // case of letters, changes the element's type instead. An xsi:type value becomes a NAME_TYPE_REF
  // only if its prefix is declared, so "p:T" does and "u:T" stays a plain value. A comment splits
  // a text in two, and an empty CDATA section still gets a token of length 0.
  const struct {
    std::string xml;
    const char* tokens;
  } cases[] = {
      {"<a/>", "START_ELEMENT@1+1/0:="},
      {R"(<p:a xmlns:p="urn:p"/>)", "START_ELEMENT@3+1/0:p=urn:p"},
      {R"(<a x="1" y='22'>t</a>)",
       "START_ELEMENT@1+1/0:= ATTRIBUTE_NAME@3+1/0 ATTRIBUTE_VALUE@6+1/0 ATTRIBUTE_NAME@9+1/0 ATTRIBUTE_VALUE@12+2/0 "
       "TEXT@16+1/0"},
      {"<a x = \"1\"\ty\n=\n'2'/>",
       "START_ELEMENT@1+1/0:= ATTRIBUTE_NAME@3+1/0 ATTRIBUTE_VALUE@8+1/0 ATTRIBUTE_NAME@11+1/0 ATTRIBUTE_VALUE@16+1/0"},
      {"<\xC3\xA9t\xC3\xA9 \xC3\xA9=\"\xE4\xB8\xAD\"/>",
       "START_ELEMENT@1+5/0:= ATTRIBUTE_NAME@7+2/0 ATTRIBUTE_VALUE@11+3/0"},
      {"<r" + xsi + "><a xsi:nil='TRUE'/><b xsi:nil=\"false\" c=\"1\"/></r>",
       "START_ELEMENT@1+1/0:= START_ELEMENT_NULL@58+1/1:= START_ELEMENT@77+1/1:= ATTRIBUTE_NAME@95+1/1 "
       "ATTRIBUTE_VALUE@98+1/1"},
      {"<a" + xsi + R"( xmlns:p="urn:p" xsi:type="p:T"/>)",
       "START_ELEMENT@1+1/0:= ATTRIBUTE_NAME@77+4/0:xsi=http://www.w3.org/2001/XMLSchema-instance "
       "NAME_TYPE_REF@83+3/0:p=urn:p"},
      {"<a" + xsi + R"( xsi:type="u:T"/>)",
       "START_ELEMENT@1+1/0:= ATTRIBUTE_NAME@61+4/0:xsi=http://www.w3.org/2001/XMLSchema-instance "
       "ATTRIBUTE_VALUE@67+3/0"},
      {"<a>x<![CDATA[y]]>z<![CDATA[]]></a>", "START_ELEMENT@1+1/0:= TEXT@3+1/0 CDATA@13+1/0 TEXT@17+1/0 CDATA@27+0/0"},
      {"<a>x<!-- c -->y</a>", "START_ELEMENT@1+1/0:= TEXT@3+1/0 TEXT@14+1/0"},
      {"\n <!-- c --> <a><b>t</b></a>", "START_ELEMENT@14+1/0:= START_ELEMENT@17+1/1:= TEXT@19+1/1"},
      {"<a>x<b/>y</a>", "START_ELEMENT@1+1/0:= TEXT@3+1/0 START_ELEMENT@5+1/1:= TEXT@8+1/0"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokensOf(c.xml), c.tokens) << c.xml;
  // Character data counts as one more child in mixed mode; indentation between tags is no text
  // there under "blank".
  EXPECT_EQ(tokensOf("<a>\n <b>t</b>\n</a>", true), "START_ELEMENT@1+1/0:= START_ELEMENT@6+1/1:= TEXT@8+1/2");
  // Under None the indentation is kept: "\n " before <b> is the text at 3 of length 2, and the
  // line end after </b> the text at 13 of length 1. Both have depth 1, one below their element.
  EXPECT_EQ(tokensOf("<a>\n <b>t</b>\n</a>", true, XmlNullRule::None),
            "START_ELEMENT@1+1/0:= TEXT@3+2/1 START_ELEMENT@6+1/1:= TEXT@8+1/2 TEXT@13+1/1");
}

TEST(XmlIndexPassTest, LeavesToTheParserWhatItDoesNotTake) {
  // Most of these are malformed, but a DOCTYPE or an entity such as &nbsp; is also declined, since
  // only the parser can settle it. 1114112 is one past the last Unicode code point, and p:x with
  // q:x repeats one attribute because both prefixes stand for the same URI.
  const char* left[] = {
      "",
      "<!DOCTYPE a><a/>",
      "<a>&nbsp;</a>",
      "<a>&#1114112;</a>",
      "<a>&#0;</a>",
      "<a></b>",
      "<a>",
      "<a/><b/>",
      "x<a/>",
      "<a x='1' x='2'/>",
      R"(<a xmlns:p="u" xmlns:q="u" p:x="1" q:x="2"/>)",
      "<p:a/>",
      "<a p:x='1'/>",
      R"(<a xmlns:p=""/>)",
      "<a x='<'/>",
      "<a x='1'y='2'/>",
      "<a>]]></a>",
      "<a>\x01</a>",
      "<a>\xC3</a>",
      "<a:b:c/>",
      "<a><!-- x -- y --></a>",
      " <?xml version='1.0'?><a/>",
      "<?xml version='2.0'?><a/>",
      "<a><![CDATA[x</a>",
  };
  for (const char* xml : left) EXPECT_EQ(tokensOf(xml), "left to the parser") << xml;
  // A byte-order mark may precede the XML declaration, whereas the blank before it in the list
  // above may not.
  EXPECT_NE(tokensOf("\xEF\xBB\xBF<?xml version=\"1.0\" encoding='UTF-8' standalone='yes' ?>\n<a/>"), "left to the parser");
}

// Whether the streaming scanner reads a document to its end itself (true) or relays it to the
// parser, its input read in chunks of chunkSize.
bool streamScannerTakes(const std::string& xml, std::size_t chunkSize) {
  core::ByteArraySeekableStream input(std::vector<std::uint8_t>(xml.begin(), xml.end()));
  XmlStreamScanner scanner(input, 524288, false, chunkSize);
  // The other steps carry content and are skipped; just the end of the document or the handover to
  // the parser decides the answer.
  for (;;) {
    const XmlStreamScanner::Step step = scanner.next();
    if (step == XmlStreamScanner::Step::EndDocument) return true;
    if (step == XmlStreamScanner::Step::Relay) return false;
  }
}

TEST(XmlScanCoreTest, BothScannersTakeTheSameDocuments) {
  // The indexed pass and the streaming scanner run on one core: each document is taken by both or
  // left to the parser by both, however the stream's chunks cut it.
  const auto nested = [](int depth) {
    // The taken documents go up to 255 nested elements; with 256 the document is left to the
    // parser.
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<e>";
    for (int i = 0; i < depth; ++i) xml += "</e>";
    return xml;
  };
  // With repeatLast the final name occurs twice, for example n0, n1, n1 for a count of 2, so the
  // duplicate is found only by comparing the last attribute with the one just before it, after a
  // dozen names.
  const auto attributes = [](int count, bool repeatLast) {
    std::string xml = "<a";
    for (int i = 0; i < count; ++i) xml += " n" + std::to_string(i) + "='v'";
    if (repeatLast) xml += " n" + std::to_string(count - 1) + "='w'";
    return xml + "/>";
  };
  const struct {
    std::string xml;
    bool taken;
  } cases[] = {
      {"<a/>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding='UTF-8' standalone='yes' ?>\n<!-- c --><?pi x?><a/><!-- e -->\n", true},
      {"<a x='1' y=\"2\" z='\"'>t&amp;&#x41;&#65;&lt;</a>", true},
      {"<a\n x = '1'\t></a >", true},
      {"<a xmlns:p='u' p:x='1' x='2'><p:b xmlns='v'><c/></p:b></a>", true},
      {"<a>x\r\ny<![CDATA[z\r]]>]</a>", true},
      {"<\xC3\xA9t\xC3\xA9 \xC3\xA9=\"\xE4\xB8\xAD\">\xF0\x9F\x98\x80</\xC3\xA9t\xC3\xA9>", true},
      {"<a><?p?><!----><b>x</b><b>y</b></a>", true},
      // Ends of constructs met inside them, where the stream reads on for the construct.
      {"<!--a>b--><?p c>d?><a x='>' y=\"a>>b\">t&gt;&amp;<![CDATA[c]]d]>e]]><!--f->-->g<?q ?>?></a><!--h>-->", true},
      {nested(255), true},
      {nested(256), false},
      {attributes(12, false), true},
      {attributes(12, true), false},
      {"<a xmlns:p='u' xmlns:q='u' p:x='1' q:y='2'/>", true},
      {"<a xmlns:p='u' xmlns:p='v'/>", false},
      {"<a xmlns:xml='u'/>", false},
      {"<a xmlns:p='http://www.w3.org/2000/xmlns/'/>", false},
      {"<xmlns:a/>", false},
      {"<a xmlns:x='u' xmlns:x2='u' x:b='1' x2:b='2'/>", false},
      {"<a><?xml version='1.0'?></a>", false},
      {"<a><?p:q x?></a>", false},
      {"<a><!-- x ---></a>", false},
      {"<a>&#xD800;</a>", false},
      {"<a>\xED\xA0\x80</a>", false},
      {"<a>\xC0\x80</a>", false},
      {"<a x='1'/>\x01", false},
      {"<a/>x", false},
      {"<?xml version='1.0' encoding='-x'?><a/>", false},
      {"<?xml version='1.0' standalone='maybe'?><a/>", false},
      {"<a></a b>", false},
      {"<a></ab>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokensOf(c.xml) != "left to the parser", c.taken) << c.xml;
    // Chunks of one byte cut inside every tag, reference and multi-byte character, chunks of three
    // shift the cuts, and 65536 holds each of these documents whole.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
      EXPECT_EQ(streamScannerTakes(c.xml, chunk), c.taken) << c.xml << " in chunks of " << chunk;
    }
  }
  const char* left[] = {
      "", "<!DOCTYPE a><a/>", "<a>&nbsp;</a>", "<a>&#1114112;</a>", "<a>&#0;</a>", "<a></b>", "<a>", "<a/><b/>", "x<a/>",
      "<a x='1' x='2'/>", "<p:a/>", "<a p:x='1'/>", "<a x='<'/>", "<a x='1'y='2'/>", "<a>]]></a>", "<a>\x01</a>",
      "<a>\xC3</a>", "<a:b:c/>", " <?xml version='1.0'?><a/>", "<?xml version='2.0'?><a/>", "<a><![CDATA[x</a>",
  };
  for (const char* xml : left) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{65536}}) EXPECT_FALSE(streamScannerTakes(xml, chunk)) << xml;
  }
}

TEST(XmlIndexPassTest, RefusesTheNamespaceThatWouldReadAsNone) {
  // 16383 namespaces fit (the document's own unprefixed one among them); the next is refused.
  auto document = [](int prefixes) {
    std::string xml = "<r>";
    for (int i = 0; i < prefixes; ++i) xml += "<p" + std::to_string(i) + ":a xmlns:p" + std::to_string(i) + "='u'/>";
    return xml + "</r>";
  };
  // Each prefix takes an entry of its own although all share the URI 'u'. With 16382 prefixes and
  // the unprefixed entry the last index is 16382; one more would need 16383, which is
  // NO_NAMESPACE. That fails with an error and is not handed to the parser.
  EXPECT_NE(tokensOf(document(16382)), "left to the parser");
  EXPECT_EQ(failureOf([&] { tokensOf(document(16383)); }),
            "!assertion failed: " + std::string(kIndexOverflowMessage) +
                ". Xml Token Namespace Index `16383` is bigger than allowed: 16383");
}

TEST(XmlEscapeUtilsTest, ReplacesReferencesInOnePass) {
  using L = XmlEscapeUtils::Lines;
  const struct {
    const char* raw;
    L lines;
    const char* text;
  } cases[] = {
      {"a&amp;b", L::AsWritten, "a&b"},
      {"&lt;x&gt;&apos;&quot;", L::AsWritten, "<x>'\""},
      {"&amp;lt;", L::AsWritten, "&lt;"},
      {"&AMP; &nbsp; & lt; &lt", L::AsWritten, "&AMP; &nbsp; & lt; &lt"},
      {"&#65;&#x42;&#X43;&#0065;", L::AsWritten, "ABCA"},
      {"&#x1F600;&#1114111;", L::AsWritten, "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"&#;&#x;&#12a;&#99999999999;&#65", L::AsWritten, "&#;&#x;&#12a;&#99999999999;&#65"},
      {"a\r\nb\rc\n", L::AsWritten, "a\r\nb\rc\n"},
      {"a\r\nb\rc\n&#13;", L::Text, "a\nb\nc\n\r"},
      {"a\r\nb\tc\nd&#10;", L::Attribute, "a b c d\n"},
      {"", L::Text, ""},
  };
  // "&amp;lt;" must end as "&lt;", because the output of one replacement is not scanned again.
  // Line ends are normalized only where written literally: under Text "\r\n" becomes one "\n" but
  // "&#13;" stays a carriage return, and under Attribute "\r\n" becomes one space but "&#10;"
  // stays a line feed. Unknown names, unfinished references and numbers with stray characters are
  // copied as they stand.
  for (const auto& c : cases) EXPECT_EQ(XmlEscapeUtils::unescapeXml(c.raw, c.lines), c.text) << c.raw;
  // The expected value is built with a length because a "\0" literal would compare as an empty
  // string.
  EXPECT_EQ(XmlEscapeUtils::unescapeXml("&#0;"), std::string(1, '\0'));
  // Both numbers are the same value, 0x110000, the first above the Unicode range. This fails,
  // while the far longer number in the table above is left as text.
  for (const char* raw : {"&#1114112;", "x&#x110000;"}) {
    EXPECT_NE(failureOf([&] { XmlEscapeUtils::unescapeXml(raw); }).find("Invalid code point"), std::string::npos);
  }
}

// Documents the scanner takes, each read as the parser reads it (in memory from the tokens at
// once, indexed lazily), in both modes and under each null rule.
const char* const kIndexedCorpus[] = {
    "<?xml version='1.0' encoding='UTF-8'?>\n<!-- head -->\n<r>\n  <a>1</a>\n  <b x=\"y\">t</b>\n</r>\n",
    R"(<p:r xmlns:p="urn:p" xmlns="urn:d"><a q="1" p:q="2">x</a><p:b/><c xmlns="">z</c></p:r>)",
    "<a>one<b>two</b>three<c/>four</a>",
    "<a>  <![CDATA[ x ]]>  <b/> <![CDATA[]]></a>",
    "<a>line\r\nbreak\rhere &#13;&#10; &amp;&lt;&#x1F600;</a>",
    "<a v=\"a\r\nb\tc&#9;&#10;d &quot;'\" w='\"'/>",
    "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:t=\"urn:t\">"
    "<n xsi:nil=\"true\"/><m xsi:nil=\"true\">x</m><k xsi:nil=\"true\"><c>1</c></k>"
    "<y xsi:type=\"t:T\">1</y><z xsi:type=\"u:T\"/></r>",
    "<\xC3\xA9l\xC3\xA9ment \xE4\xB8\xAD=\"\xF0\x9F\x98\x80\">caf\xC3\xA9</\xC3\xA9l\xC3\xA9ment>",
    "<r><a>x<?pi data?>y<!-- c -->z</a><b>  </b><c></c></r>",
    "<r><x>1</x><x>2</x><y><x>3</x></y><x><z/></x></r>",
    "<a xml:lang=\"en\">t</a>",
    "<r xmlns=\"urn:d\"><a>1</a><b xmlns=\"\"><c>2</c><e/></b><d>3</d><p:f xmlns:p=\"urn:p\"><g>4</g></p:f></r>",
};

TEST(XmlIndexedReaderTest, ReadsTheCorpusAsTheParserReadsIt) {
  for (const bool mixed : {true, false}) {
    XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
    for (const char* rule : {"blank", "empty", "none"}) {
      for (const char* xml : kIndexedCorpus) {
        SCOPED_TRACE(std::string(xml) + " " + rule + (mixed ? " (mixed)" : " (grouped)"));
        XmlIndexPass::Options options;
        Ref<TokenArray> tokens = TokenArray::apply(reading.ctx());
        XmlIndexPass::Result result;
        // Without this check the comparison could pass for the wrong reason: a document the pass
        // declines is read by the parser, which would then be compared with itself. The options
        // here keep their defaults; the mode and the null rule under test act through the reads
        // below.
        EXPECT_TRUE(XmlIndexPass::run(xml, options, *tokens, result));
        const std::vector<std::pair<std::string, OptionValue>> set{{"nullValueOn", std::string(rule)}};
        // The streaming reader is libxml2's.
        const std::string parsed = reading.describe(xml, Source::Streaming, set);
        EXPECT_EQ(reading.describe(xml, Source::Pipe, set), parsed);
        EXPECT_EQ(reading.describe(xml, Source::Bytes, set), parsed);
      }
    }
  }
}

// Texts and attribute values of 1 to 40 bytes with a reference, CR, LF or tab at each place, and
// names of 1 to 20 bytes that differ in one byte, read from the tokens as the parser reads them.
TEST(XmlIndexedReaderTest, ShortTextsAndNamesByteByByte) {
  XmlReading reading;
  for (const char* mark : {"&amp;", "\r", "\n", "\t", "&#9;"}) {
    std::string xml = "<r>";
    for (std::size_t n = 1; n <= 40; ++n) {
      for (std::size_t at = 0; at < n; ++at) {
        std::string text(n, 'x');
        // The mark replaces one byte, so n is the length before the replacement: n = 3, at = 1
        // with "&amp;" gives x&amp;x. Each text is used both as attribute value and as content,
        // because a line end or tab turns into a space in the first but not in the second.
        text.replace(at, 1, mark);
        xml += "<t v=\"" + text + "\">" + text + "</t>";
      }
    }
    xml += "</r>";
    SCOPED_TRACE(mark);
    const std::string parsed = reading.describe(xml, Source::Streaming, {});
    EXPECT_EQ(reading.describe(xml, Source::Pipe, {}), parsed);
    EXPECT_EQ(reading.describe(xml, Source::Bytes, {}), parsed);
  }
  std::string xml = "<r>";
  for (std::size_t n = 1; n <= 20; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      for (const char c : {'a', 'b'}) {
        std::string name(n, 'n');
        name[at] = c;
        // For n = 3 and at = 1 the names are nan and nbn, so a comparison that trusted the length
        // or skipped a byte would mix them up. Each name serves as tag, attribute, text and end
        // tag.
        xml += "<" + name + " " + name + "=\"1\">" + name + "</" + name + ">";
      }
    }
  }
  xml += "</r>";
  const std::string parsed = reading.describe(xml, Source::Streaming, {});
  EXPECT_EQ(reading.describe(xml, Source::Pipe, {}), parsed);
  EXPECT_EQ(reading.describe(xml, Source::Bytes, {}), parsed);
}

TEST(XmlIndexedReaderTest, LatinOneAndAsciiInputs) {
  XmlReading reading({{"com.ostrandel.cv.xml_reader.allowIndexedLatin1", "true"}});
  // The byte E9 is é in Latin-1 but no complete character in UTF-8, and the document has no
  // declaration, so the charset passed to read has to be honoured. The reference &#233; gives the
  // same character by its number, and both must come out alike from each source.
  const std::string latin1 = "<a x=\"\xE9\">caf\xE9 &#233;</a>";
  for (const Source source : {Source::Pipe, Source::Bytes, Source::Streaming}) {
    EXPECT_EQ(reading.describeValue(reading.read(latin1, source, {}, platform::Charset::iso88591())),
              R"({a@(x="\u00e9"):"caf\u00e9 \u00e9"})");
    EXPECT_EQ(reading.describeValue(reading.read("<a>x</a>", source, {}, platform::Charset::usAscii())), R"({a:"x"})");
  }
}

}  // namespace
}  // namespace corvane::module::xmltest
