#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/ClassIdentity.h"
#include "parser/ast/AstNode.h"
#include "parser/exception/CorvException.h"

// How a record-style node class is written. One static field list drives children, equality, hash,
// text form, deep copy and child replacement:
//
//   class IfNode final : public NodeImpl<IfNode>, public ExpressionAstNode, public MutableAstNode {
//    public:
//     IfNode(AstNode* ifExpr, AstNode* condition, AstNode* elseExpr, AnnotationNodes codeAnnotations = {})
//         : ifExpr_(ifExpr), condition_(condition), elseExpr_(elseExpr),
//           codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}
//
//     static constexpr auto fields() {
//       return std::tuple{field("ifExpr", &IfNode::ifExpr_).replaceable(),
//                         field("condition", &IfNode::condition_).replaceable(),
//                         field("elseExpr", &IfNode::elseExpr_).replaceable(),
//                         field("codeAnnotations", &IfNode::codeAnnotations_)};
//     }
//     void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
//     CORVANE_CODE_ANNOTATIONS(codeAnnotations_)
//     ...accessors...
//    private:
//     AstNode* ifExpr_; ...
//   };
//
// See docs/design/syntax-tree.md ("Adding a node class") for the rules.

namespace corvane::parser {

// One constructor field of a node class, in constructor order.
template <class C, class T>
struct Field {
  std::string_view name;
  T C::*member;
  int replaceOrder = -1;  // >= 0: update may replace it; lower orders are tried first
  bool child = true;      // node fields are children unless marked otherwise
  bool copied = true;     // deep copies copy the field's nodes unless it is shared by copies
  bool (*accepts)(const AstNode*) = nullptr;  // extra test on a replacement
  std::string_view acceptsName;

  constexpr Field replaceable(int order = 0) const {
    Field f = *this;
    f.replaceOrder = order;
    return f;
  }
  constexpr Field notChild() const {
    Field f = *this;
    f.child = false;
    return f;
  }
  // A deep copy holds the very nodes of this field instead of copies of them.
  constexpr Field sharedByCopies() const {
    Field f = *this;
    f.copied = false;
    return f;
  }
  // A replacement must also implement the interface I (for fields typed AstNode*).
  template <class I>
  constexpr Field accepting(std::string_view interfaceName) const {
    Field f = *this;
    f.accepts = [](const AstNode* n) { return core::dynCast<I>(n) != nullptr; };
    f.acceptsName = interfaceName;
    return f;
  }
};

template <class C, class T>
constexpr Field<C, T> field(std::string_view name, T C::*member) {
  Field<C, T> f{};
  f.name = name;
  f.member = member;
  return f;
}

enum class ReplacePolicy {
  First,  // only the first matching field or element, in replace order
  All,    // every matching field and element
};

// ---- Values: equality, hash and text of non-node fields. A value type with ==, hashCode() (or
// hash()) and toString() works as it is; others add overloads of hashValue and appendValueText (found by ADL).

template <class T>
concept HasToString = requires(const T& t) {
  { t.toString() };
};
template <class T>
concept HasHashCode = requires(const T& t) {
  { t.hashCode() } -> std::convertible_to<std::size_t>;
};
template <class T>
concept HasHash = !HasHashCode<T> && requires(const T& t) {
  { t.hash() } -> std::convertible_to<std::size_t>;
};

template <class T>
bool valueEquals(const T& a, const T& b) {
  return a == b;
}
inline bool valueEquals(const CorvLocationRef& a, const CorvLocationRef& b) {
  return a.get() == b.get() || (a && b && a->equals(*b));
}

inline std::size_t hashValue(const std::string& v) { return std::hash<std::string>()(v); }
inline std::size_t hashValue(std::string_view v) { return std::hash<std::string_view>()(v); }
inline std::size_t hashValue(const CorvLocationRef& v) { return v ? v->hashCode() : 0; }
inline std::size_t hashValue(bool v) { return v ? 1231 : 1237; }
template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T>)
std::size_t hashValue(T v) {
  return std::hash<long long>()(static_cast<long long>(v));
}
template <HasHashCode T>
std::size_t hashValue(const T& v) {
  return v.hashCode();
}
template <HasHash T>
std::size_t hashValue(const T& v) {
  return v.hash();
}
template <class T>
std::size_t hashValue(const T* v) {
  return std::hash<const void*>()(v);
}
template <class T>
std::size_t hashValue(const std::optional<T>& v);
template <class T>
std::size_t hashValue(const std::vector<T>& v);
template <class T>
std::size_t hashValue(const std::optional<T>& v) {
  return v ? mixHash(1, hashValue(*v)) : 0;
}
template <class T>
std::size_t hashValue(const std::vector<T>& v) {
  std::size_t h = v.size();
  for (const T& e : v) h = mixHash(h, hashValue(e));
  return h;
}

