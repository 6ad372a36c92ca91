#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/Message.h"
#include "parser/MessageCollector.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {

// The field types of record diagnostics, as the catalogue table names them.
namespace diag {

using Name = ResourceIdentifier;  // the value of a NameIdentifier: name text and loader
using Names = std::vector<ResourceIdentifier>;
using OptName = std::optional<ResourceIdentifier>;
using Text = std::string;
using Texts = std::vector<std::string>;
using OptText = std::optional<std::string>;
using Int = std::int32_t;
using OptInt = std::optional<std::int32_t>;
using Count = std::size_t;  // how many of something a diagnostic counts without holding them
using Bool = bool;
using Location = CorvLocationRef;
using Locations = std::vector<CorvLocationRef>;
using Msg = MessageRef;
using Reasons = std::vector<MessageEntry>;  // located messages, in acceptance order
// Syntax-tree nodes stay in their unit's arena: render a diagnostic that holds one while the
// tree lives.
using Node = AstNode*;
using Annotation = AnnotationNode*;

template <class T>
inline constexpr bool isVector = false;
template <class T>
inline constexpr bool isVector<std::vector<T>> = true;
template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool isRef = false;
template <class T>
inline constexpr bool isRef<Ref<T>> = true;
template <class T>
inline constexpr bool isNode =
    std::is_pointer_v<T> && std::is_base_of_v<AstNode, std::remove_cv_t<std::remove_pointer_t<T>>>;

// How a field is handed out: small values by value, the rest by reference.
template <class T>
using Get = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// Field equality: sequences element by element, options by presence and content, nodes by
// their structural equality, locations and messages by their own equality (null equals only
// null); other values (texts, numbers, names, located messages) as node value fields compare.
template <class T>
bool fieldEquals(const T& a, const T& b) {
  if constexpr (isVector<T>) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!fieldEquals(a[i], b[i])) return false;
    return true;
  } else if constexpr (isOptional<T>) {
    return a.has_value() == b.has_value() && (!a || fieldEquals(*a, *b));
  } else if constexpr (isNode<T> || isRef<T>) {
    return a == b || (a && b && a->equals(*b));
  } else {
    return valueEquals(a, b);
  }
}

std::size_t mix(std::size_t h, std::size_t value) noexcept;

template <class T>
std::size_t fieldHash(const T& v) {
  if constexpr (isVector<T>) {
    std::size_t h = v.size();
    for (const auto& e : v) h = mix(h, fieldHash(e));
    return h;
  } else if constexpr (isOptional<T>) {
    return v ? mix(1, fieldHash(*v)) : 0;
  } else if constexpr (isNode<T> || isRef<T>) {
    return v ? v->hashCode() : 0;
  } else {
    return hashValue(v);
  }
}

// The standard rendering of a field: sequences as "List(a, b)", options as "Some(x)" or "None",
// names as their text, messages as their rendering.
template <class T>
std::string fieldText(const T& v) {
  std::string out;
  if constexpr (isVector<T>) {
    out = "List(";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ", ";
      out += fieldText(v[i]);
    }
    out += ")";
  } else if constexpr (isOptional<T>) {
    out = v ? "Some(" + fieldText(*v) + ")" : "None";
  } else if constexpr (std::is_same_v<T, MessageRef>) {
    out = v ? v->toString() : "null";
  } else {
    appendValueText(out, v);
  }
  return out;
}

}  // namespace diag

// Base of the record diagnostics: immutable constructor fields, equality of exactly the same
// class (the same diagnostic kind) with pairwise equal fields, a hash that agrees, the standard
// rendering, and the kind (the class name). Interface is Message or one of its marker or
// trace-carrying sub-interfaces.
// Derived declares `static constexpr std::string_view kName`, its kDiagnosticKind and stamp,
// its text and its category.
template <class Derived, class Interface, class... Fields>
class RecordMessage : public Interface {
 public:
  explicit RecordMessage(Fields... fields) : fields_(std::move(fields)...) {}

  static Ref<Derived> make(Fields... fields) { return Ref<Derived>(new Derived(std::move(fields)...)); }

  std::string kind() const override { return std::string(Derived::kName); }
  std::string productPrefix() const { return std::string(Derived::kName); }
  static constexpr std::size_t productArity() noexcept { return sizeof...(Fields); }

  bool equals(const Message& other) const override {
    if (this == &other) return true;
    static_assert(Derived::kDiagnosticKind != DiagnosticKind::Other, "a record diagnostic has a kind of its own");
    if (other.diagnosticKind() != Derived::kDiagnosticKind) return false;
    const auto& o = static_cast<const RecordMessage&>(other);
    return std::apply(
        [&](const Fields&... mine) {
          return std::apply([&](const Fields&... theirs) { return (diag::fieldEquals(mine, theirs) && ...); },
                            o.fields_);
        },
        fields_);
  }

  std::size_t hashCode() const override {
    if constexpr (sizeof...(Fields) == 0) {
      return std::hash<std::string_view>()(Derived::kName);
    } else {
      std::size_t h = 0xCAFEBABEu;
      std::apply([&](const Fields&... f) { ((h = diag::mix(h, diag::fieldHash(f))), ...); }, fields_);
      return diag::mix(h, sizeof...(Fields));
    }
  }

