// The exact text the printer gives for written scripts, and for trees a phase built without the
// parentheses, quotes or separators the text needs.

#include <gtest/gtest.h>

#include "codegen/CodeGenerator.h"
#include "codegen/NodeClasses.h"
#include "parser/ast/LocationInjectorHelper.h"
#include "support/DocumentRun.h"

namespace corvane::codegen {
namespace {

using namespace parser;
using testgrammar::DocumentRun;

// The body of a script, printed.
std::string printedBody(const std::string& body, utils::CodeGeneratorSettings settings = {}) {
  // The body is set below a version line and a "---", so the grammar reads it as the body of a
  // whole script. Only the body node is handed to the printer, so neither of those two lines shows
  // in the expected texts.
  DocumentRun run("%cv 2.0\n---\n" + body);
  EXPECT_TRUE(run.ok() && run.errors().empty()) << body;
  // The expectation above records a failed parse but does not stop the caller. Returning here
  // keeps root() from being used after a failed parse, and the odd text makes the caller's
  // comparison fail as well.
  if (!run.ok()) return "(does not parse)";
  return CodeGenerator::generate(*static_cast<DocumentNode*>(run.root())->root(), settings);
}

// The first directive of a script's header, printed.
std::string printedDirective(const std::string& directive, utils::CodeGeneratorSettings settings = {}) {
  // The directive needs a complete script around it, so a throwaway body of 1 follows the
  // separator.
  DocumentRun run("%cv 2.0\n" + directive + "\n---\n1");
  EXPECT_TRUE(run.ok() && run.errors().empty()) << directive;
  if (!run.ok()) return "(does not parse)";
  // Index 0 is the version directive from the "%cv 2.0" line, so the directive under test is at
  // index 1. Dropping that line from the text above would shift the index.
  return CodeGenerator::generate(*run.header()->directives()[1], settings);
}

// One row of a table: the text that is parsed, and the exact text the printer must give for it,
// spaces and closing line breaks included.
struct Form {
  const char* written;
  const char* printed;
};

TEST(PrintedForms, ExpressionsPrintInTheirLayout) {
  // Layout follows content, and the rows pin where it breaks. [1, 2, 3] stays on one line, while
  // [{a: 1}, 2] puts each element on a line of its own. A conditional value starts on the line
  // below its key, one level deeper. A trailing comma, as in [1, 2,], is kept. An update
  // expression ends with a line break that the other expressions here do not have.
  const Form forms[] = {
      {"{a: 1, b: 2}", "{\n  a: 1,\n  b: 2\n}"},
      {"{}", "{}"},
      {"{a: {b: 1}}", "{\n  a: {\n    b: 1\n  }\n}"},
      {"[1, 2, 3]", "[1, 2, 3]"},
      {"[]", "[]"},
      {"[1, 2,]", "[1, 2,]"},
      {"[{a: 1}, 2]", "[\n  {\n    a: 1\n  },\n  2\n]"},
      {"if (a) b else c", "if (a)\n  b\nelse\n  c"},
      {"if (a) b else if (c) d else e", "if (a)\n  b\nelse if (c)\n  d\nelse\n  e"},
      {"{k: if (a) 1 else 2}", "{\n  k: \n    if (a)\n      1\n    else\n      2\n}"},
      {"x match { case s is String -> s case 1 -> 2 else -> 0 }",
       "x match {\n  case s is String -> s\n  case 1 -> 2\n  else -> 0\n}"},
      {"x match { case is String -> 1 case [h ~ t] -> h case {k: v ~ r} -> v case n if n > 1 -> n else y -> y }",
       "x match {\n  case is String -> 1\n  case [h ~ t] -> h\n  case {k: v ~ r} -> v\n  case n if n > 1 -> n\n  else y-> y\n}"},
      {"x update { case .a -> 1 case v at [0].b! if(v > 1) -> v }",
       "x update {\n  case .a -> 1\n  case v at [0].b! if(v > 1) -> v\n}\n"},
      {"(x) -> x + 1", "(x) -> x + 1"},
      {"(x: Number = 1) -> x", "(x: Number = 1) -> x"},
      {"[1] map $ + 1", "[1] map $ + 1"},
      {"f(a, b)", "f(a, b)"},
      {"a f b", "a f b"},
      {"not a", "not a"},
      {"!a", "!a"},
      {"-a", "-a"},
      {"(a + b) * c", "(a + b) * c"},
      {"a.b.@c.*d", "a.b.@c.*d"},
      {"a..b", "a..b"},
      {"a[0]", "a[0]"},
      {"a['b']", "a['b']"},
      {"a[?($ > 1)]", "a[?($ > 1)]"},
      {"a.b!", "a.b!"},
      {"a.b?", "a.b?"},
      {"a default 1", "a default 1"},
      {"a <~ {b: 1}", "a <~ {\n  b: 1\n}"},
      {"'single'", "'single'"},
      {"\"q\\\"uote\"", "\"q\\\"uote\""},
      {"/a\\/b/", "/a\\/b/"},
      {"|2020-01-01|", "|2020-01-01|"},
      {"\"a$(b)c$d\"", "\"a$(b)c$d\""},
      {"lib!f(1)", "lib!f(1)"},
      {"do { var a = 1 --- a }", "do {\n  var a = 1\n  ---\n  a\n}"},
      {"x as Number", "x as Number"},
      {"x is String", "x is String"},
      {"a and b or c", "a and b or c"},
      {"???", "???"},
      {"unless (a) b else c", "unless (a)\n\n  b\nelse\n  c"},
      {"if (a) b else do { c }", "if (a) b else do {\n  c\n}"},
      {"using (a = 1, b = 2) a + b", "using (a = 1, b = 2)\n  a + b"},
      {"x update { case (v, i) at .a -> v case v at .b -> v }",
       "x update {\n  case (v, i) at .a -> v\n  case v at .b -> v\n}\n"},
      {"[1, 2] map (x, i) -> x", "[1, 2] map (x, i) -> x"},
      {"{(a): 1, (b: 2) if (c)}", "{\n  (a): 1,\n  (b: 2) if (c)\n}"},
      {"{a @(x: 1): 2}", "{\n  a @(x: 1): 2\n}"},
      {"[(1) if (a)]", "[\n  (1) if (a)\n]"},
      {"[1 ~ [2]]", "[1 ~ [2]]"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every differing form, each
  // labelled with its written text.
  for (const Form& form : forms) EXPECT_EQ(printedBody(form.written), form.printed) << form.written;
}

TEST(PrintedForms, CallsPrintInfixAsTheSettingSays) {
  // For one value of the infix setting, the expected text of the same call written two ways:
  // infixWritten for "a f b" and callWritten for "f(a, b)".
  struct InfixCase {
    std::int32_t option;
    const char* infixWritten;
    const char* callWritten;
  };
  // Only the middle row expects two different texts: there the printer has to keep the form in
  // which each call was written. The other two rows force one form on both calls.
  const InfixCase cases[] = {
      {utils::InfixOptions::kAlways, "a f b", "a f b"},
      {utils::InfixOptions::kOnlyIfInfix, "a f b", "f(a, b)"},
      {utils::InfixOptions::kNever, "f(a, b)", "f(a, b)"},
  };
  for (const InfixCase& c : cases) {
    // Each case starts from default settings, so the infix option is the only thing that varies
    // between rows.
    utils::CodeGeneratorSettings settings;
    settings.infixOption = c.option;
    EXPECT_EQ(printedBody("a f b", settings), c.infixWritten) << c.option;
    EXPECT_EQ(printedBody("f(a, b)", settings), c.callWritten) << c.option;
    // Three arguments, or a function that is no plain name, never print infix.
    EXPECT_EQ(printedBody("f(a, b, c)", settings), "f(a, b, c)") << c.option;
    EXPECT_EQ(printedBody("x.f(a, b)", settings), "x.f(a, b)") << c.option;
  }
}

TEST(PrintedForms, InjectedPositionsShowTheInstalledPrintersText) {
  // The sum is written without spaces on purpose. The position's source is expected as "1 + 2",
  // which can only come from printing the node, not from copying the script's text.
  DocumentRun run("%cv 2.0\n---\n1+2");
  ASSERT_TRUE(run.ok());
  AstNode* sum = static_cast<DocumentNode*>(run.root())->root();
  // The helper changes the tree it is given, so the location must be read after this call. The
  // node passed is the body, not the document around it.
  LocationInjectorHelper::injectPosition(sum);
  EXPECT_EQ(sum->location()->startPosition()->source(), "1 + 2");
}

TEST(PrintedForms, TypesPrintInTheirForms) {
  // Directives end with a line break, which is part of each expected text. An ordinary function
  // body goes on its own indented line, but a native(...) body stays beside the "=". An empty
  // closed type {||} prints with two spaces between its bars, while {} stays as it is.
  const Form forms[] = {
      {"type T = {| a: String, b: Number |}", "type T = {| a: String, b: Number |}\n"},
      {"type T = {-| a: String, b: Number |-}", "type T = {-| a: String, b: Number |-}\n"},
      {"type T = { a: String, b: Number }", "type T = { a: String, b: Number }\n"},
      {"type T = {||}", "type T = {|  |}\n"},
      {"type T = {}", "type T = {}\n"},
      {"type T = lib!Foo<String, Number>", "type T = lib!Foo<String, Number>\n"},
      {"type T = { a*?: String }", "type T = { a*?: String }\n"},
      {"type T = { _: String, ns0#b: Number }", "type T = { _: String, ns0#b: Number }\n"},
      {"type T = { \"a b\": String }", "type T = { \"a b\": String }\n"},
      {"type T = { a @(b?: String, c: Number): String }", "type T = { a @(b?: String, c: Number): String }\n"},
      {"type T = (a: String, b?: Number) -> Boolean", "type T = (a: String, b?: Number) -> Boolean\n"},
      {"type T = (String) -> Boolean", "type T = (String) -> Boolean\n"},
      {"type T = String | Number", "type T = String | Number\n"},
      {"type T<U <: String> = Array<U>", "type T<U <: String> = Array<U>\n"},
      {"fun f(a: String, b: Number = 1): String = a", "fun f(a: String, b: Number = 1): String =\n  a\n"},
      {"fun f(a) = native(\"system::F\")", "fun f(a) = native(\"system::F\")\n"},
  };
  for (const Form& form : forms) EXPECT_EQ(printedDirective(form.written), form.printed) << form.written;
}

TEST(PrintedForms, ObjectTypesPrintOnePropertyPerLineWhenAsked) {
  utils::CodeGeneratorSettings settings;
  settings.multiLineObjectTypes = true;
  // The setting reaches an object type that is the whole right side of the directive. The next
  // check shows that one used as a type argument, as in Array<{ ... }>, still prints on a single
  // line.
  EXPECT_EQ(printedDirective("type T = { a: String, b: Number }", settings), "type T = {\n  a: String,\n  b: Number\n}\n");
  EXPECT_EQ(printedDirective("type T = Array<{ a: String, b: Number }>", settings),
            "type T = Array<{ a: String, b: Number }>\n");
}

TEST(PrintedForms, HeadersPrintSortedByKind) {
  // The directives are written with output first and import last, so that sorted and written order
  // give visibly different texts.
  DocumentRun run("%cv 2.0\noutput application/json\nfun f(x) = x\nvar a = 1\nimport cv::core::Strings\n---\na");
  ASSERT_TRUE(run.ok());
  // With default settings the import moves to the front and the output directive to the end, and
  // an empty line is put before the function.
  EXPECT_EQ(CodeGenerator::generate(*run.root()),
            "%cv 2.0\nimport cv::core::Strings\n\nfun f(x) =\n  x\nvar a = 1\noutput application/json  \n---\na");
  // Both settings are switched off together: the directives keep their written order and the empty
  // line before the function goes away.
  utils::CodeGeneratorSettings written;
  written.orderDirectives = false;
  written.newLineBeforeFunctions = false;
  EXPECT_EQ(CodeGenerator::generate(*run.root(), written),
            "%cv 2.0\noutput application/json  \nfun f(x) =\n  x\nvar a = 1\nimport cv::core::Strings\n---\na");
  // This header has no version line, so the "%cv 2.0" in the expected text is there because
  // addVersionDirective asked for it.
  DocumentRun bare("var a = 1\n---\na");
  utils::CodeGeneratorSettings versioned;
  versioned.addVersionDirective = true;
  EXPECT_EQ(CodeGenerator::generate(*bare.root(), versioned), "%cv 2.0\nvar a = 1\n---\na");
  // A script that is only a body prints without a header and without the "---" separator.
  DocumentRun body("1");
  EXPECT_EQ(CodeGenerator::generate(*body.root()), "1");
}

TEST(PrintedForms, ModulesEndEachDirectiveWithAnEmptyLine) {
  // Parsed as a module, the text needs no "---" and no body. The empty line follows every
  // directive, the version line and the last function included, so the printed module ends with
  // two line breaks.
  DocumentRun run("%cv 2.0\nvar a = 1\nfun f(x) = x", grammar::DocumentKind::Module);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(CodeGenerator::generate(*run.root()), "%cv 2.0\n\nvar a = 1\n\nfun f(x) =\n  x\n\n");
}

TEST(PrintedForms, HeadersLeaveOutWhatAPhaseInserted) {
  core::Arena arena;
  auto* version = arena.make<VersionDirective>(arena.make<VersionMajor>("2"), arena.make<VersionMinor>("0"));
  // The mark is set on the node itself, and the header below is built around that same node.
  AstNodeHelper::markInjectedNode(version, arena);
  // The only directive is an inserted one, so the default print is the empty string: the separator
  // is left out too. With printInjectedNodes on, both the version line and the "---" come back.
  auto* header = arena.make<HeaderNode>(DirectiveNodes{version});
  EXPECT_EQ(CodeGenerator::generate(*header), "");
  utils::CodeGeneratorSettings all;
  all.printInjectedNodes = true;
  EXPECT_EQ(CodeGenerator::generate(*header, all), "%cv 2.0\n---\n");
}

TEST(PrintedForms, CommentsStayBeforeAndAfterTheirNodes) {
  DocumentRun run("%cv 2.0\n---\n{\n  // leading\n  a: 1, // trailing\n  b: 2\n}", grammar::DocumentKind::Script, true);
  ASSERT_TRUE(run.ok());
  const std::string printed = CodeGenerator::generate(*run.root());
  // The line break is part of the search because a "//" comment runs to the end of its line:
  // without the break, "a: 1" would become part of the comment. The trailing comment is only
  // looked for by its text.
  EXPECT_NE(printed.find("// leading\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("// trailing"), std::string::npos) << printed;
}

// Drops the marks of the written form (parentheses, infix and template calls, brackets), as a tree
// read back from binary lacks them.
void dropWrittenMarks(AstNode& node) {
  // The annotations to keep are collected in a new list, in their old order, so nothing is removed
  // from the list being walked.
  NodeList<AstNodeAnnotation> kept;
  for (AstNodeAnnotation* annotation : node._annotations()) {
    if (dynamic_cast<EnclosedMarkAnnotation*>(annotation) || dynamic_cast<InfixNotationFunctionCallAnnotation*>(annotation) ||
        dynamic_cast<BracketSelectorAnnotation*>(annotation) || dynamic_cast<CustomInterpolationAnnotation*>(annotation))
      continue;
    kept.push_back(annotation);
  }
  // The filtered list replaces the node's own, so the tree is changed in place. A caller that
  // needs the marked form must take it before calling this function.
  node._annotations(std::move(kept));
  node.forEachChild([](AstNode* child) { dropWrittenMarks(*child); });
}

// Without its marks a tree still prints as text the grammar reads back to it: the parentheses,
// brackets and infix or template forms the grammar needs are the printer's own.
TEST(PrintedForms, TreesWithoutWrittenMarksPrintTheFormsTheGrammarNeeds) {
  // The printed texts keep the written parentheses, except in the filter row: [?($ > 1)] comes
  // back as [?$ > 1], since the brackets already delimit the condition, while the outer pair
  // before [0] stays.
  const Form forms[] = {
      {"{(k): 1}", "{\n  (k): 1\n}"},
      {"{(a), b: 1}", "{\n  (a),\n  b: 1\n}"},
      {"{a @((attrs)): 1}", "{\n  a @((attrs)): 1\n}"},
      {"{a @((k): 1): 2}", "{\n  a @((k): 1): 2\n}"},
      {"-(1)", "-(1)"},
      {"(a.b[?($ > 1)])[0]", "(a.b[?$ > 1])[0]"},
      {"a[&k.c]", "a[&k.c]"},
      {"upper `a$(b)`", "upper `a$(b)`"},
      {"x as Date {(format: f) if (f != null)}", "x as Date {(format: f) if (f != null)}"},
      {"x is ((Number) -> String) | Null", "x is ((Number) -> String) | Null"},
      {"x is Null & ((Number) -> String) & {}", "x is Null & ((Number) -> String) & {}"},
      {"x is (Number) -> ((String) -> Null) | Null", "x is (Number) -> ((String) -> Null) | Null"},
  };
  for (const Form& form : forms) {
    DocumentRun written("%cv 2.0\n---\n" + std::string(form.written));
    // ASSERT_TRUE ends the whole test at the first form that does not parse, because the steps
    // below use its root.
    ASSERT_TRUE(written.ok() && written.errors().empty()) << form.written;
    AstNode* body = static_cast<DocumentNode*>(written.root())->root();
    // The tree's text is taken before the marks are dropped, and the order matters: the next call
    // strips the same nodes. The comparison at the end is therefore with the tree as it was
    // written, not with the stripped one.
    const std::string tree = written.tree();
    dropWrittenMarks(*body);
    const std::string printed = CodeGenerator::generate(*body);
    EXPECT_EQ(printed, form.printed) << form.written;
    // The text printed from the stripped tree is parsed afresh. Matching trees show that the
    // printer picked a form with the same meaning, which comparing text alone could not show.
    DocumentRun again("%cv 2.0\n---\n" + printed);
    EXPECT_TRUE(again.ok() && again.errors().empty()) << printed;
    // The tree is compared only if the second parse worked; a failure is already reported above.
    if (again.ok()) {
      EXPECT_EQ(again.tree(), tree) << printed;
    }
  }
}

// Trees as phases build them: no parentheses recorded, quotes to be written, separators to place.
class BuiltTreeForms : public ::testing::Test {
 protected:
  // Names are given bare, and each call makes a new node in the fixture's arena.
  AstNode* ref(const char* name) { return arena.make<VariableReferenceNode>(arena.make<NameIdentifier>(name)); }
  AstNode* op(const grammar::BinaryOpIdentifier& id, AstNode* lhs, AstNode* rhs) {
    return arena.make<BinaryOpNode>(id, lhs, rhs);
  }
  AstNode* unary(const grammar::UnaryOpIdentifier& id, AstNode* operand) { return arena.make<UnaryOpNode>(id, operand); }
  // Marks the given node itself, so a caller may ignore the result and go on using its own
  // pointer.
  AstNode* injected(AstNode* node) { return AstNodeHelper::markInjectedNode(node, arena); }
  // Parameters get a name only, with no type or default value. The names "$" and "$$" give the
  // implicit parameters that a short function body uses, which the printer treats differently from
  // named ones.
  FunctionNode* lambda(std::vector<const char*> names, AstNode* body) {
    std::vector<FunctionParameter*> params;
    for (const char* name : names) params.push_back(arena.make<FunctionParameter>(arena.make<NameIdentifier>(name)));
    return arena.make<FunctionNode>(arena.make<FunctionParameters>(params), body);
  }
  // Holds the nodes the helpers make. Each test runs on its own fixture, so nodes must not be kept
  // beyond the test that built them.
  core::Arena arena;
};

TEST_F(BuiltTreeForms, OperandsThatBindMoreLooselyGetParentheses) {
  using namespace grammar;
  // These three leaves are shared by many of the trees below. That works because the trees are
  // only printed; marking or changing a leaf for one row would change the others too.
  AstNode* a = ref("a");
  AstNode* b = ref("b");
  AstNode* c = ref("c");
  // Parentheses appear where the text would otherwise read back as another tree. A subtraction on
  // the right needs them: with 5, 3 and 1, a - (b - c) is 3 but a - b - c is 1; on the left it
  // needs none. Unary minus binds more loosely than "+", so a negated sum prints as -a + b, while
  // a negated a that is then added to b prints as (-a) + b. For the same reason a * -b is enclosed
  // before "+ c". IfNode takes its result first and its condition second.
  const std::pair<AstNode*, const char*> forms[] = {
      {op(MultiplicationOpId, op(AdditionOpId, a, b), c), "(a + b) * c"},
      {op(AdditionOpId, op(MultiplicationOpId, a, b), c), "a * b + c"},
      {op(SubtractionOpId, a, op(SubtractionOpId, b, c)), "a - (b - c)"},
      {op(SubtractionOpId, op(SubtractionOpId, a, b), c), "a - b - c"},
      {op(EqOpId, op(EqOpId, a, b), c), "a == b == c"},
      {op(EqOpId, a, op(EqOpId, b, c)), "a == (b == c)"},
      {arena.make<AndNode>(arena.make<OrNode>(a, b), c), "(a or b) and c"},
      {op(ValueSelectorOpId, op(AdditionOpId, a, b), arena.make<NameNode>(arena.make<StringNode>("x"))), "(a + b).x"},
      {op(AdditionOpId, unary(MinusOpId, a), b), "(-a) + b"},
      {unary(MinusOpId, op(AdditionOpId, a, b)), "-a + b"},
      {op(AdditionOpId, op(MultiplicationOpId, a, unary(MinusOpId, b)), c), "(a * -b) + c"},
      {arena.make<DefaultNode>(unary(MinusOpId, a), b), "-a default b"},
      {op(AdditionOpId, arena.make<DefaultNode>(a, b), c), "(a default b) + c"},
      {arena.make<DefaultNode>(a, arena.make<DefaultNode>(b, c)), "a default (b default c)"},
      {op(AdditionOpId, arena.make<IfNode>(a, b, c), c), "(if (b)\n  a\nelse\n  c) + c"},
      {arena.make<FunctionCallNode>(lambda({"x"}, ref("x")),
                                    arena.make<FunctionCallParametersNode>(AstNodes{a})),
       "((x) -> x)(a)"},
      {unary(MinusOpId, arena.make<NumberNode>("1")), "-(1)"},
      // A function literal with "$" parameters as the last argument: only the infix form makes it.
      {arena.make<FunctionCallNode>(ref("map"), arena.make<FunctionCallParametersNode>(
                                                    AstNodes{a, lambda({"$", "$$"}, op(AdditionOpId, ref("$"), b))})),
       "a map $ + b"},
  };
  for (const auto& [tree, printed] : forms) EXPECT_EQ(CodeGenerator::generate(*tree), printed);
}

TEST_F(BuiltTreeForms, MetadataAdditionPrintsBothSidesUnlessAPhaseAddedIt) {
  // Without the mark, the operation counts as written and both sides print. The same shape marked
  // as inserted, below, prints as its left side alone. When that left side is itself a sum inside
  // a product, it must still get its parentheses: (a + b) * c, not a + b * c.
  AstNode* written = op(grammar::MetadataAdditionOpId, ref("a"), arena.make<ObjectNode>(AstNodes{}));
  EXPECT_EQ(CodeGenerator::generate(*written), "a <+ {}");
  AstNode* added = injected(op(grammar::MetadataAdditionOpId, ref("a"), arena.make<ObjectNode>(AstNodes{})));
  EXPECT_EQ(CodeGenerator::generate(*added), "a");
  // Inside an operation it stands for its left operand.
  EXPECT_EQ(CodeGenerator::generate(*op(grammar::MultiplicationOpId, injected(op(grammar::MetadataAdditionOpId,
                                        op(grammar::AdditionOpId, ref("a"), ref("b")), ref("m"))), ref("c"))),
            "(a + b) * c");
}

TEST_F(BuiltTreeForms, MixedImplicitAndNamedParametersAreSeparatedAmongThePrintedOnes) {
  // The implicit parameters are skipped, and the commas are placed between the names that remain.
  // Counting the skipped ones would leave stray commas around x and y.
  EXPECT_EQ(CodeGenerator::generate(*lambda({"$", "x", "$$", "y"}, ref("x"))), "(x, y) -> x");
  // When all the parameters are implicit, the parameter list and the arrow disappear and only the
  // body prints.
  EXPECT_EQ(CodeGenerator::generate(*lambda({"$", "$$"}, ref("$"))), "$");
}

TEST_F(BuiltTreeForms, QuotedTypeKeysAreEscaped) {
  // The name holds a bare quote character and nothing records that it was quoted. The printer has
  // to see that the key needs quotes and escape the one inside.
  auto* key = arena.make<KeyTypeNode>(arena.make<NameTypeNode>(std::string("a\"b")));
  auto* property = arena.make<KeyValueTypeNode>(key, arena.make<TypeReferenceNode>(arena.make<NameIdentifier>("String")));
  EXPECT_EQ(CodeGenerator::generate(*property), "\"a\\\"b\": String");
}

TEST_F(BuiltTreeForms, OverloadGroupsPrintTheirFunctionDirectives) {
  auto* first = FunctionDirectiveNode::make(arena, arena.make<NameIdentifier>("f"), lambda({"x"}, ref("x")));
  auto* second = FunctionDirectiveNode::make(arena, arena.make<NameIdentifier>("f"), lambda({"x", "y"}, ref("y")),
                                             {}, ScopeNode::privateScope(arena));
  // The group holds two complete directives for f, and the directive made next wraps the group
  // under the same name. Printing that outer directive gives the two inner ones, each with its own
  // visibility, and no line for the wrapper.
  auto* group = arena.make<OverloadedFunctionNode>(std::vector<FunctionDirectiveNode*>{first, second});
  auto* directive = FunctionDirectiveNode::make(arena, arena.make<NameIdentifier>("f"), group);
  const char* printed = "fun f(x) =\n  x\nprivate fun f(x, y) =\n  y\n";
  EXPECT_EQ(CodeGenerator::generate(*directive), printed);
  // A group a phase made stands in the header for what was written.
  injected(group);
  // Unlike the inserted version directive in an earlier test, a marked group must still print, or
  // the written overloads would vanish from the header. The expected text starts with one line
  // break, the empty line before functions, and ends with the separator.
  injected(directive);
  auto* header = arena.make<HeaderNode>(DirectiveNodes{directive});
  EXPECT_EQ(CodeGenerator::generate(*header), std::string("\n") + printed + "---\n");
}

TEST_F(BuiltTreeForms, TreesDeeperThanTheStackPrintAnEllipsisBeyondIt) {
  AstNode* chain = ref("a");
  // Each turn makes the chain so far the left operand of a new addition, so the tree is a million
  // levels deep on its left side and the first a lies at the very bottom.
  for (int i = 0; i < 1'000'000; ++i) chain = op(grammar::AdditionOpId, chain, ref("b"));
  const std::string printed = CodeGenerator::generate(*chain);
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the ellipsis. The deepest operands are the leftmost, which is why the cut shows
  // there. How many terms survive is left open.
  EXPECT_EQ(printed.rfind("...", 0), 0u);
  // The outermost additions still print in full: the last eight characters are two whole " + b"
  // terms of four characters each.
  EXPECT_EQ(printed.substr(printed.size() - 8), " + b + b");
}

// A node without a printed form of its own must raise the error rather than give an empty text, so
// that callers can tell the two apart.
TEST_F(BuiltTreeForms, NodesOutsideTheFormsAreRefused) {
  EXPECT_THROW(CodeGenerator::generate(*arena.make<AnnotationParametersNode>(std::vector<AnnotationParameterNode*>{})),
               UnprintableNodeError);
}

}  // namespace
}  // namespace corvane::codegen
