// The type printer: the common frame (depth limit, label, constraint and metadata suffixes), the
// text of each kind, and the presentable one-line form of messages. References are followed under
// a guard keyed by the identity of their targets, so a type reaching itself prints its name. A part
// deeper than the depth limit, or met where the thread's stack has no room left, prints "...": the
// labels of a label's arguments are printed by the label's own printer, one level deeper each, so
// the limit holds for the whole label.
#include "ts/printer/CorvTypeEmitter.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/NativeStack.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"
#include "ts/Types.h"
#include "utils/StringEscapeHelper.h"
#include "utils/StringHelper.h"

namespace corvane::ts {

using utils::StringCodeWriter;

namespace {

std::string escaped(std::string_view text) { return utils::StringEscapeHelper::escapeString(text, '"', true); }

// Quotes a key just when it could not be read back bare, so ordinary names stay plain.
void printKeyName(StringCodeWriter& writer, const std::string& name) {
  if (utils::StringEscapeHelper::keyRequiresQuotes(name)) {
    writer.printQuoted(name);
  } else {
    writer.print(name);
  }
}

std::string oneLine(std::string text) {
  // Each break becomes one blank, so the length stays the same and a later shortening measures the
  // final text.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Restores the writer's line-break switch when a nested part is done.
class IgnoringNewLines {
 public:
  // The previous state is stored instead of assuming that breaks were on. In Array<Array<T>> the
  // inner scope ends first, and it must leave breaks off for the rest of the outer one.
  explicit IgnoringNewLines(StringCodeWriter& writer) : writer_(writer), before_(writer.ignoreNewLine()) {
    writer.startIgnoringNewLines();
  }
  ~IgnoringNewLines() { writer_.ignoreNewLine(before_); }
  // A copy would restore the switch a second time, at the end of its own life.
  IgnoringNewLines(const IgnoringNewLines&) = delete;
  IgnoringNewLines& operator=(const IgnoringNewLines&) = delete;

 private:
  StringCodeWriter& writer_;
  bool before_;
};

// The inside of a braced block: on one line between blanks when `inline_`, else separated by
// ", ", each item on a line of its own with prettyPrint; the writer's level raised meanwhile.
template <class Items, class Print>
void printBlock(StringCodeWriter& writer, const Items& items, bool inline_, bool prettyPrint, Print&& printItem) {
  // The inline form writes no separator, so it fits blocks of at most one item, and both callers
  // keep to that. One property gives "{ a: String }" and none leaves two blanks. Two properties
  // without prettyPrint give "{a: String, b: Number}".
  writer.indent();
  if (inline_) {
    writer.print(" ");
    for (const auto* item : items) printItem(*item);
    writer.print(" ");
  } else {
    bool first = true;
    for (const auto* item : items) {
      if (!first) writer.printSpace(",");
      first = false;
      if (prettyPrint) {
        writer.println();
        writer.printIndent();
      }
      printItem(*item);
    }
  }
  // The level drops before the last line break, so the closing brace lines up with the line that
  // opened the block.
  writer.dedent();
  if (prettyPrint && !inline_) {
    writer.println();
    writer.printIndent();
  }
}

// A reference's label: its name and its arguments' texts (a selection: the label of the type it
// selects from, or that type's text, then the key).
template <class ArgumentText>
std::string referenceLabel(const ReferenceType& reference, const ArgumentText& argumentText) {
  if (const auto* simple = reference.as<SimpleReferenceType>()) {
    std::string label = simple->refName()->name();
    // Absent arguments leave the bare name, without angle brackets.
    if (!simple->typeParams()) return label;
    label += "<";
    bool first = true;
    for (const CorvType* argument : *simple->typeParams()) {
      if (!first) label += ", ";
      first = false;
      label += argumentText(*argument);
    }
    return label + ">";
  }
  // A reference that is not a simple one must be a selection here, since the result is
  // dereferenced unchecked. Key id selected from a reference labelled Order gives "Order.id", and
  // with prefix p it gives "Order.p#id". A chain of selections builds its label from the innermost
  // type outwards.
  const auto& selector = *reference.as<TypeSelectorType>();
  const auto* from = selector.referencedType()->as<ReferenceType>();
  std::string label = from ? referenceLabel(*from, argumentText) : selector.referencedType()->toString();
  label += ".";
  if (selector.namespacePrefix()) label += selector.namespacePrefix()->prefix()->name() + "#";
  return label + selector.keyName();
}

}  // namespace

// One toString call: the printer, its recursion guard over reference targets (a stack and a cache
// of texts, by identity).
class CorvTypeEmitter::Generation {
 public:
  // The emitter is held by reference and must outlive the generation. Namespace prefixes found on
  // the way are stored in the emitter, so toString can still list them after the type is printed.
  explicit Generation(CorvTypeEmitter& emitter) : emitter_(emitter), config_(emitter.config_) {}

