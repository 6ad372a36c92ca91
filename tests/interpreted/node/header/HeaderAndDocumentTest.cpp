/*
 * Runs header directives, whole documents, modules and do blocks against real execution contexts
 * and checks what ends up in the variable slots. Tests typically create slots in the fixture's
 * variable table, build directives over them, execute the header or document, and read the slots
 * back from the run's stack. Frames are the common thread: they decide which binding a lazy
 * variable, a type function or a block body sees, and whether a write survives the block. Other
 * tests follow the order of execution, namespace declarations sent to a writer, granted privileges
 * and the lifetime of a module's context.
 */
#include "interpreted/node/header/HeaderNode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "interpreted/node/NodeTesting.h"
#include "interpreted/node/module/ModuleNode.h"
#include "interpreted/node/structure/ArrayNodes.h"
#include "interpreted/node/structure/DoBlockNodes.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "interpreted/node/structure/TypeNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/node/structure/schema/SchemaNodes.h"
#include "core/exception/FunctionCallExceptions.h"
#include "model/CapturedContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/service/SecurityManagerService.h"
#include "model/service/ThreadRun.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

// Keeps the namespace declarations it receives as prefix=uri, in order of arrival and with
// duplicates; the other writer calls do nothing or return a fixed value.
class NamespaceRecordingWriter final : public module::WriterWithNoConfiguration {
 public:
  void close() override {}
  const module::DataFormat* dataFormat() override { return nullptr; }
  void defineNamespace(const parser::LocationCapable&, const std::string& prefix, const std::string& uri) override {
    declared.push_back(prefix + "=" + uri);
  }
  void doWriteValue(const model::ValueRef&, model::EvaluationContext&) override {}
  void endDocument(const parser::LocationCapable&) override {}
  void flush() override {}
  module::WriterResult result() override { return {}; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }
  std::vector<std::string> declared;
};

class HeaderAndDocumentTest : public NodeTest {
 public:
  const HeaderNode& header(std::vector<const DirectiveNode*> directives) {
    return make<HeaderNode>(std::move(directives), variables, VariableTable(), ExternalBindings());
  }
  const VarDirective& var(const NameSlot& slot, const ValueNode& value, bool materialize = false) {
    return make<VarDirective>(slot, value, materialize);
  }
  const LazyVarDirective& lazy(const NameSlot& slot, const ValueNode& value) { return make<LazyVarDirective>(slot, value, false); }
  // A run over the unit's slots that writes to the writer.
  Ref<ExecutionContext> runWriting(const Ref<NamespaceRecordingWriter>& writer) {
    // Create the slots a test needs first: a run's frames have a slot per name known to this
    // table.
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = context.context.get();
    parameters.variableTable = &variables;
    parameters.writer = writer;
    return ExecutionContext::create(std::move(parameters));
  }
  // Evaluating the value is what sets off a lazy variable. The slot must already hold one, as the
  // reference is followed without a test for null.
  long longAt(const NameSlot& slot, ExecutionContext& ctx) {
    return ctx.executionStack().getVariable(slot.slot)->evaluate(ctx).as<model::Number>().longValue();
  }
};

