// The header directives: version, input and output with their formats and options, var, fun and
// type declarations, namespaces, annotation declarations and imports, each with its repairs.

#include "core/Casting.h"
#include "grammar/Directives.h"

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/Types.h"
#include "grammar/structure/Structures.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/literals/Literals.h"
#include "grammar/literals/NumberRules.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/ErrorDirectiveNode.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

using parser::AstNode;

// ---------------------------------------------------------------------------------------------
// Scopes and builders

enum class Scope { Public, Private, Internal };

// The scope is a template argument rather than a value, so createVarDirective<Scope::Private> and
// its like are plain functions whose address can be given to reduce<>, which passes on nothing but
// the values taken. The branch is settled at compile time.
template <Scope S>
parser::ScopeNode* newScope(Grammar& grammar) {
  if constexpr (S == Scope::Public)
    return parser::ScopeNode::publicScope(grammar.arena());
  else if constexpr (S == Scope::Private)
    return parser::ScopeNode::privateScope(grammar.arena());
  else
    return parser::ScopeNode::internalScope(grammar.arena());
}

// createVersionDirective tests for null before asking, as its token and separator slots are null
// in the good case.
bool isError(const AstNode* node) { return core::dynCast<const parser::ErrorAstNode>(node) != nullptr; }

// The digits stay text: "%cv 2.0" yields a major of "2" and a minor of "0", with no conversion to
// a number here.
Value createVersionMajor(Grammar& grammar, Value text) {
  return grammar.make<parser::VersionMajor>(std::string(textOf(text)));
}
Value createVersionMinor(Grammar& grammar, Value text) {
  return grammar.make<parser::VersionMinor>(std::string(textOf(text)));
}
// A missing token or "." makes the whole directive an error directive; a missing number alone does not.
Value createVersionDirective(Grammar& grammar, Value token, Value major, Value separator, Value minor) {
  // These two slots hold a node only when something went wrong. For a "." that is present,
  // versionSeparator pushes an absent value, which reads as null here.
  AstNode* tokenError = nodeOf(token);
  AstNode* separatorError = nodeOf(separator);
  auto* majorNode = nodeAs<parser::VersionMajor>(major);
  auto* minorNode = nodeAs<parser::VersionMinor>(minor);
  if (!tokenError && !separatorError) return grammar.make<parser::VersionDirective>(majorNode, minorNode);
  parser::AstNodes errors;
  // The order is that of the text: token, major, separator, minor. The number nodes are cast to
  // AstNode* so that the braced list has one element type.
  for (AstNode* node :
       {tokenError, static_cast<AstNode*>(majorNode), separatorError, static_cast<AstNode*>(minorNode)}) {
    // A number that was read properly is dropped here; the error directive keeps nothing but the
    // errors. For "%cv 2 0" the major "2" is therefore not in the list, while the separator's
    // error is.
    if (node && isError(node)) errors.push_back(node);
  }
  return grammar.make<parser::ErrorDirectiveNode>(std::move(errors));
}

Value createMimeNode(Grammar& grammar, Value text) {
  return grammar.make<parser::ContentType>(std::string(textOf(text)));
}
Value createIdNode(Grammar& grammar, Value text) {
  return grammar.make<parser::DataFormatId>(std::string(textOf(text)));
}
Value createOptionNameNode(Grammar& grammar, Value text) {
  return grammar.make<parser::DirectiveOptionName>(std::string(textOf(text)));
}
// The value must be a node even when the text has none, which is why optionValue ends in a repair
// instead of failing.
Value createOptionNode(Grammar& grammar, Value name, Value value) {
  return grammar.make<parser::DirectiveOption>(nodeAs<parser::DirectiveOptionName>(name), requireNode(value));
}

// Keeps "no options written" (nullopt) apart from a list of options. The absent value comes from
// directiveOptions when nothing follows the format on its line.
std::optional<parser::DirectiveOptions> optionsOf(const Value& options) {
  if (std::holds_alternative<std::monostate>(options)) return std::nullopt;
  return nodesAs<parser::DirectiveOption>(options);
}

