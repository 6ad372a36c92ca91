/*
 * Compares, joins, materializes and frees string values. Equality and order first try texts that
 * both sides already hold and otherwise obtain them through the evaluation context, coercing the
 * other side only for order. A StringValue may stand inside memory that belongs to its own text,
 * so its two destruction paths let go of that text instead of freeing the value as a heap block.
 * Concatenation evaluates both sides and wraps the joined text in a character-sequence value.
 */
#include "model/values/StringValue.h"

#include <typeinfo>

#include "core/Immortal.h"
#include "core/Utf.h"
#include "model/structure/AppendedCharSequence.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/SliceCharSequence.h"
#include "model/structure/TextHash.h"
#include "model/structure/UnownedCharSequence.h"
#include "model/types/Type.h"

namespace corvane::model {

namespace {

// The string kinds whose text is their whole content, held or made without an evaluation: a
// string, a character sequence and a field read from CSV (a text over its own units).
const TextValue* asText(const Value& value) {
  // The cast is static and unchecked, so a kind may be listed here only if its class derives from
  // TextValue.
  switch (value.valueKind()) {
    case ValueKind::StringValue:
    case ValueKind::CharSequenceValue:
    case ValueKind::CsvFieldValue:
      return static_cast<const TextValue*>(&value);
    default:
      return nullptr;
  }
}

TextRef textContent(const Value& value, EvaluationContext& ctx) {
  const Content content = value.evaluate(ctx);
  if (const TextRef* text = content.getIf<TextRef>()) return *text;
  return StringCharSequence::fromUtf8(content.toString());
}

}  // namespace

bool TextValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (const TextValue* text = asText(other)) {
    // Both pointers are borrowed from values that outlive the call, so no count changes. If either
    // side holds no text, both go through textOf.
    const CharSequence* mine = heldText();
    const CharSequence* theirs = text->heldText();
    if (mine && theirs) return mine->equals(*theirs);
    return textOf(ctx)->equals(*text->textOf(ctx));
  }
  // Base types are matched by address, and before the other value is evaluated for its text.
  // Unlike compareTo, nothing is coerced: a value of another base type is simply unequal.
  const TypeRef theirs = other.valueType(ctx)->baseType(ctx);
  if (theirs.get() != &RuntimeTypes::get(TypeKind::String)) return false;
  const TextRef mine = textOf(ctx);
  return mine->equals(*textContent(other, ctx));
}

Number TextValue::compareTo(const Value& other, EvaluationContext& ctx) const {
  if (const TextValue* text = asText(other)) {
    const CharSequence* mine = heldText();
    const CharSequence* theirs = text->heldText();
    if (mine && theirs) {
      const auto x = mine->heldUnits();
      const auto y = theirs->heldUnits();
      if (x && y) return Number(compareText(*x, *y));
      return Number(compareText(mine->text(), theirs->text()));
    }
  }
  // Reached when the other value is not a listed string kind or when either side holds no text.
  // The two local handles keep the texts alive while they are compared.
  const TextRef mine = textOf(ctx);
  TextRef theirs;
  if (const TextValue* text = asText(other)) {
    theirs = text->textOf(ctx);
  } else {
    // The coerced value may be a temporary that ends with this statement; the handle from
    // textContent keeps its text.
    theirs = textContent(*RuntimeTypes::get(TypeKind::String).coerce(other.self(), ctx), ctx);
  }
  return Number(compareText(mine->text(), theirs->text()));
}

ValueRef StringValue::apply(std::u16string text, LocationProvider delegate, SchemaRef schema) {
  return makeRef<const StringValue>(StringCharSequence::make(std::move(text)), std::move(delegate), std::move(schema));
}

ValueRef StringValue::fromUtf8(std::string_view text, LocationProvider delegate, SchemaRef schema) {
  return apply(core::toUtf16(text), std::move(delegate), std::move(schema));
}

namespace {
// Whether the value stands in the room of its text (which then holds the room).
bool inTextRoom(const CharSequence* text, const void* value) noexcept {
  // Having a room is not enough: several values can share one text, and only the value whose
  // address is that room lives in it.
  if (!text) return false;
  if (core::isa<InlineCharSequence>(text)) return static_cast<const InlineCharSequence*>(text)->valueRoom() == value;
  if (core::isa<UnownedCharSequence>(text)) return static_cast<const UnownedCharSequence*>(text)->valueRoom() == value;
  return false;
}
}  // namespace

// A destroying delete runs before the destructor, so text_ can still be read to choose the path.
// In the room case, detach stops the destructor from dropping the count, and release comes last
// because it may free the very memory the value stood in.
void StringValue::operator delete(StringValue* value, std::destroying_delete_t) noexcept {
  const CharSequence* text = value->text_.get();
  if (inTextRoom(text, value)) {
    static_cast<void>(value->text_.detach());
    value->~StringValue();
    text->release();
    return;
  }
  value->~StringValue();
  ::operator delete(value);
}

// Takes the same steps as operator delete but leaves the final release to the caller, who must do
// it once and must not touch the value after a non-null answer.
const CharSequence* StringValue::destroyInTextRoom(const Value& value) noexcept {
  if (!core::isa<StringValue>(&value)) return nullptr;
  auto* string = const_cast<StringValue*>(static_cast<const StringValue*>(&value));
  const CharSequence* text = string->text_.get();
  if (!inTextRoom(text, string)) return nullptr;
  static_cast<void>(string->text_.detach());
  string->~StringValue();
  return text;
}

const ValueRef& StringValue::empty() {
  static const ValueRef value = core::immortal(new StringValue(StringCharSequence::empty()));
  return value;
}

ValueRef StringValue::concat(const Value& left, const Value& right, EvaluationContext& ctx) {
  const TextRef a = left.evaluate(ctx).asText();
  const TextRef b = right.evaluate(ctx).asText();
  // A null answer from append means the texts could not be joined that way; a and b are still held
  // here for the slice.
  if (TextRef appended = AppendedCharSequence::append(a, b)) return makeRef<const CharSequenceValue>(std::move(appended));
  return makeRef<const CharSequenceValue>(SliceCharSequence::concat(a, b));
}

ValueRef CharSequenceValue::materialize(EvaluationContext& ctx) const {
  // The copy made below carries the flag as true, so materializing it again returns it at once. A
  // text that is not streamable returns the same value with the flag unchanged.
  if (materialized_) return self();
  // A cross cast: StreamableCharSequence is an optional interface beside the object's class.
  if (auto* streamable = dynamic_cast<const StreamableCharSequence*>(text_.get())) {
    return makeRef<const CharSequenceValue>(streamable->toRandomAccessCharSequence(ctx), delegate_, heldSchema(), true);
  }
  return self();
}

// Nothing is kept between calls, and heldText stays null for this class, so comparisons from this
// side always come through here.
TextRef ToStringStringValue::textOf(EvaluationContext& ctx) const {
  return StringCharSequence::fromUtf8(value_->evaluate(ctx).toString());
}

}  // namespace corvane::model
