/*
 * Describes source places as script objects. The built-in asks its argument for a location,
 * replaces a missing one by the unknown location and passes it to LocationBuilder, which picks the
 * detailed or the short form by the location's class and builds the start and end through
 * buildPosition.
 */
#include "runtime/core/functions/runtime/LocationFunctionValue.h"

#include "core/Utf.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

namespace {

// Without the blanks and control characters at both ends.
std::string_view trimmed(std::string_view source) {
  while (!source.empty() && static_cast<unsigned char>(source.front()) <= ' ') source.remove_prefix(1);
  while (!source.empty() && static_cast<unsigned char>(source.back()) <= ' ') source.remove_suffix(1);
  return source;
}

}  // namespace

// The cast picks the other overload for script locations, so the call does not recurse; other
// places know just their location string.
ValueRef LocationBuilder::buildLocation(const parser::Location& location) {
  if (auto* corv = core::dynCast<parser::CorvLocation>(&location)) return buildLocation(*corv);
  return model::ObjectValueBuilder().addPair("locationString", model::StringValue::fromUtf8(location.locationString())).build();
}

ValueRef LocationBuilder::buildLocation(const parser::CorvLocation& location) {
  // Kept in a named variable because trimmed returns a view into it, which must stay valid until
  // the text has been converted.
  const std::string source = location.source();
  return model::ObjectValueBuilder()
      .addPair("start", buildPosition(*location.startPosition()))
      .addPair("end", buildPosition(*location.endPosition()))
      .addPair("locationString", model::StringValue::fromUtf8(location.locationString()))
      .addPair("text", model::StringValue::fromUtf8(trimmed(source)))
      .addPair("sourceIdentifier", model::StringValue::fromUtf8(location.resourceName().name()))
      .build();
}

ValueRef LocationBuilder::buildPosition(const parser::Position& position) {
  return model::ObjectValueBuilder()
      .addPair("index", model::NumberValue::apply(std::int64_t{position.index()}))
      .addPair("line", model::NumberValue::apply(std::int64_t{position.line()}))
      .addPair("column", model::NumberValue::apply(std::int64_t{position.column()}))
      .build();
}

ValueRef LocationFunctionValue::doExecute(const ValueRef& value, EvaluationContext&) const {
  return LocationBuilder::buildLocation(*core::orUnknown(value->location()));
}

}  // namespace corvane::runtime