// The parameters follow the order in which inputDirective pushes its values: name, type, format,
// options. The constructor takes them in another order, with the id before the media type and the
// declared type last, so a change to either side has to be matched here.
Value createInputDirective(Grammar& grammar, Value name, Value type, Value format, Value options) {
  AstNode* formatNode = nodeOf(format);
  // The kind of the format node decides which argument is filled, so at most one of the two is
  // non-null. "input payload json" sets the id; "input payload application/json" sets the media
  // type.
  auto* mime = core::dynCast<parser::ContentType>(formatNode);
  auto* id = core::dynCast<parser::DataFormatId>(formatNode);
  // A format left out is accepted, and both pointers stay null. A node of another kind means that
  // the rules and this function no longer agree, which is a defect of the grammar and not an error
  // in the text.
  if (formatNode && !mime && !id) throw GrammarDefect("an input format is a media type or a data-format id");
  return grammar.make<parser::InputDirective>(nodeAs<parser::NameIdentifier>(name), id, mime, optionsOf(options),
                                              optionalNodeAs<parser::CorvTypeNode>(type));
}

// Unlike an input, an output must have a format, hence requireNode. outputFormat supplies both the
// format and withId, the latter absent when no "with" was read.
Value createOutputDirective(Grammar& grammar, Value type, Value format, Value withId, Value options) {
  AstNode* formatNode = requireNode(format);
  auto* mime = core::dynCast<parser::ContentType>(formatNode);
  // The id comes from one of two places. "output application/csv with octet-stream" gives the
  // media type application/csv and the id octet-stream, while "output json" gives a null media
  // type and the id json from the format itself.
  auto* id = mime ? optionalNodeAs<parser::DataFormatId>(withId) : core::dynCast<parser::DataFormatId>(formatNode);
  if (!mime && !id) throw GrammarDefect("an output format is a media type or a data-format id");
  return grammar.make<parser::OutputDirective>(id, mime, optionsOf(options),
                                               optionalNodeAs<parser::CorvTypeNode>(type));
}

// Values arrive as name, type, value, in the order varDirectiveBody reads them, but the node takes
// the value before the type. The annotation list starts empty.
template <Scope S>
Value createVarDirective(Grammar& grammar, Value name, Value type, Value value) {
  return static_cast<AstNode*>(grammar.make<parser::VarDirective>(
      nodeAs<parser::NameIdentifier>(name), requireNode(value), optionalNodeAs<parser::CorvTypeNode>(type),
      parser::AnnotationNodes{}, newScope<S>(grammar)));
}

// The literal is either a function literal or the node that the missing-body repair pushed; both
// go into the directive unchanged, so a missing body does not turn it into an error directive
// here.
template <Scope S>
[[gnu::flatten]] Value createFunctionDirective(Grammar& grammar, Value name, Value literal) {
  return static_cast<AstNode*>(grammar.make<parser::FunctionDirectiveNode>(
      nodeAs<parser::NameIdentifier>(name), requireNode(literal), parser::AnnotationNodes{}, newScope<S>(grammar)));
}

// An error in the name or the value makes the whole directive an error directive; "???" declares
// a native type named like the directive.
template <Scope S>
Value createTypeDirective(Grammar& grammar, Value name, Value typeParameters, Value value) {
  AstNode* nameNode = requireNode(name);
  AstNode* valueNode = requireNode(value);
  // Both nodes are checked before either is cast to its expected kind, so two errors are reported
  // together, name first, and the casts below see no error node. The type parameters are not
  // looked at here.
  parser::AstNodes errors;
  for (AstNode* node : {nameNode, valueNode}) {
    if (isError(node)) errors.push_back(node);
  }
  if (!errors.empty()) return grammar.make<parser::ErrorDirectiveNode>(std::move(errors));
  auto* declared = nodeAs<parser::NameIdentifier>(name);
  parser::CorvTypeNode* type = nullptr;
  if (core::dynCast<parser::UndefinedExpressionNode>(valueNode)) {
    type = grammar.make<parser::NativeTypeNode>(declared->name());
  } else {
    type = nodeAs<parser::CorvTypeNode>(value);
  }
  return static_cast<AstNode*>(
      grammar.make<parser::TypeDirective>(declared, optionalNodeAs<parser::TypeParametersListNode>(typeParameters),
                                          type, parser::AnnotationNodes{}, newScope<S>(grammar)));
}

