#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/CommentNode.h"
#include "parser/exception/CorvException.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/annotation/AnnotationCapableNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "support/DocumentRun.h"

namespace corvane::testgrammar {
namespace {

using grammar::DocumentKind;

// Indices count UTF-16 code units: a character outside the basic plane before the error counts two.
TEST(Documents, SpansCountUtf16UnitsAfterASupplementaryCharacter) {
  DocumentRun run("%cv 2.0\nvar s = \"\xF0\x9F\x98\x80\"\nvar t =\n---\n1");
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.errors(), std::vector<std::string>{
                              "MissingExpressionErrorAstNode [28, 28) Missing Variable Expression i.e var a = 1"});
  EXPECT_EQ(spanOf(*run.directives()[1]), "[8, 20)");
  EXPECT_EQ(spanOf(*run.root()), "[0, 34)");

  DocumentRun failed("%cv 2.0\n---\n\"\xF0\x9F\x98\x80\" ++ )");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure()->position.index, 20u);
  EXPECT_EQ(failed.failure()->position.column, 9u);
}

// Nodes borrow the grammar's location over the input, which the unit's arena keeps: the tree and
// its locations outlive the grammar and every other holder of the input. Strings with one quote
// share its annotation and still answer their own quotes.
TEST(Documents, TheTreeOutlivesItsGrammar) {
  core::Arena arena;
  parser::AstNode* root = nullptr;
  {
    grammar::Grammar grammar(grammar::Grammar::inputFor("%cv 2.0\n---\nf(\"a\", 'b', `c`, \"d\")"),
                             parser::ResourceIdentifier("my::Script"), arena);
    root = grammar::parseDocument(grammar, DocumentKind::Script).root;
  }
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->location()->resourceName().name(), "my::Script");
  std::vector<parser::StringNode*> strings;
  parser::AstNodeHelper::traverse(root, [&](parser::AstNode* node) {
    if (auto* string = dynamic_cast<parser::StringNode*>(node)) strings.push_back(string);
    return true;
  });
  ASSERT_EQ(strings.size(), 4u);
  std::sort(strings.begin(), strings.end(),
            [](auto* a, auto* b) { return a->locationStartIndex() < b->locationStartIndex(); });
  std::string quotes, texts;
  for (parser::StringNode* string : strings) {
    quotes += static_cast<char>(string->quotedBy().value_or(u'?'));
    texts += string->location()->locationExactString();
  }
  EXPECT_EQ(quotes, "\"'`\"");
  EXPECT_EQ(texts, "\"a\"'b'c\"d\"");  // a backtick string's span is its content
  EXPECT_EQ(strings[0]->annotation<parser::QuotedStringAnnotation>(),
            strings[3]->annotation<parser::QuotedStringAnnotation>());
  EXPECT_TRUE(strings[0]->equals(*strings[0]->cloneAst(arena)));
  EXPECT_FALSE(strings[0]->equals(*strings[1]));
}

// Literal nodes view their texts in the input or in the unit's arena: the texts outlive the
// grammar and the caller's text, and copies of the literals into another arena keep theirs after
// the first arena goes (a bare copy: copies share the annotations, which live in the first).
TEST(Documents, LiteralTextsOutliveTheInputAndTheirCopiesTheArena) {
  auto first = std::make_unique<core::Arena>();
  parser::AstNode* root = nullptr;
  std::string tree;
  {
    std::string text =
        "%cv 2.0\nns inv urn:example:invoice\n---\n"
        "{a: \"t\\u00e9 $(y) z\", b: 1.50, c: /a\\/b/, d: |2020-10-01|, 'e f': `g`}";
    grammar::Grammar grammar(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("my::Script"), *first);
    root = grammar::parseDocument(grammar, DocumentKind::Script).root;
    ASSERT_NE(root, nullptr);
    tree = sexpr(root);
    text.assign(text.size(), '#');
  }
  EXPECT_EQ(sexpr(root), tree);
  core::Arena second;
  std::vector<std::pair<parser::AstNode*, std::string>> copies;
  parser::AstNodeHelper::traverse(root, [&](parser::AstNode* node) {
    if (std::optional<std::string_view> text = parser::literalValueOf(node)) {
      copies.emplace_back(node->doClone(second), std::string(*text));
    }
    return true;
  });
  std::vector<std::string> texts;
  for (const auto& [copy, text] : copies) texts.push_back(text);
  EXPECT_EQ(texts, (std::vector<std::string>{"g", "e f", "2020-10-01", "d", "a/b", "c", "1.50", "b", "t\\u00e9 ", " z",
                                             "a", "urn:example:invoice"}));
  first.reset();
  for (const auto& [copy, text] : copies) EXPECT_EQ(parser::literalValueOf(copy), text);
}

