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

// What unions and intersections share: their members, a name of the member names joined, no
// schema, weight 9990, and structural as soon as one member is. A record (equal over members and
// names).
class CompoundType : public BasicType {
 public:
  const std::vector<ValueRef>& members() const noexcept { return members_.members; }
  const std::vector<std::string>& memberNames() const noexcept { return members_.memberNames; }
  TypeRef memberType(std::size_t index, EvaluationContext& ctx) const { return members_.typeAt(index, ctx); }

  std::string name() const override { return members_.joinedNames(separator_); }
  bool isStructuralType(EvaluationContext& ctx) const override;
  std::size_t recordHash() const noexcept;

 protected:
  CompoundType(TypeMembers members, const char* separator, CoercerKind coercerKind);
  // Some member, asked in order, answers true.
  template <class Ask>
  bool someMember(EvaluationContext& ctx, Ask&& ask) const {
    for (std::size_t i = 0; i < members_.members.size(); ++i) {
      if (ask(*memberType(i, ctx))) return true;
    }
    return false;
  }

  TypeMembers members_;

 private:
  const char* separator_;
};

// A | B | ...: accepts what one member accepts, members asked in order. Member order matters for
// equality.
class UnionType final : public CompoundType {
 public:
  explicit UnionType(TypeMembers members);
  static Ref<const UnionType> of(const std::vector<TypeRef>& types) {
    return makeRef<const UnionType>(TypeMembers::of(types));
  }

  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  // Another union with pairwise equal members, or a reference to one; schemas compared last. An
  // extended type over a union is not equal.
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;
  bool isNullable(EvaluationContext& ctx) const override;

  friend bool operator==(const UnionType& a, const UnionType& b) noexcept { return a.members_ == b.members_; }

 private:
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::UnionType> kindStamp_{this};
};

// A & B & ...: accepts what every member accepts. With the execution setting
// objectIntersectionAppends on, the intersection is taken in its normal form and the object
// types of an alternative are merged into one object type (properties of one key joined, open
// when either side is) that judges the value. Never nullable.
class IntersectionType final : public CompoundType {
 public:
  explicit IntersectionType(TypeMembers members);
  static Ref<const IntersectionType> of(const std::vector<TypeRef>& types) {
    return makeRef<const IntersectionType>(TypeMembers::of(types));
  }

  bool accepts(const Value& value, EvaluationContext& ctx) const override;

  friend bool operator==(const IntersectionType& a, const IntersectionType& b) noexcept {
    return a.members_ == b.members_;
  }

 private:
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::IntersectionType> kindStamp_{this};
};

}  // namespace corvane::model
