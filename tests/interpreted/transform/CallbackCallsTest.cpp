// Functions called once per item by the collection built-ins: a call starts from the frame of an
// earlier call when nothing kept that frame, a callback's index is made only when the
// function's body names the parameter it is bound to, and the frames of calls that declared a
// function or a lazy variable go once nothing uses them.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TranslatedScript.h"
#include "interpreted/listener/CorvExecutionListener.h"
#include "interpreted/node/structure/function/DirectBody.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "model/service/SettingsService.h"

namespace corvane::interpreted {
namespace {

class CallbackCallsTest : public TranslatedScriptTest {
 protected:
  // The declarations compiled (kept until the next call) and their function `f`; null when they do
  // not compile or declare no `f`.
  const FunctionDeclaration* declarationOfF(const std::string& declarations) {
    kept_ = compile(declarations + "\n", "f");
    if (!kept_) return nullptr;
    const FunctionDeclaration* declaration = nullptr;
    for (const DirectiveNode* directive : document(*kept_).header().directives()) {
      const auto* function = dynamic_cast<const FunctionDirective*>(directive);
      if (function && function->variable().name == "f") declaration = dynamic_cast<const FunctionDeclaration*>(&function->function());
    }
    return declaration;
  }

  // Each body's direct and framed forms answer alike over 60 payloads of random records, run i's
  // of recordsIn(i) records (a test failure at the first that differs); the runs that answered.
  template <std::size_t N, class Count>
  int answeredAlike(const char* const (&bodies)[N], unsigned seed, Count recordsIn);

 private:
  std::shared_ptr<InterpretedExecutable> kept_;
};

// A random record: an object with fields of every kind (some missing, some repeated, in any
// order), or now and then an item that is no object.
std::string randomRecord(std::mt19937& random, int i) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto scalar = [&]() -> std::string {
    switch (pick(7)) {
      case 0: return std::to_string(pick(100) - 20);
      case 1: return std::to_string(pick(10000)) + "." + std::to_string(pick(100));
      case 2: return "\"s" + std::to_string(pick(50)) + "\"";
      case 3: return pick(2) ? "true" : "false";
      case 4: return "null";
      case 5: return "[" + std::to_string(pick(9)) + ", \"t\"]";
      default: return "{\"b\": " + std::to_string(pick(9)) + "}";
    }
  };
  if (pick(10) == 0) return scalar();
  std::vector<std::string> fields = {"name", "age", "salary", "active", "dept", "tags", "a", "x y"};
  if (pick(4) == 0) std::shuffle(fields.begin(), fields.end(), random);
  std::string text = "{";
  bool first = true;
  for (const std::string& field : fields) {
    if (pick(6) == 0) continue;
    for (int times = pick(12) == 0 ? 2 : 1; times > 0; --times) {
      text += (first ? "\"" : ", \"") + field + "\": ";
      first = false;
      // Mostly the kind a job expects, sometimes any other.
      if (pick(4) != 0 && field == "name") text += "\"user" + std::to_string(i) + "\"";
      else if (pick(4) != 0 && (field == "age" || field == "salary")) text += std::to_string(pick(90)) + ".5";
      else if (pick(4) != 0 && field == "active") text += pick(2) ? "true" : "false";
      else text += scalar();
    }
  }
  return text + "}";
}

// Random records as a payload.
std::string randomRecords(std::mt19937& random, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i ? ", " : "") + randomRecord(random, i);
  return text + "]";
}

// A body compiled twice over the input `payload`: as it runs, and with a listener that hears and
// keeps nothing, whose presence alone makes every call take a frame.
struct DirectAndFramed {
  std::shared_ptr<InterpretedExecutable> direct;
  std::shared_ptr<InterpretedExecutable> framed;
};

DirectAndFramed compileTwice(corvane::testing::ScriptPipeline& pipeline, const std::string& text) {
  auto direct = pipeline.compile(text, {"payload"});
  auto framed = pipeline.compile(text, {"payload"});
  EXPECT_EQ(direct.index(), 0u) << std::get<1>(direct);
  EXPECT_EQ(framed.index(), 0u);
  if (direct.index() != 0 || framed.index() != 0) return {};
  std::get<0>(framed)->addExecutionListener(std::make_shared<CorvExecutionListener>());
  return {std::get<0>(direct), std::get<0>(framed)};
}