// The default value may be absent and is then passed on as null; the name and the type have to be
// there, as annotationParameter has no repair for them.
Value createAnnotationParameterNode(Grammar& grammar, Value name, Value type, Value defaultValue) {
  return grammar.make<parser::AnnotationParameterNode>(nodeAs<parser::NameIdentifier>(name),
                                                       nodeAs<parser::CorvTypeNode>(type), nodeOf(defaultValue));
}
// For "annotation foo()" the list is empty but still a list, because the optional part sits inside
// collect<>.
Value createAnnotationParametersNode(Grammar& grammar, Value parameters) {
  return grammar.make<parser::AnnotationParametersNode>(nodesAs<parser::AnnotationParameterNode>(parameters));
}
template <Scope S>
Value createAnnotationDirective(Grammar& grammar, Value name, Value parameters) {
  return static_cast<AstNode*>(grammar.make<parser::AnnotationDirectiveNode>(
      nodeAs<parser::NameIdentifier>(name), nodeAs<parser::AnnotationParametersNode>(parameters),
      parser::AnnotationNodes{}, newScope<S>(grammar)));
}

Value createImportedElement(Grammar& grammar, Value name, Value alias) {
  return grammar.make<parser::ImportedElement>(nodeAs<parser::NameIdentifier>(name),
                                               optionalNodeAs<parser::NameIdentifier>(alias));
}
// A separate function because importedModuleNoAlias pushes a single value, and reduce<1> needs a
// function of that arity.
Value createImportedElementNoAlias(Grammar& grammar, Value name) {
  return grammar.make<parser::ImportedElement>(nodeAs<parser::NameIdentifier>(name));
}
Value createImportedElements(Grammar& grammar, Value elements) {
  return grammar.make<parser::ImportedElements>(nodesAs<parser::ImportedElement>(elements));
}
// In "import charCode from cv::core::Strings" the elements are read first and the module last, so
// the values come in the reverse of the constructor's order.
Value createImportWithSubElementsDirective(Grammar& grammar, Value elements, Value module) {
  return static_cast<AstNode*>(grammar.make<parser::ImportDirective>(nodeAs<parser::ImportedElement>(module),
                                                                     nodeAs<parser::ImportedElements>(elements)));
}
// A plain module import carries an empty element list rather than a null one, so both import forms
// build the same kind of node from the same two parts.
Value createImportModuleDirective(Grammar& grammar, Value module) {
  return static_cast<AstNode*>(grammar.make<parser::ImportDirective>(
      nodeAs<parser::ImportedElement>(module),
      grammar.make<parser::ImportedElements>(std::vector<parser::ImportedElement*>{})));
}
// The star becomes an ordinary name, so createImportedElement needs no case of its own for it.
Value createStarName(Grammar& grammar) { return grammar.make<parser::NameIdentifier>(std::string_view("*")); }

// ---------------------------------------------------------------------------------------------
// Keeping formats and options on the directive's line

// True when the blanks just before the cursor hold no line end: what follows still stands on
// the line of the text before them.
bool onSameLine(Grammar& grammar) {
  // Scans backwards from the cursor and stops at the first character that decides. With "input
  // payload" and "json" on separate lines and the cursor at the "j", the line end is met before
  // the "d" and the answer is false.
  const std::string_view text = grammar.text();
  for (std::size_t at = grammar.cursor(); at > 0; --at) {
    const char c = text[at - 1];
    if (c == '\n' || c == '\r') return false;
    // Only space, tab and form feed are stepped over. Another character ends the scan with true,
    // even the slash that closes a block comment, so a line end inside such a comment does not
    // count.
    if (c != ' ' && c != '\t' && c != '\f') return true;
  }
  // Reached when nothing but blanks lies before the cursor, or when the cursor is at the start of
  // the text.
  return true;
}
// Makes the function usable inside a sequence. It has to come after the rule that reads the blanks
// and directly before what must stay on the line, since it judges by the blanks already passed.
struct sameLine : test<&onSameLine> {};

