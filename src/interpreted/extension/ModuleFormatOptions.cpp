/*
 * Turns the type syntax of a format's settings into an option map. collect finds the settings type
 * with settingsType and hands it to an OptionWalk, which descends through references, unions and
 * intersections until it meets object types, then makes one option for each field with a plain
 * name. Each type travels with the unit it was written in, because its names resolve only in that
 * unit's scope graph. Modules reached on the way are kept by the walk until it ends.
 */
#include "interpreted/extension/ModuleFormatOptions.h"

#include <charconv>
#include <functional>
#include <set>
#include <vector>

#include "core/Casting.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/phase/ModuleParsingPhasesManager.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/ParsingResults.h"
#include "scope/ScopesNavigator.h"
#include "utils/StringHelper.h"

namespace corvane::interpreted {

namespace {

constexpr std::int32_t kOptionKind = 2;
// Named types refer to each other at most this deep (a cycle ends there).
constexpr int kMaxReferences = 64;

// A tree with the scope graph that resolves its names.
struct Unit {
  // Both pointers are borrowed: the owner of the tree and scope graph must outlive the unit. A
  // null scope makes resolve find nothing.
  const parser::AstNode* root;
  const scope::ScopesNavigator* scope;
};

// A type node and the unit it stands in.
struct TypeAt {
  // A null type means that nothing was found, which callers test before going on.
  const parser::CorvTypeNode* type = nullptr;
  Unit unit{};
};

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Blank text ends here, so the search for the last character below cannot fail. For "  ab " the
  // first is 2 and the last 3, which gives two characters.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The text split at every comma, the empty pieces at the end dropped.
std::vector<std::string> commaSeparated(std::string_view text) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    // Empty pieces are kept at first: "a,,b,," gives a, empty, b, empty, empty, and the loop at
    // the end leaves a, empty, b. Empty input gives one empty piece, which is dropped too.
    pieces.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::string textOf(const parser::AstNode* node) {
  // A node without literal text gives the empty string. A "defaultValue" of that sort still counts
  // as set, so a Number option refuses it.
  const std::optional<std::string_view> text = parser::literalValueOf(node);
  return text ? std::string(*text) : std::string();
}

// The text of a documentation comment without its markers and the stars that open its lines.
std::string documentation(const parser::AstNode* node) {
  const parser::CommentNode* doc = node ? node->corvDoc() : nullptr;
  if (!doc) return {};
  std::string text(doc->literalValue());
  if (text.rfind("/**", 0) == 0) text.erase(0, 3);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "*/") == 0) text.erase(text.size() - 2);
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(text.substr(start, end - start));
    if (!line.empty() && line[0] == '*') line = trimmed(line.substr(1));
    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
    // The last line has end at the text's size, so start passes it and the loop stops.
    start = end + 1;
  }
  return out;
}

// Walks one settings type and adds to the caller's map. The context and the map are held by
// reference, so a walk must not outlive them.
class OptionWalk {
 public:
  OptionWalk(parser::ParsingContext& context, module::OptionMap& options) : context_(context), options_(options) {}

  // Calls back for every field of the settings type.
  void fields(const TypeAt& settings, int depth = 0) {
    // The limit ends reference cycles: a settings type that leads only back to itself adds no
    // options and raises no error.
    if (!settings.type || depth > kMaxReferences) return;
    if (const auto* ref = core::dynCast<const parser::TypeReferenceNode>(settings.type)) {
      return fields(resolve(*ref, settings.unit), depth + 1);
    }
    if (const auto* object = core::dynCast<const parser::ObjectTypeNode>(settings.type)) {
      for (const parser::CorvTypeNode* property : object->properties()) {
        const auto* field = core::dynCast<const parser::KeyValueTypeNode>(property);
        const auto* key = field ? core::dynCast<const parser::KeyTypeNode>(field->key()) : nullptr;
        // A field whose key is not a plain local name cannot name an option and is passed over.
        if (!key || !key->name() || !key->name()->localName()) continue;
        options_.add(option(*key->name()->localName(), {field->value(), settings.unit}, documentation(field), {}, 0));
      }
      return;
    }
    // Unions and intersections are treated alike: the fields of all members go into the one map.
    // In `Base & {quote: String}`, Base may resolve into another module and take on that unit,
    // while quote keeps the current one.
    if (const auto* members = core::dynCast<const parser::UnionTypeNode>(settings.type)) {
      for (const parser::CorvTypeNode* member : members->of()) fields({member, settings.unit}, depth + 1);
    } else if (const auto* both = core::dynCast<const parser::IntersectionTypeNode>(settings.type)) {
      for (const parser::CorvTypeNode* member : both->of()) fields({member, settings.unit}, depth + 1);
    }
  }