// Both forms run over the payload answer alike (both fail, or both answer the same text); `framed`
// then holds the framed form's answer.
::testing::AssertionResult answerAlike(corvane::testing::ScriptPipeline& pipeline, const DirectAndFramed& compiled,
                                       const std::string& payload, corvane::testing::ScriptPipeline::Outcome& framed) {
  framed = pipeline.run(*compiled.framed, {{"payload", payload}});
  const auto found = pipeline.run(*compiled.direct, {{"payload", payload}});
  if (found.ok == framed.ok && found.text == framed.text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << payload << "\n" << found.text << "\n" << framed.text;
}

template <std::size_t N, class Count>
int CallbackCallsTest::answeredAlike(const char* const (&bodies)[N], unsigned seed, Count recordsIn) {
  std::mt19937 random(seed);
  int answered = 0;
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const DirectAndFramed compiled = compileTwice(pipeline_, scriptText("", body));
    EXPECT_TRUE(compiled.direct && compiled.framed);
    if (!compiled.direct || !compiled.framed) return answered;
    for (int run = 0; run < 60; ++run) {
      const std::string records = randomRecords(random, recordsIn(run));
      corvane::testing::ScriptPipeline::Outcome expected;
      const ::testing::AssertionResult alike = answerAlike(pipeline_, compiled, records, expected);
      EXPECT_TRUE(alike);
      if (!alike) return answered;
      answered += expected.ok ? 1 : 0;
    }
  }
  return answered;
}

// A run's services whose settings are the given properties.
corvane::testing::TestContext::Services withSettings(
    std::initializer_list<std::pair<const char*, const char*>> properties) {
  auto table = makeRef<model::MapPropertyTable>();
  for (const auto& [key, value] : properties) table->set(key, value);
  corvane::testing::TestContext::Services given;
  given.insert(model::UserDefinedServicesProvider::entry<model::SettingsService>(makeRef<model::SimpleSettingsService>(
      makeRef<model::PropertiesSettings>(table), model::DefaultLanguageLevelService::instance(),
      model::LoggingNotificationService::instance())));
  return given;
}

