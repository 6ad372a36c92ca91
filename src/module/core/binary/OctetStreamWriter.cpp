/*
 * Coerces a value to Binary and copies its bytes to the output in pieces of at most one buffer.
 */
#include "module/core/binary/OctetStreamWriter.h"

#include <span>
#include <vector>

#include "core/io/MemoryService.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

void OctetStreamWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  // The coercion gets the value's own schema, so properties such as its encoding are available to
  // it.
  const model::ValueRef binary =
      model::RuntimeTypes::get(model::TypeKind::Binary).withSchema(value->schema(ctx))->coerce(value, ctx);
  const model::BinaryRef stream = binary->evaluate(ctx).as<model::BinaryRef>();
  std::vector<std::uint8_t> buffer =
      ctx.serviceManager().memoryService()->newByteArray("OctetStreamWriter", settings_->bufferSize());
  TimeLimitPoll timeLimit(ctx);
  for (;;) {
    const std::int64_t count = stream->read(std::span<std::uint8_t>(buffer));
    // Only a negative count ends the copy; a count of 0 writes nothing and reads again.
    if (count < 0) break;
    // Limited to the bytes just read: after a last read of 100, the rest of the buffer still holds
    // older data.
    out_->write(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
    timeLimit.count(count);
  }
}

}  // namespace corvane::module