inline void appendValueText(std::string& out, const std::string& v) { out += v; }
inline void appendValueText(std::string& out, std::string_view v) { out += v; }
inline void appendValueText(std::string& out, bool v) { out += v ? "true" : "false"; }
inline void appendValueText(std::string& out, const CorvLocationRef& v) { out += v ? v->toString() : "None"; }
inline void appendValueText(std::string& out, char16_t v) { out += std::to_string(static_cast<unsigned>(v)); }
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char16_t>)
void appendValueText(std::string& out, T v) {
  out += std::to_string(v);
}
template <HasToString T>
void appendValueText(std::string& out, const T& v) {
  out += v.toString();
}
template <HasToString T>
void appendValueText(std::string& out, const T* v) {
  out += v ? std::string(v->toString()) : std::string("null");
}
template <class T>
void appendValueText(std::string& out, const std::optional<T>& v);
template <class T>
void appendValueText(std::string& out, const std::vector<T>& v);
template <class T>
void appendValueText(std::string& out, const std::optional<T>& v) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  appendValueText(out, *v);
  out += ")";
}
template <class T>
void appendValueText(std::string& out, const std::vector<T>& v) {
  out += "List(";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out += ", ";
    appendValueText(out, v[i]);
  }
  out += ")";
}

namespace detail {

template <class T>
concept Complete = requires { sizeof(T); };

template <class T>
concept NodeType = Complete<T> && std::derived_from<T, AstNode>;

template <class T>
struct IsNodeField : std::false_type {};
template <class T>
struct IsNodeField<T*> : std::bool_constant<NodeType<T>> {};
template <class T>
struct IsNodeField<std::vector<T*>> : std::bool_constant<NodeType<T>> {};
template <class T>
struct IsNodeField<std::optional<std::vector<T*>>> : std::bool_constant<NodeType<T>> {};
template <class T>
struct IsNodeField<NodeList<T>> : std::bool_constant<NodeType<T>> {};
template <class T>
concept NodeField = IsNodeField<T>::value;

[[noreturn]] void throwWrongNodeKind(const AstNode* replacement, std::string_view expected, std::string_view field,
                                     std::string_view record);

template <class T>
T* acceptReplacement(AstNode* replacement, std::string_view field, std::string_view record) {
  T* typed = nullptr;
  if constexpr (std::is_same_v<T, AstNode>) {
    typed = replacement;
  } else {
    typed = core::dynCast<T>(replacement);
  }
  // The class's name for a text, not a class test.
  if (!typed) throwWrongNodeKind(replacement, simpleClassName(typeid(T)), field, record);
  return typed;
}

}  // namespace detail

// Per-type behaviour of a field; the primary template handles values.
template <class T>
struct FieldTraits {
  static_assert(!std::is_pointer_v<T> || detail::Complete<std::remove_cv_t<std::remove_pointer_t<T>>>,
                "a node field's class must be complete where the node class is defined");
  // visit(AstNode*) for each child (a FunctionRef, or a walk's own callable read in line).
  template <class Visit>
  [[gnu::always_inline]] static void children(const T&, Visit&&) {}
  static bool equals(const T& a, const T& b, detail::EqualityWork&) { return valueEquals(a, b); }
  static void hash(const T& v, detail::HashSink& sink) { sink.mix(hashValue(v)); }
  static void map(T&, FunctionRef<AstNode*(AstNode*)>) {}
  static void describe(const T& v, detail::TextSink& sink) {
    std::string text;
    appendValueText(text, v);
    sink.text(text);
  }
  template <class F>
  static bool replace(T&, AstNode*, AstNode*, ReplacePolicy, const F&, std::string_view) {
    return false;
  }
};

