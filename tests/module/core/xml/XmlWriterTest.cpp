// The XML writer: the exact text of its output (declaration, indentation, escaping, CDATA,
// namespaces), the null and empty options, and the refusal of what would not be well-formed XML.
#include "module/core/xml/XmlTestSupport.h"

#include "core/io/ByteArraySeekableStream.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/MultiBufferedCharSequence.h"
#include "model/structure/NameSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/BinaryValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "module/core/json/reader/memory/InlineSeqs.h"
#include "module/core/xml/writer/XmlWriter.h"

namespace corvane::module::xmltest {
namespace {

using model::ValueRef;
using Members = std::vector<std::pair<ValueRef, ValueRef>>;

ValueRef str(std::u16string text) { return model::StringValue::apply(std::move(text)); }
// Makes a text that the writer puts out as a CDATA section. The same characters passed through str
// are escaped instead: `x < y` becomes `<![CDATA[x < y]]>` here and `x &lt; y` there.
ValueRef cdata(std::u16string text) { return xmlCDataValue(std::move(text)); }
ValueRef num(std::int64_t n) { return model::NumberValue::apply(n); }
ValueRef null() { return model::NullValue::instance(); }
ValueRef array(std::vector<ValueRef> items) { return model::ArrayValues::of(std::move(items)); }

// Two empty arguments give a name with no namespace at all. An empty prefix with a URI still
// carries a namespace: name(u"r", u"", u"urn:d") is written as `<r xmlns="urn:d">`. A namespace
// object whose prefix and URI are both empty cannot be made here, so the test that needs one
// builds it by hand.
model::QualifiedName name(std::u16string local, std::u16string prefix = {}, std::u16string uri = {}) {
  if (uri.empty() && prefix.empty()) return model::QualifiedName(std::move(local));
  return model::QualifiedName(std::move(local), model::Namespace(std::move(prefix), std::move(uri)));
}

// A key with its attributes (name, value).
ValueRef key(model::QualifiedName qualified, std::vector<std::pair<model::QualifiedName, ValueRef>> attributes = {},
             bool withAttributes = false) {
  // Without attributes this stays unset, and the key then carries only its name. With attributes
  // it holds a name sequence that keeps the order of the given pairs, which is also the order the
  // expected tags show.
  ValueRef held;
  if (withAttributes || !attributes.empty()) {
    std::vector<model::NameValuePair> pairs;
    for (auto& [n, v] : attributes) pairs.emplace_back(makeRef<const model::NameValue>(n), v);
    held = makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(pairs)));
  }
  return makeRef<const model::MaterializedKeyValue>(std::move(qualified), std::move(held));
}
// Shorthand for the common case of a key with neither namespace nor attributes.
ValueRef key(const char16_t* local) { return key(name(local)); }

// Keeps the members in the given order and does not merge equal keys, so `{b: x, b: y}` stays two
// members. Several tests rely on this to get repeated elements.
ValueRef object(Members members) {
  std::vector<model::KeyValuePair> pairs;
  for (auto& [k, v] : members) pairs.emplace_back(k, v);
  return model::ObjectValues::of(std::move(pairs));
}

// Fixture whose two helpers return the written text. A failed write is also seen in that returned
// text, so tests of refusals search the result for a message instead of expecting an exception.
// GoogleTest makes a new fixture for each test, so the reading object is shared only by the writes
// of one test.
class XmlWriterTest : public ::testing::Test {
 protected:
  std::string write(const ValueRef& value, const XmlReading::WriterOptions& options = {},
                    const std::vector<std::pair<std::string, std::string>>& namespaces = {}) {
    return reading.write(value, options, namespaces);
  }
  // Without declaration and indentation.
  std::string bare(const ValueRef& value, XmlReading::WriterOptions options = {}) {
    // The two switches go behind the caller's options in a by-value copy, so the caller's list is
    // unchanged and can be used for a later write with indentation.
    options.emplace_back("writeDeclaration", false);
    options.emplace_back("indent", false);
    return reading.write(value, options);
  }
  XmlReading reading;
};

TEST_F(XmlWriterTest, IndentsTwoSpacesALevelAfterTheDeclaration) {
  const ValueRef value = object({{key(u"root"), object({{key(u"a"), str(u"1")},
                                                        {key(u"b"), object({{key(u"c"), str(u"2")}})},
                                                        {key(u"d"), null()}})}});
  EXPECT_EQ(write(value),
            "<?xml version='1.0' encoding='UTF-8'?>\n"
            "<root>\n"
            "  <a>1</a>\n"
            "  <b>\n"
            "    <c>2</c>\n"
            "  </b>\n"
            "  <d/>\n"
            "</root>");
  // Turning indentation off also removes the line break after the declaration, not only those
  // between elements.
  EXPECT_EQ(write(value, {{"indent", false}}), "<?xml version='1.0' encoding='UTF-8'?><root><a>1</a><b><c>2</c></b><d/></root>");
  // The charset is named in the declaration by its standard name: `utf8` goes in and `UTF-8` comes
  // out. The declaration's quotes follow doubleQuoteInDeclaration.
  EXPECT_EQ(write(object({{key(u"a"), num(1)}}), {{"doubleQuoteInDeclaration", true}, {"encoding", std::string("utf8")}}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>1</a>");
  // The option is given as a string here, not as a Boolean, and `yes` yields no declaration.
  EXPECT_EQ(write(object({{key(u"a"), num(1)}}), {{"writeDeclaration", std::string("yes")}}), "<a>1</a>");
  // Mixed content: the line break before a child after text becomes part of the text.
  EXPECT_EQ(write(object({{key(u"a"), object({{key(u"__text"), str(u"x")}, {key(u"b"), str(u"1")}})}}), {{"writeDeclaration", false}}),
            "<a>x\n  <b>1</b>\n</a>");
  // Beyond 24 levels the indentation goes on.
  ValueRef deep = str(u"x");
  // Each turn wraps the value in one more `e`, so the outermost stands at level 0 and the last of
  // the 27 at level 26.
  for (int i = 0; i < 27; ++i) deep = object({{key(u"e"), deep}});
  const std::string nested = write(deep, {{"writeDeclaration", false}});
  // Level 26 at two spaces a level gives the 52 spaces before the innermost element. The leading
  // line break in the search text makes sure there are exactly 52 and not more.
  EXPECT_NE(nested.find("\n" + std::string(52, ' ') + "<e>x</e>"), std::string::npos) << nested;
}

TEST_F(XmlWriterTest, ElementsOfMembersArraysAndTexts) {
  // Repeated keys and an array under one key lead to the same shape: one element per member or per
  // item, all with the key's name.
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"b"), str(u"x")}, {key(u"b"), str(u"y")}})}})), "<r><b>x</b><b>y</b></r>");
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"b"), array({num(1), num(2)})}})}})), "<r><b>1</b><b>2</b></r>");
  // An empty array still leaves a trace: a single empty element, not none.
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"b"), array({})}})}})), "<r><b/></r>");
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"b"), str(u"")}})}})), "<r><b/></r>");
  // With inlineCloseOn set to `none` an empty element gets a start and an end tag instead of the
  // short form.
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"b"), str(u"")}})}}), {{"inlineCloseOn", std::string("none")}}),
            "<r><b></b></r>");
  // A value the option does not know is not refused: it gives the same pair of tags as `none`.
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"b"), str(u"")}})}}), {{"inlineCloseOn", std::string("other")}}),
            "<r><b></b></r>");
  // Text members of any letter case write into their element; their attributes are not written.
  EXPECT_EQ(bare(object({{key(u"a"), object({{key(u"__text"), str(u"x")},
                                             {key(u"b"), num(1)},
                                             {key(name(u"TEXT()"), {{name(u"z"), str(u"1")}}), str(u"y")},
                                             {key(u"__text"), str(u"")}})}})),
            "<a>x<b>1</b>y</a>");
  EXPECT_EQ(bare(object({{key(u"a"), cdata(u"x < y")}})), "<a><![CDATA[x < y]]></a>");
  EXPECT_EQ(bare(object({{key(u"a"), str(u"x < y")}})), "<a>x &lt; y</a>");
  // An array inside an array is no text.
  EXPECT_NE(bare(object({{key(u"a"), array({array({num(1)})})}})).find("Cannot coerce"), std::string::npos);
}

