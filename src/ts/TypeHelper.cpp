// Assignability (checkAssignment and its entry points): actual-side rules, then expected-side
// rules, then the closing rule (a TypeMismatch when the walk failed and the collector holds no
// error). References go through the walk's pair guard, so recursive types compare coinductively.
#include "ts/TypeHelper.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Casting.h"
#include "platform/math/BigDecimal.h"
#include "ts/CorvTypeTraverse.h"
#include "ts/MemberCoverIndex.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeSteps.h"
#include "ts/UntypedFunctionInference.h"

namespace corvane::ts {

using parser::MessageCollector;

namespace {

constexpr std::string_view kContravariant = "Function parameters are contravariant.";

const ReferenceType& asReference(const CorvType& type) { return static_cast<const ReferenceType&>(type); }

// A walk like `walk` with another path, collector or mode.
TypeHelper::Walk with(const TypeHelper::Walk& walk, const SelectionPath* path, MessageCollector* collector) {
  TypeHelper::Walk changed = walk;
  changed.path = path;
  changed.collector = collector;
  return changed;
}

// The step name of a property in object rule paths.
std::string stepName(const KeyValuePairType& property) {
  if (const auto* key = property.key()->as<KeyType>()) {
    if (const auto* name = key->name()->as<NameType>()) return name->value() ? name->value()->name : "_";
  }
  return "(" + property.key()->toString(false, true) + ")";
}

bool sameNumber(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  if (*a == *b) return true;
  const std::string_view left = *a;
  const std::string_view right = *b;
  if (left != "-0" && right != "-0" && canonicalInteger(left) && canonicalInteger(right)) return false;
  try {
    return platform::BigDecimal::parse(*a).compareTo(platform::BigDecimal::parse(*b)) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

// The literal of a text, number or boolean member as a key that two members share exactly when
// their literals are the same for sameNumber and the types' equality: a tag per kind (and, for a
// number, per written form) and the literal's text, read in place where it is the key as written.
// A member without a literal (its base type) has no text; false for any other member.
struct LiteralKey {
  char tag = 0;  // 0: the base type
  std::string_view text;
  bool operator==(const LiteralKey& other) const { return tag == other.tag && text == other.text; }
};

bool simpleLiteralKey(const CorvType& type, LiteralKey& key, std::vector<std::string>& made, std::size_t room) {
  if (type.isReference()) return false;
  key = LiteralKey{};
  switch (type.kind()) {
    case TypeKind::String: {
      const auto& value = type.as<StringType>()->value();
      if (value) key = LiteralKey{'s', *value};
      return true;
    }
    case TypeKind::Boolean: {
      const auto& value = type.as<BooleanType>()->value();
      if (value) key = LiteralKey{'b', *value ? "t" : "f"};
      return true;
    }
    case TypeKind::Number: {
      const auto& value = type.as<NumberType>()->value();
      if (!value) return true;
      std::string text;
      const NumberLiteralKey number = numberLiteralKey(*value, text);
      key = LiteralKey{number.tag, number.text};
      if (!text.empty()) {
        // The texts made here stay put: the list is sized for every member at its first use.
        if (made.empty()) made.reserve(room);
        made.push_back(std::move(text));
        key.text = made.back();
      }
      return true;
    }
    default: return false;
  }
}

// dedupTypes over members that are all texts, numbers and booleans, by their literals: a member is
// covered by one of its kind without a literal and by one with the same literal, so each kind with
// a base member keeps its last base member, and each other kind the last member of each literal,
// in their order, in place. False (the list untouched) when some member is of another kind.
// Room for n values: the stack's where they fit, else the heap list's.
template <class T, std::size_t N>
T* roomFor(std::size_t n, T (&here)[N], std::vector<T>& heap) {
  if (n <= N) return here;
  heap.resize(n);
  return heap.data();
}

bool dedupSimpleLiterals(Types& members) {
  // The literals met in an open-addressing table of member numbers + 1, each slot holding the
  // last member of its literal so far. A few members' lists stand on the stack.
  constexpr std::size_t kOnStack = 16;
  const std::size_t count = members.size();
  LiteralKey keysHere[kOnStack];
  std::vector<LiteralKey> keysHeap;
  LiteralKey* const keys = roomFor(count, keysHere, keysHeap);
  std::vector<std::string> made;
  for (std::size_t i = 0; i < count; ++i) {
    if (!simpleLiteralKey(*members[i], keys[i], made, count)) return false;
  }
  // Per kind, the last base member; per kind and literal, whether a member is its literal's last.
  std::size_t lastBase[3] = {count, count, count};
  auto kindSlot = [](const CorvType& type) {
    return type.kind() == TypeKind::String ? 0 : type.kind() == TypeKind::Number ? 1 : 2;
  };
  std::size_t capacity = 8;
  while (capacity < count * 2) capacity *= 2;
  const std::size_t mask = capacity - 1;
  std::uint32_t slotsHere[2 * kOnStack];
  std::vector<std::uint32_t> slotsHeap;
  std::uint32_t* const slots = roomFor(capacity, slotsHere, slotsHeap);
  std::fill(slots, slots + capacity, 0u);
  std::uint8_t lastHere[kOnStack];
  std::vector<std::uint8_t> lastHeap;
  std::uint8_t* const lastOfLiteral = roomFor(count, lastHere, lastHeap);
  std::fill(lastOfLiteral, lastOfLiteral + count, std::uint8_t{0});
  for (std::size_t i = 0; i < count; ++i) {
    const LiteralKey& literal = keys[i];
    if (literal.tag == 0) {
      lastBase[kindSlot(*members[i])] = i;
      continue;
    }
    std::size_t at = (std::hash<std::string_view>()(literal.text) ^ static_cast<unsigned char>(literal.tag)) & mask;
    while (slots[at] != 0 && !(keys[slots[at] - 1] == literal)) at = (at + 1) & mask;
    if (slots[at] != 0) lastOfLiteral[slots[at] - 1] = 0;
    slots[at] = static_cast<std::uint32_t>(i + 1);
    lastOfLiteral[i] = 1;
  }
  // The kept members moved to the front: a write never passes the member read.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t base = lastBase[kindSlot(*members[i])];
    if (base != count ? i == base : lastOfLiteral[i]) members[kept++] = members[i];
  }
  members.resize(kept);
  return true;
}

}  // namespace

bool TypeHelper::isSimpleKind(TypeKind kind) {
  switch (kind) {
    case TypeKind::String:
    case TypeKind::Any:
    case TypeKind::Boolean:
    case TypeKind::Number:
    case TypeKind::Range:
    case TypeKind::Uri:
    case TypeKind::DateTime:
    case TypeKind::LocalDateTime:
    case TypeKind::LocalDate:
    case TypeKind::LocalTime:
    case TypeKind::Time:
    case TypeKind::TimeZone:
    case TypeKind::Period:
    case TypeKind::Binary:
    case TypeKind::TypeType:
    case TypeKind::Regex:
    case TypeKind::Null:
    case TypeKind::Nothing: return true;
    default: return false;
  }
}

namespace {

// The same kind, with the expected literal when the expected type has one.
template <class T>
bool literalFits(const CorvType& actual, const T& expected) {
  const auto* same = actual.as<T>();
  return same && (!expected.value() || same->value() == expected.value());
}

}  // namespace

// A value checked against a long union fits it when it fits a member. The union's leaves (its
// members behind their references, with the members of the unions found there in their place,
// `unionLeaves`) are filed by their literals (`LiteralRefusals`, which the helper keeps with the
// union) and by their forms (`MemberCoverIndex`): when a literal of the value tells the leaves
// apart, the members that do not surely refuse it are tried; else those that may cover it (most
// values of a union of literal objects fit those of their own form), then those of its form with
// its objects open (a closed object, a literal's, fits the open members of its properties, which no
// form of its own holds). Each member is tried once, and only when none of them takes the value
// every member in order, as the check would. A union met once in a check is read member by member;
// its indexes are made the second time a value meets it (the items of an array, the members of an
// actual union).
class TypeHelper::ExpectedUnions {
 public:
  explicit ExpectedUnions(const TypeHelper& helper) : helper_(helper) {}