  // Prints one type with its suffixes, and is the entry for nested parts too. The caller chooses
  // the depth: most parts pass depth + 1, while the key of a pair shares the depth of the pair.
  // keyPosition tells Key and Name types to print as actual keys instead of as type names.
  void generate(const CorvType& type, StringCodeWriter& writer, bool keyPosition, std::int32_t depth) {
    // The limit is inclusive: with maxDepth 10 the depths 0 to 10 are printed and 11 becomes
    // "...". The stack check also ends the descent when no limit is configured.
    if ((config_.maxDepth && depth > *config_.maxDepth) || !core::nativeStackHasRoom()) {
      writer.print("...");
      return;
    }
    if (config_.nameOnly) {
      // A stored label takes precedence over a label built from the reference. Both ways return
      // before the suffixes, so a type printed by name shows neither constraints nor metadata.
      if (const auto& label = type.storedLabel()) {
        writer.print(*label);
        return;
      }
      if (const auto* reference = type.as<ReferenceType>()) {
        printLabel(*reference, writer, depth);
        return;
      }
    }
    std::vector<MetadataConstraint> constraints;
    if (!config_.skipMetadataConstraints) constraints = type.metadataConstraints();
    std::vector<Metadata> metadata = emitter_.filterCorvTypeMetadata(type);
    // The suffixes are gathered before the kind is printed because a union or intersection needs
    // parentheses when one follows. Without them, in A | B <~ { ... } the metadata would seem to
    // belong to B alone.
    const bool hasSuffix = !constraints.empty() || !metadata.empty();

    printKind(type, writer, keyPosition, depth, hasSuffix);

    if (!constraints.empty()) {
      writer.print(" {");
      writer.printForeachWithSeparator(",\n", constraints, [&](const MetadataConstraint& constraint) {
        writer.printQuoted(constraint.name);
        writer.printSpace(":");
        writer.print(escaped(constraint.value));
      });
      writer.print("}");
    }
    if (!metadata.empty()) {
      writer.print(" <~ { ");
      CorvTypeMetadataEmitter metadataEmitter(config_.prettyPrint);
      writer.printForeachWithSeparator(",\n", metadata,
                                       [&](const Metadata& entry) { writer.print(metadataEmitter.toString(entry)); });
      writer.print("}");
    }
  }

  void printTypeParameter(const CorvType& type, StringCodeWriter& writer, bool keyPosition, std::int32_t depth) {
    writer.print("<");
    {
      // Breaks are off just for the argument. The inner block ends the scope before the closing
      // bracket, which restores the setting the caller had.
      IgnoringNewLines ignoring(writer);
      generate(type, writer, keyPosition, depth + 1);
    }
    writer.print(">");
  }

 private:
  // The label of a reference without one of its own. A label prints under its own configuration:
  // within a label, a nested label goes on one level deeper, so the depth limit holds for the whole
  // label (a label printed apart for each argument would start the limit again at each level).
  void printLabel(const ReferenceType& reference, StringCodeWriter& writer, std::int32_t depth) {
    // The configurations are compared by value. Any other configuration hands over to labelOf,
    // whose printers start at depth 0 with the label settings; once those are in force, this
    // branch is skipped and the depth keeps counting.
    if (config_ != labelConfig()) {
      writer.print(CorvTypeEmitter::labelOf(reference));
      return;
    }
    writer.print(referenceLabel(reference, [&](const CorvType& argument) {
      // referenceLabel assembles a string, so the argument is printed into a writer of its own. It
      // still runs in this generation and shares its recursion guard.
      StringCodeWriter argumentWriter(2);
      generate(argument, argumentWriter, false, depth + 1);
      return argumentWriter.codeContent();
    }));
  }

