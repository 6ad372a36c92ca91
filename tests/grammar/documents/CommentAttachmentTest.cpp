#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/CommentAttachment.h"
#include "parser/ast/CommentNode.h"
#include "support/DocumentRun.h"

namespace corvane::testgrammar {
namespace {

// Every attached comment as "text -> Class [b, e)", in pre-order of the nodes and the order of
// attachment on each.
std::vector<std::string> attachments(const parser::AstNode* root) {
  std::vector<std::string> out;
  std::vector<const parser::AstNode*> stack{root};
  while (!stack.empty()) {
    const parser::AstNode* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    for (const parser::CommentNode* comment : node->comments()) {
      const std::string where = node == root ? "root" : classOf(*node) + " " + spanOf(*node);
      out.push_back(std::string(comment->literalValue()) + " -> " + where);
    }
    const parser::AstNodes children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

struct AttachmentCase {
  const char* text;
  std::vector<std::string> expected;
};

TEST(CommentAttachment, LayoutsOfRealScripts) {
  const std::vector<AttachmentCase> cases = {
      // At the very start: the root.
      {"// header\n%cv 2.0\n---\n1", {"header -> root"}},
      // After a blank line: the first construct of the next line with a node.
      {"\n// header\n%cv 2.0\n---\n1", {"header -> VersionDirective [11, 18)"}},
      // A documentation comment above a function, also across an annotation line.
      {"%cv 2.0\n/** doc */\nfun f() = 1\n---\nf()", {"doc -> FunctionDirectiveNode [19, 30)"}},
      {"%cv 2.0\n/** doc */\n@A()\nfun f() = 1\n---\nf()", {"doc -> FunctionDirectiveNode [19, 35)"}},
      // A documentation comment goes to the next line even when code follows it.
      {"%cv 2.0\n/** d */ fun f() = 1\nfun g() = 2\n---\n1", {"d -> FunctionDirectiveNode [29, 40)"}},
      // After code on its line: the outermost construct closed there.
      {"%cv 2.0\nvar a = 1 // note\n---\na", {"note -> VarDirective [8, 17)"}},
      // Between two parts of a line: the first node starting after it.
      {"1 + /* c */ 2", {"c -> NumberNode [12, 13)"}},
      // After the last node: the innermost node enclosing it (the root).
      {"%cv 2.0\n---\n1\n// end", {"end -> root"}},
      // Two comments choosing one node keep the order of the text.
      {"%cv 2.0\n// one\n/* two */\nvar a = 1\n---\na",
       {"one -> VarDirective [25, 34)", "two -> VarDirective [25, 34)"}},
      // A module's comments.
      {"%cv 2.0\n\n// lib\nfun f() = 1", {"lib -> FunctionDirectiveNode [16, 27)"}},
  };
  for (const AttachmentCase& c : cases) {
    SCOPED_TRACE(c.text);
    DocumentRun run(c.text, grammar::DocumentKind::Either, true);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(attachments(run.root()), c.expected);
    EXPECT_TRUE(run.grammar().comments().empty());
  }
}

TEST(CommentAttachment, LinesWithSeveralNodesNestedExpressionsAndTheEnd) {
  // Recorded from the two-walk index this one replaces: several nodes on the comment's line,
  // comments inside nested expressions, several comments on one line, and the end of the text.
  const std::vector<AttachmentCase> cases = {
      {"%cv 2.0\n---\nf(1, /* a */ g(2 /* b */, 3)) // c\n",
       {"c -> FunctionCallNode [12, 41)", "a -> FunctionCallNode [25, 40)", "b -> NumberNode [38, 39)"}},
      {"%cv 2.0\n---\n{ a: [1, /* x */ 2], /* y */ b: (1 + /* z */ 2) * 3 } // w",
       {"w -> ObjectNode [12, 65)", "x -> NumberNode [29, 30)", "y -> KeyValuePairNode [41, 63)", "z -> NumberNode [57, 58)"}},
      {"%cv 2.0\n---\n[1,\n  2 // two\n  , 3] /* after */ ++ [4]\n// last\n",
       {"last -> root", "after -> VariableReferenceNode [46, 48)", "two -> NumberNode [18, 19)"}},
      {"%cv 2.0\nvar a = 1 /* p */ + 2 // q\nvar b = 3 /* r */\n---\na /* s */ ++ b /* t */",
       {"q -> VarDirective [8, 29)", "p -> NumberNode [28, 29)", "r -> VarDirective [35, 44)",
        "t -> FunctionCallNode [57, 71)", "s -> VariableReferenceNode [67, 69)"}},
      {"%cv 2.0\n---\nif (true /* c1 */)\n  // c2\n  1\nelse /* c3 */ 2\n/* c4 */",
       {"c4 -> root", "c2 -> NumberNode [41, 42)", "c1 -> BooleanNode [16, 20)", "c3 -> NumberNode [57, 58)"}},
      {"%cv 2.0\nfun f(x) = x\n/** d1 */\n---\nf(1) // c\n/** d2 */",
       {"d2 -> root", "d1 -> FunctionCallNode [35, 39)", "c -> FunctionCallNode [35, 39)"}},
  };
  for (const AttachmentCase& c : cases) {
    SCOPED_TRACE(c.text);
    DocumentRun run(c.text, grammar::DocumentKind::Either, true);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(attachments(run.root()), c.expected);
  }
}

TEST(CommentAttachment, NothingRecordedOrAttachedWithDocumentationOff) {
  DocumentRun run("// a\n%cv 2.0\nvar a = 1 // b\n---\n/** c */ a", grammar::DocumentKind::Script, false);
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(attachments(run.root()).empty());
  EXPECT_TRUE(run.grammar().comments().empty());
}

TEST(CommentAttachment, HeadersAreNeverFoundByLine) {
  // The header is a container: the directive inside it gets the comment.
  DocumentRun run("%cv 2.0\n// x\nvar a = 1\n---\na", grammar::DocumentKind::Script, true);
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run.header()->comments().empty());
  EXPECT_EQ(attachments(run.root()), std::vector<std::string>{"x -> VarDirective [13, 22)"});
}

}  // namespace
}  // namespace corvane::testgrammar
