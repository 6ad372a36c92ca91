/*
 * Turns a tree of binary records back into syntax tree nodes allocated in an arena.
 * deserializeAstNode switches on a record's kind code and picks a decoder; decoders for nodes
 * other than scopes run through commonStep, which limits the depth, decodes the internal
 * annotations, builds the node, then attaches its location and annotations. Children are decoded
 * either through deserializeAstNode, where the child's own kind decides, or by a direct call,
 * where the parent's layout decides. One context travels by reference through the recursion,
 * sharing identifiers and some annotations and gathering names met on the way. References into its
 * caches end at close(), so that comes last.
 */
#include "interpreted/binary/AstNodeDecoding.h"

// One decoder per kind code, each reading its record's children by position (after the leading
// annotation array) and calling the node's constructor with them in order. Typed constructor
// arguments (a header, a type node, a directive) refuse a decoded node of another class.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/Casting.h"
#include "core/Utf.h"
#include "core/util/ShortBytes.h"
#include "grammar/OpIdentifier.h"
#include "interpreted/binary/BinaryErrors.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/annotation/DataFormatExtensionAnnotation.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/DocumentNode.h"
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
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::interpreted {

using namespace parser;
using Record = SerializableAstNode;
using Ctx = SerializerContext;

// ---- context -------------------------------------------------------------------------------

LazyPositionResolverSerializerContext::LazyPositionResolverSerializerContext(core::Arena& arena,
                                                                             Ref<LazyPositionFactory> positionFactory,
                                                                             ResourceIdentifier resourceName)
    : arena_(&arena),
      positionFactory_(std::move(positionFactory)),
      resourceName_(std::move(resourceName)),
      wholeSource_(LazyCorvLocation::make(0, 0, positionFactory_, resourceName_)) {
  // Nodes only borrow this location (see commonStep), so the arena holds it too and it does not
  // depend on the life of this context alone. It was built from the members, not the parameters,
  // because those had already been moved from; that needs positionFactory_ and resourceName_ to be
  // declared before wholeSource_.
  arena.hold(*wholeSource_);
}

// Takes a view, so a std::string and a view of the same characters hash alike and a lookup by view
// needs no temporary string.
std::size_t LazyPositionResolverSerializerContext::TextHash::operator()(std::string_view text) const noexcept {
  return static_cast<std::size_t>(core::hashShortText(text));
}

// Gives one shared identifier per name and loader. The reference points into this context's maps
// and ends at close(), so a caller that keeps the identifier longer must copy it. A loader that is
// present but empty still counts as a loader and takes the second path.
const ResourceIdentifier& LazyPositionResolverSerializerContext::identifier(std::string_view name,
                                                                          std::optional<std::string_view> loader,
                                                                          Naming naming) {
  if (!loader) {
    // The last identifier found for the same use is tried first: a payload names the run's own
    // module over and over (every reference's location), between the names of the nodes.
    const ResourceIdentifier*& last = lastPlain_[static_cast<int>(naming)];
    // Each Naming value has its own slot, so names of nodes do not push out the name that payloads
    // repeat. With payload names m, m, m read between node names x and y, the payload slot answers
    // from the second m on without a map lookup.
    if (last && last->name() == name) return *last;
    auto it = plainIdentifiers_.find(name);
    if (it == plainIdentifiers_.end()) {
      ResourceIdentifier made(name, std::nullopt);
      const std::string_view key = made.name();
      it = plainIdentifiers_.emplace(key, std::move(made)).first;
    }
    // The slot points at the value inside the map. The map must therefore keep its elements in
    // place while it grows, and the slots must be cleared whenever the map is emptied, as close()
    // does.
    last = &it->second;
    return it->second;
  }
  // The key is built in a member string, so its capacity is reused from call to call. The zero
  // byte between loader and name keeps pairs apart that would otherwise join to the same text:
  // loader "ab" with name "c" and loader "a" with name "bc" would both read "abc".
  std::string& key = identifierKey_;
  key.clear();
  key += '\1';
  key += *loader;
  key += '\0';
  key += name;
  auto it = identifiers_.find(std::string_view(key));
  // The key is copied into the map here, because the buffer is overwritten by the next call that
  // has a loader.
  if (it == identifiers_.end()) it = identifiers_.emplace(key, ResourceIdentifier(name, std::string(*loader))).first;
  return it->second;
}

// Keeps one stored copy per distinct text and returns a reference to it. Equal texts therefore
// give the same address until close() empties the set.
const std::string& LazyPositionResolverSerializerContext::canonicalName(std::string_view text) {
  auto it = names_.find(text);
  if (it == names_.end()) it = names_.emplace(text).first;
  return *it;
}

// Calls create only the first time a key is seen; later nodes with the same key share that one
// annotation. Changing a shared annotation would thus change it for all nodes that carry it. The
// key has to cover the annotation's kind and payload, or two different annotations would be
// merged.
AstNodeAnnotation* LazyPositionResolverSerializerContext::canonicalAstAnnotation(
    const std::string& key, const std::function<AstNodeAnnotation*()>& create) {
  auto it = astNodeAnnotations_.find(key);
  if (it != astNodeAnnotations_.end()) return it->second;
  AstNodeAnnotation* made = create();
  astNodeAnnotations_.emplace(key, made);
  return made;
}

// Drops the lookup tables, not the results: the annotations were made in the arena, so only the
// pointers to them go. The names gathered in noted_ are left untouched and can still be read
// afterwards.
void LazyPositionResolverSerializerContext::close() {
  // These point into plainIdentifiers_, which the next line empties; left set, the next
  // identifier() call would read a destroyed entry.
  lastPlain_[0] = lastPlain_[1] = nullptr;
  plainIdentifiers_ = {};
  identifiers_ = {};
  names_ = {};
  astNodeAnnotations_ = {};
}

namespace {
// Appends a name unless it is already there, so the list stays free of duplicates and in the order
// of first sight. The search is linear, which suits short lists.
void noteOnce(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}
}  // namespace

// Notes only the part after the last "::", so qualified and plain uses of an annotation give one
// entry. For "core::Lazy" the separator is found at 4, six characters are dropped and "Lazy" is
// noted, the same as for a bare "Lazy".
void LazyPositionResolverSerializerContext::noteAnnotationName(std::string_view written) {
  if (const std::size_t separator = written.rfind("::"); separator != std::string_view::npos)
    written.remove_prefix(separator + 2);
  noteOnce(noted_.annotations, written);
}

void LazyPositionResolverSerializerContext::noteAlias(std::string_view alias) { noteOnce(noted_.aliases, alias); }

// Compares whole identifiers, not just names, so modules that differ in any part that identifier
// equality looks at are listed separately.
void LazyPositionResolverSerializerContext::noteModule(const parser::ResourceIdentifier& module) {
  std::vector<parser::ResourceIdentifier>& modules = noted_.modules;
  if (std::find(modules.begin(), modules.end(), module) == modules.end()) modules.push_back(module);
}

LazyPositionResolverSerializerContext::DepthGuard::DepthGuard(LazyPositionResolverSerializerContext& context)
    : context_(context) {
  // Counts this level before testing it, so a nesting of exactly kMaxDecodingDepth levels is
  // accepted and the next one throws. The limit turns a deeply nested input into an exception
  // before the recursion can use up the stack.
  if (++context_.depth_ > kMaxDecodingDepth) {
    // When a constructor throws, the destructor of that object does not run, so the increment has
    // to be undone by hand. Without this the count would stay one too high after the exception.
    --context_.depth_;
    throw DeserializationException("Binary module nests deeper than " + std::to_string(kMaxDecodingDepth) +
                                   " levels");
  }
}

// An unknown location maps to the shared unknown instance. Otherwise the result is a span cut from
// the context's whole-source location, which already carries the position factory and the resource
// name.
CorvLocationRef deserializeLocation(SerializableAstNodeLocation location, Ctx& context) {
  if (location.isUnknown()) return UnknownLocation::ref();
  return context.wholeSource().span(location.start, location.end);
}

namespace {

// ---- child access and value records ---------------------------------------------------------

using Children = std::span<const Record* const>;

// Single exit for malformed input found by the helpers below. Being marked noreturn, it lets
// callers go on without a dummy return value.
[[noreturn]] void fail(const std::string& text) { throw DeserializationException(text); }

// The failures of the checks below, kept out of their callers' way.
[[noreturn, gnu::noinline, gnu::cold]] void missingChild(std::size_t i, std::size_t count) {
  fail("Missing child " + std::to_string(i) + " of a record with " + std::to_string(count) + " children");
}

[[noreturn, gnu::noinline, gnu::cold]] void unexpected(const char* what, const Record& r) {
  fail(std::string("Expected ") + what + " record, found kind " + std::to_string(r.kind()));
}

// Bounds-checked access that the decoders use for their required children. A child that is present
// but marked absent passes this check; callers that allow it test isAbsent() themselves.
inline const Record& at(Children children, std::size_t i) {
  if (i >= children.size()) [[unlikely]] missingChild(i, children.size());
  return *children[i];
}

// Returns a view without copying. It owns nothing, so text that must outlive the record has to be
// copied, for instance through stringOf.
inline std::string_view textOf(const Record& r) {
  if (r.recordClass() != Record::Class::String) [[unlikely]] unexpected("a string", r);
  return r.stringValue();
}

std::string stringOf(const Record& r) { return std::string(textOf(r)); }

// Treats a record that is not a string, whatever its class, as "no value" instead of failing. It
// therefore suits optional strings only; a required one goes through textOf or stringOf, which
// throw.
std::optional<std::string> maybeStringOf(const Record& r) {
  if (r.recordClass() != Record::Class::String) return std::nullopt;
  return std::string(r.stringValue());
}

inline std::int32_t intOf(const Record& r) {
  if (r.recordClass() != Record::Class::Int) [[unlikely]] unexpected("an integer", r);
  return r.intValue();
}

inline bool booleanOf(const Record& r) {
  if (r.recordClass() != Record::Class::Boolean) [[unlikely]] unexpected("a boolean", r);
  return r.booleanValue();
}

// Checks the class before handing out the children, so a node or value record in the place of a
// list is refused and not silently walked as if it were one.
inline Children arrayOf(const Record& r) {
  if (r.recordClass() != Record::Class::Array) [[unlikely]] unexpected("an array", r);
  return r.children();
}

// Decodes the elements strictly in their stored order and keeps that order in the result. An empty
// array gives an empty vector, and the first element that fails ends the whole decode through its
// exception.
template <class T, class F>
std::vector<T> seqOf(const Record& r, F&& decode) {
  Children elements = arrayOf(r);
  std::vector<T> out;
  out.reserve(elements.size());
  for (const Record* element : elements) out.push_back(decode(*element));
  return out;
}

// ---- the common step -----------------------------------------------------------------------

// Location first, then the annotation array, then the kind's own step; the annotations follow
// any the kind attached itself.
template <class F>
auto commonStep(const Record& record, Ctx& context, F&& doDeserialize) {
  // Taken before anything is decoded and held until return, so the annotations and the children
  // both count as nested in this record. The function returns whatever pointer type the kind's
  // step returns, which lets decoders hand back concrete node types without a cast.
  Ctx::DepthGuard depth(context);
  const SerializableAstNodeLocation place = record.location();
  Children children = record.children();
  // Position 0 is reserved for the annotation array even when there are no annotations. Without
  // this check the access to child 0 and the subspan further down would go past the end.
  if (children.empty()) fail("A node record of kind " + std::to_string(record.kind()) + " has no annotation array");
  // Decoded before the node, in their order; a node carries a few at most, so they wait on the stack.
  Children annotationRecords = arrayOf(*children[0]);
  constexpr std::size_t kOnStack = 8;
  AstNodeAnnotation* onStack[kOnStack];
  std::vector<AstNodeAnnotation*> spilled;
  // Views whichever buffer is used, so the loop and the final annotate call need no distinction.
  // With 8 annotations the stack array is enough; with 9 the vector is sized first and then
  // viewed, and it must not be resized after that.
  std::span<AstNodeAnnotation*> annotations;
  if (annotationRecords.size() <= kOnStack) {
    annotations = std::span(onStack, annotationRecords.size());
  } else {
    spilled.resize(annotationRecords.size());
    annotations = spilled;
  }
  for (std::size_t i = 0; i < annotationRecords.size(); ++i)
    annotations[i] = deserializeAstNodeAnnotation(*annotationRecords[i], context);
  // The step sees the children without the annotation array, so its index 0 is the record's child
  // 1. For a record holding annotations, left, right and code annotations, at(ch, 0) is the left
  // operand and at(ch, 2) the code annotations.
  auto* node = doDeserialize(children.subspan(1), context);
  // A node keeps its span and borrows the run's location; one starting nowhere keeps a location.
  if (place.start >= 0) {
    // Stores just the two offsets and a borrowed reference, so no location object is made per
    // node. This is why the whole-source location has to outlive the nodes.
    node->_locationSpanBorrowed(context.wholeSource(), place.start, place.end);
  } else if (!place.isUnknown()) {
    node->_location(deserializeLocation(place, context));
  }
  // Runs after the node's constructor so that annotations from the record come behind those the
  // constructor added. The span covers a local buffer that ends with this call, so only the
  // pointers in it may be kept.
  node->annotate(std::span<AstNodeAnnotation* const>(annotations), context.arena());
  return node;
}

// Short names for the general decode. maybeNode turns an absent record into a null pointer, while
// node passes the record on as it is, so a child is optional only where maybeNode or one of its
// typed forms is used.
AstNode* node(const Record& r, Ctx& c) { return deserializeAstNode(r, c); }
AstNode* maybeNode(const Record& r, Ctx& c) { return r.isAbsent() ? nullptr : deserializeAstNode(r, c); }

// Decodes by the record's own kind and checks the class of the result afterwards. A wrong class is
// reported by the kind code found, and the node already built simply stays in the arena.
template <class T>
T* nodeAs(const Record& r, Ctx& c) {
  AstNode* decoded = deserializeAstNode(r, c);
  T* typed = core::dynCast<T>(decoded);
  if (!typed) fail("A record of kind " + std::to_string(r.kind()) + " decodes to a node of an unexpected class");
  return typed;
}

// Only absence gives null. A record that is present but decodes to another class still fails, so a
// null result reliably means that nothing was written there.
template <class T>
T* maybeNodeAs(const Record& r, Ctx& c) {
  return r.isAbsent() ? nullptr : nodeAs<T>(r, c);
}

template <class T>
std::vector<T*> nodesAs(const Record& r, Ctx& c) {
  return seqOf<T*>(r, [&](const Record& e) { return nodeAs<T>(e, c); });
}

AstNodes nodes(const Record& r, Ctx& c) {
  return seqOf<AstNode*>(r, [&](const Record& e) { return deserializeAstNode(e, c); });
}

core::Arena& arenaOf(Ctx& c) { return c.arena(); }

// ---- direct decoders (used by kind and by position) -----------------------------------------

AnnotationNode* annotationNode(const Record& r, Ctx& c);
// These decoders can be called for a child at a known position. The parent's layout then decides
// how the record is read and its kind code is not consulted; only the number and the classes of
// its children are checked.
HeaderNode* headerNode(const Record& r, Ctx& c);
FunctionDirectiveNode* functionDirective(const Record& r, Ctx& c);
TypeParametersListNode* typeParametersList(const Record& r, Ctx& c);
TypeParametersApplicationListNode* typeParametersApplicationList(const Record& r, Ctx& c);
SchemaNode* schemaNode(const Record& r, Ctx& c);
NameTypeNode* nameTypeNode(const Record& r, Ctx& c);
NameNode* nameNode(const Record& r, Ctx& c);
NamespaceNode* namespaceNode(const Record& r, Ctx& c);
UriNode* uriNode(const Record& r, Ctx& c);

// A name identifier's own children (after its annotation array): the name, then the loader.
const ResourceIdentifier& identifierOf(Children ch, Ctx& c, Ctx::Naming naming = Ctx::Naming::Node) {
  // A loader record that is not a string means "no loader" and leads to the plain name cache. The
  // name itself is required and must be a string. The returned reference belongs to the context.
  const Record& loader = at(ch, 1);
  const std::optional<std::string_view> loaderText =
      loader.recordClass() == Record::Class::String ? std::optional(loader.stringValue()) : std::nullopt;
  return c.identifier(textOf(at(ch, 0)), loaderText, naming);
}

// Goes through commonStep, so the node gets its own location and annotations even though its
// identifier may be shared with many other nodes.
NameIdentifier* nameIdentifier(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<NameIdentifier>(identifierOf(ch, cx)); });
}

