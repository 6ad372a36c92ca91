// The in-memory read from tokens with the root's children in pieces on several threads: the
// value is the one a single thread makes, whatever the root's own text and its children hold.
// The scan in pieces: the tokens, the table and the verdict of one scan over the whole document,
// wherever the cuts fall.
#include "module/core/xml/XmlTestSupport.h"

#include "model/values/AttributesValue.h"
#include "module/core/xml/reader/held/HeldXml.h"
#include "module/core/xml/reader/indexed/IndexedXmlReader.h"

namespace corvane::module::xmltest {
namespace {

// A document held in memory read into the held form (views over its tokens) or into the tree at
// once, while the guard lives.
struct HeldForm {
  explicit HeldForm(bool held) : before(xmlHeldDocuments.exchange(held)) {}
  ~HeldForm() { xmlHeldDocuments.store(before); }
  bool before;
};

// The document of the read in pieces, its root's text first when it has one.
std::string piecesDocument(const std::string& head) {
  std::string xml = "<r xmlns:p=\"urn:p\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" a=\"1\">" + head;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    xml += "<p:rec id=\"" + n + "\"><name>n" + n + "</name><v xsi:nil=\"true\"/><c><![CDATA[" + n + "]]></c></p:rec>";
    if (i % 7 == 0) xml += " t" + n + " ";
    if (i % 11 == 0) xml += "<![CDATA[ ]]>";
    if (i % 13 == 0) xml += "\n  ";
  }
  return xml + " tail</r>";
}

TEST(XmlValuePiecesTest, PiecesJoinAsOneRead) {
  for (const bool held : {true, false}) {
  const HeldForm form(held);
  SCOPED_TRACE(held ? "held" : "tree");
  for (const bool mixed : {true, false}) {
    XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
    for (const auto& [xml, rule] : {std::pair(piecesDocument("head "), "blank"), std::pair(piecesDocument("head "), "none"),
                                    std::pair(piecesDocument(""), "blank"), std::pair(piecesDocument(""), "none")}) {
      SCOPED_TRACE(std::string(rule) + (mixed ? " (mixed)" : " (grouped)") + xml.substr(90, 10));
      const std::vector<std::pair<std::string, OptionValue>> set{{"nullValueOn", std::string(rule)}};
      const std::string whole = reading.describe(xml, Source::Streaming, set);
      for (const std::size_t threads : {2, 3, 8}) {
        setXmlValuePieces(16, threads);
        EXPECT_EQ(reading.describe(xml, Source::Bytes, set), whole) << threads << " threads";
        setXmlValuePieces(std::size_t{1} << 20, 0);
        setXmlScanPieces(64, threads);
        EXPECT_EQ(reading.describe(xml, Source::Bytes, set), whole) << threads << " threads, scanned in pieces";
        setXmlScanPieces(std::size_t{4} << 20, 0);
      }
    }
  }
  }
}

// Pieces whose values are made a chunk of tokens at a time: a tag whose attributes alone pass
// a chunk, and a root of so many members that they are let go on several threads, read as the
// streaming reader reads them.
TEST(XmlValuePiecesTest, ChunksAndLargeRootsReadAsOneRead) {
  XmlReading reading;
  std::string wide = "<r><rec id=\"0\">a</rec><wide";
  for (int i = 0; i < 3000; ++i) wide += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  wide += "><x>1</x></wide>";
  for (int i = 0; i < 50; ++i) wide += "<rec id=\"" + std::to_string(i) + "\">t&amp;" + std::to_string(i) + "</rec>";
  wide += "</r>";
  std::string many = "<r>";
  for (int i = 0; i < 70000; ++i) many += "<v>" + std::to_string(i % 100) + "</v>";
  many += "</r>";
  for (const std::string* xml : {&wide, &many}) {
    const std::string whole = reading.describe(*xml, Source::Streaming);
    for (const std::size_t threads : {1, 3}) {
      setXmlScanPieces(64, threads);
      for (const bool held : {true, false}) {
        const HeldForm form(held);
        EXPECT_EQ(reading.describe(*xml, Source::Bytes), whole) << threads << " threads" << (held ? ", held" : ", tree");
      }
    }
    setXmlScanPieces(std::size_t{4} << 20, 0);
  }
}

// Leaf and attribute texts of every length around the word sizes, with a byte that takes the
// slow path (a reference, a line end, a tab, a blank, a byte just below or at "'", a byte of a
// multi-byte character) at the start, in the middle or at the end, and blank or empty: read from
// tokens as the streaming reader reads them, under each null rule. The records are enough for
// their values to be made in blocks.
TEST(XmlValuePiecesTest, LeafAndAttributeTextsReadAsTheStreamingReaderReadsThem) {
  std::vector<std::string> texts{"", " ", "  \n\t ", "\r\n", "&#32;", "\t\t\t\t\t\t\t\t\t"};
  const std::string odd[] = {"&amp;", "&#38;", "&lt;", "\r", "\r\n", "\n", "\t", " ", "!", "&apos;", "'", "\xc3\xa9", "\xe2\x82\xac"};
  for (const std::size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 100}) {
    const std::string plain(length, 'x');
    texts.push_back(plain);
    for (const std::string& mark : odd) {
      for (const std::size_t at : {std::size_t{0}, length / 2, length}) texts.push_back(plain.substr(0, at) + mark + plain.substr(at));
    }
  }
  std::string xml = "<r>";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    xml += "<rec a=\"" + texts[i] + "\"><t>" + texts[i] + "</t><u b=\"" + texts[(i + 1) % texts.size()] + "\">" +
           texts[(i + 7) % texts.size()] + "</u></rec>\n";
  }
  xml += "</r>";
  XmlReading reading;
  for (const char* rule : {"blank", "empty", "none"}) {
    SCOPED_TRACE(rule);
    const std::vector<std::pair<std::string, OptionValue>> set{{"nullValueOn", std::string(rule)}};
    for (const bool held : {true, false}) {
      const HeldForm form(held);
      EXPECT_EQ(reading.describe(xml, Source::Bytes, set), reading.describe(xml, Source::Streaming, set)) << held;
    }
  }
}

