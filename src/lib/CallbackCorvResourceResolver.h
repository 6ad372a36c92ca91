#pragma once

#include <optional>
#include <vector>

#include "core/Ref.h"
#include "corvane.h"
#include "model/service/LoggingService.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::lib {

// Asks the host for the source of a module ("/mylib/Utils.cvl" for mylib::Utils). Never fails:
// a failure is one line at error level in the log given (standard error without one) and the
// answer none. Modules from the host are always compiled from source. Keeps no state between calls,
// so the host may be asked concurrently.
class CallbackCorvResourceResolver final : public sdk::CorvResourceResolver {
 public:
  // A null callback fails with "Resolver callback cannot be null".
  CallbackCorvResourceResolver(ResolveModuleCallback callback, void* userData, Ref<model::LoggingService> log = nullptr);

  std::optional<sdk::CorvResourceRef> resolve(const parser::ResourceIdentifier& id) const override;
  std::vector<sdk::CorvResourceRef> resolveAll(const parser::ResourceIdentifier& id) const override;

 private:
  ResolveModuleCallback callback_;
  void* userData_;
  Ref<model::LoggingService> log_;
};

}  // namespace corvane::lib
