// The in-memory read from tokens with the root's children in pieces on several threads: the
// value is the one a single thread makes, whatever the root's own text and its children hold.
#include "module/core/xml/XmlTestSupport.h"

#include "module/core/xml/reader/indexed/IndexedXmlReader.h"

namespace corvane::module::xmltest {
namespace {

TEST(XmlValuePiecesTest, PiecesJoinAsOneRead) {
  std::string xml = "<r xmlns:p=\"urn:p\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" a=\"1\">head ";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    xml += "<p:rec id=\"" + n + "\"><name>n" + n + "</name><v xsi:nil=\"true\"/><c><![CDATA[" + n + "]]></c></p:rec>";
    if (i % 7 == 0) xml += " t" + n + " ";
    if (i % 11 == 0) xml += "<![CDATA[ ]]>";
    if (i % 13 == 0) xml += "\n  ";
  }
  xml += " tail</r>";
  for (const bool mixed : {true, false}) {
    XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
    for (const char* rule : {"blank", "none"}) {
      SCOPED_TRACE(std::string(rule) + (mixed ? " (mixed)" : " (grouped)"));
      const std::vector<std::pair<std::string, OptionValue>> set{{"nullValueOn", std::string(rule)}};
      const std::string whole = reading.describe(xml, Source::Streaming, set);
      for (const std::size_t threads : {2, 3, 8}) {
        setXmlValuePieces(16, threads);
        EXPECT_EQ(reading.describe(xml, Source::Bytes, set), whole) << threads << " threads";
      }
      setXmlValuePieces(std::size_t{1} << 20, 0);
    }
  }
}

}  // namespace
}  // namespace corvane::module::xmltest
