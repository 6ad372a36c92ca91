/*
 * Gives value tests short builders for runtime values and a ready evaluation context. The builders
 * are static and nest, as in array({num(1), str("a")}), while ctx() refers to a context that lives
 * as long as the test object.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/values/ArrayValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::testing {

// A test with the stand-in runtime types installed and an evaluation context of its own.
class ValueTest : public ::testing::Test {
 protected:
  // A derived fixture that overrides this must call it, or the installation is skipped.
  void SetUp() override { installTestRuntimeTypes(); }
  model::EvaluationContext& ctx() { return *context.context; }

  static model::ValueRef str(const char* text) { return model::StringValue::fromUtf8(text); }
  static model::ValueRef num(std::int64_t n) { return model::NumberValue::apply(n); }
  // The digits reach the parser as text, so 0.1 takes no detour through a binary double here.
  static model::ValueRef dec(const char* text) { return model::NumberValue::apply(model::Number::parse(std::string_view(text))); }
  static model::ValueRef boolean(bool b) { return model::BooleanValue::apply(b); }
  static model::ValueRef null() { return model::NullValue::instance(); }
  static model::ValueRef key(const char* name) { return model::MaterializedKeyValue::of(name); }
  static model::ValueRef array(std::vector<model::ValueRef> items) { return model::ArrayValues::of(std::move(items)); }
  // An object of the given names and values, in order.
  static model::ValueRef object(std::vector<std::pair<const char*, model::ValueRef>> members) {
    std::vector<model::KeyValuePair> pairs;
    // Pairs are appended as given: a repeated name makes two entries in this list.
    for (auto& [name, value] : members) pairs.emplace_back(key(name), value);
    return model::ObjectValues::of(std::move(pairs));
  }

  // Built with the test object, thus before SetUp runs.
  TestContext context;
};

}  // namespace corvane::testing
