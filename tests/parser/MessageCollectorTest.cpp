/*
 * Collects errors and warnings with their locations and checks which repeats are dropped, how two
 * collectors merge and how the diagnostics are rendered. Errors and warnings are kept in separate
 * lists, and calls can be chained because each returns the collector.
 */
#include "parser/MessageCollector.h"

#include <gtest/gtest.h>

#include "parser/messages/Diagnostics.h"
#include "parser/messages/StandInNodes.h"

namespace corvane::parser {
namespace {

// A record diagnostic: equal when its text is.
class RecordMessage final : public Message {
 public:
  explicit RecordMessage(std::string text) : text_(std::move(text)) {}
  std::string message() const override { return text_; }
  std::string kind() const override { return "Record"; }
  const MessageCategory& category() const override { return CanonicalPhaseCategory::instance(); }
  // The cast gives null for a message of another class, which then counts as different.
  bool equals(const Message& other) const override {
    auto* o = dynamic_cast<const RecordMessage*>(&other);
    return o && o->text_ == text_;
  }

 private:
  std::string text_;
};

CorvLocationRef at(int line) {
  static auto input = SafeStringBasedParserInput::create("first\nsecond\n");
  return CorvLocation::make(IndexedParserPosition::make(input->getLineIndex(line), input),
                            IndexedParserPosition::make(input->getLineIndex(line) + 3, input), ResourceIdentifier("s"));
}

MessageRef record(const char* text) { return makeRef<RecordMessage>(text); }
MessageRef generic(const char* text) {
  return DefaultMessage::make("MissingToken", text, ParsingPhaseCategory::instance());
}

TEST(MessageCollectorTest, RepeatsAreDroppedByMessageAndLocationEquality) {
  MessageCollector c;
  c.error(record("r"), at(1)).error(record("r"), at(1)).error(record("r"), at(2));
  c.error(generic("g"), at(1)).error(generic("g"), at(1));
  MessageRef same = generic("same object");
  c.error(same, at(1)).error(same, at(1));
  EXPECT_EQ(c.errorMessages().size(), 5u);
  // The same record at the same place was already added as an error, yet it is kept here: repeats
  // are looked for within one list.
  c.warning(record("r"), at(1));
  EXPECT_EQ(c.warningMessages().size(), 1u);
  EXPECT_TRUE(c.hasErrors());

  MessageCollector onlyWarnings;
  onlyWarnings.warning(record("w"), at(1));
  EXPECT_FALSE(onlyWarnings.hasErrors());
  EXPECT_EQ(onlyWarnings.errorMessageString(), "");
}

TEST(MessageCollectorTest, MergeKeepsOrderAndDropsRepeats) {
  MessageCollector a, b;
  a.error(record("a1"), at(1));
  b.error(record("a1"), at(1)).error(record("b1"), at(2)).warning(record("w"), at(2));
  // Merging with itself must add nothing and must cope with reading the list it is adding to.
  a.mergeWith(b).mergeWith(a);
  ASSERT_EQ(a.errorMessages().size(), 2u);
  EXPECT_EQ(a.errorMessages()[1].message->message(), "b1");
  EXPECT_EQ(a.warningMessages().size(), 1u);
  // The source of a merge keeps its own messages.
  EXPECT_EQ(b.errorMessages().size(), 2u);
  std::vector<std::string> seen;
  a.foreachErrorMessage([&](Message& m) { seen.push_back(m.message()); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1"}));
}

TEST(MessageCollectorTest, RendersLocatedDiagnostics) {
  MessageCollector c;
  c.error(generic("Missing Else"), at(2)).error(generic("Lost"), UnknownLocation::ref());
  EXPECT_EQ(c.errorMessageString(),
            "Missing Else\n\n2| second\n   ^^^\nLocation:\ns (line: 2, column:1)\n"
            "Lost\nUnknown location\nLocation:\nanonymous (line: 0, column:0)");
}

TEST(MessageCollectorTest, RendersExcerptsOfAMultiLineSourceWithASupplementaryCharacter) {
  using testnodes::at;
  MessageCollector c;
  // Ranges are given as start line and column, then end line and column, with the end excluded: 17
  // to 24 marks the seven letters of "payload".
  c.error(DuplicatedVariableMessage::make("s"), at(2, 5, 2, 6))
      .warning(UnusedImportElement::make(nullptr, ResourceIdentifier("e")), at(1, 1, 1, 4))
      .error(ForwardReference::make(ResourceIdentifier("payload")), at(2, 17, 2, 24))
      .error(InvalidSyntaxMessage::make("Invalid input"), at(2, 9, 4, 2));
  // The emoji is four bytes here but counts as two columns, which puts "payload" at column 17 and
  // its carets after 3 + 16 = 19 spaces.
  const std::string line2 = "2| var s = \"\xF0\x9F\x98\x80\" ++ payload\n";
  // A range over several lines shows its first and last line with "..." between them and has no
  // carets.
  EXPECT_EQ(c.errorMessageString(), "Duplicated variable: `s`.\n\n" + line2 +
                                        "       ^\nLocation:\nmy::Script (line: 2, column:5)\n"
                                        "Variable: `payload` is not yet initialized.\n\n" +
                                        line2 +
                                        "                   ^^^^^^^\nLocation:\nmy::Script (line: 2, column:17)\n"
                                        "Invalid input\n\n" +
                                        line2 + " |  ...\n4| s == true\n\nLocation:\nmy::Script (line: 2, column:9)");
  EXPECT_EQ(MessageCollector::toMessageString(c.warningMessages().front()),
            "Element `e` is not being used.\n\n1| %cv 2.0\n   ^^^\nLocation:\nmy::Script (line: 1, column:1)");
}

}  // namespace
}  // namespace corvane::parser
