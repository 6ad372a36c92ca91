#pragma once

#include <span>
#include <string_view>

#include "model/structure/KeyValuePair.h"

namespace corvane::model {

// Takes the members of an object that is made only to be written and let go (a writer's element):
// the pairs are the maker's, held for the length of the call. True when the object was written
// whole; false when nothing was written, and the maker makes the object as it would have.
class MemberSink {
 public:
  // `texts` is null unless takesTexts: then, one for each pair, where a pair's value is null the
  // member's value is a plain string (no schema, no place) of those units, valid for the call,
  // that the maker did not make.
  virtual bool takeMembers(std::span<const KeyValuePair> pairs, const std::u16string_view* texts) = 0;
  // Whether takeMembers may be given members as their texts.
  bool takesTexts() const noexcept { return texts_; }

 protected:
  explicit MemberSink(bool texts = false) noexcept : texts_(texts) {}
  ~MemberSink() = default;

 private:
  bool texts_;
};

}  // namespace corvane::model