 private:
  // An absent value differs from an empty one: a String option without a default becomes an
  // optional text, while one with an empty default holds the empty text.
  struct Declared {
    std::optional<std::string> defaultValue;
    std::optional<std::string> possibleValues;
  };

  // Makes the option for one field, following named types by calling itself. With `type Sep =
  // String {defaultValue: ","}`, a field of type Sep matches no built-in kind at depth 0,
  // resolves, and at depth 1 is a String with the default ",".
  module::ModuleOptionRef option(const std::string& name, const TypeAt& field, const std::string& fieldDoc,
                                 Declared declared, int depth) {
    const parser::CorvTypeNode* type = field.type;
    std::string description = documentation(type);
    if (description.empty()) description = fieldDoc;
    if (const parser::SchemaNode* schema = type ? type->asSchema() : nullptr) {
      for (const parser::SchemaPropertyNode* property : schema->properties()) {
        const std::string key = textOf(property->name());
        // Values found at an outer reference arrive in declared, and the same property on the type
        // reached later replaces them.
        if (key == "defaultValue") declared.defaultValue = textOf(property->value());
        if (key == "possibleValues") declared.possibleValues = textOf(property->value());
      }
    }
    const auto* ref = core::dynCast<const parser::TypeReferenceNode>(type);
    const std::string typeName = ref && ref->variable() ? ref->variable()->name() : std::string();
    // The three kinds are told by name before any lookup, so here a reference called String is
    // never resolved.
    if (typeName == "String") {
      std::set<module::SettingValue> allowed;
      if (declared.possibleValues) {
        for (const std::string& piece : commaSeparated(*declared.possibleValues)) {
          allowed.insert(trimmed(piece));
        }
      }
      // The missing default is kept as nullopt, which lets toObjectValue pass null to the module
      // instead of an empty text.
      if (!declared.defaultValue) {
        return makeRef<module::OptionalStringModuleOption>(name, std::nullopt, description, std::move(allowed), false,
                                                           kOptionKind, "");
      }
      return makeRef<module::StringModuleOption>(name, *declared.defaultValue, description, std::move(allowed), false,
                                                 kOptionKind, "");
    }
    if (typeName == "Boolean") {
      // Without a "defaultValue" a Boolean option is true.
      bool value = true;
      if (declared.defaultValue) {
        if (utils::StringHelper::equalsIgnoreCase(*declared.defaultValue, "true")) {
          value = true;
        } else if (utils::StringHelper::equalsIgnoreCase(*declared.defaultValue, "false")) {
          value = false;
        } else {
          refuse(name, *declared.defaultValue, "Boolean", type);
        }
      }
      return makeRef<module::BooleanModuleOption>(name, value, description, false, kOptionKind, "");
    }
    if (typeName == "Number") {
      std::int32_t value = 0;
      if (declared.defaultValue) {
        const std::string& text = *declared.defaultValue;
        // The whole text must be a decimal 32-bit integer. "8x" parses as 8 but stops before the
        // x, so the end test refuses it; "3000000000" is refused through the error code.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) refuse(name, text, "Number", type);
      }
      return makeRef<module::IntModuleOption>(name, value, description, std::set<module::SettingValue>{}, false,
                                              kOptionKind, "");
    }
    if (ref && depth < kMaxReferences) {
      if (const TypeAt named = resolve(*ref, field.unit); named.type) {
        // The description found so far goes along as the fallback, so the named type's own
        // documentation wins when it has some.
        return option(name, named, description, std::move(declared), depth + 1);
      }
    }
    // Inline object types, unions, names without a declaration and chains cut at the limit end
    // here, so the field still gets an option.
    return makeRef<module::StringModuleOption>(name, "", description, std::set<module::SettingValue>{}, false,
                                               kOptionKind, "");
  }

  // The location is that of the type that gave the kind, which after named types lies at the end
  // of the chain and not at the field.
  [[noreturn]] static void refuse(const std::string& name, const std::string& text, const char* kind,
                                  const parser::AstNode* at) {
    throw parser::CorvRuntimeException("The defaultValue `" + text + "` of the option `" + name + "` is not a " + kind,
                                       at ? parser::LocationRef(at->location()) : parser::UnknownLocation::ref());
  }