// The writer keeps the records of earlier tags for reuse: a tag sees only its own attributes, and
// every end tag names its own element, also after longer and deeper names were written.
TEST_F(XmlWriterTest, EachTagHasItsOwnAttributesAndEndTag) {
  // The three `a` elements shrink and change their attributes: x and y, then y alone, then p:y
  // beside y. Left-over entries would show up as a stray x on the second tag. The third also shows
  // that equal local names in different namespaces are two attributes and not a duplicate. The
  // long name followed by short ones at the same depths does the same for end tags.
  const ValueRef value = object({{key(u"r"), object({
      {key(name(u"a"), {{name(u"x"), num(1)}, {name(u"y"), num(2)}}), num(1)},
      {key(name(u"a"), {{name(u"y"), num(3)}}), num(2)},
      {key(name(u"a"), {{name(u"y", u"p", u"urn:u"), num(4)}, {name(u"y"), num(5)}}), num(3)},
      {key(u"longerName"), object({{key(u"b"), object({{key(u"c"), num(1)}})}})},
      {key(u"d"), object({{key(u"e"), num(2)}})},
      {key(u"f"), num(3)},
  })}});
  EXPECT_EQ(bare(value),
            "<r><a x=\"1\" y=\"2\">1</a><a y=\"3\">2</a><a xmlns:p=\"urn:u\" p:y=\"4\" y=\"5\">3</a>"
            "<longerName><b><c>1</c></b></longerName><d><e>2</e></d><f>3</f></r>");
  // The same value goes through the indented output as well, so that line breaks and end tags are
  // checked together with the attributes.
  EXPECT_EQ(write(value, {{"writeDeclaration", false}}),
            "<r>\n  <a x=\"1\" y=\"2\">1</a>\n  <a y=\"3\">2</a>\n  <a xmlns:p=\"urn:u\" p:y=\"4\" y=\"5\">3</a>\n"
            "  <longerName>\n    <b>\n      <c>1</c>\n    </b>\n  </longerName>\n  <d>\n    <e>2</e>\n  </d>\n"
            "  <f>3</f>\n</r>");
}

// An open element's end tag names it even when the names written inside it took its name's place
// among the names the writer keeps: nested names of one length and the same first and last
// letters, short and long (an end tag past 32 bytes), with and without a prefix, and names met
// again after they were put out.
TEST_F(XmlWriterTest, EndTagsNameTheirElementsAfterOtherNamesTookTheirPlace) {
  struct Case {
    const char* what;
    std::vector<model::QualifiedName> chain;  // the open elements, outermost first
    std::vector<std::u16string> leaves;       // text members of the innermost
  };
  // Makes names that differ only in three digits between a fixed head and tail. The inner loop
  // fills the digits from the right: for i = 42 it writes 2, then 4, then 0, giving `042` and with
  // the head x and tail y the name `x042y`. The count must stay at or below 1000 for the digits to
  // fit.
  const auto numbered = [](std::u16string_view head, int count, std::u16string_view tail) {
    std::vector<model::QualifiedName> names;
    for (int i = 0; i < count; ++i) {
      std::u16string digits = u"000";
      for (int n = i, at = 2; at >= 0; --at, n /= 10) digits[static_cast<std::size_t>(at)] = static_cast<char16_t>(u'0' + n % 10);
      names.emplace_back(std::u16string(head) + digits + std::u16string(tail));
    }
    return names;
  };
  std::vector<model::QualifiedName> mixed = numbered(u"x", 40, u"y");
  // The prefixed name lands between x009y and x010y. The second insertion counts it too, so the
  // repeated x000y comes to stand between x018y and x019y, twenty levels below its first use while
  // that first element is still open.
  mixed.insert(mixed.begin() + 10, model::QualifiedName(u"c", model::Namespace(u"p", u"urn:u")));
  mixed.insert(mixed.begin() + 20, model::QualifiedName(u"x000y"));  // met again, deeper
  // The long names have 38 characters, so `</` and `>` make an end tag of 41 bytes, past the 32
  // the test is about. The leaf x000y in the first case repeats the name of the outermost chain
  // element, and the leaf `c` in the last one has the local name of `p:c` but no prefix.
  const std::vector<Case> cases = {
      {"short names", numbered(u"x", 70, u"y"), {u"x500y", u"x501y", u"x000y"}},
      {"long names", numbered(u"aVeryLongElementNameOfThisDocument", 30, u"z"), {u"x1y"}},
      {"prefixed and repeated", mixed, {u"x900y", u"c"}},
  };
  for (const Case& c : cases) {
    Members members;
    std::string leaves;
    for (const std::u16string& leaf : c.leaves) {
      // The leaves become members of the innermost chain element, so their names are written while
      // the whole chain is open. Their expected text is built in the same loop and therefore in
      // the same order.
      members.emplace_back(key(name(leaf)), num(1));
      leaves += "<" + core::toUtf8(leaf) + ">1</" + core::toUtf8(leaf) + ">";
    }
    ValueRef value = object(std::move(members));
    std::string opening;
    std::string closing;
    // Wrapping starts with the last name of the chain, because the value wrapped last ends up
    // outermost. Walking it forwards would turn the nesting round.
    for (auto at = c.chain.rbegin(); at != c.chain.rend(); ++at) value = object({{key(*at), value}});
    // Start tags are appended and end tags are put in front, so the end tags come out in reverse
    // order, as nesting asks. The declaration is added to each prefixed tag, which is right only
    // because the chain holds a single prefixed name.
    for (const model::QualifiedName& element : c.chain) {
      const std::string written = (element.ns() ? core::toUtf8(element.ns()->prefix()) + ":" : "") + core::toUtf8(element.name());
      opening += "<" + written + (element.ns() ? " xmlns:p=\"urn:u\"" : "") + ">";
      closing = "</" + written + ">" + closing;
    }
    EXPECT_EQ(bare(object({{key(u"r"), value}})), "<r>" + opening + leaves + closing + "</r>") << c.what;
  }
}