namespace detail {

// A sequence of nodes (std::vector or NodeList).
template <class Seq, class T>
struct NodeSequenceTraits {
  static_assert(detail::NodeType<T>, "a sequence of pointers must hold nodes of a complete node class");
  template <class Visit>
  [[gnu::always_inline]] static void children(const Seq& v, Visit&& visit) {
    for (T* n : v)
      if (n) visit(n);
  }
  static bool equals(const Seq& a, const Seq& b, detail::EqualityWork& work) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!a[i] || !b[i]) {
        if (a[i] != b[i]) return false;
      } else {
        work.emplace_back(a[i], b[i]);
      }
    }
    return true;
  }
  static void hash(const Seq& v, detail::HashSink& sink) {
    sink.mix(v.size());
    for (T* n : v) sink.node(n);
  }
  static void map(Seq& v, FunctionRef<AstNode*(AstNode*)> f) {
    for (T*& n : v)
      if (n) n = static_cast<T*>(f(n));
  }
  static void describe(const Seq& v, detail::TextSink& sink) {
    sink.text("List(");
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) sink.text(", ");
      if (v[i]) sink.node(v[i]); else sink.text("null");
    }
    sink.text(")");
  }
  template <class F>
  static bool replace(Seq& v, AstNode* child, AstNode* replacement, ReplacePolicy policy, const F& field,
                      std::string_view record) {
    bool replaced = false;
    for (T*& n : v) {
      if (n != child) continue;
      n = detail::acceptReplacement<T>(replacement, field.name, record);
      replaced = true;
      if (policy == ReplacePolicy::First) break;
    }
    return replaced;
  }
};

}  // namespace detail

template <class T>
struct FieldTraits<std::vector<T*>> : detail::NodeSequenceTraits<std::vector<T*>, T> {};
template <class T>
struct FieldTraits<NodeList<T>> : detail::NodeSequenceTraits<NodeList<T>, T> {};

// An optional sequence of nodes: absent differs from present and empty.
template <class T>
struct FieldTraits<std::optional<std::vector<T*>>> {
  using Seq = std::vector<T*>;
  using Opt = std::optional<Seq>;
  template <class Visit>
  [[gnu::always_inline]] static void children(const Opt& v, Visit&& visit) {
    if (v) FieldTraits<Seq>::children(*v, visit);
  }
  static bool equals(const Opt& a, const Opt& b, detail::EqualityWork& work) {
    if (!a || !b) return a.has_value() == b.has_value();
    return FieldTraits<Seq>::equals(*a, *b, work);
  }
  static void hash(const Opt& v, detail::HashSink& sink) {
    sink.mix(v ? 1 : 0);
    if (v) FieldTraits<Seq>::hash(*v, sink);
  }
  static void map(Opt& v, FunctionRef<AstNode*(AstNode*)> f) {
    if (v) FieldTraits<Seq>::map(*v, f);
  }
  static void describe(const Opt& v, detail::TextSink& sink) {
    if (!v) {
      sink.text("None");
      return;
    }
    sink.text("Some(");
    FieldTraits<Seq>::describe(*v, sink);
    sink.text(")");
  }
  template <class F>
  static bool replace(Opt& v, AstNode* child, AstNode* replacement, ReplacePolicy policy, const F& field,
                      std::string_view record) {
    return v && FieldTraits<Seq>::replace(*v, child, replacement, policy, field, record);
  }
};

template <class T>
  requires detail::NodeType<T>
struct FieldTraits<T*> {
  template <class Visit>
  [[gnu::always_inline]] static void children(T* v, Visit&& visit) {
    if (v) visit(v);
  }
  static bool equals(T* a, T* b, detail::EqualityWork& work) {
    if (!a || !b) return a == b;
    work.emplace_back(a, b);
    return true;
  }
  static void hash(T* v, detail::HashSink& sink) { sink.node(v); }
  static void map(T*& v, FunctionRef<AstNode*(AstNode*)> f) {
    if (v) v = static_cast<T*>(f(v));
  }
  static void describe(T* v, detail::TextSink& sink) {
    if (v) sink.node(v); else sink.text("None");
  }
  template <class F>
  static bool replace(T*& slot, AstNode* child, AstNode* replacement, ReplacePolicy, const F& field,
                      std::string_view record) {
    if (slot != child) return false;
    slot = detail::acceptReplacement<T>(replacement, field.name, record);
    return true;
  }
};

