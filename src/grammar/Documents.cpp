// Scripts, modules and documents of either kind: the entry rules with the version pre-read, the
// headers, the body, the directive list, and annotation usages.

#include "core/Casting.h"
#include "grammar/Documents.h"

#include <typeinfo>

#include "grammar/CommentAttachment.h"
#include "grammar/Directives.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"

namespace corvane::grammar {

namespace {

using parser::AstNode;

// ---------------------------------------------------------------------------------------------
// Builders

Value createAnnotation(Grammar& grammar, Value name, Value arguments) {
  return grammar.make<parser::AnnotationNode>(nodeAs<parser::NameIdentifier>(name),
                                              optionalNodeAs<parser::AnnotationArgumentsNode>(arguments));
}
Value createAnnotationArgs(Grammar& grammar, Value arguments) {
  return grammar.make<parser::AnnotationArgumentsNode>(nodesAs<parser::AnnotationArgumentNode>(arguments));
}
Value createAnnotationArg(Grammar& grammar, Value name, Value value) {
  return grammar.make<parser::AnnotationArgumentNode>(nodeAs<parser::NameIdentifier>(name), requireNode(value));
}
Value injectAnnotations(Grammar& grammar, Value annotations, Value directive) {
  nodeAs<parser::DirectiveNode>(directive)->setAnnotations(nodesAs<parser::AnnotationNode>(annotations));
  grammar.keepIfOlder(requireNode(directive));
  return directive;
}

Value createHeaderNode(Grammar& grammar, Value directives) {
  return grammar.make<parser::HeaderNode>(nodesAs<parser::DirectiveNode>(directives));
}
Value createDefaultHeader(Grammar& grammar) { return parser::HeaderNode::withVersion(grammar.arena()); }

AstNode* attachComments(Grammar& grammar, AstNode* root) {
  if (grammar.attachDocumentation()) {
    // The root is built, so the parse's tables are done with (a later attempt would only read
    // again): their memory goes before the line index is made.
    grammar.releaseParseTables();
    assignCommentNodes(grammar, *root);
  }
  return root;
}
Value createDocumentNode(Grammar& grammar, Value header, Value body) {
  return attachComments(grammar,
                        grammar.make<parser::DocumentNode>(nodeAs<parser::HeaderNode>(header), requireNode(body)));
}
parser::NameIdentifier* resourceNameNode(Grammar& grammar) {
  return grammar.make<parser::NameIdentifier>(grammar.resourceName());
}
Value createModule(Grammar& grammar, Value directives) {
  return attachComments(
      grammar, grammar.make<parser::ModuleNode>(resourceNameNode(grammar), nodesAs<parser::DirectiveNode>(directives)));
}
// Without a body the text is a module of the header's directives; with one, a script.
Value createRoot(Grammar& grammar, Value header, Value body) {
  auto* headerNode = nodeAs<parser::HeaderNode>(header);
  AstNode* root = nullptr;
  if (AstNode* bodyNode = nodeOf(body)) {
    root = grammar.make<parser::DocumentNode>(headerNode, bodyNode);
  } else {
    root = grammar.make<parser::ModuleNode>(resourceNameNode(grammar), headerNode->directives());
  }
  return attachComments(grammar, root);
}

// ---------------------------------------------------------------------------------------------
// The version pre-read

// The version a pre-read directive fixes: its numbers when it is a whole version directive whose
// numbers fit in 32 bits, else 2.0.
utils::CorvaneVersion syntaxVersionOf(const AstNode* node) {
  const auto* directive = core::dynCast<parser::VersionDirective>(node);
  if (directive) {
    const std::optional<std::int32_t> major = readVersionNumber(directive->major()->v());
    const std::optional<std::int32_t> minor = readVersionNumber(directive->minor()->v());
    if (major && minor) return utils::CorvaneVersion(*major, *minor);
  }
  return utils::CorvaneVersion(2, 0);
}

struct versionPreRead : quiet<ws, versionDirective> {};

// Reads blanks and a version directive with every effect of a normal match, keeps the version it
// fixes and gives back the text, the values and the recoveries.
struct setSyntaxVersionBody {
  using rule_t = setSyntaxVersionBody;
  using subs_t = pegtl::type_list<versionPreRead>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const auto mark = state.mark();
    const auto rewind = in.template mark<rewind_mode::required>();
    const std::size_t base = state.values().size();
    utils::CorvaneVersion version(2, 0);
    if (Ctrl<versionPreRead>::template match<A, rewind_mode::required, Action, Ctrl>(in, state) &&
        state.values().size() == base + 1) {
      version = syntaxVersionOf(nodeOf(state.values().since(base)[0]));
    }
    state.rollback(mark);
    state.setSyntaxVersion(version);
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// Annotation usages

struct annotationArgValue
    : pegtl::sor<pegtl::seq<assignment, ws, expr>,
                 missingExpression<"Missing annotation argument expression e.g @Since(version = '2.3.0')">> {};
struct annotationArg : named<"Annotation Argument", pushPosition, nameIdentifierNode, commit<annotationArgValue>,
                             reduce<2, &createAnnotationArg>, injectPosition> {};
struct annotationArgs
    : named<"Annotation Arguments", pushPosition, parenStart,
            collect<pegtl::opt<pegtl::list<annotationArg, commaSep>>, &createNodeList>,
            expect<"')' for annotation.", parenEnd>, reduce<1, &createAnnotationArgs>, injectPosition> {};
// An annotation without arguments takes the blanks after its name, so it ends its sequence.
struct annotation : named<"Ref Name", pushPosition, atToken, commit<namedRef>, ws, opt_child<annotationArgs>,
                          reduce<2, &createAnnotation>, injectPosition> {};
struct annotationList : first_after_blanks<"@", pegtl::list<annotation, fws>> {};
struct annotationsBody : named<"annotations", collect<pegtl::opt<annotationList>, &createNodeList>> {};
struct oneOrMoreAnnotationsBody : named<"oneOrMoreAnnotations", collect<annotationList, &createNodeList>> {};

// ---------------------------------------------------------------------------------------------
// Directive list

struct directiveRules : named<"directive", pushPosition, annotations, ws, directiveSwitch,
                              reduce<2, &injectAnnotations>, injectPosition> {};
// The levels the annotations and the blanks go down below the directive refusing at the character
// after the blanks (about 6), with room to spare: where they do not fit, the rules run.
inline constexpr std::uint32_t kPlainDirectiveDepth = 16;
// Where neither an annotation nor a comment follows the blanks, the normal run skips the blanks
// and reads the directive through directiveSwitch at once, then builds what the rules build (no
// annotations) without the values below the directive's.
struct directive : directiveRules {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* at = in.current();
    const char* next = detail::skipBlanks(at, in.end());
    if (state.tracing() || !state.template levelsFit<kPlainDirectiveDepth>() ||
        (next < in.end() && (*next == '@' || *next == '/'))) {
      return directiveRules::template match<A, M, Action, Ctrl>(in, state);
    }
    const Start start = state.here();
    in.bump(static_cast<std::size_t>(next - at));
    state.noteReach(state.offsetOf(next));
    if (!Ctrl<directiveSwitch>::template match<A, M, Action, Ctrl>(in, state)) {
      in.iterator() = at;
      return false;
    }
    if (detail::actionsOn<A>(state)) {
      auto& values = state.values();
      if (values.empty()) [[unlikely]] throw GrammarDefect("too few values on the value stack to reduce");
      const std::size_t base = values.size() - 1;
      // No annotations: injectAnnotations would set an empty list, which only a directive that
      // has some changes.
      Value node = std::move(values.since(base)[0]);
      auto* directive = nodeAs<parser::DirectiveNode>(node);
      if (!directive->codeAnnotations().empty()) directive->setAnnotations({});
      state.keepIfOlder(directive);
      state.locateFrom(*directive, start);
      values.replaceFrom(base, node);
    }
    return true;
  }
};
struct directivesBody
    : named<"directives", collect<pegtl::seq<directive, pegtl::star<ws, directive>>, &createNodeList>> {};

// ---------------------------------------------------------------------------------------------
// Headers, body, documents

template <Label L>
struct header : named<L, pushPosition, ws, directives, ws, reduce<1, &createHeaderNode>, injectPosition> {};

struct contentBody
    : named<"content", ws, pegtl::sor<expr, missingExpression<"Missing Body Expression. i.e cv 2.0\n --- \n true">>> {};

struct mappingWithHeader
    : named<"mappingWithHeader", fullHeader,
            pegtl::sor<pegtl::seq<headerSeparator, ws, content>,
                       missingExpression<"Missing Mapping Expression ie. var a = 1 \n --- \n a ">>> {};
struct mappingNoHeader : named<"mappingNoHeader", push<&createDefaultHeader>, ws, content> {};

struct documentBody : named<"document", pushPosition, setSyntaxVersion, pegtl::sor<mappingWithHeader, mappingNoHeader>,
                            ws, pegtl::eof, reduce<2, &createDocumentNode>, injectPosition> {};

struct moduleDefinition
    : named<"module", pushPosition, setSyntaxVersion, ws, directives, ws, reduce<1, &createModule>, injectPosition> {};
struct moduleBody : named<"module", moduleDefinition, ws, pegtl::eof> {};

struct corvdocumentBody : named<"Corv Document", pushPosition, setSyntaxVersion,
                                pegtl::sor<pegtl::seq<headerExpr, opt_child<pegtl::seq<headerSeparator, ws, content>>>,
                                           pegtl::seq<push<&createDefaultHeader>, content>>,
                                ws, pegtl::eof, reduce<2, &createRoot>, injectPosition> {};

}  // namespace

Value injectAnnotationsToExpression(Grammar& grammar, Value annotations, Value node) {
  std::vector<parser::AnnotationNode*> added = nodesAs<parser::AnnotationNode>(annotations);
  const parser::AnnotationNodes* written = parser::codeAnnotationsOf(requireNode(node));
  if (!written) {
    if (!added.empty()) {
      const auto first = added.front()->location(), last = added.back()->location();
      grammar.recordRecovery(kAnnotationsNotApplicable,
                             Span{static_cast<std::uint32_t>(first->startIndex()),
                                  static_cast<std::uint32_t>(last->endIndex())});
    }
    return node;
  }
  parser::AnnotationNodes all = *written;
  all.insert(all.end(), added.begin(), added.end());
  parser::setCodeAnnotationsOf(requireNode(node), std::move(all));
  grammar.keepIfOlder(requireNode(node));
  return node;
}

DocumentParse parseDocument(Grammar& grammar, DocumentKind kind) {
  std::optional<ParseFailure> failure;
  switch (kind) {
    case DocumentKind::Script:
      failure = parse<pegtl::seq<document>>(grammar);
      break;
    case DocumentKind::Module:
      failure = parse<pegtl::seq<module>>(grammar);
      break;
    case DocumentKind::Either:
      failure = parse<pegtl::seq<corvdocument>>(grammar);
      break;
  }
  if (failure) return {nullptr, std::move(failure)};
  if (grammar.values().size() != 1) throw GrammarDefect("an entry rule leaves exactly the root node");
  return {requireNode(grammar.values().since(0)[0]), std::nullopt, grammar.madeInfixCall()};
}

CORVANE_GRAMMAR_DEFINE(document, Grammar, pegtl::nothing, documentBody)
CORVANE_GRAMMAR_DEFINE(module, Grammar, pegtl::nothing, moduleBody)
CORVANE_GRAMMAR_DEFINE(corvdocument, Grammar, pegtl::nothing, corvdocumentBody)
CORVANE_GRAMMAR_DEFINE(setSyntaxVersion, Grammar, pegtl::nothing, setSyntaxVersionBody)
CORVANE_GRAMMAR_DEFINE(annotations, Grammar, pegtl::nothing, annotationsBody)
CORVANE_GRAMMAR_DEFINE(oneOrMoreAnnotations, Grammar, pegtl::nothing, oneOrMoreAnnotationsBody)
CORVANE_GRAMMAR_DEFINE(fullHeader, Grammar, pegtl::nothing, header<"fullHeader">)
CORVANE_GRAMMAR_DEFINE(headerExpr, Grammar, pegtl::nothing, header<"headerExpr">)
CORVANE_GRAMMAR_DEFINE(directives, Grammar, pegtl::nothing, directivesBody)
CORVANE_GRAMMAR_DEFINE(content, Grammar, pegtl::nothing, contentBody)

}  // namespace corvane::grammar