  // Whether a member of the union that may take `actual` takes it; false leaves the check to every
  // member.
  template <class Fits>
  bool fitsLikelyMember(const CorvType& actual, const UnionType& expected, const Fits& fits) {
    // What no index files (its members are offered every member): left to the check at once.
    if (actual.is<UnionType>() || actual.is<IntersectionType>() || actual.isReference()) return false;
    if (!unions_) unions_ = std::make_unique<std::unordered_map<const UnionType*, Met>>();
    Met& met = (*unions_)[&expected];
    if (++met.times < 2) return false;
    LiteralRefusals& literals = helper_.literalsOf(expected);
    const UnionLeaves& leaves = literals.leaves();
    if (!met.index) {
      met.index.emplace(leaves.leaves);
      met.tried.assign(expected.of().size(), 0);
    }
    if (const std::vector<std::uint32_t>* may = literals.mayTake(actual)) {
      // A copy: a member's check may ask the index again.
      const std::vector<std::uint32_t> members = *may;
      return std::any_of(members.begin(), members.end(), fits);
    }
    const std::uint32_t question = ++met.questions;
    const auto tries = [&](std::size_t leaf) {
      const std::uint32_t owner = leaves.owners[leaf];
      if (met.tried[owner] == question) return false;
      met.tried[owner] = question;
      return fits(owner);
    };
    if (!met.index->plain(actual)) return false;
    return met.index->mayCover(actual, tries) || met.index->mayTakeAsOpen(actual, tries);
  }