// Strings of one quote, bracket selections, interpolated expressions and injected nodes share
// one record per mark: a change through one node (an annotation, a comment, a location) leaves
// every other node's annotations, comments and span as they were.
TEST(Documents, AChangeToOneMarkedNodeLeavesTheOthers) {
  DocumentRun run("%cv 2.0\n---\n[\"a\", \"b\", 'c', \"$(x) $y\", x[0], y[1], \"d\"]");
  ASSERT_TRUE(run.ok());
  std::vector<parser::AstNode*> nodes;
  parser::AstNodeHelper::traverse(run.root(), [&](parser::AstNode* node) {
    nodes.push_back(node);
    return true;
  });
  const auto stateOf = [](const parser::AstNode& node) {
    std::string state = classOf(node) + " " + (node.hasStoredLocation() ? spanOf(node) : "-");
    for (parser::AstNodeAnnotation* annotation : node._annotations()) state += " " + parser::simpleClassName(typeid(*annotation));
    return state + " comments " + std::to_string(node.comments().size());
  };
  std::vector<std::string> before;
  for (parser::AstNode* node : nodes) before.push_back(stateOf(*node));
  const auto marked = [&](const std::string& text) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (before[i].find(text) != std::string::npos) found.push_back(i);
    return found;
  };
  ASSERT_EQ(marked("QuotedStringAnnotation").size(), 6u);  // five strings and a segment
  ASSERT_EQ(marked("BracketSelectorAnnotation").size(), 2u);
  ASSERT_EQ(marked("InterpolationExpressionAnnotation").size(), 2u);

  core::Arena& arena = run.grammar().arena();
  auto* comment = arena.make<parser::CommentNode>("c", parser::CommentType::LineComment);
  const std::vector<std::pair<const char*, std::function<void(parser::AstNode&)>>> changes = {
      {"annotation", [&](parser::AstNode& n) { n.annotate(arena.make<parser::InternalAstNodeAnnotation>(), arena); }},
      {"comment", [&](parser::AstNode& n) { n.addComment(comment); }},
      {"location", [&](parser::AstNode& n) { run.grammar().locate(n, 1, 2); }},
  };
  for (const char* mark : {"QuotedStringAnnotation", "BracketSelectorAnnotation", "InterpolationExpressionAnnotation"}) {
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(std::string(mark) + ", " + what);
      const std::size_t target = marked(mark)[0];
      const std::string old = stateOf(*nodes[target]);
      change(*nodes[target]);
      EXPECT_NE(stateOf(*nodes[target]), old);
      EXPECT_NE(stateOf(*nodes[target]).find(mark), std::string::npos);
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i != target) {
          EXPECT_EQ(stateOf(*nodes[i]), before[i]) << i;
        }
      }
      before[target] = stateOf(*nodes[target]);
    }
  }
}

TEST(Documents, TheDefaultHeaderIsInjectedAndUnlocated) {
  DocumentRun run("1");
  ASSERT_TRUE(run.ok());
  parser::HeaderNode* header = run.header();
  ASSERT_EQ(header->directives().size(), 1u);
  auto* version = dynamic_cast<parser::VersionDirective*>(header->directives()[0]);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->major()->v(), "2");
  EXPECT_EQ(version->minor()->v(), "0");
  EXPECT_TRUE(version->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  EXPECT_FALSE(version->_location());
}

