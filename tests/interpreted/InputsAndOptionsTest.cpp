/*
 * Tests how options reach a reader and how a script input puts off its read until a value is
 * needed. The fixture builds a format whose read action counts calls in `reads` and answers
 * `readResult`, so a test can check both when a read happens and what it gives. Options arrive as
 * directive nodes, which are checked by name and value type, or as host properties. An input wraps
 * a reader, a name and options, and applies the options on first use, ahead of the read. The later
 * tests follow such an input through telemetry, materialisation, its schema and a script run.
 */
#include <gtest/gtest.h>

#include "core/exception/OptionExceptions.h"
#include "interpreted/ConfigurationHelper.h"
#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/InterpreterFixtures.h"
#include "interpreted/ReaderValue.h"
#include "model/service/LoggingService.h"
#include "model/service/TelemetryService.h"
#include "model/structure/Schema.h"
#include "module/TestFormats.h"
#include "support/TestStreams.h"

namespace corvane::interpreted {
namespace {

using fixtures::HandUnit;
using model::ValueRef;
using module::testformats::mime;
using module::testformats::TestFormat;

class InputsAndOptionsTest : public testing::ValueTest {
 protected:
  InputsAndOptionsTest() : format("test", {mime("application/test")}, {".tst"}, &platform::Charset::utf8()) {
    // The action captures the fixture and looks up `readResult` when it runs, so a test may change
    // the result between two reads. A reader made here must not be read after the fixture is gone.
    format.readAction = [this](module::SourceProviderAwareReader&, model::EvaluationContext&) {
      ++reads;
      return readResult;
    };
  }

  Ref<module::Reader> reader(Ref<module::SourceProvider> source = nullptr) {
    // The default source is an empty JSON object in UTF-8. The schema test relies on both facts:
    // it expects this source's `application/json`, not the `application/test` of the format.
    if (!source) source = module::SourceProvider::apply(std::u16string(u"{}"), platform::Charset::utf8(), mime("application/json"));
    return format.reader(std::move(source), ctx());
  }
  static Ref<const ReaderValue> inputOf(Ref<module::Reader> reader, std::string name,
                                        std::vector<const DirectiveOption*> options) {
    return makeRef<const ReaderValue>(std::move(reader), std::move(name), std::move(options));
  }
  // An option of a directive as the compiler builds it: name and value nodes, located.
  const DirectiveOption& option(const char* name, ValueRef value, int at = 3) {
    // The nodes live in the unit's arena, so the returned reference, and pointers to it held in
    // option lists, stay valid for the whole test.
    auto& made = unit.make<DirectiveOption>(unit.constant(str(name)), unit.constant(std::move(value)));
    made._location(fixtures::spanOf("scripts::Main", at));
    return made;
  }

