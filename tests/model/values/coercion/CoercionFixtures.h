#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "parser/location/Location.h"
#include "support/ValueFixtures.h"

namespace corvane::testing {

// A test of coercions: a caller location to hand to coercers, schemas and failure texts.
class CoercionTest : public ValueTest {
 protected:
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

}  // namespace corvane::testing