// Strings under names without namespace inside the root are written in one step: their escaping,
// line breaks, namespace scopes and failures are those of every other element, also when one
// name record serves many keys.
TEST_F(XmlWriterTest, StringLeavesInsideTheRootWriteAsAnyElement) {
  const model::QualifiedName shared(u"s");
  // A namespace that is present but empty differs from having none. Under a default namespace this
  // name is written with `xmlns=""` to leave it, while a name without namespace is written bare
  // and falls into the default.
  const model::QualifiedName emptyNamespace(u"e", model::Namespace(u"", u""));
  // The first text puts the special places of `>` in one string: at the very start and after `]]`,
  // with `<`, `&` and a carriage return behind them. The key `s` then occurs at several depths and
  // inside a prefixed and a default namespace, and the loose text between `d` and the last `s`
  // changes the content to mixed.
  const ValueRef value = object({{key(u"r"), object({
      {key(u"a"), str(u">x]]>y<&\r")},
      {key(shared), str(u"1")},
      {key(u"b"), object({{key(shared), str(u"2")},
                          {key(name(u"c", u"p", u"urn:u")), object({{key(shared), str(u"3")}})}})},
      {key(emptyNamespace), str(u"4")},
      {key(name(u"d", u"", u"urn:d")), object({{key(emptyNamespace), str(u"5")}, {key(shared), str(u"6")}})},
      {key(u"__text"), str(u"t")},
      {key(shared), str(u"7")},
  })}});
  // `e` shows both outcomes: outside `d` no default namespace is in force and `<e>4</e>` is
  // enough, inside `d` it needs `xmlns=""`. `s` gets no declaration in either place.
  EXPECT_EQ(bare(value),
            "<r><a>&gt;x]]&gt;y&lt;&amp;\r</a><s>1</s><b><s>2</s><p:c xmlns:p=\"urn:u\"><s>3</s></p:c></b><e>4</e>"
            "<d xmlns=\"urn:d\"><e xmlns=\"\">5</e><s>6</s></d>t<s>7</s></r>");
  // The text `t` follows `</d>` directly, with no line break before it, but the next element
  // starts on a line of its own.
  EXPECT_EQ(write(value, {{"writeDeclaration", false}}),
            "<r>\n  <a>&gt;x]]&gt;y&lt;&amp;\r</a>\n  <s>1</s>\n  <b>\n    <s>2</s>\n    <p:c xmlns:p=\"urn:u\">\n"
            "      <s>3</s>\n    </p:c>\n  </b>\n  <e>4</e>\n  <d xmlns=\"urn:d\">\n    <e xmlns=\"\">5</e>\n"
            "    <s>6</s>\n  </d>t\n  <s>7</s>\n</r>");
  // A refused name is refused at the place after its line break; a second root stays refused.
  const std::string refused = write(object({{key(u"r"), object({{key(u"s"), str(u"1")}, {key(u"a b"), str(u"2")}})}}),
                                    {{"writeDeclaration", false}});
  EXPECT_NE(refused.find("Invalid element name `a b`, while writing Xml at [line,column][3,3]"), std::string::npos) << refused;
  EXPECT_NE(bare(object({{key(u"a"), str(u"1")}, {key(u"b"), str(u"2")}})).find("`b` would be a second one"),
            std::string::npos);
  // Invalid characters go through onInvalidChar as in any other element.
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"a"), str(u"x\u0001y")}})}}), {{"onInvalidChar", std::string("ignore")}}),
            "<r><a>xy</a></r>");
}

// A number under a plain name writes the text its String coercion makes, whether the name is met
// for the first time or again, at any depth, indented or not; a refused name stays refused.
TEST_F(XmlWriterTest, NumberLeavesWriteTheirTextAsAnyElement) {
  // Parses the number from its text, for decimals and for integers too large for the 64-bit helper
  // num.
  const auto number = [](std::string_view text) { return model::NumberValue::apply(model::Number::parse(text)); };
  // `n` and `d` each come twice in a row and once more a level deeper, so both a first and a later
  // meeting of a name are covered. The values cover a sign, zero, a small fraction that stays in
  // plain digits, 30 digits that exceed 64 bits, and an exponent form.
  const ValueRef value = object({{key(u"r"), object({
      {key(u"n"), num(-12)},
      {key(u"n"), num(0)},
      {key(u"d"), number("1200.5")},
      {key(u"d"), number("0.000001")},
      {key(u"big"), number("123456789012345678901234567890")},
      {key(u"e"), number("1.5E+300")},
      {key(u"b"), object({{key(u"n"), num(7)}, {key(u"d"), number("-3.25")}})},
  })}});
  EXPECT_EQ(bare(value),
            "<r><n>-12</n><n>0</n><d>1200.5</d><d>0.000001</d><big>123456789012345678901234567890</big>"
            "<e>1.5E+300</e><b><n>7</n><d>-3.25</d></b></r>");
  EXPECT_EQ(write(value, {{"writeDeclaration", false}}),
            "<r>\n  <n>-12</n>\n  <n>0</n>\n  <d>1200.5</d>\n  <d>0.000001</d>\n"
            "  <big>123456789012345678901234567890</big>\n  <e>1.5E+300</e>\n  <b>\n    <n>7</n>\n"
            "    <d>-3.25</d>\n  </b>\n</r>");
  const std::string refused = write(object({{key(u"r"), object({{key(u"s"), num(1)}, {key(u"a b"), num(2)}})}}),
                                    {{"writeDeclaration", false}});
  EXPECT_NE(refused.find("Invalid element name `a b`, while writing Xml at [line,column][3,3]"), std::string::npos) << refused;
}

// An object holding its members in place, as the readers and the object constructor make them.
ValueRef inlineObject(const Members& members) {
  // The sequence is created for the known number of members and filled in order. It is then moved
  // into the object, so it must not be used here after the return.
  Ref<model::InlineArrayObjectSeq> seq = model::ObjectValues::members(members.size(), true);
  for (const auto& [k, v] : members) seq->add(k, v);
  return model::ObjectValues::ofMembers(std::move(seq), {});
}

