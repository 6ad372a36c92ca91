/*
 * Runs script and module executables built by hand from nodes, without parsing, and checks what
 * they return, which run events they send and which files a failed run leaves behind. The fixture
 * holds the nodes and a test format that can read and write; script() and MainModule assemble the
 * two kinds of executable from them. Dump tests point the dump folder at a temporary directory
 * through the properties of their own context. That context also matters for the order of events,
 * since a run left open ends only when it is closed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/exception/IOException.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "interpreted/Dumper.h"
#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/InterpretedModuleExecutableCorv.h"
#include "interpreted/InterpreterFixtures.h"
#include "module/TestFormats.h"
#include "parser/exception/CorvRuntimeException.h"
#include "support/CapturedLog.h"
#include "support/TempDirectory.h"
#include "support/TestStreams.h"

namespace corvane::interpreted {
namespace {

namespace fs = std::filesystem;
using fixtures::EventLog;
using fixtures::HandUnit;
using fixtures::RecordingListener;
using model::ValueRef;
using module::testformats::mime;
using module::testformats::TestFormat;

// A file that can't be opened yields an empty string, so a missing file shows up as a wrong text
// in the comparison.
std::string fileText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mask drops the file type bits, so folders and plain files can both be compared with bare
// permissions such as 0700.
unsigned permissionsOf(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting makes the lists comparable and puts "-1"
  // before "-2".
  std::sort(names.begin(), names.end());
  return names;
}

// The clock of the dumps stopped at one instant, for the scope.
struct StoppedDumpClock {
  // The clock belongs to Dumper as a whole, not to one run, so it must be reset when the scope
  // ends or later tests would go on using this one. The lambda can do without a capture because
  // `instant` is static.
  StoppedDumpClock() { Dumper::setClockForTesting([] { return instant; }); }
  ~StoppedDumpClock() { Dumper::setClockForTesting(nullptr); }
  static inline const std::chrono::system_clock::time_point instant = std::chrono::system_clock::now();
};

// Provides the parts the executables need. `unit` makes the nodes and is handed to them by
// reference, so it has to outlive the scripts built from it, which holds as long as they stay
// local to a test.
class ExecutablesTest : public testing::ValueTest {
 protected:
  ExecutablesTest() : format("test", {mime("application/test")}, {".tst"}, &platform::Charset::utf8()) {
    // Reading through this format gives "read" whatever the input holds. A dumped file with the
    // original text therefore proves that the input was copied and not read and written again.
    format.readAction = [](module::SourceProviderAwareReader&, model::EvaluationContext&) { return str("read"); };
  }

  // A script with one input "payload", the given output options and body.
  std::shared_ptr<InterpretedMappingExecutableCorv> script(const ValueNode& body,
                                                           std::vector<const DirectiveOption*> outputOptions = {}) {
    VariableTable variables;
    ExternalBindings bindings;
    // The slot must be created before `variables` is moved into the header below.
    bindings.addVariable({variables.createVariable("payload"), false, false, {}});
    // The second output directive has no options. It is there so that a test can tell that the
    // options come from the first one.
    std::vector<const DirectiveNode*> directives{&unit.make<OutputDirective>(std::move(outputOptions)),
                                                 &unit.make<OutputDirective>(std::vector<const DirectiveOption*>{})};
    auto& header = unit.make<HeaderNode>(std::move(directives), std::move(variables), VariableTable{}, std::move(bindings));
    auto& document = unit.make<DocumentNode>(header, body);
    document._location(fixtures::spanOf("scripts::Main"));
    // This text is not parsed and need not match `body`; it is the source that a dump writes out
    // as the script.
    return InterpretedMappingExecutableCorv::create(document, *unit.ast, unit.tree, unit.nodes,
                                                    std::string("%cv 2.0\n---\npayload"));
  }
  Ref<module::Reader> reader(std::u16string text = u"{\"a\": 1}") {
    return format.reader(module::SourceProvider::apply(std::move(text), platform::Charset::utf8(), mime("application/json")),
                         ctx());
  }
  // A body that throws only when it is evaluated, so the executable is built normally and the
  // failure comes from the run.
  const ValueNode& failing() {
    return unit.lambda([](ExecutionContext&) -> ValueRef {
      throw parser::CorvRuntimeException("boom", fixtures::spanOf("scripts::Main", 4));
    });
  }

  HandUnit unit;
  TestFormat format;
};

TEST_F(ExecutablesTest, WriteWithPullsTheValueAndClosesTheRunWhenAsked) {
  auto log = std::make_shared<EventLog>();
  auto body = script(unit.constant(array({num(1), num(2)})));
  const ExecutableCorv& asExecutable = *body;
  EXPECT_EQ(asExecutable.asMapping(), body.get());
  EXPECT_EQ(asExecutable.asModule(), nullptr);
  body->addExecutionListener(std::make_shared<RecordingListener>("L", log));
  // The fourth argument decides who ends the run: true closes it inside the call, false leaves
  // that to the context's owner.
  auto [result, charset] = body->writeWith(format.writer({}, std::nullopt, ctx()), {}, {}, true, ctx());
  auto seekable = refCast<core::SeekableStream>(std::get<Ref<core::InputStream>>(result));
  ASSERT_TRUE(seekable);
  // The test format writes one line for each element of the array.
  EXPECT_EQ(corvane::testing::readAll(*seekable), (std::vector<std::uint8_t>{'1', '\n', '2', '\n'}));
  EXPECT_EQ(charset, &platform::Charset::utf8());
  EXPECT_EQ(log->take().back(), "L end");  // closed by writeWith

  // Left open, the end event waits for the caller.
  testing::TestContext caller;
  // A context of its own is used, so closing it below ends this run and nothing else.
  body->writeWith(format.writer({}, std::nullopt, *caller.context), {}, {}, false, *caller.context);
  // take() also empties the log, which is why the last check finds the end event alone.
  EXPECT_NE(log->take().back(), "L end");
  caller.context->close();
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L end"}));
}

TEST_F(ExecutablesTest, ConfigureWriterAppliesTheFirstOutputDirectivesOptions) {
  auto& indent = unit.make<DirectiveOption>(unit.constant(str("indent")), unit.constant(boolean(false)));
  auto& unknown = unit.make<DirectiveOption>(unit.constant(str("colour")), unit.constant(boolean(false)));
  unknown._location(fixtures::spanOf("scripts::Main", 9));
  auto configured = script(unit.constant(null()), {&indent});
  Ref<module::Writer> writer = format.writer({}, std::nullopt, ctx());
  // The writer passed in is configured in place and returned, not replaced by another.
  EXPECT_EQ(&configured->configureWriter(*writer, ctx()), writer.get());
  EXPECT_EQ(writer->settings().settingsValues().at("indent"), module::SettingValue(false));
  // One unknown option is enough to make the call throw, even next to a valid one.
  EXPECT_THROW(script(unit.constant(null()), {&indent, &unknown})->configureWriter(*writer, ctx()),
               core::InvalidOptionException);
}

TEST_F(ExecutablesTest, AFailedRunLeavesItsFilesInAPrivateFolderOfItsOwn) {
  testing::TempDirectory temp;
  testing::CapturedLog log;
  testing::TestContext caller(
      {{"com.ostrandel.cv.dump_files", "true"}, {"com.ostrandel.cv.dump_folder", temp.path().string()}});
  const fs::path dumps = temp.path() / "cv-dump";
  // Both runs come in one millisecond, whose name another run took already.
  const StoppedDumpClock stopped;
  const std::string stamp = Dumper::folderNameAt(StoppedDumpClock::instant);
  // Takes the plain name in advance, so the runs have to move on to a suffix: the first gets "-1",
  // the second "-2".
  fs::create_directories(dumps / stamp);
  const std::size_t taken = entriesOf(dumps).size();

  auto broken = script(failing());
  // Each name tests one rule for the files: "../evil" must not leave the folder, "script" clashes
  // with the file of the script itself, and the "registry" entry of "app" must not be written.
  const NamedValues values{{"vars", str("v")},
                           {"../evil", num(1)},
                           {"script", num(2)},
                           {"app", object({{"registry", str("secret")}, {"name", str("x")}})}};
  // Two failing runs at the same stopped instant must not share a folder or overwrite each other's
  // files.
  for (int run = 0; run < 2; ++run) {
    try {
      broken->execute({{"payload", reader()}}, values, *caller.context);
      FAIL() << "the run succeeded";
    } catch (const parser::CorvRuntimeException& failure) {
      EXPECT_EQ(failure.message(), "boom");  // the run's own failure, after the files
    }
  }
  const std::vector<std::string> all = entriesOf(dumps);
  ASSERT_EQ(all.size(), taken + 2);
  std::vector<fs::path> made;
  // The folder made in advance is still empty, so this leaves the two that the runs filled and
  // shows that neither wrote into the existing one.
  for (const auto& name : all)
    if (!entriesOf(dumps / name).empty()) made.push_back(dumps / name);
  ASSERT_EQ(made.size(), 2u);  // two new folders, each with its own files
  EXPECT_EQ(made[0].filename().string() + " " + made[1].filename().string(), stamp + "-1 " + stamp + "-2");
  for (const fs::path& folder : made) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(permissionsOf(folder), 0700u);
    // "../evil" becomes "___evil": two underscores for "..", one for "/". The value named "script"
    // gives way to the script's own file and gets "-2". The payload keeps the extension of its
    // format.
    EXPECT_EQ(entriesOf(folder), (std::vector<std::string>{"___evil.cvl", "app.cvl", "exception.txt", "payload.tst",
                                                           "script-2.cvl", "script.cvl", "vars.cvl"}));
    for (const auto& file : entriesOf(folder)) EXPECT_EQ(permissionsOf(folder / file), 0600u) << file;
    EXPECT_EQ(fileText(folder / "script.cvl"), "%cv 2.0\n---\npayload");
    EXPECT_EQ(fileText(folder / "payload.tst"), "{\"a\": 1}");  // the raw input, not read
    EXPECT_EQ(fileText(folder / "script-2.cvl"), "2");
    EXPECT_EQ(fileText(folder / "app.cvl").find("secret"), std::string::npos);
    EXPECT_NE(fileText(folder / "app.cvl").find("name"), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks a prefix; more text may
    // follow.
    EXPECT_EQ(fileText(folder / "exception.txt").rfind("CorvRuntimeException: boom", 0), 0u);
    // The logged path is compared in canonical form, since the temporary directory may be reached
    // through a symbolic link.
    EXPECT_TRUE(log.contains("\nThe files to reproduce the Corvane error are in " + fs::canonical(folder).string()));
  }
}

TEST_F(ExecutablesTest, WithoutDumpFilesOrWithAnUnwritableFolder) {
  testing::TempDirectory temp;
  auto broken = script(failing());
  {
    // A dump folder alone does not turn dumping on; without the dump_files property nothing is
    // created.
    testing::TestContext off({{"com.ostrandel.cv.dump_folder", temp.path().string()}});
    EXPECT_THROW(broken->execute({}, {}, *off.context), parser::CorvRuntimeException);
    EXPECT_FALSE(fs::exists(temp.path() / "cv-dump"));
  }
  // A plain file stands where the folder should be, so no directory can be made below it.
  std::ofstream(temp.path() / "plain-file") << "x";
  testing::TestContext unwritable(
      {{"com.ostrandel.cv.dump_files", "true"}, {"com.ostrandel.cv.dump_folder", (temp.path() / "plain-file").string()}});
  EXPECT_THROW(broken->execute({}, {}, *unwritable.context), core::IOException);  // in place of the run's failure
}

// ".." and characters such as "/", ":", "\" and blanks become underscores, one for each character:
// "../../etc/passwd" starts with 2+1+2+1 = 6 of them. A leading single dot is kept behind an added
// underscore, and an empty name becomes "_", so there is always a file name.
TEST_F(ExecutablesTest, DumpedNamesKeepToTheirFolder) {
  EXPECT_EQ(Dumper::sanitizedName("payload"), "payload");
  EXPECT_EQ(Dumper::sanitizedName("../../etc/passwd"), "______etc_passwd");
  EXPECT_EQ(Dumper::sanitizedName(".hidden"), "_.hidden");
  EXPECT_EQ(Dumper::sanitizedName("a..b"), "a__b");
  EXPECT_EQ(Dumper::sanitizedName(""), "_");
  EXPECT_EQ(Dumper::sanitizedName("C:\\x y"), "C__x_y");
}

// A module "main" with a counter of its header's runs.
struct MainModule {
  // Builds a module whose header sets "x" to the number of times it has run, and "main" to the
  // given value unless withMain is false. The lambda keeps `this`, so the object must stay in
  // place and outlive each run; copying or moving it would leave the counter behind in the old
  // one.
  explicit MainModule(HandUnit& unit, ValueRef mainValue, bool withMain = true) {
    VariableTable variables;
    const NameSlot x = variables.createVariable("x");
    std::vector<const DirectiveNode*> directives{&unit.make<VarDirective>(
        x, unit.lambda([this](ExecutionContext&) { return ++headerRuns, model::NumberValue::apply(headerRuns); }),
        false)};
    if (withMain)
      directives.push_back(&unit.make<VarDirective>(variables.createVariable("main"), unit.constant(mainValue), false));
    // Both variables must have their slots by now, because the table is moved into the node.
    node = &unit.make<ModuleNode>(std::vector<const ImportDirective*>{}, std::move(directives), std::move(variables),
                                  VariableTable{});
    executable = InterpretedModuleExecutableCorv::create(*node, *unit.ast, unit.tree, unit.nodes, "main");
  }
  ModuleNode* node;
  std::shared_ptr<InterpretedModuleExecutableCorv> executable;
  int headerRuns = 0;
};

TEST_F(ExecutablesTest, AModulesMainReceivesTheHostValuesByName) {
  auto main = makeRef<const fixtures::RecordingFunction>();
  MainModule module(unit, main);
  EXPECT_EQ(module.executable->functionName(), "main");
  const ExecutableCorv& asExecutable = *module.executable;
  EXPECT_EQ(asExecutable.asModule(), module.executable.get());
  EXPECT_EQ(asExecutable.asMapping(), nullptr);
  const ValueRef result = module.executable->execute({{"payload", reader()}}, {{"b", num(2)}, {"a", num(1)}}, ctx());
  // "main" gets a single argument, an object with the host values as its fields.
  ASSERT_EQ(main->arguments.size(), 1u);
  EXPECT_EQ(main->arguments[0], result);
  const model::Content content = result->evaluate(ctx());
  std::vector<std::string> names;
  for (auto it = content.as<model::ObjectSeqRef>()->toIterator(ctx()); it->hasNext();) {
    const model::KeyValuePair pair = it->next();
    names.push_back(core::toUtf8(pair.key()->evaluate(ctx()).as<model::QualifiedName>().name()) + "=" +
                    pair.value()->toString());
  }
  // The values were given as "b", "a" and arrive sorted by name. The payload reader is not among
  // them.
  EXPECT_EQ(names, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(module.headerRuns, 1);
}

TEST_F(ExecutablesTest, AModuleWithoutAFunctionMainFails) {
  MainModule missing(unit, null(), false);
  try {
    missing.executable->execute({}, {}, ctx());
    FAIL() << "ran";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "No `main` function defined in the module");
  }
  // The absence of "main" is noticed before the header is run, so no variable was evaluated.
  EXPECT_EQ(missing.headerRuns, 0);
  // With a "main" that is no function the module does exist and start, but its value can't be
  // coerced to one.
  MainModule number(unit, num(3));
  EXPECT_THROW(number.executable->execute({}, {}, ctx()), core::UnsupportedTypeCoercionException);
  try {
    // Writing fails with its own message, whatever "main" is: only a script can be written.
    number.executable->writeWith(format.writer({}, std::nullopt, ctx()), {}, {}, true, ctx());
    FAIL() << "wrote";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Module does not support write");
  }
}

TEST_F(ExecutablesTest, CollectVariablesRunsTheHeaderAfreshEachTime) {
  MainModule module(unit, null());
  NamedValues first = module.executable->collectVariables({"x", "nope"}, ctx());
  // The unknown name "nope" is left out of the result and causes no failure.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.at("x")->toString(), "1");
  // "x" holds the run count, so "2" proves that the header was evaluated again and that no earlier
  // value was reused.
  EXPECT_EQ(module.executable->collectVariables({"x"}, ctx()).at("x")->toString(), "2");
  EXPECT_EQ(module.headerRuns, 2);
}

}  // namespace
}  // namespace corvane::interpreted
