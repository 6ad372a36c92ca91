#pragma once

// The object of a form body: the body's text held once, its pairs as views of it (where each
// segment starts and where its "=" stands), each member made when asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/structure/ObjectSeq.h"
#include "module/core/urlencoded/FormCodec.h"
#include "platform/charset/Charset.h"

namespace corvane::module {

// The members of a form body in body order, repeated names kept: a key of each name, and a string
// of the value or null for a segment without "=". A part with "+" or escapes is decoded in the
// charset at each visit, any other is its text as it stands. Immutable once made.
class FormObjectSeq final : public model::EagerObjectSeq, public model::IndexedObjectSeq {
 public:
  // The pairs of the body; a malformed escape fails with TextParsingException (form::split).
  FormObjectSeq(std::u16string body, const platform::Charset& charset, TimeLimitPoll* timeLimit);

  std::optional<model::ObjectSeqRef> allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) override;
  std::optional<model::KeyValuePair> apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty(model::EvaluationContext&) override { return segments_.list.empty(); }
  bool materialized() const override { return true; }
  bool onlySimpleKeys() const override { return true; }
  std::optional<model::KeyValuePair> selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) override;
  model::ValueRef selectValue(const model::Value& key, model::EvaluationContext& ctx) override;
  std::int64_t size(model::EvaluationContext&) override { return static_cast<std::int64_t>(segments_.list.size()); }
  std::optional<model::IndexedSelection<model::KeyValuePair>> keyValueOfWithIndex(const model::Value& key,
                                                                                 model::EvaluationContext& ctx) override;
  std::optional<model::IndexedSelection<model::ValueRef>> selectValueWithIndex(const model::Value& key,
                                                                              model::EvaluationContext& ctx) override;
  model::IndexedObjectSeq* indexed() noexcept override { return this; }
  model::ValueRef valueAt(std::int64_t index, model::EvaluationContext&) override;
  std::optional<std::u16string_view> plainTextAt(std::int64_t index, model::EvaluationContext&) override;

 private:
  std::u16string_view nameUnits(std::size_t at) const noexcept;
  std::u16string_view valueUnits(std::size_t at) const noexcept;
  model::ValueRef keyAt(std::size_t at) const;
  model::ValueRef memberValue(std::size_t at) const;
  // Whether the pair's name is the wanted local name (a name of no namespace: a wanted name of one
  // selects none).
  bool named(std::size_t at, const model::QualifiedName& wanted) const;
  // The first pair the key selects, from the position on; -1 when none does.
  std::int64_t find(const model::QualifiedName& wanted, std::size_t from) const;

  std::u16string body_;
  const platform::Charset& charset_;
  form::Segments segments_;
};

}  // namespace corvane::module