  std::string toString() const override {
    std::string out(Derived::kName);
    out += '(';
    std::size_t i = 0;
    auto append = [&](const std::string& text) {
      if (i++ > 0) out += ',';
      out += text;
    };
    std::apply([&](const Fields&... f) { (append(diag::fieldText(f)), ...); }, fields_);
    return out + ')';
  }

 protected:
  const std::tuple<Fields...>& fields() const noexcept { return fields_; }

 private:
  std::tuple<Fields...> fields_;
};

}  // namespace corvane::parser

// Expansion of a field list written as a sequence `(Type, name)(Type, name)...` (Type one of the
// diag aliases). Each action ping-pongs between two macros until the empty `()` ends it.
#define CORVANE_DIAG_TYPES(fields) CORVANE_DIAG_TYPES_A fields()
#define CORVANE_DIAG_TYPES_A(...) __VA_OPT__(CORVANE_DIAG_TYPE(__VA_ARGS__) CORVANE_DIAG_TYPES_B)
#define CORVANE_DIAG_TYPES_B(...) __VA_OPT__(CORVANE_DIAG_TYPE(__VA_ARGS__) CORVANE_DIAG_TYPES_A)
#define CORVANE_DIAG_TYPE(T, n) , ::corvane::parser::diag::T

#define CORVANE_DIAG_INDICES(fields) CORVANE_DIAG_INDICES_A fields()
#define CORVANE_DIAG_INDICES_A(...) __VA_OPT__(CORVANE_DIAG_INDEX(__VA_ARGS__) CORVANE_DIAG_INDICES_B)
#define CORVANE_DIAG_INDICES_B(...) __VA_OPT__(CORVANE_DIAG_INDEX(__VA_ARGS__) CORVANE_DIAG_INDICES_A)
#define CORVANE_DIAG_INDEX(T, n) kField_##n,

#define CORVANE_DIAG_ACCESSORS(fields) CORVANE_DIAG_ACCESSORS_A fields()
#define CORVANE_DIAG_ACCESSORS_A(...) __VA_OPT__(CORVANE_DIAG_ACCESSOR(__VA_ARGS__) CORVANE_DIAG_ACCESSORS_B)
#define CORVANE_DIAG_ACCESSORS_B(...) __VA_OPT__(CORVANE_DIAG_ACCESSOR(__VA_ARGS__) CORVANE_DIAG_ACCESSORS_A)
#define CORVANE_DIAG_ACCESSOR(T, n) \
  ::corvane::parser::diag::Get<::corvane::parser::diag::T> n() const { return std::get<kField_##n>(this->fields()); }

// The operation that answers a record's own text: message, or errorMessage for the diagnostics
// that append a trace (TypeMessage).
#define CORVANE_DIAG_TEXT_OP(Interface) CORVANE_DIAG_TEXT_OP_##Interface
#define CORVANE_DIAG_TEXT_OP_Message message
#define CORVANE_DIAG_TEXT_OP_QuickFixAwareMessage message
#define CORVANE_DIAG_TEXT_OP_TypeMessage errorMessage

#define CORVANE_DIAG_CATEGORY(Category) CORVANE_DIAG_CATEGORY_##Category
#define CORVANE_DIAG_CATEGORY_Parsing ::corvane::parser::ParsingPhaseCategory::instance()
#define CORVANE_DIAG_CATEGORY_Canonical ::corvane::parser::CanonicalPhaseCategory::instance()
#define CORVANE_DIAG_CATEGORY_Type ::corvane::parser::TypePhaseCategory::instance()

// The class of one catalogue entry; its text is defined where the table is expanded for texts.
#define CORVANE_DECLARE_DIAGNOSTIC(Name, Interface, Category, Fields, Text)                                         \
  class Name final : public ::corvane::parser::RecordMessage<Name, Interface CORVANE_DIAG_TYPES(Fields)> {          \
    enum : std::size_t { CORVANE_DIAG_INDICES(Fields) kFieldCount };                                                \
                                                                                                                    \
   public:                                                                                                          \
    using RecordMessage::RecordMessage;                                                                             \
    static constexpr std::string_view kName = #Name;                                                                \
    static constexpr ::corvane::parser::DiagnosticKind kDiagnosticKind = ::corvane::parser::DiagnosticKind::Name;   \
    CORVANE_DIAG_ACCESSORS(Fields)                                                                                  \
    std::string CORVANE_DIAG_TEXT_OP(Interface)() const override;                                                   \
    const ::corvane::parser::MessageCategory& category() const override { return CORVANE_DIAG_CATEGORY(Category); } \
                                                                                                                    \
   private:                                                                                                         \
    [[no_unique_address]] ::corvane::parser::DiagnosticKindStamp<kDiagnosticKind> kindStamp_{this};                 \
  };

#define CORVANE_DEFINE_DIAGNOSTIC_TEXT(Name, Interface, Category, Fields, Text) \
  std::string Name::CORVANE_DIAG_TEXT_OP(Interface)() const { return Text; }
