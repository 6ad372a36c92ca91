#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/values/ArrayValue.h"
#include "model/values/Content.h"
#include "model/values/ObjectValue.h"
#include "support/NativeCallbacks.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {

using model::ValueRef;
using testing::NativeCallback;
// The context parameter of test callbacks.
using Ctx = model::EvaluationContext&;

// A test of collection built-ins called directly with values and native callbacks.
class CollectionTest : public corvane::testing::ValueTest {
 protected:
  std::string text(const ValueRef& value) { return testing::valueText(value, ctx()); }

  // A callback of the named parameters whose body answers body(arguments).
  template <class Body>
  static Ref<const NativeCallback> fn(std::vector<std::string> names, Body body,
                                      std::vector<ValueRef> defaults = {}) {
    return NativeCallback::make(
        std::move(names),
        [body](const model::Arguments& arguments, model::EvaluationContext& ctx) { return body(arguments, ctx); },
        std::move(defaults));
  }
  static bool unknownPlace(const parser::LocationRef& location) {
    return dynamic_cast<const parser::UnknownLocation*>(location.get()) != nullptr;
  }
  // The argument's number as a 64-bit integer.
  std::int64_t number(const ValueRef& value) { return value->evaluate(ctx()).asNumber().toLong(); }

  // A read-once array over the values, counting the items drawn from it.
  ValueRef streamed(std::vector<ValueRef> values, std::shared_ptr<int> drawn = std::make_shared<int>(0)) {
    auto items = std::make_shared<std::vector<ValueRef>>(std::move(values));
    auto source = model::makeFunctionIterator<ValueRef>(
        [items, drawn, i = std::size_t{0}]() mutable -> std::optional<ValueRef> {
          if (i >= items->size()) return std::nullopt;
          ++*drawn;
          return (*items)[i++];
        });
    return makeRef<const model::IteratorArrayValue>(std::move(source));
  }
};

}  // namespace corvane::runtime
