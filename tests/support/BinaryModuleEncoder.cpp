/*
 * Encodes a syntax tree as the bytes of a binary module. It works in two passes: encodeNode first
 * builds a tree of Rec values, taking each node's annotations, fields and location, and write then
 * flattens that tree into big-endian bytes, children before their parent. Field encoding is chosen
 * at compile time from each field's static type, while the node's class is looked up in one table
 * of kind codes. A node, operator or class byte without a code, or a text too long for its length
 * field, raises std::logic_error, whereas annotations without a record are silently left out.
 */
#include "support/BinaryModuleEncoder.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/Utf.h"
#include "grammar/OpIdentifier.h"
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

namespace corvane::testbinary {
namespace {

using namespace parser;

// A record before writing; children in reading order.
struct Rec {
  // cls decides which bytes write puts after the kind code. It is kept apart from kind because
  // Node covers many codes, while the other classes have one each.
  enum Class { Node, Array, String, Boolean, Int, None } cls = None;
  // The defaults of cls and kind belong together: an untouched Rec is already a complete "none"
  // record.
  std::int16_t kind = 1004;
  std::vector<Rec> children;
  // Only Node records write these two; -1 in both stands for no location.
  std::int32_t start = -1, end = -1;
  std::string text;
  // Holds the value of Int records and, as 0 or 1, of Boolean records.
  std::int32_t number = 0;
};

// Stands in for an absent optional part. It is written like any other child, so the parts after it
// keep their positions.
Rec none() { return Rec{}; }
Rec str(std::string_view s) {
  Rec r;
  r.cls = Rec::String;
  r.kind = 1001;
  r.text = std::string(s);
  return r;
}
Rec boolean(bool b) {
  Rec r;
  r.cls = Rec::Boolean;
  r.kind = 1002;
  r.number = b;
  return r;
}
Rec integer(std::int32_t i) {
  Rec r;
  r.cls = Rec::Int;
  r.kind = 1003;
  r.number = i;
  return r;
}
// An array is one child of its owner however many elements it has, so an empty list still takes up
// a position, with a count of 0.
Rec array(std::vector<Rec> elements) {
  Rec r;
  r.cls = Rec::Array;
  r.kind = 2001;
  r.children = std::move(elements);
  return r;
}
// Builds a record without a location; nodeRecord fills in start and end afterwards for nodes that
// have one.
Rec payload(std::int16_t kind, std::vector<Rec> children = {}) {
  Rec r;
  r.cls = Rec::Node;
  r.kind = kind;
  r.children = std::move(children);
  return r;
}

// ---- kind codes ----------------------------------------------------------------------------

#define CORVANE_BINARY_KINDS(X)                                                                                      \
  X(BooleanNode, 14) X(DateTimeNode, 15) X(LocalDateNode, 16) X(LocalDateTimeNode, 17) X(LocalTimeNode, 18)        \
  X(NullNode, 19) X(NumberNode, 20) X(PeriodNode, 21) X(RegexNode, 23) X(StringNode, 24) X(TimeNode, 25)           \
  X(TimeZoneNode, 26) X(UriNode, 27) X(ArrayNode, 28) X(ObjectNode, 29) X(KeyValuePairNode, 30) X(KeyNode, 31)     \
  X(NameNode, 32) X(AnnotationParametersNode, 33) X(AnnotationParameterNode, 34) X(UnaryOpNode, 35)                \
  X(BinaryOpNode, 36) X(AndNode, 37) X(OrNode, 38) X(ModuleNode, 39) X(DynamicKeyNode, 40) X(FunctionNode, 41)     \
  X(FunctionParameters, 42) X(FunctionParameter, 43) X(TypeParametersListNode, 44) X(SchemaNode, 45)               \
  X(SchemaPropertyNode, 46) X(VariableReferenceNode, 47) X(NameIdentifier, 48) X(FunctionCallNode, 49)             \
  X(FunctionCallParametersNode, 50) X(TypeParametersApplicationListNode, 51) X(ContentType, 52)                    \
  X(DataFormatId, 53) X(NamespaceNode, 54) X(HeadTailArrayNode, 55) X(HeadTailObjectNode, 56)                      \
  X(StringInterpolationNode, 57) X(AnnotationNode, 58) X(AnnotationArgumentsNode, 59) X(AnnotationArgumentNode, 60) \
  X(AttributesNode, 61) X(NameValuePairNode, 62) X(PatternMatcherNode, 63) X(PatternExpressionsNode, 64)           \
  X(DeconstructArrayPatternNode, 65) X(DeconstructObjectPatternNode, 66) X(DefaultPatternNode, 67)                 \
  X(EmptyArrayPatternNode, 68) X(EmptyObjectPatternNode, 69) X(ExpressionPatternNode, 70)                          \
  X(LiteralPatternNode, 71) X(RegexPatternNode, 72) X(TypePatternNode, 73) X(UsingNode, 74)                        \
  X(UsingVariableAssignments, 75) X(UsingVariableAssignment, 76) X(DefaultNode, 77) X(UpdateNode, 78)              \
  X(UpdateExpressionsNode, 79) X(UpdateExpressionNode, 80) X(ArrayIndexUpdateSelectorNode, 81)                     \
  X(AttributeNameUpdateSelectorNode, 82) X(FieldNameUpdateSelectorNode, 83) X(MultiFieldNameUpdateSelectorNode, 84) \
  X(ExistsSelectorNode, 85) X(DynamicNameNode, 86) X(OverloadedFunctionNode, 87) X(UndefinedExpressionNode, 88)    \
  X(DoBlockNode, 2002) X(NullSafeNode, 2003) X(NullUnSafeNode, 2004) X(ConditionalNode, 2005) X(IfNode, 2006)      \
  X(UnlessNode, 2007) X(DocumentNode, 6001) X(HeaderNode, 6002) X(AnnotationDirectiveNode, 6003)                   \
  X(FunctionDirectiveNode, 6004) X(ImportDirective, 6005) X(InputDirective, 6006) X(OutputDirective, 6007)         \
  X(NamespaceDirective, 6008) X(TypeDirective, 6009) X(VarDirective, 6010) X(VersionDirective, 6011)               \
  X(VersionMajor, 6012) X(VersionMinor, 6013) X(DirectiveOption, 6014) X(DirectiveOptionName, 6015)                \
  X(ImportedElements, 6016) X(ImportedElement, 6017) X(DynamicReturnTypeNode, 7001)                                \
  X(FunctionParameterTypeNode, 7002) X(KeyValueTypeNode, 7003) X(NameValueTypeNode, 7004) X(NativeTypeNode, 7005)  \
  X(TypeParameterNode, 7006) X(FunctionTypeNode, 7007) X(IntersectionTypeNode, 7008) X(KeyTypeNode, 7009)          \
  X(LiteralTypeNode, 7010) X(NameTypeNode, 7011) X(ObjectTypeNode, 7012) X(TypeReferenceNode, 7013)                \
  X(TypeSelectorNode, 7014) X(UnionTypeNode, 7015)

// Finds the code by the operator's address, so op must be non-null and one of the shared objects.
// An operator missing from the table stops the encoding, since there is no code that could stand
// for "unknown".
std::int16_t opCode(const grammar::OpIdentifier* op) {
  using namespace grammar;
  const std::pair<const OpIdentifier*, std::int16_t> table[] = {
      {&AllAttributesSelectorOpId, 3001}, {&AllSchemaSelectorOpId, 3002}, {&DescendantsSelectorOpId, 3003},
      {&MinusOpId, 3004}, {&NamespaceSelectorOpId, 3005}, {&NotOpId, 3006}, {&AdditionOpId, 4001}, {&AsOpId, 4002},
      {&AttributeValueSelectorOpId, 4003}, {&DivisionOpId, 4004}, {&DynamicSelectorOpId, 4005}, {&EqOpId, 4006},
      {&FilterSelectorOpId, 4007}, {&GreaterOrEqualThanOpId, 4008}, {&GreaterThanOpId, 4009}, {&IsOpId, 4010},
      {&LeftShiftOpId, 4011}, {&LessOrEqualThanOpId, 4012}, {&LessThanOpId, 4013}, {&MetadataAdditionOpId, 4014},
      {&MetadataInjectorOpId, 4015}, {&MultiAttributeValueSelectorOpId, 4016}, {&MultiplicationOpId, 4017},
      {&MultiValueSelectorOpId, 4018}, {&NotEqOpId, 4019}, {&ObjectKeyValueSelectorOpId, 4020},
      {&RangeSelectorOpId, 4021}, {&RightShiftOpId, 4022}, {&SchemaValueSelectorOpId, 4023}, {&SimilarOpId, 4024},
      {&SubtractionOpId, 4025}, {&ValueSelectorOpId, 4026}};
  for (auto [id, code] : table)
    if (id == op) return code;
  throw std::logic_error("no code for operator " + std::string(op->name()));
}

// ---- annotations ---------------------------------------------------------------------------

Rec nameRecord(const ResourceIdentifier& id) {
  // Same layout as a NameIdentifier node from nodeRecord, with kind 48, annotations first, then
  // name and loader; here the annotation list is empty and no location is set, since a bare
  // identifier has neither.
  Rec r = payload(48, {array({}), str(id.name()), id.loader() ? str(*id.loader()) : none()});
  return r;
}

Rec locationRecord(const CorvLocationRef& location) {
  if (!location) return none();
  // The location is converted to a NoSourceLocation first, and the positions and the resource name
  // are all read from that. The record has seven parts: index, line and column of the start, the
  // same three of the end, and the name.
  CorvLocationRef plain = NoSourceLocation::fromLocation(location);
  PositionRef s = plain->startPosition(), e = plain->endPosition();
  return payload(5032, {integer(s->index()), integer(s->line()), integer(s->column()), integer(e->index()),
                        integer(e->line()), integer(e->column()), nameRecord(plain->resourceName())});
}

// The module name is none for a reference that carries no module, so the name is always the second
// part and the location the third.
Rec referenceRecord(const interpreted::ReferenceValue& v) {
  return payload(5031, {v.moduleName ? nameRecord(*v.moduleName) : none(), str(v.name), locationRecord(v.location())});
}

// Each alternative of the variant has its own kind code, and the name comes first in all three.
// Only a string setting can lack a default, written as none, and it adds its list of possible
// values.
Rec settingRecord(const DataFormatSetting& setting) {
  if (const auto* s = std::get_if<StringSetting>(&setting)) {
    std::vector<Rec> possible;
    for (const std::string& p : s->possibleValues) possible.push_back(str(p));
    return payload(5035, {str(s->name), s->defaultValue ? str(*s->defaultValue) : none(), array(std::move(possible))});
  }
  if (const auto* b = std::get_if<BooleanSetting>(&setting)) return payload(5036, {str(b->name), boolean(b->defaultValue)});
  // The last alternative is assumed, not tested: std::get throws std::bad_variant_access if the
  // variant holds something else, so a new setting type needs its own branch above.
  const auto& i = std::get<IntSetting>(setting);
  return payload(5037, {str(i.name), integer(i.defaultValue)});
}

// dynamic_cast also accepts derived classes, so in the chain below a derived annotation must be
// tested before a base that is listed too.
template <class T>
const T* as(const AstNodeAnnotation* a) {
  return dynamic_cast<const T*>(a);
}

// The record of an annotation the format keeps; none for the others.
std::optional<Rec> annotationRecord(const AstNodeAnnotation* a) {
  using namespace interpreted;
  // Marker annotations carry no data, so their record is the kind code with no children; the
  // others append their values in a fixed order.
  if (as<DescendantsIncludeThisAnnotation>(a)) return payload(5001);
  if (as<InjectedNodeAnnotation>(a)) return payload(5002);
  if (as<TailRecFunctionAnnotation>(a)) return payload(5003);
  if (auto* m = as<MaterializeVariableAnnotation>(a)) return payload(5004, {boolean(m->needMaterialize())});
  if (auto* s = as<SinceAstNodeAnnotation>(a)) {
    // The version is a record of its own inside the annotation, not three loose numbers: 2.4.0
    // gives a 5028 record with the integers 2, 4 and 0, followed by the component name or none.
    const versioncheck::SVersion& v = s->version();
    return payload(5005, {payload(5028, {integer(v.major()), integer(v.minor()), integer(v.patch())}),
                          s->componentName() ? str(*s->componentName()) : none()});
  }
  if (auto* s = as<StreamingCapableVariableAnnotation>(a)) return payload(5006, {boolean(s->canStream())});
  if (as<ConstantArgumentAnnotation>(a)) return payload(5007);
  if (as<DoBlockNodeNonShadowedVariablesAnnotation>(a)) return payload(5008);
  if (as<LazyVarDirectiveAnnotation>(a)) return payload(5009);
  if (as<LiteralNodeAnnotation>(a)) return payload(5010);
  if (as<NativeFunctionAnnotation>(a)) return payload(5011);
  if (as<OverloadedFunctionNotCacheableAnnotation>(a)) return payload(5012);
  if (as<ParameterReferenceFunctionCallArgumentAnnotation>(a)) return payload(5013);
  if (as<RequiresMaterializationAnnotation>(a)) return payload(5014);
  if (as<StaticRecFunctionCallAnnotation>(a)) return payload(5015);
  if (as<TypeParameterNodeAnnotation>(a)) return payload(5016);
  if (auto* e = as<ExternalBindingAnnotation>(a)) return payload(5017, {str(e->name())});
  if (auto* f = as<FunctionCallNameAnnotation>(a)) return payload(5018, {str(f->name())});
  // The name and location are wrapped in an inner record, 5029 here and 5030 for the native
  // function case, so the annotation itself has exactly one child.
  if (auto* i = as<InterceptorInvalidReferenceAnnotation>(a))
    return payload(5019, {payload(5029, {nameRecord(i->value().name), locationRecord(i->value().location)})});
  if (auto* i = as<InterceptorOnNativeFunctionAnnotation>(a))
    return payload(5020, {payload(5030, {nameRecord(i->value().name), locationRecord(i->value().location)})});
  // This and the plain reference annotation share the 5031 layout of referenceRecord and differ
  // only in the outer code.
  if (auto* i = as<InterceptorOnReferenceAnnotation>(a)) return payload(5021, {referenceRecord(i->value())});
  if (auto* r = as<ReferenceAnnotation>(a)) return payload(5022, {referenceRecord(r->value())});
  if (auto* s = as<StaticFunctionCallAnnotation>(a)) {
    std::vector<Rec> counts;
    for (std::int32_t c : s->parameterCounts()) counts.push_back(integer(c));
    return payload(5023, {array(std::move(counts))});
  }
  if (auto* u = as<UntrustedCodeAstNodeAnnotation>(a)) {
    std::vector<Rec> privileges;
    for (const std::string& p : u->privileges()) privileges.push_back(str(p));
    return payload(5024, {array(std::move(privileges))});
  }
  if (as<TailRecFunctionCallAnnotation>(a)) return payload(5025);
  // The quote character is a single UTF-16 unit, so it is widened to a one-unit string and
  // converted to UTF-8, the form str expects.
  if (auto* q = as<QuotedStringAnnotation>(a)) return payload(5026, {str(core::toUtf8(std::u16string(1, q->quoteChar())))});
  if (auto* m = as<MaterializeTypeAnnotation>(a)) return payload(5027, {boolean(m->needMaterialize())});
  if (auto* d = as<DataFormatExtensionAnnotation>(a)) {
    // Reader and writer settings go through the same steps, and the order of the two calls below
    // fixes which list is which: reader first.
    auto list = [](const std::vector<DataFormatSetting>& settings) {
      std::vector<Rec> out;
      for (const DataFormatSetting& s : settings) out.push_back(settingRecord(s));
      return array(std::move(out));
    };
    const DataFormatSettings& s = d->dataFormatSetting();
    return payload(5033, {payload(5034, {list(s.readerSettings), list(s.writerSettings)})});
  }
  if (auto* m = as<MetadataKeyAstNodeAnnotation>(a)) return payload(5038, {str(m->metadataKeyName())});
  if (as<MetadataAnnotationSchemaAnnotation>(a)) return payload(5039);
  if (as<CryptographicSinkAnnotation>(a)) return payload(5040);
  if (auto* access = as<AccessAstNodeAnnotation>(a)) {
    const Visibility& v = access->visibility();
    // Visibility values are compared by address. Private gives 1, Internal gives 2 and whatever
    // else gives 0.
    const std::int32_t code = &v == &Visibility::Private() ? 1 : &v == &Visibility::Internal() ? 2 : 0;
    std::vector<Rec> visibleTo;
    for (const std::string& name : access->visibleTo()) visibleTo.push_back(str(name));
    return payload(5045, {integer(code), access->component() ? str(*access->component()) : none(),
                          array(std::move(visibleTo))});
  }
  // An annotation type with no test above, such as TrailingCommaAnnotation, ends here and is
  // dropped by nodeRecord. Adding a test changes the bytes of every tree that carries that
  // annotation.
  return std::nullopt;
}

// ---- nodes ---------------------------------------------------------------------------------

Rec encodeNode(const AstNode* node);

// Scopes have fixed codes and are written with no annotations and no location, unlike nodes that
// pass through nodeRecord. A scope that is neither private nor internal gets 6018.
Rec scopeRecord(const AstNode* scope) {
  if (core::isa<PrivateScopeNode>(scope)) return payload(6019);
  if (core::isa<InternalScopeNode>(scope)) return payload(6020);
  return payload(6018);
}

// Chooses the encoding from the static type of the field, at compile time. The order of the
// branches matters: std::optional<std::string> also satisfies the optional-list test further down,
// because a string has begin(), and its characters could not be encoded as nodes.
template <class F>
Rec fieldRecord(const AstNode& owner, const F& value) {
  using T = std::remove_cvref_t<F>;
  if constexpr (std::is_same_v<T, CodeAnnotationsField>) {
    std::vector<Rec> out;
    // The value of this field is not used; the list comes from the owner's accessor.
    for (const AnnotationNode* a : owner._codeAnnotations()) out.push_back(encodeNode(a));
    return array(std::move(out));
  } else if constexpr (std::is_pointer_v<T>) {
    using P = std::remove_cv_t<std::remove_pointer_t<T>>;
    // P is the declared pointee type, not the class of the object at run time, so a scope held
    // through a plain AstNode pointer would go to encodeNode instead of scopeRecord.
    if constexpr (std::is_base_of_v<grammar::OpIdentifier, P>) {
      return payload(opCode(value));
    } else if constexpr (std::is_same_v<P, ScopeNode>) {
      return scopeRecord(value);
    } else {
      // Null is turned into none here because encodeNode dereferences its argument.
      return value ? encodeNode(value) : none();
    }
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return str(value);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return value ? str(*value) : none();
  } else if constexpr (std::is_same_v<T, bool>) {
    return boolean(value);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    // The class byte of an operator node: its operator's number.
    if (const auto* binary = core::dynCast<const BinaryOpNode>(&owner)) return payload(opCode(&binary->opId()));
    // The byte's own value is never written; the operator identifier supplies the code. The type
    // alone cannot tell which class owns the byte, so an owner that is no operator node is found
    // only at run time, by the throw below.
    if (const auto* unary = core::dynCast<const UnaryOpNode>(&owner)) return payload(opCode(&unary->opId()));
    throw std::logic_error("a class byte the binary format has no record for");
  } else if constexpr (requires { value.begin(); value.end(); (*value.begin())->kind(); }) {
    // Elements are encoded without a null check, so these lists must hold only real nodes.
    std::vector<Rec> out;
    for (const auto* element : value) out.push_back(encodeNode(element));
    return array(std::move(out));
  } else if constexpr (requires { value.has_value(); value->begin(); }) {
    // An absent list and an empty one stay distinct: the first is a none record, the second an
    // array with count 0.
    if (!value) return none();
    std::vector<Rec> out;
    for (const auto* element : *value) out.push_back(encodeNode(element));
    return array(std::move(out));
  } else {
    // The condition depends on T, so it fails only when a field reaches this branch. A new field
    // type therefore breaks the build until it gets an encoding.
    static_assert(sizeof(T) == 0, "a field the binary format has no record for");
  }
}

// Yields the fields in the order C::fields() lists them, which becomes the order of the record's
// children; reordering that list changes the bytes.
template <class C>
std::vector<Rec> fieldRecords(const C& node) {
  if constexpr (std::is_same_v<C, NameIdentifier>) {
    const ResourceIdentifier& id = node.identifier();
    return {str(id.name()), id.loader() ? str(*id.loader()) : none()};
  }
  std::vector<Rec> out;
  // The return above does not stop the compiler from instantiating what follows, so the test is
  // repeated to keep NameIdentifier away from C::fields().
  if constexpr (!std::is_same_v<C, NameIdentifier>)
    std::apply([&](const auto&... f) { (out.push_back(fieldRecord(node, node.*(f.member))), ...); }, C::fields());
  // The comma fold above evaluates from left to right, so out already has the order of the tuple.
  return out;
}

// Puts the annotations first, as one array that is present even when empty, and then the fields. A
// NameIdentifier thus has three children: annotations, name and loader.
Rec nodeRecord(const AstNode& node, std::int16_t kind, std::vector<Rec> fields) {
  std::vector<Rec> annotations;
  // Annotations without a record are skipped with no placeholder, so the array's count covers only
  // those written.
  for (const AstNodeAnnotation* a : node._annotations())
    if (std::optional<Rec> r = annotationRecord(a)) annotations.push_back(std::move(*r));
  Rec r = payload(kind);
  r.children.push_back(array(std::move(annotations)));
  for (Rec& f : fields) r.children.push_back(std::move(f));
  CorvLocationRef location = node.location();
  // An unknown location leaves start and end at -1. Otherwise only the two indexes are stored; the
  // line and column numbers are not.
  if (!location->equals(UnknownLocation::instance())) {
    r.start = location->startIndex();
    r.end = location->endIndex();
  }
  return r;
}

// Recurses through fieldRecord over the whole subtree, so the call depth grows with the nesting of
// the tree. The node must not be null.
Rec encodeNode(const AstNode* node) {
  // Tested by cast before the table, which compares exact kinds; a class that dynCast accepts as a
  // NameIdentifier is thus written with code 48.
  if (const auto* id = core::dynCast<NameIdentifier>(node)) return nodeRecord(*node, 48, fieldRecords(*id));
#define CORVANE_ENCODE_KIND(C, code) \
  if (node->kind() == detail::kAstKindOf<C>) return nodeRecord(*node, code, fieldRecords(static_cast<const C&>(*node)));
  // Expands to one comparison per table entry. The static_cast in each is valid because the kind
  // has just been matched, and a class absent from the table reaches the throw below.
  CORVANE_BINARY_KINDS(CORVANE_ENCODE_KIND)
#undef CORVANE_ENCODE_KIND
  throw std::logic_error("no record for a node of class " + std::string(astKindName(node->kind())));
}

// ---- writing -------------------------------------------------------------------------------

void put16(std::vector<std::uint8_t>& out, std::int32_t v) {
  // High byte first: 2001 is 0x07D1 and becomes 07 D1. Bits above the low 16 are lost, so the
  // caller has to check the range, as write does for text lengths.
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  // Also high byte first; a negative number keeps its two's complement bits, so -1 becomes FF FF
  // FF FF.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

// Each record follows all of its children, and siblings go out last to first: a parent with
// children a and b is written as b, a, parent. A reader that pushes finished records on a stack
// can then pop a parent's children in reading order, using the count stored with the parent.
void write(const Rec& r, std::vector<std::uint8_t>& out) {
  for (auto it = r.children.rbegin(); it != r.children.rend(); ++it) write(*it, out);
  put16(out, r.kind);
  switch (r.cls) {
    case Rec::String: {
      // The length counts encoded bytes, not characters, and must fit in 16 bits. The text "ab"
      // becomes 03 E9 00 02 61 62: kind 1001, length 2, then the two bytes.
      std::vector<std::uint8_t> bytes = modifiedUtf8(r.text);
      if (bytes.size() > 0xFFFF) throw std::logic_error("a text longer than 65535 bytes");
      put16(out, static_cast<std::int32_t>(bytes.size()));
      out.insert(out.end(), bytes.begin(), bytes.end());
      break;
    }
    case Rec::Boolean: out.push_back(r.number ? 1 : 0); break;
    case Rec::Int: put32(out, r.number); break;
    // The kind code alone is the whole record, two bytes.
    case Rec::None: break;
    // An array stores its count but no location, so its head takes 6 bytes where that of a node
    // takes 14.
    case Rec::Array: put32(out, static_cast<std::int32_t>(r.children.size())); break;
    case Rec::Node:
      put32(out, static_cast<std::int32_t>(r.children.size()));
      put32(out, r.start);
      put32(out, r.end);
      break;
  }
}

}  // namespace

// Encodes each UTF-16 unit on its own, which differs from standard UTF-8 in two places. A
// character above U+FFFF becomes two three-byte groups, one per surrogate: U+1F600 gives ED A0 BD
// ED B8 80, six bytes instead of four.
std::vector<std::uint8_t> modifiedUtf8(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  for (char16_t u : core::toUtf16(utf8)) {
    // Zero is kept out of the one-byte form and becomes C0 80 below, so the encoded text never
    // contains a zero byte.
    if (u != 0 && u < 0x80) {
      out.push_back(static_cast<std::uint8_t>(u));
    } else if (u < 0x800) {
      // Two bytes hold 11 bits: U+00E9 splits into 3 and 0x29 and gives C3 A9.
      out.push_back(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    } else {
      // Three bytes hold all 16 bits of a unit: U+20AC gives E2 82 AC.
      out.push_back(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
      out.push_back(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::vector<std::uint8_t> encodeTree(const AstNode& root) {
  // These eight bytes are the same for every tree and stand outside the record structure. Since a
  // parent follows its children, the output ends with the 14-byte head of the root's record.
  std::vector<std::uint8_t> out = {0xC0, 0xB1, 0xC0, 0xB1, 0x00, 0x01, 0x00, 0x01};
  write(encodeNode(&root), out);
  return out;
}

}  // namespace corvane::testbinary
