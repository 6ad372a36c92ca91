#pragma once

// The run a thread works for, and the services of a module that follow it. A module computes some
// values once and keeps them for every later run (interpreter.md, lifetimes.md); the parts of
// them read lazily run long after the run that made them has ended, on whatever thread reads
// them. Their time limit and log lines are those of the run that reads them: the module's
// services (followingServices) ask, on each use, for the run the calling thread works for.

#include "core/Ref.h"

namespace corvane::model {

class ServiceManager;

class ThreadRun {
 public:
  // The services of the run the calling thread works for while the scope lives: a run's
  // evaluation and writing on its thread, a task it hands its work to. A nested run marks its own
  // over the outer one, which it gives back when it ends.
  class Scope {
   public:
    explicit Scope(ServiceManager& run) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    ServiceManager& run() const noexcept { return *run_; }
    // The scope of the run this one is nested in, or null.
    const Scope* outer() const noexcept { return outer_; }

   private:
    ServiceManager* run_;
    const Scope* outer_;
  };

  // The innermost scope of the calling thread, or null outside any run.
  static const Scope* innermost() noexcept;
  // Its run's services, or null.
  static ServiceManager* services() noexcept;
};

// The services of a module's own context, made over those of the run that imports it: the time
// limit of the run the calling thread works for (none outside a run), its log (the importer's
// outside a run), a resource manager of the module's own, everything else from the importer's
// provider. A run's service that leads back to them (the limit of a run nested in a kept value's
// part checks its caller's too) reaches the run the nested one is nested in, so no call loops.
Ref<ServiceManager> followingServices(ServiceManager& importer);

}  // namespace corvane::model
