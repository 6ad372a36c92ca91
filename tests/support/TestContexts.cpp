/*
 * Builds an evaluation context from the inside out: the properties fill a table, the table backs
 * the settings service, that service joins the caller's in a provider, and the service manager
 * made from the provider yields the context.
 */
#include "support/TestContexts.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/LoggingService.h"
#include "model/service/NotificationService.h"
#include "model/service/SettingsService.h"
#include "module/ResourceManager.h"

namespace corvane::testing {

TestContext::TestContext(Properties properties, Services services, Ref<model::LanguageLevelService> languageLevel,
                         Ref<model::LoggingService> logging)
    : table(makeRef<model::MapPropertyTable>()) {
  for (const auto& [key, value] : properties) table->set(key, value);
  if (!languageLevel) languageLevel = model::DefaultLanguageLevelService::instance();
  settings = makeRef<model::SimpleSettingsService>(makeRef<model::PropertiesSettings>(table), languageLevel,
                                                   model::LoggingNotificationService::instance());
  // Has to come before the services are moved into the provider, or the context would not get the
  // settings made from `table`.
  services.insert(model::UserDefinedServicesProvider::entry<model::SettingsService>(settings));
  auto provider = makeRef<model::UserDefinedServicesProvider>(std::move(services));
  manager = logging ? makeRef<model::ServiceManager>(std::move(logging), makeRef<module::ResourceManager>(),
                                                     std::move(provider))
                    : model::ServiceManager::apply(provider);
  context = model::EvaluationContext::create(manager);
}

// Closed in the destructor's body, while the manager, settings and table are still held.
TestContext::~TestContext() { context->close(); }

}  // namespace corvane::testing
