/*
 * Turns parsed standard-library modules back into flat text records that tests can compare.
 * moduleText() fetches the embedded source, and once a test has parsed it, declarationsOf() walks
 * the directives of the root and builds the Declaration records. Their texts come from typeText()
 * and valueText(), which call each other and the small helpers for names, keys, schemas and
 * annotations recursively. comparable() then removes differences of layout and quote kind. A type
 * or value node without a known text form throws, so a gap shows up as an error and not as a wrong
 * text.
 */
#include "stdlib/StandardModules.h"

#include <fstream>
#include <stdexcept>

#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "sdk/CorvResourceResolver.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::stdlibtest {

namespace {

// Takes a range of node pointers and a callable that turns one node into text. The separator is
// written once out has content, so an empty range gives an empty string and a single node gets no
// separator.
template <class Nodes, class Show>
std::string joinedWith(const Nodes& nodes, const char* separator, Show show) {
  std::string out;
  for (const auto* node : nodes) {
    if (!out.empty()) out += separator;
    out += show(node);
  }
  return out;
}

// Quotes a name that cannot stand bare: type stays as it is if it is a valid identifier, while
// content-type and the reserved word if get double quotes.
std::string nameText(const std::string& name) {
  return sdk::NameIdentifierHelper::isValidIdentifier(name) ? name : "\"" + name + "\"";
}

// The text starts with a blank, so callers append it directly to a type, as in String {format:
// "x"}. A schema without properties gives " {}".
std::string schemaText(const parser::SchemaNode* schema) {
  std::string out = " {";
  bool first = true;
  for (const parser::SchemaPropertyNode* property : schema->properties()) {
    if (!first) out += ", ";
    first = false;
    // A name that is a plain string is quoted only where it must be, whereas valueText() would put
    // quotes around it in any case. Other name expressions are written as values.
    const auto* bare = dynamic_cast<const parser::StringNode*>(property->name());
    const std::string name = bare ? nameText(std::string(bare->value())) : valueText(property->name());
    const std::string pair = name + ": " + valueText(property->value());
    // A condition wraps the whole pair: format: "x" under the condition c reads (format: "x") if
    // (c).
    out += property->condition() ? "(" + pair + ") if (" + valueText(property->condition()) + ")" : pair;
  }
  return out + "}";
}

std::string annotationText(const parser::AnnotationNode* annotation) {
  std::string out = "@" + annotation->name()->fullQualifiedName();
  // Without an argument list there are no parentheses. A list that is present gets them even when
  // it is empty, so the two forms stay distinct.
  if (!annotation->args()) return out;
  return out + "(" + joinedWith(annotation->args()->args(), ", ", [](const parser::AnnotationArgumentNode* argument) {
           return argument->name()->name() + " = " + valueText(argument->value());
         }) + ")";
}

std::vector<std::string> annotationTexts(const parser::AnnotationNodes& annotations) {
  std::vector<std::string> texts;
  for (const parser::AnnotationNode* annotation : annotations) texts.push_back(annotationText(annotation));
  return texts;
}

// Each text is followed by a blank, so the result can stand directly before a name or a type.
// Without annotations it is empty.
std::string annotationPrefix(const parser::AnnotationNodes& annotations) {
  std::string out;
  for (const std::string& text : annotationTexts(annotations)) out += text + " ";
  return out;
}

// A namespace prefix comes first and ends in "#", as in ns0#name. A name without a local part is
// written "_".
std::string nameTypeText(const parser::NameTypeNode& name) {
  std::string out;
  if (name.ns()) out += name.ns()->prefix()->name() + "#";
  return out + (name.localName() ? nameText(*name.localName()) : "_");
}

std::string keyText(const parser::AstNode* key) {
  if (const auto* k = dynamic_cast<const parser::KeyTypeNode*>(key)) {
    std::string out = nameTypeText(*k->name());
    if (!k->attrs().empty()) out += " @(" + joinedWith(k->attrs(), ", ", typeText) + ")";
    return out;
  }
  // A key given by a type expression stands in parentheses, so the type K as a key reads (K) and
  // cannot be taken for a field named K.
  return "(" + typeText(key) + ")";
}

std::string objectTypeText(const parser::ObjectTypeNode& object) {
  // Two flags choose among four bracket pairs: ordered() adds "-" and close() adds "|", so both
  // together give "{-|" and "|-}". The two lines must stay in step, or the brackets would not
  // match.
  const char* open = object.ordered() ? (object.close() ? "{-|" : "{-") : (object.close() ? "{|" : "{");
  const char* close = object.ordered() ? (object.close() ? "|-}" : "-}") : (object.close() ? "|}" : "}");
  return std::string(open) + joinedWith(object.properties(), ", ", typeText) + close;
}

// A named parameter reads "index?: Number" when it is optional. One without a name is shown by its
// type alone, so its optional flag does not appear.
std::string functionTypeText(const parser::FunctionTypeNode& function) {
  return "(" + joinedWith(function.args(), ", ", [](const parser::FunctionParameterTypeNode* parameter) {
           if (!parameter->name()) return typeText(parameter->valueType());
           return parameter->name()->name() + (parameter->optional() ? "?" : "") + ": " +
                  typeText(parameter->valueType());
         }) + ") -> " + typeText(function.returnType());
}

// Writes the type without its schema, annotations and enclosing parentheses, which typeText() adds
// around the result. Nested types go back through typeText(), not through this function, so that
// they keep theirs.
std::string typeBody(const parser::AstNode* node) {
  if (const auto* t = dynamic_cast<const parser::TypeReferenceNode*>(node)) {
    std::string out = t->variable()->fullQualifiedName();
    if (t->typeArguments()) out += "<" + joinedWith(*t->typeArguments(), ", ", typeText) + ">";
    return out;
  }
  // No parentheses are added here or for intersections. Those of the source are kept as marks on
  // the node, which typeText() writes out, so (A | B) & C keeps its grouping.
  if (const auto* u = dynamic_cast<const parser::UnionTypeNode*>(node)) return joinedWith(u->of(), " | ", typeText);
  if (const auto* i = dynamic_cast<const parser::IntersectionTypeNode*>(node)) {
    return joinedWith(i->of(), " & ", typeText);
  }
  if (const auto* l = dynamic_cast<const parser::LiteralTypeNode*>(node)) return valueText(l->value());
  if (const auto* f = dynamic_cast<const parser::FunctionTypeNode*>(node)) return functionTypeText(*f);
  if (const auto* o = dynamic_cast<const parser::ObjectTypeNode*>(node)) return objectTypeText(*o);
  if (const auto* kv = dynamic_cast<const parser::KeyValueTypeNode*>(node)) {
    // The marks follow the key in a fixed order, "*" before "?", so a repeated key of type K with
    // values of type V reads "(K)*: V".
    return keyText(kv->key()) + (kv->repeated() ? "*" : "") + (kv->optional() ? "?" : "") + ": " +
           typeText(kv->value());
  }
  if (const auto* nv = dynamic_cast<const parser::NameValueTypeNode*>(node)) {
    return nameTypeText(*nv->name()) + (nv->optional() ? "?" : "") + ": " + typeText(nv->value());
  }
  if (const auto* s = dynamic_cast<const parser::TypeSelectorNode*>(node)) {
    return typeText(s->corvTypeNode()) + "." + valueText(s->selector());
  }
  if (dynamic_cast<const parser::NativeTypeNode*>(node)) return "???";
  if (dynamic_cast<const parser::DynamicReturnTypeNode*>(node)) return "?";
  if (const auto* p = dynamic_cast<const parser::TypeParameterNode*>(node)) {
    // A bound follows the name, as in "T <: Base". A parameter without one is just its name.
    return p->name()->name() + (p->base() ? " <: " + typeText(p->base()) : "");
  }
  // Throwing makes an unknown kind of type node stop the test instead of leaving a hole in the
  // text.
  throw std::logic_error("no source form for type node " + node->productPrefix());
}

std::string parameterText(const parser::FunctionParameter* parameter) {
  std::string out = annotationPrefix(parameter->codeAnnotations()) + parameter->variable()->name();
  if (parameter->wtype()) out += ": " + typeText(parameter->wtype());
  // NativeRegistryTest searches this text for " = " to tell a parameter with a default from a
  // required one and cuts the default out behind it, so the blanks around the sign must stay.
  if (parameter->defaultValue()) out += " = " + valueText(parameter->defaultValue());
  return out;
}

// The name of the built-in a body binds: `native("module::Name")`.
std::string nativeNameOf(const parser::AstNode* body) {
  // A cast of null or of another node kind gives null, which falls through to the empty string. An
  // empty result therefore means that the body is not a call of native with one string, and tests
  // skip such a declaration when they look up built-ins.
  const auto* call = dynamic_cast<const parser::FunctionCallNode*>(body);
  const auto* callee = call ? dynamic_cast<const parser::VariableReferenceNode*>(call->function()) : nullptr;
  if (!callee || callee->variable()->name() != "native" || call->args()->args().size() != 1) return {};
  const auto* name = dynamic_cast<const parser::StringNode*>(call->args()->args().front());
  return name ? std::string(name->value()) : std::string();
}

Declaration declared(const char* kind, std::string name) {
  Declaration d;
  d.kind = kind;
  d.name = std::move(name);
  return d;
}

// A declaration of a directive, with the directive's annotations and visibility.
template <class Directive>
Declaration declaredBy(const char* kind, std::string name, const Directive& directive) {
  Declaration d = declared(kind, std::move(name));
  d.annotations = annotationTexts(directive.codeAnnotations());
  // Any other scope, and also a null one, counts as not private.
  d.isPrivate = dynamic_cast<const parser::PrivateScopeNode*>(directive.scope()) != nullptr;
  return d;
}

Declaration functionDeclaration(const parser::FunctionDirectiveNode& directive, const parser::FunctionNode& function) {
  Declaration d = declaredBy("fun", directive.variable()->name(), directive);
  // The guards leave a field empty when the source does not write that part, as an empty table
  // cell does. typeText() would give "-" for a null node and the comparison would fail.
  if (function.typeParameterList()) d.typeParameters = typeText(function.typeParameterList());
  for (const parser::FunctionParameter* parameter : function.params()->paramList()) {
    d.parameters.push_back(parameterText(parameter));
  }
  if (function.returnType()) d.result = typeText(function.returnType());
  d.native = nativeNameOf(function.body());
  return d;
}

// An overload group holds function directives of its own, so the recursion adds one record per
// overload, in source order. Name, annotations and visibility come from the directive of the
// overload, not from that of the group.
void addFunctionDeclarations(const parser::FunctionDirectiveNode& directive, std::vector<Declaration>& out) {
  if (const auto* group = dynamic_cast<const parser::OverloadedFunctionNode*>(directive.literal())) {
    for (const parser::FunctionDirectiveNode* member : group->functionDirectives()) {
      addFunctionDeclarations(*member, out);
    }
    return;
  }
  const auto* function = dynamic_cast<const parser::FunctionNode*>(directive.literal());
  if (!function) throw std::logic_error("a fun directive without a function literal");
  out.push_back(functionDeclaration(directive, *function));
}

}  // namespace

