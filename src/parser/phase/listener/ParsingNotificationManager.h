#pragma once

// The listeners of one compilation and the dispatch to them. Shared modules are compiled under
// contexts that belong to the engine, not to a request: their manager forwards every notification
// to the request whose compilation runs on the calling thread, so a request's watchdog and
// metrics see the modules it makes the engine compile, and no request's listener is kept by a
// cached module.

#include <memory>
#include <optional>
#include <vector>

#include "parser/phase/listener/ParsingNotificationListener.h"

namespace corvane::parser {

class ParsingNotificationManager final {
 public:
  ParsingNotificationManager() = default;
  ParsingNotificationManager(const ParsingNotificationManager&) = delete;
  ParsingNotificationManager& operator=(const ParsingNotificationManager&) = delete;

  // The shared manager of engine-owned contexts: no listeners of its own; every notification goes
  // to the current request of the calling thread (none: nobody is told).
  static const std::shared_ptr<ParsingNotificationManager>& forwardingToCurrentRequest();

  bool forwards() const noexcept { return forwarding_; }

  // Appends a listener (kept for the manager's life). A forwarding manager refuses listeners
  // (std::logic_error).
  void addListener(std::shared_ptr<ParsingNotificationListener> listener);
  const std::vector<std::shared_ptr<ParsingNotificationListener>>& listeners() const noexcept { return listeners_; }

  void startCompilation(const ResourceIdentifier& name) const;
  void endCompilation(const ResourceIdentifier& name, bool cached, std::optional<bool> fromBinary,
                      const void* compiledModule) const;
  void startPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase) const;
  void endPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase, const PhaseOutcome& result) const;
  void startResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver& resolver) const;
  void endResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver& resolver,
                            const Ref<const sdk::CorvResource>& result) const;
  void progress() const;

 private:
  struct Forwarding {};
  explicit ParsingNotificationManager(Forwarding) : forwarding_(true) {}
  // The manager whose listeners receive a notification sent to this one; null for nobody.
  const ParsingNotificationManager* target() const noexcept;

  bool forwarding_ = false;
  std::vector<std::shared_ptr<ParsingNotificationListener>> listeners_;
};

// While it lives, progress notifications of the calling thread reach no listener: work that must
// run to its end once started (the settling of a shared module's types) is not cut short by a
// request's time limit.
class QuietProgressScope final {
 public:
  QuietProgressScope() noexcept;
  ~QuietProgressScope();
  QuietProgressScope(const QuietProgressScope&) = delete;
  QuietProgressScope& operator=(const QuietProgressScope&) = delete;
};

// Makes a request's manager the current request of the calling thread while it lives (restoring
// the previous one after). A forwarding manager changes nothing. Phases set it around their work,
// so that engine-owned contexts reached from there report to the request.
class CurrentRequestScope final {
 public:
  explicit CurrentRequestScope(const ParsingNotificationManager& manager) noexcept;
  ~CurrentRequestScope();
  CurrentRequestScope(const CurrentRequestScope&) = delete;
  CurrentRequestScope& operator=(const CurrentRequestScope&) = delete;

  static const ParsingNotificationManager* current() noexcept;

 private:
  const ParsingNotificationManager* previous_;
  bool changed_;
};

}  // namespace corvane::parser
