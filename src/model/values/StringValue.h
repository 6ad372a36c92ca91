#pragma once

#include <new>
#include <string>
#include <string_view>

#include "model/structure/CharSequence.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "model/values/ValuePool.h"

namespace corvane::model {

// The behaviour shared by every string kind: the String type, text equality with any value of
// the String base type, and order by UTF-16 code unit.
class TextValue : public LocatedValue {
 public:
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::String); }
  // Same base type, then equal texts, code unit by code unit.
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return equals(other, ctx); }
  // The other coerced to String; the code-unit difference, else the length difference.
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 protected:
  using LocatedValue::LocatedValue;
  // The receiver's whole text.
  virtual TextRef textOf(EvaluationContext& ctx) const = 0;
  // The text the value holds, when it holds one (no evaluation needed).
  virtual const CharSequence* heldText() const noexcept { return nullptr; }
};

// A string over a plain text.
class StringValue final : public TextValue {
 public:
  StringValue(TextRef text, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : TextValue(std::move(delegate), std::move(schema)), text_(std::move(text)) {}
  // Without a schema: the provider moved in whole (what a reader makes most).
  struct WithoutSchema {};
  [[gnu::always_inline]] StringValue(WithoutSchema, TextRef&& text, LocationProvider&& delegate) noexcept
      : TextValue(std::move(delegate)), text_(std::move(text)) {}
  static ValueRef apply(std::u16string text, LocationProvider delegate = {}, SchemaRef schema = nullptr);
  static ValueRef fromUtf8(std::string_view text, LocationProvider delegate = {}, SchemaRef schema = nullptr);
  // The shared empty string.
  static const ValueRef& empty();
  // A value made in the room of its text (inlineStringValue, a short text's unowned strings) lets go of the text, which holds the
  // room, once destroyed; any other goes back to the heap.
  static void operator delete(StringValue* value, std::destroying_delete_t) noexcept;
  // For the holder of the only handle to a value: when it is a StringValue made in its text's room,
  // destroys it and answers the text, whose count it held and which the caller now lets go
  // (what the operator delete would do); null, nothing done, for any other value.
  static const CharSequence* destroyInTextRoom(const Value& value) noexcept;

  // left ++ right: a character-sequence value over an appended text when right is short and held
  // (its units copied in place after left's, AppendedCharSequence), else over a slice that shares
  // the parts buffer of a left slice that still covers it. Either way a chain copies O(n).
  static ValueRef concat(const Value& left, const Value& right, EvaluationContext& ctx);

  const TextRef& text() const noexcept { return text_; }
  std::string toString() const override { return text_->toUtf8(); }
  Content evaluate(EvaluationContext&) const override { return text_; }
  std::int32_t hashCode(EvaluationContext&) const override { return text_->hashCode(); }

 protected:
  TextRef textOf(EvaluationContext&) const override { return text_; }
  const CharSequence* heldText() const noexcept override { return text_.get(); }

 private:
  TextRef text_;
  [[no_unique_address]] ValueKindStamp<ValueKind::StringValue> kindStamp_{this};
};

using DefaultStringValue = StringValue;

// A string over any character sequence (a slice of a concatenation, a text still being read). Made
// and dropped once per ++ in a chain, so its memory is reused per thread.
class CharSequenceValue final : public TextValue, public PooledAllocation<CharSequenceValue> {
 public:
  CharSequenceValue(TextRef text, LocationProvider delegate = {}, SchemaRef schema = nullptr, bool materialized = false)
      : TextValue(std::move(delegate), std::move(schema)), text_(std::move(text)), materialized_(materialized) {}

  const TextRef& text() const noexcept { return text_; }
  bool isMaterialized() const noexcept { return materialized_; }
  std::string toString() const override { return text_->toUtf8(); }
  Content evaluate(EvaluationContext&) const override { return text_; }
  // A text produced while its source is read becomes its random-access form; any other text can
  // already be read again.
  ValueRef materialize(EvaluationContext& ctx) const override;
  std::int32_t hashCode(EvaluationContext&) const override { return text_->hashCode(); }

 protected:
  TextRef textOf(EvaluationContext&) const override { return text_; }
  const CharSequence* heldText() const noexcept override { return text_.get(); }

 private:
  TextRef text_;
  bool materialized_;
  [[no_unique_address]] ValueKindStamp<ValueKind::CharSequenceValue> kindStamp_{this};
};

using DefaultCharSequenceValue = CharSequenceValue;

// The text of another value, computed anew on every evaluation.
class ToStringStringValue final : public TextValue {
 public:
  explicit ToStringStringValue(ValueRef value) : TextValue({}, nullptr), value_(std::move(value)) {}

  parser::LocationRef location() const override { return value_->location(); }
  SchemaRef schema(EvaluationContext& ctx) const override { return value_->schema(ctx); }
  std::string toString() const override { return value_->toString(); }
  Content evaluate(EvaluationContext& ctx) const override { return textOf(ctx); }

 protected:
  TextRef textOf(EvaluationContext& ctx) const override;

 private:
  ValueRef value_;
};

}  // namespace corvane::model
