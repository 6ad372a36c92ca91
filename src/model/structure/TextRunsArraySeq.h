#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

// The pieces of a split text as runs of its units (where each starts and how long it is), each
// piece's String made when it is visited, over the run where it stands (SubTextCharSequence):
// eight bytes a piece where a value and a text kept for each took a hundred. Immutable once made.
class TextRunsArraySeq final : public BoundedArraySeq {
 public:
  // The runs stand in text's units (wholeUnits); a text that is itself a run gives its whole.
  TextRunsArraySeq(const TextRef& text, std::span<const std::u16string_view> runs);

  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  // Strings: materialized values.
  bool materialized() const override { return true; }
  std::int64_t size() override { return static_cast<std::int64_t>(runs_.size()); }
  ValueIteratorRef toIterator() override;
  ValueSeqRef toSeq() override;

  // The piece at the index, which lies in the sequence.
  ValueRef pieceAt(std::size_t index) const;

 private:
  struct Run {
    std::uint32_t start;
    std::uint32_t length;
  };
  TextRef whole_;
  const char16_t* units_;  // whole_'s
  std::vector<Run> runs_;
};

}  // namespace corvane::model