TEST_F(CallbackCallsTest, EveryCallSeesItsOwnBindingsWhateverKeepsTheFrames) {
  struct Case {
    const char* declarations;
    const char* body;
    const char* output;
  };
  const Case cases[] = {
      // Functions and lazy results made in a call keep that call's frame.
      {"", "([1, 2, 3] map (x) -> () -> x) map $()", "[1,2,3]"},
      {"", "[1, 2, 3] map (x) -> ([x, x] map (y) -> x + y)", "[[2,2],[4,4],[6,6]]"},
      {"", "[1, 2] map (x) -> {a: x, b: [x] map (y) -> y * x}", R"([{"a":1,"b":[1]},{"a":2,"b":[4]}])"},
      // Recursion inside a callback: the inner calls find no frame to reuse.
      {"fun sum(n) = if (n <= 0) 0 else n + sum(n - 1)\n", "[3, 4, 0] map sum($)", "[6,10,0]"},
      {"fun sum(n) = if (n <= 0) 0 else n + sum(n - 1)\n", "map([3, 4, 0], sum)", "[6,10,0]"},
      // A callback calling another callback of the same function.
      {"fun twice(x) = x * 2\n", "[[1, 2], [3]] map (xs) -> map(xs, twice)", "[[2,4],[6]]"},
      // Locals of one call are gone in the next.
      {"", "[1, 2] map (x) -> do { var y = x * 10 --- y + x }", "[11,22]"},
      {"", "[1, 2, 3] filter (x) -> do { var big = x > 1 --- big }", "[2,3]"},
      // Criteria called twice per comparison, with the frame of the previous call each time.
      {"", "[3, 1, 2] orderBy (x) -> do { var k = -x --- k }", "[3,2,1]"},
      // Lambdas made at every call of a function: the frame kept for the next one is reset.
      {"fun twice(xs) = xs map (x) -> x * 2\n", "[[1, 2], [3], []] map twice($)", "[[2,4],[6],[]]"},
      {"fun adder(n) = (x) -> x + n\n", "[1, 2, 3] map do { var f = adder($) --- f(10) }", "[11,12,13]"},
      {"", "[1, 2, 3] map (i) -> ([i, 1] map (x) -> do { var y = x * i --- y })[0]", "[1,4,9]"},
      {"", R"([[1, "a"], [2, "b"], []] map ($ joinBy ","))", R"(["1,a","2,b",""])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile(c.declarations, c.body);
    ASSERT_TRUE(executable);
    EXPECT_EQ(runCompact(*executable), c.output);
    // A second run of the same executable: its functions' kept frames belong to the first run.
    EXPECT_EQ(runCompact(*executable), c.output);
  }
}

TEST_F(CallbackCallsTest, AModuleFunctionAsCallbackInSeveralRuns) {
  pipeline_.module("mylib::Twice", "%cv 2.0\nfun twice(x) = x * 2\nfun pairs(xs) = xs map (x, i) -> [i, twice(x)]\n");
  std::shared_ptr<InterpretedExecutable> executable =
      compile("import * from mylib::Twice\n", "{a: map([1, 2], twice), b: pairs([5, 6])}");
  ASSERT_TRUE(executable);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(runCompact(*executable), R"({"a":[2,4],"b":[[0,10],[1,12]]})");
}

TEST_F(CallbackCallsTest, AModuleFunctionsCallHeldByWhatItMadeKeepsItsOwnBindingsUntilLetGo) {
  // Each call's frame is held by the lambda its result or answer keeps, and goes back to the function
  // when that lets go: calls whose results are still held must not share it.
  pipeline_.module("mylib::Made", "%cv 2.0\nfun vals(o) = o pluck (v, k) -> v\nfun adder(n) = (x) -> x + n\n"
                                  "fun tagged(xs, t) = xs map (x) -> [t, x]\n"
                                  "fun pair(n) = [(x) -> x + n, (x) -> x * n]\n");
  struct Case {
    const char* body;
    const char* output;
  };
  const Case cases[] = {
      {"[{a: 1}, {a: 2, b: 3}, {}] map vals($)", "[[1],[2,3],[]]"},
      {"do { var xs = [{a: 1}, {b: 2}] map vals($) --- [xs[1], xs[0], xs[1]] }", "[[2],[1],[2]]"},
      {"do { var fs = [1, 2, 3] map adder($) --- fs map $(10) }", "[11,12,13]"},
      {"do { var f = adder(1) var g = adder(2) --- [g(0), f(0), adder(3)(0), g(1)] }", "[2,1,3,3]"},
      {"[[1, 2], [3]] map tagged($, $$) map ($ map $[0] + $[1])", "[[1,2],[4]]"},
      // One lambda of a call let go while the other still holds the call.
      {"[pair(2)[1], pair(3)[1], pair(4)[0]] map $(5)", "[10,15,9]"},
      {"do { var m = pair(2)[1] var k = pair(3)[0] --- [m(5), k(5), m(1)] }", "[10,8,2]"},
      {"do { var ts = [\"a\", \"b\"] map tagged([1], $) --- ts ++ (ts map $) }",
       R"([[["a",1]],[["b",1]],[["a",1]],[["b",1]]])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile("import * from mylib::Made\n", c.body);
    ASSERT_TRUE(executable);
    for (int run = 0; run < 3; ++run) EXPECT_EQ(runCompact(*executable), c.output);
  }
}

TEST_F(CallbackCallsTest, AParameterIsMarkedUnreadOnlyWhenNothingInTheBodyNamesIt) {
  struct Case {
    const char* body;
    std::vector<bool> read;
  };
  const Case cases[] = {
      {"(v, i) -> v", {true, false}},
      {"(v, i) -> i", {false, true}},
      {"(v, i) -> v.i", {true, false}},
      {"(v, i) -> [v] map (w) -> i", {true, true}},
      {"(v, i) -> \"$(i)\"", {false, true}},
      // A shadowing name counts as a read.
      {"(v, i) -> do { var i = 5 --- i }", {false, true}},
      // Typed parameters and parameters with defaults stay as they are.
      {"(v, i: Number) -> v", {true, true}},
      {"(v, i = 1) -> v", {true, true}},
      // Untyped parameters among typed ones and defaults, and more of them than one stopping walk takes.
      {"(a: Number, v, i, b = 1) -> i", {true, false, true, true}},
      {"(a, b, c, d) -> d + a", {true, false, false, true}},
      {"(a, b, c, d, e) -> e + b", {false, true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile("", c.body);
    ASSERT_TRUE(executable);
    const auto* function = dynamic_cast<const FunctionDeclaration*>(&document(*executable).body());
    ASSERT_NE(function, nullptr);
    ASSERT_EQ(function->params().size(), c.read.size());
    for (std::size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(!function->params()[i]->unread(), c.read[i]) << i;
  }
}

TEST_F(CallbackCallsTest, ABuiltInHandsTheIndexToEveryCallbackThatReadsIt) {
  struct Case {
    const char* body;
    const char* output;
  };
  const Case cases[] = {
      {"[10, 20] map (v, i) -> i", "[0,1]"},
      {"[10, 20] map (v, i) -> v", "[10,20]"},
      {"[10, 20] map $$ + $", "[10,21]"},
      {"[5, 6, 7] filter $$ > 0", "[6,7]"},
      {"[3, 1, 2] orderBy -$$", "[2,1,3]"},
      {"[5, 6] groupBy $$", R"({"0":[5],"1":[6]})"},
      {"[1, 1, 2] distinctBy $$", "[1,1,2]"},
      {"{a: 1, b: 2} mapObject (v, k, i) -> {(k): i}", R"({"a":0,"b":1})"},
      {"{a: 1, b: 2} pluck (v, k, i) -> i", "[0,1]"},
      {"{a: 1, b: 2} filterObject (v, k, i) -> i > 0", R"({"b":2})"},
      {"[10, 20] map (v, i) -> [1] map (w) -> i", "[[0],[1]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile("", c.body);
    ASSERT_TRUE(executable);
    EXPECT_EQ(runCompact(*executable), c.output);
  }
}

// Callback bodies that run over their arguments without a frame answer (or fail) exactly as when
// each call runs in a frame of its own, which a run with a listener always does: over random
// records, with one frame left under the stack limit and with none.
TEST_F(CallbackCallsTest, ABodyRunOverItsArgumentsAnswersAsInAFrame) {
  const char* const bodies[] = {
      "payload filter $.active map { name: $.name, dept: $.dept, pay: $.salary * 12 }",
      "payload map $.a.b",
      "payload map -$.age",
      "payload map (r, i) -> { n: r.name, i: i, lit: \"k\", nested: { s: r.\"x y\", t: r.tags[0] } }",
      "payload map $.age + $.salary",
      "payload map $.age * 2 - $.salary / 4 + 1",
      "payload filter $.age > 40",
      "payload map $.name ++ \"!\"",
      "payload map $.name!",
      "payload map (r) -> r",
      "payload map { (\"k\"): $.dept }",
      "payload map (r: Object) -> r.name",
      "payload map (r = 1) -> r.dept",
      "payload map { t: $.tags.b, s: $.\"x y\".b, n: $.name.b }",
      // Constructors whose members are null-safe, asserted, literal, computed or lazy (an array
      // the reader made, written after the object is made).
      "payload map { n: $.name?, d: $.dept!, lit: 3, t: $.tags, p: $.salary * 12, m: -$.age }",
      "payload map (r) -> { a: r.a?, k: \"v\", s: r.salary, t: r.tags, c: { n: r.name?, d: r.dept } }",
      // Criteria of equalities, answered without their Boolean, and of other values.
      "payload filter ($.active == true) map { name: $.name, dept: $.dept, salary: $.salary }",
      "payload filter ($.dept == $.name)",
      "payload filter $.active?",
      "payload filter (r) -> r.age",
  };
  std::mt19937 random(7);
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const std::string text = scriptText("", body);
    const DirectAndFramed compiled = compileTwice(pipeline_, text);
    ASSERT_TRUE(compiled.direct && compiled.framed);
    for (int round = 0; round < 8; ++round) {
      const std::string records = randomRecords(random, 60);
      // A frame limit that refuses the frameless calls too, and the setting that makes a selection
      // answer the first of repeated keys (which the remembered probe must then leave alone).
      const std::pair<const char*, const char*> settings[] = {{"256", "false"}, {"1", "false"}, {"256", "true"}};
      for (const auto& setting : settings) {
        const char* const limit = setting.first;
        const char* const first = setting.second;
        const auto services = [&] {
          return withSettings({{"com.ostrandel.cv.stacksize", limit},
                               {"com.ostrandel.cv.valueSelector.selectsAlwaysFirst", first}});
        };
        const auto expected = pipeline_.run(*compiled.framed, {{"payload", records}}, services());
        const auto answered = pipeline_.run(*compiled.direct, {{"payload", records}}, services());
        ASSERT_EQ(answered.ok, expected.ok) << records << "\n" << answered.text << "\n" << expected.text;
        ASSERT_EQ(answered.text, expected.text) << records;
      }
    }
  }
}

// With valueSelector.selectsAlwaysFirst on, a repeated key at the position a member's selection
// found before is the later one: the first must be answered, as in a frame.
TEST_F(CallbackCallsTest, TheFirstOfRepeatedKeysIsAnsweredWhenTheSettingAsksForIt) {
  const char* const bodies[] = {
      "payload map { n: $.name, d: $.dept }",
      "payload map { n: $.name?, s: $.salary * 2 }",
      "payload filter $.active map { n: $.name }",
  };
  // The first record puts each name one member later than the second's first occurrence.
  const std::string records =
      R"([{"a": 1, "name": "x", "dept": "d", "salary": 1, "active": true},)"
      R"( {"name": "first", "name": "later", "dept": "d1", "dept": "d2", "salary": 1, "salary": 2, "active": true}])";
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const DirectAndFramed compiled = compileTwice(pipeline_, scriptText("", body));
    ASSERT_TRUE(compiled.direct && compiled.framed);
    for (const char* first : {"false", "true"}) {
      SCOPED_TRACE(first);
      const auto services = [&] { return withSettings({{"com.ostrandel.cv.valueSelector.selectsAlwaysFirst", first}}); };
      for (int run = 0; run < 2; ++run) {
        const auto expected = pipeline_.run(*compiled.framed, {{"payload", records}}, services());
        const auto answered = pipeline_.run(*compiled.direct, {{"payload", records}}, services());
        ASSERT_TRUE(expected.ok) << expected.text;
        ASSERT_EQ(answered.text, expected.text);
      }
    }
  }
}

// The same bodies over one record at a time, one run per record, so that every record's answer
// is compared (a run over many records mostly stops at the first that fails) while the sites'
// remembered positions and keys stay warm from record to record. The last bodies have no
// frameless form: without a listener their selection nodes take the literal names themselves.
TEST_F(CallbackCallsTest, ABodyRunOverItsArgumentsAnswersAsInAFrameForEveryRecord) {
  const char* const bodies[] = {
      "payload filter $.active map { name: $.name, dept: $.dept, pay: $.salary * 12 }",
      "payload map { n: $.name, lit: \"k\", a: { b: $.a.b, s: $.\"x y\" } }",
      "payload map (r, i) -> { i: i, d: r.dept, n: r.name! }",
      "payload map $.a.b",
      "payload map $.age * 2 - $.salary / 4 + 1",
      "payload filter $.age > 40",
      "payload map $.name ++ \"!\"",
      "payload map { t: $.tags.b, s: $.\"x y\".b }",
      "payload map { n: $.name?, d: $.dept!, lit: 3, t: $.tags, p: $.salary * 12, m: -$.age }",
      "payload map (r) -> if (r.active) r.name else r.dept",
      "payload map (r) -> do { var n = r.name --- { n: n, d: r.dept, a: r.a.b } }",
      "payload map (r) -> [r.name, r.age]",
      "payload filter ($.active == true) map { name: $.name, dept: $.dept, salary: $.salary }",
      "payload filter (r) -> r.salary == r.age",
  };
  std::mt19937 random(11);
  int answered = 0;
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const std::string text = scriptText("", body);
    const DirectAndFramed compiled = compileTwice(pipeline_, text);
    ASSERT_TRUE(compiled.direct && compiled.framed);
    for (int i = 0; i < 150; ++i) {
      const std::string records = "[" + randomRecord(random, i) + "]";
      corvane::testing::ScriptPipeline::Outcome expected;
      ASSERT_TRUE(answerAlike(pipeline_, compiled, records, expected));
      answered += expected.ok ? 1 : 0;
    }
  }
  // Most records have the fields of the kinds the bodies expect.
  EXPECT_GT(answered, 600);
}

// A JSON string of random CSV text (a header of the fields, rows that may be short or long) or
// XML text (records with an attribute or none, fields missing, repeated or in another order).
std::string randomTable(std::mt19937& random, bool xml, int count) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> fields = {"name", "age", "dept", "salary", "active"};
  const auto field = [&](const std::string& name, int i) {
    if (name == "name") return "user" + std::to_string(i);
    if (name == "age") return std::to_string(pick(60) + 18);
    if (name == "dept") return std::string(pick(3) == 0 ? "user1" : pick(2) ? "eng" : "ops");
    if (name == "salary") return std::to_string(pick(9000)) + "." + std::to_string(pick(100));
    return std::string(pick(5) == 0 ? "maybe" : pick(2) ? "true" : "false");
  };
  std::string text = xml ? "<records>" : "name,age,dept,salary,active\\n";
  for (int i = 0; i < count; ++i) {
    if (xml) {
      text += pick(3) ? "<record id=\\\"" + std::to_string(i) + "\\\">" : "<record>";
      std::vector<std::string> names = fields;
      if (pick(4) == 0) std::shuffle(names.begin(), names.end(), random);
      for (const std::string& name : names) {
        if (pick(8) == 0) continue;
        for (int times = pick(10) == 0 ? 2 : 1; times > 0; --times) text += "<" + name + ">" + field(name, i) + "</" + name + ">";
      }
      text += "</record>";
    } else {
      const int width = pick(8) == 0 ? pick(7) : 5;
      for (int k = 0; k < width; ++k) text += (k ? "," : "") + (k < 5 ? field(fields[static_cast<std::size_t>(k)], i) : "x");
      text += "\\n";
    }
  }
  return "\"" + text + (xml ? "</records>" : "") + "\"";
}

// The same over records read from CSV (whose sequences make each field's value from the key they
// hold) and from XML (whose records with attributes stand in front of their objects).
TEST_F(CallbackCallsTest, ABodyRunOverCsvAndXmlRecordsAnswersAsInAFrame) {
  struct Case {
    bool xml;
    const char* body;
  };
  const Case cases[] = {
      {false, "read(payload, \"application/csv\") filter ($.active == \"true\") map { name: $.name, dept: $.dept, salary: $.salary }"},
      {false, "read(payload, \"application/csv\") filter ($.dept == $.name) map $.age"},
      {false, "read(payload, \"application/csv\") map { n: $.name, pay: $.salary * 12, a: $.active? }"},
      {true, "read(payload, \"application/xml\").records.*record filter ($.active == \"true\") map { name: $.name, dept: $.dept }"},
      {true, "read(payload, \"application/xml\").records.*record map { n: $.name?, d: $.dept?, s: $.salary? }"},
      {true, "read(payload, \"application/xml\").records.*record filter ($.dept? == \"eng\") map $.age"},
  };
  std::mt19937 random(13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const DirectAndFramed compiled = compileTwice(pipeline_, scriptText("", c.body));
    ASSERT_TRUE(compiled.direct && compiled.framed);
    for (int round = 0; round < 40; ++round) {
      // Mostly one record a run, so that every record's answer is compared; now and then many.
      const std::string table = randomTable(random, c.xml, round % 8 == 0 ? 40 : 1);
      corvane::testing::ScriptPipeline::Outcome expected;
      ASSERT_TRUE(answerAlike(pipeline_, compiled, table, expected));
    }
  }
}

// An equality of a CSV field with a string literal compares the field's text where the record
// holds it: the same answers as the general path over fields quoted, escaped, empty, long,
// non-ASCII or missing (short rows), under a repeated header name and past the header (long rows).
TEST_F(CallbackCallsTest, ACsvFieldComparedWithAStringAnswersAsTheGeneralPath) {
  // Each field as written in the CSV (in a JSON string) and the literal it should equal.
  struct Field {
    const char* written;
    const char* literal;
  };
  const std::string longText(80, 'q');
  const std::vector<Field> pool = {
      {"true", "true"},          {"\\\"true\\\"", "true"},     {"TRUE", "TRUE"},
      {" true", " true"},        {"", ""},                     {"\\\"\\\"", ""},
      {"a\\\\,b", "a,b"},        {"\\\"a,b\\\"", "a,b"},       {"\\\"x \\\"\\\"y\\\"\\\"\\\"", "x \\\"y\\\""},
      {"\u00e9t\u00e9", "\u00e9t\u00e9"}, {"\u65e5\u672c", "\u65e5\u672c"}, {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
      {"tru", "tru"},            {"truex", "truex"},
  };
  // Past the units a field's value copies, a field views the record's units.
  const std::string longer = longText + "r";
  std::vector<Field> all = pool;
  all.push_back({longText.c_str(), longText.c_str()});
  all.push_back({longer.c_str(), longer.c_str()});
  std::mt19937 random(17);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // A header with a repeated name (the first position answers) and rows of two to six fields.
  const auto table = [&](int count) {
    std::string text = "\"name,active,note,name\\n";
    for (int i = 0; i < count; ++i) {
      const std::size_t width = 2 + pick(5);
      for (std::size_t k = 0; k < width; ++k) text += std::string(k ? "," : "") + all[pick(all.size())].written;
      text += "\\n";
    }
    return text + "\"";
  };
  const char* const shapes[] = {
      "$.active == \"%\"", "\"%\" == $.note", "$.name == \"%\"", "$.column_4 == \"%\"", "(r) -> r.active == \"%\"",
  };
  int kept = 0;
  for (const char* shape : shapes) {
    for (const Field& field : all) {
      std::string criteria = shape;
      criteria.replace(criteria.find('%'), 1, field.literal);
      const std::string body = "read(payload, \"application/csv\") filter (" + criteria + ") map [$.name, $.active, $.note]";
      SCOPED_TRACE(body);
      const DirectAndFramed compiled = compileTwice(pipeline_, scriptText("", body));
      ASSERT_TRUE(compiled.direct && compiled.framed);
      for (int round = 0; round < 6; ++round) {
        // One record a run, so that every record's answer is compared; now and then many.
        const std::string records = table(round % 3 == 0 ? 60 : 1);
        corvane::testing::ScriptPipeline::Outcome expected;
        ASSERT_TRUE(answerAlike(pipeline_, compiled, records, expected));
        kept += expected.ok && expected.text.size() > 4 ? 1 : 0;
      }
    }
  }
  // The literals match fields often enough that both answers are compared.
  EXPECT_GT(kept, 50);
}

// An array spread into an object whose elements a map's direct body builds hands their members
// over without the objects: the same members, order, duplicates and failures (their places
// included) as the general path, for elements that are no object or null too, beside other parts
// and spreads, and read by the JSON and the XML writer.
TEST_F(CallbackCallsTest, AnArraySpreadOfMappedObjectsAnswersAsTheGeneralPath) {
  const char* const bodies[] = {
      "{ (payload map { record: $ }) }",
      "{ records: { (payload map { record: $ - \"tags\" }) } }",
      "{ a: 0, (payload map { n: $.name, n: $.age, t: $.tags }), a: 1, (payload map { d: $.dept }) }",
      "{ (payload map { a: { n: $.name, s: $.\"x y\" }, pay: $.salary * 12, lit: \"k\" }) }",
      "{ (payload map ($ - \"tags\")) }",
      "{ (payload map (r, i) -> { i: i, r: r.name }) }",
      "{ (payload map $) }",
      "{ (payload filter $.active map { name: $.name, active: $.active }) }",
      "{ (payload map { name @(n: 1): $.name }) }",
      "sizeOf({ (payload map { a: $.a, b: $.name }) })",
      "write({ records: { (payload map { record: $ - \"tags\", r: $.name }) } }, \"application/xml\")",
  };
  // Several elements a run: the members of one are let go when the next is read. Records without
  // a failing element are answered often enough that both outputs are compared.
  EXPECT_GT(answeredAlike(bodies, 19, [](int run) { return 1 + run % 5; }), 200);
}

// A removal by a text literal inside a direct body (a member's value, an operand, the body
// itself) answers the object the operator answers without calling it: the same members, order,
// duplicates removed, nothing removed, removals of removals, and the same failures and places
// where the operand is no plain object (a number, a string, null, a record that is no object),
// read by the JSON and the XML writer and by selections of the result.
TEST_F(CallbackCallsTest, ARemovalByTextInADirectBodyAnswersAsTheGeneralPath) {
  const char* const bodies[] = {
      "{ records: { (payload map { record: $ - \"tags\" }) } }",
      "payload map { record: $ - \"name\", n: $.name }",
      "payload map { r: $ - \"absent\", s: $ - \"\", t: $ - \"x y\" }",
      "payload map { r: ($ - \"tags\") - \"name\", a: ($ - \"a\").dept }",
      "payload map { r: $.tags - \"b\", s: $.\"x y\" - \"b\" }",
      "payload map { r: $.age - \"age\" }",
      "payload map { r: { k: $.name, tags: 1, k: 2 } - \"k\" }",
      "payload map sizeOf($ - \"dept\")",
      "write(payload map { record: $ - \"tags\" }, \"application/xml\")",
  };
  // Mostly one record a run, so that every record's answer is compared; both outcomes often enough.
  EXPECT_GT(answeredAlike(bodies, 23, [](int run) { return run % 10 == 0 ? 20 : 1; }), 100);
}

// Which bodies have the frameless form: only those that read nothing but their own parameters
// and keep nothing of the frame.
TEST_F(CallbackCallsTest, OnlyBodiesOverTheirOwnParametersRunWithoutAFrame) {
  struct Case {
    const char* declarations;
    bool direct;
  };
  const Case cases[] = {
      {"fun f(x) = x.a", true},
      {"fun f(x) = x.a.b * 2 + -x.c", true},
      {"fun f(x, i) = { a: x.a, b: { c: i }, d: 1 }", true},
      {"fun f(x) = x[0]", true},
      {"fun f(x) = 5", true},
      {"var outer = 2\nfun f(x) = x.a * outer", false},
      {"fun f(x) = () -> x", false},
      {"fun f(x) = [x.a]", false},
      {"fun f(x) = g(x)\nfun g(y) = y", false},
      {"fun f(x) = do { var y = x --- y }", false},
      {"fun f(x) = if (x.a) 1 else 2", false},
      {"fun f(x) = { (x.k): 1 }", false},
      {"fun f(x) = { (a: 1) if x.b }", false},
      {"fun f(x): Number = x.a", false},
      // A prefixed key reads its namespace from the frame; attributes are any expression.
      {"ns p http://example.com/p\nfun f(x) = { p#a: x.a }", false},
      {"fun f(x) = { a @(n: x.b): x.a }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    const FunctionDeclaration* declaration = declarationOfF(c.declarations);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration->directBody() != nullptr, c.direct);
  }
}

TEST_F(CallbackCallsTest, ADirectBodyTellsWhetherItReadsItsItemOnlyBySelectionsByName) {
  // Only such a body may be handed a streamed member's value without the wrapper of its key's
  // attributes.
  struct Case {
    const char* declarations;
    bool byName;
  };
  const Case cases[] = {
      {"fun f(x) = x.a", true},
      {"fun f(x) = x.a.b * 2 + -x.c", true},
      {"fun f(x) = x.active == \"true\"", true},
      {"fun f(x, i) = { a: x.a, b: { c: i }, d: 1 }", true},
      {"fun f(x) = 5", true},
      {"fun f(x, y) = y", true},
      {"fun f(x) = x", false},
      {"fun f(x) = { a: x.a, b: x }", false},
      {"fun f(x) = x.a == x", false},
      {"fun f(x) = x[0]", false},
      {"fun f(x) = x.@id", false},
      {"fun f(x) = { id: x.@id, a: x.a }", false},
      {"fun f(x) = x.*a", false},
      {"fun f(x) = x.&a", false},
      // A presence test runs with a frame.
      {"fun f(x) = x.a?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    const FunctionDeclaration* declaration = declarationOfF(c.declarations);
    ASSERT_NE(declaration, nullptr);
    const auto* body = declaration->directBody();
    EXPECT_EQ(body != nullptr && body->selectsFromArgumentByName(), c.byName);
  }
}

// Hears every node and keeps the most frames that the run held alive at once.
class PeakFrames final : public CorvExecutionListener {
 public:
  void postExecution(const ValueNode&, const model::ValueRef&, ExecutionContext& ctx) override {
    if (const RunFrames* frames = ctx.executionStack().joinedRunFrames()) peak = std::max(peak, frames->size());
  }
  std::size_t peak = 0;
};

TEST_F(CallbackCallsTest, ACallbackThatDeclaresLeavesABoundedNumberOfFramesBehind) {
  struct Case {
    const char* callback;
  };
  // Each answers {n, e} of a record {u: {n, e}}.
  const Case cases[] = {
      {"{n: $.u.n, e: $.u.e}"},  // the repeated chain becomes a lazy variable
      {"do { var u = $.u --- {n: u.n, e: u.e} }"},
      {"do { @Lazy() var u = $.u --- {n: u.n, e: u.e} }"},
      {"do { @Lazy() var unused = $.u.n + 1 --- {n: $.u.n, e: $.u.e} }"},
      {"do { fun n(r) = r.u.n --- {n: n($), e: $.u.e} }"},
      {"do { var n = (r) -> r.u.n --- {n: n($), e: $.u.e} }"},
      {"([$.u] map (u) -> {n: u.n, e: u.e})[0]"},  // a lambda made at every call
      // A declared function's call makes a lambda whose frame stays with the function's kept one.
      {"do { fun n(r) = ([r] map (x) -> do { var y = x.u.n --- y })[0] --- {n: n($), e: $.u.e} }"},
      {"do { fun n(r) = [r] map ((x) -> x.u.n) reduce (a, b) -> a + b --- {n: n($), e: $.u.e} }"},
  };
  constexpr int kRecords = 4000;
  const std::string declarations =
      "var records = (1 to " + std::to_string(kRecords) + ") map {u: {n: $, e: $ * 2}}\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callback);
    std::shared_ptr<InterpretedExecutable> executable =
        compile(declarations, std::string("sum(records map ") + c.callback + " map ($.n + $.e))");
    ASSERT_TRUE(executable);
    auto frames = std::make_shared<PeakFrames>();
    executable->addExecutionListener(frames);
    EXPECT_EQ(runCompact(*executable), std::to_string(3 * kRecords * (kRecords + 1) / 2));
    EXPECT_LE(frames->peak, 4 * RunFrames::kFirstSweep);
  }
}

TEST_F(CallbackCallsTest, WhatACallDeclaredStillRunsInItsFrameAfterTheCallWhileItIsUsed) {
  struct Case {
    const char* declarations;
    const char* made;  // an object per item: its `i` and a `v` that answers 2 * i when used
    const char* use;
  };
  const Case cases[] = {
      {"", "do { fun g() = $ * 2 --- {i: $, v: g} }", "$.v()"},
      {"", "do { var g = () -> $ * 2 --- {i: $, v: g} }", "$.v()"},
      {"", "do { @Lazy() var x = $ * 2 --- {i: $, v: x} }", "$.v"},
      {"", "do { @Lazy() var x = $ * 2 --- {i: $, v: [x] map $} }", "$.v[0]"},
      {"fun twice(n) = do { fun g() = n * 2 --- g }\n", "{i: $, v: twice($)}", "$.v()"},
      // A recursive local function: its calls' frames hold it too.
      {"", "do { fun g(k) = if (k <= 0) $ * 2 else g(k - 1) --- {i: $, v: g} }", "$.v(3)"},
  };
  // Sorting holds every item at once, while later items' calls have the run look at the frames.
  constexpr int kItems = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    std::shared_ptr<InterpretedExecutable> executable =
        compile(c.declarations, "do { var sorted = ((1 to " + std::to_string(kItems) + ") map " + c.made +
                                    ") orderBy -$.i map " + c.use + " --- {first: sorted[0], sum: sum(sorted)} }");
    ASSERT_TRUE(executable);
    EXPECT_EQ(runCompact(*executable),
              "{\"first\":" + std::to_string(2 * kItems) + ",\"sum\":" + std::to_string(kItems * (kItems + 1)) + "}");
  }
}

}  // namespace
}  // namespace corvane::interpreted
