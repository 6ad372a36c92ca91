#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/Ref.h"
#include "core/io/SeekableStream.h"
#include "model/CapturedContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/NameSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/QualifiedName.h"
#include "model/structure/Schema.h"
#include "model/types/Type.h"
#include "model/values/CVRange.h"
#include "model/values/Value.h"
#include "model/values/ValueFwd.h"
#include "model/values/math/Number.h"
#include "platform/regex/Regex.h"
#include "platform/time/Duration.h"
#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/Period.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZonedDateTime.h"
#include "platform/uri/Uri.h"

namespace corvane::model {

// The content of a function value: the function and the context it was evaluated under. Calling
// it calls the function with that context (FunctionValue.h); ContextClosedException once the
// context is closed.
struct FunctionContent {
  // The function value itself.
  ValueRef value;
  CapturedContext ctx;

  const FunctionValue& function() const;
  ValueRef operator()(std::vector<ValueRef> arguments) const;
  // Two contents of the same function are equal (whatever the context).
  friend bool operator==(const FunctionContent& a, const FunctionContent& b) noexcept { return a.value == b.value; }
};

// What Value::evaluate answers: one alternative per kind of content. Handles only: evaluating a
// number, a boolean or an existing text copies no text and allocates nothing.
//
//   absent (null)            std::monostate
//   Boolean                  bool
//   Number                   Number
//   String                   TextRef (a character sequence)
//   Array / Object           ArraySeqRef / ObjectSeqRef
//   Key, Name                QualifiedName
//   KeyValuePair             KeyValuePair
//   Attributes               NameSeqRef
//   NameValuePair            NameValuePair
//   Namespace                Namespace
//   Range                    RangeRef
//   Regex                    platform::RegexRef
//   Schema, SchemaProperty   SchemaRef, SchemaProperty
//   Uri                      platform::Uri
//   Function                 FunctionContent
//   Type                     TypeRef
//   Binary                   BinaryRef (a seekable byte stream)
//   DateTime                 platform::ZonedDateTime
//   LocalDateTime            platform::LocalDateTime
//   Date                     platform::LocalDate
//   LocalTime                platform::LocalTime
//   Time                     platform::OffsetTime
//   TimeZone                 platform::ZoneId
//   Period                   platform::Period or platform::Duration
using BinaryRef = Ref<core::SeekableStream>;
using ContentVariant =
    std::variant<std::monostate, bool, Number, TextRef, ArraySeqRef, ObjectSeqRef, QualifiedName, KeyValuePair,
                 NameSeqRef, NameValuePair, Namespace, RangeRef, platform::RegexRef, SchemaRef, SchemaProperty,
                 platform::Uri, FunctionContent, TypeRef, BinaryRef, platform::ZonedDateTime, platform::LocalDateTime,
                 platform::LocalDate, platform::LocalTime, platform::OffsetTime, platform::ZoneId, platform::Period,
                 platform::Duration>;

class Content : public ContentVariant {
 public:
  using ContentVariant::ContentVariant;
  Content() noexcept = default;

  bool isAbsent() const noexcept { return std::holds_alternative<std::monostate>(*this); }
  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(*this);
  }
  template <class T>
  const T* getIf() const noexcept {
    return std::get_if<T>(this);
  }
  // The alternative; a content of another kind is an internal error of the caller
  // (CorvRuntimeException "Unexpected content ...").
  template <class T>
  const T& as() const {
    if (const T* p = std::get_if<T>(this)) return *p;
    // The class's name for a text, not a class test.
    unexpected(typeid(T).name());
  }
  bool asBoolean() const { return as<bool>(); }
  const Number& asNumber() const { return as<Number>(); }
  const TextRef& asText() const { return as<TextRef>(); }
  // A boolean; absent counts as false.
  bool truthy() const { return !isAbsent() && as<bool>(); }

  // The plain equality of representations: texts by text, numbers by value, records by their
  // fields, sequences, schemas, types and regular expressions by identity, functions by the
  // function they hold.
  friend bool contentEquals(const Content& a, const Content& b);
  // Agrees with contentEquals; 0 for absent.
  std::int32_t hashCode() const;
  // The plain text form ("null" for absent, texts unquoted, numbers in their text).
  std::string toString() const;
  // The short name of the alternative ("Null", "String", "Number", ...).
  const char* kindName() const noexcept;

 private:
  [[noreturn]] void unexpected(const char* wanted) const;
};

bool contentEquals(const Content& a, const Content& b);

}  // namespace corvane::model
