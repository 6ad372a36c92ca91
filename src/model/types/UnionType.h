#pragma once

#include <string>
#include <vector>

#include "model/types/BasicType.h"

namespace corvane::model {

// The members of a union or intersection: type values, evaluated under the context of each use
// (nothing is resolved or cached), and the name of each member's type, in the same order.
struct TypeMembers {
  std::vector<ValueRef> members;
  std::vector<std::string> memberNames;

  // Over the types themselves, each held by a type value without location or schema and named
  // by its type's name.
  static TypeMembers of(const std::vector<TypeRef>& types);
  TypeRef typeAt(std::size_t index, EvaluationContext& ctx) const;
  std::string joinedNames(const char* separator) const;

  friend bool operator==(const TypeMembers& a, const TypeMembers& b) noexcept {
    return a.members == b.members && a.memberNames == b.memberNames;
  }
};

// A | B | ...: accepts what one member accepts, members asked in order. Member order matters for
// equality. A record (equal over members and names).
class UnionType final : public BasicType {
 public:
  explicit UnionType(TypeMembers members);
  static Ref<const UnionType> of(const std::vector<TypeRef>& types) {
    return makeRef<const UnionType>(TypeMembers::of(types));
  }

  const std::vector<ValueRef>& members() const noexcept { return members_.members; }
  const std::vector<std::string>& memberNames() const noexcept { return members_.memberNames; }
  TypeRef memberType(std::size_t index, EvaluationContext& ctx) const { return members_.typeAt(index, ctx); }

  std::string name() const override { return members_.joinedNames(" | "); }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  // Another union with pairwise equal members, or a reference to one; schemas compared last. An
  // extended type over a union is not equal.
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;
  bool isNullable(EvaluationContext& ctx) const override;
  bool isStructuralType(EvaluationContext& ctx) const override;

  friend bool operator==(const UnionType& a, const UnionType& b) noexcept { return a.members_ == b.members_; }
  std::size_t recordHash() const noexcept;

 private:
  TypeMembers members_;
};

// A & B & ...: accepts what every member accepts. With the execution setting
// objectIntersectionAppends on, the intersection is taken in its normal form and the object
// types of an alternative are merged into one object type (properties of one key joined, open
// when either side is) that judges the value. Never nullable. A record.
class IntersectionType final : public BasicType {
 public:
  explicit IntersectionType(TypeMembers members);
  static Ref<const IntersectionType> of(const std::vector<TypeRef>& types) {
    return makeRef<const IntersectionType>(TypeMembers::of(types));
  }

  const std::vector<ValueRef>& members() const noexcept { return members_.members; }
  const std::vector<std::string>& memberNames() const noexcept { return members_.memberNames; }
  TypeRef memberType(std::size_t index, EvaluationContext& ctx) const { return members_.typeAt(index, ctx); }

  std::string name() const override { return members_.joinedNames(" & "); }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  bool isStructuralType(EvaluationContext& ctx) const override;

  friend bool operator==(const IntersectionType& a, const IntersectionType& b) noexcept {
    return a.members_ == b.members_;
  }
  std::size_t recordHash() const noexcept;

 private:
  TypeMembers members_;
};

}  // namespace corvane::model
