#pragma once

#include <optional>

#include "core/Ref.h"
#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/CompilationPhaseBase.h"
#include "parser/phase/PhaseResult.h"

namespace corvane::sdk {
class CorvResource;
class CorvResourceResolver;
}  // namespace corvane::sdk

namespace corvane::parser {

// An observer of one compilation: phases, resource look-ups, compilations into executable form
// and the type checker's progress. Called synchronously on the compiling thread; a failure it
// raises leaves the notifying operation (the watchdog stops a compilation that way).
class ParsingNotificationListener {
 public:
  virtual ~ParsingNotificationListener() = default;

  // The compiled module is the executable module; nothing here reads it.
  virtual void endCompilation(const ResourceIdentifier& name, bool cached, std::optional<bool> fromBinary,
                              const void* compiledModule) = 0;
  virtual void endPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase,
                        const PhaseOutcome& result) = 0;
  virtual void endResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver& resolver,
                                    const Ref<const sdk::CorvResource>& result) = 0;
  virtual void progress() = 0;
  virtual void startCompilation(const ResourceIdentifier& name) = 0;
  virtual void startPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase) = 0;
  virtual void startResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver& resolver) = 0;
};

// A listener that ignores every notification; derive to observe a few.
class BaseParsingNotificationListener : public ParsingNotificationListener {
 public:
  void endCompilation(const ResourceIdentifier&, bool, std::optional<bool>, const void*) override {}
  void endPhase(const ResourceIdentifier&, const CompilationPhaseBase&, const PhaseOutcome&) override {}
  void endResolvingResource(const ResourceIdentifier&, const sdk::CorvResourceResolver&,
                            const Ref<const sdk::CorvResource>&) override {}
  void progress() override {}
  void startCompilation(const ResourceIdentifier&) override {}
  void startPhase(const ResourceIdentifier&, const CompilationPhaseBase&) override {}
  void startResolvingResource(const ResourceIdentifier&, const sdk::CorvResourceResolver&) override {}
};

}  // namespace corvane::parser