// The list is not in alphabetical order, so a test that compares it with sorted data sorts a copy
// first. A module added to the embedded sources under cv/ must be added here too, or the
// comparison with the embedded table fails. The vector is built at the first call and the
// reference stays valid after it.
const std::vector<std::string>& standardModules() {
  static const std::vector<std::string> modules = {
      "cv::Core", "cv::Crypto", "cv::Runtime", "cv::System",
      "cv::core::Arrays", "cv::core::Binaries", "cv::core::Dates", "cv::core::Numbers", "cv::core::Objects",
      "cv::core::Periods", "cv::core::Strings", "cv::core::Types", "cv::core::URL",
      "cv::util::Coercions", "cv::util::Diff", "cv::util::Math", "cv::util::Timer", "cv::util::Tree",
      "cv::util::Values", "cv::module::Mime", "cv::module::Multipart", "cv::extension::DataFormat",
      "cv::xml::Dtd"};
  return modules;
}

// Throws for a module the resolver does not find, so a wrong name is not mistaken for an empty
// module. The resolver is created once and serves later calls too.
std::string moduleText(const std::string& module) {
  static const auto resolver = sdk::ClassLoaderCorvResourceResolver::apply();
  auto resource = resolver->resolve(parser::ResourceIdentifier(module));
  if (!resource) throw std::runtime_error("no embedded source for " + module);
  return (*resource)->content();
}

