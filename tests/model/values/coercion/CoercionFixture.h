#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Utf.h"
#include "core/exception/ErrorContext.h"
#include "model/structure/CharSequence.h"
#include "model/structure/Schema.h"
#include "model/types/SimpleTypes.h"
#include "model/values/BinaryValue.h"
#include "model/values/TemporalValues.h"
#include "parser/exception/LocatableException.h"
#include "platform/time/IsoText.h"
#include "support/ValueFixtures.h"

namespace corvane::testing {

// Values, schemas and error texts for the coercion tests.
class CoercionTest : public ValueTest {
 protected:
  using Properties = std::vector<std::pair<const char*, const char*>>;

  static model::SchemaRef schema(const Properties& properties) {
    std::vector<model::SchemaProperty> list;
    for (const auto& [name, value] : properties) list.emplace_back(str(name), str(value));
    return model::SchemaNames::apply(std::move(list));
  }
  // The plain type of the kind with the schema attached.
  static model::TypeRef typed(const model::Type& type, const Properties& properties) {
    return type.withSchema(schema(properties));
  }
  static model::ValueRef dateTime(const char* iso) {
    return makeRef<const model::DateTimeValue>(platform::iso::parseZonedDateTime(core::toUtf16(iso)));
  }
  static model::ValueRef binary(std::vector<std::uint8_t> bytes) {
    return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  }
  std::string text(const model::ValueRef& value) { return value->evaluate(ctx()).as<model::TextRef>()->toUtf8(); }
  model::Number number(const model::ValueRef& value) { return value->evaluate(ctx()).as<model::Number>(); }

  // The message of the error the action raises, "" when it raises none; the error must be of
  // kind E.
  template <class E = parser::LocatableException>
  static std::string failure(const std::function<void()>& action) {
    try {
      action();
    } catch (const E& e) {
      return e.message();
    }
    return "";
  }
};

// Messages composed without the value's rendering.
struct QuietMessages {
  TestContext quiet{{{"com.ostrandel.cv.coercionexception.verbose", "false"}}};
  core::ScopedErrorContext scope{*quiet.context};
};

}  // namespace corvane::testing
