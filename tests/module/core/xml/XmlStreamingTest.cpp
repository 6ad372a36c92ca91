// The streaming reader: what it reads when, the read-once object at collectionPath, the drain of
// values left unread, and the parser's place as the objects' location.
#include "module/core/xml/XmlTestSupport.h"

#include <algorithm>
#include <set>
#include <thread>

#include "model/structure/ObjectSeq.h"
#include "module/core/xml/exception/XmlExceptions.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/core/xml/reader/memory/LazyXmlIterators.h"

namespace corvane::module::xmltest {
namespace {

// The value itself, without the lazy wrapper of an object's first member.
model::ValueRef unwrapped(XmlReading& reading, model::ValueRef value) {
  while (const auto* lazy = dynamic_cast<const model::WrapperValue*>(value.get())) value = lazy->value(reading.ctx());
  return value;
}

// The members of an object value, read one at a time.
model::PairIteratorRef membersOf(XmlReading& reading, const model::ValueRef& value) {
  return value->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->toIterator(reading.ctx());
}

model::ValueRef member(XmlReading& reading, const model::ValueRef& value, const char* name) {
  return unwrapped(reading, value->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->selectValue(
                                *model::MaterializedKeyValue::of(name), reading.ctx()));
}

// A byte stream that counts what was taken from it.
class CountingStream final : public core::InputStream {
 public:
  explicit CountingStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int read() override { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : -1; }
  std::int64_t read(std::span<std::uint8_t> into) override {
    if (at_ >= bytes_.size()) return -1;
    const std::size_t n = std::min(into.size(), bytes_.size() - at_);
    std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::size_t taken() const noexcept { return at_; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The streamed reads (bytes, pipe) give what the in-memory read gives, in mixed and grouped mode,
// under each null rule.
void expectStreamedAsInMemoryUnderEveryNullRule(const std::string& xml) {
  for (const bool mixed : {true, false}) {
    for (const char* rule : {"none", "blank", "empty"}) {
      XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
      const std::vector<std::pair<std::string, OptionValue>> options = {{"nullValueOn", std::string(rule)}};
      const std::string whole = reading.describe(xml, Source::Bytes, options);
      EXPECT_EQ(reading.describe(xml, Source::Streaming, options), whole) << rule;
      EXPECT_EQ(reading.describe(xml, Source::StreamedPipe, options), whole) << rule;
    }
  }
}

std::string items(int n) {
  std::string xml = "<root><items>\n";
  for (int i = 0; i < n; ++i) xml += "  <item id=\"" + std::to_string(i) + "\"><v>" + std::to_string(i) + "</v></item>\n";
  return xml + "</items><tail>t</tail></root>";
}

TEST(XmlStreamingTest, ReadsNothingBeforeItIsNeeded) {
  XmlReading reading;
  auto stream = makeRef<CountingStream>(items(20000));
  Ref<Reader> reader = builtInFormat<kXmlDataFormat>().reader(SourceProvider::apply(Ref<core::InputStream>(stream)), reading.ctx());
  reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
  reader->setOption(parser::UnknownLocation::ref(), "optimizeFor", std::string("memory"), reading.ctx());
  const model::ValueRef document = reader->read("payload", reading.ctx());
  EXPECT_LE(stream->taken(), 4096u);
  const model::ValueRef root = member(reading, document, "root");
  const model::ValueRef list = member(reading, root, "items");
  EXPECT_LE(stream->taken(), 4096u);
  auto it = membersOf(reading, list);
  for (int i = 0; i < 10; ++i) it->next();
  EXPECT_LE(stream->taken(), 8192u);
  EXPECT_EQ(reading.describeValue(member(reading, root, "tail")), R"("t")");
}

TEST(XmlStreamingTest, CollectionPathGivesAReadOnceObject) {
  const std::string xml = items(3);
  XmlReading reading;
  const std::vector<std::pair<std::string, OptionValue>> path = {{"collectionPath", std::string("root.items")}};
  // Walked twice: the items once.
  {
    const model::ValueRef root = member(reading, reading.read(xml, Source::Streaming, path), "root");
    const model::ValueRef list = member(reading, root, "items");
    EXPECT_NE(dynamic_cast<const StreamingXmlObjectValue*>(list.get()), nullptr);
    EXPECT_EQ(reading.describeValue(list),
              R"({item@(id="0"):{v:"0"},item@(id="1"):{v:"1"},item@(id="2"):{v:"2"}})");
    EXPECT_EQ(reading.describeValue(list), "{}");
    EXPECT_EQ(reading.describeValue(list->materialize(reading.ctx())), "{}");
    // Objects elsewhere keep what they read.
    EXPECT_EQ(reading.describeValue(root), R"({items:{},tail:"t"})");
    EXPECT_EQ(reading.describeValue(root), R"({items:{},tail:"t"})");
  }
  // The tail asked first: the collection is drained on the way, and then empty.
  {
    const model::ValueRef root = member(reading, reading.read(xml, Source::Streaming, path), "root");
    const model::ValueRef list = member(reading, root, "items");
    EXPECT_EQ(reading.describeValue(member(reading, root, "tail")), R"("t")");
    EXPECT_EQ(reading.describeValue(list), "{}");
  }
  // Without the option the same order still finds every item.
  {
    const model::ValueRef root = member(reading, reading.read(xml, Source::Streaming), "root");
    const model::ValueRef list = member(reading, root, "items");
    EXPECT_EQ(reading.describeValue(member(reading, root, "tail")), R"("t")");
    EXPECT_EQ(reading.describeValue(list), R"({item@(id="0"):{v:"0"},item@(id="1"):{v:"1"},item@(id="2"):{v:"2"}})");
  }
}

// Marked as read once (the engine's streaming analysis), the root element's content keeps none of
// the members handed out, unless a collection path says which element does.
TEST(XmlStreamingTest, ReadOnceInputKeepsNothingOfTheRoot) {
  XmlReading reading;
  const auto readOnce = [&](const std::string& xml, std::optional<std::string> path) {
    Ref<Reader> reader = builtInFormat<kXmlDataFormat>().reader(
        SourceProvider::apply(Ref<core::InputStream>(makeRef<CountingStream>(xml))), reading.ctx());
    reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
    if (path) reader->setOption(parser::UnknownLocation::ref(), "collectionPath", *path, reading.ctx());
    dynamic_cast<ConfigurableStreaming&>(reader->settings()).markReadOnce();
    return reader->read("payload", reading.ctx());
  };
  const std::string xml = items(400);  // longer than an element read whole
  {
    const model::ValueRef root = member(reading, readOnce(xml, std::nullopt), "root");
    EXPECT_NE(dynamic_cast<const StreamingXmlObjectValue*>(root.get()), nullptr);
    const model::ValueRef list = member(reading, root, "items");
    // Below the root, objects keep what they read.
    EXPECT_EQ(dynamic_cast<const StreamingXmlObjectValue*>(list.get()), nullptr);
    auto it = membersOf(reading, list);
    for (int i = 0; i < 400; ++i) it->next();
    EXPECT_FALSE(it->hasNext());
    const std::string again = reading.describeValue(list);
    EXPECT_EQ(again.rfind(R"({item@(id="0"):{v:"0"},item@(id="1"))", 0), 0u) << again.substr(0, 80);
    EXPECT_EQ(reading.describeValue(member(reading, root, "tail")), R"("t")");
    // The root's members were handed out once.
    EXPECT_EQ(reading.describeValue(root), "{}");
  }
  // A root that ends within what is read at once is a plain object, walked as often as asked.
  {
    const model::ValueRef root = member(reading, readOnce(items(2), std::nullopt), "root");
    EXPECT_EQ(reading.describeValue(root), reading.describeValue(root));
  }
  // A collection path takes the place of the root.
  {
    const model::ValueRef root = member(reading, readOnce(xml, std::string("root.items")), "root");
    EXPECT_EQ(dynamic_cast<const StreamingXmlObjectValue*>(root.get()), nullptr);
    EXPECT_NE(dynamic_cast<const StreamingXmlObjectValue*>(member(reading, root, "items").get()), nullptr);
  }
}

TEST(XmlStreamingTest, CollectionPathIsTheExactPathOfLocalNames) {
  const std::string xml = R"(<n:root xmlns:n="urn:n"><n:items><i>1</i></n:items></n:root>)";
  struct Case {
    const char* path;
    bool rootContent;
    bool items;
  };
  const Case cases[] = {{"root.items", false, true}, {"Root.items", false, false}, {" root.items", false, false},
                        {"items", false, false},     {"root", true, false},        {"  ", false, false}};
  XmlReading reading;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const model::ValueRef document = reading.read(xml, Source::Streaming, {{"collectionPath", std::string(c.path)}});
    auto top = membersOf(reading, document);
    const model::ValueRef root = unwrapped(reading, top->next().value());
    EXPECT_EQ(dynamic_cast<const StreamingXmlObjectValue*>(root.get()) != nullptr, c.rootContent);
    if (c.rootContent) continue;
    const model::ValueRef list = unwrapped(reading, membersOf(reading, root)->next().value());
    EXPECT_EQ(dynamic_cast<const StreamingXmlObjectValue*>(list.get()) != nullptr, c.items);
  }
  // An element at the path that holds only text is its text.
  EXPECT_EQ(reading.describe("<root><items>x</items></root>", Source::Streaming, {{"collectionPath", std::string("root.items")}}),
            R"({root:{items:"x"}})");
}

TEST(XmlStreamingTest, ValuesLeftUnreadAreReadBeforeTheNextKey) {
  XmlReading reading;
  const model::ValueRef document =
      reading.read("<r><a><x>1</x><y><z>2</z></y></a><b>3</b><c><d/></c><e>4</e></r>", Source::Streaming);
  auto members = membersOf(reading, membersOf(reading, document)->next().value());
  std::string keys;
  model::ValueRef c;
  while (members->hasNext()) {
    const model::KeyValuePair pair = members->next();
    keys += reading.describeKey(*pair.key());
    if (keys == "abc") c = pair.value();
  }
  EXPECT_EQ(keys, "abce");
  // Read after the iterator moved past it, an ordinary object still has its members.
  EXPECT_EQ(reading.describeValue(c), "{d:null}");
  // The read-once object hands out its own iterator, which fails past its end.
  const model::ValueRef list = member(reading, reading.read("<r><a/></r>", Source::Streaming, {{"collectionPath", std::string("r")}}), "r");
  auto once = membersOf(reading, list);
  once->next();
  EXPECT_EQ(failureOf([&] { once->next(); }), "No more Xml Key Value Pairs.");
}

TEST(XmlStreamingTest, ObjectsAreAtTheParsersPlaceWhenAsked) {
  XmlReading reading;
  // The root is longer than what is read at once: it is read on use.
  const std::string xml = "<r>\n<a>\n<b>1</b>\n</a>\n<c>" + std::string(20000, '2') + "</c>\n</r>";
  const model::ValueRef document = reading.read(xml, Source::Streaming);
  const model::ValueRef root = unwrapped(reading, membersOf(reading, document)->next().value());
  const std::string before = root->location()->locationString();
  EXPECT_EQ(before.rfind("[row,col]: [", 0), 0u) << before;
  reading.describeValue(root);
  const std::string after = root->location()->locationString();
  EXPECT_NE(after, before);
  // An element read at once is at the parser's place too.
  const model::ValueRef a = member(reading, root, "a");
  EXPECT_EQ(a->location()->locationString(), after);
}

// Constructs of every length across the reads of 4 KB: texts with references, CR LF and
// multi-byte characters, attributes with blanks to normalise, comments, CDATA, namespaces.
std::string crossing(int n, int faultAt = -1) {
  std::string xml = "<?xml version='1.0' encoding='UTF-8'?>\n<!-- head -->\n<r xmlns:p='urn:p' xmlns='urn:d'>\n";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    xml += "<e p:a='" + std::string(static_cast<std::size_t>(i * 7 % 500), 'x') + "&amp;" + k + "' b=\"1\t2\r\n3\">";
    xml += std::string(static_cast<std::size_t>(i * 13 % 900), 'y') + "&#x1F600;\xC3\xA9\r\n&lt;" + k;
    if (i % 3 == 0) xml += "<!-- " + std::string(static_cast<std::size_t>(i % 40), 'z') + " --><?pi " + k + "?>";
    if (i % 4 == 0) xml += "<![CDATA[" + std::string(static_cast<std::size_t>(i % 70), ']') + "c\r\n]]>";
    xml += i % 5 == 0 ? "<p:f/>" : "<g h='" + k + "'>" + k + "</g>";
    xml += i == faultAt ? "</q>\n" : "</e>\n";
  }
  return xml + "</r>\n<!-- tail -->\n";
}

TEST(XmlStreamingTest, ScansAcrossReadsAsTheParserReads) {
  const std::vector<std::pair<std::string, OptionValue>> small = {{"optimizeFor", std::string("memory")}};
  for (const bool mixed : {true, false}) {
    XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
    const std::string xml = crossing(400);
    const std::string whole = reading.describe(xml, Source::Bytes);
    EXPECT_EQ(reading.describe(xml, Source::Streaming, small), whole);
    EXPECT_EQ(reading.describe(xml, Source::StreamedPipe), whole);
  }
}

TEST(XmlStreamingTest, AFaultFarInIsTheParsersAtItsLine) {
  XmlReading reading;
  const std::string xml = crossing(300, 250);
  const std::size_t at = xml.rfind("<e ", xml.find("</q>"));
  const std::string line = std::to_string(1 + std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  const std::string whole = failureOf([&] { reading.describe(xml, Source::Bytes); });
  EXPECT_NE(whole.find("Opening and ending tag mismatch: e line " + line + " and q, "), std::string::npos) << whole;
  // Lines counted over the bytes dropped from reads of 4 KB and of 64 KB.
  for (const Source source : {Source::Streaming, Source::StreamedPipe}) {
    for (const char* optimizeFor : {"memory", "speed"}) {
      std::string place;
      try {
        reading.describe(xml, source, {{"optimizeFor", std::string(optimizeFor)}});
      } catch (const XmlParsingException& e) {
        EXPECT_EQ(e.message(), whole.substr(0, whole.find(',')));
        place = e.location()->locationString();
      }
      EXPECT_NE(whole.find(place), std::string::npos) << place << " " << optimizeFor;
    }
  }
  // After the root: the parser's message for what follows it.
  const std::string extra = crossing(200) + "<again/>";
  const std::string expected = failureOf([&] { reading.describe(extra, Source::Bytes); });
  EXPECT_EQ(failureOf([&] { reading.describe(extra, Source::Streaming); }), expected.substr(0, expected.find(',')));
}

TEST(XmlStreamingTest, LeavesAtThePlacesOfTheLastElementsLeavesAreTheInMemoryReadersOnes) {
  // Elements of the same leaves one after another: a leaf is compared whole with the one read at
  // its place in the element before. The texts vary through the bytes that end a plain text (and
  // tab and line feed, which do not), about sixteen-byte steps; the tags through look-alikes of
  // the one before at the same place, in another default namespace now and then.
  const std::vector<std::string> texts = {"v",   "0123456789abcdef", "0123456789abcdefg", "a\tb",    "a\nb",
                                          "a\r\nb", "x &amp; y",       "x]y",               "\xC3\xA9t\xC3\xA9", " ",
                                          "",    "0123456789abcde\t", std::string(40, 'w') + "]x"};
  const std::vector<std::pair<std::string, std::string>> tags = {
      {"<a>", "</a>"},   {"<a>", "</a>"}, {"<ab>", "</ab>"},          {"<b>", "</b>"},   {"<abcdefgh>", "</abcdefgh>"},
      {"<a>", "</a>"},   {"<a >", "</a>"}, {"<a>", "</a >"},          {"<p:a>", "</p:a>"}, {"<abcdefgi>", "</abcdefgi>"},
      {"<a/>", ""},      {"<a>", "</a>"}};
  std::string xml = "<r xmlns:p='urn:p'>\n";
  for (std::size_t i = 0; i < 60; ++i) {
    const auto& [open, close] = tags[i % 5 == 0 ? (i / 5) % tags.size() : 0];
    const std::string& text = texts[i % texts.size()];
    std::string e = "<e>" + open + (close.empty() ? "" : text + close) + "<n>" + texts[i * 5 % texts.size()] + "</n><c>1</c></e>";
    xml += i % 7 == 3 ? "<f xmlns='urn:d'>" + e + "</f>\n" : e + "\n";
  }
  expectStreamedAsInMemoryUnderEveryNullRule(xml + "</r>");
  // A control byte after the leaves of the elements before, and an end tag of another name: the
  // parser's faults at their places.
  for (const std::string& tail : {std::string("<e><a>1</a><n>2</b><c>1</c></e>"), std::string("<e><a>1\x01</a><n>2</n></e>"),
                                  std::string("<e><a>1</a><n>2</n><c>1</d></e>")}) {
    XmlReading reading;
    const std::string bad = xml + tail + "\n</r>";
    const std::string whole = failureOf([&] { reading.describe(bad, Source::Bytes); });
    for (const Source source : {Source::Streaming, Source::StreamedPipe}) {
      std::string place = "none";
      try {
        reading.describe(bad, source);
      } catch (const XmlParsingException& e) {
        EXPECT_EQ(e.message(), whole.substr(0, whole.find(','))) << tail;
        place = e.location()->locationString();
      }
      EXPECT_NE(whole.find(place), std::string::npos) << place << " " << tail;
    }
  }
}

TEST(XmlStreamingTest, AnEndTagOfAnotherNameAfterElementsReadAtOnceIsTheParsers) {
  // Names of up to 8 bytes are compared as one word, longer ones byte by byte; the fault comes
  // after a run of siblings read at once, in one that is tried the same way.
  const std::vector<std::pair<std::string, std::string>> tags = {
      {"name", "namf"}, {"name", "nam"},        {"name", "names"},         {"abcdefgh", "abcdefgi"},
      {"a", "b"},       {"abcdefgh", "abcdefg"}, {"abcdefghi", "abcdefghj"}, {"p:a", "p:b"}};
  for (const auto& [open, close] : tags) {
    std::string xml = "<r xmlns:p='urn:p'>\n";
    for (int i = 0; i < 40; ++i) xml += "<e k='" + std::to_string(i) + "'><" + open + ">v</" + open + "><n>1</n></e>\n";
    XmlReading reading;
    const std::string fine = xml + "</r>";
    EXPECT_EQ(reading.describe(fine, Source::Streaming), reading.describe(fine, Source::Bytes)) << open;
    xml += "<e><n>2</n><" + open + ">v</" + close + "></e>\n</r>";
    const std::string whole = failureOf([&] { reading.describe(xml, Source::Bytes); });
    EXPECT_NE(whole.find("Opening and ending tag mismatch"), std::string::npos) << whole;
    for (const Source source : {Source::Streaming, Source::StreamedPipe}) {
      std::string place = "none";
      try {
        reading.describe(xml, source);
      } catch (const XmlParsingException& e) {
        EXPECT_EQ(e.message(), whole.substr(0, whole.find(','))) << open << " " << close;
        place = e.location()->locationString();
      }
      EXPECT_NE(whole.find(place), std::string::npos) << place << " " << open << " " << close;
    }
  }
}

// Elements of every size about the few kilobytes that are read at once, nested in ones that are
// read on use, with look-alikes of tags in comments, instructions, CDATA and attribute values.
std::string sized(int n) {
  std::string xml = "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    const std::size_t fill = static_cast<std::size_t>(i * 997 % 12000);
    xml += "<e a='>" + k + "/>' b=\"&lt;/x>\"" + (i % 7 == 0 ? " xsi:nil='true'" : "") + ">" + (i % 2 ? "lead" : "");
    xml += "<t>" + std::string(fill, 'y') + "</t>";
    if (i % 3 == 0) xml += "<!-- </e> --><?pi </e>?><![CDATA[</e>]]>";
    xml += "<n><m>" + k + "</m>mid<m/><o><p>" + std::string(fill / 2, 'z') + "</p></o></n>";
    if (i % 4 == 0) xml += "<one>x<![CDATA[y]]>z</one><blank> </blank>";
    xml += (i % 5 == 0 ? "tail" : "") + std::string("</e>\n");
  }
  return xml + "</r>";
}

TEST(XmlStreamingTest, ElementsReadAtOnceOrOnUseGiveTheSameValues) {
  const std::string xml = sized(60);
  for (const bool mixed : {true, false}) {
    XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
    const std::string whole = reading.describe(xml, Source::Bytes);
    EXPECT_EQ(reading.describe(xml, Source::Streaming), whole);
    EXPECT_EQ(reading.describe(xml, Source::Streaming, {{"optimizeFor", std::string("memory")}}), whole);
    EXPECT_EQ(reading.describe(xml, Source::StreamedPipe), whole);
    // Inside the collection every element may be read at once; the collection itself is not.
    EXPECT_EQ(reading.describe(xml, Source::Streaming, {{"collectionPath", std::string("r")}}), whole);
  }
  // Taken back: a construct the scanner leaves to the parser (an attribute longer in bytes than
  // the limit of characters) deep in an element that would be read at once, namespaces declared
  // on the elements around and on a sibling before it; the parser goes on from the open tags.
  const std::string relayed = "<r xmlns:p='urn:p'><e p:k='1'>t<f xmlns:q='urn:q'><q:g>1</q:g></f>u<h>"
                              "<i a='\xC3\xA9\xC3\xA9\xC3\xA9'>2</i></h><j>3</j></e><k>4</k></r>";
  XmlReading reading;
  const std::vector<std::pair<std::string, OptionValue>> limit = {{"maxAttributeSize", 4}};
  const std::string whole = reading.describe(relayed, Source::Bytes, limit);
  EXPECT_NE(whole.find("k:\"4\""), std::string::npos) << whole;
  EXPECT_EQ(reading.describe(relayed, Source::Streaming, limit), whole);
  EXPECT_EQ(reading.describe(relayed, Source::StreamedPipe, limit), whole);
}

TEST(XmlStreamingTest, LeavesOfElementsReadAtOnceAreTheInMemoryReadersOnes) {
  // The children of elements read at once: a plain text with its end tag right after it is taken
  // in one step (its start tag too when its name is short and plain), everything else as events;
  // both give what the in-memory reader gives, the keys in the default namespace where they stand.
  const std::vector<std::string> leaves = {
      "<a>v</a>",          "<a>x &amp; y</a>",       "<a>x\r\ny</a>",     "<a>\xC3\xA9t\xC3\xA9</a>",
      "<a>x]y</a>",        "<a>v</a >",              "<a></a>",           "<a> </a>",
      "<abcdefgh>v</abcdefgh>", "<abcdefghi>v</abcdefghi>", "<p:a>v</p:a>", "<a xsi:nil='true'>v</a>",
      "<a>v<!-- c --></a>", "<a>v<![CDATA[w]]></a>", "<a>v<b>w</b></a>",  "<a b='1'>v</a>",
      "<a.b-1>v</a.b-1>",  "<ab>v</ab>",             "<_>v</_>",          "<\xC3\xA9>v</\xC3\xA9>",
      "<f xmlns='urn:d'><a>v</a><ab>w</ab><g xmlns=''><a>x</a></g><a>y</a></f>"};
  std::string xml = "<r xmlns:p='urn:p' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>\n";
  for (int i = 0; i < 30; ++i) {
    xml += "<e>";
    for (std::size_t j = 0; j < leaves.size(); ++j) xml += leaves[(j + static_cast<std::size_t>(i)) % leaves.size()];
    xml += "</e>\n";
  }
  xml += "</r>";
  expectStreamedAsInMemoryUnderEveryNullRule(xml);
}

TEST(XmlStreamingTest, TagsThatRepeatTheLastOneUpToItsAttributeValueAreTheInMemoryReadersOnes) {
  // A tag of one plain attribute is followed by look-alikes that start with its bytes: plain
  // values, and ones that need the whole tag read (a reference, blanks, the other quote, a wide
  // character, another attribute, an empty-element tag, a blank before ">"), under namespaces
  // bound differently where they stand.
  const std::vector<std::string> tails = {"7\">",    "\">",         "a&amp;b\">", "a\tb\">",  "a'b\">",
                                          "\xC3\xA9\">", "1\" b='2'>", "1\"/>",      "12345\">", "1\" >"};
  std::string xml = "<r xmlns:p='urn:p' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>\n";
  for (int i = 0; i < 40; ++i) {
    const std::string& tail = tails[static_cast<std::size_t>(i) % tails.size()];
    const bool empty = tail.find("/>") != std::string::npos;
    const std::string body = empty ? "" : "<v>" + std::to_string(i) + "</v></e>";
    if (i % 9 == 4) {
      xml += "<f xmlns='urn:d'><e k=\"" + tail + body + "</f>\n";
    } else {
      xml += "<e k=\"" + tail + body + "\n";
    }
  }
  // Tags of one attribute of other names between them: another element, a prefixed attribute,
  // xsi:type and xsi:nil (read as such).
  const std::vector<std::string> others = {"<d k='1'><v>1</v></d>", "<e p:k='1'><v>1</v></e>", "<e xsi:type='p:t'><v>1</v></e>",
                                           "<e xsi:nil='true'><v>1</v></e>", "<e xsi:nil='true'/>", "<e k='2'><v>2</v></e>"};
  for (int i = 0; i < 24; ++i) xml += others[static_cast<std::size_t>(i * 5) % others.size()] + "\n";
  xml += "</r>";
  XmlReading reading;
  const std::string whole = reading.describe(xml, Source::Bytes);
  EXPECT_EQ(reading.describe(xml, Source::Streaming), whole);
  EXPECT_EQ(reading.describe(xml, Source::StreamedPipe), whole);
  // Faults: a value over the limit; the same attribute twice after a tag that had it once. Each
  // is the parser's, at its place.
  const std::string twice = "<r>\n<e k=\"1\"><v>1</v></e>\n<e k=\"2\" k=\"3\"><v>2</v></e>\n</r>";
  const std::string longer = "<r>\n<e k=\"1\"><v>1</v></e>\n<e k=\"12345\"><v>2</v></e>\n</r>";
  const std::vector<std::pair<std::string, OptionValue>> limit = {{"maxAttributeSize", 4}};
  for (const auto& fault : {std::pair{longer, limit}, std::pair{twice, std::vector<std::pair<std::string, OptionValue>>{}}}) {
    const std::string& input = fault.first;
    const std::vector<std::pair<std::string, OptionValue>>& options = fault.second;
    const std::string expected = failureOf([&] { reading.describe(input, Source::Bytes, options); });
    EXPECT_NE(expected.find(options.empty() ? "Attribute k redefined" : "longer than the limit"), std::string::npos) << expected;
    for (const Source source : {Source::Streaming, Source::StreamedPipe}) {
      std::string place = "none";
      try {
        reading.describe(input, source, options);
      } catch (const XmlParsingException& e) {
        EXPECT_EQ(e.message(), expected.substr(0, expected.find(',')));
        place = e.location()->locationString();
      }
      EXPECT_NE(expected.find(place), std::string::npos) << place;
    }
  }
}

TEST(XmlStreamingTest, ATagThatRepeatsTheLastOneRightAfterAnEndTagIsReadFromItsOwnPlace) {
  // An element tried whole meets a tag of one plain attribute, then is given up (a reference near
  // the bytes' end, a long reference the parser takes, a fault); read on use, the tag repeats
  // itself right after an end tag. Its end tag (a name past 8 bytes compared byte by byte), the
  // parser's view of it in a relay and the line a fault names are the tag's own.
  const std::string longReference = "&#" + std::string(70, '0') + "65;";
  const std::vector<std::string> documents = {
      "<catalog><id></id><description lang=\"en\">x</description>Tom &amp; Jerry</catalog>",
      "<r><b></b><ccccccccc k=\"\"></ccccccccc>&#65;</r>",
      "<r><b>t</b><ccccccccc k=\"1\">x</ccccccccc><ccccccccc k=\"2\">&#65;</ccccccccc></r>",
      "<r><b></b><cccccccc k=\"1\"><x>" + longReference + "</x></cccccccc></r>",
      "<r>\n<b></b><cccccccc k=\"1\">\n<x>1</x>\n</q>\n</r>",
      "<r>\n<b></b><ccccccccc k=\"1\">\n<x>" + longReference + "</x>\n</q>\n</r>"};
  for (const std::string& xml : documents) {
    XmlReading reading;
    std::string whole;
    const std::string failure = failureOf([&] { whole = reading.describe(xml, Source::Bytes); });
    for (const Source source : {Source::Streaming, Source::StreamedPipe}) {
      std::string streamed;
      std::string place = "none";
      try {
        streamed = reading.describe(xml, source);
      } catch (const XmlParsingException& e) {
        streamed = e.message();
        place = e.location()->locationString();
      }
      if (failure.empty()) {
        EXPECT_EQ(streamed, whole) << xml;
      } else {
        EXPECT_EQ(streamed, failure.substr(0, failure.find(','))) << xml;
        EXPECT_NE(failure.find(place), std::string::npos) << place << " " << xml;
      }
    }
  }
}

TEST(XmlStreamingTest, KeysOfOneAttributeMakeTheirAttributesOnceWhoeverAsksFirst) {
  // A key of one attribute makes its attributes when first asked. Asked from four threads at
  // once, each key hands every thread the one value it made, and that value (plain, wide,
  // empty and referenced texts) is the in-memory reader's; keys compare by their attributes.
  const std::vector<std::string> values = {"7", "\xC3\xA9t\xC3\xA9", "", "a&amp;b", "x y"};
  std::string xml = "<r>";
  for (int i = 0; i < 200; ++i) xml += "<e k=\"" + values[static_cast<std::size_t>(i) % values.size()] + "\"><v>1</v></e>";
  xml += "</r>";
  XmlReading reading;
  std::vector<model::ValueRef> keys;
  for (auto it = membersOf(reading, unwrapped(reading, membersOf(reading, reading.read(xml, Source::Streaming))->next().value()));
       it->hasNext();) {
    keys.push_back(it->next().key());
  }
  ASSERT_EQ(keys.size(), 200u);
  std::vector<std::vector<const model::Value*>> seen(4, std::vector<const model::Value*>(keys.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&keys, &seen, t] {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t k = t % 2 ? keys.size() - 1 - i : i;
        seen[t][k] = model::asModelKey(*keys[k])->attributes().get();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
  std::string streamed;
  for (const model::ValueRef& key : keys) streamed += reading.describeKey(*key) + ";";
  std::string whole;
  for (auto it = membersOf(reading, unwrapped(reading, membersOf(reading, reading.read(xml, Source::Bytes))->next().value()));
       it->hasNext();) {
    whole += reading.describeKey(*it->next().key()) + ";";
  }
  EXPECT_EQ(streamed, whole);
  EXPECT_NE(whole.find("e@(k=\"a&b\");e@(k=\"x y\")"), std::string::npos) << whole;
  EXPECT_TRUE(keys[0]->equals(*keys[5], reading.ctx()));
  EXPECT_FALSE(keys[0]->equals(*keys[1], reading.ctx()));
}

TEST(XmlStreamingTest, BlankTextBetweenTagsIsTheInMemoryReadersUnderEveryRule) {
  // Blank runs before start and end tags, before a comment, an instruction and CDATA, and beside text.
  // The root is long enough to be read on use, as are the elements of a second level.
  const std::string runs = "\n  <e>1</e>\n\t<e>2</e> <!-- c -->x<e>3</e> <?pi x?>\n<e>4</e>  <![CDATA[ ]]>  <e>5</e>"
                           "\n x \n<e><f>6</f>\n</e>\n<!-- d --> <e>7</e>\n";
  std::string xml = "<r>";
  for (int i = 0; i < 150; ++i) xml += runs;
  xml += "<g>";
  for (int i = 0; i < 150; ++i) xml += runs;
  xml += "</g>" + runs + "</r>";
  expectStreamedAsInMemoryUnderEveryNullRule(xml);
}

TEST(XmlStreamingTest, SiblingsAfterOneReadWholeAreTheInMemoryReadersOnesWhateverTheirContent) {
  // After a sibling read whole the next is read whole from its own tag: elements of text alone,
  // empty, nil (with text, children or nothing), with text before, between and after children.
  const std::vector<std::string> elements = {
      "<e><a>1</a><b>2</b></e>", "<e>x</e>",      "<e></e>",          "<e/>",  "<e> </e>", "<e xsi:nil='true'>x</e>",
      "<e xsi:nil='true'/>",     "<e xsi:nil='true'><a>1</a></e>",   "<e>lead<a>1</a>mid<b>2</b>tail</e>",
      "<e>x<!-- c -->y</e>",     "<e><![CDATA[c]]></e>",            "<e k='1'>x&amp;y</e>", "<e><a><b>deep</b></a></e>"};
  std::string xml = "<r xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>\n";
  for (int i = 0; i < 700; ++i) xml += elements[static_cast<std::size_t>(i * 7) % elements.size()] + "\n";
  xml += "</r>";
  expectStreamedAsInMemoryUnderEveryNullRule(xml);
}

TEST(XmlStreamingTest, ShortTextsMetAgainShareAValueAndKeepTheirOwnText) {
  // More distinct short texts than there are places to remember them, each met again, beside
  // texts one byte past the shared length: the values are those of the in-memory read.
  std::string xml = "<r>";
  for (int i = 0; i < 3000; ++i) {
    xml += "<e k='" + std::to_string(i % 500) + "'><a>" + std::to_string(i % 700) + "</a><b>" + std::to_string(i) +
           "ab</b><c>" + std::to_string(100000000 + i % 3) + "</c></e>";
  }
  xml += "</r>";
  for (const bool mixed : {true, false}) {
    XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
    const std::string whole = reading.describe(xml, Source::Bytes);
    EXPECT_EQ(reading.describe(xml, Source::Streaming), whole);
    EXPECT_EQ(reading.describe(xml, Source::Streaming, {{"collectionPath", std::string("r.e")}}), whole);
  }
  XmlReading reading;
  const model::ValueRef r = member(reading, reading.read("<r><x>yes</x><y>no</y><z>yes</z></r>", Source::Streaming), "r");
  const model::ValueRef x = member(reading, r, "x");
  const model::ValueRef y = member(reading, r, "y");
  const model::ValueRef z = member(reading, r, "z");
  EXPECT_EQ(x.get(), z.get());
  EXPECT_NE(x.get(), y.get());
  // A text that repeats keeps its value among many texts met once each.
  std::string flags = "<r>";
  for (int i = 0; i < 2000; ++i) flags += "<e><n>" + std::to_string(1000000 + i) + "</n><f>true</f></e>";
  flags += "</r>";
  const model::ValueRef list = member(reading, reading.read(flags, Source::Streaming), "r");
  std::set<const model::Value*> trues;
  for (auto it = membersOf(reading, list); it->hasNext();) trues.insert(member(reading, it->next().value(), "f").get());
  EXPECT_EQ(trues.size(), 1u);
  // A leaf name whose short texts meet no shared one for a long run (ids) is read without the look
  // for a while, and looks again now and then: once its texts repeat they share a value again.
  std::string turning = "<r>";
  for (int i = 0; i < 1500; ++i) turning += "<e><n>" + std::to_string(1000000 + i) + "</n><f>true</f></e>";
  for (int i = 0; i < 1500; ++i) turning += "<e><n>7</n><f>" + std::to_string(i % 2) + "</f></e>";
  turning += "</r>";
  for (const bool mixed : {true, false}) {
    XmlReading grouped({}, mixed ? nullptr : XmlReading::groupedLevel());
    EXPECT_EQ(grouped.describe(turning, Source::Streaming), grouped.describe(turning, Source::Bytes));
  }
  const model::ValueRef turned = member(reading, reading.read(turning, Source::Streaming), "r");
  std::set<const model::Value*> sevens;
  int at = 0;
  for (auto it = membersOf(reading, turned); it->hasNext(); ++at) {
    const model::ValueRef n = member(reading, it->next().value(), "n");
    if (at >= 2500) sevens.insert(n.get());
  }
  EXPECT_EQ(sevens.size(), 1u);
}

}  // namespace
}  // namespace corvane::module::xmltest
