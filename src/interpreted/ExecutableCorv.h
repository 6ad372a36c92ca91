#pragma once

// A compiled script or module as the engine runs it. An executable keeps no run state: every run
// makes its own context, inputs and notification manager, on the calling thread, so runs on
// several threads share one executable. Its configuration (listeners, time budget,
// materialisation) is set before the runs that should see it.

#include <cstdint>
#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Arena.h"
#include "interpreted/ExecutionContext.h"
#include "interpreted/listener/CorvExecutionListener.h"
#include "module/reader/Reader.h"
#include "module/writer/Writer.h"

namespace corvane::parser {
class AstNode;
}

namespace corvane::interpreted {

class InterpretedMappingExecutableCorv;
class InterpretedModuleExecutableCorv;

// The host's readers of a run's inputs, by input name; none has read anything yet.
using Readers = std::map<std::string, Ref<module::Reader>>;
// What a writer produced and the charset of the output.
using WrittenResult = std::pair<module::WriterResult, const platform::Charset*>;

class ExecutableCorv {
 public:
  virtual ~ExecutableCorv() = default;

  virtual void addExecutionListener(std::shared_ptr<CorvExecutionListener> listener) = 0;
  // The checked syntax tree the executable was built from.
  virtual const parser::AstNode* astDocument() const = 0;
  // Applies the output directive's options to the writer, in order; the first failing one stops.
  virtual module::Writer& configureWriter(module::Writer& writer, model::EvaluationContext& ctx) const = 0;
  // One run; the result may be lazy and the run's context stays open: the caller closes its
  // context when it has consumed the value (then the end event is sent and the run's resources
  // closed). The caller's context must be counted (made with makeRef).
  virtual model::ValueRef execute(const Readers& readers, const NamedValues& values, model::EvaluationContext& ctx) const = 0;
  virtual void materializedValuesExecution(bool flag) = 0;
  // A budget of 0 or more adds a watchdog to every later run.
  virtual ExecutableCorv& withMaxTime(std::int64_t milliseconds) = 0;
  // One run written with the writer, which pulls the value as it writes.
  virtual WrittenResult writeWith(const Ref<module::Writer>& writer, const Readers& readers, const NamedValues& values,
                                  bool closeAfterWrite, model::EvaluationContext& ctx) const = 0;
  // This executable as a script's or a module's, else null.
  virtual const InterpretedMappingExecutableCorv* asMapping() const noexcept { return nullptr; }
  virtual const InterpretedModuleExecutableCorv* asModule() const noexcept { return nullptr; }
};

// The configuration shared by the interpreted executables and the compiled unit they own: the
// executable nodes' arena and the syntax tree's.
class InterpretedExecutable : public ExecutableCorv, public std::enable_shared_from_this<InterpretedExecutable> {
 public:
  // A listener joins once: adding one that is there already changes nothing. Safe beside runs.
  void addExecutionListener(std::shared_ptr<CorvExecutionListener> listener) override;
  const parser::AstNode* astDocument() const override { return astDocument_; }
  void materializedValuesExecution(bool flag) override { materializeValues_.store(flag, std::memory_order_relaxed); }
  ExecutableCorv& withMaxTime(std::int64_t milliseconds) override {
    maxExecutionTime_ = milliseconds;
    return *this;
  }

  bool materializeValues() const noexcept { return materializeValues_.load(std::memory_order_relaxed); }
  std::int64_t maxExecutionTime() const noexcept { return maxExecutionTime_; }
  // The bytes taken in the arenas of the syntax tree and of the executable nodes.
  std::size_t arenaBytes() const noexcept {
    return (treeArena_ ? treeArena_->bytesAllocated() : 0) + (nodeArena_ ? nodeArena_->bytesAllocated() : 0);
  }

 protected:
  InterpretedExecutable(const parser::AstNode& astDocument, std::shared_ptr<core::Arena> treeArena,
                        std::shared_ptr<core::Arena> nodeArena)
      : astDocument_(&astDocument), treeArena_(std::move(treeArena)), nodeArena_(std::move(nodeArena)) {}

  // The run's manager: the listeners in order and a watchdog last when the budget is 0 or more.
  // Without either, the shared empty manager unless a new one is always wanted.
  std::shared_ptr<const NotificationManager> runNotifications(bool alwaysNew) const;

 private:
  const parser::AstNode* astDocument_;
  std::shared_ptr<core::Arena> treeArena_;
  std::shared_ptr<core::Arena> nodeArena_;
  mutable std::mutex listenersLock_;
  NotificationManager::Listeners listeners_;
  std::atomic<bool> materializeValues_{false};
  std::int64_t maxExecutionTime_ = -1;
};

// A compiled unit: its syntax tree and its executable (which keeps the tree alive).
struct CompilationResult {
  parser::AstNode* astNode = nullptr;
  std::shared_ptr<InterpretedExecutable> executable;
};

}  // namespace corvane::interpreted