namespace detail {

// Whether a node class reaches each of the interfaces at most once: a class that reached one twice
// (the interfaces have no virtual bases) would fail every cast to it.
template <class Node, class... Interfaces>
inline constexpr bool kReachesOnce =
    ((!std::is_base_of_v<Interfaces, Node> || std::is_convertible_v<Node*, Interfaces*>) && ...);
template <class Node>
inline constexpr bool kInterfacesReachedOnce =
    kReachesOnce<Node, AnnotationCapableNode, ExpressionAstNode, LiteralExpressionValueAstNode, MutableAstNode,
                 LiteralValueAstNode, ContainerAstNode, NamedAstNode, VirtualAstNode>;

}  // namespace detail

// Base of record-style node classes (see the top of this file). Base is AstNode, ContainerNode or
// an abstract node class of its own.
template <class Derived, class Base = AstNode>
class NodeImpl : public Base {
 public:
  ~NodeImpl() override { static_assert(detail::kInterfacesReachedOnce<Derived>, "an interface reached twice"); }

  std::string productPrefix() const override { return recordName(); }
  std::size_t productArity() const override { return std::tuple_size_v<decltype(Derived::fields())>; }

  void forEachChild(FunctionRef<void(AstNode*)> visit) const override {
    std::apply([&](const auto&... f) { (visitChildren(f, visit), ...); }, Derived::fields());
  }

  static const std::string& recordName() {
    // The class's name for a text, not a class test.
    static const std::string name = simpleClassName(typeid(Derived));
    return name;
  }

 protected:
  using Shell = AstNode::Shell;

  NodeImpl() { this->setKind(detail::kAstKindOf<Derived>); }
  NodeImpl(const NodeImpl&) = default;

  // Stores a child field through a setter and drops what depends on the children.
  template <class T, class U>
  void setField(T& slot, U&& value) {
    slot = std::forward<U>(value);
    this->childrenChanged();
  }

  // Tries the replaceable fields in replace order; returns whether something was replaced.
  // A replacement of the wrong class is refused with CorvRuntimeException.
  bool replaceChild(AstNode* child, AstNode* replacement, ReplacePolicy policy = ReplacePolicy::First) {
    static_assert(replaceablesAreNodes(Derived::fields()), "only node fields can be replaceable");
    if (!child) return false;
    constexpr auto fields = Derived::fields();
    int maxOrder = -1;
    std::apply([&](const auto&... f) { ((maxOrder = f.replaceOrder > maxOrder ? f.replaceOrder : maxOrder), ...); },
               fields);
    bool replaced = false;
    bool done = false;
    for (int order = 0; order <= maxOrder && !done; ++order) {
      std::apply(
          [&](const auto&... f) {
            [[maybe_unused]] auto attempt = [&](const auto& fd) {
              if (done || fd.replaceOrder != order) return;
              using T = FieldType<decltype(fd)>;
              if (fd.accepts && replacement && !fd.accepts(replacement) && holds(self().*fd.member, child)) {
                detail::throwWrongNodeKind(replacement, fd.acceptsName, fd.name, recordName());
              }
              if (FieldTraits<T>::replace(self().*fd.member, child, replacement, policy, fd, recordName())) {
                replaced = true;
                if (policy == ReplacePolicy::First) done = true;
              }
            };
            (attempt(f), ...);
          },
          fields);
    }
    if (replaced) this->childrenChanged();
    return replaced;
  }

  Shell cloneShell(core::Arena& arena) const override {
    if (!core::sameClass<Derived>(*this)) {
      // The class's name for a text, not a class test.
      throw std::logic_error(simpleClassName(typeid(*this)) + " must define its own cloneShell");
    }
    Derived* copy = arena.make<Derived>(self());
    if constexpr (hasCodeAnnotations()) {
      if (!this->_codeAnnotations().empty()) copy->_codeAnnotations(this->_codeAnnotations(), arena);
    }
    return {copy, false};
  }

