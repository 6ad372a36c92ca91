/*
 * Keeps one lazily built engine per kind for nested scripts, together with the resolver that the
 * current thread lends to them. An engine outlives the single nested run, so it holds no run's
 * resolver: its provider reads the thread-local again at each compilation, and a
 * ThreadResolverScope therefore affects only compilations on its own thread while it is open.
 */
#include "runtime/engine/NestedEngines.h"

#include "core/ThreadArming.h"
#include "model/service/LoggingService.h"
#include "runtime/engine/ScriptingEngine.h"

namespace corvane::runtime {

namespace {

thread_local sdk::ResolverRef currentResolver;
[[maybe_unused]] const bool currentResolverArmed = core::addThreadArm([]() noexcept { (void)&currentResolver; });

}  // namespace

NestedEngines::NestedEngines(sdk::ResolverRef hostResolver) : hostResolver_(std::move(hostResolver)) {}

NestedEngines::~NestedEngines() = default;

const DefaultCorvaneScriptingEngine& NestedEngines::engine(Kind kind) {
  // The lock covers construction too, so two threads asking first for one kind get the same
  // engine. A filled slot is not replaced, which keeps the returned reference valid after the lock
  // is released.
  std::lock_guard guard(lock_);
  std::shared_ptr<const DefaultCorvaneScriptingEngine>& engine = engines_[static_cast<std::size_t>(kind)];
  if (!engine) {
    // The thread's level carries the standard library too: the modules it compiles import through it.
    auto threadLevel = [] {
      const sdk::ResolverRef& resolver = threadResolver();
      if (!resolver) return sdk::EmptyCorvResourceResolver::instance();
      return sdk::ResolverRef(std::make_shared<sdk::ChainedCorvResourceResolver>(
          std::vector<sdk::ResolverRef>{resolver, sdk::ClassLoaderCorvResourceResolver::apply()}));
    };
    engine = std::make_shared<const DefaultCorvaneScriptingEngine>(
        std::make_shared<const DynamicModuleComponentFactory>(hostResolver_, threadLevel, true, false),
        ParserConfiguration{}, EngineSwitches{}, model::DefaultLoggingService::instance());
  }
  return *engine;
}

const sdk::ResolverRef& NestedEngines::threadResolver() noexcept { return currentResolver; }

NestedEngines::ThreadResolverScope::ThreadResolverScope(sdk::ResolverRef resolver)
    : previous_(std::exchange(currentResolver, std::move(resolver))) {}

NestedEngines::ThreadResolverScope::~ThreadResolverScope() { currentResolver = std::move(previous_); }

}  // namespace corvane::runtime