// A held document's elements are views: each visit makes the members anew, equal to the first
// visit's; a view kept alone keeps the document (its bytes and tokens), and its members are made
// from them after the document's value and every other view have gone, and after the execution
// has ended. In the tree form the same values are made at once.
TEST(XmlValuePiecesTest, HeldViewsMakeEqualMembersAtEachVisitAndKeepTheirDocument) {
  const HeldForm form(true);
  for (const Source source : {Source::Bytes, Source::Pipe}) {  // in memory; indexed
    for (const bool mixed : {true, false}) {
      SCOPED_TRACE(std::string(nameOf(source)) + (mixed ? " (mixed)" : " (grouped)"));
      XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
      const std::string xml = piecesDocument("head ");
      const std::string whole = reading.describe(xml, Source::Streaming);
      model::ValueRef record;
      std::string first;
      {
        const model::ValueRef document = reading.read(xml, source);
        EXPECT_EQ(reading.describeValue(document), whole);
        EXPECT_EQ(reading.describeValue(document), whole);  // a second visit, made anew
        const model::KeyValuePair root = *document->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->apply(0, reading.ctx());
        int records = 0;
        for (auto it = root.value()->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx()); it->hasNext();) {
          const model::KeyValuePair pair = it->next();
          if (reading.describeKey(*pair.key()).starts_with("p:rec") && records++ == 123) record = pair.value();
        }
        ASSERT_TRUE(record);
        first = reading.describeValue(record);
      }
      EXPECT_NE(first.find("n123"), std::string::npos) << first;
      EXPECT_EQ(reading.describeValue(record), first);
      // The execution's end closes its resources; the indexed document's tokens are its own.
      reading.ctx().close();
      EXPECT_EQ(reading.describeValue(record), first);
    }
  }
}

// A record's members, its key and the key's attributes stand in the room of the values made over
// them: each held alone outlives the document, the record and the others (read in memory and
// streamed; the ids before the 250th are all met once, so its id is made without the shared look).
TEST(XmlValuePiecesTest, MembersKeysAndAttributesOutliveTheirValues) {
  for (const Source source : {Source::Bytes, Source::Streaming}) {
    for (const int held : {0, 1, 2}) {  // the key, its attributes value, their pairs
      SCOPED_TRACE(std::string(nameOf(source)) + " holding " + std::to_string(held));
      XmlReading reading;
      model::ObjectSeqRef members;
      model::ValueRef kept;
      {
        const model::ValueRef document = reading.read(piecesDocument(""), source);
        const model::KeyValuePair root = *document->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->apply(0, reading.ctx());
        std::optional<model::KeyValuePair> record;
        int records = 0;
        for (auto it = root.value()->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx()); it->hasNext();) {
          const model::KeyValuePair pair = it->next();
          if (reading.describeKey(*pair.key()).starts_with("p:rec") && records++ == 250) record = pair;
        }
        ASSERT_TRUE(record);
        members = record->value()->evaluate(reading.ctx()).as<model::ObjectSeqRef>();
        const auto* key = dynamic_cast<const model::KeyValue*>(record->key().get());
        ASSERT_TRUE(key && key->attributes());
        if (held == 0) kept = record->key();
        if (held == 1) kept = key->attributes();
        if (held == 2) kept = makeRef<const model::NameSeqAttributesValue>(key->attributes()->evaluate(reading.ctx()).as<model::NameSeqRef>());
      }
      std::string text;
      for (auto it = members->toIterator(reading.ctx()); it->hasNext();) {
        const model::KeyValuePair pair = it->next();
        text += reading.describeKey(*pair.key()) + "=" + reading.describeValue(pair.value()) + " ";
      }
      const model::ValueRef attributes = held == 0 ? dynamic_cast<const model::KeyValue&>(*kept).attributes() : kept;
      if (held == 0) text += reading.describeKey(*kept) + " ";
      for (auto it = attributes->evaluate(reading.ctx()).as<model::NameSeqRef>()->toIterator(); it->hasNext();) {
        text += reading.describeValue(it->next().value());
      }
      EXPECT_EQ(text, std::string("name=\"n250\" v@()=null c=c\"250\" ") + (held == 0 ? "p:rec{urn:p}@(id=\"250\") " : "") + "\"250\"");
    }
  }
}

