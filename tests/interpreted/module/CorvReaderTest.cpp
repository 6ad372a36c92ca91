// The reader of the language's own notation as data: the accepted values, the failures with their
// exact texts, nesting bounded, the text decoded everywhere, values written by the writer read back
// equal; then the syntax-tree and script readings and the security of their options.
#include <gtest/gtest.h>

#include "interpreted/module/CorvFormatTesting.h"
#include "interpreted/module/reader/CorvReader.h"
#include <chrono>
#include <thread>

#include "core/exception/ExecutionException.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/SecurityManagerService.h"
#include "model/structure/NameSeq.h"
#include "model/values/AttributesValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/TemporalValues.h"
#include "model/values/TypeValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "platform/time/IsoText.h"
#include "support/CapturedLog.h"
#include "support/LargeStack.h"

namespace corvane::interpreted {
namespace {

using model::ValueRef;

// Adds the read-then-write step to the shared fixture, so that one string comparison covers a
// whole value, schemas included.
class CorvReaderTest : public corvtest::CorvFormatTest {
 protected:
  // The value read, written on one line.
  std::string reread(std::string_view text) { return line(read(text)); }
};

TEST_F(CorvReaderTest, ReadsTheLiteralsOfTheLanguage) {
  struct Case {
    const char* text;
    const char* value;  // written on one line
  };
  // The expected text is the writer's form of the value. Repeated keys stay, an empty attribute
  // list goes, and an outer namespace whose prefix is declared again inside is gone. CAFE in base
  // 16 is the bytes CA FE, written in base 64 as yv4=. Day 3 of week 18 and day 122 of 2024 are
  // both 1 May, and one day and two hours become 26 hours. A type name before a schema does not
  // convert: "12" as Number stays a string.
  const Case cases[] = {
      {"  {a: 1}  \r\n\t", "{a: 1}"},
      {R"({"a": 1, "a": 2})", "{a: 1,a: 2}"},
      {"[-0, 0.5e-3, 1E+2, 123456789012345678901234567890]", "[0, 0.0005, 1E+2, 123456789012345678901234567890]"},
      {R"(["a\u0041\n\$", "\/", "\"\\\b\f\r\t"])", R"(["aA\n\$", "/", "\"\\\b\f\r\t"])"},
      {R"([/a\/b/, /a\db/, /a\\b/, /a\\\/b/])", R"([/a\/b/, /a\db/, /a\\b/, /a\\\/b/])"},
      {R"({a @(x: 1, y: "z"): true, b @(): 2})", R"({a @(x: 1, y: "z"): true,b: 2})"},
      {"{\"a b\" @(p: 1) : 1, \"\": 2}", R"({"a b" @(p: 1): 1,"": 2})"},
      {"do { ns ns0 urn:a --- {ns0#a: 1, ns0#\"b c\": 2} }", "do {ns ns0 urn:a---{ns0#a: 1,ns0#\"b c\": 2}}"},
      {"do { ns a urn:a --- do { ns a urn:b --- {a#k: 1} } }", "do {ns a urn:b---{a#k: 1}}"},
      {R"("AQID" as Binary {base: "64"})", R"("AQID" as Binary {base: "64"})"},
      {R"("CAFE" as Binary {base: "16"})", R"("yv4=" as Binary {base: "64"})"},
      {R"("AQID" as Binary {})", R"("AQID")"},  // a string with an empty schema
      // The suffix after a binary's base is its own schema: the bytes stay, its own base too.
      {R"(["AQID" as Binary {base: "64"} as Binary {base: "16", k: 1}, 2])",
       R"(["AQID" as Binary {base: "64"} as Binary {base: "16", k: 1}, 2])"},
      {R"("12" as Number {})", R"("12")"},
      {R"({a: 1} as Object {class: "x", "a-b": [1]})", R"({a: 1} as Object {class: "x", "a-b": [1]})"},
      {"[|2024-05-01|, |2024-W18-3|, |2024-122|, |2024-05-01T10:00:00|, |2024-05-01T10:00:00-03:00|]",
       "[|2024-05-01|, |2024-05-01|, |2024-05-01|, |2024-05-01T10:00:00|, |2024-05-01T10:00:00-03:00|]"},
      {"[|10:00:00|, |10:00:00+01:00|, |Z|, |-03:00|, |P1Y2M3D|, |PT1H30M|, |P1DT2H|]",
       "[|10:00:00|, |10:00:00+01:00|, |Z|, |-03:00|, |P1Y2M3D|, |PT1H30M|, |PT26H|]"},
      // Decoded everywhere, not only in quoted strings; U+FFFF is a character like any other.
      {"{é: \"ü\uFFFF\", ü: [/ß/, |2024-05-01|]}", "{\"é\": \"ü\\uffff\",\"ü\": [/ß/, |2024-05-01|]}"},
  };
  for (const Case& c : cases) EXPECT_EQ(reread(c.text), c.value) << c.text;