  // Writes the type itself without suffixes. hasSuffix matters to unions and intersections alone,
  // the kinds whose text has no brackets of its own.
  void printKind(const CorvType& type, StringCodeWriter& writer, bool keyPosition, std::int32_t depth,
                 bool hasSuffix) {
    switch (type.kind()) {
      case TypeKind::Any: writer.print("Any"); return;
      case TypeKind::Nothing: writer.print("Nothing"); return;
      case TypeKind::Null: writer.print("Null"); return;
      case TypeKind::Binary: writer.print("Binary"); return;
      case TypeKind::Regex: writer.print("Regex"); return;
      case TypeKind::Range: writer.print("Range"); return;
      case TypeKind::Period: writer.print("Period"); return;
      case TypeKind::DateTime: writer.print("DateTime"); return;
      case TypeKind::LocalDateTime: writer.print("LocalDateTime"); return;
      case TypeKind::LocalDate: writer.print("Date"); return;
      case TypeKind::LocalTime: writer.print("LocalTime"); return;
      case TypeKind::Time: writer.print("Time"); return;
      case TypeKind::TimeZone: writer.print("TimeZone"); return;
      case TypeKind::Uri: writer.print("Uri"); return;
      case TypeKind::Namespace: writer.print("Namespace"); return;
      case TypeKind::DynamicReturn: writer.print("?"); return;
      case TypeKind::String: {
        const auto& value = type.as<StringType>()->value();
        // The literal is shown just when there is one and useLiteralType is on. Otherwise all
        // string types read "String", which also lets a simplified union merge them.
        writer.print(value && config_.useLiteralType ? escaped(*value) : std::string("String"));
        return;
      }
      case TypeKind::Number: {
        const auto& value = type.as<NumberType>()->value();
        writer.print(value && config_.useLiteralType ? *value : std::string("Number"));
        return;
      }
      case TypeKind::Boolean: {
        const auto& value = type.as<BooleanType>()->value();
        writer.print(value && config_.useLiteralType ? (*value ? "true" : "false") : "Boolean");
        return;
      }
      case TypeKind::Array:
        writer.print("Array");
        printTypeParameter(*type.as<ArrayType>()->of(), writer, keyPosition, depth);
        return;
      case TypeKind::TypeType:
        writer.print("Type");
        printTypeParameter(*type.as<TypeType>()->denotedType(), writer, keyPosition, depth);
        return;
      case TypeKind::Object: printObject(*type.as<ObjectType>(), writer, keyPosition, depth); return;
      case TypeKind::KeyValuePair: {
        const auto& pair = *type.as<KeyValuePairType>();
        // The key is printed in key position, so that it appears as a name and not as the word
        // "Key". A repeated and optional key a with a String value gives "a*?: String".
        generate(*pair.key(), writer, true, depth);
        if (pair.repeated()) writer.print("*");
        if (pair.optional()) writer.print("?");
        writer.printSpace(":");
        generate(*pair.value(), writer, keyPosition, depth + 1);
        return;
      }
      case TypeKind::Key: {
        const auto& key = *type.as<KeyType>();
        // Outside a pair there is no entry to describe, so the kind's name stands for the type.
        if (!keyPosition) {
          writer.print("Key");
          return;
        }
        generate(*key.name(), writer, keyPosition, depth + 1);
        // Attributes follow the name within the key: a key a with an attribute id of type String
        // gives "a @(id: String)".
        if (!key.attrs().empty()) {
          writer.print(" @(");
          writer.printForeachWithSeparator(", ", key.attrs(), [&](const NameValuePairType* attr) {
            generate(*attr, writer, keyPosition, depth + 1);
          });
          writer.print(")");
        }
        return;
      }
      case TypeKind::NameValuePair: {
        const auto& pair = *type.as<NameValuePairType>();
        generate(*pair.name(), writer, true, depth);
        if (pair.optional()) writer.print("?");
        writer.printSpace(":");
        generate(*pair.value(), writer, keyPosition, depth + 1);
        return;
      }
      case TypeKind::Name: {
        const auto& qname = type.as<NameType>()->value();
        // Without a value the type stands for any name, written "_" where a key is expected.
        if (!qname) {
          writer.print(keyPosition ? "_" : "Name");
          return;
        }
        if (qname->ns) {
          // Asking for the prefix also registers the URI, which is what makes toString add a
          // declaration for it below the type.
          writer.print(emitter_.getPrefixFor(*qname->ns));
          writer.print("#");
        }
        printKeyName(writer, qname->name);
        return;
      }
      case TypeKind::Union:
      case TypeKind::Intersection: printMembers(type, writer, keyPosition, depth, hasSuffix); return;
      case TypeKind::TypeParameter: {
        const auto& parameter = *type.as<TypeParameter>();
        writer.print(parameter.name());
        // Instance 3 of parameter T prints as "T@3", which tells apart parameters that share a
        // name.
        if (config_.printTypeParamInstanceId && parameter.instanceId()) {
          writer.print("@" + std::to_string(*parameter.instanceId()));
        }
        if (config_.printTypeBounds) {
          // At most one bound is shown, and the lower bound wins when both are set. An upper bound
          // Number on T gives "T <: Number".
          if (parameter.bottom()) {
            writer.print(" :> ");
            generate(*parameter.bottom(), writer, keyPosition, depth + 1);
          } else if (parameter.top()) {
            writer.print(" <: ");
            generate(*parameter.top(), writer, keyPosition, depth + 1);
          }
        }
        return;
      }
      case TypeKind::Function: printFunction(*type.as<FunctionType>(), writer, keyPosition, depth); return;
      case TypeKind::TypeSelector: {
        const auto& selector = *type.as<TypeSelectorType>();
        generate(*selector.referencedType(), writer, keyPosition, depth + 1);
        writer.print(".");
        printKeyName(writer, selector.keyName());
        return;
      }
      case TypeKind::SimpleReference: printReference(*type.as<SimpleReferenceType>(), writer, keyPosition, depth); return;
    }
  }