// The verdict, the tokens, the xsi:nil-only tags and the namespaces of a scan.
std::string scanOf(const std::string& xml, bool mixed) {
  std::vector<Token> tokens;
  XmlIndexPass::Result result;
  XmlIndexPass::Options options;
  options.mixed = mixed;
  if (!XmlIndexPass::run(xml, options, tokens, result)) return "left to the parser";
  std::string text = std::to_string(tokens.size()) + " tokens:";
  for (const Token& t : tokens) text += " " + std::to_string(t.offset) + "/" + std::to_string(t.header);
  text += " nil-only:";
  for (const std::int64_t tag : result.nilOnlyTags) text += " " + std::to_string(tag);
  for (std::size_t i = 0; i < result.namespaces.size(); ++i) {
    text += " " + result.namespaces.prefix(static_cast<std::int32_t>(i)) + "=" + result.namespaces.uri(static_cast<std::int32_t>(i));
  }
  return text;
}

// The same into a token array whose words move to index files past 64 bytes: scanned in pieces,
// each piece fills an array of its own, joined as segments.
std::string arrayScanOf(const std::string& xml, bool mixed) {
  XmlReading reading({{"com.ostrandel.cv.indexsize", "64"}});
  Ref<TokenArray> tokens = TokenArray::apply(reading.ctx());
  XmlIndexPass::Result result;
  XmlIndexPass::Options options;
  options.mixed = mixed;
  if (!XmlIndexPass::run(xml, options, *tokens, result)) return "left to the parser";
  std::string text = std::to_string(tokens->length()) + " tokens:";
  for (std::int64_t i = 0; i < tokens->length(); ++i) {
    const Token t = tokens->apply(i);
    text += " " + std::to_string(t.offset) + "/" + std::to_string(t.header);
  }
  text += " nil-only:";
  for (const std::int64_t tag : result.nilOnlyTags) text += " " + std::to_string(tag);
  for (std::size_t i = 0; i < result.namespaces.size(); ++i) {
    text += " " + result.namespaces.prefix(static_cast<std::int32_t>(i)) + "=" + result.namespaces.uri(static_cast<std::int32_t>(i));
  }
  return text;
}

TEST(XmlScanPiecesTest, PiecesScanAsOneScan) {
  const std::string xsi = R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";
  auto records = [](const std::string& head, const std::string& record, const std::string& tail) {
    std::string xml = head;
    for (int i = 0; i < 200; ++i) xml += record + "\n";
    return xml + tail;
  };
  const std::string rec = "<rec id=\"1\"><name>a&amp;b</name><v/></rec>";
  const std::string cases[] = {
      records("<?xml version=\"1.0\"?>\n<r>\n", rec, "</r>\n<!-- after -->"),
      // Cuts that fall in a comment, a CDATA section, or in a nested element of the first child's name.
      records("<r>", rec + "<!-- \n<rec> --><![CDATA[\n<rec x='1'>]]>", "</r>"),
      records("<r>", "<rec a='&lt;rec>'><rec><x/></rec></rec>", "</r>"),
      // Tags whose only attribute is xsi:nil, and namespaces the root declares or a child does.
      records("<r " + xsi + ">", "<rec xsi:nil=\"true\"/><rec xsi:nil=\"true\">x</rec>", "</r>"),
      records("<r " + xsi + " xmlns:p=\"urn:p\">", "<rec xsi:nil=\"true\"/><p:rec p:a=\"1\"/>", "</r>"),
      records("<r>", rec + "<rec xmlns:q=\"urn:q\"><q:x/></rec>", "</r>"),
      // Faults far from the start: the document goes to the parser.
      records("<r>", rec, "<rec>&nbsp;</rec></r>"),
      records("<r>", rec, "</r><r/>"),
      records("<r>", rec, ""),
      records("<r>", "<rec></rec><rec>", "</r>"),
  };
  for (const bool mixed : {true, false}) {
    for (const std::string& xml : cases) {
      SCOPED_TRACE(xml.substr(0, 60) + (mixed ? " (mixed)" : " (grouped)"));
      setXmlScanPieces(std::size_t{1} << 30, 1);
      const std::string whole = scanOf(xml, mixed);
      for (const std::size_t threads : {2, 3, 8}) {
        setXmlScanPieces(64, threads);
        EXPECT_EQ(scanOf(xml, mixed), whole) << threads << " threads";
        EXPECT_EQ(arrayScanOf(xml, mixed), whole) << threads << " threads, into a token array";
      }
    }
  }
  setXmlScanPieces(std::size_t{4} << 20, 0);
}

}  // namespace
}  // namespace corvane::module::xmltest