// The identifier a name identifier record names, without a node, its location or its annotations
// (for payloads that keep only the identifier).
const ResourceIdentifier& identifierOfNameRecord(const Record& r, Ctx& c) {
  Children children = r.children();
  if (children.empty()) fail("A node record of kind " + std::to_string(r.kind()) + " has no annotation array");
  // Called only for its check: the first child must be an array as in a full node record, but its
  // contents are not decoded.
  arrayOf(*children[0]);
  // Uses the payload slot of the identifier cache, so these lookups leave the last name seen by
  // nodes in place.
  return identifierOf(children.subspan(1), c, Ctx::Naming::Payload);
}

NameIdentifier* maybeNameIdentifier(const Record& r, Ctx& c) { return r.isAbsent() ? nullptr : nameIdentifier(r, c); }

// These are annotations written as syntax, with a name and arguments, and they are handed to the
// node's constructor. They are separate from the internal annotations that commonStep reads from
// the record's first child. An empty array gives an empty list; an absent record is refused,
// because arrayOf accepts arrays only.
AnnotationNodes codeAnnotations(const Record& r, Ctx& c) {
  std::vector<AnnotationNode*> list = seqOf<AnnotationNode*>(r, [&](const Record& e) { return annotationNode(e, c); });
  return AnnotationNodes(list.begin(), list.end());
}