  const ValueRef binary = read(R"("AQID" as Binary {base: "64"})");
  // The writer leaves an empty schema out, so the text above cannot tell it from no schema; the
  // value can.
  EXPECT_NE(read(R"("AQID" as Binary {})")->schema(ctx()), nullptr);
  // Four base 64 digits of six bits give three bytes: AQID is 000000 010000 001000 000011, that is
  // 1, 2, 3.
  EXPECT_EQ(model::BinaryValues::getBytes(*binary, true, ctx()), (std::vector<std::uint8_t>{1, 2, 3}));
  const ValueRef unicode = read("{é: 1}");
  const auto members = unicode->evaluate(ctx()).as<model::ObjectSeqRef>()->toArray(ctx());
  EXPECT_EQ((*members)[0].key()->evaluate(ctx()).as<model::QualifiedName>().name(), u"é");
  // Prefix, namespace, local name and regex each hold a character of two UTF-8 bytes, which must
  // come back as one unit, not two.
  const ValueRef inner = read("do { ns ü urn:ä --- {ü#ö: /ß/} }");
  const model::KeyValuePair pair = (*inner->evaluate(ctx()).as<model::ObjectSeqRef>()->toArray(ctx()))[0];
  const model::QualifiedName name = pair.key()->evaluate(ctx()).as<model::QualifiedName>();
  EXPECT_EQ(name.name(), u"ö");
  EXPECT_EQ(name.ns()->uri(), u"urn:ä");
  EXPECT_EQ(pair.value()->evaluate(ctx()).as<platform::RegexRef>()->pattern(), u"ß");
  // Strings longer than any buffer come back whole.
  const std::string long3000 = "\"" + std::string(3000, 'x') + "y\"";
  EXPECT_EQ(read(long3000)->evaluate(ctx()).asText()->text(), std::u16string(3000, u'x') + u"y");
}

TEST_F(CorvReaderTest, FailsWithTheTextOfWhatWasExpected) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message tells where reading stopped, which is not always where the mistake lies. In {a:
  // 1,} the brace is taken in where a key is due, so the colon is missed at the end of input; in
  // String{} the braces join the type name, as no space parts them. 0123 is the number 0 followed
  // by a stray 1. A namespace declared in one array element does not reach the next. A string
  // takes one schema suffix and a binary two, since the first of those gives the base.
  const Case cases[] = {
      {"", "false or true or null or {...} or [...] or number or /regex/ or |date| but was end of input."},
      {"  \n", "false or true or null or {...} or [...] or number or /regex/ or |date| but was end of input."},
      {"[1,]", "false or true or null or {...} or [...] or number or /regex/ or |date| but was `]`."},
      {"+1", "false or true or null or {...} or [...] or number or /regex/ or |date| but was `+`."},
      {"{a: 1,}", "Expecting ':' but was end of input"},
      {"{a 1}", "Expecting ':' but was '1'"},
      {"[1 2]", "Expecting ']' but was '2'"},
      {"nul", "Expecting 'l' but was end of input"},
      {"\"abc", "Expecting '\"' but was end of input"},
      {"\"a\tb\"", "Expecting '\"' but was '\\u0009'"},
      {"\"a\\qb\"", "Invalid escape '\\q' in a string"},
      {"\"\\u00g1\"", "Invalid unicode escape '\\u00g' in a string"},
      {"-", "readDigit"},
      {"1.", "readDigit"},
      {"1e999999999999", "Invalid number format 1e999999999999"},
      {"{ns0#a: 1}", "Unable to resolve ns ns0"},
      {"[do { ns a urn:a --- 1 }, {a#b: 2}]", "Unable to resolve ns a"},
      {"do { x }", "Expecting 'ns' or '---' but was 'x'"},
      {"/abc", "End of input reached but expected '/'"},
      {"|2024", "End of input reached but expected '|'"},
      {"\"x\" as String", "Expecting '{' but was end of input"},
      {"\"x\" as String{}", "Expecting '{' but was end of input"},
      {"[\"x\" as String {} as String {}]", "Expecting ']' but was 'a'"},
      // The document is one value: what follows it is refused.
      {"  {a: 1}  xyz", "Expecting end of input but got 'x'"},
      {"[1, 2] x", "Expecting end of input but got 'x'"},
      {"0123", "Expecting end of input but got '1'"},
      {"nulls", "Expecting end of input but got 's'"},
      {"1 2", "Expecting end of input but got '2'"},
      {"do { --- 1 } }", "Expecting end of input but got '}'"},
      {"\"x\" as String {} as String {}", "Expecting end of input but got 'a'"},
      {"\"AQID\" as Binary {base: \"64\"} as Binary {} as Binary {}", "Expecting end of input but got 'a'"},
  };
  for (const Case& c : cases) EXPECT_EQ(readFailure(c.text), c.message) << c.text;
  // Only the start is compared, because the rest depends on the failed date parsing. 30 February
  // does not exist, and the second text mixes years and months with hours, which the reader does
  // not take as one value.
  EXPECT_EQ(readFailure("|2024-02-30|").rfind("Problem while parsing date : ", 0), 0u) << readFailure("|2024-02-30|");
  EXPECT_EQ(readFailure("|P1Y2MT3H|").rfind("Problem while parsing date : ", 0), 0u);

  // Read through the reader contract, the failure names the input and shows the place.
  Ref<module::Reader> reader = module::builtInFormat<kCorvDataFormat>().reader(module::SourceProvider::apply(std::u16string(u"{a: 1,\n b 2}")), ctx());
  try {
    // read wraps the reader's exception where doRead would let it pass. The faulty member stands
    // on the second line of the input, hence the "2| " looked for in the excerpt.
    reader->read("payload", ctx());
    ADD_FAILURE() << "read";
  } catch (const module::ReaderParsingException& e) {
    EXPECT_EQ(e.message().rfind("Expecting ':' but was '2', while reading `payload` as Corv", 0), 0u) << e.message();
    EXPECT_NE(e.message().find("2| "), std::string::npos) << e.message();
  }
}

// Each opening goes one level down by another route: array, object, do block, schema. 100000
// levels are far over the bound, so the reader has to refuse the text by counting, before its
// stack runs out.
TEST_F(CorvReaderTest, DeepNestingEndsInAReaderError) {
  for (const char* open : {"[", "{a: ", "do {---", "1 as T {a: "}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += open;
    EXPECT_EQ(readFailure(deep), "The input nests more than 4094 levels deep") << open;
  }
  std::string allowed;
  for (int i = 0; i < 4000; ++i) allowed += "[";
  for (int i = 0; i < 4000; ++i) allowed += "]";
  // Below the bound the stack decides: 4000 levels take most of 8 MiB under the sanitizers.
  corvane::testing::onLargeStack([&] { EXPECT_TRUE(read(allowed)->evaluate(ctx()).is<model::ArraySeqRef>()); });
}

TEST_F(CorvReaderTest, WhatTheWriterWritesReadsBackEqual) {
  // Builds a key with its attributes. Without attributes the list is null rather than empty, as
  // for the second key below.
  auto keyWith = [](model::QualifiedName name, std::vector<std::pair<model::QualifiedName, ValueRef>> attributes) {
    std::vector<model::NameValuePair> pairs;
    for (auto& [n, v] : attributes) pairs.emplace_back(makeRef<const model::NameValue>(n), v);
    ValueRef list = pairs.empty() ? nullptr
                                  : makeRef<const model::MaterializedAttributesValue>(makeRef<model::SeqNameSeq>(std::move(pairs)));
    return makeRef<const model::DefaultKeyValue>(std::move(name), std::move(list));
  };
  const model::Namespace p(u"p", u"urn:p");
  // Some of these are easily changed on the way: a literal backslash followed by u0041 must not
  // come back as A, D800 is a surrogate without its partner, and the fractions, 1.5 seconds and
  // one nanosecond, must not be rounded away.
  const ValueRef values[] = {
      text(u"\\u0041 \\n \\\\ \\"),
      text(u"$ \"quoted\" \u0000\u0001\u001f\u007f\u0085\u00ad\u2028\ufeff\uffff"),
      text(u"é ü \U0001F600 \xD800 lone"),
      object({{"$", str("$x")}, {"if", null()}, {"a b", num(1)}, {"1a", boolean(false)}, {"é", dec("-1.25E-7")}}),
      model::ObjectValues::of(std::vector<model::KeyValuePair>{
          {keyWith(model::QualifiedName(u"a", p), {{model::QualifiedName(u"x", model::Namespace(u"", u"urn:q")), num(1)}}),
           str("v")},
          {keyWith(model::QualifiedName(u"k l", p), {}), num(2)},
          {keyWith(model::QualifiedName(u"b"), {{model::QualifiedName(u"y-z"), str("\\u0041")}}), array({})}}),
      model::StringValue::fromUtf8("s", {}, schemaOf({{"format", str("x")}, {"a-b", str("\\u0042")}, {"if", num(2)}})),
      bytes(std::string("\0\xff\x01", 3)),
      array({model::RegexValue::apply(u"a/b\\/c\\\\d"), makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate("2024-02-29")),
             makeRef<const model::PeriodValue>(platform::Duration::parse("PT1.5S")),
             makeRef<const model::PeriodValue>(platform::Period::parse("P1Y2M")),
             makeRef<const model::TimeValue>(platform::iso::parseOffsetTime("10:15:30.000000001+05:30"))}),
  };
  for (const ValueRef& value : values) {
    const std::string written = write(value);
    const ValueRef back = read(written);
    // The second writing must repeat the first, which is the test for values of all kinds.
    // Equality with the original is asked of texts alone, because the second half of the next
    // condition is true for anything else.
    EXPECT_EQ(write(back), written);
    EXPECT_TRUE(value->equals(*back, ctx()) || !value->evaluate(ctx()).is<model::TextRef>()) << written;
  }
}

