#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "debugger/DebuggerMessages.h"
#include "debugger/DebuggerValue.h"

namespace corvane::debugger {
namespace {

DebuggerLocation at(const char* resource) {
  DebuggerPosition p{0, 1, 1, resource};
  return DebuggerLocation{p, p};
}

DebuggerValueRef simple(std::string text) {
  return std::make_shared<const SimpleDebuggerValue>(std::move(text), "Number", at("main"));
}

std::shared_ptr<const FieldDebuggerValue> field(std::shared_ptr<const KeyDebuggerValue> key, DebuggerValueRef value) {
  return std::make_shared<const FieldDebuggerValue>(std::move(key), std::move(value), at("main"));
}

std::shared_ptr<const KeyDebuggerValue> key(std::string name,
                                            std::vector<std::shared_ptr<const AttributeDebuggerValue>> attr = {}) {
  return std::make_shared<const KeyDebuggerValue>(std::move(name), seqOf(std::move(attr)), at("main"));
}

DebuggerValueRef array(std::vector<DebuggerValueRef> values) {
  return std::make_shared<const ArrayDebuggerValue>(seqOf(std::move(values)), "Array", at("main"));
}

TEST(DebuggerValuesTest, TextFormsFollowThePiecesOfEachKind) {
  auto attribute = std::make_shared<const AttributeDebuggerValue>("id", simple("7"), at("main"));
  auto function = std::make_shared<const DebuggerFunction>(seqOf<std::string>({"x", "y"}), "Function", at("main"));
  auto object = std::make_shared<const ObjectDebuggerValue>(
      seqOf<std::shared_ptr<const FieldDebuggerValue>>({field(key("a"), simple("1")),
                                                        field(key("b"), array({simple("2"), simple("3")})),
                                                        field(key("c", {attribute}), function)}),
      "Object", at("main"));
  auto emptyObject =
      std::make_shared<const ObjectDebuggerValue>(seqOf<std::shared_ptr<const FieldDebuggerValue>>({}), "Object", at("m"));
  auto twoAttributes = key("k", {std::make_shared<const AttributeDebuggerValue>("a", simple("1"), at("m")),
                                 std::make_shared<const AttributeDebuggerValue>("b", simple("2"), at("m"))});
  const struct {
    DebuggerValueRef value;
    const char* text;
  } cases[] = {
      {object, "{'a': 1, 'b': [ 2, 3 ], 'c @('id' : 7)': function(x, y)}"},
      {array({}), "[  ]"},
      {array({simple("5")}), "[ 5 ]"},
      {array({array({}), array({simple("1")})}), "[ [  ], [ 1 ] ]"},
      {emptyObject, "{}"},
      {std::make_shared<const DebuggerFunction>(seqOf<std::string>({}), "Function", at("m")), "function()"},
      {twoAttributes, "k @('a' : 1, 'b' : 2)"},
      {field(key("k", {std::make_shared<const AttributeDebuggerValue>("a", simple("1"), at("m"))}), simple("2")),
       "'k @('a' : 1)': 2"},
      {field(key("k"), nullptr), "'k': null"},
      {simple(""), ""},
      {simple("a 'b', c"), "a 'b', c"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value->toString(), c.text);
  EXPECT_EQ(field(key("k"), simple("1"))->typeName(), "KeyValue Pair");
  EXPECT_EQ(key("k")->typeName(), "Key");
}

TEST(DebuggerValuesTest, SequencesCompareByIdentityAndKindsNeverMix) {
  auto values = seqOf<DebuggerValueRef>({simple("1")});
  ArrayDebuggerValue a(values, "Array", at("m")), b(values, "Array", at("m"));
  ArrayDebuggerValue c(seqOf<DebuggerValueRef>({simple("1")}), "Array", at("m"));
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.equals(c));
  EXPECT_FALSE(key("k")->equals(*key("k")));  // separate attribute sequences
  EXPECT_FALSE(SimpleDebuggerValue("k", "Key", at("m")).equals(*key("k")));
  EXPECT_TRUE(simple("1")->equals(*simple("1")));
}

TEST(DebuggerRecordsTest, PositionsFramesAndTheirForms) {
  DebuggerPosition main{12, 3, 5, "main"};
  EXPECT_EQ(main.toString(), "DebuggerPosition(12,3,5,main)");
  DebuggerPosition other = main;
  other.resourceName = "other";
  EXPECT_NE(main, other);
  EXPECT_EQ(main.hash(), DebuggerPosition(main).hash());

  auto shared = seqOf<FrameVariable>({{"x", simple("1")}});
  DebuggerFrame f1{0, shared, main, main, "f"}, f2{0, shared, main, main, "f"};
  DebuggerFrame f3{0, seqOf<FrameVariable>({{"x", simple("1")}}), main, main, "f"};
  EXPECT_EQ(f1, f2);
  EXPECT_EQ(f1.hash(), f2.hash());
  EXPECT_NE(f1, f3);
}

TEST(DebuggerRecordsTest, BreakpointsAreKeyedByResourceLineAndColumn) {
  const CorvBreakpoint plain{7, "main"};
  EXPECT_EQ(plain.column, CorvBreakpoint::ANY_COLUMN);
  EXPECT_FALSE(plain.condition);
  EXPECT_EQ((CorvBreakpoint{7, "main", -1}), plain);
  EXPECT_EQ((CorvBreakpoint{7, "main", -1, "x > 1"}), plain);  // the condition is carried, not compared
  EXPECT_NE((CorvBreakpoint{7, "lib", -1}), plain);
  EXPECT_NE((CorvBreakpoint{7, "main", 3}), plain);
  EXPECT_EQ((CorvBreakpoint{12, "main", -1, "c"}).toString(), "Breakpoint(12, -1)");
  EXPECT_EQ((CorvBreakpoint{7, "main", 3}).hash(), (CorvBreakpoint{7, "main", 3, "c"}).hash());
  (void)CorvBreakpoint{0x7fffffff, "main", 5}.hash();  // wraps without failing
}

class RecordingInterpreter final : public CommandInterpreter {
 public:
  std::vector<std::string> calls;
  bool fail = false;