  void printObject(const ObjectType& object, StringCodeWriter& writer, bool keyPosition, std::int32_t depth) {
    const auto& properties = object.properties();
    // An empty object that is neither closed nor ordered has nothing to show and reads "Object". A
    // closed or ordered one keeps its braces and marks unless emptyObjectWithText is set, because
    // the word would hide them.
    if (properties.empty() && (config_.emptyObjectWithText || !(object.close() || object.ordered()))) {
      writer.print("Object");
      return;
    }
    writer.print("{");
    // The marks nest and are closed in reverse order below: a closed and ordered object with one
    // simple property gives "{-| a: String |-}".
    if (object.ordered()) writer.print("-");
    if (object.close()) writer.print("|");
    // A single property stays on one line just when its value is simple, that is, when no object
    // with two or more properties can be reached from it. This holds with and without prettyPrint.
    const bool inline_ = properties.empty() || (properties.size() == 1 && isSimpleType(*properties.front()->value()));
    printBlock(writer, properties, inline_, config_.prettyPrint,
               [&](const KeyValuePairType& property) { generate(property, writer, keyPosition, depth + 1); });
    if (object.close()) writer.print("|");
    if (object.ordered()) writer.print("-");
    writer.print("}");
  }

  // Prints a union or intersection, simplified first when the configuration asks for it. The two
  // kinds simplify differently: an intersection is computed on types, a union merges members with
  // equal texts.
  void printMembers(const CorvType& type, StringCodeWriter& writer, bool keyPosition, std::int32_t depth,
                    bool hasSuffix) {
    const bool isUnion = type.is<UnionType>();
    const Types* members = isUnion ? &type.as<UnionType>()->of() : &type.as<IntersectionType>()->of();
    if (hasSuffix) writer.print("(");
    if (!isUnion && config_.simplifyTypes) {
      // The simplified intersection: its members, or the one type it comes to (an empty one
      // prints its own members).
      if (!scratch_) scratch_ = std::make_unique<TypeArena>();
      const CorvType* simplified = TypeHelper(*scratch_).simplifyIntersections(type);
      if (const auto* intersection = simplified->as<IntersectionType>()) {
        members = &intersection->of();
      } else if (!simplified->is<NothingType>()) {
        generate(*simplified, writer, keyPosition, depth + 1);
        // This path leaves early, so it must close the parenthesis opened above itself.
        if (hasSuffix) writer.print(")");
        return;
      }
    }
    if (isUnion && config_.simplifyTypes) {
      // Members are compared by their printed text, and the first occurrence sets the order. With
      // useLiteralType off, the literal types "a" and "b" both print as String, so their union
      // becomes a single "String".
      std::vector<std::string> texts;
      for (const auto* member : *members) {
        StringCodeWriter memberWriter(2);
        generate(*member, memberWriter, keyPosition, depth + 1);
        if (std::find(texts.begin(), texts.end(), memberWriter.codeContent()) == texts.end()) {
          texts.push_back(memberWriter.codeContent());
        }
      }
      writer.printForeachWithSeparator(" | ", texts, [&](const std::string& text) { writer.print(text); });
    } else {
      writer.printForeachWithSeparator(isUnion ? " | " : " & ", *members, [&](const CorvType* member) {
        generate(*member, writer, keyPosition, depth + 1);
      });
    }
    if (hasSuffix) writer.print(")");
  }

