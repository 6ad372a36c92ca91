#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/ResourceManager.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/LoggingService.h"
#include "model/service/NotificationService.h"
#include "model/service/SettingsService.h"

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
                       Ref<model::LoggingService> logging = nullptr)
      : table(makeRef<model::MapPropertyTable>()) {
    for (const auto& [key, value] : properties) table->set(key, value);
    if (!languageLevel) languageLevel = model::DefaultLanguageLevelService::instance();
    settings = makeRef<model::SimpleSettingsService>(makeRef<model::PropertiesSettings>(table), languageLevel,
                                                     model::LoggingNotificationService::instance());
    services.insert(model::UserDefinedServicesProvider::entry<model::SettingsService>(settings));
    auto provider = makeRef<model::UserDefinedServicesProvider>(std::move(services));
    manager = logging ? makeRef<model::ServiceManager>(std::move(logging), makeRef<module::ResourceManager>(),
                                                       std::move(provider))
                      : model::ServiceManager::apply(provider);
    context = model::EvaluationContext::create(manager);
  }
  ~TestContext() { context->close(); }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  Ref<model::MapPropertyTable> table;
  Ref<model::SimpleSettingsService> settings;
  Ref<model::ServiceManager> manager;
  Ref<model::EvaluationContext> context;
};

}  // namespace corvane::testing
