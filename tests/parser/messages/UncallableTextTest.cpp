/*
 * Pins the exact text that diag::uncallableText builds from a function name, the argument types
 * and a list of candidate signatures, each paired with its messages. The tests build message lists
 * with messages(), pass their addresses and compare the whole string, so tabs and trailing blanks
 * count too. The lists are named variables because a candidate holds just a pointer to its list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/messages/DiagnosticText.h"
#include "parser/messages/Diagnostics.h"
#include "parser/messages/StandInNodes.h"

// The layout of the diagnostic for a call that no candidate signature accepts.
namespace corvane::parser {
namespace {

using testnodes::at;

// Gives all entries the same location, so a candidate's list decides which source excerpt belongs
// to it. Repeated names are kept: three times "c" makes a candidate with three messages.
std::vector<MessageEntry> messages(std::initializer_list<const char*> names, const CorvLocationRef& location) {
  std::vector<MessageEntry> out;
  for (const char* n : names) out.push_back({location, DuplicatedVariableMessage::make(n)});
  return out;
}

// The name, arguments and signature stay out of the text here; the leading "- " appears once there
// are two messages.
TEST(UncallableTextTest, OneCandidateShowsItsMessagesAlone) {
  auto one = messages({"a"}, at(4, 1, 4, 2));
  auto two = messages({"a", "b"}, at(4, 1, 4, 2));
  EXPECT_EQ(diag::uncallableText("f", {"`Number`"}, {{"(x: Number) -> Any", &one}}), "Duplicated variable: `a`.");
  EXPECT_EQ(diag::uncallableText("f", {"`Number`"}, {{"(x: Number) -> Any", &two}}),
            "- Duplicated variable: `a`.\n- Duplicated variable: `b`.");
}

TEST(UncallableTextTest, SeveralCandidatesShowTheTwoWithFewestMessages) {
  CorvLocationRef l1 = at(2, 5, 2, 6), l2 = at(4, 1, 4, 2);
  // The caret follows the three characters of the line prefix plus the column less one: seven
  // blanks for column 5, three for column 1.
  const std::string x1 = "\n\t\t\t2| var s = \"\xF0\x9F\x98\x80\" ++ payload\n\t\t\t       ^";
  const std::string x2 = "\n\t\t\t4| s == true\n\t\t\t   ^";
  auto m1 = messages({"a"}, l1);
  auto m2 = messages({"b"}, l2);
  EXPECT_EQ(diag::uncallableText("f", {"`String`"}, {{"(a: Number) -> Number", &m1}, {"(b: Boolean) -> Any", &m2}}),
            "Unable to call: `f` with arguments: (`String`).\n Reasons:\n"
            "\t- Duplicated variable: `a`.\t\n\t\t|- From: f(a: Number) -> Number\t\t" +
                x1 + "\n\t- Duplicated variable: `b`.\t\n\t\t|- From: f(b: Boolean) -> Any\t\t" + x2);

  // Five candidates with 3, 1, 2, 1 and 4 messages: the two with one message, in their order.
  auto c3 = messages({"c", "c", "c"}, l1), c1 = messages({"one"}, l1), c2 = messages({"d", "d"}, l1),
       c1b = messages({"two"}, l2), c4 = messages({"e", "e", "e", "e"}, l1);
  // The signature is glued to the name, so `g` and `S1` give `gS1`. Five candidates less the two
  // shown leave 3 more options.
  std::string text =
      diag::uncallableText("g", {"`A`", "`B`"}, {{"S3", &c3}, {"S1", &c1}, {"S2", &c2}, {"S1b", &c1b}, {"S4", &c4}});
  EXPECT_EQ(text,
            "Unable to call: `g` with arguments: (`A`, `B`).\n Reasons:\n"
            "\t- Duplicated variable: `one`.\t\n\t\t|- From: gS1\t\t" +
                x1 + "\n\t- Duplicated variable: `two`.\t\n\t\t|- From: gS1b\t\t" + x2 + "\n\t- 3 more options ...");
}

// Without candidates the "Reasons" heading is gone, but a newline, a blank and a tab remain.
TEST(UncallableTextTest, NoCandidate) {
  EXPECT_EQ(diag::uncallableText("AnonymousFunction", {}, {}),
            "Unable to call: `AnonymousFunction` with arguments: ().\n \t");
}

}  // namespace
}  // namespace corvane::parser
