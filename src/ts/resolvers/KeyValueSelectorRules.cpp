// The key-value selector `.&name`, its numeric form `.&n`, the object index `obj[n]` and the
// fields of zoned date-times.
#include <charconv>
#include <string>
#include <string_view>

#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/resolvers/SelectorRuleSupport.h"
#include "ts/resolvers/SelectorRules.h"
#include "ts/resolvers/SelectorTypeRules.h"

namespace corvane::ts {
namespace {

// The answer where a selection can be neither confirmed nor ruled out: an object without listed
// pairs, marked optional.
const ObjectType* optionalObject(TypeArena& arena) {
  auto* object = arena.make<ObjectType>();
  object->markOptional();
  return object;
}

// The pair as the one property of a closed object: its key, value and optional flag, not repeated.
const ObjectType* singlePairObject(const KeyValuePairType& pair, TypeArena& arena) {
  // A new pair is made rather than the original reused, because the original may be marked as
  // repeated while a selection by position yields one pair.
  Properties properties{KeyValuePairType::make(arena, pair.key(), pair.value(), pair.optional(), false)};
  return arena.make<ObjectType>(std::move(properties), true, false);
}

// The walk of the numeric key-value selector through references, unions and intersections: one
// guard for the whole walk (a reference met again on its path gives `Object`) and a depth bound.
class PairWalk {
 public:
  // The guard's callback ignores the reference it is given and answers a new ObjectType. It holds
  // the helper's arena by reference, so a PairWalk must not outlive the helper.
  explicit PairWalk(const TypeHelper& helper)
      : helper_(helper),
        guard_([&arena = helper.arena()](const parser::NameIdentifier*, RecursionDetector<const CorvType*>::Deferred)
                   -> const CorvType* { return arena.make<ObjectType>(); }) {}

  // With an index: the pair at that position of each object.
  const CorvType* at(const CorvType& type, std::int32_t index) {
    // A negative index counts from the end: with three pairs, -1 becomes position 2, and -4
    // becomes -1, which is out of range and gives `Object`. The sum is done in 64 bits, so even
    // the smallest index cannot overflow.
    return walk(type, [&](const ObjectType& object) -> const CorvType* {
      const auto size = static_cast<std::int64_t>(object.properties().size());
      const std::int64_t position = index >= 0 ? index : index + size;
      if (position < 0 || position >= size) return helper_.arena().make<ObjectType>();
      return singlePairObject(*object.properties()[static_cast<std::size_t>(position)], helper_.arena());
    });
  }
  // Without one: the pair of each one-pair object.
  const CorvType* only(const CorvType& type) {
    return walk(type, [&](const ObjectType& object) -> const CorvType* {
      // With no pair or with two or more there is no single candidate, so the answer falls back to
      // `Object`.
      if (object.properties().size() != 1) return helper_.arena().make<ObjectType>();
      return singlePairObject(*object.properties().front(), helper_.arena());
    });
  }

 private:
  // Counts nested calls of walk, not types visited: the members of a wide union are at the same
  // depth.
  static constexpr int kMaxDepth = 128;

  // Reduces a type to the objects behind it and lets `onObject` answer for each, so at and only
  // share the same traversal. Types that lead to no object answer `Object`; null is not used as a
  // failure value here.
  template <class OnObject>
  const CorvType* walk(const CorvType& type, const OnObject& onObject) {
    TypeArena& arena = helper_.arena();
    if (depth_ >= kMaxDepth) return arena.make<ObjectType>();
    // The destructor lowers the depth again on each return path of the switch, so the branches
    // need no cleanup. The limit is tested before the step is counted, hence 128 nested walks run
    // and the next one answers `Object`.
    struct Step {
      int& depth;
      explicit Step(int& d) : depth(d) { ++depth; }
      ~Step() { --depth; }
    } step(depth_);
    switch (type.kind()) {
      case TypeKind::Object: return onObject(*type.as<ObjectType>());
      case TypeKind::Intersection: {
        const CorvType* resolved = helper_.resolveIntersection(type.as<IntersectionType>()->of());
        // An intersection that could not be merged stays an intersection. Walking it again would
        // repeat the same step until the depth bound.
        if (resolved->is<IntersectionType>()) return arena.make<ObjectType>();
        return walk(*resolved, onObject);
      }
      case TypeKind::Union: {
        const Types& members = type.as<UnionType>()->of();
        if (members.empty()) return arena.make<ObjectType>();
        Types answers;
        answers.reserve(members.size());
        // Members are answered separately and then unified: for index 0, the union of an object
        // with the pair a and one with the pair b combines the answer for a with the answer for b.
        for (const CorvType* member : members) answers.push_back(walk(*member, onObject));
        return helper_.unify(answers);
      }
      case TypeKind::SimpleReference:
      case TypeKind::TypeSelector: {
        const auto& reference = static_cast<const ReferenceType&>(type);
        // A reference without a target is answered here, before the guard is asked to resolve it.
        if (!reference.resolveType()) return arena.make<ObjectType>();
        return guard_.resolve(reference, [&](const CorvType& target) { return walk(target, onObject); });
      }
      default: return arena.make<ObjectType>();
    }
  }

