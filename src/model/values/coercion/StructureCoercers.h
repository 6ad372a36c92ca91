#pragma once

#include "core/Ref.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// The coercers of the structural and naming types. Each is one shared, stateless instance; its
// results carry the caller's location and the target schema (a key-value pair carries none).
// Sources are tested with the plain runtime types, first match wins; anything else is refused
// with the plain target type.

// To Array: the array's own sequence, unread, or a range's numbers produced batch by batch.
// Evaluates the value before it refuses it.
class ArrayCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const ArrayCoercer>& instance();
  // The sequence of an array or a range, for callers that need the elements themselves.
  static ArraySeqRef coerceToArraySeq(const ValueRef& value, const parser::LocationCapable& location,
                                      EvaluationContext& ctx);

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To Range: a range, re-wrapped.
class RangeCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const RangeCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To Key: a key's or a name's qualified name, a text as a local name, any other value through
// its text (a refused conversion names the Key type with the target schema). A value that can
// carry attributes keeps them.
class KeyValueCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const KeyValueCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To Name: a name's or a key's qualified name (attributes dropped), a text as a local name.
class NameCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const NameCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To KeyValuePair: a pair re-wrapped, an attribute with its name as a key; the schema is dropped.
class KeyValuePairCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const KeyValuePairCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To NameValuePair: an object member whose key value becomes the name.
class NameValuePairCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const NameValuePairCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To Namespace: a namespace, or an object with members "uri" and "prefix" (the later of a
// repeated name wins; the object is materialized and read whole).
class NamespaceCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const NamespaceCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To Attributes: attributes, or every member of an object (read whole) as an attribute named by
// its key value, in order, duplicates kept.
class AttributesCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const AttributesCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

}  // namespace corvane::model