// Records of scalars under names met before are written whole in one step: the same bytes as the
// first record, written element by element, in every case the one step takes or leaves to the
// element walk.
TEST_F(XmlWriterTest, RecordsOfTextsWrittenAgainWriteAsTheFirst) {
  const auto number = [](std::string_view text) { return model::NumberValue::apply(model::Number::parse(text)); };
  // The keys of every record are the same values, as a reader shares them.
  const ValueRef a = key(u"a"), b = key(u"b"), c = key(u"c"), rec = key(u"rec");
  // These keys leave the plain case on purpose: one stands for text and not for an element, one
  // carries an attribute, and one needs a namespace declaration. Records using them still have to
  // repeat byte for byte.
  const ValueRef text = key(u"__text"), withAttribute = key(name(u"b"), {{name(u"k"), str(u"1")}});
  const ValueRef prefixed = key(name(u"b", u"p", u"urn:p"));
  // A case gives one record twice over, flat and indented. The indented form starts with the line
  // break before the record, so copies can simply be joined. A null there means only the flat form
  // is checked.
  struct Case {
    const char* what;
    Members members;
    XmlReading::WriterOptions options;
    const char* record;  // one record as written without indentation
    const char* indented;
  };
  // The expected texts also pin down conversions: 1200.50 loses its last zero, a surrogate pair
  // becomes the single reference `&#x1f600;` in US-ASCII, and an array under `a` gives two
  // elements. The text, null, attribute, namespace, object and CDATA rows put something other than
  // a plain scalar leaf into the record.
  const std::vector<Case> cases = {
      {"numbers, words and texts", {{a, num(-7)}, {b, str(u"user01")}, {c, model::BooleanValue::of(false)}, {a, number("1200.50")}},
       {}, "<rec><a>-7</a><b>user01</b><c>false</c><a>1200.5</a></rec>",
       "\n  <rec>\n    <a>-7</a>\n    <b>user01</b>\n    <c>false</c>\n    <a>1200.5</a>\n  </rec>"},
      {"a text escaped", {{a, str(u"x < y & ]]> \u00fc")}, {b, num(1)}}, {},
       "<rec><a>x &lt; y &amp; ]]&gt; \xC3\xBC</a><b>1</b></rec>", nullptr},
      {"a text escaped with escapeGT", {{a, str(u"'1' > \"0\"")}}, {{"escapeGT", true}},
       "<rec><a>&apos;1&apos; &gt; &quot;0&quot;</a></rec>", nullptr},
      {"a text in US-ASCII", {{a, str(u"\u00fc\U0001F600")}, {b, num(2)}}, {{"encoding", std::string("US-ASCII")}},
       "<rec><a>&#xfc;&#x1f600;</a><b>2</b></rec>", nullptr},
      {"a decimal in the exponent form", {{a, number("1.5E+300")}, {b, number("123456789012345678901234567890")}}, {},
       "<rec><a>1.5E+300</a><b>123456789012345678901234567890</b></rec>", nullptr},
      {"an empty text", {{a, num(1)}, {b, str(u"")}}, {}, "<rec><a>1</a><b/></rec>", "\n  <rec>\n    <a>1</a>\n    <b/>\n  </rec>"},
      {"a null", {{a, num(1)}, {b, null()}}, {}, "<rec><a>1</a><b/></rec>", nullptr},
      {"a text member", {{a, num(1)}, {text, str(u"t")}, {b, num(2)}}, {}, "<rec><a>1</a>t<b>2</b></rec>",
       "\n  <rec>\n    <a>1</a>t\n    <b>2</b>\n  </rec>"},
      {"an attribute", {{a, num(1)}, {withAttribute, num(2)}}, {}, "<rec><a>1</a><b k=\"1\">2</b></rec>", nullptr},
      {"a namespace", {{a, num(1)}, {prefixed, num(2)}}, {}, "<rec><a>1</a><p:b xmlns:p=\"urn:p\">2</p:b></rec>", nullptr},
      {"an object", {{a, num(1)}, {b, inlineObject({{c, num(2)}})}}, {}, "<rec><a>1</a><b><c>2</c></b></rec>",
       "\n  <rec>\n    <a>1</a>\n    <b>\n      <c>2</c>\n    </b>\n  </rec>"},
      {"an array", {{a, array({num(1), num(2)})}}, {}, "<rec><a>1</a><a>2</a></rec>", nullptr},
      {"a CDATA text", {{a, cdata(u"x < y")}}, {}, "<rec><a><![CDATA[x < y]]></a></rec>", nullptr},
      {"invalid characters ignored", {{a, str(u"x\u0001y")}}, {{"onInvalidChar", std::string("ignore")}}, "<rec><a>xy</a></rec>", nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const ValueRef record = inlineObject(test.members);
    // The same record value stands in the root three times. The first copy introduces the names
    // and the two after it meet them again, so any difference between the ways of writing shows as
    // unequal copies.
    const ValueRef value = inlineObject({{key(u"r"), inlineObject({{rec, record}, {rec, record}, {rec, record}})}});
    const std::string one = test.record;
    EXPECT_EQ(bare(value, test.options), "<r>" + one + one + one + "</r>");
    if (test.indented) {
      // A copy is extended, because the case's own options are shared with the flat write above.
      XmlReading::WriterOptions options = test.options;
      options.emplace_back("writeDeclaration", false);
      const std::string lines = test.indented;
      // The end tag of the root needs its own line break here, since the indented record begins
      // with one but does not end with one.
      EXPECT_EQ(write(value, options), "<r>" + lines + lines + lines + "\n</r>");
    }
  }
  // Deeper than the fixed line, and beside a default namespace declared above.
  ValueRef deep = inlineObject({{rec, inlineObject({{a, num(1)}, {b, str(u"x")}})}, {rec, inlineObject({{a, num(2)}})}});
  // Wrapping 32 times puts the two `rec` elements at level 32.
  for (int i = 0; i < 32; ++i) deep = inlineObject({{key(u"e"), deep}});
  const std::string nested = write(deep, {{"writeDeclaration", false}});
  // 64 spaces are level 32 at two a level. The `a` and `b` lines add two more for level 33, which
  // the expected text writes as `\n` and two spaces in front of this string.
  const std::string spaces(64, ' ');
  EXPECT_NE(nested.find("\n" + spaces + "<rec>\n  " + spaces + "<a>1</a>\n  " + spaces + "<b>x</b>\n" + spaces + "</rec>\n" + spaces +
                        "<rec>\n  " + spaces + "<a>2</a>\n" + spaces + "</rec>\n"),
            std::string::npos)
      << nested;
  const ValueRef underDefault = inlineObject({{a, num(1)}});
  // Names without namespace are written bare below `xmlns="urn:d"`: no `xmlns=""` is added, on the
  // first record or on the second.
  EXPECT_EQ(bare(inlineObject({{key(name(u"r", u"", u"urn:d")), inlineObject({{rec, underDefault}, {rec, underDefault}})}})),
            "<r xmlns=\"urn:d\"><rec><a>1</a></rec><rec><a>1</a></rec></r>");
  // A character XML does not allow fails at its place in the record written whole too.
  const ValueRef bad = inlineObject({{key(u"r"), inlineObject({{rec, inlineObject({{a, num(1)}, {b, str(u"x")}})},
                                                                {rec, inlineObject({{a, num(2)}, {b, str(u"x\u0001")}})}})}});
  const std::string refused = write(bad, {{"writeDeclaration", false}});
  EXPECT_NE(refused.find("The character U+0001 is not allowed in XML, in character data, while writing Xml at [line,column][8,9]"),
            std::string::npos)
      << refused;
}

TEST_F(XmlWriterTest, NullsAndTheSkipOptions) {
  const ValueRef withAttribute = key(name(u"b"), {{name(u"k"), str(u"1")}});
  const ValueRef nullAttribute = key(name(u"b"), {{name(u"k"), null()}});
  const ValueRef doc = object({{key(u"r"), object({{key(u"b"), null()}})}});
  EXPECT_EQ(bare(doc), "<r><b/></r>");
  // The xsi prefix is declared on the element that uses it, not on the root.
  EXPECT_EQ(bare(doc, {{"writeNilOnNull", true}}),
            R"(<r><b xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:nil="true"/></r>)");
  EXPECT_EQ(bare(doc, {{"skipNullOn", std::string("elements")}}), "<r/>");
  EXPECT_EQ(bare(doc, {{"skipNullOn", std::string("everywhere")}}), "<r/>");
  // An element with a null value but a real attribute is kept, because skipping it would lose the
  // attribute.
  EXPECT_EQ(bare(object({{key(u"r"), object({{withAttribute, null()}})}}), {{"skipNullOn", std::string("elements")}}),
            R"(<r><b k="1"/></r>)");
  // With `everywhere` the null attribute goes first. The element is then left without attributes
  // and with a null value, so it goes as well.
  EXPECT_EQ(bare(object({{key(u"r"), object({{nullAttribute, null()}})}}), {{"skipNullOn", std::string("everywhere")}}), "<r/>");
  // Without a skip option a null attribute is not left out: its value is written as the word
  // `null`.
  EXPECT_EQ(bare(object({{key(u"r"), object({{nullAttribute, str(u"x")}})}})), R"(<r><b k="null">x</b></r>)");
  EXPECT_EQ(bare(object({{key(u"r"), object({{nullAttribute, str(u"x")}})}}), {{"skipNullOn", std::string("attributes")}}),
            "<r><b>x</b></r>");
  // The option for attributes leaves null elements alone.
  EXPECT_EQ(bare(doc, {{"skipNullOn", std::string("attributes")}}), "<r><b/></r>");
  // A null item of an array is written, nil or not, whatever the skip option says.
  EXPECT_EQ(bare(object({{key(u"r"), object({{key(u"b"), array({null(), num(1)})}})}}), {{"skipNullOn", std::string("elements")}}),
            "<r><b/><b>1</b></r>");
}

TEST_F(XmlWriterTest, EscapesTextAndAttributes) {
  // One text with the two results expected for it, as element content and as an attribute value,
  // since the two places escape differently.
  struct Case {
    const char16_t* text;
    XmlReading::WriterOptions options;
    const char* element;
    const char* attribute;
  };
  // In text `>` is escaped at the start or right after `]`, so `>a>` gives `&gt;a>`; in attributes
  // it stays plain even with escapeGT. Tab and line feed become references only in attributes,
  // where an XML parser would otherwise turn them into spaces. With escapeGT quotes and
  // apostrophes in text are escaped too, and a carriage return in text stays plain even if
  // escapeCR is set, while the attribute still gets `&#xd;`.
  const Case cases[] = {
      {u"<&>\"'", {}, "&lt;&amp;>\"'", "&lt;&amp;>&quot;'"},
      {u">a>", {}, "&gt;a>", ">a>"},
      {u"a]]>b", {}, "a]]&gt;b", "a]]>b"},
      {u"a]>b", {}, "a]&gt;b", "a]>b"},
      {u"t\tl\nc\r", {}, "t\tl\nc\r", "t&#x9;l&#xa;c\r"},
      {u"c\r", {{"escapeCR", true}}, "c&#xd;", "c&#xd;"},
      {u"<&>\"'", {{"escapeGT", true}}, "&lt;&amp;&gt;&quot;&apos;", "&lt;&amp;>&quot;'"},
      {u"c\r", {{"escapeGT", true}, {"escapeCR", true}}, "c\r", "c&#xd;"},
      {u"\U0001F600", {}, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::toUtf8(c.text));
    EXPECT_EQ(bare(object({{key(u"a"), str(c.text)}}), c.options), std::string("<a>") + c.element + "</a>");
    // The element is null, so the tag closes itself and the result holds nothing but the
    // attribute.
    EXPECT_EQ(bare(object({{key(name(u"a"), {{name(u"v"), str(c.text)}}), null()}}), c.options),
              std::string("<a v=\"") + c.attribute + "\"/>");
  }
  // What the output charset cannot hold becomes a character reference.
  EXPECT_EQ(bare(object({{key(name(u"a"), {{name(u"v"), str(u"\u00e9\u4e2d")}}), str(u"\u00e9\u4e2d\U0001F600")}}),
                 {{"encoding", std::string("ISO-8859-1")}}),
            "<a v=\"\xE9&#x4e2d;\">\xE9&#x4e2d;&#x1f600;</a>");
}

// A character sequence handed out in chunks of the given texts.
ValueRef chunked(std::vector<std::u16string> pieces, bool asCData) {
  // Each piece becomes a buffer of its own, so a test decides where the chunk borders fall, for
  // example between the second `]` and the `>` of an end marker.
  std::vector<model::TextRef> parts;
  for (auto& piece : pieces) parts.push_back(model::StringCharSequence::make(std::move(piece)));
  model::TextRef text = makeRef<const model::MultiBufferedCharSequence>(std::move(parts));
  return asCData ? xmlCDataValue(text) : makeRef<const model::CharSequenceValue>(text);
}

TEST_F(XmlWriterTest, CDataSplitsEveryEndMarkerAcrossChunksToo) {
  // The pieces joined are the text; the borders between them matter only for the chunked write.
  struct Case {
    std::vector<std::u16string> pieces;
    const char* expected;
  };
  // A CDATA section cannot contain `]]>`, so the writer closes it after `]]` and opens another for
  // the `>`: `a]]>b` becomes `<![CDATA[a]]]]><![CDATA[>b]]>`. With `]]]>` the extra bracket stays
  // in the first section. `]>` and `] ]>` hold no marker even when joined, so they stay in one
  // section.
  const Case cases[] = {
      {{u"a]]>b"}, "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {{u"]]>"}, "<![CDATA[]]]]><![CDATA[>]]>"},
      {{u"]]]>"}, "<![CDATA[]]]]]><![CDATA[>]]>"},
      {{u"a]]", u">b"}, "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {{u"a]", u"]", u">b]]>"}, "<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"},
      {{u"]>", u"] ]>"}, "<![CDATA[]>] ]>]]>"},
      {{std::u16string(4097, u'x')}, nullptr},
  };
  for (const Case& c : cases) {
    // Both forms must give the same bytes, as the chunk borders are no part of the text.
    for (const bool split : {false, true}) {
      std::u16string whole;
      for (const auto& piece : c.pieces) whole += piece;
      const ValueRef value = split ? chunked(c.pieces, true) : cdata(whole);
      // The long text has no entry in the table, so its expected section is built here. It holds
      // no marker and must come out as a single section.
      const std::string expected = c.expected ? c.expected : "<![CDATA[" + std::string(4097, 'x') + "]]>";
      EXPECT_EQ(bare(object({{key(u"a"), value}})), "<a>" + expected + "</a>") << core::toUtf8(whole);
    }
  }
  // An empty text is an empty element, CDATA or not.
  EXPECT_EQ(bare(object({{key(u"a"), cdata(u"")}})), "<a/>");
  // Chunked text goes chunk by chunk, escaped as one text.
  EXPECT_EQ(bare(object({{key(u"a"), chunked({u"x]", u"]>", u"<y"}, false)}})), "<a>x]]&gt;&lt;y</a>");
}