  const TypeHelper& helper_;
  RecursionDetector<const CorvType*> guard_;
  int depth_ = 0;
};

}  // namespace

// --- `.&name`.

const ObjectKeyValueSelectorTypeResolver& ObjectKeyValueSelectorTypeResolver::instance() {
  static const ObjectKeyValueSelectorTypeResolver rule;
  return rule;
}

// Tells apart three cases: arguments this rule cannot judge (unknown), a selection that may or
// does succeed (matched), and a literal name that a closed object lacks, which is reported as an
// error.
SelectionResult ObjectKeyValueSelectorTypeResolver::select(const CorvType& lhs, const CorvType& selector,
                                                           CorvTypeResolutionContext& context, TypeNode& node) const {
  TypeArena& arena = context.arena();
  const NameType* selected = getSelectorNameType(selector, arena);
  const auto* object = lhs.as<ObjectType>();
  if (!selected || !object) return SelectionResult::unknown();
  // The selector is some name, but which one is not known, so the result may or may not hold
  // pairs.
  if (!selected->value()) return SelectionResult::matched(optionalObject(arena));
  Properties matching;
  for (const KeyValuePairType* property : object->properties()) {
    const auto* key = property->key()->as<KeyType>();
    // The search goes on after a hit, since several properties can accept the same name, and their
    // pairs are kept in order. A property whose key is no KeyType cannot be compared and is passed
    // over.
    if (key && selection::acceptsName(*key->name(), *selected, context)) matching.push_back(property);
  }
  if (!matching.empty()) return SelectionResult::matched(arena.make<ObjectType>(std::move(matching), false, false));
  // An object that is not closed may hold pairs beyond the listed ones, so a missing name is no
  // error there.
  if (!object->close()) return SelectionResult::matched(optionalObject(arena));
  selection::reportPropertyNotDefined(context, node, selected->value()->name, *object);
  return SelectionResult::noMatch(true);
}

// --- `.&n`.

const ObjectKeyValuePairIndexSelector& ObjectKeyValuePairIndexSelector::instance() {
  static const ObjectKeyValuePairIndexSelector rule;
  return rule;
}

bool ObjectKeyValuePairIndexSelector::appliesTo(std::span<const FunctionTypeParameter>,
                                                CorvTypeResolutionContext&) const {
  return true;
}

// Accepts a whole number with an optional sign that fits 32 bits: "+2" gives 2 and "-1" gives -1,
// while "1.5", "1e3" and "2147483648" give nothing.
std::optional<std::int32_t> ObjectKeyValuePairIndexSelector::literalIndex(const CorvType& index) {
  const auto* number = index.as<NumberType>();
  if (!number || !number->value()) return std::nullopt;
  std::string_view written = *number->value();
  bool negative = false;
  if (!written.empty() && (written.front() == '+' || written.front() == '-')) {
    negative = written.front() == '-';
    // std::from_chars takes a leading minus but no plus. The sign is therefore cut off here and
    // only a minus is put back before parsing.
    written.remove_prefix(1);
  }
  if (written.empty()) return std::nullopt;
  // Checking the digits first also rejects a second sign, as in "--1".
  for (char c : written) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::string text = (negative ? "-" : "") + std::string(written);
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto parsed = std::from_chars(text.data(), end, value);
  // The error code catches values outside the 32-bit range, such as 2147483648; the digits alone
  // do not show that.
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return value;
}

const CorvType* ObjectKeyValuePairIndexSelector::resolveSelection(const CorvType& type, std::int32_t index,
                                                                  const TypeHelper& helper) {
  // A new walk per call starts with an empty guard and depth zero, so one selection cannot affect
  // the next.
  return PairWalk(helper).at(type, index);
}

const CorvType* ObjectKeyValuePairIndexSelector::resolveOnePropertySelection(const CorvType& type,
                                                                             const TypeHelper& helper) {
  return PairWalk(helper).only(type);
}

const CorvType* ObjectKeyValuePairIndexSelector::resolve(std::span<const CorvType* const> argumentTypes,
                                                         CorvTypeResolutionContext& context, TypeNode&,
                                                         const CorvType*) const {
  if (argumentTypes.size() < 2 || !argumentTypes[0] || !argumentTypes[1]) return nullptr;
  const TypeHelper& helper = context.typeHelper();
  // An index without a usable literal value does not fail: the answer is then the pair of an
  // object that has exactly one, and `Object` otherwise.
  if (std::optional<std::int32_t> index = literalIndex(*argumentTypes[1])) {
    return resolveSelection(*argumentTypes[0], *index, helper);
  }
  return resolveOnePropertySelection(*argumentTypes[0], helper);
}

// --- `obj[n]`.

const ObjectIndexSelectorCustomTypeResolver& ObjectIndexSelectorCustomTypeResolver::instance() {
  static const ObjectIndexSelectorCustomTypeResolver rule;
  return rule;
}

// The type of the index is not consulted, so the answer covers any position: the unified type of
// the property values, marked optional.
SelectionResult ObjectIndexSelectorCustomTypeResolver::select(const CorvType& lhs, const CorvType&,
                                                              CorvTypeResolutionContext& context, TypeNode&) const {
  const auto* object = lhs.as<ObjectType>();
  if (!object) return SelectionResult::unknown();
  const Properties& properties = object->properties();
  if (properties.empty() && object->close()) return SelectionResult::noMatch(true);
  // An object that is not closed can be judged only if it has a pattern property; its listed
  // values alone would not describe what it may hold.
  if (!object->close() && !TypeHelper::hasPatternProperty(properties)) return SelectionResult::noMatch(false);
  Types values;
  values.reserve(properties.size());
  for (const KeyValuePairType* property : properties) values.push_back(property->value());
  TypeArena& arena = context.arena();
  const CorvType* unified = context.typeHelper().unify(values);
  // Values that do not unify to a single type are widened to Any instead of exposing the union.
  if (unified->is<UnionType>()) return SelectionResult::matched(arena.make<AnyType>());
  return SelectionResult::matched(selection::withOptionalMark(arena, unified, true));
}

// --- Fields of DateTime and Time.

const ZonedInstantValueSelectorTypeResolver& ZonedInstantValueSelectorTypeResolver::instance() {
  static const ZonedInstantValueSelectorTypeResolver rule;
  return rule;
}

bool ZonedInstantValueSelectorTypeResolver::appliesTo(std::span<const FunctionTypeParameter>,
                                                      CorvTypeResolutionContext&) const {
  return true;
}

// Answers TimeZone when the field is literally "timezone", given as a String or as a Name.
// Everything else gives Number, including a missing field and one whose value is not known.
const CorvType* ZonedInstantValueSelectorTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                               CorvTypeResolutionContext& context, TypeNode&,
                                                               const CorvType*) const {
  TypeArena& arena = context.arena();
  const CorvType* field = argumentTypes.size() >= 2 ? argumentTypes[1] : nullptr;
  bool timezone = false;
  if (field) {
    // Comparing an empty optional with the text is simply false, so no check is needed here. The
    // Name case reads a member through the optional and has to test it first.
    if (const auto* text = field->as<StringType>()) timezone = text->value() == "timezone";
    if (const auto* name = field->as<NameType>()) timezone = name->value() && name->value()->name == "timezone";
  }
  if (timezone) return arena.make<TimeZoneType>();
  return arena.make<NumberType>();
}

// This and the following functions hand out the same single instances as CustomTypeResolver
// references, so callers can do without the concrete classes.
const CustomTypeResolver& objectKeyValueSelectorTypeResolver() {
  return ObjectKeyValueSelectorTypeResolver::instance();
}
const CustomTypeResolver& objectKeyValuePairIndexSelector() { return ObjectKeyValuePairIndexSelector::instance(); }
const CustomTypeResolver& objectIndexSelectorCustomTypeResolver() {
  return ObjectIndexSelectorCustomTypeResolver::instance();
}
const CustomTypeResolver& zonedInstantValueSelectorTypeResolver() {
  return ZonedInstantValueSelectorTypeResolver::instance();
}

}  // namespace corvane::ts