  void printFunction(const FunctionType& function, StringCodeWriter& writer, bool keyPosition, std::int32_t depth) {
    // The type parameters are listed in front with their bounds, while the signature follows the
    // ordinary configuration. A complete result looks like "<T <: Number>(x: T, y?: String) -> T".
    if (config_.printFunctionConstrains && !function.typeParams().empty()) {
      CorvTypeEmitterConfig bounded = config_;
      bounded.printTypeBounds = true;
      CorvTypeEmitter boundsPrinter(bounded);
      Generation bounds(boundsPrinter);
      // Must run before the first bound is printed: the copied guard lets the bounds recognise
      // targets that are already being printed outside, so a bound that leads back to one of them
      // ends with its name.
      bounds.guardFrom(*this);
      writer.print("<");
      writer.printForeachWithSeparator(", ", function.typeParams(), [&](const TypeParameter* parameter) {
        bounds.generate(*parameter, writer, keyPosition, depth + 1);
      });
      // The bounds were printed by another emitter, which registered their namespaces with itself.
      // They are taken over here so that the final text declares them.
      emitter_.mergeEmitterMetadata(boundsPrinter);
      writer.print(">");
    }
    writer.print("(");
    writer.printForeachWithSeparator(", ", function.params(), [&](const FunctionTypeParameter& parameter) {
      writer.print(parameter.name);
      if (parameter.optional) writer.print("?");
      // A parameter with a dynamic type prints its name alone, as x does in "(x, y: Number) ->
      // String".
      if (!isDynamicTypeParameter(*parameter.wtype)) {
        writer.print(": ");
        generate(*parameter.wtype, writer, keyPosition, depth + 1);
      }
    });
    writer.printSpace(")");
    writer.printSpace("->");
    generate(*function.returnType(), writer, keyPosition, depth + 1);
  }

  // The separator is the caller's choice: "," for references that are not followed, ", " for the
  // pretty form. A reference without arguments prints nothing here.
  void printArguments(const SimpleReferenceType& reference, StringCodeWriter& writer, std::string_view separator,
                      bool keyPosition, std::int32_t depth) {
    if (!reference.typeParams()) return;
    writer.print("<");
    writer.printForeachWithSeparator(separator, *reference.typeParams(), [&](const CorvType* argument) {
      generate(*argument, writer, keyPosition, depth + 1);
    });
    writer.print(">");
  }

