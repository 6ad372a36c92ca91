#include "parser/phase/listener/ParsingNotificationManager.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace corvane::parser {
namespace {
thread_local const ParsingNotificationManager* currentRequest = nullptr;
thread_local int quietProgress = 0;
// Scopes open on any thread: the thread's own count is read only while some scope is open.
std::atomic<int> quietScopes{0};
}  // namespace

const std::shared_ptr<ParsingNotificationManager>& ParsingNotificationManager::forwardingToCurrentRequest() {
  // Leaked on purpose: engine-owned contexts may notify during static destruction.
  static const auto* instance =
      new std::shared_ptr<ParsingNotificationManager>(new ParsingNotificationManager(Forwarding{}));
  return *instance;
}

void ParsingNotificationManager::addListener(std::shared_ptr<ParsingNotificationListener> listener) {
  if (forwarding_) throw std::logic_error("a forwarding notification manager takes no listeners");
  listeners_.push_back(std::move(listener));
}

const ParsingNotificationManager* ParsingNotificationManager::target() const noexcept {
  return forwarding_ ? currentRequest : this;
}

#define CORVANE_NOTIFY(call)                                         \
  if (const ParsingNotificationManager* to = target()) {             \
    for (const auto& listener : to->listeners_) listener->call;      \
  }

namespace {
// The listeners' calls, out of line: the notifications around every phase return at once where the
// manager does not forward and has no listener (the common compile), with no frame of their own.
template <auto Method, class... Args>
[[gnu::noinline]] void tell(const ParsingNotificationManager* to, const Args&... args) {
  if (!to) return;
  for (const auto& listener : to->listeners()) ((*listener).*Method)(args...);
}
}  // namespace

#define CORVANE_NOTIFY_LISTENED(method, ...)                   \
  if (!forwarding_ && listeners_.empty()) [[likely]] return;   \
  tell<&ParsingNotificationListener::method>(target(), __VA_ARGS__);

void ParsingNotificationManager::startCompilation(const ResourceIdentifier& name) const {
  CORVANE_NOTIFY_LISTENED(startCompilation, name)
}
void ParsingNotificationManager::endCompilation(const ResourceIdentifier& name, bool cached,
                                                std::optional<bool> fromBinary, const void* compiledModule) const {
  CORVANE_NOTIFY_LISTENED(endCompilation, name, cached, fromBinary, compiledModule)
}
void ParsingNotificationManager::startPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase) const {
  CORVANE_NOTIFY_LISTENED(startPhase, name, phase)
}
void ParsingNotificationManager::endPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase,
                                          const PhaseOutcome& result) const {
  CORVANE_NOTIFY_LISTENED(endPhase, name, phase, result)
}
void ParsingNotificationManager::startResolvingResource(const ResourceIdentifier& name,
                                                        const sdk::CorvResourceResolver& resolver) const {
  CORVANE_NOTIFY(startResolvingResource(name, resolver))
}
void ParsingNotificationManager::endResolvingResource(const ResourceIdentifier& name,
                                                      const sdk::CorvResourceResolver& resolver,
                                                      const Ref<const sdk::CorvResource>& result) const {
  CORVANE_NOTIFY(endResolvingResource(name, resolver, result))
}
void ParsingNotificationManager::progress() const {
  // The type check reports about a thousand times a small compile, mostly to no listener: answered
  // before the thread's state is read.
  if (!forwarding_ && listeners_.empty()) return;
  if (quietScopes.load(std::memory_order_relaxed) > 0 && quietProgress > 0) return;
  CORVANE_NOTIFY(progress())
}

#undef CORVANE_NOTIFY_LISTENED
#undef CORVANE_NOTIFY

QuietProgressScope::QuietProgressScope() noexcept {
  ++quietProgress;
  quietScopes.fetch_add(1, std::memory_order_relaxed);
}
QuietProgressScope::~QuietProgressScope() {
  quietScopes.fetch_sub(1, std::memory_order_relaxed);
  --quietProgress;
}

// What is forwarded during a request's phases reaches that request's listeners only, even where
// it has none and an enclosing request of the thread has some. A request without listeners and
// with no enclosing one is left out: forwarded notifications reach nobody either way.
CurrentRequestScope::CurrentRequestScope(const ParsingNotificationManager& manager) noexcept
    : previous_(nullptr), changed_(false) {
  if (manager.forwards() || (manager.listeners().empty() && currentRequest == nullptr)) return;
  previous_ = std::exchange(currentRequest, &manager);
  changed_ = true;
}

CurrentRequestScope::~CurrentRequestScope() {
  if (changed_) currentRequest = previous_;
}

const ParsingNotificationManager* CurrentRequestScope::current() noexcept { return currentRequest; }

}  // namespace corvane::parser
