// The corpus (tests/grammar/data/corpus) against golden trees, and damaged by a bounded,
// deterministic mutation loop; where a cut deep inside a body is reported.
//
// Golden trees live in tests/grammar/data/corpus-trees/<file>.tree: the S-expression of the root,
// then the span of every node in pre-order. Run with CORVANE_UPDATE_GOLDEN=1 to write them anew
// (and review the difference).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "core/Arena.h"
#include "grammar/GrammarDefect.h"
#include "grammar/Harness.h"
#include "parser/location/ResourceIdentifier.h"
#include "support/DocumentRun.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"

namespace corvane::testgrammar {
namespace {

namespace fs = std::filesystem;

struct CorpusFile {
  std::string name;
  std::string text;
  grammar::DocumentKind kind;
};

const std::vector<CorpusFile>& corpus() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(CORVANE_SOURCE_DIR) / "tests/grammar/data/corpus")) {
      paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<CorpusFile> read;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      read.push_back({path.filename().string(), text.str(),
                      path.extension() == ".cvm" ? grammar::DocumentKind::Module : grammar::DocumentKind::Script});
    }
    return read;
  }();
  return files;
}

// The tree as an S-expression, then the spans of its nodes in pre-order, a few to a line.
std::string golden(const parser::AstNode* root) {
  std::string out = sexpr(root) + "\n";
  std::vector<const parser::AstNode*> stack{root};
  int onLine = 0;
  while (!stack.empty()) {
    const parser::AstNode* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    out += spanOf(*node);
    out += ++onLine % 10 == 0 ? "\n" : " ";
    const parser::AstNodes children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out + "\n";
}

// The annotations and comments of every node, in pre-order: a failed attempt that attached one to a
// node that stays (a replayed memo node) and dropped it would leave the node referring to freed
// storage.
std::string annotationsOf(const parser::AstNode* root) {
  std::string out;
  std::vector<const parser::AstNode*> stack{root};
  while (!stack.empty()) {
    const parser::AstNode* node = stack.back();
    stack.pop_back();
    for (const parser::AstNodeAnnotation* a : node->_annotations()) out += a->toString() + " ";
    for (const parser::CommentNode* c : node->comments()) out += "#" + std::to_string(c->locationStartIndex()) + " ";
    out += "|";
    const parser::AstNodes children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out + "\n";
}

// Everything a parse produced that the settings compared must agree on.
std::string outcome(const std::string& text, grammar::DocumentKind kind, bool memoise, bool traceFromCut = true) {
  grammar::ParseOptions options;
  options.memoise = memoise;
  options.traceFromCut = traceFromCut;
  DocumentRun run(text, kind, true, options);
  if (!run.ok()) {
    const grammar::ParseFailure& f = *run.failure();
    std::string out = "fail " + std::to_string(static_cast<int>(f.kind)) + " " + std::to_string(f.position.index) +
                      " " + std::to_string(f.principal.index) + " " + std::to_string(f.mismatchLength);
    for (const std::string& item : f.expected) out += " {" + item + "}";
    return out;
  }
  std::string out = golden(run.root()) + annotationsOf(run.root());
  for (const grammar::Recovery& r : run.grammar().recoveries()) {
    out += r.message + " " + std::to_string(r.span.begin) + "-" + std::to_string(r.span.end) + "\n";
  }
  return out;
}

// One or two random edits: a deletion, a piece of syntax inserted, the text cut short, or a
// piece of the text copied elsewhere.
std::string damaged(std::string text, std::mt19937& random) {
  static const char* const pieces[] = {"(",    ")",  "{",   "}",   "[",   "]",    ",",   ":",     "->",     "case ",
                                "match ", "|", "\"", "'",  "`",   "$(",   "/",   "//",    "/*",     " ",
                                "\n",   "@(", "<~",  "---", "::",  "?",    "!",   "is ",   "default ", "if (",
                                "0",    "x",  "P1D", "#",   "..",  ".",    "*",   "fun ",  "type ",  "var "};
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int edits = 1 + static_cast<int>(pick(2)); edits > 0; --edits) {
    const std::size_t at = pick(text.size() + 1);
    switch (pick(4)) {
      case 0: text.erase(at, 1 + pick(12)); break;
      case 1: text.insert(at, pieces[pick(std::size(pieces))]); break;
      case 2: text.resize(at); break;
      default: text.insert(at, text.substr(pick(text.size() + 1), pick(16))); break;
    }
  }
  return text;
}

// One run of the entry rule over the text, normal or traced from the start (which reads every
// composed rule and no shortcut): how it ended, and the tree and recoveries when it matched.
std::string singleRun(const std::string& text, grammar::DocumentKind kind, bool traced) {
  core::Arena arena;
  grammar::Grammar state(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("test::Corpus"), arena, false);
  grammar::RunOutcome run;
  switch (kind) {
    case grammar::DocumentKind::Script: run = grammar::runOnce<grammar::pegtl::seq<grammar::document>>(state, traced); break;
    case grammar::DocumentKind::Module: run = grammar::runOnce<grammar::pegtl::seq<grammar::module>>(state, traced); break;
    case grammar::DocumentKind::Either:
      run = grammar::runOnce<grammar::pegtl::seq<grammar::corvdocument>>(state, traced);
      break;
  }
  std::string out = std::to_string(static_cast<int>(run.status)) + " " + std::to_string(run.endOffset) + "\n";
  if (run.status == grammar::RunStatus::Matched && state.values().size() == 1) {
    out += golden(grammar::requireNode(state.values().since(0)[0]));
  }
  for (const grammar::Recovery& r : state.recoveries()) {
    out += r.message + " " + std::to_string(r.span.begin) + "-" + std::to_string(r.span.end) + "\n";
  }
  return out;
}

TEST(DocumentCorpus, TreesMatchTheGoldenFiles) {
  const fs::path dir = fs::path(CORVANE_SOURCE_DIR) / "tests/grammar/data/corpus-trees";
  const bool update = std::getenv("CORVANE_UPDATE_GOLDEN") != nullptr;
  for (const CorpusFile& file : corpus()) {
    SCOPED_TRACE(file.name);
    DocumentRun run(file.text, file.kind, true);
    ASSERT_TRUE(run.ok());
    const std::string tree = golden(run.root());
    const fs::path path = dir / (file.name + ".tree");
    if (update) {
      fs::create_directories(dir);
      std::ofstream(path, std::ios::binary) << tree;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden tree " << path << " (run with CORVANE_UPDATE_GOLDEN=1)";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(tree, expected.str());
  }
}

// What phases learn of a node by casts and helpers: its interfaces and whether it has a literal
// text. The same for every node of a class.
std::string interfacesOf(parser::AstNode* node) {
  std::string out;
  const auto add = [&out](bool is, std::string_view name) {
    if (is) (out += out.empty() ? "" : " ") += name;
  };
  add(dynamic_cast<parser::ExpressionAstNode*>(node), "Expression");
  add(dynamic_cast<parser::AnnotationCapableNode*>(node), "AnnotationCapable");
  add(dynamic_cast<parser::MutableAstNode*>(node), "Mutable");
  add(dynamic_cast<parser::LiteralExpressionValueAstNode*>(node), "LiteralExpression");
  add(dynamic_cast<parser::LiteralValueAstNode*>(node), "LiteralValue");
  add(dynamic_cast<parser::OpNode*>(node), "Op");
  add(dynamic_cast<parser::SelectorAstNode*>(node), "Selector");
  add(dynamic_cast<parser::ContainerAstNode*>(node), "Container");
  add(dynamic_cast<parser::NamedAstNode*>(node), "Named");
  add(dynamic_cast<parser::VirtualAstNode*>(node), "Virtual");
  add(dynamic_cast<parser::DirectivesCapableNode*>(node), "DirectivesCapable");
  add(dynamic_cast<parser::ErrorAstNode*>(node), "Error");
  add(parser::literalValueOf(node).has_value(), "text");
  return out;
}

// The corpus and damaged copies of it (for the placeholders), comments attached.
TEST(DocumentCorpus, NodeClassesKeepTheirInterfaces) {
  std::map<std::string, std::string> seen;
  const auto visit = [&seen](const std::string& text, grammar::DocumentKind kind) {
    DocumentRun run(text, kind, true);
    if (!run.ok()) return;
    std::vector<parser::AstNode*> stack{run.root()};
    while (!stack.empty()) {
      parser::AstNode* node = stack.back();
      stack.pop_back();
      for (parser::AstNode* child : node->children())
        if (child) stack.push_back(child);
      for (parser::CommentNode* comment : node->comments()) stack.push_back(comment);
      const std::string interfaces = interfacesOf(node);
      const auto [at, added] = seen.emplace(classOf(*node), interfaces);
      if (!added && at->second != interfaces) at->second += " | " + interfaces;
    }
  };
  std::mt19937 random(20240611);
  for (const CorpusFile& file : corpus()) {
    for (int copy = 0; copy < 12; ++copy) visit(copy == 0 ? file.text : damaged(file.text, random), file.kind);
  }
  // Placeholders the damaged copies need not make: a broken version directive, a name without its last segment.
  for (const char* text : {"%cv 2.0\nvar x = a::b:: \n---\nx", "%cv 2.0\n---\na::b::"})
    visit(text, grammar::DocumentKind::Script);
  visit("%c 2.4\nvar a = 1\n", grammar::DocumentKind::Module);
  std::vector<std::string> table;
  for (const auto& [name, interfaces] : seen) table.push_back(name + ": " + interfaces);
  const std::vector<std::string> expected{
      "AndNode: Expression AnnotationCapable",
      "AnnotationArgumentNode: Mutable",
      "AnnotationArgumentsNode: ",
      "AnnotationDirectiveNode: AnnotationCapable Named",
      "AnnotationNode: ",
      "AnnotationParameterNode: Mutable",
      "AnnotationParametersNode: ",
      "ArrayIndexUpdateSelectorNode: Mutable",
      "ArrayNode: Expression AnnotationCapable Mutable",
      "AttributeNameUpdateSelectorNode: Mutable",
      "AttributesNode: Mutable",
      "BinaryOpNode: Expression AnnotationCapable Mutable Op",
      "BooleanNode: Expression AnnotationCapable LiteralExpression text",
      "CommentNode: LiteralValue text",
      "ConditionalNode: Mutable",
      "ContentType: ",
      "DataFormatId: ",
      "DateTimeNode: Expression AnnotationCapable LiteralExpression text",
      "DeconstructArrayPatternNode: Mutable",
      "DeconstructObjectPatternNode: Mutable",
      "DefaultNode: Expression AnnotationCapable",
      "DefaultPatternNode: Mutable",
      "DirectiveOption: ",
      "DirectiveOptionName: ",
      "DoBlockNode: Expression AnnotationCapable Mutable DirectivesCapable",
      "DocumentNode: Mutable DirectivesCapable",
      "DynamicKeyNode: Mutable",
      "DynamicNameNode: Mutable",
      "DynamicReturnTypeNode: ",
      "EmptyArrayPatternNode: Mutable",
      "EmptyObjectPatternNode: Mutable",
      "ErrorDirectiveNode: AnnotationCapable LiteralValue Error text",
      "ExistsSelectorNode: ",
      "ExpressionPatternNode: Mutable",
      "FieldNameUpdateSelectorNode: Mutable",
      "FunctionCallNode: Expression AnnotationCapable Mutable",
      "FunctionCallParametersNode: Mutable Container",
      "FunctionDirectiveNode: AnnotationCapable Named",
      "FunctionNode: Mutable",
      "FunctionParameter: Mutable Container Named",
      "FunctionParameterTypeNode: ",
      "FunctionParameters: Container",
      "FunctionTypeNode: AnnotationCapable",
      "HeadTailArrayNode: Expression AnnotationCapable Mutable",
      "HeadTailObjectNode: Expression AnnotationCapable",
      "HeaderNode: Container",
      "IfNode: Expression AnnotationCapable Mutable",
      "ImportDirective: AnnotationCapable",
      "ImportedElement: Container",
      "ImportedElements: ",
      "InputDirective: AnnotationCapable Named",
      "InternalScopeNode: ",
      "IntersectionTypeNode: AnnotationCapable",
      "InvalidFieldNameIdentifierError: LiteralValue Error text",
      "InvalidNameIdentifierError: LiteralValue Error text",
      "KeyNode: AnnotationCapable",
      "KeyTypeNode: AnnotationCapable",
      "KeyValuePairNode: Mutable",
      "KeyValueTypeNode: ",
      "LiteralPatternNode: Mutable",
      "LiteralTypeNode: AnnotationCapable",
      "LocalDateNode: Expression AnnotationCapable LiteralExpression text",
      "LocalDateTimeNode: Expression AnnotationCapable LiteralExpression text",
      "LocalTimeNode: Expression AnnotationCapable LiteralExpression text",
      "MissingExpressionErrorAstNode: LiteralValue Error text",
      "MissingFormatDefinition: LiteralValue Error text",
      "MissingFunctionDefinitionErrorAstNode: LiteralValue Error text",
      "MissingKeySelector: AnnotationCapable LiteralValue Error text",
      "MissingNameIdentifierError: LiteralValue Error text",
      "MissingTokenErrorAstNode: LiteralValue Error text",
      "ModuleNode: DirectivesCapable",
      "MultiFieldNameUpdateSelectorNode: Mutable",
      "NameIdentifier: ",
      "NameNode: AnnotationCapable",
      "NameTypeNode: AnnotationCapable",
      "NameValuePairNode: Mutable",
      "NameValueTypeNode: ",
      "NamespaceDirective: AnnotationCapable",
      "NamespaceNode: Named",
      "NativeTypeNode: ",
      "NullNode: Expression AnnotationCapable LiteralExpression text",
      "NullSafeNode: Expression AnnotationCapable Mutable Selector Container",
      "NullUnSafeNode: Expression AnnotationCapable Selector Container",
      "NumberNode: Expression AnnotationCapable LiteralExpression text",
      "ObjectNode: Expression AnnotationCapable",
      "ObjectTypeNode: AnnotationCapable",
      "OrNode: Expression AnnotationCapable",
      "OutputDirective: AnnotationCapable",
      "PatternExpressionsNode: Container",
      "PatternMatcherNode: Expression AnnotationCapable Mutable",
      "PeriodNode: Expression AnnotationCapable LiteralExpression text",
      "PrivateScopeNode: ",
      "PublicScopeNode: ",
      "RegexNode: Expression AnnotationCapable LiteralExpression text",
      "RegexPatternNode: Mutable",
      "SchemaNode: ",
      "SchemaPropertyNode: ",
      "StringInterpolationNode: Mutable",
      "StringNode: Expression AnnotationCapable LiteralExpression text",
      "TimeNode: Expression AnnotationCapable LiteralExpression text",
      "TimeZoneNode: Expression AnnotationCapable LiteralExpression text",
      "TypeDirective: AnnotationCapable Named",
      "TypeParameterNode: ",
      "TypeParametersApplicationListNode: ",
      "TypeParametersListNode: ",
      "TypePatternNode: Mutable",
      "TypeReferenceNode: AnnotationCapable",
      "TypeSelectorNode: AnnotationCapable",
      "UnaryOpNode: Expression AnnotationCapable Mutable Op",
      "UndefinedExpressionNode: ",
      "UnionTypeNode: AnnotationCapable",
      "UnlessNode: Expression AnnotationCapable Mutable",
      "UpdateExpressionNode: Mutable",
      "UpdateExpressionsNode: ",
      "UpdateNode: Expression AnnotationCapable",
      "UriNode: Expression AnnotationCapable LiteralExpression text",
      "UsingNode: Expression AnnotationCapable Mutable",
      "UsingVariableAssignment: Mutable",
      "UsingVariableAssignments: ",
      "VarDirective: AnnotationCapable Mutable Named",
      "VariableReferenceNode: Expression AnnotationCapable",
      "VersionDirective: AnnotationCapable",
      "VersionMajor: ",
      "VersionMinor: "};
  EXPECT_EQ(table, expected);
}

// Damaged copies of the corpus: no exception (the traced run ending like the normal run is
// checked by every parse), no type name in a report, and neither the packrat cache nor the traced
// run's start at a cut changes the outcome.
TEST(DocumentCorpus, MutatedFilesParseAlikeWithAndWithoutShortcuts) {
  std::mt19937 random(20240607);
  for (const CorpusFile& file : corpus()) {
    for (int round = 0; round < 24; ++round) {
      const std::string text = damaged(file.text, random);
      SCOPED_TRACE(file.name + " round " + std::to_string(round) + ":\n" + text);
      std::string withCache, withoutCache, tracedFromTheStart;
      ASSERT_NO_THROW(withCache = outcome(text, file.kind, true));
      ASSERT_NO_THROW(withoutCache = outcome(text, file.kind, false));
      ASSERT_NO_THROW(tracedFromTheStart = outcome(text, file.kind, true, false));
      EXPECT_EQ(withCache, withoutCache);
      EXPECT_EQ(withCache, tracedFromTheStart);
      EXPECT_EQ(withCache.find("corvane::"), std::string::npos);
      EXPECT_EQ(withCache.find("tao::"), std::string::npos);
    }
  }
}

// The normal run's shortcuts (guards before alternatives, direct readers, the flat operator
// levels, plain blanks, plain value rules) against the composed rules a traced run from the start
// reads: over the corpus and damaged copies, both runs end alike and, where they match, build the
// same tree with the same recoveries.
TEST(DocumentCorpus, ShortcutsReadAsTheComposedRules) {
  std::mt19937 random(20261227);
  for (const CorpusFile& file : corpus()) {
    for (int round = 0; round < 12; ++round) {
      const std::string text = round == 0 ? file.text : damaged(file.text, random);
      SCOPED_TRACE(file.name + " round " + std::to_string(round) + ":\n" + text);
      std::string normal, composed;
      ASSERT_NO_THROW(normal = singleRun(text, file.kind, false));
      ASSERT_NO_THROW(composed = singleRun(text, file.kind, true));
      // The traced run reads some rules through more levels: it may reach the depth limit alone.
      if (composed.rfind(std::to_string(static_cast<int>(grammar::RunStatus::TooDeep)) + " ", 0) == 0) continue;
      EXPECT_EQ(normal, composed);
    }
  }
}

// The normal run's shortcuts at the characters they decide on (the checks in front of lambdas,
// brace-less pairs and the pair forms after a parenthesised value; references read at once):
// each form, and every text it is cut short to, reads as the composed rules read it (normal run
// against a traced run from the start) and is reported alike from a cut and from the start.
TEST(DocumentCorpus, ShortcutsReadAsTheComposedRulesWhereTheyDecide) {
  const char* const forms[] = {
      "(x)", "(x) -> x", "(x): Number -> x", "() -> 1", "( ) -> 1", "(x, y) -> x + y", "(x = 1) -> x",
      "(x /* c */) -> x", "(@A x) -> x", "<T>(x: T) -> x", "(-1)", "(1 + 2) * 3", "(if (a) b else c)",
      "(x)\n  -> x", "(x) - 1", "(x) -1", "(y - x) / 2", "(a): 1", "(a) if (b)", "(a) @(b: 1): 2", "(not a)",
      "(x)->x", "(x) :: y", "(x y)", "(x,)", "(\"s\")", "- 1", "-x", "--x", "--x: 1", "++x: 2", "{a: 1}",
      "{(a): 1}", "[1, (2)]", "('k': 1)", "\"k$(a)\": 1", "\"k$(a)\" ++ b", "'k\\n' @(b: 1): 2",
      "\"$(a)\" /* c */: 1", "\"k$(a\": 1", "'s$(\"k\": 1)'", "\"k\\\"\"#a: 1",
      "(`t`)", "(x) // c\n -> x", "((x)) -> x", "(x :Number)",
      "(do { 1 })", "(x)\n/** d */\n-> x", "a::b", "a::b::c(1)", "a::", "a::1", "java!x", "java!a::b", "x!=y",
      "x! =y", "$", "$$.a", "$x", "++", "--x--", "x.y", "x `t`", "if", "x y z", "a ::b", "a:: b", "{a: 1, b : 2}",
      "{if: 1}", "{a @(x: 1): 2}", "{a#b: 1}", "{a /* c */: 1}", "{@A a: 1}", "{a::b: 1}", "{--a: 1}", "{a\n: 1}",
      "{_a: 1}", "{1a: 2}", "{a: 1, (b): 2}", "a.b.c", "a. b", "a.*b", "a.*@b", "a. *b", "a.ns#b", "a.ns #b",
      "a.if", "a.'q'", "a.1b", "a./* c */b", "a.b /* c */", "a.@b", "a.b!", "a.b?", "a..b", "a.*", "a.", "a.b c",
      "x match { case k is String -> k else -> 1 }", "x match { case k matches /a/ -> k }", "x match { case k: 1 -> k }",
      "x match { case k if (k > 1) -> k }", "x match { case k if k -> k }", "x match { case is String -> 1 }",
      "x match { case matches /a/ -> 1 }", "x match { case 1 -> 1 case 'a' -> 2 }", "x match { case [] -> 1 }",
      "x match { case {} -> 1 }", "x match { case [a ~ b] -> a }", "x match { case k /* c */ is String -> k }",
      "x match { case k\n is String -> k }", "x match { case kis String -> k }", "x match { case k i }",
      "x match { case if: 1 -> 2 }", "x match {case k is String -> k /* c */ case 2 -> 3}",
      "x update { case .a -> 1 }", "x default y", "x <~ {a: 1}", "x m y", "x mat", "x u y", "x d y", "x < y",
      "0", "05", "-1", "1.5", "1.", "1.x", "1e5", "1E+5", "1e", "1e+", "1e+x", "-", "-.5", "12.34e-5", "1.2.3", "0x1",
      "9_1", "1e5e5", "-0", "- 0",
      // Plain operands, arrays of them and plain parameters, read at once, and what ends them.
      "x * y", "x+1", "x -1", "x >= y", "x == y", "x ~= y", "x else y", "x and y", "x or y", "x as Number",
      "x\n, y", "x !y", "x ! y", "x : 1", "x :: y", "x #y", "x @y", "x (1)", "x <Number>(1)", "x [0]",
      "x {a: 1}", "x 'a'", "x = 1", "12 * x", "0.5 + x", "1e3 - x", "1.5.x", "1a", "numbers", "iff", "done",
      "unlessx", "nothing", "usin", "x1_b * 2", "[x, 1]", "[ x , 1 , y ]", "[x]", "[x,]", "[x, ]", "[x ~ y]",
      "[x, (y)]", "[x, -1]", "[x, not y]", "[x, if (a) b else c]", "[x, do {1}]", "[x, null]", "[x, y.z]",
      "[x, 1.5]", "[x, 1a]", "[x] [0]", "[x].y", "[x] ++ [y]", "[[x], 1]", "[x] // c\n", "[x /* c */]", "[x, @A y]",
      "[x]: 1", "[x, y] default z", "[x\n,\n1\n]", "{a: x, b: [y, 1]}", "(x , y) -> x", "(x,y)->[x, y]",
      "(x\n) -> x", "(x y) -> x", "(x, y: Number) -> x", "(x = 1, y) -> y", "(x, if) -> 1", "(x!) -> 1",
      "(x /* c */, y) -> y", "(x, ) -> x", "{a: x}", "{ a : x , b : [y] }", "{a: x,}", "{a: x ~ y}", "{a: -1}",
      "{a: not x}", "{a: x.y}", "{a: : 1}", "{a: x}.a", "{a: x} ++ {b: 1}", "{a: (x)}", "{a: x, (b): 1}",
      "{a: x} // c\n", "{a: x /* c */}", "{a @(b: 1): x}", "{ns#a: x}", "{a: {b: x}}", "{a: [x, {b: 1}]}",
      "{'a': x}", "{a\n:\nx\n}", "{a: 1, b: 2, c: [3]}", "{a:[x,1.5e2],b:y}", "{a: [ 1 ,\n x ] , b:2 }",
      "[1.5,x,2]", "{a: x} default {}", "{a: x}: 1",
      "a * b + c", "a + b * c", "x > y + 1", "x == y and z", "x or y or z", "a * b as Number", "a + b is Number",
      "a - -b", "a * (b)", "a + b.c", "a * b / c", "a <= b", "a >> b << c", "a * [1, 2] ~= b", "a + {b: 1}",
      "x and not y", "a + b\n* c", "a + b // c\n * d", "a + b as c", "a + if (b) c else d", "a + b default c",
      // Operators tried only at their own first character, and tails skipped where none starts.
      "x > y", "x >> y > z", "x > = y", "x >", "a < b <= c", "x << y", "x < ~ y", "x != y", "x ! = y", "x ~ y",
      "x ~= y ~ z", "x ++ y + z", "x - y + z", "x -> y", "x / y * z", "x // c\n > y", "x * y is String",
      "x > y == z and w", "x = = y", "x <", "x is String > y", "x as Number >> 1", "a + b > c", "a * b < c",
      "a - b >= c", "a >= b >> c", "a <= b << c", "a =! b", "a ~ = b", "a !== b", "a > > b", "a < < b", "a >",
      "a + b >", "a + b <", "a == b != c ~= d",
      // Operator steps read at once (a plain token, plain blanks, a plain right operand), and what
      // leaves a step to the rules.
      "a + b - c + 1", "a+b-c", "a * b * 2", "a * b / c * d", "a + b + (c)", "a + b * c + d", "a < b <= c >= d > e",
      "x == 1 != y ~= z", "a >> 1 << 2 >> b", "a + /* c */ b", "a + b /* c */ + c", "a + // c\n b", "a +\n b\n - c",
      "a + + b", "a + ++", "a - -> b", "a + b.c + d", "a * [1, 2] + {b: 1} - [c]", "a + b fun", "a + b if", "a > b > c",
      "a + b as Number + c", "a * b is Number", "a + not b", "a + -1 + b", "a > 1e3 - 2.5", "a == b == c and d",
      "1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12", "a + b + ", "a + b +", "a + (b + c) + d", "a + b default c + d",
      // Calls of plain arguments read at once, and what leaves them to the rules.
      "f(x)", "f(x, 1)", "f( x ,1 )", "f(x,y)", "f(x,)", "f(x, )", "f()", "f( )", "f(x y)", "f(x, [1, y])",
      "f({a: x}, 2)", "f(x) (y)", "f(x).a", "f(x)[0]", "f(1 + x)", "f(x + 1)", "f(-1)", "f(x /* c */)",
      "f(/* c */ x)", "f(x, /* c */ y)", "f(x\n, y)", "f(x)(1)", "f<Number>(x)", "a.b(x, 2)", "f(x, y) + 1",
      "f(x, 1.5, 2e3)", "f(x.y)", "f(x, @A y)", "f(if)", "f(x, fun)", "f(x!)", "f(x: 1)", "f(x, (y))", "f(x", "f(x,",
      "f(g(x), 1)", "f(x) default 1", "f (x)", "f\n(x)", "f(x, y, z, 1, 2, 3, 4, 5, 6, 7)",
      // Plain calls where an expression starts, and what follows them.
      "f(x) , 1", "f(x)\n", "f(x) // c\n", "f(x)!", "f(x) !y", "f(x) as Number", "f(x)`t`", "f(x)::a", "f(x):1",
      "f(x) <~ y", "f(x) match y", "f(x)else", "if(x)", "do(x)", "fun(x)", "unless(x)", "f1(x)", "f(x, {a: [y]})",
      "[f(x), g(1, y)]", "{a: f(x), b: g([1, y])}", "{a: f(x) + 1}", "{a: f(x,)}", "f(x) > g(y)",
      // The postfix chain refused before its levels where a reserved word follows.
      "a * b else", "f(x) else y", "[a] fun", "a + b ---", "a.b fun", "a * b match", "{a: 1} do", "a > b\nfun f",
      "[a, b, c, d, e, f, g, 1, 2, 3]", "{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: [7], h: 8, k: 9}",
      "x fun", "x ---", "x --- y", "x -- y", "x is", "x as", "x if", "x or", "x do", "x unless", "x using", "x null",
      "x true", "x input", "x async y", "x elsewhere", "x funny y", "x\n---\ny", "(x) else", "f(x) fun",
      // The if's own tokens read at once between plain blanks, and what leaves them to the rules.
      "if (a) b else c", "if(a)b else c", "if ( a ) b\nelse\tc", "if (a)\n b\n else\n c", "if (a) b else(c)",
      "if (a) b else{c: 1}", "if (a /* c */) b else c", "if (/* c */ a) b else c", "if (a) /* c */ b else c",
      "if (a) b /* c */ else c", "if (a) b else /* c */ c", "if (a) b else // c\n c", "if (a) b else", "if (a) b",
      "if (a) b elsex", "if (a) b els c", "if (a b else c", "if a) b else c", "if () b else c", "ifx (a) b else c",
      "if (a) b else if (c) d else e", "if (x > y) x * 2 + y else {a: x, b: [y, 2]}", "if (a) (b) else [c]"};
  // Header directives: plain function names and heads, and what ends them.
  const char* const directives[] = {
      "fun f(x, y) = x", "fun f() = 1", "fun f( ) = 1", "fun f(x,y)=x", "fun f (x) = x", "fun f(x)\n  = x",
      "fun f(x) = x\nfun g(y) = y", "fun f(x) == x", "fun f(x) =", "fun f(x) = /* c */ x", "fun f(x) = // c\n x",
      "fun f(x) /* c */ = x", "fun f(x /* c */) = x", "fun f(/* c */x) = x", "fun f(x, ) = x", "fun f(x,) = x",
      "fun f(,x) = x", "fun f(x y) = x", "fun f(x): Number = x", "fun f<T>(x: T) = x", "fun f(x: Number) = x",
      "fun f(x = 1) = x", "fun f(@A x) = x", "fun f(x) = x + 1", "fun f(if) = 1", "fun if(x) = x", "fun 1f(x) = x",
      "fun _f(x) = x", "fun f", "fun f(x)", "fun f(x) x", "fun f(x) => x", "fun a::b(x) = x", "fun ++(x) = x",
      "fun --f(x) = x", "fun f(a, b, c, d, e, f, g, h) = a", "fun f(a, b, c, d, e, f, g, h, i) = a",
      "private fun f(x) = x", "@A fun f(x) = x", "fun f(x) = if (x) 1 else 2", "fun f(x) = @A x", "fun f(x) = fun",
      "fun f(x) = do { fun g(y) = y --- g(x) }", "fun f(x) = (y) -> x",
      // Directives read without annotations, and what leaves them to the rules.
      "fun f(x) = x\n\n  fun g(y) = y", "fun f(x) = x\n// c\nfun g(y) = y", "fun f(x) = x /* c */ fun g(y) = y",
      "fun f(x) = x\n@A fun g(y) = y", "var a = 1\nfun f(x) = a", "fun f(x) = x\nvar", "fun f(x) = x\nfunf"};
  auto check = [](const std::string& whole, std::size_t from) {
    for (std::size_t cut = from; cut <= whole.size(); ++cut) {
      const std::string text = whole.substr(0, cut);
      SCOPED_TRACE(text);
      std::string normal, composed, fromTheCut, fromTheStart;
      ASSERT_NO_THROW(normal = singleRun(text, grammar::DocumentKind::Script, false));
      ASSERT_NO_THROW(composed = singleRun(text, grammar::DocumentKind::Script, true));
      EXPECT_EQ(normal, composed);
      ASSERT_NO_THROW(fromTheCut = outcome(text, grammar::DocumentKind::Script, true));
      ASSERT_NO_THROW(fromTheStart = outcome(text, grammar::DocumentKind::Script, true, false));
      EXPECT_EQ(fromTheCut, fromTheStart);
      // The normal run's reach bounds the failure the traced run reports (what lets a traced run
      // after a cut replay the normal run's cached calls).
      core::Arena arena;
      grammar::Grammar state(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("test::Corpus"), arena, false);
      const grammar::RunOutcome normalRun = grammar::runOnce<grammar::pegtl::seq<grammar::document>>(state, false);
      if (normalRun.status != grammar::RunStatus::Failed && normalRun.status != grammar::RunStatus::Cut) continue;
      grammar::ParseOptions options;
      options.traceFromCut = false;
      DocumentRun traced(text, grammar::DocumentKind::Script, false, options);
      ASSERT_TRUE(traced.failure());
      if (traced.failure()->kind == grammar::FailureKind::Syntax && !traced.failure()->expected.empty()) {
        EXPECT_LE(traced.failure()->principal.byteOffset, state.reach());
      }
    }
  };
  for (const char* form : forms) check(std::string("%cv 2.5\n---\n[") + form + ", 0]\n", 14);
  for (const char* directive : directives) check(std::string("%cv 2.5\n") + directive + "\n---\n0\n", 8);
}

// Blanks read again after a comment (by every operator level's tail, the postfix chain, the
// call and the selectors after an operand) are taken from the normal run's first reading of them:
// each form, and every text it is cut short to, reads as the composed rules read it (normal run
// against a traced run from the start), with the same comments recorded.
TEST(DocumentCorpus, BlanksReadAgainAfterACommentReadAsTheComposedRules) {
  const char* const forms[] = {
      "a /* c */ + b", "a // c\n* b", "a /* c */ / b", "a / /* c */ b", "a /* c */ / /* d */ 2", "a /* c */",
      "a /* c", "a /* c */ /", "a /** d */ default b", "a /* c */ .b /* d */ [0] /* e */ (1)",
      "f /* c */ (1) /* d */ .x", "f /* c */ <Number>(1)", "x /* c */ match { case 1 -> 2 }",
      "x /* c */ is /* d */ String", "x /* c */ as Number", "x /* c */ and /* d */ y or z",
      "x // c\n // d\n == y", "{a: 1 /* c */, b: 2 /* d */}", "[1 /* c */, 2]", "(x) /* c */ -> x",
      "x /* c */ `t`", "a /* c */ ~= b", "a /* c */ <~ {b: 1}", "a /* c */ m b", "- a /* c */ * b",
      "not a /* c */ and b", "a /*/ b */ + c", "a /**/ + b", "a // c", "a /* c */ // d\n /* e */ - b",
      "(a) /* c */ : 1", "(a) /* c */ if (b)", "a /* c */ @(b: 1): 2",
      // A key the pair's check reads past comments: a pair, or refused at what follows.
      "a /* c */ : 1", "a // c\n /* d */ : 1", "'k' /* c */ : 1", "2 /** d */\n@A(x = 1) b", "a /* c */ @A b",
      "a @ b", "a@b", "a /* c */ / b", "a/b", "'k' // c\n ++ 'l'", "a /* c */ #b: 1", "a /* c */ /", "a /* c */ @"};
  auto comments = [](const grammar::Grammar& state) {
    std::string out;
    for (const auto& [begin, node] : state.comments()) {
      out += std::to_string(begin) + " " + std::to_string(static_cast<int>(node->commentType())) + " " +
             std::string(node->literalValue()) + "\n";
    }
    return out;
  };
  for (const char* form : forms) {
    const std::string whole = std::string("%cv 2.5\n---\n[") + form + ", 0]\n";
    for (std::size_t cut = 14; cut <= whole.size(); ++cut) {
      const std::string text = whole.substr(0, cut);
      SCOPED_TRACE(text);
      std::string normal, composed;
      ASSERT_NO_THROW(normal = singleRun(text, grammar::DocumentKind::Script, false));
      ASSERT_NO_THROW(composed = singleRun(text, grammar::DocumentKind::Script, true));
      EXPECT_EQ(normal, composed);
      std::string recorded[2];
      for (const bool traced : {false, true}) {
        core::Arena arena;
        grammar::Grammar state(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("test::Corpus"), arena, true);
        ASSERT_NO_THROW((void)grammar::runOnce<grammar::pegtl::seq<grammar::document>>(state, traced));
        recorded[traced] = comments(state);
      }
      EXPECT_EQ(recorded[0], recorded[1]);
    }
  }
}

// After a cut the traced run reads the text before it through the normal run's shortcuts (the
// expression levels read flat under their frames, names and qualified names read directly, the
// cache without report contexts). Damage near the end of a script with every operator level,
// qualified names and matches must be reported as the traced run from the start reports it.
TEST(DocumentCorpus, ShortcutsBeforeACutReportAsTheFullTracedRun) {
  std::string text = "%cv 2.5\nimport * from cv::core::Strings\nfun f(x: Number, y = 2) = if (x > y) x * 2 else (y - x) / 2\n"
                     "---\npayload.items map (item, index) -> {\n";
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    text += "  a" + n + ": item.v[" + n + "] default cv::core::Strings::upper(item.n) ++ \"x$(item.k)\",\n"
            "  b" + n + ": not (item.a + " + n + " * -item.b >= 3 and item.c != 2 or item.d is String) as Boolean,\n"
            "  c" + n + ": item.kind match { case k is String -> upper(k) case 1 -> [1, {x: 2}] else -> f(index, " + n + ") },\n";
  }
  text += "  last: true\n}\n";
  const char* const pieces[] = {"(", ")", "{", "}", "]", ",", "->", "case ", "match ", "\"", "$(", "/", "/*", "::",
                                "!", "is ", "default ", "if (", "x", "+", "* ", "and ", "or ", "as ", ">=", "~"};
  std::mt19937 random(20261227);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::size_t from = text.size() / 2;
  int reported = 0;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = text;
    const std::size_t at = from + pick(damaged.size() - from);
    if (pick(2) == 0) {
      damaged.erase(at, 1 + pick(6));
    } else {
      damaged.insert(at, pieces[pick(std::size(pieces))]);
    }
    SCOPED_TRACE("round " + std::to_string(round) + ":\n" + damaged.substr(at > 80 ? at - 80 : 0, 160));
    std::string fromTheCut, fromTheStart;
    ASSERT_NO_THROW(fromTheCut = outcome(damaged, grammar::DocumentKind::Script, true));
    ASSERT_NO_THROW(fromTheStart = outcome(damaged, grammar::DocumentKind::Script, true, false));
    EXPECT_EQ(fromTheCut, fromTheStart);
    reported += fromTheCut.starts_with("fail") ? 1 : 0;
  }
  EXPECT_GT(reported, 150);  // most damage is a failure, not a recovery
}

// A cut that fails deep inside the body of a long script is reported where the postfix chain
// around it begins (the unit), and the failure keeps the line where it really happened.
TEST(DocumentCorpus, ADeepCutIsReportedAtItsChainAndKeepsItsLine) {
  std::string text = "%cv 2.5\n---\npayload.items map (item) -> {\n";
  for (int i = 0; i < 400; ++i) {
    text += "  kind" + std::to_string(i) + ": item.kind match { case k is String -> upper(k) else -> \"none\" },\n";
  }
  text += "  last: item.kind match { case k is String -> }\n}\n";
  DocumentRun run(text);
  ASSERT_FALSE(run.ok());
  const grammar::ParseFailure& f = *run.failure();
  EXPECT_EQ(f.kind, grammar::FailureKind::Syntax);
  EXPECT_EQ(f.position.line, 3);
  EXPECT_EQ(f.position.column, 14);  // right after "payload.items"
  EXPECT_EQ(f.expected, std::vector<std::string>{"highLevelExpr"});
  EXPECT_EQ(f.principal.line, 404);
  EXPECT_EQ(text.compare(f.principal.byteOffset, 1, "}"), 0);
}

}  // namespace
}  // namespace corvane::testgrammar
