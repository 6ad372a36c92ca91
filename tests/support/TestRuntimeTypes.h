#pragma once

#include <optional>
#include <string>

#include "model/types/LiteralType.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::testing {

// Stand-ins for the runtime types of the engine, installed for tests of the layers below them:
// one singleton per kind named as the language names it, accepting the values whose runtime
// type's base is that singleton, with the few coercions the value tests rely on (String from
// numbers, booleans, keys and names; Number and Boolean from their texts; Key and Name from
// texts, names and keys; Array and Object only from themselves).
class TestType : public model::Type {
 public:
  TestType(model::TypeKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  bool accepts(const model::Value& value, model::EvaluationContext& ctx) const override;
  model::TypeRef baseType(model::EvaluationContext&) const override { return self(); }
  model::ValueCoercerRef coercer(model::EvaluationContext& ctx) const override;
  bool isNullable(model::EvaluationContext&) const override { return kind_ == model::TypeKind::Null; }
  bool isStructuralType(model::EvaluationContext&) const override { return false; }
  std::string name() const override { return name_; }
  model::SchemaRef schema(model::EvaluationContext&) const override { return nullptr; }
  std::int32_t weight(model::EvaluationContext&) const override { return 9970; }
  model::TypeKind kind() const noexcept { return kind_; }

 private:
  model::TypeKind kind_;
  std::string name_;
};

// A literal String, Number or Boolean type: the plain type's name and acceptance, and the
// literal's text for messages.
class TestLiteralType final : public TestType, public model::LiteralType {
 public:
  TestLiteralType(model::TypeKind kind, std::string name, std::string literalText)
      : TestType(kind, std::move(name)), literalText_(std::move(literalText)) {}
  model::TypeRef baseType(model::EvaluationContext&) const override { return model::RuntimeTypes::ref(kind()); }
  std::optional<std::string> literalParameterText() const override { return literalText_; }

 private:
  std::string literalText_;
};

// A plain type carrying a schema, for messages that print types with their schema.
class TestSchemaType final : public TestType {
 public:
  TestSchemaType(model::TypeKind kind, std::string name, model::SchemaRef schema)
      : TestType(kind, std::move(name)), schema_(std::move(schema)) {}
  model::TypeRef baseType(model::EvaluationContext&) const override { return model::RuntimeTypes::ref(kind()); }
  model::SchemaRef schema(model::EvaluationContext&) const override { return schema_; }

 private:
  model::SchemaRef schema_;
};

// Installs the stand-ins once for the process (repeated calls do nothing).
void installTestRuntimeTypes();

}  // namespace corvane::testing