TEST_F(CorvReaderTest, AScriptIsReadAsDataAndRunsOnlyWhenOnlyDataIsOff) {
  const std::string script = "%cv 2.0\n---\n{sum: 1 + 2}";
  // onlyData is on unless it is set, so the header's % is refused as the start of a value.
  EXPECT_EQ(readFailure(script), "false or true or null or {...} or [...] or number or /regex/ or |date| but was `%`.");
  corvane::testing::CapturedLog log;
  EXPECT_EQ(line(read(script, {{"onlyData", false}})), "{sum: 3}");
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].rfind("Using Corv Reader at Runtime May Cause Performance Issues.", 0), 0u);
  EXPECT_EQ(line(read("[1, 2]", {{"onlyData", false}})), "[1, 2]");
  // A script that does not compile: a syntax error, a type error (the read compiles with type checking).
  struct Refused {
    const char* script;
    const char* message;
  };
  for (const Refused& refused : {Refused{"%cv 2.0\n---\n1 +", ""},
                                 Refused{"%cv 2.0\nvar n: Number = \"one\"\n---\nn", "Expecting Type: `Number`"}}) {
    SCOPED_TRACE(refused.script);
    try {
      read(refused.script, {{"onlyData", false}});
      ADD_FAILURE() << "compiled";
    } catch (const core::ExecutionException& e) {
      // The exception is caught as the general execution error, so its kind is what tells a failed
      // compilation from a failed run.
      EXPECT_EQ(e.getKind(), "CompilationExecutionException");
      EXPECT_NE(std::string(e.what()).find(refused.message), std::string::npos) << e.what();
    }
  }
}

