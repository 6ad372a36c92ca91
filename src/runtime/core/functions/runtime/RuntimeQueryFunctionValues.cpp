/*
 * Answers questions about the engine and its surroundings: the version as text, and the
 * environment variables and runtime properties as objects. Both objects are built by textsObject
 * from maps that the services of the current evaluation context supply.
 */
#include "runtime/core/functions/runtime/RuntimeQueryFunctionValues.h"

#include <map>

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/EnvironmentService.h"
#include "model/structure/MapObjectSeq.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "utils/CorvaneVersion.h"

namespace corvane::runtime {

namespace {

// An object of plain names over a snapshot of name-to-text pairs.
ValueRef textsObject(const std::map<std::string, std::string>& texts) {
  std::vector<model::ValueMap::Entry> entries;
  entries.reserve(texts.size());
  // std::map iterates in key order, so the entries come out sorted by name and without duplicates,
  // whatever order the service filled them in.
  for (const auto& [name, text] : texts) {
    entries.emplace_back(core::toUtf16(name), model::StringValue::apply(core::toUtf16(text)));
  }
  return model::ObjectValues::of(makeRef<model::MaterializedCollectionMapObjectSeq>(
      std::make_shared<const model::ValueMap>(std::move(entries))));
}

}  // namespace

ValueRef CorvaneVersionFunctionValue::doExecute(EvaluationContext&) const {
  // The result is text, not a number, so that minor versions 1 and 10 stay distinct: "2.1" and
  // "2.10".
  const utils::CorvaneVersion& version = utils::CorvaneVersion::engine();
  return model::StringValue::apply(
      core::toUtf16(std::to_string(version.major()) + "." + std::to_string(version.minor())));
}

ValueRef EnvFunctionValue::onSecureExecution(EvaluationContext& ctx) const {
  return textsObject(ctx.serviceManager().environmentService()->envVars());
}

ValueRef SystemPropFunctionValue::onSecureExecution(EvaluationContext& ctx) const {
  return textsObject(ctx.serviceManager().propertiesService()->props());
}

}  // namespace corvane::runtime
