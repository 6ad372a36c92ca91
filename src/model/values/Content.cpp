/*
 * Gives Content, a variant over the kinds of runtime content, its equality, hash, text and kind
 * name. Four stateless visitors hold the rules per kind, and the functions at the end hand the
 * underlying variant to std::visit with the matching visitor. Equal and Hash must change together,
 * since contents that compare equal need equal hashes. unexpected builds on kindName to report a
 * content of the wrong kind.
 */
#include "model/values/Content.h"

#include <functional>

#include "core/Utf.h"
#include "model/values/Value.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

namespace {

// Hashes the address, not the object, folding the upper 32 bits onto the lower so that both halves
// count. Address 0x100000010 gives 0x10 ^ 0x1 = 0x11, and a null pointer gives 0.
template <class T>
std::int32_t identityHash(const T* p) noexcept {
  const auto bits = reinterpret_cast<std::uintptr_t>(p);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}

// Overload choice carries the rules: an exact non-template overload beats the Ref template, which
// beats the two-type catch-all. A kind without its own overload still compiles and falls to
// identity or to plain false, so a new kind compared by content needs an entry here.
struct Equal {
  bool operator()(const std::monostate&, const std::monostate&) const { return true; }
  bool operator()(bool a, bool b) const { return a == b; }
  bool operator()(const Number& a, const Number& b) const { return a == b; }
  bool operator()(const TextRef& a, const TextRef& b) const { return a->equals(*b); }
  bool operator()(const QualifiedName& a, const QualifiedName& b) const { return a.equals(b); }
  bool operator()(const KeyValuePair& a, const KeyValuePair& b) const { return a == b; }
  bool operator()(const NameValuePair& a, const NameValuePair& b) const { return a == b; }
  bool operator()(const Namespace& a, const Namespace& b) const { return a == b; }
  // Needs its own overload because RangeRef is itself a Ref: the template below would compare
  // addresses and make two separately built ranges from 1 to 3 unequal.
  bool operator()(const RangeRef& a, const RangeRef& b) const { return *a == *b; }
  bool operator()(const SchemaProperty& a, const SchemaProperty& b) const { return a == b; }
  bool operator()(const platform::Uri& a, const platform::Uri& b) const { return a == b; }
  bool operator()(const FunctionContent& a, const FunctionContent& b) const { return a == b; }
  // Date-times by instant; the other temporal kinds field by field.
  bool operator()(const platform::ZonedDateTime& a, const platform::ZonedDateTime& b) const { return a == b; }
  bool operator()(const platform::LocalDateTime& a, const platform::LocalDateTime& b) const { return a == b; }
  bool operator()(const platform::LocalDate& a, const platform::LocalDate& b) const { return a == b; }
  bool operator()(const platform::LocalTime& a, const platform::LocalTime& b) const { return a == b; }
  bool operator()(const platform::OffsetTime& a, const platform::OffsetTime& b) const { return a == b; }
  bool operator()(const platform::ZoneId& a, const platform::ZoneId& b) const { return a == b; }
  bool operator()(const platform::Period& a, const platform::Period& b) const { return a == b; }
  bool operator()(const platform::Duration& a, const platform::Duration& b) const { return a == b; }
  // Sequences, schemas, types and compiled expressions: identity.
  template <class T>
  bool operator()(const Ref<T>& a, const Ref<T>& b) const {
    // Regexes and binary streams land here too. Two regex objects with the same pattern are
    // unequal, and a materialized binary, which spins off a reader per evaluation, gives contents
    // that differ from one evaluation to the next; BinaryValue::equals compares the bytes instead.
    return a.get() == b.get();
  }
  // Takes pairs of different kinds. Both parameters match exactly, so this wins over overloads
  // that would need an implicit conversion: true against the number 1 is unequal, not compared as
  // two numbers.
  template <class A, class B>
  bool operator()(const A&, const B&) const {
    return false;
  }
};

// Unlike Equal, this has no catch-all for plain types: a new kind that is neither a Ref nor
// convertible to a listed type does not compile until it is given a hash.
struct Hash {
  std::int32_t operator()(const std::monostate&) const { return 0; }
  // The same two numbers as BooleanValue::hashCode, so a boolean content hashes like its value.
  std::int32_t operator()(bool b) const { return b ? 1231 : 1237; }
  std::int32_t operator()(const Number& n) const { return n.hashCode(); }
  std::int32_t operator()(const TextRef& t) const { return t->hashCode(); }
  std::int32_t operator()(const QualifiedName& n) const { return n.hashCode(); }
  std::int32_t operator()(const KeyValuePair& p) const { return static_cast<std::int32_t>(p.recordHash()); }
  std::int32_t operator()(const NameValuePair& p) const { return static_cast<std::int32_t>(p.recordHash()); }
  std::int32_t operator()(const Namespace& n) const { return n.hashCode(); }
  // Hashes start, end and step, as Equal compares ranges by content; the Ref template would give
  // equal ranges different hashes.
  std::int32_t operator()(const RangeRef& r) const { return r->hashCode(); }
  std::int32_t operator()(const SchemaProperty& p) const { return static_cast<std::int32_t>(p.recordHash()); }
  std::int32_t operator()(const platform::Uri& u) const { return u.hashCode(); }
  // Uses the address of what the content holds, so copies that share it hash alike.
  std::int32_t operator()(const FunctionContent& f) const { return identityHash(f.value.get()); }
  // Equal matches date-times by instant, so 12:00+02:00 and 10:00Z on the same day need the same
  // hash here.
  std::int32_t operator()(const platform::ZonedDateTime& t) const { return t.hashCode(); }
  std::int32_t operator()(const platform::LocalDateTime& t) const { return t.hashCode(); }
  std::int32_t operator()(const platform::LocalDate& t) const { return t.hashCode(); }
  std::int32_t operator()(const platform::LocalTime& t) const { return t.hashCode(); }
  std::int32_t operator()(const platform::OffsetTime& t) const { return t.hashCode(); }
  std::int32_t operator()(const platform::ZoneId& t) const { return t.hashCode(); }
  std::int32_t operator()(const platform::Period& t) const { return t.hashCode(); }
  std::int32_t operator()(const platform::Duration& t) const { return t.hashCode(); }
  template <class T>
  std::int32_t operator()(const Ref<T>& r) const {
    // Pairs with the identity rule in Equal and leaves the object unread, so hashing a sequence or
    // a binary stream takes nothing from it.
    return identityHash(r.get());
  }
};

// Kinds whose content would have to be walked, run or read get a fixed placeholder, so asking for
// the text neither iterates a sequence nor consumes a binary stream.
struct Text {
  std::string operator()(const std::monostate&) const { return "null"; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(const Number& n) const { return n.toString(); }
  std::string operator()(const TextRef& t) const { return t->toUtf8(); }
  std::string operator()(const QualifiedName& n) const { return n.toString(); }
  std::string operator()(const KeyValuePair& p) const { return p.toString(); }
  std::string operator()(const NameValuePair& p) const { return p.toString(); }
  std::string operator()(const Namespace& n) const { return n.toString(); }
  std::string operator()(const RangeRef& r) const { return r->toString(); }
  std::string operator()(const SchemaProperty& p) const { return p.toString(); }
  std::string operator()(const platform::Uri& u) const { return u.toString(); }
  std::string operator()(const FunctionContent&) const { return "<function>"; }
  std::string operator()(const TypeRef& t) const { return t->toString(); }
  std::string operator()(const platform::RegexRef& r) const;
  std::string operator()(const ArraySeqRef&) const { return "<array>"; }
  std::string operator()(const ObjectSeqRef&) const { return "<object>"; }
  std::string operator()(const NameSeqRef&) const { return "<attributes>"; }
  std::string operator()(const SchemaRef&) const { return "<schema>"; }
  std::string operator()(const BinaryRef&) const { return "<binary>"; }
  std::string operator()(const platform::ZonedDateTime& t) const { return t.toString(); }
  std::string operator()(const platform::LocalDateTime& t) const { return t.toString(); }
  std::string operator()(const platform::LocalDate& t) const { return t.toString(); }
  std::string operator()(const platform::LocalTime& t) const { return t.toString(); }
  std::string operator()(const platform::OffsetTime& t) const { return t.toString(); }
  std::string operator()(const platform::ZoneId& t) const { return t.id(); }
  std::string operator()(const platform::Period& t) const { return t.toString(); }
  std::string operator()(const platform::Duration& t) const { return t.toString(); }
};

std::string Text::operator()(const platform::RegexRef& r) const {
  // The pattern is converted to UTF-8, like string content, so that the text has one encoding
  // whatever the kind.
  return core::toUtf8(r->pattern());
}

struct Kind {
  const char* operator()(const std::monostate&) const { return "Null"; }
  const char* operator()(bool) const { return "Boolean"; }
  const char* operator()(const Number&) const { return "Number"; }
  const char* operator()(const TextRef&) const { return "String"; }
  const char* operator()(const ArraySeqRef&) const { return "Array"; }
  const char* operator()(const ObjectSeqRef&) const { return "Object"; }
  const char* operator()(const QualifiedName&) const { return "Key"; }
  const char* operator()(const KeyValuePair&) const { return "KeyValuePair"; }
  const char* operator()(const NameSeqRef&) const { return "Attributes"; }
  const char* operator()(const NameValuePair&) const { return "NameValuePair"; }
  const char* operator()(const Namespace&) const { return "Namespace"; }
  const char* operator()(const RangeRef&) const { return "Range"; }
  const char* operator()(const platform::RegexRef&) const { return "Regex"; }
  const char* operator()(const SchemaRef&) const { return "Schema"; }
  const char* operator()(const SchemaProperty&) const { return "SchemaProperty"; }
  const char* operator()(const platform::Uri&) const { return "Uri"; }
  const char* operator()(const FunctionContent&) const { return "Function"; }
  const char* operator()(const TypeRef&) const { return "Type"; }
  const char* operator()(const BinaryRef&) const { return "Binary"; }
  const char* operator()(const platform::ZonedDateTime&) const { return "DateTime"; }
  const char* operator()(const platform::LocalDateTime&) const { return "LocalDateTime"; }
  const char* operator()(const platform::LocalDate&) const { return "Date"; }
  const char* operator()(const platform::LocalTime&) const { return "LocalTime"; }
  const char* operator()(const platform::OffsetTime&) const { return "Time"; }
  const char* operator()(const platform::ZoneId&) const { return "TimeZone"; }
  const char* operator()(const platform::Period&) const { return "Period"; }
  // Shares its name with platform::Period, so kindName cannot tell the two apart; test the
  // variant's alternative where the difference matters.
  const char* operator()(const platform::Duration&) const { return "Period"; }
};

}  // namespace

bool contentEquals(const Content& a, const Content& b) {
  // Dispatches on the kinds of both sides at once, so mixed pairs need no check beforehand. The
  // casts pass std::visit the variant base itself.
  return std::visit(Equal{}, static_cast<const ContentVariant&>(a), static_cast<const ContentVariant&>(b));
}

std::int32_t Content::hashCode() const { return std::visit(Hash{}, static_cast<const ContentVariant&>(*this)); }

std::string Content::toString() const { return std::visit(Text{}, static_cast<const ContentVariant&>(*this)); }

// The result points to a string literal, so it outlives the content and is not to be freed.
const char* Content::kindName() const noexcept { return std::visit(Kind{}, static_cast<const ContentVariant&>(*this)); }

// Does not return. unexpected("Number") on a boolean reads "Unexpected content Boolean where
// Number was expected". The message names the kind and not the content's text, and the error
// carries the unknown location, as no place is passed in.
void Content::unexpected(const char* wanted) const {
  throw parser::CorvRuntimeException(std::string("Unexpected content ") + kindName() + " where " + wanted +
                                         " was expected",
                                     parser::UnknownLocation::ref());
}

}  // namespace corvane::model
