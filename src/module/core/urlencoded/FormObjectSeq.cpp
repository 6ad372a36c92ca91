/*
 * Serves a form body as an object by cutting names and values out of the held text on request.
 * Lookups by key scan the segments from the front and compare names, so each costs time in
 * proportion to the pairs passed; access by position goes straight to the segment. Keys and values
 * handed out are made from copies of the text, whereas plainTextAt gives a view into the body
 * itself.
 */
#include "module/core/urlencoded/FormObjectSeq.h"

#include <utility>
#include <vector>

#include "model/values/KeyValue.h"
#include "model/values/NullValue.h"
#include "model/values/StringValue.h"

namespace corvane::module {

// body_ is declared before segments_ and so is initialized first; split then reads the moved-in
// text, not the emptied parameter. The charset is held by reference and must outlive this object,
// while the time limit is used only during the split.
FormObjectSeq::FormObjectSeq(std::u16string body, const platform::Charset& charset, TimeLimitPoll* timeLimit)
    : IndexedObjectSeq(true), body_(std::move(body)), charset_(charset), segments_(form::split(body_, timeLimit)) {}

std::u16string_view FormObjectSeq::nameUnits(std::size_t at) const noexcept {
  const form::Segment& segment = segments_.list[at];
  // The name ends at its "=", or else at the segment's end, one before the next start because of
  // the "&". In "a&b=1" the starts are 0 and 2, so the first name is the units from 0 to 1.
  const std::size_t end = segment.hasValue() ? segment.equalsAt()
                          : at + 1 < segments_.list.size() ? segments_.list[at + 1].startAt() - 1
                                                           : segments_.end;
  return std::u16string_view(body_).substr(segment.startAt(), end - segment.startAt());
}

// Needs a pair with "=": for any other, equalsAt gives a position far past the body, and substr
// would throw out of a noexcept method. Callers test hasValue first.
std::u16string_view FormObjectSeq::valueUnits(std::size_t at) const noexcept {
  const form::Segment& segment = segments_.list[at];
  const std::size_t end = at + 1 < segments_.list.size() ? segments_.list[at + 1].startAt() - 1 : segments_.end;
  return std::u16string_view(body_).substr(segment.equalsAt() + 1, end - segment.equalsAt() - 1);
}

model::ValueRef FormObjectSeq::keyAt(std::size_t at) const {
  const std::u16string_view units = nameUnits(at);
  // The constructor's split has already checked the escapes, so decode meets no malformed one
  // here.
  return model::MaterializedKeyValue::shared(segments_.list[at].nameEscaped() ? form::decode(units, charset_)
                                                                              : std::u16string(units));
}

model::ValueRef FormObjectSeq::memberValue(std::size_t at) const {
  // No "=" gives null, but "a=" gives an empty string.
  if (!segments_.list[at].hasValue()) return model::NullValue::instance();
  const std::u16string_view units = valueUnits(at);
  return model::StringValue::apply(segments_.list[at].valueEscaped() ? form::decode(units, charset_) : std::u16string(units));
}

bool FormObjectSeq::named(std::size_t at, const model::QualifiedName& wanted) const {
  if (wanted.hasNamespace()) return false;
  const std::u16string_view units = nameUnits(at);
  // An unescaped name is compared in place, without a copy. An escaped one is decoded first, so
  // "a%62" matches the wanted name "ab".
  if (!segments_.list[at].nameEscaped()) return units == wanted.name();
  return form::decode(units, charset_) == wanted.name();
}

std::int64_t FormObjectSeq::find(const model::QualifiedName& wanted, std::size_t from) const {
  for (std::size_t at = from; at < segments_.list.size(); ++at) {
    if (named(at, wanted)) return static_cast<std::int64_t>(at);
  }
  return -1;
}

std::optional<model::KeyValuePair> FormObjectSeq::apply(std::int64_t index, model::EvaluationContext&) {
  // Positions come from the caller as signed numbers, so both ends are checked before the cast to
  // an index.
  if (index < 0 || index >= static_cast<std::int64_t>(segments_.list.size())) return std::nullopt;
  const auto at = static_cast<std::size_t>(index);
  return model::KeyValuePair(keyAt(at), memberValue(at));
}

model::ValueRef FormObjectSeq::valueAt(std::int64_t index, model::EvaluationContext&) {
  if (index < 0 || index >= static_cast<std::int64_t>(segments_.list.size())) return nullptr;
  return memberValue(static_cast<std::size_t>(index));
}

// Answers only when the value's text stands in the body unchanged. Nothing is given for a position
// out of range, a pair without "=" or a value needing decoding; "a=" gives an empty view. The view
// is valid only as long as this object lives.
std::optional<std::u16string_view> FormObjectSeq::plainTextAt(std::int64_t index, model::EvaluationContext&) {
  if (index < 0 || index >= static_cast<std::int64_t>(segments_.list.size())) return std::nullopt;
  const form::Segment& segment = segments_.list[static_cast<std::size_t>(index)];
  if (!segment.hasValue() || segment.valueEscaped()) return std::nullopt;
  return valueUnits(static_cast<std::size_t>(index));
}

std::optional<model::IndexedSelection<model::KeyValuePair>> FormObjectSeq::keyValueOfWithIndex(
    const model::Value& key, model::EvaluationContext& ctx) {
  // With repeated names the first pair in body order wins.
  const std::int64_t found = find(nameOf(key, ctx), 0);
  if (found < 0) return std::nullopt;
  const auto at = static_cast<std::size_t>(found);
  return model::IndexedSelection<model::KeyValuePair>{found, model::KeyValuePair(keyAt(at), memberValue(at)), this};
}

std::optional<model::IndexedSelection<model::ValueRef>> FormObjectSeq::selectValueWithIndex(const model::Value& key,
                                                                                            model::EvaluationContext& ctx) {
  const std::int64_t found = find(nameOf(key, ctx), 0);
  if (found < 0) return std::nullopt;
  return model::IndexedSelection<model::ValueRef>{found, memberValue(static_cast<std::size_t>(found)), this};
}

std::optional<model::KeyValuePair> FormObjectSeq::selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) {
  auto found = keyValueOfWithIndex(key, ctx);
  if (!found) return std::nullopt;
  return std::move(found->value);
}

model::ValueRef FormObjectSeq::selectValue(const model::Value& key, model::EvaluationContext& ctx) {
  const std::int64_t found = find(nameOf(key, ctx), 0);
  // A missing name gives nullptr, which differs from the null value of a pair that is there
  // without "=".
  return found < 0 ? nullptr : memberValue(static_cast<std::size_t>(found));
}

std::optional<model::ObjectSeqRef> FormObjectSeq::allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) {
  const model::QualifiedName wanted = nameOf(key, ctx);
  std::vector<model::KeyValuePair> pairs;
  // Each search resumes one past the last match: for "a" in "a=1&b=2&a=3" it finds 0, then 2, then
  // -1. A match at the last position resumes at the list's size, where find simply answers -1.
  for (std::int64_t at = find(wanted, 0); at >= 0; at = find(wanted, static_cast<std::size_t>(at) + 1)) {
    pairs.emplace_back(keyAt(static_cast<std::size_t>(at)), memberValue(static_cast<std::size_t>(at)));
  }
  // No match is reported as no object, not as an empty one.
  if (pairs.empty()) return std::nullopt;
  return model::ObjectSeqs::of(std::move(pairs));
}

}  // namespace corvane::module
