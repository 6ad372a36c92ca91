#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "model/CorvServicesProvider.h"
#include "model/service/LoggingService.h"

namespace corvane::model {
class EvaluationContext;
class ServiceManager;
}  // namespace corvane::model

namespace corvane::testing {

// An evaluation context whose settings come from a property table of its own, so that a test can
// configure the memory allotment, the pool or the deletion mode without touching the process,
// optionally at a language level of its own (the engine's by default). Further services (a
// counting CPU-limit service...) may be given as provider entries.
struct TestContext {
  using Properties = std::initializer_list<std::pair<std::string, std::string>>;
  using Services = model::UserDefinedServicesProvider::Services;
  TestContext(Properties properties, Ref<model::LanguageLevelService> languageLevel)
      : TestContext(properties, Services{}, std::move(languageLevel)) {}
  explicit TestContext(Properties properties = {}, Services services = {},
                       Ref<model::LanguageLevelService> languageLevel = nullptr,
                       Ref<model::LoggingService> logging = nullptr);
  ~TestContext();
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  Ref<model::MapPropertyTable> table;
  Ref<model::SimpleSettingsService> settings;
  Ref<model::ServiceManager> manager;
  Ref<model::EvaluationContext> context;
};

}  // namespace corvane::testing
