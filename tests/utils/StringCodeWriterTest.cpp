/*
 * Checks a writer that builds code text through chained calls while tracking indentation,
 * callbacks due at the next line end and a switch that suppresses line breaks. Most tests compare
 * the complete text, so a stray space or break fails them. The last test covers the settings
 * object, its printed form, equality and hash.
 */
#include "utils/StringCodeWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::utils {
namespace {

TEST(StringCodeWriterTest, IndentationIsWrittenLazilyAtTheStartOfALine) {
  StringCodeWriter first(2);
  first.indent().print("a");
  EXPECT_EQ(first.codeContent(), "a");  // never before the first text

  StringCodeWriter writer(2);
  writer.print("a").indent().println().print("b").indent().println().print("c");
  EXPECT_EQ(writer.codeContent(), "a\n  b\n    c");

  StringCodeWriter raw(2);
  // println with a text writes it without the pending indentation, so y starts at the margin and z
  // is indented only through printIndent.
  raw.indent().print("x").println().println("y").printIndent().println("z");
  EXPECT_EQ(raw.codeContent(), "x\ny\n  z\n");

  StringCodeWriter spaced(2);
  // printSpace puts its space after the text, and printQuoted adds quotes without escaping the one
  // inside.
  spaced.printSpace("fun").printQuoted("a\"b").printSpace();
  EXPECT_EQ(spaced.codeContent(), "fun \"a\"b\" ");

  StringCodeWriter below(2);
  // A dedent below zero is remembered: the level goes to -1 and back to 0, so b is not indented.
  // Stopping at zero would have left it at 1.
  below.dedent().indent().print("a").println().print("b");
  EXPECT_EQ(below.codeContent(), "a\nb");
}

TEST(StringCodeWriterTest, CallbacksRunOnceBeforeTheNextLineEndEvenWhileLineBreaksAreIgnored) {
  StringCodeWriter writer(2);
  writer.print("x").onNewLine([](StringCodeWriter& w) {
    w.print(" // c");
    // A callback added while callbacks run waits for the following line end, so it lands after y
    // and not after x.
    w.onNewLine([](StringCodeWriter& again) { again.print(" // next"); });
  });
  EXPECT_TRUE(writer.hasNewLineListener());
  writer.println().print("y").println().print("z");
  EXPECT_EQ(writer.codeContent(), "x // c\ny // next\nz");
  EXPECT_FALSE(writer.hasNewLineListener());

  StringCodeWriter ignoring(2);
  ignoring.startIgnoringNewLines();
  ignoring.onNewLine([](StringCodeWriter& w) { w.print("!"); });
  // The ignored println writes no break but still runs the callback, which puts "!" between a and
  // b.
  ignoring.print("a").println().print("b");
  ignoring.ignoreNewLine(false);
  ignoring.println().print("c");
  EXPECT_EQ(ignoring.codeContent(), "a!b\nc");
}

TEST(StringCodeWriterTest, SeparatorsStandOnlyBetweenItems) {
  const std::vector<std::vector<std::string>> cases = {{}, {"a"}, {"a", "b", "c"}};
  const std::string expected[] = {"", "a", "a, b, c"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    StringCodeWriter writer(2);
    writer.printForeachWithSeparator(", ", cases[i], [&](const std::string& item) { writer.print(item); });
    EXPECT_EQ(writer.codeContent(), expected[i]);
    // An empty list must write nothing at all, not even a separator.
    EXPECT_EQ(writer.nonEmpty(), !expected[i].empty());
  }
}

TEST(StringCodeWriterTest, SettingsCompareByTheirSwitches) {
  CodeGeneratorSettings defaults;
  EXPECT_EQ(defaults.toString(), "CodeGeneratorSettings(2,false,true,true,false,false)");
  CodeGeneratorSettings same;
  EXPECT_EQ(defaults, same);
  EXPECT_EQ(defaults.hashCode(), same.hashCode());
  // Changing one switch is enough to make the settings unequal.
  same.multiLineObjectTypes = true;
  EXPECT_NE(defaults, same);
}

}  // namespace
}  // namespace corvane::utils
