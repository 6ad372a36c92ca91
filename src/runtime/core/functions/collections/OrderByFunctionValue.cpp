#include "runtime/core/functions/collections/OrderByFunctionValue.h"

#include <vector>

#include "model/ServiceManager.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/MessageLoggingService.h"
#include "model/service/SettingsService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"
#include "parser/Message.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "runtime/core/functions/collections/StableMergeSort.h"

namespace corvane::runtime {

std::string ValueTypeChecker::mixedTypesMessage(const TypeRef& first, const TypeRef& second) {
  return "Sorting using values of different types may produce unexpected results (type1: " + first->name() +
         ", type2: " + second->name() + ").";
}

void ValueTypeChecker::checkTypes(const TypeRef& first, const TypeRef& second, const parser::LocationCapable& location,
                                  EvaluationContext& ctx) {
  if (first == second) return;
  model::ServiceManager& services = ctx.serviceManager();
  if (services.settingsService()->executionSettings().stableOrderBy()) {
    throw InvalidComparisonException(first, second, location.location());
  }
  const auto warning = parser::DefaultMessage::make("MixedTypesComparison", mixedTypesMessage(first, second),
                                                    parser::TypePhaseCategory::instance());
  services.messageLoggingService()->logWarnDebounce(*warning, ctx);
}

int compareCriteriaValues(const ValueRef& first, const ValueRef& second, const parser::LocationCapable& location,
                          EvaluationContext& ctx) {
  const TypeRef firstType = first->valueType(ctx)->baseType(ctx);
  const TypeRef secondType = second->valueType(ctx)->baseType(ctx);
  ValueTypeChecker::checkTypes(firstType, secondType, location, ctx);
  return first->compareTo(*second, ctx).toInt();
}

namespace {

struct ItemToOrder {
  ValueRef item;
  std::int64_t position;
};

}  // namespace

ValueRef ArrayOrderByFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const FunctionValueRef criteria = callbackOf(right, ctx);
  std::vector<ItemToOrder> records;
  const model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  for (std::int64_t position = 1; source->hasNext(); ++position) {
    records.push_back({source->next()->materialize(ctx), position});
  }
  const auto criteriaValue = [&](const ItemToOrder& record) {
    return criteria->call(record.item, callbackIndex(*criteria, 1, record.position), ctx);
  };
  stableMergeSort(records, [&](const ItemToOrder& a, const ItemToOrder& b) {
    const ValueRef first = criteriaValue(a);
    const ValueRef second = criteriaValue(b);
    return compareCriteriaValues(first, second, *this, ctx);
  });
  std::vector<ValueRef> sorted;
  sorted.reserve(records.size());
  for (auto& record : records) sorted.push_back(std::move(record.item));
  return model::ArrayValues::of(makeRef<model::SeqArraySeq>(std::move(sorted)), here());
}

ValueRef ObjectOrderByFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const FunctionValueRef criteria = callbackOf(right, ctx);
  std::vector<model::KeyValuePair> pairs;
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  while (source->hasNext()) pairs.push_back(source->next().materialize(ctx));
  const auto criteriaValue = [&](const model::KeyValuePair& pair) {
    return criteria->call(memberArgument(pair), pair.key(), ctx);
  };
  stableMergeSort(pairs, [&](const model::KeyValuePair& a, const model::KeyValuePair& b) {
    const ValueRef first = criteriaValue(a);
    const ValueRef second = criteriaValue(b);
    return compareCriteriaValues(first, second, *this, ctx);
  });
  return model::ObjectValues::of(makeRef<model::ArrayObjectSeq>(std::move(pairs)), here());
}

}  // namespace corvane::runtime