SchemaNode* maybeSchema(const Record& r, Ctx& c) { return r.isAbsent() ? nullptr : schemaNode(r, c); }

// Shared by the literal kinds that are stored as text: child 0 is the text, child 1 the code
// annotations. The text is handed over as a view of the record and is not interpreted here.
template <class T>
AstNode* literal(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    const std::string_view text = textOf(at(ch, 0));
    AnnotationNodes annotations = codeAnnotations(at(ch, 1), cx);
    return arenaOf(cx).make<T>(text, std::move(annotations));
  });
}

// ---- structures, operators, functions --------------------------------------------------------

template <class T>
AstNode* twoOperands(const Record& r, Ctx& c) {
  // The operands are decoded in separate statements because C++ leaves the order in which function
  // arguments are evaluated open. The order shows: it decides the order in which the context notes
  // names and which of two malformed children is reported. A single decoding call may stay in the
  // argument list, as it does here, and the decoders below follow the same pattern.
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* lhs = node(at(ch, 0), cx);
    AstNode* rhs = node(at(ch, 1), cx);
    return arenaOf(cx).make<T>(lhs, rhs, codeAnnotations(at(ch, 2), cx));
  });
}

template <class T>
AstNode* wrapper(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* selector = node(at(ch, 0), cx);
    return arenaOf(cx).make<T>(selector, codeAnnotations(at(ch, 1), cx));
  });
}

// The branch taken on success is stored first and the condition second, followed by the else
// branch. Swapping the first two would still decode without an error, since all three are plain
// nodes, but would give a wrong tree.
template <class T>
AstNode* ifLike(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* ifExpr = node(at(ch, 0), cx);
    AstNode* condition = node(at(ch, 1), cx);
    AstNode* elseExpr = node(at(ch, 2), cx);
    return arenaOf(cx).make<T>(ifExpr, condition, elseExpr, codeAnnotations(at(ch, 3), cx));
  });
}

// Key and value are required, the third child may be absent and then becomes null. There are no
// code annotations in this layout.
template <class T>
AstNode* pair(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* key = node(at(ch, 0), cx);
    AstNode* value = node(at(ch, 1), cx);
    return arenaOf(cx).make<T>(key, value, maybeNode(at(ch, 2), cx));
  });
}

// The default value and the type are both optional and independent of each other. The type is
// decoded by its kind and must turn out to be a type node.
FunctionParameter* functionParameter(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    AstNode* defaultValue = maybeNode(at(ch, 1), cx);
    auto* type = maybeNodeAs<CorvTypeNode>(at(ch, 2), cx);
    return arenaOf(cx).make<FunctionParameter>(name, defaultValue, type, codeAnnotations(at(ch, 3), cx));
  });
}

// The elements are decoded directly as parameters, so the list holds parameter nodes without a
// class check on each one.
FunctionParameters* functionParameters(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<FunctionParameters>(
        seqOf<FunctionParameter*>(at(ch, 0), [&](const Record& e) { return functionParameter(e, cx); }));
  });
}

FunctionCallParametersNode* functionCallParameters(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<FunctionCallParametersNode>(nodes(at(ch, 0), cx)); });
}

UsingVariableAssignment* usingAssignment(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    return arenaOf(cx).make<UsingVariableAssignment>(name, node(at(ch, 1), cx));
  });
}

UsingVariableAssignments* usingAssignments(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<UsingVariableAssignments>(
        seqOf<UsingVariableAssignment*>(at(ch, 0), [&](const Record& e) { return usingAssignment(e, cx); }));
  });
}

// Child 0 is the operator record and the operands follow it. The code annotations come after the
// last operand, so they sit at 3 for a binary operator and at 2 for a unary one. The lambda names
// its return type because its two branches return different node classes.
AstNode* opNode(const Record& r, Ctx& c, bool binary) {
  return commonStep(r, c, [binary](Children ch, Ctx& cx) -> AstNode* {
    DecodedOpId op = deserializeOpId(at(ch, 0));
    if (binary) {
      const grammar::BinaryOpIdentifier* id = op.binary;
      // deserializeOpId sets exactly one of the two pointers, so when the binary one is null the
      // unary one can be read for the message. For example, a kind 36 record whose operator record
      // has kind 3004 ends here with the name of the minus operator.
      if (!id) fail("A binary operator record holds the unary operator " + std::string(op.unary->name()));
      AstNode* lhs = node(at(ch, 1), cx);
      AstNode* rhs = node(at(ch, 2), cx);
      return arenaOf(cx).make<BinaryOpNode>(*id, lhs, rhs, codeAnnotations(at(ch, 3), cx));
    }
    const grammar::UnaryOpIdentifier* id = op.unary;
    // Mirror of the check above: a kind 35 record with operator kind 4001 has only the binary
    // pointer set, and that one supplies the name.
    if (!id) fail("A unary operator record holds the binary operator " + std::string(op.binary->name()));
    AstNode* rhs = node(at(ch, 1), cx);
    return arenaOf(cx).make<UnaryOpNode>(*id, rhs, codeAnnotations(at(ch, 2), cx));
  });
}

// ---- headers, directives, annotations ---------------------------------------------------------

ScopeNode* scopeNode(const Record& r, Ctx& c) {
  // Scope records skip commonStep: the kind code alone decides, and the record's location and
  // children are not read. A scope node therefore carries no position from the record.
  switch (r.kind()) {
    case 6018: return c.arena().make<PublicScopeNode>();
    case 6019: return c.arena().make<PrivateScopeNode>();
    case 6020: return c.arena().make<InternalScopeNode>();
    default: throw UnknownScopeKindException(r.kind());
  }
}

// The scope at `position`; a public one when the children end before it.
ScopeNode* scopeAt(Children ch, std::size_t position, Ctx& c) {
  // A default by position works only for the last child of a layout, since a gap in the middle
  // would shift the others. The callers pass 3 or 4, the index just after their last required
  // child.
  if (position >= ch.size()) return c.arena().make<PublicScopeNode>();
  return scopeNode(*ch[position], c);
}

AnnotationArgumentNode* annotationArgument(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    return arenaOf(cx).make<AnnotationArgumentNode>(name, node(at(ch, 1), cx));
  });
}

AnnotationArgumentsNode* annotationArguments(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<AnnotationArgumentsNode>(
        seqOf<AnnotationArgumentNode*>(at(ch, 0), [&](const Record& e) { return annotationArgument(e, cx); }));
  });
}

AnnotationNode* annotationNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    // Noted as soon as the name is known, hence ahead of the names of annotations that occur
    // inside the arguments.
    cx.noteAnnotationName(name->name());
    // Absent arguments give a null argument list, which stays distinct from a list that is present
    // but empty.
    const Record& args = at(ch, 1);
    return arenaOf(cx).make<AnnotationNode>(name, args.isAbsent() ? nullptr : annotationArguments(args, cx));
  });
}