 private:
  struct Met {
    std::size_t times = 0;
    std::optional<MemberCoverIndex> index;  // of the leaves
    std::vector<std::uint32_t> tried;       // per member, the last question that tried it
    std::uint32_t questions = 0;
  };
  const TypeHelper& helper_;
  // Made when a check first meets a long union: most checks meet none.
  std::unique_ptr<std::unordered_map<const UnionType*, Met>> unions_;
};

bool TypeHelper::entry(const CorvType& actual, const CorvType& expected, MessageCollector* collector,
                       const CorvTypeResolutionContext* context, bool inferenceFlag, bool substitutionMode,
                       bool erasureMode, const NoImplicitBounds* noImplicitBounds) const {
  MessageCollector scratch;
  auto guard = answeringChainGuard(true);
  Walk walk;
  walk.context = context;
  walk.inferenceFlag = inferenceFlag;
  walk.substitutionMode = substitutionMode;
  walk.erasureMode = erasureMode;
  walk.guard = &guard;
  // Paths are immutable: every check starts from the one empty path, not a new one in the arena.
  static const ObjectSelectionPath* const kEmptyPath = new ObjectSelectionPath();
  walk.path = kEmptyPath;
  walk.collector = collector ? collector : &scratch;
  walk.noImplicitBounds = noImplicitBounds;
  ExpectedUnions unions(*this);
  walk.unions = &unions;
  return checkAssignment(actual, expected, walk);
}

bool TypeHelper::canBeAssignedTo(const CorvType& actual, const CorvType& expected, MessageCollector* collector,
                                 const CorvTypeResolutionContext* context, bool inferenceFlag,
                                 const NoImplicitBounds* noImplicitBounds) const {
  return entry(actual, expected, collector, context, inferenceFlag, false, false, noImplicitBounds);
}

bool TypeHelper::canBeSubstituted(const CorvType& actual, const CorvType& expected, MessageCollector* collector,
                                  const CorvTypeResolutionContext* context,
                                  const NoImplicitBounds* noImplicitBounds) const {
  return entry(actual, expected, collector, context, false, true, false, noImplicitBounds);
}

bool TypeHelper::canBeSubstitutedWithErasure(const CorvType& actual, const CorvType& expected,
                                             MessageCollector* collector,
                                             const CorvTypeResolutionContext* context) const {
  return entry(actual, expected, collector, context, false, true, true, nullptr);
}

bool TypeHelper::checkAssignment(const CorvType& actual, const CorvType& expected, const Walk& walk) const {
  if (&actual == &expected) return true;
  enterTypeStep();
  if (actual.isReference() || expected.isReference()) {
    return walk.guard->resolve(actual, expected, [&](const CorvType& a, const CorvType& e) {
      return checkAssignment(a, e, walk);
    });
  }
  const auto check = [&](const CorvType& a, const CorvType& e) { return checkAssignment(a, e, walk); };
  const parser::CorvLocationRef& location = actual.location();
  auto mismatch = [&] {
    walk.collector->error(TypeMismatch::make(&expected, &actual, walk.path), location);
  };

  std::optional<bool> result;
  switch (actual.kind()) {
    case TypeKind::Union: {
      progress();
      const Types& members = actual.as<UnionType>()->of();
      if (walk.erasureMode) {
        result = std::any_of(members.begin(), members.end(), [&](const CorvType* m) { return check(*m, expected); });
      } else {
        result = std::all_of(members.begin(), members.end(), [&](const CorvType* m) { return check(*m, expected); });
      }
      break;
    }
    case TypeKind::Intersection: result = checkIntersectionActual(*actual.as<IntersectionType>(), expected, walk); break;
    case TypeKind::TypeParameter:
      if (!isTypeParameter(expected)) result = checkTypeParameterActual(*actual.as<TypeParameter>(), expected, walk);
      break;
    case TypeKind::DynamicReturn:
    case TypeKind::Nothing: result = true; break;
    default: break;
  }

  if (!result) {
    switch (expected.kind()) {
      case TypeKind::Intersection:
        result = checkIntersectionExpected(actual, *expected.as<IntersectionType>(), walk);
        break;
      case TypeKind::Union: result = checkExpectedUnion(actual, *expected.as<UnionType>(), walk); break;
      case TypeKind::Object: result = checkObject(actual, *expected.as<ObjectType>(), walk); break;
      case TypeKind::KeyValuePair: result = checkProperty(actual, *expected.as<KeyValuePairType>(), walk); break;
      case TypeKind::Key: result = checkKey(actual, *expected.as<KeyType>(), walk); break;
      case TypeKind::NameValuePair: result = checkAttribute(actual, *expected.as<NameValuePairType>(), walk); break;
      case TypeKind::Name: {
        const auto* actualName = actual.as<NameType>();
        const auto& expectedName = expected.as<NameType>()->value();
        if (!actualName) {
          result = false;
        } else if (!expectedName) {
          result = true;
        } else {
          result = actualName->value() && expectedName->selectedBy(*actualName->value());
        }
        break;
      }
      case TypeKind::Array: {
        const auto* array = actual.as<ArrayType>();
        if (!array) {
          result = false;
        } else if (walk.erasureMode) {
          result = true;
        } else {
          MessageCollector items;
          Walk inner = with(walk, walk.path->itemArray(arena_), &items);
          inner.erasureMode = false;
          result = checkAssignment(*array->of(), *expected.as<ArrayType>()->of(), inner);
          if (!*result) mergeCollectorsAndTrace(*walk.collector, items, expected);
        }
        break;
      }
      case TypeKind::TypeType: {
        const auto* value = actual.as<TypeType>();
        if (!value) {
          result = false;
        } else {
          MessageCollector inner;
          result = checkAssignment(*value->denotedType(), *expected.as<TypeType>()->denotedType(),
                                   with(walk, walk.path, &inner));
          if (!*result) mergeCollectorsAndTrace(*walk.collector, inner, expected);
        }
        break;
      }
      case TypeKind::TypeParameter:
        result = checkExpectedTypeParameter(actual, *expected.as<TypeParameter>(), walk);
        break;
      case TypeKind::Function: result = checkFunction(actual, *expected.as<FunctionType>(), walk); break;
      case TypeKind::Any:
      case TypeKind::DynamicReturn: result = true; break;
      // Literals compare by text: the Number 1.0 is not assignable to 1.
      case TypeKind::String: result = literalFits(actual, *expected.as<StringType>()); break;
      case TypeKind::Boolean: result = literalFits(actual, *expected.as<BooleanType>()); break;
      case TypeKind::Number: result = literalFits(actual, *expected.as<NumberType>()); break;
      default: result = actual.kind() == expected.kind(); break;
    }
  }

  if (!*result && !walk.collector->hasErrors()) mismatch();
  return *result;
}

bool TypeHelper::checkTypeParameterActual(const TypeParameter& actual, const CorvType& expected,
                                          const Walk& walk) const {
  const parser::CorvLocationRef& location = actual.location();
  bool ok;
  if (const CorvType* top = actual.top()) {
    if (walk.substitutionMode) {
      // The bound and the expected type overlap.
      ok = !resolveIntersection(Types{top, &expected})->is<NothingType>();
    } else {
      ok = checkAssignment(*top, expected, walk);
    }
  } else if (const CorvType* bottom = actual.bottom()) {
    return checkAssignment(*bottom, expected, walk);
  } else if (walk.noImplicitBounds && walk.noImplicitBounds->count(&actual)) {
    return true;
  } else {
    MessageCollector scratch;
    ok = checkAssignment(*arena_.make<AnyType>(), expected, with(walk, walk.path, &scratch));
  }
  if (!ok) walk.collector->error(TypeMismatch::make(&expected, &actual, walk.path), location);
  return ok;
}

bool TypeHelper::checkExpectedTypeParameter(const CorvType& actual, const TypeParameter& expected,
                                            const Walk& walk) const {
  if (walk.substitutionMode) {
    MessageCollector upper, lower;
    return (!expected.top() || canBeSubstituted(actual, *expected.top(), &upper, walk.context, walk.noImplicitBounds)) &&
           (!expected.bottom() ||
            canBeSubstituted(*expected.bottom(), actual, &lower, walk.context, walk.noImplicitBounds));
  }
  const auto* parameter = actual.as<TypeParameter>();
  MessageCollector scratch;
  if (parameter && parameter->top() &&
      canBeSubstituted(actual, *parameter->top(), &scratch, walk.context, walk.noImplicitBounds)) {
    return true;
  }
  walk.collector->error(TypeMismatch::make(&expected, &actual, walk.path), actual.location());
  return false;
}

bool TypeHelper::checkIntersectionActual(const IntersectionType& actual, const CorvType& expected,
                                         const Walk& walk) const {
  progress();
  // An intersection of the very same members is the same type (a value's declared type checked
  // against itself): no member needs checking.
  if (const auto* same = expected.as<IntersectionType>(); same && same->of() == actual.of()) return true;
  ResolvedIntersections resolving(walkPaths().checked);
  if (!resolving.enter(actual)) {
    // Met again while it is being resolved further up (a recursive type): its values are values of
    // every member, so one member that fits is enough.
    for (const CorvType* member : actual.of()) {
      MessageCollector inner;
      if (checkAssignment(*member, expected, with(walk, walk.path, &inner))) return true;
    }
    walk.collector->error(TypeMismatch::make(&expected, &actual, walk.path), actual.location());
    return false;
  }
  const CorvType* resolved = resolveIntersection(actual.of());
  const auto* intersection = resolved->as<IntersectionType>();
  if (!intersection) return checkAssignment(*resolved, expected, walk);
  if (const auto* other = expected.as<IntersectionType>()) {
    if (intersection->of().size() != other->of().size()) return false;
    return std::all_of(intersection->of().begin(), intersection->of().end(), [&](const CorvType* a) {
      return std::any_of(other->of().begin(), other->of().end(),
                         [&](const CorvType* e) { return checkAssignment(*a, *e, walk); });
    });
  }
  return std::all_of(intersection->of().begin(), intersection->of().end(),
                     [&](const CorvType* m) { return checkAssignment(*m, expected, walk); });
}

bool TypeHelper::checkIntersectionExpected(const CorvType& actual, const IntersectionType& expected,
                                           const Walk& walk) const {
  progress();
  ResolvedIntersections resolving(walkPaths().checked);
  const CorvType* resolved = resolving.enter(expected) ? resolveIntersection(expected.of()) : &expected;
  if (const auto* intersection = resolved->as<IntersectionType>()) {
    return std::all_of(intersection->of().begin(), intersection->of().end(),
                       [&](const CorvType* e) { return checkAssignment(actual, *e, walk); });
  }
  if (resolved->is<NothingType>()) {
    walk.collector->error(TypeMismatch::make(&expected, &actual, walk.path), actual.location());
    return false;
  }
  MessageCollector inner;
  const bool ok = checkAssignment(actual, *resolved, with(walk, walk.path, &inner));
  if (!ok) mergeCollectorsAndTrace(*walk.collector, inner, expected);
  return ok;
}

bool TypeHelper::checkExpectedUnion(const CorvType& actual, const UnionType& expected, const Walk& walk) const {
  progress();
  if (walk.unions && expected.of().size() > kComparedPairwise &&
      walk.unions->fitsLikelyMember(actual, expected, [&](std::size_t at) {
        MessageCollector scratch;
        Walk member = with(walk, walk.path, &scratch);
        member.inferenceFlag = false;
        return checkAssignment(actual, *expected.of()[at], member);
      })) {
    return true;
  }
  std::vector<MessageCollector> collectors(expected.of().size());
  for (std::size_t i = 0; i < expected.of().size(); ++i) {
    Walk member = with(walk, walk.path, &collectors[i]);
    member.inferenceFlag = false;
    if (checkAssignment(actual, *expected.of()[i], member)) return true;
  }
  if (isSimpleKind(actual.kind())) {
    walk.collector->error(TypeMismatch::make(&expected, &actual, walk.path), actual.location());
    return false;
  }
  for (const auto& collector : collectors) mergeCollectorsAndTrace(*walk.collector, collector, expected);
  return false;
}

bool TypeHelper::checkFunction(const CorvType& actual, const FunctionType& expected, const Walk& walk) const {
  const auto* function = actual.as<FunctionType>();
  if (!function) return false;
  if (!function->overloads().empty()) {
    return std::any_of(function->overloads().begin(), function->overloads().end(),
                       [&](const FunctionType* overload) { return checkAssignment(*overload, expected, walk); });
  }
  const auto& actualParams = function->params();
  const auto& expectedParams = expected.params();
  const std::size_t n = actualParams.size();
  const std::size_t m = expectedParams.size();
  auto typesOf = [](const std::vector<FunctionTypeParameter>& params) {
    Types types;
    for (const auto& param : params) types.push_back(param.wtype);
    return types;
  };
  auto allOptional = [](auto begin, auto end) {
    return std::all_of(begin, end, [](const FunctionTypeParameter& p) { return p.optional; });
  };
  bool ok;
  if (n == m) {
    ok = canFunctionParameterByAssigned(actualParams, expectedParams, walk);
  } else if (n == 0) {
    walk.collector->error(NotEnoughArgumentMessage::make(typesOf(expectedParams), typesOf(actualParams), &expected,
                                                         &actual),
                          actual.location());
    ok = false;
  } else if (n < m) {
    // A call drops the arguments past the function's parameters: the first ones are paired.
    ok = canFunctionParameterByAssigned(actualParams, expectedParams, walk);
  } else if (actualParams.front().optional) {
    const auto split = actualParams.begin() + static_cast<std::ptrdiff_t>(n - m);
    if (allOptional(actualParams.begin(), split)) {
      ok = canFunctionParameterByAssigned({split, actualParams.end()}, expectedParams, walk);
    } else {
      walk.collector->error(TooManyArgumentMessage::make(typesOf(expectedParams), typesOf(actualParams), &expected,
                                                         &actual),
                            actual.location());
      ok = false;
    }
  } else {
    const auto split = actualParams.begin() + static_cast<std::ptrdiff_t>(m);
    if (allOptional(split, actualParams.end())) {
      ok = canFunctionParameterByAssigned({actualParams.begin(), split}, expectedParams, walk);
    } else {
      walk.collector->error(TooManyArgumentMessage::make(typesOf(expectedParams), typesOf(actualParams), &expected,
                                                         &actual),
                            actual.location());
      ok = false;
    }
  }
  if (!ok) return false;
  if (const auto* dynamic = function->returnType()->as<DynamicReturnType>()) {
    // Inferred for the expected parameter types; an untyped expected function, or no type graph,
    // accepts it as it is.
    const bool untypedExpected = std::any_of(expectedParams.begin(), expectedParams.end(), [](const auto& p) {
      return p.wtype && isDynamicTypeParameter(*p.wtype);
    });
    if (untypedExpected || !walk.context) return true;
    Types arguments = typesOf(expectedParams);
    if (arguments.size() > n) arguments.resize(n);
    std::optional<const CorvType*> inferred =
        inferUntypedFunctionReturn(*walk.context, arguments, nullptr, *dynamic, walk.inferenceFlag, *walk.collector);
    if (!inferred) return !walk.collector->hasErrors();
    Walk result = with(walk, walk.path->returnType(arena_, n, **inferred), walk.collector);
    return checkAssignment(**inferred, *expected.returnType(), result);
  }
  Walk result = with(walk, walk.path->returnType(arena_, n, *function->returnType()), walk.collector);
  return checkAssignment(*function->returnType(), *expected.returnType(), result);
}

bool TypeHelper::canFunctionParameterByAssigned(const std::vector<FunctionTypeParameter>& actual,
                                                const std::vector<FunctionTypeParameter>& expected,
                                                const Walk& walk) const {
  if (walk.erasureMode) return true;
  const std::size_t count = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < count; ++i) {
    const FunctionTypeParameter& p = actual[i];
    const FunctionTypeParameter& q = expected[i];
    if (isDynamicTypeParameter(*p.wtype)) continue;
    MessageCollector inner;
    Walk parameter = with(walk, walk.path->arg(arena_, p.name, p.wtype, static_cast<std::int32_t>(i)), &inner);
    parameter.erasureMode = false;
    // Contravariant: the expected parameter's type must fit the actual one's.
    const bool ok = checkAssignment(*q.wtype, *p.wtype, parameter);
    for (const auto& entry : inner.errorMessages()) {
      if (auto* typeMismatch = core::dynCast<TypeMismatch>(entry.message.get())) {
        auto swapped = TypeMismatch::make(typeMismatch->actualType(), typeMismatch->expectedType(), typeMismatch->path());
        swapped->addDetail(std::string(kContravariant));
        walk.collector->error(swapped, typeMismatch->expectedType()->location());
      } else if (auto* typeMessage = core::dynCast<parser::TypeMessage>(entry.message.get())) {
        typeMessage->addDetail(std::string(kContravariant));
        walk.collector->error(entry.message, p.wtype->location());
      } else {
        walk.collector->error(entry.message, p.wtype->location());
      }
    }
    for (const auto& warning : inner.warningMessages()) walk.collector->warning(warning.message, p.wtype->location());
    if (!ok) return false;
  }
  return true;
}

bool TypeHelper::checkObject(const CorvType& actual, const ObjectType& expected, const Walk& walk) const {
  const auto* object = actual.as<ObjectType>();
  if (!object) return false;
  if (expected.close() && !object->close()) {
    walk.collector->error(CloseDoesNotAllowOpen::make(&expected, object), actual.location());
    return false;
  }
  // An open object without properties takes every object's properties as extra ones.
  if (!expected.close() && expected.properties().empty()) return true;
  for (const auto& [p, a] : ObjectTypeHelper::matchLeftProperties(*this, expected.properties(), object->properties(),
                                                                  walk.substitutionMode)) {
    if (p && a) {
      if (a->repeated() && !p->repeated()) {
        walk.collector->error(
            RepeatedFieldNotSupported::make(walk.path->field(arena_, stepName(*p)), &expected, object),
            actual.location());
        return false;
      }
      if (!checkAssignment(*a, *p, walk)) return false;
    } else if (p) {
      if (p->optional() || !p->key()->is<KeyType>()) continue;
      walk.collector->error(MissingRequiredProperty::make(walk.path->field(arena_, stepName(*p)), &expected, object),
                            actual.location());
      return false;
    } else if (expected.close()) {
      // An optional property of an empty type is never present: no extra property.
      if (a->optional() && isEmptyType(*a->value())) continue;
      walk.collector->error(CloseDoesNotAllowExtraProperties::make(walk.path, a, &expected, object), a->location());
      return false;
    }
  }
  return true;
}

bool TypeHelper::checkProperty(const CorvType& actual, const KeyValuePairType& expected, const Walk& walk) const {
  const auto* property = actual.as<KeyValuePairType>();
  if (!property) return false;
  if (!expected.optional() && property->optional()) {
    walk.collector->error(RequiredFieldDoesNotAllowOptional::make(&expected, property), expected.location());
    return false;
  }
  Walk inner = with(walk, walk.path->field(arena_, expected.getKeyName()), walk.collector);
  return checkAssignment(*property->key(), *expected.key(), inner) &&
         checkAssignment(*property->value(), *expected.value(), inner);
}

bool TypeHelper::checkKey(const CorvType& actual, const KeyType& expected, const Walk& walk) const {
  const auto* key = actual.as<KeyType>();
  if (!key || !checkAssignment(*key->name(), *expected.name(), walk)) return false;
  for (const auto* attribute : expected.attrs()) {
    const auto* name = attribute->name()->as<NameType>();
    if (!name || !name->value()) continue;
    if (const auto* found = ObjectTypeHelper::selectAttribute(*name->value(), key->attrs())) {
      if (!checkAssignment(*found, *attribute, walk)) return false;
    } else if (!attribute->optional()) {
      walk.collector->error(
          MissingRequiredProperty::make(walk.path->field(arena_, "@" + name->value()->toString()), &expected, key),
          actual.location());
      return false;
    }
  }
  return true;
}

bool TypeHelper::checkAttribute(const CorvType& actual, const NameValuePairType& expected, const Walk& walk) const {
  const auto* attribute = actual.as<NameValuePairType>();
  if (!attribute) return false;
  Walk inner = with(walk, walk.path->field(arena_, "@" + expected.name()->toString()), walk.collector);
  return checkAssignment(*attribute->name(), *expected.name(), inner) &&
         checkAssignment(*attribute->value(), *expected.value(), inner);
}

MessageCollector& TypeHelper::mergeCollectorsAndTrace(MessageCollector& target, const MessageCollector& source,
                                                      const CorvType& trace) {
  for (const auto& entry : source.errorMessages()) {
    if (auto* message = core::dynCast<parser::TypeMessage>(entry.message.get())) {
      const CorvType* traced = &trace;
      message->addTrace([traced] { return diag::typeToString(traced); });
    }
  }
  return target.mergeWith(source);
}

bool TypeHelper::isOfType(const CorvType* type, TypeKind kind) {
  std::unordered_set<const CorvType*> seen;
  std::function<bool(const CorvType*)> test = [&](const CorvType* t) -> bool {
    if (!t) return false;
    if (t->isReference()) {
      if (!seen.insert(t).second) return false;
      return test(asReference(*t).resolveType());
    }
    if (const auto* members = t->as<UnionType>()) {
      return std::all_of(members->of().begin(), members->of().end(), test);
    }
    return t->kind() == kind;
  };
  return test(type);
}

bool TypeHelper::isTypeParameter(const CorvType& type) {
  auto guard = answeringGuard(false);
  std::function<bool(const CorvType&)> test = [&](const CorvType& t) -> bool {
    if (t.is<TypeParameter>()) return true;
    if (const auto* members = t.as<UnionType>()) {
      return std::any_of(members->of().begin(), members->of().end(), [&](const CorvType* m) { return test(*m); });
    }
    if (t.isReference()) return guard.resolve(asReference(t), test);
    return false;
  };
  return test(type);
}

bool TypeHelper::isArrayType(const CorvType& type, TypeKind kind) {
  const CorvType* target = dereference(&type);
  const auto* array = target ? target->as<ArrayType>() : nullptr;
  return array && isOfType(array->of(), kind);
}

const CorvType* TypeHelper::getArrayType(const CorvType& type) const {
  std::unordered_set<const CorvType*> seen;
  std::function<const CorvType*(const CorvType&)> items = [&](const CorvType& t) -> const CorvType* {
    if (const auto* array = t.as<ArrayType>()) return array->of();
    if (t.isReference()) {
      if (!seen.insert(&t).second) return nullptr;
      return items(*asReference(t).resolveType());
    }
    if (const auto* members = t.as<UnionType>()) {
      Types found;
      for (const auto* member : members->of()) {
        if (const CorvType* item = items(*member)) found.push_back(item);
      }
      if (found.empty()) return nullptr;
      return unify(found);
    }
    if (const auto* intersection = t.as<IntersectionType>()) {
      const CorvType* resolved = resolveIntersection(intersection->of());
      return resolved->is<IntersectionType>() ? nullptr : items(*resolved);
    }
    return nullptr;
  };
  return items(type);
}

const FunctionType* TypeHelper::asFunctionType(const CorvType& type) const {
  std::unordered_set<const CorvType*> seen;
  const CorvType* current = &type;
  while (current && seen.insert(current).second) {
    if (const auto* function = current->as<FunctionType>()) return function;
    if (current->isReference()) {
      current = asReference(*current).resolveType();
    } else if (const auto* intersection = current->as<IntersectionType>()) {
      const CorvType* resolved = resolveIntersection(intersection->of());
      if (resolved->is<IntersectionType>()) return nullptr;
      current = resolved;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

bool TypeHelper::isEmptyType(const CorvType& type) const {
  if (type.is<NothingType>()) return true;
  if (const auto* object = type.as<ObjectType>()) {
    for (const auto* property : object->properties()) {
      const auto* key = property->key()->as<KeyType>();
      if (!key || property->optional()) continue;
      if (isEmptyType(*property->value())) return true;
      for (const auto* attribute : key->attrs()) {
        if (!attribute->optional() && isEmptyType(*attribute->value())) return true;
      }
    }
    return false;
  }
  NothingType nothing;
  return areEqualStructurally(nothing, type, false);
}

bool TypeHelper::isSingletonType(const CorvType& type) {
  switch (type.kind()) {
    case TypeKind::String: return type.as<StringType>()->value().has_value();
    case TypeKind::Number: return type.as<NumberType>()->value().has_value();
    case TypeKind::Boolean: return type.as<BooleanType>()->value().has_value();
    case TypeKind::Null: return true;
    case TypeKind::Object: {
      const auto& object = *type.as<ObjectType>();
      if (!object.close()) return false;
      TypeArena scratch(1024);
      TypeHelper helper(scratch);
      return std::all_of(object.properties().begin(), object.properties().end(), [&](const KeyValuePairType* p) {
        return isSingletonType(*p->value()) || (p->optional() && helper.isEmptyType(*p->value()));
      });
    }
    case TypeKind::Array: {
      TypeArena scratch(1024);
      return TypeHelper(scratch).isEmptyType(*type.as<ArrayType>()->of());
    }
    default: return false;
  }
}

bool TypeHelper::hasPatternProperty(const Properties& properties) {
  return std::any_of(properties.begin(), properties.end(),
                     [](const KeyValuePairType* p) { return ObjectTypeHelper::isDefaultProperty(*p); });
}

Types TypeHelper::inlineUnionTypes(const Types& types) {
  // In order, each member of a nested union where the union stands, without a list per level: a
  // union nested n deep costs in its members, on no stack of that depth.
  const auto nested = std::find_if(types.begin(), types.end(), [](const CorvType* type) { return type->is<UnionType>(); });
  if (nested == types.end()) return types;
  Types inlined(types.begin(), nested);
  inlined.reserve(types.size());
  std::vector<std::pair<const Types*, std::size_t>> open{{&types, static_cast<std::size_t>(nested - types.begin())}};
  while (!open.empty()) {
    auto& [list, next] = open.back();
    if (next == list->size()) {
      open.pop_back();
      continue;
    }
    const CorvType* type = (*list)[next++];
    if (const auto* members = type->as<UnionType>()) {
      open.emplace_back(&members->of(), 0);
    } else {
      inlined.push_back(type);
    }
  }
  return inlined;
}

std::vector<const TypeParameter*> TypeHelper::collectAbstractTypeParameters(const CorvType& type) {
  std::vector<const TypeParameter*> found;
  CorvTypeTraverse::shallowCollectAll(
      &type,
      [&](const CorvType& part) {
        if (const auto* parameter = part.as<TypeParameter>(); parameter && parameter->isAbstract()) {
          found.push_back(parameter);
        }
      },
      kindBit(TypeKind::TypeParameter));
  return found;
}

namespace {

// The name of a pair's key that is a plain name (no attributes, no reference), else null: two such
// keys are equal by their names, as the recursion through key and name would answer.
const NameType* plainKeyName(const KeyValuePairType& pair) {
  const auto* key = pair.key()->as<KeyType>();
  return key && key->attrs().empty() ? key->name()->as<NameType>() : nullptr;
}

// A kind the structural comparison treats by its kind alone: two types of such kinds that differ
// are never equal (unions, intersections, references, Any and Nothing take the longer way).
bool comparedByOwnKind(TypeKind kind) {
  switch (kind) {
    case TypeKind::Union:
    case TypeKind::Intersection:
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector:
    case TypeKind::Any:
    case TypeKind::Nothing: return false;
    default: return true;
  }
}

// Whether the comparison surely answers false for two values: of two plain kinds (neither a union,
// an intersection, a reference, Any nor Nothing) that differ, or two texts, numbers or booleans
// whose literals tell them apart as the mode compares them.
bool surelyUnequalLeaves(const CorvType& l, const CorvType& r, bool lenient) {
  if (!comparedByOwnKind(l.kind()) || !comparedByOwnKind(r.kind())) return false;
  if (l.kind() != r.kind()) return true;
  switch (r.kind()) {
    case TypeKind::Number: {
      const auto& a = l.as<NumberType>()->value();
      const auto& b = r.as<NumberType>()->value();
      return !(lenient && !b) && !sameNumber(a, b);
    }
    case TypeKind::String: {
      const auto& a = l.as<StringType>()->value();
      const auto& b = r.as<StringType>()->value();
      return lenient ? (b && a != b) : a != b;
    }
    case TypeKind::Boolean: {
      const auto& a = l.as<BooleanType>()->value();
      const auto& b = r.as<BooleanType>()->value();
      return lenient ? (b && a != b) : a != b;
    }
    default: return false;
  }
}

// Whether two objects surely compare unequal, told without the guard: the first property of
// `right`, of a plain name, pairs with no property of `left` (every one differs in its flags, its
// plain name, or its value, `surelyUnequalLeaves`). False when that takes the whole comparison
// (the union of a few objects that differ in a literal is deduplicated by this test).
bool surelyUnequalObjects(const ObjectType& l, const ObjectType& r, bool lenient) {
  if (l.properties().size() != r.properties().size() || l.close() != r.close()) return true;
  if (r.properties().empty()) return false;
  const KeyValuePairType& p = *r.properties().front();
  const NameType* nameP = plainKeyName(p);
  if (!nameP) return false;
  for (const KeyValuePairType* q : l.properties()) {
    if (q->optional() != p.optional() || q->repeated() != p.repeated()) continue;
    const NameType* nameQ = plainKeyName(*q);
    if (!nameQ) return false;
    if (nameQ->value() != nameP->value()) continue;
    if (!surelyUnequalLeaves(*q->value(), *p.value(), lenient)) return false;
  }
  return true;
}

}  // namespace

bool TypeHelper::areEqualStructurally(const CorvType& left, const CorvType& right, bool lenient) const {
  // Different kinds answer at once, without the guard (a union's dedup compares every pair).
  if (left.kind() != right.kind() && comparedByOwnKind(left.kind()) && comparedByOwnKind(right.kind())) return false;
  if (const auto* l = left.as<ObjectType>()) {
    if (const auto* r = right.as<ObjectType>(); r && surelyUnequalObjects(*l, *r, lenient)) return false;
  }
  auto guard = answeringChainGuard(true);
  return areEqualStructurally(left, right, guard, lenient);
}

bool TypeHelper::areDisjointTypes(const CorvType& a, const CorvType& b) const {
  const NothingType nothing;
  const CorvType* intersection = resolveAlgebraicIntersection(a, b);
  return intersection && areEqualStructurally(nothing, *intersection, false);
}

bool TypeHelper::areEqualStructurally(const CorvType& left, const CorvType& right,
                                      DoubleRecursionDetector<bool>& guard, bool lenient) const {
  ResolvedIntersections resolved(walkPaths().compared);
  auto normalise = [&](const CorvType& t) -> const CorvType& {
    if (t.is<UnionType>()) return *simplify(t);
    if (const auto* intersection = t.as<IntersectionType>(); intersection && resolved.enter(*intersection)) {
      return *resolveIntersection(intersection->of());
    }
    return t;
  };
  const CorvType& l = normalise(left);
  const CorvType& r = normalise(right);
  auto recurse = [&](const CorvType& a, const CorvType& b) { return areEqualStructurally(a, b, guard, lenient); };
  if (lenient && l.is<NothingType>()) return true;
  if (l.isReference()) return guard.resolve(l, r, recurse);
  if (l.is<UnionType>() && !r.is<UnionType>()) return recurse(r, l);
  if (r.isReference()) return guard.resolve(l, r, recurse);
  if (const auto* intersection = r.as<IntersectionType>()) {
    const auto* other = l.as<IntersectionType>();
    if (!other || other->of().size() != intersection->of().size()) return false;
    Types remaining = other->of();
    for (const auto* member : intersection->of()) {
      auto found = std::find_if(remaining.begin(), remaining.end(), [&](const CorvType* m) { return recurse(*m, *member); });
      if (found == remaining.end()) return false;
      remaining.erase(found);
    }
    return true;
  }
  return equalByKind(l, r, guard, lenient);
}

bool TypeHelper::equalByKind(const CorvType& l, const CorvType& r, DoubleRecursionDetector<bool>& guard,
                             bool lenient) const {
  auto recurse = [&](const CorvType& a, const CorvType& b) { return areEqualStructurally(a, b, guard, lenient); };
  switch (r.kind()) {
    case TypeKind::Union: {
      const Types& members = r.as<UnionType>()->of();
      if (const auto* union_ = l.as<UnionType>()) {
        // One member list (copies of one union share a long one): each member is its own equal.
        if (&union_->of() == &members) return true;
        return areUnionEqual(union_->of(), members, guard, lenient) &&
               (union_->of().size() == members.size() || areUnionEqual(members, union_->of(), guard, lenient));
      }
      if (lenient) return std::any_of(members.begin(), members.end(), [&](const CorvType* m) { return recurse(l, *m); });
      return std::all_of(members.begin(), members.end(), [&](const CorvType* m) { return recurse(l, *m); });
    }
    case TypeKind::Any: return lenient || l.is<AnyType>();
    default: break;
  }
  if (l.kind() != r.kind()) return false;
  switch (r.kind()) {
    case TypeKind::Object: {
      const auto& a = *l.as<ObjectType>();
      const auto& b = *r.as<ObjectType>();
      if (a.properties().size() != b.properties().size() || a.close() != b.close()) return false;
      // What the recursion through the two pairs answers (below), without entering it for pairs
      // whose flags or plain key names differ (most pairs of two objects).
      auto samePair = [&](const KeyValuePairType& q, const KeyValuePairType& p) {
        if (q.optional() != p.optional() || q.repeated() != p.repeated()) return false;
        const NameType* nameQ = plainKeyName(q);
        const NameType* nameP = plainKeyName(p);
        if (nameQ && nameP) return nameQ->value() == nameP->value() && recurse(*q.value(), *p.value());
        return recurse(q, p);
      };
      return std::all_of(b.properties().begin(), b.properties().end(), [&](const KeyValuePairType* p) {
        return std::any_of(a.properties().begin(), a.properties().end(),
                           [&](const KeyValuePairType* q) { return samePair(*q, *p); });
      });
    }
    case TypeKind::KeyValuePair: {
      const auto& a = *l.as<KeyValuePairType>();
      const auto& b = *r.as<KeyValuePairType>();
      if (a.optional() != b.optional() || a.repeated() != b.repeated()) return false;
      const NameType* nameA = plainKeyName(a);
      const NameType* nameB = plainKeyName(b);
      if (nameA && nameB) {
        if (nameA->value() != nameB->value()) return false;
      } else if (!recurse(*a.key(), *b.key())) {
        return false;
      }
      return recurse(*a.value(), *b.value());
    }
    case TypeKind::Key: {
      const auto& a = *l.as<KeyType>();
      const auto& b = *r.as<KeyType>();
      if (!recurse(*a.name(), *b.name()) || a.attrs().size() != b.attrs().size()) return false;
      return std::all_of(b.attrs().begin(), b.attrs().end(), [&](const NameValuePairType* attr) {
        return std::any_of(a.attrs().begin(), a.attrs().end(),
                           [&](const NameValuePairType* other) { return recurse(*attr, *other); });
      });
    }
    case TypeKind::NameValuePair: {
      const auto& a = *l.as<NameValuePairType>();
      const auto& b = *r.as<NameValuePairType>();
      return a.optional() == b.optional() && recurse(*a.name(), *b.name()) && recurse(*a.value(), *b.value());
    }
    case TypeKind::Name: return l.as<NameType>()->value() == r.as<NameType>()->value();
    case TypeKind::Array: return recurse(*l.as<ArrayType>()->of(), *r.as<ArrayType>()->of());
    case TypeKind::TypeType: return recurse(*l.as<TypeType>()->denotedType(), *r.as<TypeType>()->denotedType());
    case TypeKind::TypeParameter: return &l == &r;
    case TypeKind::Function: {
      const auto& a = *l.as<FunctionType>();
      const auto& b = *r.as<FunctionType>();
      if (!recurse(*b.returnType(), *a.returnType()) || a.params().size() != b.params().size()) return false;
      for (std::size_t i = 0; i < a.params().size(); ++i) {
        if (!recurse(*b.params()[i].wtype, *a.params()[i].wtype)) return false;
      }
      return true;
    }
    case TypeKind::DynamicReturn: return false;
    case TypeKind::String: {
      const auto& a = l.as<StringType>()->value();
      const auto& b = r.as<StringType>()->value();
      return lenient ? (!b || a == b) : a == b;
    }
    case TypeKind::Boolean: {
      const auto& a = l.as<BooleanType>()->value();
      const auto& b = r.as<BooleanType>()->value();
      return lenient ? (!b || a == b) : a == b;
    }
    case TypeKind::Number: {
      const auto& a = l.as<NumberType>()->value();
      const auto& b = r.as<NumberType>()->value();
      return lenient && !b ? true : sameNumber(a, b);
    }
    default: return true;
  }
}

bool TypeHelper::areUnionEqual(const Types& left, const Types& right, DoubleRecursionDetector<bool>& guard,
                               bool lenient) const {
  Types remaining = left;
  const bool sameLength = left.size() == right.size();
  for (const auto* member : right) {
    progress();
    auto found = std::find_if(remaining.begin(), remaining.end(),
                              [&](const CorvType* l) { return areEqualStructurally(*l, *member, guard, lenient); });
    if (found == remaining.end()) return false;
    if (sameLength) remaining.erase(found);
  }
  return true;
}

bool TypeHelper::compatibleNames(const CorvType& a, const CorvType& b) {
  const auto* left = a.as<NameType>();
  const auto* right = b.as<NameType>();
  if (left && right) return !left->value() || !right->value() || left->value() == right->value();
  return a == b;
}

Types TypeHelper::dedupTypes(const Types& types) const { return dedupTypes(Types(types)); }

Types TypeHelper::dedupTypes(Types&& types) const {
  if (types.empty()) return std::move(types);
  for (const auto* type : types) {
    if (type->is<AnyType>()) {
      types.assign(1, type);
      return std::move(types);
    }
  }
  // Nothing is dropped, unless nothing else remains: then the first member.
  auto isNothing = [](const CorvType* type) { return type->is<NothingType>(); };
  if (const auto nothing = std::find_if(types.begin(), types.end(), isNothing); nothing != types.end()) {
    const CorvType* first = types.front();
    types.erase(std::remove_if(nothing, types.end(), isNothing), types.end());
    if (types.empty()) types.push_back(first);
  }
  if (types.size() == 1 || dedupSimpleLiterals(types)) return std::move(types);
  auto covers = [&](const CorvType* u, const CorvType* t) { return areEqualStructurally(*t, *u, true); };
  if (types.size() > kComparedPairwise) {
    // The same answer, each member compared with those of the index that may cover it alone.
    MemberCoverIndex index(types);
    std::vector<std::uint8_t> stays(types.size(), 0);
    for (std::size_t i = 0; i < types.size(); ++i) {
      progress();
      if (index.coveredByLaterOrKept(i, [&](std::size_t j) { return covers(types[j], types[i]); })) continue;
      index.keep(i);
      stays[i] = 1;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (stays[i]) types[kept++] = types[i];
    }
    types.resize(kept);
    return std::move(types);
  }
  // The kept members moved to the front: a member is compared with the later ones, not yet
  // written over, and with those kept.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < types.size(); ++i) {
    const CorvType* t = types[i];
    if (std::any_of(types.begin() + static_cast<std::ptrdiff_t>(i) + 1, types.end(),
                    [&](const CorvType* u) { return covers(u, t); })) {
      continue;
    }
    if (std::any_of(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(kept),
                    [&](const CorvType* u) { return covers(u, t); })) {
      continue;
    }
    types[kept++] = t;
  }
  types.resize(kept);
  return std::move(types);
}

const CorvType* TypeHelper::cleanupUnionTypeWithParameters(const CorvType& type,
                                                           const std::vector<const TypeParameter*>& parameters) const {
  // No listed parameter: nothing is dropped, so every part stays (the walk would answer the type).
  if (parameters.empty()) return &type;
  auto passes = [&](const CorvType* member) {
    const CorvType* target = dereference(member);
    const auto* parameter = target ? target->as<TypeParameter>() : nullptr;
    if (!parameter) return true;
    const bool listed = std::find(parameters.begin(), parameters.end(), parameter) != parameters.end();
    return !listed || parameter->top() != nullptr;
  };
  std::function<const CorvType*(const CorvType&)> rule = [&](const CorvType& part) -> const CorvType* {
    if (part.is<FunctionType>()) return &part;
    const auto* union_ = part.as<UnionType>();
    if (!union_) return nullptr;
    progress();
    const Types& of = union_->of();
    // The members kept: all of them unless some are dropped (and some remain).
    Types kept;
    const auto firstDropped = std::find_if_not(of.begin(), of.end(), passes);
    if (firstDropped != of.end()) {
      kept.reserve(of.size());
      kept.assign(of.begin(), firstDropped);
      for (auto it = firstDropped + 1; it != of.end(); ++it) {
        if (passes(*it)) kept.push_back(*it);
      }
    }
    const bool dropped = !kept.empty();
    const Types& members = dropped ? kept : of;
    // The mapped members, listed from the first change on (no list while they all stay).
    Types cleaned;
    bool changed = dropped;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const CorvType* mapped = CorvTypeTraverse::treeMap(members[i], rule, arena_, false, kindBit(TypeKind::Union));
      if (!changed && mapped == members[i]) continue;
      if (cleaned.empty()) {
        cleaned.reserve(members.size());
        cleaned.assign(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(i));
      }
      changed = true;
      cleaned.push_back(mapped);
    }
    if (members.size() == 1) return changed ? cleaned.front() : members.front();
    // Nothing dropped or mapped: the union stands as it is (the result's unions are unified next,
    // which reads their members alone).
    if (!changed) return &part;
    CorvType* joined = arena_.make<UnionType>(std::move(cleaned));
    CorvTypeCloneHelper::copyLocation(part, *joined);
    joined->label(part.storedLabel());
    return joined;
  };
  return CorvTypeTraverse::treeMap(&type, rule, arena_, false, kindBit(TypeKind::Union));
}

bool TypeHelper::requiredMaterialize(const CorvType& type) const {
  auto guard = answeringGuard(true);
  return requiredMaterialize(type, guard);
}

bool TypeHelper::requiredMaterialize(const CorvType& type, RecursionDetector<bool>& guard) const {
  return CorvTypeTraverse::treeExists(
      type,
      [](const CorvType& part) -> std::optional<bool> {
        if (part.is<ArrayType>() || part.is<FunctionType>() || isSimpleKind(part.kind())) return false;
        if (const auto* object = part.as<ObjectType>()) return !object->properties().empty();
        return std::nullopt;
      },
      guard);
}

std::vector<const TypeParameter*> TypeHelper::collectTypeParameters(const CorvType& type) {
  std::vector<const TypeParameter*> found;
  CorvTypeTraverse::shallowCollectAll(
      &type,
      [&](const CorvType& part) {
        if (const auto* parameter = part.as<TypeParameter>()) found.push_back(parameter);
      },
      kindBit(TypeKind::TypeParameter));
  return found;
}

std::string CorvTypePair::toString() const { return "l = " + left->toString() + " ,  r = " + right->toString(); }

}  // namespace corvane::ts
