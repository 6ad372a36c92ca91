#pragma once

#include <span>

#include "model/structure/KeyValuePair.h"

namespace corvane::model {

// Takes the members of an object that is made only to be written and let go (a writer's element):
// the pairs are the maker's, held for the length of the call. True when the object was written
// whole; false when nothing was written, and the maker makes the object as it would have.
class MemberSink {
 public:
  virtual bool takeMembers(std::span<const KeyValuePair> pairs) = 0;

 protected:
  ~MemberSink() = default;
};

}  // namespace corvane::model
