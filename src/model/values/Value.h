#pragma once

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "model/values/ValueFwd.h"
#include "model/values/ValueKind.h"
#include "model/values/math/Number.h"
#include "parser/location/Location.h"

namespace corvane::model {

class HeldValues;

// Every runtime value. A value is asked under the evaluation context of the running execution;
// it tells its runtime type and schema, where it came from, what it holds (evaluate), how it
// relates to another value, and how to make it safe to read again.
//
// Values are immutable as far as the language sees; the only state a kind changes is a cache,
// filled thread-safely where the value can be shared. Host-level identity is object identity:
// the value semantics are the context-taking operations below.
//
// evaluate answers a Content, the tagged representation of every kind (see Content.h).
class Value : public core::TaggedRefCounted, public parser::LocationCapable {
 public:
  // The representation, for class tests (core::isa over ValueKinds.def).
  ValueKind valueKind() const noexcept { return static_cast<ValueKind>(classTag()); }

  const RefCounted* countedSelf() const noexcept final { return this; }

  // The plain text form; kinds that hold text or a boolean answer it.
  virtual std::string toString() const;

  // The order of this value and another as a number whose sign matters. Kinds without an order
  // throw UnableToCompareException; ordered kinds coerce the other value to their own type.
  virtual Number compareTo(const Value& other, EvaluationContext& ctx) const = 0;

  // Eager materialization proper; by default materialize.
  virtual ValueRef doEagerMaterialization(EvaluationContext& ctx) const;
  // doEagerMaterialization or legacyEagerMaterialization, chosen on every call by the execution
  // setting eagerMaterializationSupport.
  ValueRef eagerMaterialize(EvaluationContext& ctx) const;

  // Same base type (identity) and equal representations; never coerces.
  virtual bool equals(const Value& other, EvaluationContext& ctx) const;

  virtual Content evaluate(EvaluationContext& ctx) const = 0;

  // The hash of the representation; agrees with equals.
  virtual std::int32_t hashCode(EvaluationContext& ctx) const;

  // Equality after coercion, tried in both directions; a coercion failure answers false.
  virtual bool isSimilarTo(const Value& other, EvaluationContext& ctx) const;
  // The comparison isSimilarTo ends in; by default equals.
  virtual bool isSimilarValue(const Value& other, EvaluationContext& ctx) const;

  virtual ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const;
  // A value with the same content that reads nothing more from a one-shot source; by default
  // the value itself.
  virtual ValueRef materialize(EvaluationContext& ctx) const;
  // The metadata attached to the value; null when there is none.
  virtual SchemaRef schema(EvaluationContext& ctx) const;
  virtual TypeRef valueType(EvaluationContext& ctx) const = 0;

  // Asks for the lines a visit of this value will read next, for a loop a few values ahead of
  // its visit (prefetchMemberValues); nothing by default.
  virtual void prefetchContent() const noexcept {}
  // Nearer to the visit, once those lines are in: the lines they lead to (prefetchMemberData; a
  // held view's input bytes, found through its words); nothing by default.
  virtual void prefetchContentData() const noexcept {}

  // For an object that holds simple keys only (a view of a held document): the value of the member
  // the name or key value selects, found without making the object's content; null where no member
  // matches or the kind does not answer so (the caller then asks the content). remembered, when
  // given, is a position to try first (taken when the name selects the member there); where it is
  // not taken, the first member selected, whose position is written back.
  virtual ValueRef selectedMember(const Value&, std::int64_t*, EvaluationContext&) const { return nullptr; }

  // For a value its holder remakes from a position (a view of a held document): the holder, with
  // the position written; null for every other kind. The holder lives as long as the value.
  virtual const HeldValues* heldIn(std::uint32_t&) const noexcept { return nullptr; }

  // This value as a function value; null for every other kind (a delegating value is not one).
  virtual const FunctionValue* asFunction() const noexcept { return nullptr; }
  // This value as a DelegateValue (a wrapper that answers another value's content); null for
  // every other kind.
  virtual const DelegateValue* asDelegate() const noexcept { return nullptr; }

  // A handle to this value (values are always held by Ref).
  ValueRef self() const noexcept { return ValueRef(this); }
};

// A provider of a value asked with a context: the default values of function parameters.
class ValueProvider : public RefCounted {
 public:
  virtual ValueRef value(EvaluationContext& ctx) const = 0;

  // The provider that answers one value whatever the context.
  static Ref<const ValueProvider> constant(ValueRef value);
};

}  // namespace corvane::model