  void printReference(const SimpleReferenceType& reference, StringCodeWriter& writer, bool keyPosition,
                      std::int32_t depth) {
    // Nothing is resolved in this mode, so the target needs no guard and is never looked at.
    if (!config_.followReference) {
      writer.print(reference.refName()->name());
      printArguments(reference, writer, ",", keyPosition, depth);
      return;
    }
    const CorvType* target = reference.resolveType();
    // A target that was printed completely is reused as text, which keeps a type referenced in
    // many places from being expanded again each time.
    if (auto cached = cache_.find(target); cached != cache_.end()) {
      writer.print(cached->second);
      return;
    }
    // The target is still being printed further out, so expanding it would not end. If Node names
    // an object whose property next is a Node, the expanded reference reads "{ next: Node }".
    if (onStack_.count(target)) {
      writer.print(reference.refName()->name());
      return;
    }
    onStack_.insert(target);
    // The text goes to a separate writer so that it can be cached on its own before it is added to
    // the output.
    StringCodeWriter targetWriter(2);
    if (config_.skipRecursive) {
      // The arena lives just for this branch: base may point into it, and its kind is read before
      // the branch ends.
      TypeArena scratch(256);
      const CorvType* base = target->baseType(scratch);
      targetWriter.print(base->is<ObjectType>() ? "{}" : base->is<ArrayType>() ? "Array<Any>" : "Any");
    } else if (config_.prettyPrint) {
      // In pretty form a reference keeps its name and arguments instead of being expanded. The
      // target stays on the stack meanwhile, so an argument that leads back to it prints as a bare
      // name.
      targetWriter.print(reference.refName()->name());
      IgnoringNewLines ignoring(targetWriter);
      printArguments(reference, targetWriter, ", ", keyPosition, depth);
    } else {
      generate(*target, targetWriter, keyPosition, depth + 1);
    }
    // From here on the cache answers for this target and the stack no longer has to.
    onStack_.erase(target);
    cache_.emplace(target, targetWriter.codeContent());
    writer.print(targetWriter.codeContent());
  }

  // Copies the state one way: texts cached by this generation afterwards do not flow back to the
  // other one.
  void guardFrom(const Generation& other) {
    onStack_ = other.onStack_;
    cache_ = other.cache_;
  }

