#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <typeinfo>
#include <string>
#include <utility>
#include <vector>

#include "core/Utf.h"
#include "core/exception/ErrorContext.h"
#include "core/exception/ExecutionException.h"
#include "model/structure/CharSequence.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/SimpleTypes.h"
#include "model/types/Type.h"
#include "model/values/BinaryValue.h"
#include "model/values/Content.h"
#include "model/values/TemporalValues.h"
#include "parser/exception/LocatableException.h"
#include "parser/location/Location.h"
#include "platform/time/IsoText.h"
#include "support/ValueFixtures.h"

namespace corvane::testing {

// Values, schemas, the caller's location and error texts for the coercion tests.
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
  std::string textOf(const model::ValueRef& value) { return value->evaluate(ctx()).as<model::TextRef>()->toUtf8(); }
  model::Number numberOf(const model::ValueRef& value) { return value->evaluate(ctx()).as<model::Number>(); }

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

  // The place of the coercion: a value located "here", kept alive by the results that name it.
  const model::ValueRef here = model::StringValue::fromUtf8("", model::LocationProvider::fixed(parser::SimpleLocation::make("here")));

  // A schema of the given properties, each value located at "<name> property".
  static model::SchemaRef schemaOf(std::vector<std::pair<const char*, model::ValueRef>> properties) {
    std::vector<model::SchemaProperty> list;
    for (auto& [name, value] : properties) list.emplace_back(str(name), std::move(value));
    return model::SchemaNames::apply(std::move(list));
  }
  // A string value located at the given place.
  static model::ValueRef located(const char* text, const char* place) {
    return model::StringValue::fromUtf8(text, model::LocationProvider::fixed(parser::SimpleLocation::make(place)));
  }
  static const model::Type& typeOf(model::TypeKind kind) { return model::RuntimeTypes::get(kind); }

  // The error the call raises, which must be of kind E; the test fails otherwise.
  template <class E, class F>
  static E failureOf(F call) {
    try {
      call();
    } catch (const E& e) {
      return e;
    }
    ADD_FAILURE() << "no " << typeid(E).name() << " raised";
    throw std::logic_error("no failure");
  }
  // The message of the error of kind E the call raises.
  template <class E, class F>
  static std::string messageOf(F call) {
    return failureOf<E>(std::move(call)).message();
  }
  static std::string placeOf(const parser::LocatableException& e) {
    return e.location() ? e.location()->locationString() : "";
  }
  static std::string placeOf(const model::Value& value) { return value.location()->locationString(); }
};

// Messages composed without the value's rendering.
struct QuietMessages {
  TestContext quiet{{{"com.ostrandel.cv.coercionexception.verbose", "false"}}};
  core::ScopedErrorContext scope{*quiet.context};
};

}  // namespace corvane::testing