// The type is required here, unlike that of a function parameter; only the default value at child
// 2 may be absent.
AnnotationParameterNode* annotationParameter(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    auto* type = nodeAs<CorvTypeNode>(at(ch, 1), cx);
    return arenaOf(cx).make<AnnotationParameterNode>(name, type, maybeNode(at(ch, 2), cx));
  });
}

AnnotationParametersNode* annotationParameters(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<AnnotationParametersNode>(
        seqOf<AnnotationParameterNode*>(at(ch, 0), [&](const Record& e) { return annotationParameter(e, cx); }));
  });
}

// Directives are decoded by their own kind, since a header mixes several sorts, and a node that is
// not a directive makes the whole header fail.
HeaderNode* headerNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<HeaderNode>(nodesAs<DirectiveNode>(at(ch, 0), cx)); });
}

// The scope is the optional trailing child: three children after the annotation array give a
// public function, a fourth one names the scope.
FunctionDirectiveNode* functionDirective(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    AstNode* literal = node(at(ch, 1), cx);
    AnnotationNodes annotations = codeAnnotations(at(ch, 2), cx);
    return arenaOf(cx).make<FunctionDirectiveNode>(name, literal, std::move(annotations), scopeAt(ch, 3, cx));
  });
}

// For nodes that consist of one string and nothing else. The text is copied into a std::string,
// and a record of another class in its place is refused.
template <class T>
T* textNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<T>(stringOf(at(ch, 0))); });
}

DirectiveOption* directiveOption(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    auto* name = textNode<DirectiveOptionName>(at(ch, 0), cx);
    return arenaOf(cx).make<DirectiveOption>(name, node(at(ch, 1), cx));
  });
}

// Keeps "no options written" apart from "an empty list": the first gives nullopt, the second a set
// but empty value.
std::optional<DirectiveOptions> maybeOptions(const Record& r, Ctx& c) {
  if (r.isAbsent()) return std::nullopt;
  return seqOf<DirectiveOption*>(r, [&](const Record& e) { return directiveOption(e, c); });
}

// The alias is optional. Only names introduced by an alias are noted, so an element imported under
// its own name leaves no trace in the alias list.
ImportedElement* importedElement(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    NameIdentifier* alias = maybeNameIdentifier(at(ch, 1), cx);
    if (alias) cx.noteAlias(alias->name());
    return arenaOf(cx).make<ImportedElement>(name, alias);
  });
}

ImportedElements* importedElements(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<ImportedElements>(
        seqOf<ImportedElement*>(at(ch, 0), [&](const Record& e) { return importedElement(e, cx); }));
  });
}

// ---- types and schemas ---------------------------------------------------------------------

SchemaPropertyNode* schemaProperty(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* name = node(at(ch, 0), cx);
    AstNode* value = node(at(ch, 1), cx);
    return arenaOf(cx).make<SchemaPropertyNode>(name, value, maybeNode(at(ch, 2), cx));
  });
}

SchemaNode* schemaNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<SchemaNode>(
        seqOf<SchemaPropertyNode*>(at(ch, 0), [&](const Record& e) { return schemaProperty(e, cx); }));
  });
}

// The bound at child 1 is optional; null stands for a parameter without one.
TypeParameterNode* typeParameter(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    return arenaOf(cx).make<TypeParameterNode>(name, maybeNodeAs<CorvTypeNode>(at(ch, 1), cx));
  });
}

TypeParametersListNode* typeParametersList(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<TypeParametersListNode>(
        seqOf<TypeParameterNode*>(at(ch, 0), [&](const Record& e) { return typeParameter(e, cx); }));
  });
}

TypeParametersApplicationListNode* typeParametersApplicationList(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<TypeParametersApplicationListNode>(nodesAs<CorvTypeNode>(at(ch, 0), cx));
  });
}

// A parameter in a function type need not have a name, but it must have a type. The boolean at
// child 2 has no default, so a record that ends before it is refused.
FunctionParameterTypeNode* functionParameterType(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = maybeNameIdentifier(at(ch, 0), cx);
    auto* type = nodeAs<CorvTypeNode>(at(ch, 1), cx);
    return arenaOf(cx).make<FunctionParameterTypeNode>(name, type, booleanOf(at(ch, 2)));
  });
}

// A missing name is allowed here: a child that is not a string gives nullopt. The namespace is
// likewise optional and becomes null.
NameTypeNode* nameTypeNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    std::optional<std::string> name = maybeStringOf(at(ch, 0));
    const Record& ns = at(ch, 1);
    NamespaceNode* prefix = ns.isAbsent() ? nullptr : namespaceNode(ns, cx);
    SchemaNode* typeSchema = maybeSchema(at(ch, 2), cx);
    return arenaOf(cx).make<NameTypeNode>(std::move(name), prefix, typeSchema, codeAnnotations(at(ch, 3), cx));
  });
}

// Used for both intersection and union types, whose records have the same layout: member types,
// two optional schemas, code annotations. Members are decoded by kind and must be types, so these
// types can nest.
template <class T>
AstNode* memberTypes(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    CorvTypeNodes of = nodesAs<CorvTypeNode>(at(ch, 0), cx);
    SchemaNode* schema = maybeSchema(at(ch, 1), cx);
    SchemaNode* typeSchema = maybeSchema(at(ch, 2), cx);
    return arenaOf(cx).make<T>(std::move(of), schema, typeSchema, codeAnnotations(at(ch, 3), cx));
  });
}

NamespaceNode* namespaceNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<NamespaceNode>(nameIdentifier(at(ch, 0), cx)); });
}

NameNode* nameNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* keyName = node(at(ch, 0), cx);
    // The namespace is decoded through its kind and then checked, so a record that does not yield
    // a namespace node fails. nameTypeNode instead reads its prefix directly as a namespace
    // without looking at the kind.
    NamespaceNode* ns = maybeNodeAs<NamespaceNode>(at(ch, 1), cx);
    return arenaOf(cx).make<NameNode>(keyName, ns, codeAnnotations(at(ch, 2), cx));
  });
}

UriNode* uriNode(const Record& r, Ctx& c) {
  // literal returns the general node type for the sake of the dispatch switch. The object was
  // built as a UriNode by that very call, so the downcast needs no run-time check.
  return static_cast<UriNode*>(literal<UriNode>(r, c));
}

// ---- patterns and updates ------------------------------------------------------------------

template <class T>
AstNode* testingCase(const Record& r, Ctx& c) {
  // Layout shared by the cases that test something: pattern, bound name, then the result
  // expression. The name is required, so it is an identifier record even where the source gave
  // none.
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* pattern = node(at(ch, 0), cx);
    NameIdentifier* name = nameIdentifier(at(ch, 1), cx);
    return arenaOf(cx).make<T>(pattern, name, node(at(ch, 2), cx));
  });
}

// A case for an empty value has neither a pattern nor a name to bind, only the expression to
// evaluate.
template <class T>
AstNode* emptyCase(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<T>(node(at(ch, 0), cx)); });
}

// Cases are decoded by their kind because several case classes can stand in one list; a node that
// is not a case is refused.
PatternExpressionsNode* patternExpressions(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<PatternExpressionsNode>(nodesAs<PatternExpressionNode>(at(ch, 0), cx));
  });
}

// One step of an update path. The next step hangs off child 1, so a path is a chain of nested
// records that ends where that child is absent, and each step uses one level of the depth limit.
template <class T>
AstNode* updateStep(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    AstNode* selector = node(at(ch, 0), cx);
    return arenaOf(cx).make<T>(selector, maybeNode(at(ch, 1), cx));
  });
}

// Both names, the selector and the final value are required; only the condition at child 4 may be
// absent. The value is decoded last, in line with its place at child 5.
UpdateExpressionNode* updateExpression(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    NameIdentifier* index = nameIdentifier(at(ch, 1), cx);
    AstNode* selector = node(at(ch, 2), cx);
    bool forceCreate = booleanOf(at(ch, 3));
    AstNode* condition = maybeNode(at(ch, 4), cx);
    return arenaOf(cx).make<UpdateExpressionNode>(name, index, selector, forceCreate, condition, node(at(ch, 5), cx));
  });
}

UpdateExpressionsNode* updateExpressions(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    return arenaOf(cx).make<UpdateExpressionsNode>(
        seqOf<UpdateExpressionNode*>(at(ch, 0), [&](const Record& e) { return updateExpression(e, cx); }));
  });
}