// Media types, data-format ids and option names: letters and digits, with the other token
// characters of media-type names inside (never at the end).
struct alphaNum : pegtl::ranges<'a', 'z', 'A', 'Z', '0', '9'> {
  static constexpr std::string_view corvane_label = "letter or digit";
};
struct tokenInner : pegtl::one<'-', '+', '.', '_', '!', '#', '$', '&', '^'> {};
// An inner character counts only when a letter or digit follows later in the run. "octet-stream"
// is read whole; of "csv-" just "csv" is taken, because the repetition that began at "-" fails and
// is rewound.
struct token : pegtl::seq<pegtl::plus<alphaNum>, pegtl::star<pegtl::plus<tokenInner>, pegtl::plus<alphaNum>>> {};

// ---------------------------------------------------------------------------------------------
// Version

struct versionMajorRule : atomic<"versionMajor", pushPosition, on_match<integer, &detail::pushMatchedText>,
                                 reduce<1, &createVersionMajor>, injectPosition> {};
// The reduction turns the matched text into the node, and injectPosition comes after it because it
// needs that node to exist.
struct versionMinorRule : atomic<"versionMinor", pushPosition, on_match<integer, &detail::pushMatchedText>,
                                 reduce<1, &createVersionMinor>, injectPosition> {};
// Pushes one value on either path, an absent one for "." and the repair's otherwise. Without the
// push in the good case, reduce<4> in versionDirectiveBody would count one value too few.
struct versionSeparator : pegtl::sor<pegtl::seq<pegtl::one<'.'>, push<&detail::absentValue>>,
                                     missingToken<"Missing version separator i.e. %cv 2.0", ".">> {};
// After the directive's name is read, the rest is committed and each of the three parts has its
// own repair. For "%cv 2" the major is good, and the separator and the minor are both filled in by
// repairs, so createVersionDirective still gets four values.
struct versionDirectiveBody : named<"versionDirective", versionDirectiveName,
                                    commit<pegtl::sor<versionMajorRule, missingVersionMajor>, versionSeparator,
                                           pegtl::sor<versionMinorRule, missingVersionMinor>>,
                                    reduce<4, &createVersionDirective>> {};

// ---------------------------------------------------------------------------------------------
// Formats and options

struct mime : atomic<"mime", on_match<pegtl::seq<token, pegtl::one<'/'>, token>, &detail::pushMatchedText>> {};
// A keyword is refused as an id, so a word that goes on with the grammar is not swallowed as a
// format. mime has no such guard, as the "/" already sets it apart.
struct id : atomic<"id", on_match<notAKeyword<token>, &detail::pushMatchedText>> {};
struct contentType : named<"contentType", pushPosition, mime, reduce<1, &createMimeNode>, injectPosition> {};
struct dataFormat : named<"dataFormat", pushPosition, id, reduce<1, &createIdNode>, injectPosition> {};

struct optionName
    : named<"optionName", pushPosition, atomic<"optionName", on_match<notAKeyword<token>, &detail::pushMatchedText>>,
            reduce<1, &createOptionNameNode>, injectPosition> {};
// Takes literals, not general expressions. The repair covers "header=" with nothing usable after
// it, and gives createOptionNode the node it requires.
struct optionValue
    : named<"value",
            pegtl::sor<literal<expr>,
                       missingExpression<"Missing directive expression. i.e output application/csv header=true">>> {};
struct option : named<"option", pushPosition, optionName, ws,
                      guardedByToken<assignment, optionValue, "=",
                                     "Missing assignment token (=).  i.e output application/csv header=true">,
                      reduce<2, &createOptionNode>, injectPosition> {};
