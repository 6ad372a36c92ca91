#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <typeinfo>

#include "core/ClassIdentity.h"
#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

// Base of the compiler annotations: marks that the parser and the phases attach to nodes. Each
// kind is a final record-style class; nodes find them by exact class. Annotation objects live in
// the unit's arena and are shared between a node and its copies.
class AstNodeAnnotation {
 public:
  virtual ~AstNodeAnnotation() = default;
  // Equal only to an annotation of the very same class with equal fields.
  virtual bool equals(const AstNodeAnnotation& other) const = 0;
  virtual std::size_t hashCode() const = 0;
  virtual std::string toString() const = 0;
};

// Kinds that exist only in trees parsed from source (the binary module format keeps none).
class EphemeralAstNodeAnnotation {
 public:
  virtual ~EphemeralAstNodeAnnotation() = default;
};

// Kinds that carry one payload value.
template <class V>
class WithValueAstNodeAnnotation {
 public:
  virtual ~WithValueAstNodeAnnotation() = default;
  virtual V value() const = 0;
};

// Record behaviour of an annotation kind from its field list (Derived::fields(), as for nodes).
template <class Derived>
class AnnotationImpl : public AstNodeAnnotation {
 public:
  bool equals(const AstNodeAnnotation& other) const override {
    if (this == &other) return true;
    const Derived* that = core::sameClass<Derived>(other);
    if (!that) return false;
    const auto& o = *that;
    return std::apply([&](const auto&... f) { return (valueEquals(self().*f.member, o.*f.member) && ...); },
                      Derived::fields());
  }

  std::size_t hashCode() const override {
    std::size_t h = std::hash<std::string>()(recordName());
    std::apply([&](const auto&... f) { ((h = mixHash(h, hashValue(self().*f.member))), ...); }, Derived::fields());
    return h;
  }

  std::string toString() const override {
    std::string out = recordName() + "(";
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          [[maybe_unused]] auto one = [&](const auto& fd) {
            if (!first) out += ",";
            first = false;
            appendValueText(out, self().*fd.member);
          };
          (one(f), ...);
        },
        Derived::fields());
    return out + ")";
  }

  static const std::string& recordName() {
    // The class's name for a text, not a class test.
    static const std::string name = simpleClassName(typeid(Derived));
    return name;
  }

  // Kinds without fields.
  static constexpr std::tuple<> fields() { return {}; }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// A location-bearing kind: its location is its constructor field, never the stored one.
template <class Derived>
class LocatedAnnotationImpl : public AnnotationImpl<Derived>, public CorvLocationCapable {
 public:
  explicit LocatedAnnotationImpl(CorvLocationRef location) : location_(std::move(location)) {}
  CorvLocationRef location() const override { return location_ ? location_ : UnknownLocation::ref(); }
  static constexpr auto fields() { return std::tuple{field("location", &LocatedAnnotationImpl::location_)}; }

 private:
  CorvLocationRef location_;
};

// An expression or type written inside parentheses; the location spans the parenthesised text.
class EnclosedMarkAnnotation final : public LocatedAnnotationImpl<EnclosedMarkAnnotation>,
                                     public EphemeralAstNodeAnnotation {
 public:
  using LocatedAnnotationImpl::LocatedAnnotationImpl;
};

}  // namespace corvane::parser
