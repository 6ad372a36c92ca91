/*
 * Runs a compiled script from its root, finishing all setup before the body is executed.
 */
#include "interpreted/node/structure/DocumentNode.h"

#include "model/ServiceManager.h"
#include "model/service/SecurityManagerService.h"
#include "model/values/Value.h"

namespace corvane::interpreted {

model::ValueRef DocumentNode::doExecute(ExecutionContext& ctx) const {
  // Presence is tested, not size: an empty list still installs a manager with nothing granted,
  // while nullopt leaves the service manager untouched.
  if (privileges_) {
    std::vector<model::CorvRuntimePrivilege> granted;
    granted.reserve(privileges_->size());
    for (const std::string& name : *privileges_) granted.emplace_back(name);
    ctx.serviceManager().setDocumentSecurityManager(makeRef<model::DefaultSecurityManagerService>(std::move(granted)));
  }
  for (const ImportDirective* import : imports_) import->execute(ctx);
  header_->execute(ctx);
  return body_->execute(ctx);
}

}  // namespace corvane::interpreted
