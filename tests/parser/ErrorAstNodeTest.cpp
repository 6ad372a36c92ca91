/*
 * Checks the nodes that stand in the tree where the source lacks a part or has an invalid name.
 * Each node is asked for its diagnostic and its literal text, then compared with other nodes and
 * copied. All nodes are made in an arena local to the test, so plain pointers to them are good
 * until the test ends. Placeholders for names play two roles: they report an error, and they
 * compare as ordinary identifiers.
 */
#include "parser/ErrorAstNode.h"

#include <gtest/gtest.h>

#include "grammar/Identifiers.h"

namespace corvane::parser {
namespace {

// Joins the words as the diagnostics show them. The separator goes only between words, since the
// expected messages already end their heading with "\n - " before the first one.
std::string reservedList() {
  std::string list;
  for (std::string_view word : grammar::Identifiers::reservedWords) {
    if (!list.empty()) list += "\n - ";
    list += word;
  }
  return list;
}

// For most rows the literal is the message text itself; for invalid names it is the name as
// written, such as "1abc", while the message explains the reason.
TEST(ErrorAstNodeTest, DiagnosticsOfThePlaceholders) {
  core::Arena arena;
  // Begins with the backtick that closes the quoted name, so a row appends it directly after the
  // name.
  const std::string variableRule =
      "` violates Corvane naming rules. It should start with a `Alpha` Character followed by zero or more "
      "`AlphaNumeric` or `_`";
  struct Case {
    const char* what;
    ErrorAstNode* node;
    std::string kind;
    std::string text;
    std::string literal;
  };
  // The rows cover both reasons for an invalid name. "fun" and "if" are reserved words, while
  // "1abc" breaks the naming rule by its first character. "If" is refused by the rule for field
  // names and not as a reserved word, because the words are matched with their case. Field names
  // also get the hint to use quotes.
  const Case cases[] = {
      {"missing expression", arena.make<MissingExpressionErrorAstNode>("Missing Expression"), "MissingExpression",
       "Missing Expression", "Missing Expression"},
      {"missing body", arena.make<MissingFunctionDefinitionErrorAstNode>("Missing Function Body. e.g fun test(name: String) = name"),
       "MissingFunctionDefinition", "Missing Function Body. e.g fun test(name: String) = name",
       "Missing Function Body. e.g fun test(name: String) = name"},
      {"missing selector", arena.make<MissingSelectorExpressionErrorAstNode>("Missing Update Selector"),
       "MissingSelectorExpression", "Missing Update Selector", "Missing Update Selector"},
      {"missing token", arena.make<MissingTokenErrorAstNode>("Missing Else", "else"), "MissingToken", "Missing Else",
       "Missing Else"},
      {"missing name", arena.make<MissingNameIdentifierError>("Missing variable name. i.e var a = 1"),
       "MissingNameIdentifier", "Missing variable name. i.e var a = 1", "Missing variable name. i.e var a = 1"},
      {"missing segment", arena.make<InvalidNameIdentifierError>("Missing Name Segment", std::vector<std::string>{"a", "b"}),
       "InvalidNameIdentifier", "Missing Name Segment", "Missing Name Segment"},
      {"invalid variable", arena.make<InvalidVariableNameIdentifierError>("1abc"), "InvalidVariableNameIdentifier",
       "Invalid variable name identifier. Reason: The name `1abc" + variableRule, "1abc"},
      {"reserved variable", arena.make<InvalidVariableNameIdentifierError>("fun"), "InvalidVariableNameIdentifier",
       "Invalid variable name identifier. Reason: The name `fun` is a reserved word. List of reserved words: \n - " +
           reservedList(),
       "fun"},
      {"invalid field", arena.make<InvalidFieldNameIdentifierError>("if"), "InvalidFieldNameIdentifier",
       "Invalid field name identifier. Reason: The name `if` is a reserved word. List of reserved words: \n - " +
           reservedList() + ". Possible solution wrap `if` into quotes e.g payload.'if'",
       "if"},
      {"case-sensitive reserved words", arena.make<InvalidFieldNameIdentifierError>("If"), "InvalidFieldNameIdentifier",
       "Invalid field name identifier. Reason: The name `If` violates Corvane field naming rules. It should start "
       "with a `Alpha` Character followed by zero or more `AlphaNumeric` or `_`. Possible solution wrap `If` into "
       "quotes e.g payload.'If'",
       "If"},
  };
  for (const Case& c : cases) {
    // Held until the end of the loop body, so that the second diagnostic cannot be given the same
    // address and the comparison of pointers below means something.
    MessageRef message = c.node->message();
    EXPECT_EQ(message->kind(), c.kind) << c.what;
    EXPECT_EQ(message->message(), c.text) << c.what;
    // Categories are compared by address: the diagnostic must refer to the one shared instance.
    EXPECT_EQ(&message->category(), &ParsingPhaseCategory::instance()) << c.what;
    EXPECT_EQ(c.node->literalValue(), c.literal) << c.what;
    EXPECT_NE(c.node->message().get(), message.get()) << c.what;  // a new diagnostic on every call
  }
  // The expected texts above are built from the word list itself and would follow a change in it,
  // so its first and last words are pinned here.
  EXPECT_TRUE(reservedList().starts_with("if\n - else"));
  EXPECT_TRUE(reservedList().ends_with("\n - async"));
}

// Message text, token and class all count for equality: the same text with the token "then"
// instead of "else" differs, and so does the same text in a node of another class.
TEST(ErrorAstNodeTest, EqualityNamesAndCopies) {
  core::Arena arena;
  EXPECT_TRUE(arena.make<MissingExpressionErrorAstNode>("a")->equals(*arena.make<MissingExpressionErrorAstNode>("a")));
  EXPECT_FALSE(arena.make<MissingExpressionErrorAstNode>("a")->equals(*arena.make<MissingExpressionErrorAstNode>("b")));
  EXPECT_FALSE(arena.make<MissingTokenErrorAstNode>("Missing Else", "else")
                   ->equals(*arena.make<MissingTokenErrorAstNode>("Missing Else", "then")));
  EXPECT_FALSE(arena.make<MissingExpressionErrorAstNode>("a")->equals(*arena.make<MissingFunctionDefinitionErrorAstNode>("a")));
  EXPECT_EQ(arena.make<MissingTokenErrorAstNode>("m", "t")->toString(), "MissingTokenErrorAstNode(m,t)");

  // Name placeholders are names: they equal plain identifiers with the same name.
  auto* variable = arena.make<InvalidVariableNameIdentifierError>("1abc");
  auto* fieldName = arena.make<InvalidFieldNameIdentifierError>("1abc");
  // The two classes give different reasons for refusing "1abc", but only the name counts here.
  // Equality is checked from both sides because either node may be the one asked.
  EXPECT_TRUE(variable->equals(*fieldName));
  EXPECT_TRUE(variable->equals(*arena.make<NameIdentifier>("1abc")));
  EXPECT_TRUE(arena.make<NameIdentifier>("1abc")->equals(*variable));
  EXPECT_EQ(variable->productPrefix(), "NameIdentifier");
  auto* missing = arena.make<InvalidNameIdentifierError>("Missing Name Segment", std::vector<std::string>{"a", "b"});
  // The segments already read are kept as a prefix and the inserted name takes the place of the
  // missing one, joined with "::".
  EXPECT_EQ(missing->name(), "a::b::inserted_Corv_Fake_Variable_______");
  EXPECT_EQ(arena.make<MissingNameIdentifierError>("m")->name(), "inserted_Corv_Fake_Variable_______");

  // cloneAst returns a base type; the cast fails with null if the copy became a plain identifier
  // and so lost its diagnostic.
  auto* copy = dynamic_cast<InvalidFieldNameIdentifierError*>(fieldName->cloneAst(arena));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->reason(), fieldName->reason());
  EXPECT_EQ(copy->message()->message(), fieldName->message()->message());
  auto* tokenCopy = dynamic_cast<MissingTokenErrorAstNode*>(arena.make<MissingTokenErrorAstNode>("m", "t")->cloneAst(arena));
  ASSERT_NE(tokenCopy, nullptr);
  // The token takes part in equality and toString, so a copy has to carry it along with the
  // message.
  EXPECT_EQ(tokenCopy->token(), "t");
  auto* missingCopy = dynamic_cast<InvalidNameIdentifierError*>(missing->cloneAst(arena));
  ASSERT_NE(missingCopy, nullptr);
  EXPECT_EQ(missingCopy->prefix(), missing->prefix());
}

}  // namespace
}  // namespace corvane::parser