  // The type a named type stands for, in the unit that declares it; none for a name no type
  // declaration answers (a built-in type, a type parameter).
  TypeAt resolve(const parser::TypeReferenceNode& ref, const Unit& unit) {
    if (!ref.variable() || !unit.scope) return {};
    const std::optional<scope::Reference> found = unit.scope->resolveVariable(*ref.variable());
    if (!found || !found->referencedNode()) return {};
    // A local name is declared in the same tree, so the unit stays as it is.
    if (found->isLocalReference()) return declaration(unit, found->referencedNode());
    std::optional<parser::PhaseResult<parser::ScopeGraphResult>> other =
        context_.moduleParserManager().scopeCheckModule(*found->moduleSource(), context_);
    // A module that gives no result is no error here: the name counts as unresolved.
    if (!other || !other->mayBeResult()) return {};
    const parser::ScopeGraphResult& module = *other->mayBeResult();
    // The unit returned below holds bare pointers and `other` ends with this call, so a copy of
    // the result stays with the walk.
    kept_.push_back(std::make_shared<parser::ScopeGraphResult>(module));
    return declaration({module.astNode(), module.scope().get()}, found->referencedNode());
  }

  // The type declaration of the name in the unit: the very name node, else the same name.
  static TypeAt declaration(const Unit& unit, const parser::NameIdentifier* name) {
    const parser::TypeDirective* byName = nullptr;
    for (const parser::TypeDirective* directive :
         parser::AstNodeHelper::collectChildrenWith<parser::TypeDirective>(const_cast<parser::AstNode*>(unit.root))) {
      if (directive->variable() == name) return {directive->typeExpression(), unit};
      // The scan goes on after a match by name, because a later directive may hold the very name
      // node, which takes precedence.
      if (!byName && directive->variable() && directive->variable()->name() == name->name()) byName = directive;
    }
    return byName ? TypeAt{byName->typeExpression(), unit} : TypeAt{};
  }

  parser::ParsingContext& context_;
  module::OptionMap& options_;
  std::vector<std::shared_ptr<parser::ScopeGraphResult>> kept_;
};

// The settings parameter's declared type on the function the declaration's object literal gives
// the member, else the type argument of the variable's declared type.
const parser::CorvTypeNode* settingsType(const parser::VarDirective& declaration, ModuleFormatOptions::Side side) {
  const bool reader = side == ModuleFormatOptions::Side::Reader;
  const std::size_t parameter = reader ? 2 : 1;
  if (const auto* object = core::dynCast<const parser::ObjectNode>(declaration.value())) {
    for (const parser::AstNode* element : object->elements()) {
      const auto* pair = core::dynCast<const parser::KeyValuePairNode>(element);
      const auto* key = pair ? core::dynCast<const parser::KeyNode>(pair->key()) : nullptr;
      if (!key || textOf(key->keyName()) != (reader ? "reader" : "writer")) continue;
      const auto* function = core::dynCast<const parser::FunctionNode>(pair->value());
      // Leaving the loop, here or for an untyped parameter, falls through to the variable's
      // declared type.
      if (!function || !function->params() || function->params()->paramList().size() <= parameter) break;
      if (const parser::CorvTypeNode* type = function->params()->paramList()[parameter]->wtype()) return type;
      break;
    }
  }
  // Exactly two type arguments are required, the reader's settings first; the name of the declared
  // type is not compared.
  if (const auto* declared = core::dynCast<const parser::TypeReferenceNode>(declaration.variable() ? declaration.wtype() : nullptr)) {
    if (declared->typeArguments() && declared->typeArguments()->size() == 2) return (*declared->typeArguments())[reader ? 0 : 1];
  }
  return nullptr;
}

}  // namespace

module::OptionMap ModuleFormatOptions::collect(const parser::VarDirective& declaration, Side side,
                                               const parser::ScopeGraphResult& module, parser::ParsingContext& context) {
  module::OptionMap options;
  // A null settings type leaves the map empty. The walk is a temporary, so its kept modules go
  // when this statement ends.
  OptionWalk(context, options).fields({settingsType(declaration, side), {module.astNode(), module.scope().get()}});
  return options;
}

}  // namespace corvane::interpreted