  void mapChildren(FunctionRef<AstNode*(AstNode*)> map) override {
    std::apply(
        [&](const auto&... f) {
          [[maybe_unused]] auto one = [&](const auto& fd) {
            if (!fd.copied) return;
            if constexpr (IsCodeAnnotations<decltype(fd)>) {
              if (this->_codeAnnotations().empty()) return;
              AnnotationNodes annotations = this->_codeAnnotations();
              FieldTraits<FieldKind<decltype(fd)>>::map(annotations, map);
              this->_codeAnnotations(std::move(annotations));
            } else {
              FieldTraits<FieldType<decltype(fd)>>::map(self().*fd.member, map);
            }
          };
          (one(f), ...);
        },
        Derived::fields());
  }

  bool shallowEquals(const AstNode& other, detail::EqualityWork& work) const override {
    const Derived* o = core::dynCast<const Derived>(&other);
    if (!o) return false;
    return std::apply(
        [&](const auto&... f) {
          return (FieldTraits<FieldKind<decltype(f)>>::equals(valueOf(f), static_cast<const NodeImpl*>(o)->valueOf(f),
                                                              work) &&
                  ...);
        },
        Derived::fields());
  }

  void shallowHash(detail::HashSink& sink) const override {
    sink.mix(std::hash<std::string>()(recordName()));
    std::apply([&](const auto&... f) { (FieldTraits<FieldKind<decltype(f)>>::hash(valueOf(f), sink), ...); },
               Derived::fields());
  }

  void describe(detail::TextSink& sink) const override {
    sink.text(recordName());
    sink.text("(");
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          [[maybe_unused]] auto one = [&](const auto& fd) {
            if (!first) sink.text(",");
            first = false;
            FieldTraits<FieldKind<decltype(fd)>>::describe(valueOf(fd), sink);
          };
          (one(f), ...);
        },
        Derived::fields());
    sink.text(")");
  }

 private:
  template <class F>
  using FieldType = std::remove_cvref_t<decltype(std::declval<const Derived&>().*(std::declval<F>().member))>;

  // The source annotations field (CodeAnnotationsField) reads as the sequence in the node's record.
  template <class F>
  static constexpr bool IsCodeAnnotations = std::is_same_v<FieldType<F>, CodeAnnotationsField>;
  template <class F>
  using FieldKind = std::conditional_t<IsCodeAnnotations<F>, AnnotationNodes, FieldType<F>>;
  static constexpr bool hasCodeAnnotations() {
    return std::apply([](const auto&... f) { return (IsCodeAnnotations<decltype(f)> || ...); }, Derived::fields());
  }
  template <class F>
  decltype(auto) valueOf(const F& f) const {
    if constexpr (IsCodeAnnotations<F>) {
      return (this->_codeAnnotations());
    } else {
      return (self().*f.member);
    }
  }

  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Derived& self() { return static_cast<Derived&>(*this); }

  template <class F>
  void visitChildren(const F& f, FunctionRef<void(AstNode*)> visit) const {
    if (f.child) FieldTraits<FieldKind<F>>::children(valueOf(f), visit);
  }

  template <class Tuple>
  static constexpr bool replaceablesAreNodes(const Tuple& fields) {
    return std::apply(
        [](const auto&... f) { return ((f.replaceOrder < 0 || detail::NodeField<FieldType<decltype(f)>>) && ...); },
        fields);
  }

  template <class T>
  static bool holds(const T&, const AstNode*) {
    return false;
  }
  template <class T>
  static bool holds(T* slot, const AstNode* child) {
    if constexpr (detail::NodeType<T>) {
      return slot == child;
    } else {
      return false;  // a value held by pointer, such as an operator identifier
    }
  }
  template <class T>
  static bool holds(const std::vector<T*>& seq, const AstNode* child) {
    for (T* n : seq)
      if (n == child) return true;
    return false;
  }
  template <class T>
  static bool holds(const NodeList<T>& seq, const AstNode* child) {
    for (T* n : seq)
      if (n == child) return true;
    return false;
  }
  template <class T>
  static bool holds(const std::optional<std::vector<T*>>& seq, const AstNode* child) {
    return seq && holds(*seq, child);
  }
};

}  // namespace corvane::parser