  HandUnit unit;
  TestFormat format;
  int reads = 0;
  // Handed out as is by the read action, so comparing references tells whether an input passed the
  // value through or replaced it.
  ValueRef readResult = str("content");
};

struct OptionCase {
  const char* name;
  ValueRef value;
  const char* error;  // empty when the option is set
};

// Three outcomes are covered: a declared name with a fitting value, an undeclared name, and a
// declared name with a value of the wrong type. The last shows that a directive's String is not
// converted to Boolean.
TEST_F(InputsAndOptionsTest, DirectiveOptionsAreCheckedAgainstTheDeclaredOptions) {
  const OptionCase cases[] = {
      {"streaming", boolean(false), ""},
      {"nope", boolean(true), "Option `nope` is not valid. Valid options are: `streaming`, `maxEntityCount`"},
      {"streaming", str("yes"), "Option `streaming` expects 'Boolean' but was 'String'"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reader per row keeps a setting applied by one row out of the check for empty
    // settings in another.
    Ref<module::Reader> target = reader();
    const DirectiveOption& given = option(c.name, c.value);
    if (*c.error == '\0') {
      ConfigurationHelper::configure(*target, given, ctx());
      // The expected value is fixed to `false`, so another row that succeeds must give `false` too
      // or bring its own expectation.
      EXPECT_EQ(target->settings().settingsValues().at(c.name), module::SettingValue(false));
      continue;
    }
    try {
      ConfigurationHelper::configure(*target, given, ctx());
      // Records the failure and goes on with the remaining rows, where `FAIL` would leave the test
      // body.
      ADD_FAILURE() << "configured";
    } catch (const core::LocatedExecutionException& error) {
      EXPECT_EQ(error.message(), c.error);
      EXPECT_TRUE(target->settings().settingsValues().empty());
    }
  }
}

// Host properties are looser than directives: the text "true" is accepted for the Boolean
// `streaming` and stored as a Boolean. A bad name still throws, but what the same call has already
// set is not rolled back.
TEST_F(InputsAndOptionsTest, HostPropertiesNeedDeclaredNamesOnly) {
  Ref<module::Reader> target = reader();
  // Empty properties are accepted, and the call answers the very reader it was given, hence the
  // comparison of addresses.
  EXPECT_EQ(&ConfigurationHelper::configure(*target, OptionProperties{}, model::NullLoggingService::instance()), target.get());
  try {
    ConfigurationHelper::configure(*target, OptionProperties{{"streaming", std::string("true")}, {"nope", true}},
                                  model::NullLoggingService::instance());
    FAIL() << "configured";
  } catch (const core::InvalidOptionException& error) {
    EXPECT_EQ(error.message(), "Option `nope` is not valid. Valid options are: `streaming`, `maxEntityCount`");
    // No directive stands behind a host property, so the error carries the unknown location.
    EXPECT_EQ(error.location(), parser::LocationRef(parser::UnknownLocation::ref()));
  }
  EXPECT_EQ(target->settings().settingsValues().at("streaming"), module::SettingValue(true));  // stays applied
}

// Asking for the location must not trigger the read. The first `value` does, and the second
// `value` and `evaluate` reuse its result, which leaves the counter at 1.
TEST_F(InputsAndOptionsTest, AnInputIsReadOnceOnFirstUseWithItsOptions) {
  auto input = inputOf(reader(), "payload", {&option("streaming", boolean(true))});
  EXPECT_EQ(input->location()->locationString(), "payload");
  EXPECT_EQ(reads, 0);
  const ValueRef first = input->value(ctx());
  EXPECT_EQ(input->value(ctx()), first);
  EXPECT_EQ(input->evaluate(ctx()).toString(), "content");
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(input->reader()->settings().settingsValues().at("streaming"), module::SettingValue(true));
  EXPECT_EQ(input->location()->locationString(), "payload");
}

class InputTelemetry final : public model::TelemetryService {
 public:
  void inputReadStarted(const std::string& reader, const std::string& input) override {
    events.push_back("start " + reader + " " + input);
  }
  void inputReadEnded(const std::string& reader, const std::string& input) override {
    events.push_back("end " + reader + " " + input);
  }
  std::vector<std::string> events;
};

TEST_F(InputsAndOptionsTest, TheFirstReadIsReportedToTelemetryWhenItIsOn) {
  auto telemetry = makeRef<InputTelemetry>();
  const testing::TestContext::Services services{model::UserDefinedServicesProvider::entry<model::TelemetryService>(telemetry)};
  // The service is registered here too, but the telemetry property is not set, so this shows that
  // registration alone reports nothing.
  testing::TestContext off({}, services);
  inputOf(reader(), "payload", {})->value(*off.context);
  EXPECT_TRUE(telemetry->events.empty());
  testing::TestContext on({{"com.ostrandel.cv.telemetry.enabled", "true"}}, services);
  auto input = inputOf(reader(), "payload", {});
  input->value(*on.context);
  input->value(*on.context);
  // Two uses give one start and one end, since the second use finds the value already read. The
  // reader is reported as `Test` although the format was made as `test`.
  EXPECT_EQ(telemetry->events, (std::vector<std::string>{"start Test payload", "end Test payload"}));
}

// The failure is not remembered as a result: the second use applies the options again and throws
// again. Options come before the read, so the read action is not reached and the input stays
// unread.
TEST_F(InputsAndOptionsTest, AFailingOptionFailsTheFirstUseAndIsTriedAgain) {
  auto input = inputOf(reader(), "payload", {&option("nope", boolean(true))});
  EXPECT_THROW(input->value(ctx()), core::InvalidOptionException);
  EXPECT_THROW(input->value(ctx()), core::InvalidOptionException);
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(input->isRead());
}

TEST_F(InputsAndOptionsTest, MaterializeNeverReadsAndAppliesToTheValueRead) {
  // A lazy value makes the difference visible: materialising it yields another reference than
  // `readResult`.
  readResult = model::LazyValue::apply([] { return model::StringValue::fromUtf8("lazy"); }, {});
  auto before = inputOf(reader(), "a", {});
  // Asked before the read, materialisation is only noted by the input and takes effect when the
  // value is read later.
  before->materialize(ctx());
  EXPECT_EQ(reads, 0);
  EXPECT_NE(before->value(ctx()), readResult);  // read materialised
  auto after = inputOf(reader(), "b", {});
  EXPECT_EQ(after->value(ctx()), readResult);
  // Asked after the read, it replaces the value the input holds without another read, so the two
  // inputs together make 2 reads.
  after->materialize(ctx());
  EXPECT_NE(after->value(ctx()), readResult);
  EXPECT_EQ(reads, 2);
}

TEST_F(InputsAndOptionsTest, TheSchemaTellsTheSourceWithoutReadingIt) {
  auto input = inputOf(reader(), "payload", {});
  model::SchemaRef schema = input->schema(ctx());
  // The same schema object is answered again, not an equal new one.
  EXPECT_EQ(input->schema(ctx()), schema);
  EXPECT_EQ(schema->valueOf(u"encoding", ctx())->toString(), "UTF-8");
  EXPECT_EQ(schema->valueOf(u"mediaType", ctx())->toString(), "application/json");
  EXPECT_EQ(schema->encoding(ctx()), std::optional<std::u16string>(u"UTF-8"));
  // The raw content of a source that can be read again, as bytes.
  EXPECT_EQ(schema->valueOf(u"raw", ctx())->evaluate(ctx()).kindName(), std::string("Binary"));
  EXPECT_EQ(reads, 0);
  // A name the source does not know (names are exact) is asked of the value read.
  EXPECT_FALSE(schema->valueOf(u"Encoding", ctx()));
  EXPECT_EQ(reads, 1);

  // The read value's own properties come after the source's, which hide those of their names.
  readResult = model::AsValue::apply(
      str("x"),
      model::SchemaNames::apply({model::SchemaProperty(str("encoding"), str("hidden")),
                                 model::SchemaProperty(str("extra"), num(1))}),
      {}, ctx());
  // A new input is needed because the first one has already read and keeps its earlier value.
  auto described = inputOf(reader(), "payload", {});
  std::vector<std::string> names;
  for (const model::SchemaProperty& property : described->schema(ctx())->properties(ctx()))
    names.push_back(core::toUtf8(property.nameText(ctx())) + (property.internal() ? "*" : ""));
  // A star marks an internal property. `encoding` appears once, from the source; the read value's
  // `encoding` with "hidden" is dropped, and its `extra` comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"raw*", "encoding", "mediaType", "extra"}));
  EXPECT_EQ(reads, 2);
}

// Fetching the raw bytes would use up a stream that can be read once, so the schema answers null
// and leaves the stream untouched. No media type was given with this source, so that is null as
// well.
TEST_F(InputsAndOptionsTest, TheRawContentOfAOneShotSourceIsNull) {
  auto stream = makeRef<testing::ChunkedSource>(std::vector<std::uint8_t>{'{', '}'});
  auto input = inputOf(reader(module::SourceProvider::apply(Ref<core::InputStream>(stream))), "payload", {});
  model::SchemaRef schema = input->schema(ctx());
  EXPECT_TRUE(schema->valueOf(u"raw", ctx())->evaluate(ctx()).isAbsent());
  EXPECT_TRUE(schema->valueOf(u"mediaType", ctx())->evaluate(ctx()).isAbsent());
  EXPECT_EQ(stream->reads, 0);
}

TEST_F(InputsAndOptionsTest, AScriptThatDoesNotUseItsInputNeverReadsIt) {
  VariableTable variables;
  ExternalBindings bindings;
  const DirectiveOption& bad = option("nope", boolean(true));  // would fail the read
  // The slot must be created before `variables` is moved into the header node below. It is the
  // first one, which is why the script body reads index 0.
  bindings.addVariable({variables.createVariable("payload"), false, false, {&bad}});
  auto& header = unit.make<HeaderNode>(std::vector<const DirectiveNode*>{}, std::move(variables), VariableTable{},
                                       std::move(bindings));
  // Reads the slot without using the value; then a second script uses it twice.
  ValueRef seen;
  auto& document = unit.make<DocumentNode>(header, unit.lambda([&](ExecutionContext& run) {
    seen = run.executionStack().getVariable(0);
    return num(1);
  }));
  auto script = InterpretedMappingExecutableCorv::create(document, *unit.ast, unit.tree, unit.nodes, std::nullopt);
  EXPECT_EQ(script->readerOptions("payload").size(), 1u);
  EXPECT_TRUE(script->readerOptions("undeclared").empty());
  // The same name is given both as a reader and as a plain value, to show which one fills the
  // slot.
  EXPECT_EQ(script->execute({{"payload", reader()}}, {{"payload", str("host")}}, ctx())->toString(), "1");
  ASSERT_TRUE(seen);
  // Finding the wrapper itself in the slot proves that execution passed the input along
  // unevaluated; a read would also have failed on the undeclared option.
  EXPECT_TRUE(dynamic_cast<const ReaderValue*>(seen.get()));  // the input wins over the host value
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace corvane::interpreted