// The trailing separator is read outside collect<>, so "header=true," yields a list of one option
// and leaves no comma behind for the next rule to stumble over.
struct options : named<"options", collect<pegtl::list<option, commaSep>, &createNodeList>, pegtl::opt<commaSep>> {};
// Blanks, then options on the same line -> their list, else nothing read and an absent value.
struct directiveOptions : opt_child<pegtl::seq<fws, sameLine, options>> {};

// ---------------------------------------------------------------------------------------------
// Input and output

struct inputName : pegtl::sor<variableDeclaration, invalidNameDeclaration,
                              missingIdentifier<"Missing input name. i.e input payload json">> {};
// Falls back to the missing-type repair, so it is used only once a separator has shown that a type
// was meant.
struct declaredType : pegtl::sor<typeExpression, missingTypeExpression> {};
// Without the separator the type is simply absent, as in "input payload json". Once it is read,
// the commit keeps the parser from going back and treating the type as not written.
struct inputType : opt_child<pegtl::seq<ws, objFieldSep, commit<declaredType>>> {};
// contentType has to be tried first: dataFormat would accept the "application" of
// "application/json" and leave "/json" unread. A word on the next line is left alone and the
// format is absent.
struct inputFormat : opt_child<pegtl::seq<sameLine, pegtl::sor<contentType, dataFormat>>> {};
// The blanks before the format are read outside inputFormat, and sameLine then looks back over
// them. "input payload json header=true" pushes the name payload, an absent type, the id json and
// a list of one option, which are the four values reduced.
struct inputDirective : named<"input", inputDirectiveName, commit<inputName>, inputType, fws, inputFormat,
                              directiveOptions, reduce<4, &createInputDirective>> {};

// Holds no repair of its own, in contrast to inputType. The blanks after the type belong to this
// optional part, so they are read together with it.
struct outputType : opt_child<pegtl::seq<objFieldSep, typeExpression, fws>> {};
// "with" settles that an id must follow, so from there on a missing id is repaired rather than the
// whole part being dropped.
struct outputWithId
    : opt_child<pegtl::seq<
          withKeyword,
          commit<pegtl::sor<dataFormat, missingDataFormatDefinition<"Missing output definition i.e. output "
                                                                    "application/csv with octet-stream">>>>> {};
// Each of the three branches leaves exactly two values, the format and the id after "with". The
// second and third push an absent one because they have no "with" part. The repair comes last, so
// a format on the next line counts as missing.
struct outputFormat
    : pegtl::sor<
          pegtl::seq<sameLine, contentType, outputWithId>, pegtl::seq<sameLine, dataFormat, push<&detail::absentValue>>,
          pegtl::seq<missingFormatDefinition<"Missing output definition i.e. output application/json or output json">,
                     push<&detail::absentValue>>> {};
// The four values are the type, the two from outputFormat, and the options.
struct outputDirective : named<"output", outputDirectiveName, outputType, outputFormat, directiveOptions,
                               reduce<4, &createOutputDirective>> {};

// ---------------------------------------------------------------------------------------------
// var, fun, type

struct varName : pegtl::sor<variableDeclaration, invalidNameDeclaration,
                            missingIdentifier<"Missing variable name. i.e var a = 1">> {};
// Shares declaredType with inputType, but without a commit around it; the body it belongs to
// already stands inside the commit<> of the visibility forms.
struct varType : opt_child<pegtl::seq<ws, objFieldSep, declaredType>> {};
// The two repairs tell two mistakes apart: "var a =" has the assignment but no expression, while
// "var a" has neither. On each path one value is left for createVarDirective.
struct varValue
    : pegtl::sor<pegtl::seq<assignment, pegtl::sor<pegtl::seq<ws, expr>,
                                                   missingExpression<"Missing Variable Expression i.e var a = 1">>>,
                 missingExpression<"Missing Assignment and the Variable Expression i.e var a = 1">> {};
template <Scope S>
struct varDirectiveBody : named<"varDirectiveBody", varName, varType, ws, varValue, reduce<3, &createVarDirective<S>>> {
};

// The order goes from a good name, to something that stands where a name should but is not one, to
// no name at all. The last two are repairs and must stay behind the first.
struct functionNameRules : pegtl::sor<variableDeclaration, invalidNameDeclaration,
                                      missingIdentifier<"Missing function name. i.e fun a() = 1">> {};
