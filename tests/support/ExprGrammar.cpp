// The operator area of the expression grammar, the document rule and the helpers for tests.

#include "ExprGrammarTokens.h"

namespace corvane::testgrammar {

void pushNumber(ExprContext& c, const Matched& m) { c.values().push(c.make("num", m.text, c.span(m.begin, m.end))); }
void pushName(ExprContext& c, const Matched& m) { c.values().push(c.make("name", m.text, c.span(m.begin, m.end))); }

Value makeError(ExprContext& c, std::string_view message, Span span) { return c.make("error", message, span); }

// An operator node spans from the start of its left operand to the cursor.
Value makeBinary(ExprContext& c, const char* kind, Value left, Value right) {
  Node* children[] = {left, right};
  return c.make(kind, "", {left->span.begin, c.cursorIndex()}, children);
}

namespace {

Value makeAdd(ExprContext& c, Value l, Value r) { return makeBinary(c, "add", l, r); }
Value makeSub(ExprContext& c, Value l, Value r) { return makeBinary(c, "sub", l, r); }
Value makeMul(ExprContext& c, Value l, Value r) { return makeBinary(c, "mul", l, r); }
Value makeDiv(ExprContext& c, Value l, Value r) { return makeBinary(c, "div", l, r); }
Value makeLet(ExprContext& c, Value name, Value value, Value body) {
  Node* children[] = {name, value, body};
  return c.make("let", "", {}, children);
}
void spanTop(ExprContext& c, const Matched& m) { c.values().top()->span = c.span(m.begin, m.end); }

template <class R>
struct operand : pegtl::sor<R, recover<"Missing operand", &makeError>> {};

// A slash followed by '/' or '*' opens a comment, never a division.
struct slash : pegtl::seq<pegtl::one<'/'>, pegtl::not_at<pegtl::one<'/', '*'>>, ws> {};
struct product : left_assoc<postfix, infix<tok<'*'>, operand<postfix>, &makeMul>, infix<slash, operand<postfix>, &makeDiv>> {};
struct sum : left_assoc<product, infix<tok<'+'>, operand<product>, &makeAdd>, infix<tok<'-'>, operand<product>, &makeSub>> {};

// After "let" the form is committed: a missing name or "=" stops the parse with a fixed text, and
// after "=" a cut reports what was expected.
struct let_form : pegtl::seq<kw_let, expect<"a name after 'let'", name>, expect<"'=' after the name", tok<'='>>,
                             commit<expr, kw_in, expr>, reduce<3, &makeLet>> {};
struct let_expr : on_match<let_form, &spanTop> {};

struct expr_body : pegtl::sor<let_expr, sum> {};
struct document_body : pegtl::seq<ws, expr, pegtl::eof> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(expr, ExprContext, pegtl::nothing, expr_body)
CORVANE_GRAMMAR_DEFINE(document, ExprContext, pegtl::nothing, document_body)

std::string show(const Node* node, bool spans) {
  if (!node) return "-";
  std::string head(node->kind == "num" || node->kind == "name" ? node->text
                   : node->kind == "error"                   ? std::string_view("!")
                                                             : node->kind);
  if (spans) head.append(1, '@').append(std::to_string(node->span.begin)).append(1, '-').append(std::to_string(node->span.end));
  if (node->children.empty() && node->kind != "args") return head;
  std::string out(1, '(');
  out.append(head);
  for (const Node* child : node->children) out.append(1, ' ').append(show(child, spans));
  out.append(1, ')');
  return out;
}

ExprResult parseExpr(std::string_view text, ParseOptions options, bool spans) {
  SourceText source = SourceText::fromUtf8(text);
  Utf16OffsetTable positions(source.text());
  ExprContext context(source, positions, options);
  ExprResult result;
  result.failure = grammar::parse<document>(context);
  if (!result.failure) {
    if (context.values().size() != 1) throw GrammarDefect("the document left other than one value");
    result.tree = show(context.values().top(), spans);
  }
  result.recoveries = context.recoveries();
  result.invocations = context.ruleInvocations();
  return result;
}

}  // namespace corvane::testgrammar