TEST_F(XmlWriterTest, OnInvalidCharInEveryEscapingMode) {
  // The emoji behind the bad character shows that the text after it is still handled properly,
  // including a character made of two UTF-16 units.
  const ValueRef value = object({{key(u"a"), str(u"x\u0001y\U0001F600")}});
  for (const bool escapeGT : {false, true}) {
    SCOPED_TRACE(escapeGT ? "escapeGT" : "default escaping");
    XmlReading::WriterOptions options{{"escapeGT", escapeGT}};
    // Without the option the write fails and the message names the character and where it stood.
    EXPECT_NE(bare(value, options).find("The character U+0001 is not allowed in XML, in character data"), std::string::npos);
    options.emplace_back("onInvalidChar", std::string("ignore"));
    EXPECT_EQ(bare(value, options), "<a>xy\xF0\x9F\x98\x80</a>");
    // This overwrites the value of the onInvalidChar option just added. It works only while that
    // option is the last in the list.
    options.back().second = std::string("base64");
    // The whole text is encoded, not just the bad character. Its UTF-8 bytes are 78 01 79 F0 9F 98
    // 80, which make `eAF58J+YgA==`.
    EXPECT_EQ(bare(value, options),
              "<a xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:type=\"xsd:base64Binary\">eAF58J+YgA==</a>");
    // The base64 setting touches only texts that hold an invalid character. Others stay readable
    // and get no xsi:type.
    EXPECT_EQ(bare(object({{key(u"a"), str(u"ok")}}), options), "<a>ok</a>");
  }
  // CDATA does not go through onInvalidChar, and is refused all the same.
  EXPECT_NE(bare(object({{key(u"a"), cdata(u"x\u0001")}}), {{"onInvalidChar", std::string("ignore")}})
                .find("The character U+0001 is not allowed in XML, in a CDATA section"),
            std::string::npos);
  // Attribute values are checked as well, and the message names that place instead of character
  // data.
  EXPECT_NE(bare(object({{key(name(u"a"), {{name(u"v"), str(u"\u0002")}}), null()}})).find("in an attribute value"),
            std::string::npos);
  EXPECT_NE(bare(object({{key(u"a"), str(u"\xFFFE")}})).find("U+FFFE"), std::string::npos);
  // A high surrogate with no low one after it is no character, so it is refused under its own
  // code.
  EXPECT_NE(bare(object({{key(u"a"), str(std::u16string(1, u'\xD800'))}})).find("U+D800"), std::string::npos);
}