// The levels the rules go down below functionName reading a plain name, at most (9 by their
// nesting): where they do not fit, the rules run and meet the depth limit where they did.
inline constexpr std::uint32_t kPlainFunctionNameDepth = 16;
// The normal run reads a plain name (as validName reads it) at once: the located name the rules
// push, looking as far as its end.
struct functionName : functionNameRules {
  // A shortcut in front of the inherited rules. Whatever it does has to look the same from outside
  // as those rules: the same input read, the same single value pushed, the same reach noted.
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    // While tracing, the rules run in full so that their steps can be seen.
    if (!state.tracing() && state.template levelsFit<kPlainFunctionNameDepth>()) {
      const char* at = in.current();
      // A null result means no plain name starts here. Nothing has been consumed yet, so the rules
      // below start at the same place and can apply their repairs.
      if (const char* name = grammar::detail::scanValidName(at, in.end())) {
        // Must be taken before the bump, otherwise the identifier's location would begin at its
        // end. For "test(name)" the bump is 4 characters and the cursor then stands on the "(".
        const Start start = state.here();
        in.bump(static_cast<std::size_t>(name - at));
        state.noteReach(state.offsetOf(name));
        // With actions off the name is still consumed and the match still succeeds, but no node is
        // made and no value is pushed.
        if (detail::actionsOn<A>(state)) {
          auto* identifier = state.template make<parser::NameIdentifier>(
              state.nameOf(std::string_view(at, static_cast<std::size_t>(name - at))));
          state.locateFrom(*identifier, start);
          state.values().push(static_cast<AstNode*>(identifier));
        }
        return true;
      }
    }
    return functionNameRules::template match<A, M, Action, Ctrl>(in, state);
  }
};
// Leaves two values, the name and the literal or its repair. The name of the function and the
// parameters need no separate handling here, since functionLiteral starts after the name.
template <Scope S>
struct functionDirectiveBody
    : named<"functionDirectiveBody", functionName, ws,
            pegtl::sor<functionLiteral,
                       missingFunctionExpression<"Missing Function Body. e.g fun test(name: String) = name">>,
            reduce<2, &createFunctionDirective<S>>> {};

struct typeName : pegtl::sor<named<"typeDeclaration", namedVariable>,
                             missingIdentifier<"Missing Type identifier i.e. type MyString = String">> {};
struct typeValue : named<"typeValue", pegtl::sor<typeExpression, undefinedExpression, missingTypeExpression>> {};
// Type parameters are optional and leave an absent value when not written, so "type MyString =
// String" also yields three values: the name, nothing, and the type.
template <Scope S>
struct typeDirectiveBody : named<"typeDirectiveBody", typeName, ws, opt_child<typeParametersList>, ws,
                                 guardedByToken<assignment, typeValue, "=">, reduce<3, &createTypeDirective<S>>> {};

// ---------------------------------------------------------------------------------------------
// Annotation declarations

struct annotationParameter : named<"annotationParameter", pushPosition, nameIdentifierNode, ws, objFieldSep, ws,
                                   typeExpression, opt_child<pegtl::seq<ws, variableInitialValue<expr>>>,
                                   reduce<3, &createAnnotationParameterNode>, injectPosition> {};
// The inner list is optional, so "()" matches with an empty list. The closing parenthesis is
// wrapped in expect<>, which carries its own message.
struct annotationParameters : named<"annotationParameters", pushPosition, parenStart,
                                    collect<pegtl::opt<pegtl::list<annotationParameter, commaSep>>, &createNodeList>,
                                    expect<"')' for annotation declaration.", parenEnd>,
                                    reduce<1, &createAnnotationParametersNode>, injectPosition> {};
// The name has repairs but the parameter list has none, and it is not optional: "annotation foo"
// without parentheses does not match this body.
template <Scope S>
struct annotationDirectiveBody : named<"annotationDirectiveBody",
                                       pegtl::sor<nameIdentifierNode, invalidNameDeclaration,
                                                  missingIdentifier<"Missing annotation name. i.e annotation foo()">>,
                                       ws, annotationParameters, reduce<2, &createAnnotationDirective<S>>> {};

