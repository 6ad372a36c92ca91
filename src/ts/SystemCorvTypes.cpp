/*
 * Maps the name of a built-in type, or the kind of a literal node, to one shared type instance.
 * The first lookup of either sort builds both tables in a single arena; later lookups only read
 * them. A miss gives null, so callers must test the result before using it.
 */
#include "ts/SystemCorvTypes.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "grammar/literals/TypeLiteral.h"
#include "ts/Types.h"

namespace corvane::ts {

namespace {

using grammar::TypeLiteral;

// The process-wide arena of the tables; never destroyed, filled once under the static's guard.
TypeArena& tableArena() {
  static TypeArena* arena = new TypeArena(16 * 1024);
  return *arena;
}

struct NameTable {
  // Keys are views that own no characters, so the text behind each name must live as long as the
  // table, which is the whole process.
  std::unordered_map<std::string_view, const CorvType*> types;

  NameTable() {
    TypeArena& a = tableArena();
    // Parameterised types get a fixed filling here: the bare array name, for instance, yields an
    // array of Nothing, and the bare type name a type of Any.
    const std::pair<std::string_view, const CorvType*> entries[] = {
        {TypeLiteral::STRING, a.make<StringType>()},
        {TypeLiteral::BOOLEAN, a.make<BooleanType>()},
        {TypeLiteral::NUMBER, a.make<NumberType>()},
        {TypeLiteral::RANGE, a.make<RangeType>()},
        {TypeLiteral::NAMESPACE, a.make<NamespaceType>()},
        {TypeLiteral::URI, a.make<UriType>()},
        {TypeLiteral::DATE_TIME, a.make<DateTimeType>()},
        {TypeLiteral::LOCAL_DATE_TIME, a.make<LocalDateTimeType>()},
        {TypeLiteral::DATE, a.make<LocalDateType>()},
        {TypeLiteral::LOCAL_TIME, a.make<LocalTimeType>()},
        {TypeLiteral::TIME, a.make<TimeType>()},
        {TypeLiteral::TIME_ZONE, a.make<TimeZoneType>()},
        {TypeLiteral::PERIOD, a.make<PeriodType>()},
        {TypeLiteral::BINARY, a.make<BinaryType>()},
        {TypeLiteral::NULL_TYPE, a.make<NullType>()},
        {TypeLiteral::ANY, a.make<AnyType>()},
        {TypeLiteral::REGEX, a.make<RegexType>()},
        {TypeLiteral::NOTHING, a.make<NothingType>()},
        {TypeLiteral::ARRAY, a.make<ArrayType>(a.make<NothingType>())},
        {TypeLiteral::OBJECT, a.make<ObjectType>()},
        {TypeLiteral::TYPE, a.make<TypeType>(a.make<AnyType>())},
        {TypeLiteral::KEY, a.make<KeyType>(a.make<NameType>())},
    };
    // emplace keeps the first entry of a repeated name and silently ignores a later one.
    for (const auto& [name, type] : entries) types.emplace(name, type);
  }
};

struct LiteralTable {
  std::unordered_map<parser::AstKind, const CorvType*> types;

  LiteralTable() {
    using parser::AstKind;
    TypeArena& a = tableArena();
    // These are instances of their own, apart from those in NameTable: the string type found by
    // name and the one found by StringNode are different pointers, so compare them by structure,
    // not by address.
    const std::pair<AstKind, const CorvType*> entries[] = {
        {AstKind::BooleanNode, a.make<BooleanType>()},
        {AstKind::DateTimeNode, a.make<DateTimeType>()},
        {AstKind::LocalDateNode, a.make<LocalDateType>()},
        {AstKind::LocalDateTimeNode, a.make<LocalDateTimeType>()},
        {AstKind::LocalTimeNode, a.make<LocalTimeType>()},
        {AstKind::NullNode, a.make<NullType>()},
        {AstKind::NumberNode, a.make<NumberType>()},
        {AstKind::PeriodNode, a.make<PeriodType>()},
        {AstKind::RegexNode, a.make<RegexType>()},
        {AstKind::StringNode, a.make<StringType>()},
        {AstKind::TimeNode, a.make<TimeType>()},
        {AstKind::TimeZoneNode, a.make<TimeZoneType>()},
        {AstKind::UriNode, a.make<UriType>()},
    };
    for (const auto& [kind, type] : entries) types.emplace(kind, type);
  }
};

// Both tables are built under one guard: they share the arena.
struct Tables {
  NameTable names;
  LiteralTable literals;
};

const Tables& tables() {
  // The language runs this initialiser once, and threads arriving meanwhile wait for it. The
  // tables are never deleted, so pointers handed out stay valid even while other statics are
  // destroyed at exit.
  static const Tables* built = new Tables();
  return *built;
}

}  // namespace

const CorvType* SystemCorvTypes::typeByName(std::string_view name) {
  const auto& types = tables().names.types;
  auto found = types.find(name);
  return found == types.end() ? nullptr : found->second;
}

const CorvType* SystemCorvTypes::getLiteralTypeByNode(parser::AstKind kind) {
  const auto& types = tables().literals.types;
  auto found = types.find(kind);
  return found == types.end() ? nullptr : found->second;
}

// A member of CorvType defined here, beside the table it reads; an unknown name gives null here
// too.
const CorvType* CorvType::getSimpleType(std::string_view name) { return SystemCorvTypes::typeByName(name); }

}  // namespace corvane::ts