TEST_F(XmlWriterTest, RefusesWhatWouldNotBeWellFormed) {
  // The value to write and a part of the message it must lead to. Only a part is compared, so the
  // text around it may change.
  struct Case {
    const char* what;
    ValueRef value;
    const char* failure;
  };
  // Duplicates are found by namespace and local name: `p:x` and `q:x` are the same attribute once
  // both prefixes stand for urn:u. Nothing but the root element may hold content, so text, CDATA
  // and a plain string as the whole value are refused, and so is an object without members.
  const Case cases[] = {
      {"a name with a space", object({{key(u"a b"), num(1)}}), "Invalid element name `a b`"},
      {"a name starting with a digit", object({{key(u"1x"), num(1)}}), "Invalid element name `1x`"},
      {"an empty name", object({{key(u""), num(1)}}), "Invalid element name ``"},
      {"an attribute name", object({{key(name(u"a"), {{name(u"x y"), num(1)}}), num(1)}}), "Invalid attribute name `x y`"},
      {"a duplicate attribute", object({{key(name(u"a"), {{name(u"x"), num(1)}, {name(u"x"), num(2)}}), num(1)}}),
       "Attribute `x` is written twice on one element"},
      {"a duplicate attribute by namespace",
       object({{key(name(u"a"), {{name(u"x", u"p", u"urn:u"), num(1)}, {name(u"x", u"q", u"urn:u"), num(2)}}), num(1)}}),
       "is written twice on one element"},
      {"a prefix", object({{key(name(u"a", u"1p", u"urn:u")), num(1)}}), "Invalid namespace prefix `1p`"},
      {"two roots", object({{key(u"a"), num(1)}, {key(u"b"), num(2)}}),
       "The document has a root element already: `b` would be a second one, while writing Xml at [line,column][1,"},
      {"text at the root", object({{key(u"__text"), str(u"x")}}), "Text stands outside the root element"},
      {"a text root", str(u"x"), "Text stands outside the root element"},
      {"a cdata root", cdata(u"x"), "A CDATA section stands outside the root element"},
      {"an empty root", object({}), "The document has no root element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = bare(c.value);
    EXPECT_NE(out.find(c.failure), std::string::npos) << out;
    // Each of these failures also carries the writer's note on where it happened, which a failure
    // from a coercion need not have.
    EXPECT_NE(out.find("while writing Xml"), std::string::npos) << out;
  }
  // A coercion's failure passes as it is.
  EXPECT_EQ(bare(array({num(1)})).rfind("Cannot coerce Array to String", 0), 0u);
  // The place counts the lines and characters before it, over the buffers drained on the way.
  Members many;
  // The `é` takes two bytes in UTF-8, so a count of bytes would give a different column than a
  // count of characters.
  for (int i = 0; i < 2000; ++i) many.emplace_back(key(u"b\u00e9"), num(i));
  const std::string out = write(object({{key(u"a\u00e9"), object(std::move(many))}, {key(u"c"), num(1)}}),
                                {{"writeDeclaration", false}});
  EXPECT_NE(out.find("`c` would be a second one, while writing Xml at [line,column][2002,6]"), std::string::npos) << out;
}

// Attaches the docType as a schema property, which is where the writer takes it from. The document
// is evaluated to its member sequence and wrapped in a new object value, so the one passed in can
// be used again with another docType.
ValueRef withDocType(ValueRef document, Members docType) {
  auto schema = model::SchemaNames::apply(
      {model::SchemaProperty(str(std::u16string(model::SchemaNames::DTD_DOC_TYPE)), object(std::move(docType)))});
  return makeRef<const model::ObjectSeqObjectValue>(document->evaluate(XmlReading().ctx()).as<model::ObjectSeqRef>(),
                                                    model::LocationProvider(), schema);
}

TEST_F(XmlWriterTest, DocTypeFromDataIsWrittenOnlyWhenItReadsBack) {
  const ValueRef doc = object({{key(u"r"), num(1)}});
  EXPECT_EQ(bare(withDocType(doc, {{key(u"rootName"), str(u"r")}, {key(u"systemId"), str(u"r.dtd")}})),
            "<!DOCTYPE r SYSTEM \"r.dtd\"><r>1</r>");
  // With a public id the keyword is PUBLIC and the system id follows without a keyword. The
  // internal subset is put between brackets as it stands.
  EXPECT_EQ(bare(withDocType(doc, {{key(u"rootName"), str(u"r")}, {key(u"publicId"), str(u"-//P//EN")},
                                   {key(u"systemId"), str(u"r.dtd")}, {key(u"internalSubset"), str(u"<!ELEMENT r ANY>")}})),
            "<!DOCTYPE r PUBLIC \"-//P//EN\" \"r.dtd\" [<!ELEMENT r ANY>]><r>1</r>");
  // The root name alone is enough. In indented output the docType has a line of its own.
  EXPECT_EQ(write(withDocType(doc, {{key(u"rootName"), str(u"r")}})), "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE r>\n<r>1</r>");
  struct Case {
    const char* what;
    Members docType;
    const char* failure;
  };
  // The system id is written between double quotes, so one inside it would end the literal early.
  // A missing root name counts as an empty one. A subset such as `]><r/><!DOCTYPE r [` closes the
  // declaration and opens another, and it is refused because the declaration does not read back.
  const Case cases[] = {
      {"a root name with a space", {{key(u"rootName"), str(u"r x")}}, "its root name `r x` is not an XML name"},
      {"no root name", {{key(u"systemId"), str(u"s")}}, "its root name `` is not an XML name"},
      {"a quote in the system id", {{key(u"rootName"), str(u"r")}, {key(u"systemId"), str(u"a\" [<!ENTITY x SYSTEM 'f'>]")}},
       "its system id holds a double quote"},
      {"a quote in the public id",
       {{key(u"rootName"), str(u"r")}, {key(u"publicId"), str(u"p\"")}, {key(u"systemId"), str(u"s")}},
       "its public id holds a character a public id cannot hold"},
      {"a subset that ends the declaration",
       {{key(u"rootName"), str(u"r")}, {key(u"internalSubset"), str(u"]><r/><!DOCTYPE r [")}}, "it does not read back"},
      {"a subset that is not markup", {{key(u"rootName"), str(u"r")}, {key(u"internalSubset"), str(u"x")}},
       "it does not read back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = bare(withDocType(doc, c.docType));
    // The failures share one opening, and the case adds the reason.
    EXPECT_NE(out.find(std::string("The docType cannot be written: ") + c.failure), std::string::npos) << out;
  }
}

TEST_F(XmlWriterTest, NamespacesAreDeclaredWhereFirstNeeded) {
  // Two URIs, so that the cases can tell a prefix bound anew from one that is merely used again.
  const std::u16string u = u"urn:u", v = u"urn:v";
  struct Case {
    const char* what;
    ValueRef value;
    XmlReading::WriterOptions options;
    const char* expected;
  };
  // The URI decides and the prefix is only a wish: a key asking for `q` is written with `p` if `p`
  // stands for its URI in scope. Once an inner element binds `p` to urn:v, urn:u is out of reach
  // and `q` is declared. A root whose empty prefix clashes with the defaultNamespace option gets
  // the prefix oldDNS. The xml prefix needs no declaration, and a qualified name used as a value
  // has its prefix declared too.
  const Case cases[] = {
      {"a child in its parent's namespace",
       object({{key(name(u"a", u"p", u)), object({{key(name(u"b", u"p", u)), num(1)}})}}), {},
       R"(<p:a xmlns:p="urn:u"><p:b>1</p:b></p:a>)"},
      {"a binding in scope wins over the key's prefix",
       object({{key(name(u"a", u"p", u)), object({{key(name(u"b", u"q", u)), num(1)}})}}), {},
       R"(<p:a xmlns:p="urn:u"><p:b>1</p:b></p:a>)"},
      {"a rebound prefix shadows the outer binding",
       object({{key(name(u"a", u"p", u)),
                object({{key(name(u"b", u"p", v)), object({{key(name(u"c", u"q", u)), num(1)}})}})}}),
       {}, R"(<p:a xmlns:p="urn:u"><p:b xmlns:p="urn:v"><q:c xmlns:q="urn:u">1</q:c></p:b></p:a>)"},
      {"the default namespace option",
       object({{key(u"a"), object({{key(u"b"), num(1)}})}}), {{"defaultNamespace", std::string("urn:d")}},
       R"(<a xmlns="urn:d"><b>1</b></a>)"},
      {"an attribute in the default namespace",
       object({{key(name(u"a", u"p", u)), object({{key(name(u"b"), {{name(u"x"), num(1)}}), num(2)}})}}),
       {{"defaultNamespace", std::string("urn:d")}}, R"(<p:a xmlns:p="urn:u"><b xmlns="urn:d" x="1">2</b></p:a>)"},
      {"a root without prefix under another default",
       object({{key(name(u"a", u"", u)), object({{key(name(u"b", u"", u)), num(1)}})}}),
       {{"defaultNamespace", std::string("urn:d")}}, R"(<oldDNS:a xmlns:oldDNS="urn:u"><oldDNS:b>1</oldDNS:b></oldDNS:a>)"},
      {"an attribute's namespace",
       object({{key(name(u"a"), {{name(u"x", u"p", u), num(1)}}), num(2)}}), {}, R"(<a xmlns:p="urn:u" p:x="1">2</a>)"},
      {"the xml prefix", object({{key(name(u"a"), {{name(u"lang", u"xml", u"http://www.w3.org/XML/1998/namespace"), str(u"en")}}), num(1)}}),
       {}, R"(<a xml:lang="en">1</a>)"},
      {"a qualified-name reference declares its prefix",
       object({{key(name(u"a"), {{name(u"type", u"xsi", u"http://www.w3.org/2001/XMLSchema-instance"),
                                   makeRef<const XmlQNameRefValue>(u"ns0:T", u"ns0", u"urn:t")}}),
                num(1)}}),
       {},
       R"(<a xmlns:ns0="urn:t" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="ns0:T">1</a>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole text is compared, so a declaration made twice, or on the wrong element, fails the
    // case.
    EXPECT_EQ(bare(c.value, c.options), c.expected);
  }
}

TEST_F(XmlWriterTest, DeclaredNamespacesGoOnTheRoot) {
  const ValueRef doc = object({{key(name(u"a", u"p", u"urn:p")), num(1)}});
  // The document itself needs only `p`; `q` and `r` can come into the output only through the
  // option.
  const std::vector<std::pair<std::string, std::string>> declared = {{"p", "urn:p"}, {"q", "urn:q"}, {"r", "urn:r"}};
  auto with = [&](const char* option) {
    return write(doc, {{"writeDeclaration", false}, {"writeDeclaredNamespaces", std::string(option)}}, declared);
  };
  // Without the option, declared namespaces that the document does not use are left out.
  EXPECT_EQ(write(doc, {{"writeDeclaration", false}}, declared), R"(<p:a xmlns:p="urn:p">1</p:a>)");
  // `p` is declared once, although both the root's own name and the option ask for it.
  EXPECT_EQ(with("All"), R"(<p:a xmlns:p="urn:p" xmlns:q="urn:q" xmlns:r="urn:r">1</p:a>)");
  // The pattern is matched against the URI. `p` does not match but is still declared, since the
  // root's name needs it.
  EXPECT_EQ(with("regex:urn:[qr]"), R"(<p:a xmlns:p="urn:p" xmlns:q="urn:q" xmlns:r="urn:r">1</p:a>)");
  EXPECT_EQ(with("regex:urn:r"), R"(<p:a xmlns:p="urn:p" xmlns:r="urn:r">1</p:a>)");
  // Spaces round an id are ignored, and so is the empty entry after the last comma. The added
  // declarations follow the order of the list, so `r` comes before `q`.
  EXPECT_EQ(with("ids: r ,q,"), R"(<p:a xmlns:p="urn:p" xmlns:r="urn:r" xmlns:q="urn:q">1</p:a>)");
  // The message quotes the id as it was given, with its leading space.
  EXPECT_NE(with("ids:q, x").find("Unable to find declared namespace with id ` x`, required by the Xml writer property "
                                  "`writeDeclaredNamespaces`."),
            std::string::npos);
  // An empty list is no empty choice: it counts as one id with an empty name, which is not found.
  EXPECT_NE(with("ids:").find("Unable to find declared namespace with id ``"), std::string::npos);
  // The keyword is compared with its letter case, so `all` is not `All`.
  EXPECT_NE(with("all").find("Value for `writeDeclaredNamespaces` is not valid. Valid values are: `All`, `regex:<regex>`, "
                             "`ids:<ns ids separated by comma>`"),
            std::string::npos);
}

// A streamed JSON record's small arrays of short strings are written from their text: the bytes
// are those of the same records read in memory (whose arrays hold their elements), under every
// option that changes an element or its text, indented or not, under text keys, refused names,
// at the root and at the depth limit.
TEST_F(XmlWriterTest, StreamedRecordsTextArraysWriteAsTheirElements) {
  // Reads one document in either of two ways; only the streaming option differs. The value read in
  // memory serves as the measure for the streamed one.
  const auto readJson = [&](const std::string& document, bool streaming) {
    Ref<Reader> reader = builtInFormat<kJsonDataFormat>().reader(SourceProvider::apply(core::toUtf16(document)), reading.ctx());
    if (streaming) reader->setOption(parser::UnknownLocation::ref(), "streaming", true, reading.ctx());
    return reader->read("payload", reading.ctx());
  };
  // Repeats the given member texts 300 times, each as a record with its round in `n`. For
  // `"t":["a"]` the first record is `{"n":0,"t":["a"]}`. Each record ends with a comma, and the
  // last comma is replaced by the closing bracket, so the list must not be empty.
  const auto records = [](const std::vector<std::string>& members) {
    std::string document = "[";
    for (int i = 0; i < 300; ++i) {
      for (const std::string& record : members) document += "{\"n\":" + std::to_string(i) + "," + record + "},";
    }
    document.back() = ']';
    return document;
  };
  struct Case {
    const char* what;
    std::vector<std::string> records;
  };
  // The raw string with the key `TEXT()` needs its own delimiter, because the `)"` in it would end
  // a plain one. The empty strings, the escaped characters and the object holding another array
  // put different elements beside and inside the text arrays.
  const Case cases[] = {
      {"plain strings",
       {R"("tags":["b"])", R"("tags":["a","","c/d"],"k":"v")", "\"tags\":[\"x\x7Fy\",\"<&>\",\"]]>\"]", R"("tags":[""])",
        R"("tags":["e0","e1","e2","e3","e4","e5","e6","e7"],"o":{"t":["p","q"]})"}},
      {"text keys", {R"("__text":["a","b"],"t":["c"])", R"j("TEXT()":["d"],"t":[""])j"}},
      {"a refused name", {R"("t":["a"])", R"("a b":["x","y"])"}},
      {"a prefixed name", {R"("p:t":["a","b"])"}},
  };
  const XmlReading::WriterOptions optionSets[] = {
      {},
      {{"indent", false}},
      {{"onInvalidChar", std::string("ignore")}},
      {{"onInvalidChar", std::string("base64")}},
      {{"defaultNamespace", std::string("urn:d")}},
      {{"escapeGT", true}, {"indent", false}},
      {{"inlineCloseOn", std::string("none")}},
  };
  // An array of records has no single root, so it is placed under one: `records` holds a `record`
  // element per item.
  const auto whole = [](const ValueRef& read) { return object({{key(u"records"), object({{key(u"record"), read}})}}); };
  for (const Case& c : cases) {
    const std::string document = records(c.records);
    for (const XmlReading::WriterOptions& options : optionSets) {
      // The expected text is what the writer makes of the records read in memory. A refused name
      // is compared the same way, so message and place must agree too.
      const std::string expected = write(whole(readJson(document, false)), options);
      // The set's number comes from its address within the array, which works because the loop
      // variable is a reference and not a copy.
      EXPECT_EQ(write(whole(readJson(document, true)), options), expected) << c.what << ", option set " << (&options - optionSets);
    }
  }
  // The last record's array (streamed: kept as its text), as the root element and nested up to
  // the writer's depth limit and one past it.
  const std::string document = records({R"("tags":["b","c"])", R"("tags":["b"])"});
  const auto lastTags = [&](bool streaming) {
    ValueRef tags;
    const ValueRef read = readJson(document, streaming);
    // Each turn overwrites the array found before, so after the loop it is the one of the last
    // record, `["b"]`.
    for (auto it = read->evaluate(reading.ctx()).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) {
      tags = it->next()->evaluate(reading.ctx()).as<model::ObjectSeqRef>()->selectValue(*key(u"tags"), reading.ctx());
    }
    return tags;
  };
  const ValueRef streamed = lastTags(true);
  const ValueRef general = lastTags(false);
  // Makes sure the streamed side really holds its array as text. With an ordinary array there, the
  // comparisons below would pass without testing anything.
  ASSERT_NE(dynamic_cast<const TextArraySeq*>(streamed->evaluate(reading.ctx()).as<model::ArraySeqRef>().get()), nullptr);
  // Puts the array under `tags` and that under the given number of `e` elements, so the `tags`
  // element stands at depth levels + 1.
  const auto nested = [](ValueRef value, std::size_t levels) {
    value = object({{key(u"tags"), value}});
    for (std::size_t i = 0; i < levels; ++i) value = object({{key(u"e"), value}});
    return value;
  };
  // 0 makes `tags` the root, kMaxDepth - 1 puts it exactly at the limit, and kMaxDepth puts it one
  // deeper. In each case both forms must give the same text, be it a document or a failure.
  for (const std::size_t levels : {std::size_t{0}, XmlWriter::kMaxDepth - 1, XmlWriter::kMaxDepth}) {
    EXPECT_EQ(bare(nested(streamed, levels)), bare(nested(general, levels))) << levels;
  }
  const std::string twoRoots = records({R"("tags":["b","c"])"});
  // The array of records stands directly under the top key, so its items ask for several roots.
  // Both ways of reading must end in the same text.
  EXPECT_EQ(bare(object({{key(u"tags"), readJson(twoRoots, true)}})), bare(object({{key(u"tags"), readJson(twoRoots, false)}})));
}

TEST_F(XmlWriterTest, BinariesAsBase64) {
  auto binary = [](std::string bytes) {
    return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
  };
  // The three bytes 68 69 21 of `hi!` fill four base64 characters exactly, so no padding follows.
  // The type attribute and both declarations are added without an option.
  EXPECT_EQ(bare(object({{key(u"a"), binary("hi!")}})),
            R"(<a xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="xsd:base64Binary">aGkh</a>)");
}

}  // namespace
}  // namespace corvane::module::xmltest