  void addBreakpoint(const CorvBreakpoint& b) override { note("addBreakpoint " + b.toString()); }
  void addBreakpoints(const std::vector<CorvBreakpoint>& b) override { note("addBreakpoints " + std::to_string(b.size())); }
  void addExceptionBreakpoint(const std::vector<CorvExceptionBreakpoint>& b) override {
    note("addExceptionBreakpoint " + std::to_string(b.size()));
  }
  void removeBreakpoint(const CorvBreakpoint& b) override { note("removeBreakpoint " + b.toString()); }
  void clearBreakpoints() override { note("clearBreakpoints"); }
  DebuggerValueRef evaluateScript(const std::string& script, std::int32_t frameId) override {
    note("evaluateScript " + script + " " + std::to_string(frameId));
    return simple("1");
  }
  void nextStep() override { note("nextStep"); }
  void stepInto() override { note("stepInto"); }
  void stepOut() override { note("stepOut"); }
  void resume() override { note("resume"); }
  void initSession() override { note("initSession"); }

 private:
  void note(std::string call) {
    if (fail) throw std::runtime_error("refused");
    calls.push_back(std::move(call));
  }
};

TEST(DebuggerMessagesTest, CommandsCallTheirOperationAndEchoTheirPayload) {
  RecordingInterpreter interpreter;
  auto breakpoints = seqOf<CorvBreakpoint>({CorvBreakpoint{2, "main"}, CorvBreakpoint{3, "main"}});
  auto exceptions = seqOf<CorvExceptionBreakpoint>({});
  MessagePtr answer = InitializeSessionCommand(breakpoints, exceptions).call(interpreter);
  EXPECT_EQ(answer->toString(), "ClientInitializedEvent()");
  EXPECT_FALSE(answer->commandId());

  auto added = AddBreakpointsCommand(breakpoints).call(interpreter);
  EXPECT_EQ(static_cast<const BreakpointsAddedEvent&>(*added).breakpoint(), breakpoints);  // the same array
  EXPECT_EQ(EvaluateScriptCommand("a").call(interpreter)->toString(), "ScriptResultEvent(a,1)");
  for (MessageKind kind : {MessageKind::ClearBreakpointsCommand, MessageKind::NextStepDebuggerCommand,
                           MessageKind::StepIntoDebuggerCommand, MessageKind::StepOutDebuggerCommand,
                           MessageKind::ResumeDebuggerCommand})
    (void)FieldlessCommand(kind).call(interpreter);
  EXPECT_EQ(interpreter.calls,
            (std::vector<std::string>{"addBreakpoint Breakpoint(2, -1)", "addBreakpoint Breakpoint(3, -1)",
                                      "addExceptionBreakpoint 0", "initSession", "addBreakpoints 2",
                                      "evaluateScript a -1", "clearBreakpoints", "nextStep", "stepInto", "stepOut",
                                      "resume"}));

  // An absent array fails before anything is added; a failing operation builds no answer.
  RecordingInterpreter fresh;
  EXPECT_THROW((void)InitializeSessionCommand(nullptr, exceptions).call(fresh), std::invalid_argument);
  EXPECT_TRUE(fresh.calls.empty());
  fresh.fail = true;
  EXPECT_THROW((void)FieldlessCommand(MessageKind::ResumeDebuggerCommand).call(fresh), std::runtime_error);
}

TEST(DebuggerMessagesTest, EventEqualityIgnoresTheCommandId) {
  BreakpointEvent a(MessageKind::BreakpointAddedEvent, CorvBreakpoint{7, "main", 3});
  BreakpointEvent b(MessageKind::BreakpointAddedEvent, CorvBreakpoint{7, "main", 3, "c"});
  b.setCommandId("x");
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.equals(BreakpointEvent(MessageKind::BreakpointRemovedEvent, CorvBreakpoint{7, "main", 3})));
  EXPECT_TRUE(BreakpointEvent(MessageKind::BreakpointAddedEvent, std::nullopt)
                  .equals(BreakpointEvent(MessageKind::BreakpointAddedEvent, std::nullopt)));
  EXPECT_FALSE(a.equals(BreakpointEvent(MessageKind::BreakpointAddedEvent, std::nullopt)));
  EXPECT_FALSE(b.copy()->commandId());
  EXPECT_TRUE(FieldlessEvent(MessageKind::NextStepDebuggerEvent).equals(FieldlessEvent(MessageKind::NextStepDebuggerEvent)));
  EXPECT_FALSE(FieldlessEvent(MessageKind::NextStepDebuggerEvent).equals(FieldlessEvent(MessageKind::StepIntoDebuggerEvent)));
  EXPECT_FALSE(BreakpointsAddedEvent(seqOf<CorvBreakpoint>({})).equals(BreakpointsAddedEvent(seqOf<CorvBreakpoint>({}))));
  auto frames = seqOf<DebuggerFrame>({});
  OnFrameEvent one(frames, std::nullopt, std::nullopt, 1), two(frames, std::nullopt, std::nullopt, 1);
  EXPECT_TRUE(one.equals(two));
  EXPECT_FALSE(one.equals(OnFrameEvent(frames, std::nullopt, std::nullopt, 2)));
  EXPECT_FALSE(one.equals(OnFrameEvent(seqOf<DebuggerFrame>({}), std::nullopt, std::nullopt, 1)));
  EXPECT_EQ(UnexpectedServerErrorEvent("x").toString(), "UnexpectedServerErrorEvent(x)");
  EXPECT_FALSE(UnexpectedServerErrorEvent("x").isDebuggerEvent());
}

TEST(DebuggerMessagesTest, CommandIdsAreFixedOnFirstReadAsVersionFourUuids) {
  FieldlessCommand first(MessageKind::ResumeDebuggerCommand), second(MessageKind::ResumeDebuggerCommand);
  EXPECT_FALSE(first.fixedId());
  const std::string id = first.id();
  EXPECT_EQ(first.id(), id);
  EXPECT_NE(second.id(), id);
  static const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string next = newCommandId();
    EXPECT_TRUE(std::regex_match(next, kUuid)) << next;
    seen.insert(next);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace corvane::debugger
