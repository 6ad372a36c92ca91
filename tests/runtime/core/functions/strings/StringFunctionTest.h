#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/values/Content.h"
#include "model/values/FunctionValue.h"
#include "model/values/TypeValue.h"
#include "support/NativeCallbacks.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {

using model::ValueRef;
using testing::NativeCallback;

// A test of string built-ins called directly with values.
class StringFunctionTest : public corvane::testing::ValueTest {
 protected:
  static ValueRef text(std::u16string units) { return model::StringValue::apply(std::move(units)); }
  static ValueRef regex(const char16_t* pattern) {
    return makeRef<const model::RegexValue>(platform::Regex::compile(pattern));
  }
  // A callback of the named parameters whose body answers body(arguments).
  template <class Body>
  static Ref<const NativeCallback> fn(std::vector<std::string> names, Body body) {
    return NativeCallback::make(std::move(names), [body](const model::Arguments& arguments, model::EvaluationContext& ctx) {
      return body(arguments, ctx);
    });
  }
  // The UTF-16 text of a String result.
  std::u16string units(const ValueRef& value) { return value->evaluate(ctx()).asText()->text(); }
  std::string utf8(const ValueRef& value) { return core::toUtf8(units(value)); }
  std::string shown(const ValueRef& value) { return corvane::testing::valueText(value, ctx()); }
  bool truth(const ValueRef& value) { return value->evaluate(ctx()).asBoolean(); }

  // The message of the execution failure the call raises, or "no failure".
  template <class Call>
  static std::string failure(Call call) {
    try {
      call();
    } catch (const core::ExecutionException& e) {
      return e.message();
    }
    return "no failure";
  }
  static bool unknownPlace(const parser::LocationRef& location) {
    return dynamic_cast<const parser::UnknownLocation*>(location.get()) != nullptr;
  }
};

}  // namespace corvane::runtime
