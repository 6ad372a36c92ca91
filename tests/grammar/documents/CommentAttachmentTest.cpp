#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// The attachment rules read plainly, over lists of every node: for each comment of the tree (in
// the order of the text), the node it belongs to.
class PlainAttachment {
 public:
  explicit PlainAttachment(parser::AstNode* root) : root_(root) { walk(root); }

  parser::AstNode* targetOf(const parser::CommentNode& comment) const {
    const Place at = placeOf(comment);
    if (at.startIndex == 0) return root_;
    parser::AstNode* target = nullptr;
    if (comment.commentType() != parser::CommentType::DocComment) {
      for (const Entry& e : preOrder_) {
        if (!target && e.start.line == at.endLine && e.start.index > at.endIndex) target = e.node;
      }
      if (!target) {
        for (auto it = postOrder_.rbegin(); it != postOrder_.rend() && !target; ++it) {
          if (it->end.line == at.startLine && it->end.index < at.startIndex) target = it->node;
        }
      }
    }
    if (!target) {
      std::int32_t nearest = 0;
      for (const Entry& e : preOrder_) {
        if (e.start.line > at.endLine && (nearest == 0 || e.start.line < nearest)) nearest = e.start.line;
      }
      for (const Entry& e : preOrder_) {
        if (!target && nearest != 0 && e.start.line == nearest) target = e.node;
      }
    }
    if (!target) {
      target = root_;
      for (parser::AstNode* next = target; next;) {
        target = next;
        next = nullptr;
        for (parser::AstNode* child : target->children()) {
          if (!next && child && child->locationStartIndex() <= at.startIndex && at.endIndex <= child->locationEndIndex()) {
            next = child;
          }
        }
      }
    }
    return target;
  }

 private:
  struct Point {
    std::int32_t line;
    std::int32_t index;
  };
  struct Entry {
    parser::AstNode* node;
    Point start;
    Point end;
  };
  struct Place {
    std::int32_t startIndex, endIndex, startLine, endLine;
  };
  static Place placeOf(const parser::AstNode& node) {
    const auto location = node.location();
    return {location->startPosition()->index(), location->endPosition()->index(), location->startPosition()->line(),
            location->endPosition()->line()};
  }
  void walk(parser::AstNode* node) {
    const bool container = dynamic_cast<parser::ContainerAstNode*>(node) != nullptr;
    Entry entry{node, {}, {}};
    if (!container) {
      const Place at = placeOf(*node);
      entry = {node, {at.startLine, at.startIndex}, {at.endLine, at.endIndex}};
      preOrder_.push_back(entry);
    }
    for (parser::AstNode* child : node->children()) {
      if (child) walk(child);
    }
    if (!container) postOrder_.push_back(entry);
  }

  parser::AstNode* root_;
  std::vector<Entry> preOrder_;
  std::vector<Entry> postOrder_;
};

// Every comment of the tree, by the index it starts at, with the node it hangs on.
std::map<std::int32_t, std::pair<const parser::CommentNode*, parser::AstNode*>> attached(parser::AstNode* root) {
  std::map<std::int32_t, std::pair<const parser::CommentNode*, parser::AstNode*>> out;
  std::vector<parser::AstNode*> stack{root};
  while (!stack.empty()) {
    parser::AstNode* node = stack.back();
    stack.pop_back();
    for (const parser::CommentNode* comment : node->comments()) {
      out[comment->locationStartIndex()] = {comment, node};
    }
    for (parser::AstNode* child : node->children()) {
      if (child) stack.push_back(child);
    }
  }
  return out;
}

// The corpus, the standard library's modules, and corpus scripts with a comment of each kind
// written at every line end (a line comment), at every line start (a block comment) and above
// every line (a documentation comment): every comment goes where the plain reading puts it, and
// several on one node keep the order of the text.
TEST(CommentAttachment, EveryCommentGoesWhereThePlainReadingOfTheRulesPutsIt) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> texts;
  const fs::path source(CORVANE_SOURCE_DIR);
  for (const fs::path& dir : {source / "tests/grammar/data/corpus", source / "resources/cv"}) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      texts.emplace_back(entry.path().filename().string(), text.str());
    }
  }
  std::sort(texts.begin(), texts.end());
  const std::size_t files = texts.size();
  for (std::size_t i = 0; i < files; i += 4) {
    std::string lineEnds, lineStarts, above;
    std::istringstream lines(texts[i].second);
    for (std::string line; std::getline(lines, line);) {
      lineEnds += line + " // e\n";
      lineStarts += "/* s */ " + line + "\n";
      above += "/** a */\n" + line + "\n";
    }
    texts.emplace_back(texts[i].first + " with line comments", lineEnds);
    texts.emplace_back(texts[i].first + " with block comments", lineStarts);
    texts.emplace_back(texts[i].first + " with documentation comments", above);
  }
  std::size_t checked = 0;
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    DocumentRun run(text, grammar::DocumentKind::Either, true);
    if (!run.ok()) continue;  // a comment inside a string or a multi-line form
    const PlainAttachment plain(run.root());
    for (const auto& [start, on] : attached(run.root())) {
      const auto& [comment, node] = on;
      ASSERT_EQ(node, plain.targetOf(*comment)) << escaped(comment->literalValue()) << " at " << start;
      ++checked;
    }
    for (const auto& [start, on] : attached(run.root())) {
      std::int32_t before = -1;
      for (const parser::CommentNode* comment : on.second->comments()) {
        EXPECT_LT(before, comment->locationStartIndex());
        before = comment->locationStartIndex();
      }
    }
  }
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace corvane::testgrammar