// ---- payloads ------------------------------------------------------------------------------

CorvLocationRef noSourceLocation(const Record& r, Ctx& c) {
  // A payload record has no leading annotation array, so positions count from its first child.
  // Children 0 to 2 describe the start, 3 to 5 the end, and 6 is a name record for the resource.
  Children ch = r.children();
  const std::int32_t startIndex = intOf(at(ch, 0));
  const std::int32_t endIndex = intOf(at(ch, 3));
  const ResourceIdentifier& resource = identifierOfNameRecord(at(ch, 6), c);
  // Locations of this shape share one instance and need no allocation. Both indexes must be 0 and
  // the resource anonymous; the other four integers are not read on this path, so their classes go
  // unchecked. With a start of 0 and an end of 5 a new location is made below.
  if (startIndex == 0 && endIndex == 0 && resource == ResourceIdentifier::anonymous())
    return AnonymousNoSourceLocation::ref();
  core::ObjectBlocks& blocks = c.objectBlocks();
  return NoSourceLocation::make(blocks, NoSourcePosition::make(blocks, startIndex, intOf(at(ch, 1)), intOf(at(ch, 2))),
                                NoSourcePosition::make(blocks, endIndex, intOf(at(ch, 4)), intOf(at(ch, 5))), resource);
}

// Reads module, name and location from a payload, where module and location may be absent. An
// absent module leaves the optional empty, and an absent location gives an empty reference.
ReferenceValue referenceValue(const Record& r, Ctx& c) {
  Children ch = r.children();
  std::optional<ResourceIdentifier> module;
  if (!at(ch, 0).isAbsent()) {
    // Copied out of the cache into the value, so the value does not depend on the context's maps
    // after close().
    module = identifierOfNameRecord(at(ch, 0), c);
    c.noteModule(*module);
  }
  std::string name(textOf(at(ch, 1)));
  CorvLocationRef location = at(ch, 2).isAbsent() ? CorvLocationRef() : noSourceLocation(at(ch, 2), c);
  return ReferenceValue{std::move(module), std::move(name), std::move(location)};
}

// Unlike the other switches on a kind code, this one has no failing default: a kind other than the
// three listed is read as a string setting that has a name only, with no default value and no
// listed values.
DataFormatSetting dataFormatSetting(const Record& r) {
  Children ch = r.children();
  switch (r.kind()) {
    case 5035: {
      std::string name = stringOf(at(ch, 0));
      std::optional<std::string> defaultValue = maybeStringOf(at(ch, 1));
      std::vector<std::string> possible = seqOf<std::string>(at(ch, 2), [](const Record& e) { return stringOf(e); });
      return StringSetting{std::move(name), std::move(defaultValue), std::move(possible)};
    }
    case 5036: return BooleanSetting{stringOf(at(ch, 0)), booleanOf(at(ch, 1))};
    case 5037: return IntSetting{stringOf(at(ch, 0)), intOf(at(ch, 1))};
    default: return StringSetting{stringOf(at(ch, 0)), std::nullopt, {}};
  }
}

// Builds the annotation in the arena and widens the pointer to the base type, so the cases below
// can return it directly.
template <class T, class... Args>
AstNodeAnnotation* make(Ctx& c, Args&&... args) {
  return c.arena().make<T>(std::forward<Args>(args)...);
}

}  // namespace

// Maps an operator code to a constant of the grammar, returned as a pair of binary and unary
// pointer with exactly one of them set. Codes 3001 to 3006 are unary and 4001 to 4026 binary: 3004
// gives null and the minus operator, 4001 gives the addition operator and null.
DecodedOpId deserializeOpId(const Record& record) {
  using namespace grammar;
  switch (record.kind()) {
    case 3001: return {nullptr, &AllAttributesSelectorOpId};
    case 3002: return {nullptr, &AllSchemaSelectorOpId};
    case 3003: return {nullptr, &DescendantsSelectorOpId};
    case 3004: return {nullptr, &MinusOpId};
    case 3005: return {nullptr, &NamespaceSelectorOpId};
    case 3006: return {nullptr, &NotOpId};
    case 4001: return {&AdditionOpId, nullptr};
    case 4002: return {&AsOpId, nullptr};
    case 4003: return {&AttributeValueSelectorOpId, nullptr};
    case 4004: return {&DivisionOpId, nullptr};
    case 4005: return {&DynamicSelectorOpId, nullptr};
    case 4006: return {&EqOpId, nullptr};
    case 4007: return {&FilterSelectorOpId, nullptr};
    case 4008: return {&GreaterOrEqualThanOpId, nullptr};
    case 4009: return {&GreaterThanOpId, nullptr};
    case 4010: return {&IsOpId, nullptr};
    case 4011: return {&LeftShiftOpId, nullptr};
    case 4012: return {&LessOrEqualThanOpId, nullptr};
    case 4013: return {&LessThanOpId, nullptr};
    case 4014: return {&MetadataAdditionOpId, nullptr};
    case 4015: return {&MetadataInjectorOpId, nullptr};
    case 4016: return {&MultiAttributeValueSelectorOpId, nullptr};
    case 4017: return {&MultiplicationOpId, nullptr};
    case 4018: return {&MultiValueSelectorOpId, nullptr};
    case 4019: return {&NotEqOpId, nullptr};
    case 4020: return {&ObjectKeyValueSelectorOpId, nullptr};
    case 4021: return {&RangeSelectorOpId, nullptr};
    case 4022: return {&RightShiftOpId, nullptr};
    case 4023: return {&SchemaValueSelectorOpId, nullptr};
    case 4024: return {&SimilarOpId, nullptr};
    case 4025: return {&SubtractionOpId, nullptr};
    case 4026: return {&ValueSelectorOpId, nullptr};
    default: throw UnknownOperatorKindException(record.kind());
  }
}

