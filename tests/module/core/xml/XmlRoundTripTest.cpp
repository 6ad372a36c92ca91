// XML read into values and written back: namespaces, attributes, mixed content, CDATA, xsi:type
// references and the document type come out as they went in, whichever reader read them.
#include "module/core/xml/XmlTestSupport.h"

namespace corvane::module::xmltest {
namespace {

// Documents that come back unchanged (no indentation, no declaration): namespaces declared where
// first used, ">" escaped only where it must be.
const char* const kCorpus[] = {
    "<a>1</a>",
    "<r><b>x</b><b>y</b><c/></r>",
    R"(<p:r xmlns:p="urn:p"><p:a>1</p:a><b xmlns="urn:d"><c>2</c></b></p:r>)",
    R"(<r><a xmlns:q="urn:q" q:x="1" y="&amp;&lt;&quot;&#x9;">t</a></r>)",
    "<a>t1<b>1</b>t2<c/>t3</a>",
    "<a><![CDATA[x < y & ]]]]><![CDATA[> z]]></a>",
    R"(<a xmlns:xs="urn:xs" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="xs:string">1</a>)",
    "<a>&lt;tag> &amp; \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80</a>",
    "<!DOCTYPE r SYSTEM \"r.dtd\"><r>1</r>",
    "<!DOCTYPE r PUBLIC \"-//P//EN\" \"r.dtd\" [<!ELEMENT r ANY>]><r>1</r>",
    // Attributes in their order: as many as a tag holds inline, and one more.
    R"(<r><a h="8" g="7" f="6" e="5" d="4" c="3" b="2" a="1">x</a><b i="9" h="8" g="7" f="6" e="5" d="4" c="3" b="2" a="1"/></r>)",
};

TEST(XmlRoundTripTest, DocumentsComeBackAsTheyWent) {
  XmlReading reading;
  const XmlReading::WriterOptions options = {{"indent", false}, {"writeDeclaration", false}};
  for (const Source source : kAllSources) {
    for (const char* xml : kCorpus) {
      SCOPED_TRACE(std::string(nameOf(source)) + ": " + xml);
      EXPECT_EQ(reading.write(reading.read(xml, source), options), xml);
    }
  }
}

TEST(XmlRoundTripTest, IndentedAndNullsAsConfigured) {
  XmlReading reading;
  EXPECT_EQ(reading.rewrite("<r>\n  <a>1</a>\n  <b/>\n  <c>  </c>\n</r>"),
            "<?xml version='1.0' encoding='UTF-8'?>\n<r>\n  <a>1</a>\n  <b/>\n  <c/>\n</r>");
  EXPECT_EQ(reading.write(reading.read("<r><b/><c>  </c></r>", Source::Bytes, {{"nullValueOn", std::string("none")}}),
                          {{"indent", false}, {"writeDeclaration", false}}),
            "<r><b/><c>  </c></r>");
}

}  // namespace
}  // namespace corvane::module::xmltest
