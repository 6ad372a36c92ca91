/*
 * Checks how a type message puts its text together from its own error text, added hints and a
 * trace of origins, and how that works with a collector. A minimal subclass supplies fixed text,
 * so differences in the result come from the hints and trace alone.
 */
#include "parser/messages/TypeMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "parser/MessageCollector.h"
#include "parser/messages/StandInNodes.h"

namespace corvane::parser {
namespace {

// A type diagnostic equal to every other instance, as a record without fields would be.
class Mismatch final : public TypeMessage {
 public:
  std::string errorMessage() const override { return "T"; }
  const ts::CorvType* expectedType() const override { return nullptr; }
  const ts::CorvType* actualType() const override { return nullptr; }
  std::string kind() const override { return "Mismatch"; }
  const MessageCategory& category() const override { return TypePhaseCategory::instance(); }
  // The pointer form of dynamic_cast gives null for another class, so the answer is false and
  // nothing is thrown.
  bool equals(const Message& other) const override { return dynamic_cast<const Mismatch*>(&other) != nullptr; }
};

TEST(TypeMessageTest, HintsAndTraceFollowTheOwnText) {
  struct Case {
    std::vector<std::string> details;
    std::vector<std::string> trace;
    std::string text;
  };
  // Hints follow "Hint:" one per line, repeats included. Each trace entry gets two more dashes
  // than the one before: 2, 4, 6.
  const Case cases[] = {
      {{}, {}, "T"},
      {{"D"}, {}, "T Hint: D"},
      {{"D", "D"}, {}, "T Hint: D\nD"},
      {{"D"}, {"A", "B"}, "T Hint: D\n\t|-- From: A\n\t|---- From: B"},
      {{}, {"A", "B", "C"}, "T\n\t|-- From: A\n\t|---- From: B\n\t|------ From: C"},
  };
  for (const Case& c : cases) {
    auto m = makeRef<Mismatch>();
    for (const std::string& d : c.details) m->addDetail(d);
    // The trace takes a callable, which owns a copy of the text.
    for (const std::string& t : c.trace) m->addTrace([t] { return t; });
    EXPECT_EQ(m->message(), c.text);
  }
}

TEST(TypeMessageTest, TraceIsRenderedWhenReadAndTakesNoPartInRepeats) {
  int renderings = 0;
  auto held = makeRef<Mismatch>();
  held->addTrace([&renderings] {
    ++renderings;
    return std::string("`Number`");
  });
  EXPECT_EQ(renderings, 0);

  MessageCollector c;
  auto repeat = makeRef<Mismatch>();
  repeat->addTrace([] { return std::string("other"); });
  // The second message is dropped despite its different trace, and the first one stays.
  c.error(held, testnodes::at(4, 1, 4, 2)).error(repeat, testnodes::at(4, 1, 4, 2));
  ASSERT_EQ(c.errorMessages().size(), 1u);
  // The cast holds because the collector contains only a Mismatch. The hint is added to the stored
  // message itself, after collection.
  c.foreachErrorMessage(
      [](Message& m) { static_cast<TypeMessage&>(m).addDetail("Function parameters are contravariant."); });
  EXPECT_EQ(c.errorMessages()[0].message->message(),
            "T Hint: Function parameters are contravariant.\n\t|-- From: `Number`");
  // One rendering, caused by the single message() call above; neither collecting nor adding the
  // hint ran the callable.
  EXPECT_EQ(renderings, 1);
}

}  // namespace
}  // namespace corvane::parser
