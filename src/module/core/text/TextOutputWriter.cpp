/*
 * Writes a value as plain characters: null is skipped, anything else is coerced to String and sent
 * through one shared character writer. The coercion ends before that writer is asked for, so a
 * failed one leaves the output untouched. A flush or close on an unused writer still makes the
 * character writer first.
 */
#include "module/core/text/TextOutputWriter.h"

#include <new>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"

namespace corvane::module {

BufferedIOWriter& TextOutputWriter::writer() {
  std::lock_guard guard(lock_);
  if (!writer_) writer_ = BufferedIOWriter::apply(out_, settings_->charset(ctx_.get()), settings_->bufferSize());
  return *writer_;
}

namespace {
// What a failure of the String conversion says.
std::string failureMessage() {
  // Rethrows the exception being handled to sort it by type, so this may be called only from
  // inside a catch block.
  try {
    throw;
  } catch (const core::ExecutionException& e) {
    return e.message();
  } catch (const parser::LocatableException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
}
}  // namespace

void TextPlainWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  if (model::RuntimeTypes::get(model::TypeKind::Null).accepts(*value, ctx)) return;
  model::TextRef text;
  try {
    const model::ValueRef string =
        model::RuntimeTypes::get(model::TypeKind::String).withSchema(value->schema(ctx))->coerce(value, ctx);
    text = string->evaluate(ctx).as<model::TextRef>();
  } catch (const core::InternalExecutionException&) {
    // Internal errors and exhausted memory keep their own types instead of being reported as an
    // unwritable value.
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    throw core::WriterExecutionException(value->location(), getName(),
                                         "Text plain writer is unable to write " + value->valueType(ctx)->toString() +
                                             ".\nReason:\n" + failureMessage());
  }
  BufferedIOWriter& out = writer();
  if (const auto units = text->heldUnits()) {
    out.write(*units);
  } else {
    text->foreach([&out](std::u16string_view chunk) { out.write(chunk); });
  }
}

}  // namespace corvane::module
