#include "model/structure/Schema.h"

#include <algorithm>
#include <unordered_map>

#include "core/Immortal.h"
#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/Value.h"

namespace corvane::model {

std::size_t SchemaProperty::recordHash() const noexcept {
  std::size_t h = std::hash<const void*>()(name_.get());
  h = h * 31 + std::hash<const void*>()(value_.get());
  h = h * 31 + (internal_ ? 1231 : 1237);
  h = h * 31 + (materialized_ ? 1231 : 1237);
  return h * 31 + (eagerMaterialized_ ? 1231 : 1237);
}

std::u16string SchemaProperty::nameText(EvaluationContext& ctx) const {
  return name_->evaluate(ctx).asText()->text();
}

SchemaProperty SchemaProperty::materialize(EvaluationContext& ctx) const {
  if (materialized_ || eagerMaterialized_) return *this;
  ValueRef name = name_->materialize(ctx);
  ValueRef value = value_->materialize(ctx);
  return SchemaProperty(std::move(name), std::move(value), internal_, true, false);
}

SchemaProperty SchemaProperty::eagerMaterialize(EvaluationContext& ctx) const {
  if (eagerMaterialized_) return *this;
  ValueRef name = name_->eagerMaterialize(ctx);
  ValueRef value = value_->eagerMaterialize(ctx);
  return SchemaProperty(std::move(name), std::move(value), internal_, true, true);
}

std::string SchemaProperty::toString() const {
  auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
  return "SchemaProperty(" + name_->toString() + "," + value_->toString() + "," + flag(internal_) + "," +
         flag(materialized_) + "," + flag(eagerMaterialized_) + ")";
}

ValueRef Schema::valueOf(std::u16string_view name, EvaluationContext& ctx) const {
  for (const SchemaProperty& property : properties(ctx)) {
    if (property.nameText(ctx) == name) return property.value();
  }
  return nullptr;
}

std::optional<std::u16string> Schema::textProperty(std::u16string_view name, EvaluationContext& ctx) const {
  const ValueRef value = valueOf(name, ctx);
  if (!value) return std::nullopt;
  try {
    const ValueRef coerced = RuntimeTypes::get(TypeKind::String).coerce(value, ctx);
    return coerced->evaluate(ctx).asText()->text();
  } catch (const core::UnsupportedTypeCoercionException&) {
    throw core::InvalidSchemaOptionTypeException(core::toUtf8(name), "String", value, value->location());
  }
}

std::optional<std::u16string> Schema::base(EvaluationContext& ctx) const { return textProperty(SchemaNames::BASE_PROPERTY_NAME, ctx); }

std::optional<bool> Schema::cdata(EvaluationContext& ctx) const {
  const ValueRef value = valueOf(SchemaNames::CDATA_PROPERTY_NAME, ctx);
  if (!value) return std::nullopt;
  try {
    const ValueRef coerced = RuntimeTypes::get(TypeKind::Boolean).coerce(value, ctx);
    return coerced->evaluate(ctx).truthy();
  } catch (const core::UnsupportedTypeCoercionException&) {
    throw core::InvalidSchemaOptionTypeException("cdata", "Boolean", value, value->location());
  }
}

std::optional<std::u16string> Schema::encoding(EvaluationContext& ctx) const {
  return textProperty(SchemaNames::ENCODING_PROPERTY_NAME, ctx);
}
std::optional<std::u16string> Schema::format(EvaluationContext& ctx) const { return textProperty(SchemaNames::FORMAT_PROPERTY_NAME, ctx); }
std::optional<std::u16string> Schema::locale(EvaluationContext& ctx) const { return textProperty(SchemaNames::LOCALE_PROPERTY_NAME, ctx); }
std::optional<std::u16string> Schema::mode(EvaluationContext& ctx) const { return textProperty(SchemaNames::MODE_PROPERTY_NAME, ctx); }
std::optional<std::u16string> Schema::nsPrefix(EvaluationContext& ctx) const {
  return textProperty(SchemaNames::NS_PREFIX_PROPERTY_NAME, ctx);
}
std::optional<std::u16string> Schema::nsUri(EvaluationContext& ctx) const { return textProperty(SchemaNames::NS_URI_PROPERTY_NAME, ctx); }
std::optional<std::u16string> Schema::roundMode(EvaluationContext& ctx) const {
  return textProperty(SchemaNames::ROUND_MODE_PROPERTY_NAME, ctx);
}
std::optional<std::u16string> Schema::unit(EvaluationContext& ctx) const { return textProperty(SchemaNames::UNIT_PROPERTY_NAME, ctx); }

bool Schema::equalsTo(const Schema& other, EvaluationContext& ctx) const {
  // First property per distinct name, on each side.
  auto firsts = [&ctx](const Schema& schema) {
    std::vector<std::pair<std::u16string, ValueRef>> result;
    for (const SchemaProperty& property : schema.properties(ctx)) {
      std::u16string name = property.nameText(ctx);
      if (std::none_of(result.begin(), result.end(), [&](const auto& entry) { return entry.first == name; })) {
        result.emplace_back(std::move(name), property.value());
      }
    }
    return result;
  };
  const auto mine = firsts(*this);
  const auto theirs = firsts(other);
  if (mine.size() != theirs.size()) return false;
  for (const auto& mineEntry : mine) {
    const auto& name = mineEntry.first;
    auto it = std::find_if(theirs.begin(), theirs.end(), [&](const auto& entry) { return entry.first == name; });
    if (it == theirs.end()) return false;
    if (!it->second->equals(*mineEntry.second, ctx)) return false;
  }
  return true;
}

SchemaRef Schema::materialize(EvaluationContext& ctx) const {
  if (materialized()) return SchemaRef(this);
  std::vector<SchemaProperty> copies;
  for (const SchemaProperty& property : properties(ctx)) copies.push_back(property.materialize(ctx));
  return makeRef<const DefaultSchema>(std::move(copies), true, false);
}

SchemaRef Schema::eagerMaterialize(EvaluationContext& ctx) const {
  if (eagerMaterialized()) return SchemaRef(this);
  std::vector<SchemaProperty> copies;
  for (const SchemaProperty& property : properties(ctx)) copies.push_back(property.eagerMaterialize(ctx));
  return SchemaNames::apply(std::move(copies), true, true);
}

const Schema& CompositeSchema::parentSchema() const {
  return *parentSchema_.get([this] {
    SchemaRef parent = parentSchemaProvider_();
    parentSchemaProvider_ = nullptr;
    return parent ? parent : SchemaNames::EMPTY_SCHEMA();
  });
}

ValueRef CompositeSchema::valueOf(std::u16string_view name, EvaluationContext& ctx) const {
  if (ValueRef value = localSchema_->valueOf(name, ctx)) return value;
  return parentSchema().valueOf(name, ctx);
}

const std::vector<SchemaProperty>& CompositeSchema::properties(EvaluationContext& ctx) const {
  return mergedProperties_.get([&] {
    std::vector<SchemaProperty> merged;
    std::vector<std::u16string> names;
    auto keep = [&](const std::vector<SchemaProperty>& properties) {
      for (const SchemaProperty& property : properties) {
        std::u16string name = property.nameText(ctx);
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(std::move(name));
        merged.push_back(property);
      }
    };
    keep(localSchema_->properties(ctx));
    keep(parentSchema().properties(ctx));
    return merged;
  });
}

#define CORVANE_LOCAL_FIRST(Result, accessor)                                \
  std::optional<Result> CompositeSchema::accessor(EvaluationContext& ctx) const { \
    if (auto local = localSchema_->accessor(ctx)) return local;              \
    return parentSchema().accessor(ctx);                                     \
  }
CORVANE_LOCAL_FIRST(bool, cdata)
CORVANE_LOCAL_FIRST(std::u16string, encoding)
CORVANE_LOCAL_FIRST(std::u16string, format)
CORVANE_LOCAL_FIRST(std::u16string, locale)
CORVANE_LOCAL_FIRST(std::u16string, mode)
CORVANE_LOCAL_FIRST(std::u16string, nsPrefix)
CORVANE_LOCAL_FIRST(std::u16string, nsUri)
CORVANE_LOCAL_FIRST(std::u16string, roundMode)
CORVANE_LOCAL_FIRST(std::u16string, unit)
#undef CORVANE_LOCAL_FIRST

const SchemaRef& SchemaNames::EMPTY_SCHEMA() {
  static const SchemaRef empty = core::immortal(new DefaultSchema({}));
  return empty;
}

SchemaRef SchemaNames::apply(std::vector<SchemaProperty> properties, bool materialized, bool eagerMaterialized) {
  return makeRef<const DefaultSchema>(std::move(properties), materialized, eagerMaterialized);
}

}  // namespace corvane::model
