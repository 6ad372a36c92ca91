/*
 * Prepares the calling thread's block caches in advance, so that blocks it frees are kept even if
 * it has not yet taken one from that cache.
 */
#include "model/values/ValuePool.h"

#include "core/ThreadArming.h"
#include "model/structure/AppendedCharSequence.h"
#include "model/values/AttributesValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"

namespace corvane::model {

void armValuePools() noexcept {
#if !defined(__SANITIZE_ADDRESS__)
  // Caches are told apart by size alone: classes of equal size share one, and arming it again
  // returns at once.
  detail::BlockCache<sizeof(NumberValue)>::arm();
  detail::BlockCache<sizeof(BooleanValue)>::arm();
  detail::BlockCache<sizeof(CharSequenceValue)>::arm();
  detail::BlockCache<sizeof(AttributeDelegateValue)>::arm();
  detail::BlockCache<sizeof(AppendedCharSequence)>::arm();
  detail::BlockCache<kSmallRoom>::arm();
#endif
}

namespace {
[[maybe_unused]] const bool valuePoolsArmed = core::addThreadArm(&armValuePools);
}  // namespace

}  // namespace corvane::model
