// Implicit coercion: assignability first, then unions, Any and references, then the rules of the
// expected kind (a table by actual kind, and the literal rules for String, Boolean and Number).
#include "ts/TypeCoercer.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "parser/ast/variables/NameIdentifier.h"
#include "platform/math/BigDecimal.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {

namespace {

parser::QName plainName(const std::string& text) { return parser::QName{text, std::nullopt, false}; }

// Folds only the ASCII letters of the text, so the word must already be lower case: "TRUE" equals
// "true", while the same word with a trailing blank fails on the size. The size test comes first
// because std::equal reads as many characters from the word as the text holds.
bool equalsIgnoringCase(const std::string& text, std::string_view word) {
  return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

std::optional<platform::BigDecimal> decimal(const std::string& text) {
  try {
    return platform::BigDecimal::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The state of one top-level coercion. The recursive calls share path_, which stops endless walks
// through references, and the types they build are made in the helper's arena.
class Coercion {
 public:
  Coercion(const TypeHelper& helper, const CorvTypeResolutionContext* context)
      : helper_(helper), arena_(helper.arena()), context_(context) {}

  // The order of the tests matters. Assignability comes first and returns the actual type
  // untouched; after it the actual side is freed of unions, Any and references, and only then is
  // the expected side taken apart. By the time byKind runs, neither side is a union or a
  // reference, so its rules need no case for them.
  const CorvType* coerce(const CorvType& expected, const CorvType& actual) {
    parser::MessageCollector scratch;
    if (helper_.canBeAssignedTo(actual, expected, &scratch, context_, false)) return &actual;
    if (const auto* members = actual.as<UnionType>()) {
      Types answers;
      // Members without a coercion drop out instead of refusing the whole union. With Number
      // expected and a union of the String "12" and a Regex, the String gives the Number 12, the
      // Regex gives null in toNumber, and only the Number is unified.
      for (const auto* member : members->of()) {
        if (const CorvType* answer = coerce(expected, *member)) answers.push_back(answer);
      }
      return answers.empty() ? nullptr : helper_.unify(answers);
    }
    if (actual.is<AnyType>()) return &expected;
    if (actual.isReference()) return throughReference(expected, actual, false);
    // Every member that accepts the actual type adds its answer; the search does not stop at the
    // first match. The actual type is already resolved here, so the members see its target.
    if (const auto* members = expected.as<UnionType>()) {
      Types answers;
      for (const auto* member : members->of()) {
        if (const CorvType* answer = coerce(*member, actual)) answers.push_back(answer);
      }
      return answers.empty() ? nullptr : helper_.unify(answers);
    }
    if (const auto* array = expected.as<ArrayType>()) {
      // A range is an array of numbers; an array of Any items (the item type of `[]` through a
      // callback answering Any) is one of items each coerced as Any is, nested arrays likewise.
      const CorvType* item = nullptr;
      if (actual.is<RangeType>()) {
        // A range stands for numbers without a known value. With an array of String expected, the
        // plain Number item becomes a plain String in toString, and the answer is an array of
        // String.
        item = coerce(*array->of(), *arena_.make<NumberType>());
      } else if (const auto* items = actual.as<ArrayType>()) {
        if (items->of()->is<AnyType>() || items->of()->is<ArrayType>()) item = coerce(*array->of(), *items->of());
      }
      return item ? arena_.make<ArrayType>(item) : nullptr;
    }
    // The top bound is asked before the bottom one, and a bound's answer wins over the actual
    // type. When no bound answers, the actual type stands for the parameter.
    if (const auto* parameter = expected.as<TypeParameter>()) {
      if (parameter->top()) {
        if (const CorvType* answer = coerce(*parameter->top(), actual)) return answer;
      }
      if (parameter->bottom()) {
        if (const CorvType* answer = coerce(*parameter->bottom(), actual)) return answer;
      }
      return &actual;
    }
    if (expected.is<ObjectType>()) {
      if (actual.is<NamespaceType>()) return TypeCoercer::namespaceAsObjectType(arena_);
      const auto* object = actual.as<ObjectType>();
      if (object && object->properties().empty() && !object->close()) return &expected;
      return nullptr;
    }
    // The expected reference has to be resolved before byKind, whose switch has no case for one
    // and would answer null.
    if (expected.isReference()) return throughReference(expected, actual, true);
    return byKind(expected, actual);
  }

 private:
  // A reference side replaced by its target; a pair met again on its own path gives no answer.
  const CorvType* throughReference(const CorvType& expected, const CorvType& actual, bool expectedSide) {
    const CorvTypePair pair{&expected, &actual};
    // Only pairs still being resolved are on the path. A recursive type that leads back to the
    // same pair ends here with null, and a union around it merely loses that member.
    if (std::find(path_.begin(), path_.end(), pair) != path_.end()) return nullptr;
    path_.push_back(pair);
    // Takes the pair off on each way out, an exception included, so that a later sibling, such as
    // another union member, can meet the same pair again. It must be declared after the push, as
    // its destructor removes the last entry.
    struct Pop {
      std::vector<CorvTypePair>& path;
      ~Pop() { path.pop_back(); }
    } pop{path_};
    if (expectedSide) return coerce(*static_cast<const ReferenceType&>(expected).resolveType(), actual);
    return coerce(expected, *static_cast<const ReferenceType&>(actual).resolveType());
  }

  const StringType* string(const std::optional<std::string>& value) { return arena_.make<StringType>(value); }

  const CorvType* byKind(const CorvType& expected, const CorvType& actual) {
    switch (expected.kind()) {
      case TypeKind::String: return toString(*expected.as<StringType>(), actual);
      case TypeKind::Any: return arena_.make<AnyType>();
      case TypeKind::Boolean: return toBoolean(*expected.as<BooleanType>(), actual);
      case TypeKind::Number: return toNumber(*expected.as<NumberType>(), actual);
      case TypeKind::Name:
        if (const auto* s = actual.as<StringType>()) return nameOf(s->value());
        if (const auto* n = actual.as<NumberType>()) return nameOf(n->value());
        if (const auto* key = actual.as<KeyType>()) return coerce(expected, *key->name());
        return nullptr;
      case TypeKind::Regex:
        if (actual.is<StringType>() || actual.is<NameType>() || actual.is<KeyType>()) return arena_.make<RegexType>();
        return nullptr;
      case TypeKind::KeyValuePair:
        if (const auto* attribute = actual.as<NameValuePairType>()) {
          return KeyValuePairType::make(arena_, arena_.make<KeyType>(attribute->name()), attribute->value(), false,
                                        false);
        }
        return nullptr;
      case TypeKind::Key:
        if (actual.is<NameType>()) return arena_.make<KeyType>(&actual);
        if (const auto* s = actual.as<StringType>()) return arena_.make<KeyType>(nameOf(s->value()));
        if (const auto* n = actual.as<NumberType>()) return arena_.make<KeyType>(nameOf(n->value()));
        return nullptr;
      case TypeKind::NameValuePair:
        if (const auto* property = actual.as<KeyValuePairType>()) {
          if (const auto* key = property->key()->as<KeyType>()) {
            return arena_.make<NameValuePairType>(key->name(), property->value(), false);
          }
        }
        return nullptr;
      case TypeKind::Uri:
        if (const auto* s = actual.as<StringType>()) return arena_.make<UriType>(s->value());
        return nullptr;
      case TypeKind::DateTime:
        // These date and time rules look at kinds alone. The text of a String literal is not
        // parsed, so any String is accepted here and whether it holds a date is left open.
        return oneOf(actual, {TypeKind::Number, TypeKind::DateTime, TypeKind::LocalDateTime, TypeKind::String})
                   ? arena_.make<DateTimeType>()
                   : nullptr;
      case TypeKind::LocalDateTime:
        return oneOf(actual, {TypeKind::DateTime, TypeKind::LocalDateTime, TypeKind::String})
                   ? arena_.make<LocalDateTimeType>()
                   : nullptr;
      case TypeKind::LocalDate:
        return oneOf(actual, {TypeKind::LocalDate, TypeKind::DateTime, TypeKind::LocalDateTime, TypeKind::String})
                   ? arena_.make<LocalDateType>()
                   : nullptr;
      case TypeKind::LocalTime:
        return oneOf(actual, {TypeKind::LocalTime, TypeKind::DateTime, TypeKind::LocalDateTime, TypeKind::Time,
                              TypeKind::String})
                   ? arena_.make<LocalTimeType>()
                   : nullptr;
      case TypeKind::Time:
        return oneOf(actual, {TypeKind::LocalTime, TypeKind::DateTime, TypeKind::LocalDateTime, TypeKind::String})
                   ? arena_.make<TimeType>()
                   : nullptr;
      case TypeKind::TimeZone:
        return oneOf(actual, {TypeKind::DateTime, TypeKind::Time, TypeKind::String}) ? arena_.make<TimeZoneType>()
                                                                                      : nullptr;
      case TypeKind::Period: return actual.is<StringType>() ? arena_.make<PeriodType>() : nullptr;
      case TypeKind::Binary:
        return oneOf(actual, {TypeKind::Number, TypeKind::String}) ? arena_.make<BinaryType>() : nullptr;
      case TypeKind::TypeType:
        return actual.is<StringType>() ? arena_.make<TypeType>(arena_.make<AnyType>()) : nullptr;
      case TypeKind::Namespace: {
        const auto* object = actual.as<ObjectType>();
        // This check must stay ahead of the lookups below, which dereference the selected values
        // and their String casts without testing for null. It proves that both properties exist
        // and are String types.
        if (!object || !TypeCoercer::isNamespaceObjectType(helper_, *object)) return nullptr;
        const auto* prefix =
            ObjectTypeHelper::selectPropertyValue(arena_, plainName("prefix"), *object)->as<StringType>();
        const auto* uri = ObjectTypeHelper::selectPropertyValue(arena_, plainName("uri"), *object)->as<StringType>();
        // Literal texts are kept and unknown ones stay null: a prefix of "a" with a plain String
        // uri gives a namespace named "a" without a uri type.
        const parser::NameIdentifier* prefixName = nullptr;
        if (prefix->value()) prefixName = arena_.make<parser::NameIdentifier>(*prefix->value());
        return arena_.make<NamespaceType>(prefixName, uri->value() ? arena_.make<UriType>(uri->value()) : nullptr);
      }
      default: return nullptr;
    }
  }

  static bool oneOf(const CorvType& type, std::initializer_list<TypeKind> kinds) {
    return std::find(kinds.begin(), kinds.end(), type.kind()) != kinds.end();
  }

  const NameType* nameOf(const std::optional<std::string>& text) {
    return text ? arena_.make<NameType>(plainName(*text)) : arena_.make<NameType>();
  }

  // The expected literal when the found text equals it, the found text when none is expected.
  const CorvType* literalText(const StringType& expected, const std::optional<std::string>& found) {
    if (!expected.value()) return string(found);
    // Unknown text against an expected literal is refused here, so callers that want to accept an
    // unknown value have to answer before calling.
    return found && *found == *expected.value() ? string(expected.value()) : nullptr;
  }

  // Unknown values are treated in two ways. A plain Boolean or Name takes the expected literal, so
  // Boolean against the String "true" gives "true"; a plain Number, or a Namespace without uri
  // text, is refused by a literal, so Number against "5" gives null.
  const CorvType* toString(const StringType& expected, const CorvType& actual) {
    switch (actual.kind()) {
      case TypeKind::Boolean: {
        const auto& value = actual.as<BooleanType>()->value();
        if (!value) return string(expected.value());
        return literalText(expected, std::string(*value ? "true" : "false"));
      }
      case TypeKind::DateTime:
      case TypeKind::LocalDateTime:
      case TypeKind::LocalTime:
      case TypeKind::LocalDate:
      case TypeKind::Time:
      case TypeKind::Period:
      case TypeKind::TimeZone:
      case TypeKind::Uri:
      case TypeKind::Binary:
      case TypeKind::TypeType:
      case TypeKind::Regex: return string(expected.value());
      case TypeKind::Number: {
        const auto& value = actual.as<NumberType>()->value();
        if (!expected.value()) return string(value);
        return value ? literalText(expected, value) : nullptr;
      }
      case TypeKind::Namespace: {
        const UriType* uri = actual.as<NamespaceType>()->ns();
        std::optional<std::string> text = uri ? uri->value() : std::nullopt;
        if (!expected.value()) return string(text);
        return text ? literalText(expected, text) : nullptr;
      }
      case TypeKind::Name: {
        const auto& name = actual.as<NameType>()->value();
        // A name without a value or one that matches all namespaces has no single text to compare,
        // so the expected type is answered. Otherwise only the name part counts and its namespace
        // is left out.
        if (!name || name->matchesAllNs) return string(expected.value());
        return literalText(expected, name->name);
      }
      case TypeKind::Key: return coerce(expected, *actual.as<KeyType>()->name());
      case TypeKind::String:
        // Assignability has failed, so a literal here differs from the expected one and is
        // refused. A plain String is narrowed to the literal expected of it: String against "a"
        // gives "a".
        return actual.as<StringType>()->value() ? nullptr : string(expected.value());
      default: return nullptr;
    }
  }

  const CorvType* toBoolean(const BooleanType& expected, const CorvType& actual) {
    if (const auto* boolean = actual.as<BooleanType>()) {
      // A known value that reached this point conflicts with the expected one. An unknown value
      // takes the expected one and keeps the actual type's constraints.
      return boolean->value() ? nullptr : arena_.make<BooleanType>(expected.value(), boolean->constraints());
    }
    if (const auto* s = actual.as<StringType>()) {
      if (!s->value()) return arena_.make<BooleanType>();
      // Tries both words in any letter case. "TRUE" gives the Boolean true, or null when false is
      // expected; "yes" matches neither word and falls through to null.
      for (const bool word : {true, false}) {
        if (!equalsIgnoringCase(*s->value(), word ? "true" : "false")) continue;
        if (expected.value() && *expected.value() != word) return nullptr;
        return arena_.make<BooleanType>(word);
      }
      return nullptr;
    }
    if (actual.is<NameType>() || actual.is<KeyType>()) return arena_.make<BooleanType>(expected.value());
    return nullptr;
  }

  const CorvType* toNumber(const NumberType& expected, const CorvType& actual) {
    switch (actual.kind()) {
      case TypeKind::DateTime:
      case TypeKind::Name:
      case TypeKind::Key:
      case TypeKind::Period: return arena_.make<NumberType>(expected.value());
      case TypeKind::Number:
        return actual.as<NumberType>()->value() ? nullptr : arena_.make<NumberType>(expected.value());
      case TypeKind::String: {
        const auto& text = actual.as<StringType>()->value();
        if (!text) return arena_.make<NumberType>(expected.value());
        auto found = decimal(*text);
        if (!found) return nullptr;
        if (!expected.value()) return arena_.make<NumberType>(*text);
        auto wanted = decimal(*expected.value());
        // Decimals decide here, not spelling as in literalText, and the answer carries the
        // expected spelling. An expected literal that does not parse cannot be compared, so any
        // numeric text is accepted for it.
        if (!wanted || wanted->compareTo(*found) == 0) return arena_.make<NumberType>(expected.value());
        return nullptr;
      }
      default: return nullptr;
    }
  }

  const TypeHelper& helper_;
  TypeArena& arena_;
  const CorvTypeResolutionContext* context_;
  std::vector<CorvTypePair> path_;
};

}  // namespace

const CorvType* TypeCoercer::coerce(const TypeHelper& helper, const CorvType& expected, const CorvType& actual,
                                    const CorvTypeResolutionContext* context) {
  return Coercion(helper, context).coerce(expected, actual);
}

bool TypeCoercer::isNamespaceObjectType(const TypeHelper& helper, const ObjectType& object) {
  const auto* prefix = ObjectTypeHelper::selectPropertyValue(helper.arena(), plainName("prefix"), object);
  const auto* uri = ObjectTypeHelper::selectPropertyValue(helper.arena(), plainName("uri"), object);
  return prefix && uri && prefix->is<StringType>() && uri->is<StringType>();
}

// Both properties are plain Strings, so a namespace converted this way loses its known prefix and
// uri. A new object is made in the arena on each call.
const ObjectType* TypeCoercer::namespaceAsObjectType(TypeArena& arena) {
  auto property = [&](const char* name) -> const KeyValuePairType* {
    return KeyValuePairType::make(arena, arena.make<KeyType>(arena.make<NameType>(plainName(name))),
                                  arena.make<StringType>(), false, false);
  };
  return arena.make<ObjectType>(Properties{property("prefix"), property("uri")}, false, false);
}

}  // namespace corvane::ts