// Annotation records have no annotation array of their own, so payload children start at index 0.
// The kinds without a payload read no children at all. Annotations are made afresh for each
// record, except for the three kinds that go through canonicalAstAnnotation.
AstNodeAnnotation* deserializeAstNodeAnnotation(const Record& r, Ctx& c) {
  Children ch = r.children();
  switch (r.kind()) {
    case 5001: return make<DescendantsIncludeThisAnnotation>(c);
    case 5002: return make<InjectedNodeAnnotation>(c);
    case 5003: return make<TailRecFunctionAnnotation>(c);
    case 5004: return make<MaterializeVariableAnnotation>(c, booleanOf(at(ch, 0)));
    case 5005: {
      // The three version numbers sit one level deeper, in a record of their own at child 0.
      Children v = at(ch, 0).children();
      versioncheck::SVersion version(intOf(at(v, 0)), intOf(at(v, 1)), intOf(at(v, 2)));
      // The component can be missing in two ways, by a record that ends after the version or by a
      // second child that is not a string. Both give nullopt, which is why the size is tested and
      // at() is not used.
      std::optional<std::string> component = ch.size() >= 2 ? maybeStringOf(*ch[1]) : std::nullopt;
      return make<SinceAstNodeAnnotation>(c, version, std::move(component));
    }
    case 5006: return make<StreamingCapableVariableAnnotation>(c, booleanOf(at(ch, 0)));
    case 5007: return make<ConstantArgumentAnnotation>(c);
    case 5008: return make<DoBlockNodeNonShadowedVariablesAnnotation>(c);
    case 5009: return make<LazyVarDirectiveAnnotation>(c);
    case 5010: return make<LiteralNodeAnnotation>(c);
    case 5011: return make<NativeFunctionAnnotation>(c);
    case 5012: return make<OverloadedFunctionNotCacheableAnnotation>(c);
    case 5013: return make<ParameterReferenceFunctionCallArgumentAnnotation>(c);
    case 5014: return make<RequiresMaterializationAnnotation>(c);
    case 5015: return make<StaticRecFunctionCallAnnotation>(c);
    case 5016: return make<TypeParameterNodeAnnotation>(c);
    case 5017: return make<ExternalBindingAnnotation>(c, stringOf(at(ch, 0)));
    case 5018: return make<FunctionCallNameAnnotation>(c, stringOf(at(ch, 0)));
    case 5019: {
      Children v = at(ch, 0).children();
      NameIdentifier* name = nameIdentifier(at(v, 0), c);
      // This annotation needs a location, whereas the next kind accepts a record without one and
      // keeps an empty reference.
      if (at(v, 1).isAbsent()) fail("An invalid reference without location");
      return make<InterceptorInvalidReferenceAnnotation>(
          c, InvalidReferenceValue{name->identifier(), noSourceLocation(at(v, 1), c)});
    }
    case 5020: {
      Children v = at(ch, 0).children();
      NameIdentifier* name = nameIdentifier(at(v, 0), c);
      CorvLocationRef location = at(v, 1).isAbsent() ? CorvLocationRef() : noSourceLocation(at(v, 1), c);
      return make<InterceptorOnNativeFunctionAnnotation>(
          c, InterceptorNativeFunctionValue{name->identifier(), std::move(location)});
    }
    case 5021: return make<InterceptorOnReferenceAnnotation>(c, referenceValue(at(ch, 0), c));
    case 5022: return make<ReferenceAnnotation>(c, referenceValue(at(ch, 0), c));
    case 5023:
      return make<StaticFunctionCallAnnotation>(c, seqOf<std::int32_t>(at(ch, 0), [](const Record& e) { return intOf(e); }));
    case 5024:
      return make<UntrustedCodeAstNodeAnnotation>(c, seqOf<std::string>(at(ch, 0), [](const Record& e) { return stringOf(e); }));
    case 5025: return make<TailRecFunctionCallAnnotation>(c);
    case 5026: {
      const std::string_view text = textOf(at(ch, 0));
      // Has to come before the first character is read, since front() on an empty view is
      // undefined.
      if (text.empty()) fail("A quoted-string annotation without a quote character");
      // Quotes are ASCII but for a stray text: only that one is decoded.
      const char16_t quote = static_cast<unsigned char>(text.front()) < 0x80 ? static_cast<char16_t>(text.front())
                                                                             : core::toUtf16(text).front();
      // The character is part of the key, so one annotation exists per quote character. A double
      // quote gives "5026-" plus that one byte. For a text that starts with é, the first byte is
      // 0xC3, so the text is decoded to UTF-16, the unit 0x00E9 is taken, and its two UTF-8 bytes
      // go into the key.
      std::string key = "5026-";
      if (quote < 0x80) {
        key += static_cast<char>(quote);
      } else {
        key += core::toUtf8(std::u16string_view(&quote, 1));
      }
      // The lambda captures locals by reference. That holds because it is called, if at all,
      // before canonicalAstAnnotation returns.
      return c.canonicalAstAnnotation(key, [&] { return make<QuotedStringAnnotation>(c, quote); });
    }
    case 5027: return make<MaterializeTypeAnnotation>(c, booleanOf(at(ch, 0)));
    case 5033: {
      Children v = at(ch, 0).children();
      auto settings = [&](const Record& list) {
        return seqOf<DataFormatSetting>(list, [](const Record& e) { return dataFormatSetting(e); });
      };
      // The reader settings are stored first and the writer settings second. Both lists must be
      // present, though they may be empty.
      std::vector<DataFormatSetting> reader = settings(at(v, 0));
      std::vector<DataFormatSetting> writer = settings(at(v, 1));
      return make<DataFormatExtensionAnnotation>(c, DataFormatSettings{std::move(reader), std::move(writer)});
    }
    case 5038: {
      // Binding the returned string to a const reference keeps it alive to the end of this block,
      // long enough for the lambda below to read it.
      const std::string& key = stringOf(at(ch, 0));
      return c.canonicalAstAnnotation("5038-" + key, [&] { return make<MetadataKeyAstNodeAnnotation>(c, key); });
    }
    // There is no payload to tell instances apart, so the bare kind code is the key and one
    // instance serves the whole run.
    case 5039: return c.canonicalAstAnnotation("5039", [&] { return make<MetadataAnnotationSchemaAnnotation>(c); });
    case 5040: return make<CryptographicSinkAnnotation>(c);
    case 5045: {
      const std::int32_t code = intOf(at(ch, 0));
      // Code 1 is private and 2 is internal; other values, 0 and 3 alike, read as public.
      const Visibility& visibility = code == 1 ? Visibility::Private() : code == 2 ? Visibility::Internal() : Visibility::Public();
      std::optional<std::string> component = maybeStringOf(at(ch, 1));
      std::vector<std::string> visibleTo = seqOf<std::string>(at(ch, 2), [](const Record& e) { return stringOf(e); });
      return make<AccessAstNodeAnnotation>(c, visibility, std::move(component), std::move(visibleTo));
    }
    default:
      throw AstNodeAnnotationDeSerializationException("Can't deserialize annotation of kind: " + std::to_string(r.kind()));
  }
}

// The name is read directly as an identifier, while the directives are decoded by kind and must be
// directives, as in a header.
ModuleNode* deserializeModuleNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
    return arenaOf(cx).make<ModuleNode>(name, nodesAs<DirectiveNode>(at(ch, 1), cx));
  });
}

// The header is read by position and is required, even when it holds no directives. It is decoded
// before the body, so names noted in it come first.
DocumentNode* deserializeDocumentNode(const Record& r, Ctx& c) {
  return commonStep(r, c, [](Children ch, Ctx& cx) {
    HeaderNode* header = headerNode(at(ch, 0), cx);
    return arenaOf(cx).make<DocumentNode>(header, node(at(ch, 1), cx));
  });
}