// The reading run grants everything here; the script's run only what the options name.
TEST_F(CorvReaderTest, AScriptReadGetsNoMorePrivilegesThanTheReaderOptionsAndTheReadingRunGrant) {
  const std::string needsResource = "%cv 2.0\n---\nreadUrl(\"classpath://cv/Core.cvl\", \"application/json\")";
  // Returns the error text, whatever the standard exception, or "read". The context is an
  // argument, since the privileges of the reading run are part of what the cases vary.
  auto failure = [&](corvane::testing::TestContext& run, const corvtest::Options& options) {
    try {
      Ref<module::Reader> reader = module::builtInFormat<kCorvDataFormat>().reader(
          module::SourceProvider::apply(std::vector<std::uint8_t>(needsResource.begin(), needsResource.end())),
          *run.context);
      for (const auto& [name, option] : options) reader->setOption(parser::UnknownLocation::ref(), name, option, *run.context);
      reader->doRead("payload", *run.context);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("read");
  };
  const std::string refused = "The given required privilege: `Resource` was not being granted for this execution.";
  corvane::testing::TestContext open;
  EXPECT_NE(failure(open, {{"onlyData", false}}).find(refused), std::string::npos);
  // Granted: the JSON reader fails on the module's text instead.
  const std::string granted = failure(open, {{"onlyData", false}, {"privileges", std::string("Resource")}});
  // The script fails either way; what matters is that the refusal is no longer the reason.
  EXPECT_EQ(granted.find(refused), std::string::npos) << granted;
  // The name is matched as written: with a leading space it does not grant the privilege.
  EXPECT_NE(failure(open, {{"onlyData", false}, {"privileges", std::string(" Resource")}}).find(refused), std::string::npos);

  using Services = model::UserDefinedServicesProvider;
  // This run has Root, so it may execute a script, but it was not given Resource. Naming Resource
  // in the options cannot hand on what the run lacks: the privilege has to come from both sides.
  corvane::testing::TestContext narrow({}, Services::Services{Services::entry<model::SecurityManagerService>(
                                               makeRef<model::DefaultSecurityManagerService>(std::vector{
                                                   model::CorvRuntimePrivilege::Root()}))});
  EXPECT_NE(failure(narrow, {{"onlyData", false}, {"privileges", std::string("Resource")}}).find(refused),
            std::string::npos);
  // Without Root the read fails with another message, and setting the privileges option is enough
  // for that: onlyData is not turned off here.
  corvane::testing::TestContext none({}, Services::Services{Services::entry<model::SecurityManagerService>(
                                             makeRef<model::DefaultSecurityManagerService>(
                                                 std::vector<model::CorvRuntimePrivilege>{}))});
  EXPECT_NE(failure(none, {{"privileges", std::string("Resource")}}).find("requires: `Root` privilege"),
            std::string::npos);
}

TEST_F(CorvReaderTest, AScriptReadRunsUnderTheReadingRunsTimeLimit) {
  using Services = model::UserDefinedServicesProvider;
  corvane::testing::TestContext limited;
  // The service wants settings while run is still to be built with that service, so a separate
  // context supplies them.
  auto budget = makeRef<model::DefaultCpuLimitService>(limited.settings);
  corvane::testing::TestContext run({}, Services::Services{Services::entry<model::CpuLimitService>(budget)});
  // The clock starts before the read and the sleep uses up time, so the limit has been passed when
  // the script begins. If the script were given a fresh budget of its own, the expected timeout
  // would not follow from this.
  budget->executionStarted(nullptr, 0, *run.context);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string script = "%cv 2.0\n---\n(1 to 1000) map $ + 1";
  Ref<module::Reader> reader = module::builtInFormat<kCorvDataFormat>().reader(
      module::SourceProvider::apply(std::vector<std::uint8_t>(script.begin(), script.end())), *run.context);
  reader->setOption(parser::UnknownLocation::ref(), "onlyData", false, *run.context);
  EXPECT_THROW(reader->doRead("payload", *run.context), core::ExecutionTimeOutException);
}

TEST_F(CorvReaderTest, TheSyntaxTreeModeGivesOneObjectPerNode) {
  corvane::testing::CapturedLog log;
  CorvReader::noticeAstMode(ctx(), 0);
  // astMode decides even with onlyData on: the script's header is parsed instead of refused, and
  // nothing is run.
  const std::string tree = line(read("%cv 2.0\n---\n1", {{"astMode", true}, {"onlyData", true}}));
  EXPECT_EQ(tree.rfind("{class: \"DocumentNode\",children: [{class: \"HeaderNode\",children: [", 0), 0u) << tree;
  EXPECT_NE(tree.find("{class: \"VersionMajor\",value: \"2\"}"), std::string::npos) << tree;
  const std::string number = "{class: \"NumberNode\",value: \"1\"}]}";
  // The tail closes the number, the list of children and the document, so the body is the
  // document's last child.
  EXPECT_EQ(tree.substr(tree.size() - number.size()), number) << tree;
  // The sum comes back as an operator node, not as 3. The writer escapes the dollar sign in its
  // strings, hence the backslash.
  EXPECT_NE(line(read("%cv 2.0\n---\n1 + 2", {{"astMode", true}})).find("{class: \"BinaryOpNode\",value: \"AdditionOpId\\$\""),
            std::string::npos);
  try {
    read("%cv 2.0\n---\n1 +", {{"astMode", true}});
    ADD_FAILURE() << "parsed";
  } catch (const CorvReaderException& e) {
    // A syntax error is the reader's own exception here, while the same script read with onlyData
    // off fails as an execution error.
    EXPECT_EQ(e.message().rfind("Problem while parsing file : ", 0), 0u) << e.message();
  }
  // The notice: at most once a day.
  const auto notices = [&] {
    int n = 0;
    for (const std::string& m : log.messages()) n += m.rfind("Using AstMode is for internal use Only.", 0) == 0;
    return n;
  };
  // The reads above may have logged the notice already, so the increase is what counts.
  const int before = notices();
  // A million days in milliseconds, so the first call comes more than a day after any earlier
  // notice and logs. The last two calls are one millisecond apart, so no more than one of them can
  // log, which makes two.
  const std::int64_t later = 86'400'000LL * 1'000'000;  // far past the reads above
  CorvReader::noticeAstMode(ctx(), later);
  CorvReader::noticeAstMode(ctx(), later + 86'400'000);
  CorvReader::noticeAstMode(ctx(), later + 86'400'001);
  EXPECT_EQ(notices(), before + 2);
}

}  // namespace
}  // namespace corvane::interpreted
