// The XML-to-value mapping, the same whichever reader reads the document (bytes and text in
// memory, a file, the host's pipe, streamed), in mixed-content and in grouped mode; the options,
// the encodings, the failures and the safety limits.
#include "module/core/xml/XmlTestSupport.h"

#include "module/core/xml/exception/XmlExceptions.h"
#include "module/reader/NestingLimit.h"
#include "support/LargeStack.h"
#include "lib/host/ThreadStackOverhead.h"

namespace corvane::module::xmltest {
namespace {

// One document with its value as the tests describe it: `@(...)` holds attributes, braces after a
// name hold its namespace, `c"..."` is text that came from CDATA, and `q(prefix,uri)` marks a
// qualified name. `a@()` is an element whose only attribute, the nil mark, was taken out, which
// differs from `a` without attributes.
struct MappingCase {
  const char* name;
  const char* xml;
  const char* nullValueOn;  // null: the default ("blank")
  // With mixed content each run of text is a `__text` member at its own place among the children.
  const char* mixed;
  // When grouped, the runs are joined into a single `__text` after the children: `t1<b/>t2` gives
  // b, then "t1t2".
  const char* grouped;      // null: as mixed
};

// Under "blank" an element with only white space is null, under "empty" only one without any text,
// and under "none" it is an empty string. Nil takes "true" in any letter case but not "1", and
// does not remove child elements. An xsi:type becomes a qualified name only when its prefix is
// bound. When grouped, blank text between children is dropped even under "none".
const MappingCase kMappingCases[] = {
    {"text root", "<a>1</a>", nullptr, R"~({a:"1"})~", nullptr},
    {"empty element", "<r><a/><b></b></r>", nullptr, "{r:{a:null,b:null}}", nullptr},
    {"empty element under empty", "<r><a/></r>", "empty", "{r:{a:null}}", nullptr},
    {"empty element under none", "<r><a/><b></b></r>", "none", R"~({r:{a:"",b:""}})~", nullptr},
    {"spaces under blank", "<a>  </a>", nullptr, "{a:null}", nullptr},
    {"spaces under empty", "<a>  </a>", "empty", R"~({a:"  "})~", nullptr},
    {"spaces under none", "<a>  </a>", "none", R"~({a:"  "})~", nullptr},
    {"repeated names keep order", "<r><b>1</b><c>2</c><b>3</b></r>", nullptr, R"~({r:{b:"1",c:"2",b:"3"}})~", nullptr},
    {"mixed content", "<a>t1<b/>t2</a>", nullptr, R"~({a:{__text:"t1",b:null,__text:"t2"}})~",
     R"~({a:{b:null,__text:"t1t2"}})~"},
    {"text around children", "<a>x<b>1</b>y<c>2</c>z</a>", nullptr,
     R"~({a:{__text:"x",b:"1",__text:"y",c:"2",__text:"z"}})~", R"~({a:{b:"1",c:"2",__text:"xyz"}})~"},
    {"indentation under blank", "<a>\n  <b>1</b>\n</a>", nullptr, R"~({a:{b:"1"}})~", nullptr},
    {"indentation under none", "<a>\n <b>1</b>\n</a>", "none", R"~({a:{__text:"\u000a ",b:"1",__text:"\u000a"}})~",
     R"~({a:{b:"1"}})~"},
    {"grouped text keeps its blanks", "<a> x <b/></a>", nullptr, R"~({a:{__text:" x ",b:null}})~",
     R"~({a:{b:null,__text:" x "}})~"},
    {"comment inside text", "<a>x<!-- c -->y</a>", nullptr, R"~({a:"xy"})~", nullptr},
    {"processing instruction inside text", "<r><a>x<?pi data?>y</a></r>", nullptr, R"~({r:{a:"xy"}})~", nullptr},
    {"cdata", "<a><![CDATA[x < y]]></a>", nullptr, R"~({a:c"x < y"})~", nullptr},
    {"cdata and text join", "<a>  <![CDATA[x]]>  </a>", nullptr, R"~({a:c"x"})~", R"~({a:c"  x  "})~"},
    {"cdata and text under none", "<a>  <![CDATA[x]]>  </a>", "none", R"~({a:c"  x  "})~", nullptr},
    {"blank cdata under blank", "<a><![CDATA[  ]]></a>", nullptr, "{a:null}", nullptr},
    {"empty cdata under none", "<a><![CDATA[]]></a>", "none", R"~({a:c""})~", nullptr},
    {"cdata between children", "<a><b/><![CDATA[ ]]><c/></a>", nullptr, R"~({a:{b:null,__text:null,c:null}})~",
     R"~({a:{b:null,c:null}})~"},
    {"entities and references", "<a>&lt;&amp;&gt;&quot;&apos;&#65;&#x1F600;</a>", nullptr,
     R"~({a:"<&>\u0022'A\ud83d\ude00"})~", nullptr},
    {"nil with text", R"~(<r xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><a xsi:nil="TRUE">x</a></r>)~",
     nullptr, "{r:{a@():null}}", nullptr},
    {"nil one is not nil", R"~(<r xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><a xsi:nil="1">x</a></r>)~",
     nullptr, R"~({r:{a@():"x"}})~", nullptr},
    {"nil with children keeps them",
     R"~(<r xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><a xsi:nil="true"><b>1</b></a><c>2</c></r>)~", nullptr,
     R"~({r:{a@():{b:"1"},c:"2"}})~", nullptr},
    {"nil in another namespace", R"~(<r xmlns:x="urn:x"><a x:nil="true">1</a></r>)~", nullptr,
     R"~({r:{a@(x:nil{urn:x}="true"):"1"}})~", nullptr},
    {"namespaces", R"~(<p:r xmlns:p="urn:p" xmlns="urn:d"><a>1</a><p:b>2</p:b></p:r>)~", nullptr,
     R"~({p:r{urn:p}:{a{urn:d}:"1",p:b{urn:p}:"2"}})~", nullptr},
    {"attributes in order", R"~(<a z="1" p:y="2" xmlns:p="urn:p" x="&amp;">t</a>)~", nullptr,
     R"~({a@(z="1",p:y{urn:p}="2",x="&"):"t"})~", nullptr},
    {"xsi type with a bound prefix",
     R"~(<a xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xs="urn:xs" xsi:type="xs:string">1</a>)~",
     nullptr, R"~({a@(xsi:type{http://www.w3.org/2001/XMLSchema-instance}=q(xs,urn:xs)"xs:string"):"1"})~", nullptr},
    {"xsi type unbound, without a prefix, with a leading colon",
     R"~(<r xmlns:i="http://www.w3.org/2001/XMLSchema-instance"><a i:type="u:t"/><b i:type="t"/><c i:type=":t"/></r>)~",
     nullptr,
     R"~({r:{a@(i:type{http://www.w3.org/2001/XMLSchema-instance}="u:t"):null,)~"
     R"~(b@(i:type{http://www.w3.org/2001/XMLSchema-instance}="t"):null,)~"
     R"~(c@(i:type{http://www.w3.org/2001/XMLSchema-instance}=":t"):null}})~",
     nullptr},
    {"type in another namespace", R"~(<a xmlns:p="urn:p" xmlns:xs="urn:xs" p:type="xs:t"/>)~", nullptr,
     R"~({a@(p:type{urn:p}="xs:t"):null})~", nullptr},
    {"only namespace declarations", R"~(<a xmlns:p="urn:p">1</a>)~", nullptr, R"~({a:"1"})~", nullptr},
    {"after the root", "<a>1</a>\n<!-- c --><?pi x?>\n", nullptr, R"~({a:"1"})~", nullptr},
};

// The parameter is the source, so each way of feeding a reader runs the whole table as a test of
// its own.
class XmlMappingTest : public ::testing::TestWithParam<Source> {};

TEST_P(XmlMappingTest, MapsEveryCaseAlikeInBothModes) {
  for (const bool mixed : {true, false}) {
    // The language level decides the mode: without one the reading maps mixed content, with the
    // grouped level it joins the texts.
    XmlReading reading({}, mixed ? nullptr : XmlReading::groupedLevel());
    for (const MappingCase& c : kMappingCases) {
      SCOPED_TRACE(std::string(c.name) + (mixed ? " (mixed)" : " (grouped)"));
      std::vector<std::pair<std::string, OptionValue>> options;
      // A null leaves the option unset, so those rows test the reader's default and not an
      // explicit "blank".
      if (c.nullValueOn) options.emplace_back("nullValueOn", std::string(c.nullValueOn));
      const char* expected = mixed || !c.grouped ? c.mixed : c.grouped;
      EXPECT_EQ(reading.describe(c.xml, GetParam(), options), expected);
    }
  }
}

// Test names in GoogleTest may hold only letters, digits and underscores. The space in "streamed
// pipe" would be refused, so that name is spelled out, and the others just get a capital first
// letter.
INSTANTIATE_TEST_SUITE_P(Sources, XmlMappingTest, ::testing::ValuesIn(kAllSources),
                         [](const auto& info) { return std::string(nameOf(info.param)) == "streamed pipe" ? "StreamedPipe" : [&] {
                           std::string n = nameOf(info.param);
                           n[0] = static_cast<char>(std::toupper(n[0]));
                           return n;
                         }(); });

}  // namespace
}  // namespace corvane::module::xmltest

namespace corvane::module::xmltest {
namespace {

// Turns DTD processing on with a bound on entity expansions. The default of 1 is enough for a
// document that uses one entity once; -1 sets no count. Callers may append more options to the
// list.
std::vector<std::pair<std::string, OptionValue>> dtdOn(std::int32_t maxEntityCount = 1) {
  return {{"supportDtd", true}, {"maxEntityCount", maxEntityCount}};
}

TEST(XmlReaderTest, FailuresNameTheProblemWithTheirPlace) {
  struct Case {
    const char* xml;
    const char* message;
  };
  // A lone byte-order mark counts as empty input, while two spaces do not: there the root element
  // is missing. The attributes p:x and q:x have different names but the same namespace 'u', so
  // duplicates have to be judged by namespace as well as by the name as written.
  const Case cases[] = {
      {"", "Unable to parse empty input"},
      {"\xEF\xBB\xBF", "Unable to parse empty input"},
      {"  ", "Unexpected end of input, expecting the root element"},
      {"<a><b></a>", "Opening and ending tag mismatch: b line 1 and a"},
      {"<a/><b/>", "Extra content at the end of the document"},
      {"<a><b>", "Unexpected end of input: element `b` is not closed"},
      {"<p:a/>", "Namespace prefix p on a is not defined"},
      {"<a x='1' x='2'/>", "Attribute x redefined"},
      // Past a handful of names the scanners check them through a set.
      {"<a a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a10='' a5='x'/>", "Attribute a5 redefined"},
      {"<a xmlns:p='u' xmlns:q='u' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' p:x='1' q:x='2'/>",
       "Namespaced Attribute x in 'u' redefined"},
      {"<a xmlns:p1='1' xmlns:p2='2' xmlns:p3='3' xmlns:p4='4' xmlns:p5='5' xmlns:p6='6' xmlns:p7='7' xmlns:p8='8' "
       "xmlns:p9='9' xmlns:p3='x'/>",
       "Attribute xmlns:p3 redefined"},
      {"<a>&undeclared;</a>", "Entity 'undeclared' not defined"},
      {"<a>\xFF</a>", "Input is not proper UTF-8"},
  };
  for (const Source source : kAllSources) {
    for (const Case& c : cases) {
      // A text in memory holds characters: a malformed byte became U+FFFD when it was decoded.
      if (source == Source::Text && std::string_view(c.xml).find('\xFF') != std::string_view::npos) continue;
      SCOPED_TRACE(std::string(nameOf(source)) + ": " + c.xml);
      XmlReading reading;
      // Describing the value walks all of it. This matters for the streamed sources, which may
      // return a document before they have reached its fault.
      const std::string failure = failureOf([&] { reading.describe(c.xml, source); });
      EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
    }
  }
  // Read whole, the failure names the input and the place.
  XmlReading reading;
  // Nothing was read, so the place is the very start.
  EXPECT_EQ(failureOf([&] { reading.describe("", Source::Bytes); }),
            "Unable to parse empty input, while reading `payload` as Xml at [row,col]: [1,1].");
  // The second line has eight characters, a space, `<b>` and `</a>`, so column 9 is just past the
  // end tag that does not match.
  EXPECT_EQ(failureOf([&] { reading.describe("<a>\n <b></a>", Source::Bytes); }),
            "Opening and ending tag mismatch: b line 2 and a, while reading `payload` as Xml at [row,col]: [2,9].");
}

// What comes before the fault stays usable: the root and its first child are read normally
// although a later end tag is wrong.
TEST(XmlReaderTest, StreamedDocumentFailsWhereTheFaultIsRead) {
  XmlReading reading;
  const model::ValueRef document = reading.read("<r><a>1</a><b>2</c></r>", Source::Streaming);
  const model::Content root = document->evaluate(reading.ctx());
  auto members = root.as<model::ObjectSeqRef>()->toIterator(reading.ctx());
  const model::Content content = members->next().value()->evaluate(reading.ctx());
  auto children = content.as<model::ObjectSeqRef>()->toIterator(reading.ctx());
  EXPECT_EQ(reading.describeValue(children->next().value()), R"("1")");
  // The failure comes from taking the second child, before its value is asked for, because that
  // step reads on to `</c>`.
  EXPECT_NE(failureOf([&] { children->next(); }).find("Opening and ending tag mismatch: b"), std::string::npos);
}

// With DTD processing off the document type is accepted but its entities are not declared, so
// `&e;` fails like an unknown name. With it on, the single expansion just fits the default count
// of 1.
TEST(XmlReaderTest, DtdProcessingAndExternalEntitiesAreOffByDefault) {
  const std::string withEntity = R"(<!DOCTYPE a [<!ENTITY e "x">]><a>&e;</a>)";
  XmlReading reading;
  for (const Source source : kAllSources) {
    SCOPED_TRACE(nameOf(source));
    EXPECT_NE(failureOf([&] { reading.describe(withEntity, source); }).find("Entity 'e' not defined"), std::string::npos);
    EXPECT_EQ(reading.describe(withEntity, source, dtdOn()), R"({a:"x"})");
  }
}

TEST(XmlReaderTest, SecurityOptionsNeedRoot) {
  XmlReading reading({{"com.ostrandel.cv.security.default_privileges", ""}});
  Ref<Reader> reader = builtInFormat<kXmlDataFormat>().reader(reading.source("<a/>", Source::Bytes, platform::Charset::utf8()),
                                                        reading.ctx());
  for (const char* option : {"supportDtd", "externalEntities", "maxEntityCount"}) {
    // The value is the text "true" even for maxEntityCount, which takes a number. The expected
    // message is still the one about the privilege, so that check has to come before the value is
    // looked at.
    EXPECT_EQ(failureOf([&] { reader->setOption(parser::UnknownLocation::ref(), option, std::string("true"), reading.ctx()); }),
              std::string("The given reader property `") + option +
                  "` requires: `Root` privilege that was not being granted for this execution.");
  }
  // Setting `streaming` succeeds in the same execution, so the refusal depends on the option and
  // not on setting options as such.
  EXPECT_EQ(failureOf([&] { reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx()); }), "");
}

// Each entity stands for ten of the one before it, so l9 would grow to 10^9 times "lol", about 3
// billion characters. The reader has to give up during the expansion, not after it.
TEST(XmlReaderTest, EntityExpansionsAreCountedAndBounded) {
  std::string laughs = "<!DOCTYPE l [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><l>&l9;</l>";
  XmlReading reading;
  for (const Source source : kAllSources) {
    SCOPED_TRACE(nameOf(source));
    // The text holds only `&l9;`, so with the DTD off that is the name reported. With a count of
    // 1, l9 itself uses up the count and the first entity inside it goes over.
    EXPECT_NE(failureOf([&] { reading.describe(laughs, source); }).find("Entity 'l9' not defined"), std::string::npos);
    EXPECT_NE(failureOf([&] { reading.describe(laughs, source, dtdOn()); })
                  .find("The document expands entities more than 1 times, the limit of the reader option `maxEntityCount`"),
              std::string::npos);
    // Without a count the expansion is still bounded.
    EXPECT_NE(failureOf([&] { reading.describe(laughs, source, dtdOn(-1)); }).find("Detected an entity reference loop"),
              std::string::npos);
  }
  // Declared entities count, nested ones too; predefined entities and character references do not.
  const std::string nested = R"(<!DOCTYPE a [<!ENTITY f "F"><!ENTITY e "x&f;">]><a y="&e;">&e;&amp;&#65;</a>)";
  // `&e;` costs two expansions, itself and the `&f;` inside it. It stands once in the attribute
  // and once in the text, which makes four: a limit of 3 fails and a limit of 4 just passes.
  EXPECT_NE(failureOf([&] { reading.describe(nested, Source::Bytes, dtdOn(3)); }).find("more than 3 times"),
            std::string::npos);
  EXPECT_EQ(reading.describe(nested, Source::Bytes, dtdOn(4)), R"({a@(y="xF"):"xF&A"})");
}

TEST(XmlReaderTest, ExternalEntityIsNotRead) {
  XmlReading reading;
  const auto secret = reading.temp.path() / "secret.txt";
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // any reader could open the file.
  std::ofstream(secret) << "SECRET";
  const std::string xml = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><a>&x;</a>";
  for (const Source source : kAllSources) {
    SCOPED_TRACE(nameOf(source));
    // The DTD is on here, so the entity is declared and the refusal comes from the external entity
    // option alone.
    const std::string off = failureOf([&] { reading.describe(xml, source, dtdOn()); });
    EXPECT_NE(off.find("is not read: the reader option `externalEntities` is off"), std::string::npos) << "[" << off << "]";
    // The message must not carry the file's content either.
    EXPECT_EQ(off.find("SECRET"), std::string::npos);
  }
  auto options = dtdOn();
  options.emplace_back("externalEntities", true);
  // The same document with the option on gives the content. This shows that the file could be read
  // all along and that the failures above were not caused by a wrong path.
  EXPECT_EQ(reading.describe(xml, Source::Bytes, options), R"({a:"SECRET"})");
}

// The limit is inclusive: with maxAttributeSize 5, five characters pass and six fail. The 600000
// characters of the long value go past the default of 524288.
TEST(XmlReaderTest, AttributeValuesAreHeldToMaxAttributeSize) {
  const std::string long600k = "<a x=\"" + std::string(600000, 'v') + "\"/>";
  XmlReading reading;
  for (const Source source : kAllSources) {
    SCOPED_TRACE(nameOf(source));
    EXPECT_NE(failureOf([&] { reading.describe(long600k, source); })
                  .find("Attribute `x` is longer than the limit of 524288 characters (maxAttributeSize)"),
              std::string::npos);
  }
  EXPECT_EQ(reading.describe("<a x=\"12345\"/>", Source::Bytes, {{"maxAttributeSize", 5}}), R"({a@(x="12345"):null})");
  // The limit counts characters, not bytes.
  EXPECT_EQ(reading.describe("<a x=\"\xC3\xA9\xC3\xA9\"/>", Source::Bytes, {{"maxAttributeSize", 2}}),
            R"({a@(x="\u00e9\u00e9"):null})");
  EXPECT_NE(failureOf([&] { reading.describe("<a x=\"123456\"/>", Source::Bytes, {{"maxAttributeSize", 5}}); })
                .find("longer than the limit of 5"),
            std::string::npos);
  // The cut keeps `<a x="` and 994 of the v's, then closes the element again, so a long value
  // below the limit reads normally. The ten characters compared are the start of the description
  // up to the third v.
  EXPECT_EQ(reading.describe(long600k.substr(0, 1000) + "\"/>", Source::Bytes).substr(0, 10), "{a@(x=\"vvv");
}

// Elements, attributes and the root make 1401 different names. A name that has left the table must
// be read afresh, never taken for another one that now has its slot.
TEST(XmlReaderTest, ManyNamesEachKeepTheirOwn) {
  // More names than the readers' table of recent names holds, elements and attributes mixed.
  std::string xml = "<r>", expected = "{r:{";
  for (int i = 0; i < 700; ++i) {
    const std::string n = std::to_string(i);
    xml += "<e" + n + " a" + n + "=\"" + n + "\">" + n + "</e" + n + ">";
    // The expected text grows in step with the document; for i = 1 it gains `,e1@(a1="1"):"1"`.
    expected += (i ? "," : "") + std::string("e") + n + "@(a" + n + "=\"" + n + "\"):\"" + n + "\"";
  }
  xml += "</r>";
  expected += "}}";
  XmlReading reading;
  for (const Source source : {Source::Bytes, Source::Streaming}) {
    EXPECT_EQ(reading.describe(xml, source), expected) << nameOf(source);
  }
}

TEST(XmlReaderTest, DocumentTypeTravelsAsSchema) {
  // The comment in the internal subset holds a `]` that must not be taken for the subset's end.
  // The line breaks and spaces around it are expected back unchanged.
  const std::string xml = "<!DOCTYPE r PUBLIC \"-//P//EN\" \"r.dtd\" [\n  <!ELEMENT r ANY>\n  <!-- ] -->\n  <!ATTLIST r d CDATA "
                          "\"dflt\">\n]><r>1</r>";
  XmlReading reading;
  for (const Source source : kAllSources) {
    SCOPED_TRACE(nameOf(source));
    const model::ValueRef document = reading.read(xml, source);
    EXPECT_EQ(reading.docTypeOf(document),
              "<!DOCTYPE r PUBLIC \"-//P//EN\" \"r.dtd\" [\n  <!ELEMENT r ANY>\n  <!-- ] -->\n  <!ATTLIST r d CDATA "
              "\"dflt\">\n]>");
    // The DTD's default attributes are never added.
    EXPECT_EQ(reading.describe(xml, source, dtdOn()), R"({r:"1"})");
  }
  // Before 2.5 the declaration is not kept.
  XmlReading before({}, XmlReading::groupedLevel());
  EXPECT_EQ(before.docTypeOf(before.read(xml, Source::Bytes)), "");
  EXPECT_EQ(reading.docTypeOf(reading.read("<!DOCTYPE r><r/>", Source::Bytes)), "<!DOCTYPE r>");
  // The system name was written in single quotes and comes back in double ones: this part of the
  // declaration is put together again, not copied.
  EXPECT_EQ(reading.docTypeOf(reading.read("<!DOCTYPE r SYSTEM 's'><r/>", Source::Streaming)), "<!DOCTYPE r SYSTEM \"s\">");
}

// An element nested in each of levels - 1 others, each of them with a sibling after it.
std::string nested(std::int32_t levels, bool closed) {
  // For three levels, closed, this gives `<a><a><a>x</a><b>1</b></a><b>1</b></a>`.
  std::string xml;
  for (std::int32_t i = 0; i < levels; ++i) xml += "<a>";
  // Left open, the document is nothing but start tags and ends in the middle of its nesting.
  if (!closed) return xml;
  xml += "x";
  // Starts at 1 because the outermost element is closed after the loop: it is the root, and a
  // sibling after it would be extra content.
  for (std::int32_t i = 1; i < levels; ++i) xml += "</a><b>1</b>";
  return xml + "</a>";
}

// The document's members counted (which reads a streamed one to its end), then its elements walked
// down, each level's members checked: the levels and the text at the bottom.
std::string walked(XmlReading& reading, const model::ValueRef& document) {
  model::EvaluationContext& ctx = reading.ctx();
  // Takes a new iterator on each call, so the same value can be walked more than once.
  const auto membersOf = [&](const model::ValueRef& value) {
    std::vector<model::KeyValuePair> members;
    for (auto it = value->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx); it->hasNext();) {
      members.push_back(it->next());
    }
    return members;
  };
  if (membersOf(document).size() != 1) return "not one root";
  model::ValueRef value = membersOf(document)[0].value();
  // The root is level 1 and each step down adds one, so the three-level example ends with "3
  // levels". Walking in a loop keeps the check itself from using stack for each level.
  std::int32_t levels = 1;
  for (; value->evaluate(ctx).getIf<model::ObjectSeqRef>(); ++levels) {
    const std::vector<model::KeyValuePair> members = membersOf(value);
    // Each level must hold the nested element and then its `b` sibling. The first level that
    // differs is returned as text and so shows in the test's failure; going on would take
    // members[0] of a list that may be empty.
    if (members.size() != 2 || reading.describeValue(members[1].value()) != R"("1")") {
      return "level " + std::to_string(levels) + ": " + std::to_string(members.size()) + " members";
    }
    value = members[0].value();
  }
  return std::to_string(levels) + " levels to " + reading.describeValue(value);
}

TEST(XmlReaderTest, NestingIsReadToTheLimitOnASmallStackAndRefusedPastIt) {
  // Every reader on a host's small thread, in both modes: a streamed member is read to its end
  // without recursion. Past the limit (4095 levels, or the nesting of a document that never
  // closes it, which ended the process) the read fails at the element, naming the input.
  const std::string deepest = nested(kMaxReadDepth, true);
  // The column is left for the caller to add. Every `<a>` has three characters, so the 4095th ends
  // at 4095 * 3 = 12285.
  const std::string past = "Unexpected element `a` at level 4095, expected at most 4094 levels of nesting, while "
                           "reading `payload` as Xml at [row,col]: [1,";
  // The stack is 512 KB plus what the host itself takes from a thread's stack, so the reader has
  // the same room on every host.
  corvane::testing::onStackOf((std::size_t{512} << 10) + corvane::testing::threadStackOverhead(), [&] {
    for (const bool grouped : {false, true}) {
      for (const Source source : kAllSources) {
        SCOPED_TRACE(std::string(nameOf(source)) + (grouped ? ", grouped" : ""));
        // Made inside the function that runs on the small stack, so the reading is also destroyed
        // there, not only used.
        XmlReading reading({}, grouped ? XmlReading::groupedLevel() : nullptr);
        EXPECT_EQ(walked(reading, reading.read(deepest, source)), "4094 levels to \"x\"");
        EXPECT_EQ(failureOf([&] { walked(reading, reading.read(nested(kMaxReadDepth + 1, true), source)); }),
                  past + "12285].");
        // With 100000 open elements the read stops at the same place as with one level too many.
        // The limit is met long before the missing end tags could be noticed.
        EXPECT_EQ(failureOf([&] { walked(reading, reading.read(nested(100000, false), source)); }), past + "12285].");
      }
    }
  });
}

}  // namespace
}  // namespace corvane::module::xmltest