// The centre of the recursion: decoders call back into it for children whose class is open. A code
// without a case, such as 22, ends in the exception at the bottom. A new node kind needs a case
// here, with its children in the order in which the record stores them.
AstNode* deserializeAstNode(const Record& r, Ctx& c) {
  switch (r.kind()) {
    case 14: return literal<BooleanNode>(r, c);
    case 15: return literal<DateTimeNode>(r, c);
    case 16: return literal<LocalDateNode>(r, c);
    case 17: return literal<LocalDateTimeNode>(r, c);
    case 18: return literal<LocalTimeNode>(r, c);
    // Has no text child, so its code annotations sit at 0 and not at 1 as for the literals.
    case 19: return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<NullNode>(codeAnnotations(at(ch, 0), cx)); });
    case 20: return literal<NumberNode>(r, c);
    case 21: return literal<PeriodNode>(r, c);
    case 23: return literal<RegexNode>(r, c);
    case 24: return literal<StringNode>(r, c);
    case 25: return literal<TimeNode>(r, c);
    case 26: return literal<TimeZoneNode>(r, c);
    case 27: return literal<UriNode>(r, c);
    case 28:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNodes elements = nodes(at(ch, 0), cx);
        return arenaOf(cx).make<ArrayNode>(std::move(elements), codeAnnotations(at(ch, 1), cx));
      });
    case 29:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNodes elements = nodes(at(ch, 0), cx);
        return arenaOf(cx).make<ObjectNode>(std::move(elements), codeAnnotations(at(ch, 1), cx));
      });
    case 30: return pair<KeyValuePairNode>(r, c);
    // Namespace and attributes may both be absent. The namespace stays a plain node here, so its
    // class is not checked, in contrast to nameNode.
    case 31:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* keyName = node(at(ch, 0), cx);
        AstNode* ns = maybeNode(at(ch, 1), cx);
        AstNode* attr = maybeNode(at(ch, 2), cx);
        return arenaOf(cx).make<KeyNode>(keyName, ns, attr, codeAnnotations(at(ch, 3), cx));
      });
    case 32: return nameNode(r, c);
    case 33: return annotationParameters(r, c);
    case 34: return annotationParameter(r, c);
    // The flag states what the node kind promises; opNode compares it with the operator actually
    // stored.
    case 35: return opNode(r, c, false);
    case 36: return opNode(r, c, true);
    case 37: return twoOperands<AndNode>(r, c);
    case 38: return twoOperands<OrNode>(r, c);
    case 39: return deserializeModuleNode(r, c);
    case 40:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* keyName = node(at(ch, 0), cx);
        return arenaOf(cx).make<DynamicKeyNode>(keyName, maybeNode(at(ch, 1), cx));
      });
    // Parameters and body are required, the return type and the type parameters are not. Code
    // annotations are not part of this layout.
    case 41:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        FunctionParameters* params = functionParameters(at(ch, 0), cx);
        AstNode* body = node(at(ch, 1), cx);
        auto* returnType = maybeNodeAs<CorvTypeNode>(at(ch, 2), cx);
        const Record& typeParams = at(ch, 3);
        return arenaOf(cx).make<FunctionNode>(params, body, returnType,
                                              typeParams.isAbsent() ? nullptr : typeParametersList(typeParams, cx));
      });
    case 42: return functionParameters(r, c);
    case 43: return functionParameter(r, c);
    case 44: return typeParametersList(r, c);
    case 45: return schemaNode(r, c);
    case 46: return schemaProperty(r, c);
    case 47:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
        return arenaOf(cx).make<VariableReferenceNode>(name, codeAnnotations(at(ch, 1), cx));
      });
    case 48: return nameIdentifier(r, c);
    // The called function is an arbitrary node, not just a name. Type arguments may be absent,
    // which gives null, while the argument list must be there even for a call without arguments.
    case 49:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* function = node(at(ch, 0), cx);
        FunctionCallParametersNode* args = functionCallParameters(at(ch, 1), cx);
        const Record& typeArgs = at(ch, 2);
        TypeParametersApplicationListNode* types = typeArgs.isAbsent() ? nullptr : typeParametersApplicationList(typeArgs, cx);
        return arenaOf(cx).make<FunctionCallNode>(function, args, types, codeAnnotations(at(ch, 3), cx));
      });
    case 50: return functionCallParameters(r, c);
    case 51: return typeParametersApplicationList(r, c);
    case 52: return textNode<ContentType>(r, c);
    case 53: return textNode<DataFormatId>(r, c);
    case 54: return namespaceNode(r, c);
    case 55:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* head = node(at(ch, 0), cx);
        AstNode* tail = node(at(ch, 1), cx);
        return arenaOf(cx).make<HeadTailArrayNode>(head, tail, codeAnnotations(at(ch, 2), cx));
      });
    case 56:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* key = node(at(ch, 0), cx);
        AstNode* value = node(at(ch, 1), cx);
        AstNode* tail = node(at(ch, 2), cx);
        return arenaOf(cx).make<HeadTailObjectNode>(key, value, tail, codeAnnotations(at(ch, 3), cx));
      });
    case 57:
      return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<StringInterpolationNode>(nodes(at(ch, 0), cx)); });
    case 58: return annotationNode(r, c);
    case 59: return annotationArguments(r, c);
    case 60: return annotationArgument(r, c);
    case 61: return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<AttributesNode>(nodes(at(ch, 0), cx)); });
    case 62: return pair<NameValuePairNode>(r, c);
    case 63:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* lhs = node(at(ch, 0), cx);
        PatternExpressionsNode* cases = patternExpressions(at(ch, 1), cx);
        return arenaOf(cx).make<PatternMatcherNode>(lhs, cases, codeAnnotations(at(ch, 2), cx));
      });
    case 64: return patternExpressions(r, c);
    // The names to bind come first and the expression last; both names are required.
    case 65:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* head = nameIdentifier(at(ch, 0), cx);
        NameIdentifier* tail = nameIdentifier(at(ch, 1), cx);
        return arenaOf(cx).make<DeconstructArrayPatternNode>(head, tail, node(at(ch, 2), cx));
      });
    case 66:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* key = nameIdentifier(at(ch, 0), cx);
        NameIdentifier* value = nameIdentifier(at(ch, 1), cx);
        NameIdentifier* tail = nameIdentifier(at(ch, 2), cx);
        return arenaOf(cx).make<DeconstructObjectPatternNode>(key, value, tail, node(at(ch, 3), cx));
      });
    // Here the result expression comes first and the name after it, the reverse of the other cases
    // that bind a name. Following their order would read the expression as an identifier.
    case 67:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* onMatch = node(at(ch, 0), cx);
        return arenaOf(cx).make<DefaultPatternNode>(onMatch, nameIdentifier(at(ch, 1), cx));
      });
    case 68: return emptyCase<EmptyArrayPatternNode>(r, c);
    case 69: return emptyCase<EmptyObjectPatternNode>(r, c);
    case 70: return testingCase<ExpressionPatternNode>(r, c);
    case 71: return testingCase<LiteralPatternNode>(r, c);
    case 72: return testingCase<RegexPatternNode>(r, c);
    case 73: return testingCase<TypePatternNode>(r, c);
    case 74:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        UsingVariableAssignments* assignments = usingAssignments(at(ch, 0), cx);
        AstNode* expr = node(at(ch, 1), cx);
        return arenaOf(cx).make<UsingNode>(assignments, expr, codeAnnotations(at(ch, 2), cx));
      });
    case 75: return usingAssignments(r, c);
    case 76: return usingAssignment(r, c);
    case 77: return twoOperands<DefaultNode>(r, c);
    case 78:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* expression = node(at(ch, 0), cx);
        UpdateExpressionsNode* cases = updateExpressions(at(ch, 1), cx);
        return arenaOf(cx).make<UpdateNode>(expression, cases, codeAnnotations(at(ch, 2), cx));
      });
    case 79: return updateExpressions(r, c);
    case 80: return updateExpression(r, c);
    case 81: return updateStep<ArrayIndexUpdateSelectorNode>(r, c);
    case 82: return updateStep<AttributeNameUpdateSelectorNode>(r, c);
    case 83: return updateStep<FieldNameUpdateSelectorNode>(r, c);
    case 84: return updateStep<MultiFieldNameUpdateSelectorNode>(r, c);
    case 85: return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<ExistsSelectorNode>(node(at(ch, 0), cx)); });
    case 86: return commonStep(r, c, [](Children ch, Ctx& cx) { return arenaOf(cx).make<DynamicNameNode>(node(at(ch, 0), cx)); });
    case 87:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        return arenaOf(cx).make<OverloadedFunctionNode>(
            seqOf<FunctionDirectiveNode*>(at(ch, 0), [&](const Record& e) { return functionDirective(e, cx); }));
      });
    // Reads no children of its own, yet the record still needs its annotation array, because
    // commonStep demands one.
    case 88: return commonStep(r, c, [](Children, Ctx& cx) { return arenaOf(cx).make<UndefinedExpressionNode>(); });
    case 2002:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        HeaderNode* header = headerNode(at(ch, 0), cx);
        AstNode* body = node(at(ch, 1), cx);
        return arenaOf(cx).make<DoBlockNode>(header, body, codeAnnotations(at(ch, 2), cx));
      });
    case 2003: return wrapper<NullSafeNode>(r, c);
    case 2004: return wrapper<NullUnSafeNode>(r, c);
    case 2005:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* value = node(at(ch, 0), cx);
        return arenaOf(cx).make<ConditionalNode>(value, node(at(ch, 1), cx));
      });
    case 2006: return ifLike<IfNode>(r, c);
    case 2007: return ifLike<UnlessNode>(r, c);
    case 6001: return deserializeDocumentNode(r, c);
    case 6002: return headerNode(r, c);
    case 6003:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
        AnnotationParametersNode* params = annotationParameters(at(ch, 1), cx);
        AnnotationNodes annotations = codeAnnotations(at(ch, 2), cx);
        // The scope is fixed to public and not read from the record, so a child after the code
        // annotations would be ignored.
        return arenaOf(cx).make<AnnotationDirectiveNode>(name, params, std::move(annotations),
                                                         arenaOf(cx).make<PublicScopeNode>());
      });
    case 6004: return functionDirective(r, c);
    // The module is read as an imported element as well, so an alias given to the module is noted
    // in the same way as the aliases of single elements, and ahead of them.
    case 6005:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        ImportedElement* module = importedElement(at(ch, 0), cx);
        ImportedElements* elements = importedElements(at(ch, 1), cx);
        return arenaOf(cx).make<ImportDirective>(module, elements, codeAnnotations(at(ch, 2), cx));
      });
    // Only the name and the code annotations are required. Format, media type and type become null
    // when absent, and options become nullopt.
    case 6006:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
        const Record& id = at(ch, 1);
        auto* format = id.isAbsent() ? nullptr : textNode<DataFormatId>(id, cx);
        const Record& mime = at(ch, 2);
        auto* media = mime.isAbsent() ? nullptr : textNode<ContentType>(mime, cx);
        std::optional<DirectiveOptions> options = maybeOptions(at(ch, 3), cx);
        auto* type = maybeNodeAs<CorvTypeNode>(at(ch, 4), cx);
        return arenaOf(cx).make<InputDirective>(name, format, media, std::move(options), type,
                                                codeAnnotations(at(ch, 5), cx));
      });
    // The same layout as the input directive without the name, so each index is one lower: the
    // format is at 0 here and at 1 there.
    case 6007:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        const Record& id = at(ch, 0);
        auto* format = id.isAbsent() ? nullptr : textNode<DataFormatId>(id, cx);
        const Record& mime = at(ch, 1);
        auto* media = mime.isAbsent() ? nullptr : textNode<ContentType>(mime, cx);
        std::optional<DirectiveOptions> options = maybeOptions(at(ch, 2), cx);
        auto* type = maybeNodeAs<CorvTypeNode>(at(ch, 3), cx);
        return arenaOf(cx).make<OutputDirective>(format, media, std::move(options), type, codeAnnotations(at(ch, 4), cx));
      });
    case 6008:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* prefix = nameIdentifier(at(ch, 0), cx);
        UriNode* uri = uriNode(at(ch, 1), cx);
        AnnotationNodes annotations = codeAnnotations(at(ch, 2), cx);
        return arenaOf(cx).make<NamespaceDirective>(prefix, uri, std::move(annotations), scopeAt(ch, 3, cx));
      });
    // Type parameters are optional but the type itself is not. The scope is the trailing child at
    // 4, public when the record ends before it.
    case 6009:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
        const Record& params = at(ch, 1);
        TypeParametersListNode* typeParams = params.isAbsent() ? nullptr : typeParametersList(params, cx);
        auto* type = nodeAs<CorvTypeNode>(at(ch, 2), cx);
        AnnotationNodes annotations = codeAnnotations(at(ch, 3), cx);
        return arenaOf(cx).make<TypeDirective>(name, typeParams, type, std::move(annotations), scopeAt(ch, 4, cx));
      });
    // The value is an open node, the type is optional and null when not written, and the scope
    // again follows the code annotations at 4.
    case 6010:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
        AstNode* value = node(at(ch, 1), cx);
        auto* type = maybeNodeAs<CorvTypeNode>(at(ch, 2), cx);
        AnnotationNodes annotations = codeAnnotations(at(ch, 3), cx);
        return arenaOf(cx).make<VarDirective>(name, value, type, std::move(annotations), scopeAt(ch, 4, cx));
      });
    case 6011:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        auto* major = textNode<VersionMajor>(at(ch, 0), cx);
        auto* minor = textNode<VersionMinor>(at(ch, 1), cx);
        return arenaOf(cx).make<VersionDirective>(major, minor, codeAnnotations(at(ch, 2), cx));
      });
    case 6012: return textNode<VersionMajor>(r, c);
    case 6013: return textNode<VersionMinor>(r, c);
    case 6014: return directiveOption(r, c);
    case 6015: return textNode<DirectiveOptionName>(r, c);
    case 6016: return importedElements(r, c);
    case 6017: return importedElement(r, c);
    case 7001: return commonStep(r, c, [](Children, Ctx& cx) { return arenaOf(cx).make<DynamicReturnTypeNode>(); });
    case 7002: return functionParameterType(r, c);
    // Key and value must both be types. The two booleans after them are required, and exchanging
    // them would go unnoticed because they have the same class.
    case 7003:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        auto* key = nodeAs<CorvTypeNode>(at(ch, 0), cx);
        auto* value = nodeAs<CorvTypeNode>(at(ch, 1), cx);
        bool repeated = booleanOf(at(ch, 2));
        return arenaOf(cx).make<KeyValueTypeNode>(key, value, repeated, booleanOf(at(ch, 3)));
      });
    case 7004:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameTypeNode* name = nameTypeNode(at(ch, 0), cx);
        auto* value = nodeAs<CorvTypeNode>(at(ch, 1), cx);
        return arenaOf(cx).make<NameValueTypeNode>(name, value, booleanOf(at(ch, 2)));
      });
    case 7005:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        std::string type = stringOf(at(ch, 0));
        return arenaOf(cx).make<NativeTypeNode>(std::move(type), maybeSchema(at(ch, 1), cx));
      });
    case 7006: return typeParameter(r, c);
    case 7007:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        std::vector<FunctionParameterTypeNode*> args =
            seqOf<FunctionParameterTypeNode*>(at(ch, 0), [&](const Record& e) { return functionParameterType(e, cx); });
        auto* returnType = nodeAs<CorvTypeNode>(at(ch, 1), cx);
        SchemaNode* schema = maybeSchema(at(ch, 2), cx);
        SchemaNode* typeSchema = maybeSchema(at(ch, 3), cx);
        return arenaOf(cx).make<FunctionTypeNode>(std::move(args), returnType, schema, typeSchema,
                                                  codeAnnotations(at(ch, 4), cx));
      });
    case 7008: return memberTypes<IntersectionTypeNode>(r, c);
    // The code annotations stand before the two schemas here, at 2, whereas the neighbouring types
    // keep them last. The constructor takes its arguments in that same order.
    case 7009:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameTypeNode* name = nameTypeNode(at(ch, 0), cx);
        CorvTypeNodes attrs = nodesAs<CorvTypeNode>(at(ch, 1), cx);
        AnnotationNodes annotations = codeAnnotations(at(ch, 2), cx);
        SchemaNode* schema = maybeSchema(at(ch, 3), cx);
        return arenaOf(cx).make<KeyTypeNode>(name, std::move(attrs), std::move(annotations), schema,
                                             maybeSchema(at(ch, 4), cx));
      });
    case 7010:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        AstNode* value = node(at(ch, 0), cx);
        SchemaNode* schema = maybeSchema(at(ch, 1), cx);
        SchemaNode* typeSchema = maybeSchema(at(ch, 2), cx);
        return arenaOf(cx).make<LiteralTypeNode>(value, schema, typeSchema, codeAnnotations(at(ch, 3), cx));
      });
    case 7011: return nameTypeNode(r, c);
    // The schemas at 1 and 2 may be absent, but both flags are required. They have the same class,
    // so only their positions tell 3, the closed flag, from 4, the ordered one.
    case 7012:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        CorvTypeNodes properties = nodesAs<CorvTypeNode>(at(ch, 0), cx);
        SchemaNode* schema = maybeSchema(at(ch, 1), cx);
        SchemaNode* typeSchema = maybeSchema(at(ch, 2), cx);
        bool close = booleanOf(at(ch, 3));
        bool ordered = booleanOf(at(ch, 4));
        return arenaOf(cx).make<ObjectTypeNode>(std::move(properties), schema, typeSchema, close, ordered,
                                                codeAnnotations(at(ch, 5), cx));
      });
    case 7013:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameIdentifier* name = nameIdentifier(at(ch, 0), cx);
        const Record& args = at(ch, 1);
        // Keeps a reference without type arguments, nullopt, apart from one with an empty argument
        // list, a set but empty value.
        std::optional<CorvTypeNodes> typeArgs;
        if (!args.isAbsent()) typeArgs = nodesAs<CorvTypeNode>(args, cx);
        SchemaNode* schema = maybeSchema(at(ch, 2), cx);
        SchemaNode* typeSchema = maybeSchema(at(ch, 3), cx);
        return arenaOf(cx).make<TypeReferenceNode>(name, std::move(typeArgs), schema, typeSchema,
                                                   codeAnnotations(at(ch, 4), cx));
      });
    // The selector is read directly as a name node, without regard to its kind code, while the
    // type it applies to is decoded by kind and checked.
    case 7014:
      return commonStep(r, c, [](Children ch, Ctx& cx) {
        NameNode* selector = nameNode(at(ch, 0), cx);
        auto* type = nodeAs<CorvTypeNode>(at(ch, 1), cx);
        SchemaNode* schema = maybeSchema(at(ch, 2), cx);
        SchemaNode* typeSchema = maybeSchema(at(ch, 3), cx);
        return arenaOf(cx).make<TypeSelectorNode>(selector, type, schema, typeSchema, codeAnnotations(at(ch, 4), cx));
      });
    case 7015: return memberTypes<UnionTypeNode>(r, c);
    // Reached for codes that belong to other groups too: an operator, scope or annotation record
    // in the place of a node is refused here.
    default: throw DeserializationException("Can't deserialize node of kind: " + std::to_string(r.kind()));
  }
}

}  // namespace corvane::interpreted