// ---------------------------------------------------------------------------------------------
// Visibility forms: public, "private" and (from 2.12) "internal", each committed once its
// keywords are read.

template <Label L, class Keyword, template <Scope> class Body>
struct publicForm : named<L, Keyword, commit<Body<Scope::Public>>> {};
// The commit comes after the second keyword, not after "private". For "private fun", the "private
// var" form fails at its own keyword while going back is still possible, and the next form gets
// its turn.
template <Label L, class Keyword, template <Scope> class Body>
struct privateForm : named<L, privateKeyword, ws, Keyword, commit<Body<Scope::Private>>> {};
// The version test comes first, so under an older language version the form fails before
// "internal" is read as a keyword.
template <Label L, class Keyword, template <Scope> class Body>
struct internalForm : named<L, since<"2.12">, internalKeyword, ws, Keyword, commit<Body<Scope::Internal>>> {};

struct varDirective : publicForm<"var", varDirectiveName, varDirectiveBody> {};
struct privateVarDirective : privateForm<"private var", varDirectiveName, varDirectiveBody> {};
struct internalVarDirective : internalForm<"internal var", varDirectiveName, varDirectiveBody> {};
struct functionDirective : publicForm<"fun", functionDirectiveName, functionDirectiveBody> {};
struct privateFunctionDirective : privateForm<"private fun", functionDirectiveName, functionDirectiveBody> {};
struct internalFunctionDirective : internalForm<"internal fun", functionDirectiveName, functionDirectiveBody> {};
struct typeDirective : publicForm<"type", typeDirectiveName, typeDirectiveBody> {};
struct privateTypeDirective : privateForm<"private type", typeDirectiveName, typeDirectiveBody> {};
struct internalTypeDirective : internalForm<"internal type", typeDirectiveName, typeDirectiveBody> {};
struct annotationDirective : publicForm<"annotation", annotationDirectiveName, annotationDirectiveBody> {};
struct privateAnnotationDirective
    : privateForm<"private annotation", annotationDirectiveName, annotationDirectiveBody> {};
struct internalAnnotationDirective
    : internalForm<"internal annotation", annotationDirectiveName, annotationDirectiveBody> {};

// ---------------------------------------------------------------------------------------------
// Imports

template <Label Message>
struct importAlias
    : opt_child<pegtl::seq<fws, asKeyword, commit<pegtl::sor<namedVariable, missingIdentifier<Message>>>>> {};
// Pushes the module's name and its alias, absent when there is no "as". Being the last resort of
// importDirective, it ends in a repair.
struct importModule : named<"importModule", pushPosition,
                            pegtl::sor<namedRef, invalidNameDeclaration,
                                       missingIdentifier<"Missing import module name. i.e import cv::core::Strings">>,
                            importAlias<"missing import alias name. i.e import cv::core::Strings as CVStrings">,
                            reduce<2, &createImportedElement>, injectPosition> {};
struct startImport : named<"Star Import", pushPosition, pegtl::one<'*'>, push<&createStarName>, injectPosition> {};
// A star takes no alias, so an absent one is pushed to give createImportedElement its two values
// on both paths.
struct importedElement
    : named<"importedElement", pushPosition,
            pegtl::sor<pegtl::seq<startImport, push<&detail::absentValue>>,
                       pegtl::seq<namedVariable, importAlias<"Missing imported element alias name. i.e import charCode "
                                                             "as cc from cv::core::Strings">>>,
            reduce<2, &createImportedElement>, injectPosition> {};
struct importedElements
    : named<"importedElements", pushPosition, collect<pegtl::list<importedElement, commaSep>, &createNodeList>,
            reduce<1, &createImportedElements>, injectPosition> {};
struct importedModuleNoAlias
    : named<"importedModuleNoAlias",
            pegtl::sor<namedRef, invalidNameDeclaration,
                       missingIdentifier<"Missing module name. i.e import charCode from cv::core::String">>,
            reduce<1, &createImportedElementNoAlias>> {};