// The data is read from the source tree and not from the embedded resources, so that tree must be
// present when the tests run.
std::filesystem::path dataFile(const char* name) {
  return std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/stdlib/data" / name;
}

std::vector<std::string> dataLines(const char* name) {
  std::ifstream in(dataFile(name));
  // Without this check an unreadable file would look like a table without rows.
  if (!in) throw std::runtime_error("cannot read " + dataFile(name).string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Skips blank lines and comment lines. The "#" counts only as the first character, so one
    // further along a row is data.
    if (line.empty() || line.front() == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

// Builds the text from the inside out: the body, then the schemas behind it, then the annotations
// in front, and the parentheses last. A null node gives "-".
std::string typeText(const parser::AstNode* type) {
  if (!type) return "-";
  // Has to come before typeBody(), which has no branch for a parameter list and would throw.
  if (const auto* list = dynamic_cast<const parser::TypeParametersListNode*>(type)) {
    return "<" + joinedWith(list->typeParameters(), ", ", typeText) + ">";
  }
  std::string out = typeBody(type);
  if (const auto* typed = dynamic_cast<const parser::CorvTypeNodeWithSchema*>(type)) {
    if (typed->asSchema()) out += schemaText(typed->asSchema());
    // The second schema is set off by "<~", so a type that has just one of the two still shows
    // which one it is.
    if (typed->asTypeSchema()) out += " <~" + schemaText(typed->asTypeSchema());
    out = annotationPrefix(typed->codeAnnotations()) + out;
  } else if (const auto* native = dynamic_cast<const parser::NativeTypeNode*>(type); native && native->asSchema()) {
    out += schemaText(native->asSchema());
  }
  // One pair of parentheses for each mark, so two marks on A | B give ((A | B)). They enclose the
  // annotations and schemas written above as well.
  for (std::size_t marks = type->annotationsBy<parser::EnclosedMarkAnnotation>().size(); marks > 0; --marks) {
    out = "(" + out + ")";
  }
  return out;
}

std::string valueText(const parser::AstNode* value) {
  if (!value) return "-";
  // Strings are handled before literalText(), so they come out in quotes: the string 1 gives "1"
  // with quotes and the number 1 gives a bare 1.
  if (const auto* s = dynamic_cast<const parser::StringNode*>(value)) return "\"" + std::string(s->value()) + "\"";
  if (std::optional<std::string_view> literal = value->literalText()) return std::string(*literal);
  if (const auto* a = dynamic_cast<const parser::ArrayNode*>(value)) {
    return "[" + joinedWith(a->elements(), ", ", valueText) + "]";
  }
  if (const auto* o = dynamic_cast<const parser::ObjectNode*>(value)) {
    return "{" + joinedWith(o->elements(), ", ", valueText) + "}";
  }
  if (const auto* pair = dynamic_cast<const parser::KeyValuePairNode*>(value)) {
    return valueText(pair->key()) + ": " + valueText(pair->value());
  }
  if (const auto* key = dynamic_cast<const parser::KeyNode*>(value)) {
    const auto* name = dynamic_cast<const parser::StringNode*>(key->keyName());
    // A plain string key is bare or quoted as nameText() decides, and a computed key stands in
    // parentheses: {a: 1} against {(k): 1}.
    return name ? nameText(std::string(name->value())) : "(" + valueText(key->keyName()) + ")";
  }
  if (const auto* name = dynamic_cast<const parser::NameNode*>(value)) return valueText(name->keyName());
  if (const auto* r = dynamic_cast<const parser::VariableReferenceNode*>(value)) {
    return r->variable()->fullQualifiedName();
  }
  if (dynamic_cast<const parser::UndefinedExpressionNode*>(value)) return "???";
  if (const auto* call = dynamic_cast<const parser::FunctionCallNode*>(value)) {
    return valueText(call->function()) + "(" + joinedWith(call->args()->args(), ", ", valueText) + ")";
  }
  // As in typeBody(), an unknown node stops the test rather than yielding a partial text.
  throw std::logic_error("no source form for value node " + value->productPrefix());
}

// The node must be the root of a parsed module, or the function throws. Records follow the order
// of the source, on which the pairing of overloads depends. Directives of kinds not handled below
// add nothing, and the module name is used just for the record of an annotated version directive.
std::vector<Declaration> declarationsOf(const parser::AstNode& node, const std::string& module) {
  const auto* root = dynamic_cast<const parser::ModuleNode*>(&node);
  if (!root) throw std::logic_error("not a module");
  std::vector<Declaration> out;
  for (const parser::DirectiveNode* directive : root->elements()) {
    if (const auto* f = dynamic_cast<const parser::FunctionDirectiveNode*>(directive)) {
      addFunctionDeclarations(*f, out);
    } else if (const auto* t = dynamic_cast<const parser::TypeDirective*>(directive)) {
      Declaration d = declaredBy("type", t->variable()->name(), *t);
      if (t->typeParametersListNode()) d.typeParameters = typeText(t->typeParametersListNode());
      // The right side of a type declaration goes into result, the field that holds the return
      // type for a function and the declared type for a variable.
      d.result = typeText(t->typeExpression());
      out.push_back(std::move(d));
    } else if (const auto* a = dynamic_cast<const parser::AnnotationDirectiveNode*>(directive)) {
      Declaration d = declaredBy("annotation", a->nameIdentifier()->name(), *a);
      for (const parser::AnnotationParameterNode* parameter : a->params()->paramList()) {
        std::string text = parameter->nameIdentifier()->name() + ": " + typeText(parameter->corvType());
        if (parameter->defaultValue()) text += " = " + valueText(parameter->defaultValue());
        d.parameters.push_back(std::move(text));
      }
      out.push_back(std::move(d));
    } else if (const auto* v = dynamic_cast<const parser::VarDirective*>(directive)) {
      Declaration d = declaredBy("var", v->variable()->name(), *v);
      // The type is optional and stays empty when it is not written, while the value is written in
      // any case, as "-" for a null node.
      if (v->wtype()) d.result = typeText(v->wtype());
      d.value = valueText(v->value());
      out.push_back(std::move(d));
    } else if (const auto* version = dynamic_cast<const parser::VersionDirective*>(directive)) {
      // Annotations on the version directive give a record of kind "module", named after the
      // module itself. Without annotations there is nothing to compare, so no record is added.
      if (!version->codeAnnotations().empty()) {
        Declaration d = declared("module", module);
        d.annotations = annotationTexts(version->codeAnnotations());
        out.push_back(std::move(d));
      }
    }
  }
  return out;
}

// Brings two spellings of one text to the same form: blanks and line breaks outside quotes are
// dropped and single quotes become double ones. For example { 'a b': T } becomes {"a b":T}.
std::string comparable(const std::string& text) {
  std::string out;
  char quote = 0;
  for (char c : text) {
    // Inside quotes the blanks are kept, since they belong to the value. The quoted part ends at
    // the kind of quote that opened it, so the apostrophe in "it's" does not end it, though it is
    // written as a double quote like any other.
    if (quote) {
      if (c == quote) quote = 0;
      out += c == '\'' ? '"' : c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      out += '"';
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace corvane::stdlibtest