TEST_F(HeaderAndDocumentTest, OneSlotPerDistinctNameOfAUnit) {
  VariableTable table;
  const NameSlot a = table.createVariable("a");
  // Case counts: a and A are two names with slots 0 and 1, while asking for a again returns slot 0
  // and leaves the size at 2.
  const NameSlot upper = table.createVariable("A");
  const NameSlot again = table.createVariable("a");
  EXPECT_EQ(a.slot, 0);
  EXPECT_EQ(upper.slot, 1);
  EXPECT_EQ(again.slot, 0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(table.size(), 2);
  EXPECT_EQ(table.indexOf("b"), -1);
  EXPECT_EQ(table.variableNames(), (std::vector<std::string>{"a", "A"}));
  const HeaderNode& empty = header({});
  EXPECT_NO_THROW(empty.execute(run()));
  EXPECT_TRUE(empty.namespaces().empty());
}

TEST_F(HeaderAndDocumentTest, ALazyVariableRunsOnceOnFirstUseInTheHeadersFrame) {
  const NameSlot a = variables.createVariable("a");
  const NameSlot never = variables.createVariable("never");
  const NameSlot b = variables.createVariable("b");
  int runs = 0;
  auto& plusOne = unit.lambda([&, a](ExecutionContext& ctx) { return ++runs, num(longAt(a, ctx) + 1); });
  header({&var(a, number(1)), &lazy(never, failing("a lazy variable nobody reads ran")), &lazy(b, plusOne)}).execute(run());
  EXPECT_EQ(runs, 0);
  // First used inside a call whose frame holds another a.
  const long inCall = run().runInNewFrame(unit.constant(null()), std::string("f"), [&] {
    run().executionStack().setVariable(a.slot, num(99));
    return longAt(b, run());
  });
  EXPECT_EQ(inCall, 2);
  // The second read returns the stored result, so runs stays at 1.
  EXPECT_EQ(longAt(b, run()), 2);
  EXPECT_EQ(runs, 1);
}

// Computed on the thread of the run that reads it first, under a context that lives with the
// module: what the value captures outlives that run and closes with the module, and logs to the
// log of the run the calling thread works for, whichever it is by then.
TEST_F(HeaderAndDocumentTest, AModulesLazyVariableFollowsTheRunThatReadsItAndLivesWithTheModule) {
  const NameSlot lazyValue = variables.createVariable("v");
  // A list rather than one id, so that its length also tells how often the value was computed.
  std::vector<std::thread::id> computedOn;
  std::optional<model::CapturedContext> captured;
  auto& recorded = unit.lambda([&](ExecutionContext& ctx) {
    ctx.serviceManager().loggingService()->logInfo("computed");
    computedOn.push_back(std::this_thread::get_id());
    captured.emplace(ctx);
    return num(1);
  });
  auto moduleNode = std::make_shared<ModuleNode>(std::vector<const ImportDirective*>{},
                                                 std::vector<const DirectiveNode*>{&lazy(lazyValue, recorded)}, variables,
                                                 VariableTable());
  moduleNode->_location(fixtures::spanOf("modules::Lazy"));
  {
    // This run is closed before the variable is first read, so the value cannot lean on the
    // context of the importing run.
    Ref<ExecutionContext> importer = newRun();
    moduleNode->execute(*importer);  // the header runs here; nothing is computed
    importer->close();
  }
  EXPECT_TRUE(computedOn.empty());
  const auto linesOf = [](const std::shared_ptr<model::InMemoryLoggingService::Entries>& entries) {
    std::vector<std::string> lines;
    for (const model::LogEntry& entry : *entries) lines.push_back(entry.message);
    return lines;
  };
  auto readerLines = std::make_shared<model::InMemoryLoggingService::Entries>();
  // Each later run gets a manager with its own log, so the log a line lands in shows which run it
  // was written for.
  testing::TestContext other({}, {}, nullptr, makeRef<model::InMemoryLoggingService>(readerLines));
  std::thread reader([&] {
    // Marks the thread as working for this manager's run; the module's logging service follows it
    // when the lazy value is computed.
    const model::ThreadRun::Scope run(*other.manager);
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = other.context.get();
    Ref<ExecutionContext> later = ExecutionContext::create(std::move(parameters));
    EXPECT_EQ(moduleNode->module()->getVariable(lazyValue.slot)->evaluate(*later).as<model::Number>().longValue(), 1);
    later->close();
  });
  // The id is taken before join(), because a joined std::thread no longer has the id of the thread
  // it ran.
  const std::thread::id readerThread = reader.get_id();
  reader.join();
  ASSERT_EQ(computedOn.size(), 1u);
  EXPECT_EQ(computedOn[0], readerThread);
  EXPECT_EQ(linesOf(readerLines), std::vector<std::string>{"computed"});
  // The reader's context is closed by now, which makes the next check meaningful: the captured
  // context belongs to the module and is still open.
  ASSERT_TRUE(other.context->isClosed());
  ASSERT_TRUE(captured);
  EXPECT_FALSE(captured->isClosed());
  auto laterLines = std::make_shared<model::InMemoryLoggingService::Entries>();
  testing::TestContext third({}, {}, nullptr, makeRef<model::InMemoryLoggingService>(laterLines));
  {
    // The same captured context now logs to the third log, and the reader's log keeps its single
    // line: the target is looked up at the moment of logging.
    const model::ThreadRun::Scope run(*third.manager);
    captured->get().serviceManager().loggingService()->logInfo("read later");
  }
  EXPECT_EQ(linesOf(laterLines), std::vector<std::string>{"read later"});
  EXPECT_EQ(readerLines->size(), 1u);
  // Letting go of the module closes the context its value had captured.
  moduleNode.reset();
  EXPECT_TRUE(captured->isClosed());
}

TEST_F(HeaderAndDocumentTest, TypeNamespaceOutputAndVersionDirectives) {
  const NameSlot t = variables.createVariable("Meters");
  const NameSlot ns = variables.createVariable("ns0");
  const NameSlot untouched = variables.createVariable("untouched");
  const auto& typeSchema = make<SchemaNode>(std::vector<const SchemaPropertyNode*>{&make<SchemaPropertyNode>(text("unit"), text("m"), nullptr)},
                                            SchemaNodeOrigin::Explicit);
  const auto& typeExpression = make<TypeNode>(model::RuntimeTypes::ref(model::TypeKind::Number), nullptr, &typeSchema);
  const auto& first = make<UriNode>("urn:first", fixtures::spanOf("scripts::Ns"));
  const auto& second = make<UriNode>("urn:second", fixtures::spanOf("scripts::Ns"));
  // Both namespace directives use the slot ns0. The map keeps one entry per prefix and the later
  // directive wins, while namespaceDirective() lists both.
  const HeaderNode& node = header({&make<TypeDirective>(t, typeExpression), &make<NamespaceDirective>(ns, first, true),
                                   &make<NamespaceDirective>(ns, second, true), &make<OutputDirective>(std::vector<const DirectiveOption*>{}),
                                   &make<VersionDirective>()});
  ASSERT_EQ(node.namespaces().size(), 1u);
  EXPECT_EQ(node.namespaces().at("ns0")->toString(), "urn:second");
  EXPECT_EQ(node.namespaceDirective().size(), 2u);

  auto writer = makeRef<NamespaceRecordingWriter>();
  Ref<ExecutionContext> written = runWriting(writer);
  node.execute(*written);
  // The writer is told of both in order, though the slot ends up with the second.
  EXPECT_EQ(writer->declared, (std::vector<std::string>{"ns0=urn:first", "ns0=urn:second"}));
  EXPECT_EQ(written->executionStack().getVariable(ns.slot)->evaluate(*written).as<model::Namespace>().uri(), u"urn:second");
  // No directive writes this slot, so its reference is still null.
  EXPECT_FALSE(written->executionStack().getVariable(untouched.slot));
  const model::ValueRef declared = written->executionStack().getVariable(t.slot);
  // The type carries the name of the variable it is bound to, not that of the number type it is
  // built from, and keeps the schema with its one property.
  EXPECT_EQ(declared->evaluate(*written).as<model::TypeRef>()->name(), "Meters");
  ASSERT_TRUE(declared->schema(*written));
  EXPECT_EQ(declared->schema(*written)->properties(*written).size(), 1u);

  // In a module nothing is declared on the writer.
  auto moduleWriter = makeRef<NamespaceRecordingWriter>();
  Ref<ExecutionContext> moduleRun = runWriting(moduleWriter);
  // The last argument is false here and true above; it decides whether the writer hears of the
  // namespace.
  header({&make<NamespaceDirective>(ns, first, false)}).execute(*moduleRun);
  EXPECT_TRUE(moduleWriter->declared.empty());
}

TEST_F(HeaderAndDocumentTest, ATypeWithTwoParametersIsAFunctionOfExactlyTwoTypeArguments) {
  const NameSlot pair = variables.createVariable("Pair");
  const NameSlot a = variables.createVariable("A");
  const NameSlot b = variables.createVariable("B");
  // The body answers the second type argument, read from the call's frame.
  auto& directive = make<TypeFunctionDirective>(
      pair, read(b),
      std::vector<const FunctionParameterNode*>{&make<FunctionParameterNode>(FunctionParameterNode::apply(a, false)),
                                                &make<FunctionParameterNode>(FunctionParameterNode::apply(b, false))});
  directive._location(fixtures::spanOf("scripts::Pair"));
  header({&directive}).execute(run());

  const model::ValueRef declared = run().executionStack().getVariable(pair.slot);
  ASSERT_TRUE(model::RuntimeTypes::get(model::TypeKind::Function).accepts(*declared, run()));
  const auto& function = dynamic_cast<const model::FunctionValue&>(*declared);
  // Minimum and maximum coincide, so one type argument is too few and the call further down
  // throws.
  EXPECT_EQ(function.minParams(), 2);
  EXPECT_EQ(function.maxParams(), 2);
  EXPECT_EQ(function.name(), std::optional<std::string>("Pair"));
  EXPECT_EQ(function.location(), directive.location());
  const model::ValueRef number = make<TypeNode>(model::RuntimeTypes::ref(model::TypeKind::Number)).execute(run());
  const model::ValueRef string = make<TypeNode>(model::RuntimeTypes::ref(model::TypeKind::String)).execute(run());
  // A takes Number and B takes String, and the body returns B.
  EXPECT_EQ(function.call(number, string, run())->evaluate(run()).as<model::TypeRef>()->name(), "String");
  EXPECT_THROW(function.call(number, run()), core::NotEnoughArgumentsException);
  // The call's bindings stay its own.
  EXPECT_FALSE(run().executionStack().getVariable(b.slot));
}

TEST_F(HeaderAndDocumentTest, AnUntrustedScriptGetsOnlyWhatBothManagersGrant) {
  const model::CorvRuntimePrivilege& environment = model::CorvRuntimePrivilege::Environment();
  const model::CorvRuntimePrivilege& resource = model::CorvRuntimePrivilege::Resource();
  // What is granted is the overlap of the configured manager and the document's list. No list
  // leaves the configured grants as they are; an empty list grants nothing. In the last row
  // Environment is listed but only Resource is configured, so Resource alone remains.
  struct Case {
    const char* configured;  // null: everything granted
    std::optional<std::vector<std::string>> privileges;
    bool environmentGranted;
    bool resourceGranted;
  } cases[] = {
      {nullptr, std::nullopt, true, true},
      {nullptr, std::vector<std::string>{}, false, false},
      {nullptr, std::vector<std::string>{"Environment"}, true, false},
      {"Resource", std::vector<std::string>{"Environment", "Resource"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured ? c.configured : "all");
    testing::TestContext configured(c.configured ? testing::TestContext::Properties{{"com.ostrandel.cv.security.default_privileges", c.configured}}
                                                 : testing::TestContext::Properties{});
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = configured.context.get();
    Ref<ExecutionContext> script = ExecutionContext::create(std::move(parameters));
    bool environmentGranted = false;
    bool resourceGranted = false;
    // The check sits in the body because the narrowed manager has to be looked up in the context
    // the document runs its body with.
    auto& body = unit.lambda([&](ExecutionContext& ctx) {
      const Ref<model::SecurityManagerService> security = ctx.serviceManager().securityManager();
      environmentGranted = security->supports(environment, {});
      resourceGranted = security->supports(resource, {});
      return null();
    });
    make<DocumentNode>(header({}), body, std::vector<const ImportDirective*>{}, c.privileges).execute(*script);
    EXPECT_EQ(environmentGranted, c.environmentGranted);
    EXPECT_EQ(resourceGranted, c.resourceGranted);
  }
}

TEST_F(HeaderAndDocumentTest, ADocumentRunsImportsThenHeaderThenBodyAndAnswersTheBodyAsItIs) {
  std::vector<std::string> order;
  const NameSlot x = variables.createVariable("x");
  auto& inHeader = unit.lambda([&](ExecutionContext&) { return order.push_back("header"), num(1); });
  // An array over an iterator, held here so that its address can be compared later: a document
  // that returned a copy instead of this object would fail the comparison.
  const model::ValueRef lazyBody = makeRef<const model::IteratorArrayValue>(
      model::makeVectorIterator(std::make_shared<const std::vector<model::ValueRef>>()));
  auto& body = unit.lambda([&](ExecutionContext&) { return order.push_back("body"), lazyBody; });
  // The module's only variable fails when computed, so the error comes from executing the import.
  auto failingModule = std::make_shared<ModuleNode>(std::vector<const ImportDirective*>{},
                                                    std::vector<const DirectiveNode*>{&var(x, failing("import fails"))},
                                                    variables, VariableTable());
  failingModule->_location(fixtures::spanOf("modules::Failing"));
  VariableTable modules;
  const auto& import = make<ImportDirective>(modules.createVariable("modules::Failing"), failingModule);
  ExecutionContext::Parameters parameters;
  parameters.evaluationContext = context.context.get();
  parameters.variableTable = &variables;
  parameters.moduleTable = &modules;
  Ref<ExecutionContext> script = ExecutionContext::create(std::move(parameters));
  const auto& failingDocument = make<DocumentNode>(header({&var(x, inHeader)}), body, std::vector<const ImportDirective*>{&import});
  // The import fails before the header of the document has run, hence the empty order list; the
  // same run is then used for a document without imports.
  EXPECT_THROW(failingDocument.execute(*script), std::runtime_error);
  EXPECT_TRUE(order.empty());  // nothing after the failing import
  EXPECT_EQ(make<DocumentNode>(header({&var(x, inHeader)}), body).execute(*script).get(), lazyBody.get());
  EXPECT_EQ(order, (std::vector<std::string>{"header", "body"}));
}

TEST_F(HeaderAndDocumentTest, DoBlocksShadowInACopyAndInlineOnesWriteTheEnclosingFrame) {
  const NameSlot x = variables.createVariable("x");
  const NameSlot y = variables.createVariable("y");
  run().executionStack().setVariable(x.slot, num(1));
  // x is declared again inside the block. It is 2 for the body only, and the enclosing x is still
  // 1 afterwards.
  const ValueNode& shadowing = DoBlockNode::apply(*unit.nodes, header({&var(x, number(2))}), read(x), false, false);
  ASSERT_NE(dynamic_cast<const DoBlockNode*>(&shadowing), nullptr);
  EXPECT_EQ(show(shadowing), "2");
  EXPECT_EQ(longAt(x, run()), 1);

  // With the first flag set the block becomes an inline node without a frame of its own, so y = 3
  // stays readable in the enclosing frame.
  const ValueNode& inlined = DoBlockNode::apply(*unit.nodes, header({&var(y, number(3))}), read(y), true, false);
  ASSERT_NE(dynamic_cast<const InlineDoBlockNode*>(&inlined), nullptr);
  EXPECT_EQ(show(inlined), "3");
  EXPECT_EQ(longAt(y, run()), 3);

  const auto& body = number(4);
  // With nothing to declare there is no block at all: the body node itself comes back.
  EXPECT_EQ(&DoBlockNode::apply(*unit.nodes, header({}), body, false, false), &body);

  const ValueNode& failingBlock = DoBlockNode::apply(*unit.nodes, header({&var(x, number(5))}), failing(), false, false);
  EXPECT_THROW(exec(failingBlock), std::runtime_error);
  // The block's frame is removed even though its body threw, which leaves the root frame.
  EXPECT_EQ(run().executionStack().depth(), 1);
}

TEST_F(HeaderAndDocumentTest, SiblingBlocksDeclaringOneNameKeepTheirOwnBindingForLaterValues) {
  // do { var x = 1 --- [x ~ [x]] } and do { var x = 2 --- ... } side by side, neither shadowing
  // an enclosing x: the first block's tail reads its own x after the second block ran.
  const NameSlot x = variables.createVariable("x");
  const NameSlot l = variables.createVariable("l");  // before the run: its frames have a slot per name
  auto blockOf = [&](std::int64_t n) -> const ValueNode& {
    const ValueNode& tail = make<ArrayNode>(std::vector<const ValueNode*>{&read(x)});
    const ValueNode& body = make<HeadTailArrayNode>(read(x), tail);
    // The first flag alone would allow an inline block; the second one calls for a frame.
    return DoBlockNode::apply(*unit.nodes, header({&var(x, number(n))}), body, true, true);
  };
  const ValueNode& first = blockOf(1);
  EXPECT_NE(dynamic_cast<const DoBlockNode*>(&first), nullptr);
  const model::ValueRef firstValue = exec(first);
  exec(blockOf(2));
  // With one shared frame the late tail would read the second block's 2 and the text would be [1,
  // 2].
  EXPECT_EQ(show(firstValue), "[1, 1]");

  // A lazy variable keeps the block's frame too, whatever the compiler said.
  const ValueNode& withLazy = DoBlockNode::apply(*unit.nodes, header({&var(x, number(7)), &lazy(l, read(x))}), read(l), true, false);
  EXPECT_NE(dynamic_cast<const DoBlockNode*>(&withLazy), nullptr);
  const model::ValueRef lazyValue = exec(withLazy);
  // Setting the outer x to 8 afterwards tells the frames apart: l still reads 7 from its block.
  run().executionStack().setVariable(x.slot, num(8));
  EXPECT_EQ(show(lazyValue), "7");
}

}  // namespace
}  // namespace corvane::interpreted