// Not committed as a whole, since the two import forms look alike until "from". "import charCode"
// is first read here as an element, fails at the missing "from", and is then read again by
// importModuleOnly.
struct importWithSubElements
    : named<"importWithSubElements", pushPosition, importedElements, fws, fromKeyword, fws, importedModuleNoAlias,
            reduce<2, &createImportWithSubElementsDirective>, injectPosition> {};
struct importModuleOnly : named<"importModuleOnly", pushPosition, commit<importModule>,
                                reduce<1, &createImportModuleDirective>, injectPosition> {};
// The order matters: importModuleOnly would accept the "charCode" of "import charCode from
// cv::core::Strings" as a module and leave the rest unread.
struct importDirective
    : named<"import", importDirectiveName, commit<pegtl::sor<importWithSubElements, importModuleOnly>>> {};

// ---------------------------------------------------------------------------------------------
// The dispatch by the first character

struct iDirectives
    : pegtl::sor<internalNamespaceDirective, internalVarDirective, internalTypeDirective, internalFunctionDirective,
                 internalAnnotationDirective, inputDirective, importDirective> {};
// The forms share "private" and differ in the next keyword, so they are tried in turn, each
// reading "private" again from the start.
struct pDirectives : pegtl::sor<privateNamespaceDirective, privateVarDirective, privateTypeDirective,
                                privateFunctionDirective, privateAnnotationDirective> {};

// Does the work of a sor<> over the listed rules, but looks at one character instead of trying
// them in turn. PEGTL learns of the rules reached through subs_t, so a rule added to the switch
// belongs in that list too.
struct directiveChoice {
  using rule_t = directiveChoice;
  using subs_t = pegtl::type_list<versionDirective, annotationDirective, functionDirective, iDirectives,
                                  namespaceDirective, outputDirective, pDirectives, typeDirective, varDirective>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    // An empty input is mapped to '\0', which has no case and so ends in the default branch
    // without reading past the end.
    switch (in.empty() ? '\0' : *in.current()) {
      case '%':
        // The rule is entered through Ctrl and not called directly, so the control class sees it
        // as it would see a rule inside a sor<>.
        return Ctrl<versionDirective>::template match<A, M, Action, Ctrl>(in, state);
      case 'a':
        return Ctrl<annotationDirective>::template match<A, M, Action, Ctrl>(in, state);
      case 'f':
        return Ctrl<functionDirective>::template match<A, M, Action, Ctrl>(in, state);
      case 'i':
        // Three keywords share this letter: "internal", "input" and "import". iDirectives
        // therefore still tries its alternatives one after another.
        return Ctrl<iDirectives>::template match<A, M, Action, Ctrl>(in, state);
      case 'n':
        return Ctrl<namespaceDirective>::template match<A, M, Action, Ctrl>(in, state);
      case 'o':
        return Ctrl<outputDirective>::template match<A, M, Action, Ctrl>(in, state);
      case 'p':
        return Ctrl<pDirectives>::template match<A, M, Action, Ctrl>(in, state);
      case 't':
        return Ctrl<typeDirective>::template match<A, M, Action, Ctrl>(in, state);
      case 'v':
        return Ctrl<varDirective>::template match<A, M, Action, Ctrl>(in, state);
      default:
        // No rule was tried, so no failure would be on record; it is noted here by hand, at the
        // unread character and under one common label.
        state.failedAt(state.offsetOf(in.current()), "directive");
        return false;
    }
  }
};

struct directiveSwitchBody : named<"directiveSwitch", directiveChoice> {};

}  // namespace

// The bodies above are local to this file. These definitions tie them to the names used elsewhere;
// directiveChoice itself goes through versionDirective, not versionDirectiveBody.
CORVANE_GRAMMAR_DEFINE(directiveSwitch, Grammar, pegtl::nothing, directiveSwitchBody)
CORVANE_GRAMMAR_DEFINE(versionDirective, Grammar, pegtl::nothing, versionDirectiveBody)

}  // namespace corvane::grammar