TEST(Documents, AnnotationsFromOutsideParenthesesFollowTheInnerOnes) {
  DocumentRun run("%cv 2.0\n---\n@Outer() (@Inner() 1)");
  ASSERT_TRUE(run.ok());
  const parser::AnnotationNodes* annotations = parser::codeAnnotationsOf(run.body());
  ASSERT_NE(annotations, nullptr);
  ASSERT_EQ(annotations->size(), 2u);
  EXPECT_EQ((*annotations)[0]->name()->name(), "Inner");
  EXPECT_EQ((*annotations)[1]->name()->name(), "Outer");
  EXPECT_EQ(spanOf(*run.body()), "[12, 33)");
}

TEST(Documents, DirectivesNeverShareScopeNodes) {
  DocumentRun run("var a = 1\nvar b = 2", DocumentKind::Module);
  ASSERT_TRUE(run.ok());
  const auto directives = run.directives();
  ASSERT_EQ(directives.size(), 2u);
  EXPECT_NE(directives[0]->children().back(), directives[1]->children().back());
}

TEST(Documents, NestingBeyondTheLimitFailsWithALocatedMessage) {
  std::string text = "%cv 2.0\n---\n";
  for (int i = 0; i < 3000; ++i) text += "[";
  text += "1";
  for (int i = 0; i < 3000; ++i) text += "]";
  DocumentRun run(text);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.failure()->kind, grammar::FailureKind::TooDeep);
  EXPECT_EQ(run.failure()->position.line, 3u);
  EXPECT_FALSE(run.failure()->message.empty());
}

TEST(Documents, ADamagedScriptStillYieldsATreeWithItsErrorNodes) {
  DocumentRun run("%cv 2.\ninput payload\noutput\ntype T\nfun\nvar =\n---\n");
  ASSERT_TRUE(run.ok()) << run.failure()->expected.size();
  EXPECT_EQ(run.errors().size(), 9u) << ::testing::PrintToString(run.errors());
}

// Damaged texts that once escaped as internal errors or leaked rule names: each is a syntax error
// at the place given, listing the item given (with others, for the types).
TEST(Documents, DamagedFormsAreSyntaxErrorsWithReadableItems) {
  struct Case {
    const char* text;
    std::uint32_t index;
    const char* expected;
  };
  const Case cases[] = {
      // A memoised type changed by a caller that then failed (a mark, a schema) is not replayed.
      {"x is ((2){}", 11, "parenEnd"},
      {"type A = ((2){}\n---\n1", 16, "')'"},
      {"type =(1|(2){}", 14, "parenEnd"},
      {"x is ((String){}", 16, "parenEnd"},
      // Look-aheads are listed by their label.
      {"- 1", 2, "!Number"},
      {"\"$x(1)\"", 1, "$variable"},
      // Units are reported at their start, as themselves.
      {"|PT1.5H|", 1, "Period<'P'('T'HH:mm:ss | YYYY'Y'MM'M'DD'D')>"},
      {"/a\\\\/", 0, "Regex"},
  };
  for (const Case& c : cases) {
    std::optional<grammar::ParseFailure> failure;
    ASSERT_NO_THROW(failure = DocumentRun(c.text).failure()) << c.text;
    ASSERT_TRUE(failure) << c.text;
    EXPECT_EQ(failure->kind, grammar::FailureKind::Syntax) << c.text;
    EXPECT_EQ(failure->position.index, c.index) << c.text;
    const auto& items = failure->expected;
    EXPECT_NE(std::find(items.begin(), items.end(), c.expected), items.end())
        << c.text << ": " << ::testing::PrintToString(items);
    for (const std::string& item : items) EXPECT_EQ(item.find("::"), std::string::npos) << c.text << ": " << item;
  }
}

}  // namespace
}  // namespace corvane::testgrammar