  CorvTypeEmitter& emitter_;
  const CorvTypeEmitterConfig& config_;
  // The targets being printed at this moment. A target moves from here to the cache once its text
  // is complete.
  std::unordered_set<const CorvType*> onStack_;
  std::unordered_map<const CorvType*, std::string> cache_;
  // Simplified intersections live as long as the texts cached by their parts' identity.
  std::unique_ptr<TypeArena> scratch_;
};

// Built once, at the first call. printLabel recognises label printing by comparing against these
// values, so a change here applies to both sides of that check.
const CorvTypeEmitterConfig& CorvTypeEmitter::labelConfig() {
  static const CorvTypeEmitterConfig config = [] {
    CorvTypeEmitterConfig label;
    label.prettyPrint = true;
    label.nameOnly = true;
    label.printTypeBounds = true;
    label.skipCorvTypeMetadata = true;
    // Ends labels whose arguments nest deeply or without end.
    label.maxDepth = 10;
    return label;
  }();
  return config;
}

// Builds the label outside of any generation: each argument gets a fresh emitter with the label
// settings, and nested labels then continue inside that emitter's generation.
std::string CorvTypeEmitter::labelOf(const ReferenceType& reference) {
  return referenceLabel(reference,
                        [](const CorvType& argument) { return CorvTypeEmitter(labelConfig()).toString(argument); });
}

// Each call has its own guard and cache, but the prefixes belong to the emitter. A second call on
// the same emitter keeps the earlier prefixes and lists them again after its own type.
std::string CorvTypeEmitter::toString(const CorvType& type, bool keyPosition) {
  StringCodeWriter writer(2);
  Generation generation(*this);
  generation.generate(type, writer, keyPosition, 0);
  std::string text = writer.codeContent();
  if (prefixes_.empty()) return text;
  text += " \n";
  for (const auto& [uri, prefix] : prefixes_) text += "ns " + prefix + " " + uri + "\n";
  return text;
}

// The same URI always gets the same prefix within an emitter. New ones are numbered by the count
// so far: the first is ns0, the second ns1.
std::string CorvTypeEmitter::getPrefixFor(const std::string& uri) {
  for (const auto& [known, prefix] : prefixes_) {
    if (known == uri) return prefix;
  }
  std::string prefix = "ns" + std::to_string(prefixes_.size());
  prefixes_.emplace_back(uri, prefix);
  return prefix;
}

void CorvTypeEmitter::mergeEmitterMetadata(const CorvTypeEmitter& other) {
  for (const auto& entry : other.prefixes_) {
    auto known =
        std::find_if(prefixes_.begin(), prefixes_.end(), [&](const auto& mine) { return mine.first == entry.first; });
    if (known != prefixes_.end()) {
      known->second = entry.second;
    } else {
      prefixes_.push_back(entry);
    }
  }
}

// Works on a copy of the entries, so the type itself keeps its metadata. Dynamic type parameters
// report none at all, and entries are ignored by name whatever their value is.
std::vector<Metadata> CorvTypeEmitter::filterCorvTypeMetadata(const CorvType& type) const {
  if (config_.skipCorvTypeMetadata || isDynamicTypeParameter(type)) return {};
  std::vector<Metadata> entries = type.metadata();
  const auto& ignored = config_.corvTypeMetadataToIgnore;
  std::erase_if(entries, [&](const Metadata& entry) {
    return std::find(ignored.begin(), ignored.end(), entry.name) != ignored.end();
  });
  return entries;
}

// A shortcut for a single text: it uses a throwaway emitter, so prefixes start again at ns0, and
// bounds are always shown.
std::string CorvTypeEmitter::toString(const CorvType& type, bool prettyPrint, bool nameOnly,
                                      bool skipCorvTypeMetadata) {
  CorvTypeEmitterConfig config;
  config.prettyPrint = prettyPrint;
  config.nameOnly = nameOnly;
  config.skipCorvTypeMetadata = skipCorvTypeMetadata;
  config.printTypeBounds = true;
  return CorvTypeEmitter(config).toString(type);
}

// The shared base for texts in messages. It is constant, so toPresentableString copies it where
// one setting has to differ.
const CorvTypeEmitterConfig& CorvTypeEmitter::presentableConfig() {
  static const CorvTypeEmitterConfig config = CorvTypeEmitterConfigBuilder()
                                                  .withNameOnly(true)
                                                  .withSkipMetadataConstraints(true)
                                                  .withEmptyObjectWithText(true)
                                                  .withPrintFunctionConstrains(false)
                                                  .withSkipCorvTypeMetadata(true)
                                                  .build();
  return config;
}

// maxLength limits the text of the type alone; prefix and suffix are added afterwards and do not
// count. Functions and type parameters are returned in full, and functions may also keep their
// line breaks.
std::string CorvTypeEmitter::toPresentableString(const CorvType& type, std::string_view prefix,
                                                 std::string_view suffix, int maxLength) {
  std::string text;
  if (type.is<FunctionType>()) {
    CorvTypeEmitterConfig config = presentableConfig();
    config.printFunctionConstrains = true;
    text = CorvTypeEmitter(config).toString(type);
  } else if (const auto* intersection = type.as<IntersectionType>()) {
    // Each member gets an equal share of the width; shorten's floor keeps a share usable when
    // there are many members.
    const int members = static_cast<int>(intersection->of().size());
    // With maxLength 80 and four members each share is 20. The " & " between members is not part
    // of any share, so the whole can exceed maxLength. The check for zero avoids a division by
    // zero, and an empty intersection gives an empty text.
    const int share = members > 0 ? maxLength / members : maxLength;
    bool first = true;
    for (const auto* member : intersection->of()) {
      if (!first) text += " & ";
      first = false;
      // The member is first made presentable at the full width, then put on one line and cut to
      // its share. oneLine is needed here because a function member may come back with breaks.
      text += utils::StringHelper::shorten(oneLine(toPresentableString(*member, "", "", maxLength)), share);
    }
  } else if (type.is<TypeParameter>()) {
    text = CorvTypeEmitter(presentableConfig()).toString(type);
  } else {
    text = utils::StringHelper::shorten(oneLine(CorvTypeEmitter(presentableConfig()).toString(type)), maxLength);
  }
  return std::string(prefix) + text + std::string(suffix);
}

// Searches everything reachable from the type, through references too, for an object with two or
// more properties. {a: {b: String}} is simple; an array of {a: String, b: Number} is not.
bool CorvTypeEmitter::isSimpleType(const CorvType& type) {
  std::unordered_set<const CorvType*> seen;
  // An explicit list replaces recursion, so deeply nested types do not use up the thread's stack.
  std::vector<const CorvType*> pending{&type};
  while (!pending.empty()) {
    const CorvType* current = pending.back();
    pending.pop_back();
    // Types already visited are skipped, which ends the walk on types that reach themselves.
    if (!seen.insert(current).second) continue;
    if (const auto* object = current->as<ObjectType>(); object && object->properties().size() >= 2) return false;
    forEachChild(*current, [&](const CorvType& child) { pending.push_back(&child); });
    if (const auto* reference = current->as<ReferenceType>()) pending.push_back(reference->resolveType());
  }
  return true;
}

// An entry without a value still prints its name and the colon.
std::string CorvTypeMetadataEmitter::toString(const Metadata& entry) const {
  StringCodeWriter writer(2);
  writer.printQuoted(entry.name);
  writer.printSpace(":");
  if (entry.value) printMetadataValue(writer, *entry.value);
  return writer.codeContent();
}

// Calls itself for the parts of arrays, pairs and objects. Strings are escaped, while other
// literals keep the notation that shows their type.
void CorvTypeMetadataEmitter::printMetadataValue(StringCodeWriter& writer, const MetadataValue& value) const {
  switch (value.valueKind()) {
    case MetadataValueKind::Literal: {
      const auto& literal = static_cast<const LiteralMetadataValue&>(value);
      const CorvType* type = literal.corvType();
      // A literal without a type is treated as a string and therefore quoted.
      switch (type ? type->kind() : TypeKind::String) {
        case TypeKind::Boolean:
        case TypeKind::Number:
        case TypeKind::Null: writer.print(literal.value()); return;
        case TypeKind::Uri: writer.print(literal.value()); return;
        case TypeKind::DateTime:
        case TypeKind::LocalDate:
        case TypeKind::LocalDateTime:
        case TypeKind::LocalTime:
        case TypeKind::Time:
        case TypeKind::TimeZone:
        // The bars set temporal values apart from strings, just as the slashes below do for a
        // regex: the pattern a+ prints as /a+/.
        case TypeKind::Period: writer.print("|" + literal.value() + "|"); return;
        case TypeKind::Regex: writer.print("/" + literal.value() + "/"); return;
        default: writer.print(escaped(literal.value())); return;
      }
    }
    case MetadataValueKind::Array: {
      const auto& array = static_cast<const ArrayMetadataValue&>(value);
      writer.print("[");
      writer.printForeachWithSeparator(", ", array.elements(),
                                       [&](const MetadataValue* element) { printMetadataValue(writer, *element); });
      writer.print("]");
      return;
    }
    case MetadataValueKind::KeyValuePair: {
      const auto& pair = static_cast<const KeyValuePairMetadataValue&>(value);
      writer.printQuoted(pair.key());
      writer.print(": ");
      printMetadataValue(writer, *pair.value());
      return;
    }
    case MetadataValueKind::Object: {
      const auto& object = static_cast<const ObjectMetadataValue&>(value);
      const auto& properties = object.properties();
      writer.print("{");
      // The inline choice depends on the count alone: a single property stays on the line of the
      // braces even when its value is a large object, unlike in printObject.
      printBlock(writer, properties, properties.size() <= 1, prettyPrint_,
                 [&](const KeyValuePairMetadataValue& property) { printMetadataValue(writer, property); });
      writer.print("}");
      return;
    }
    case MetadataValueKind::VariableReference:
      // The variable's name is printed like a string literal; its value is not looked up.
      writer.print(escaped(static_cast<const VariableReferenceMetadataValue&>(value).name()));
      return;
    case MetadataValueKind::Unknown:
    case MetadataValueKind::CryptoSink:
    case MetadataValueKind::CryptoTaintError:
    // These kinds carry nothing that is printed here, so a fixed quoted word keeps the surrounding
    // text complete.
    case MetadataValueKind::CryptoTaintWarning: writer.print("\"unknown\""); return;
  }
}

}  // namespace corvane::ts
