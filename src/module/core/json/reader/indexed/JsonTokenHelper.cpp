/*
 * Builds the error for a token field that does not fit its bits and holds the one shared helper.
 * The tests in check come first, so refuse repeats them only to learn which field to name.
 */
#include "module/core/json/reader/indexed/JsonTokenHelper.h"

namespace corvane::module {

const JsonTokenHelper& JsonTokenHelper::instance() {
  static const JsonTokenHelper helper;
  return helper;
}

void JsonTokenHelper::refuse(std::int64_t offset, std::int64_t length, std::int32_t depth, std::int64_t lengthMask) {
  const char* field = "Depth";
  std::int64_t value = depth;
  std::string verdict = "` is negative";
  auto bigger = [](std::int64_t limit) { return "` is bigger than allowed: " + std::to_string(limit); };
  if (offset < 0) {
    field = "Offset", value = offset;
  } else if (length < 0) {
    field = "Length", value = length;
  } else if (depth < 0) {
  } else if (offset >= kMaxOffset) {
    field = "Offset", value = offset, verdict = bigger(kMaxOffset);
  } else if (length >= lengthMask) {
    field = "Length", value = length, verdict = bigger(lengthMask);
  } else {
    // Only a depth over the limit is left here. Limits are exclusive: depth 4095 is refused as
    // bigger than 4095.
    verdict = bigger(kDepthMask);
  }
  throw AssertionError(std::string(kIndexOverflowMessage) + ". Json Token " + field + " `" + std::to_string(value) + verdict);
}

}  // namespace corvane::module
