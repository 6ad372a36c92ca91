#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/io/Base64TextSeekableStream.h"
#include "core/io/ByteArraySeekableStream.h"
#include "model/service/LoggingService.h"
#include "platform/charset/Charset.h"
#include "runtime/CorvaneScriptingEngine.h"

namespace corvane::lib::fake {

// An engine whose "scripts" are commands, so that the C boundary can be tested on its own:
//   text T        writes T
//   handed T      writes T, handed over as a stream even where a target is given (a deferred write)
//   repeat N      writes N bytes 'x'
//   echo NAME     writes the bytes of input NAME
//   inputs        writes each input as name|mimeType|charset|properties, one per line
//   fail T        fails while running with message T
//   compile-error fails to compile
//   gate          waits until the engine's gate opens, then writes "done"
//   log T         logs T at warning level through the compilation's log (none: nothing), writes T
class FakeScriptingEngine final : public runtime::CorvaneScriptingEngine {
 public:
  std::shared_ptr<const runtime::CorvaneScript> compile(std::string_view script, const std::vector<std::string>& inputNames,
                                                        std::int64_t maxTime = -1,
                                                        Ref<model::LoggingService> log = nullptr) const override;

  // The gate of "gate" scripts; entered counts the runs waiting at it.
  void openGate() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void waitAtGate() const {
    std::unique_lock guard(lock_);
    ++entered;
    changed_.notify_all();
    changed_.wait(guard, [&] { return open_; });
  }
  void awaitEntered(int count) const {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return entered >= count; });
  }
  // The input names and the time limit of the last compilation.
  std::vector<std::string> lastInputs() const {
    std::lock_guard guard(lock_);
    return compiledInputs_;
  }
  std::int64_t lastMaxTime() const {
    std::lock_guard guard(lock_);
    return compiledMaxTime_;
  }

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  mutable int entered = 0;
  mutable std::vector<std::string> compiledInputs_;
  mutable std::int64_t compiledMaxTime_ = -1;
  bool open_ = false;
};

class FakeScript final : public runtime::CorvaneScript {
 public:
  FakeScript(const FakeScriptingEngine& engine, std::string command, Ref<model::LoggingService> log)
      : engine_(engine), command_(std::move(command)), log_(std::move(log)) {}

  runtime::CorvaneResult writeCVResult(const runtime::BaseScriptingBindings& bindings) const override {
    return resultWith(output(bindings), nullptr);
  }

  // Writes into the target in pieces of 1, 2, 3, ... bytes; "handed" answers a stream instead.
  runtime::CorvaneResult writeCVResultInto(const runtime::BaseScriptingBindings& bindings,
                                           const Ref<core::OutputStream>& target) const override {
    const std::string out = output(bindings);
    if (command_.starts_with("handed ")) return resultWith(out, nullptr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
    for (std::size_t at = 0, piece = 1; at < out.size(); at += piece, ++piece) {
      target->write(std::span<const std::uint8_t>(bytes + at, std::min(piece, out.size() - at)));
    }
    return resultWith(out, target.get());
  }

 private:
  runtime::CorvaneResult resultWith(const std::string& out, const core::OutputStream* written) const {
    runtime::CorvaneResult result;
    if (!written) result.stream = makeRef<core::ByteArraySeekableStream>(std::vector<std::uint8_t>(out.begin(), out.end()));
    result.charset = &platform::Charset::utf8();
    result.mimeType = "application/json";
    result.extension = ".json";
    return result;
  }

  std::string output(const runtime::BaseScriptingBindings& bindings) const {
    const auto space = command_.find(' ');
    const std::string verb = command_.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : command_.substr(space + 1);
    std::string out;
    if (verb == "text" || verb == "handed") {
      out = argument;
    } else if (verb == "repeat") {
      out.assign(std::stoul(argument), 'x');
    } else if (verb == "echo") {
      out = contentOf(bindings.bindings().at(argument));
    } else if (verb == "inputs") {
      std::map<std::string, std::string> lines;
      for (const auto& [name, binding] : bindings.bindings()) {
        std::string line = name + "|" + binding.getMimeType().value_or("-") + "|" + binding.charset().name() + "|";
        for (const auto& [key, value] : binding.getProperties()) line += key + "=" + module::optionValueText(value) + ";";
        lines.emplace(name, line);
      }
      for (const auto& [name, line] : lines) out += line + "\n";
    } else if (verb == "fail") {
      throw std::runtime_error(argument);
    } else if (verb == "gate") {
      engine_.waitAtGate();
      out = "done";
    } else if (verb == "log") {
      if (log_) log_->logWarn(argument);
      out = argument;
    }
    return out;
  }

  static std::string contentOf(const runtime::BindingValue& binding) {
    if (const auto* bytes = std::get_if<runtime::BindingValue::Bytes>(&binding.content())) {
      return std::string((*bytes)->begin(), (*bytes)->end());
    }
    if (const auto* encoded = std::get_if<runtime::BindingValue::Encoded>(&binding.content())) {
      const std::vector<std::uint8_t> bytes = (*encoded)->bytes();
      return std::string(bytes.begin(), bytes.end());
    }
    const Ref<core::InputStream>& stream = std::get<Ref<core::InputStream>>(binding.content());
    std::string out;
    std::uint8_t chunk[4096];
    for (std::int64_t n; (n = stream->read(std::span<std::uint8_t>(chunk, sizeof chunk))) > 0;) {
      out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    }
    return out;
  }

  const FakeScriptingEngine& engine_;
  std::string command_;
  Ref<model::LoggingService> log_;
};

inline std::shared_ptr<const runtime::CorvaneScript> FakeScriptingEngine::compile(
    std::string_view script, const std::vector<std::string>& inputNames, std::int64_t maxTime,
    Ref<model::LoggingService> log) const {
  {
    std::lock_guard guard(lock_);
    compiledInputs_ = inputNames;
    compiledMaxTime_ = maxTime;
  }
  if (script == "compile-error") throw std::runtime_error("Unable to compile the script");
  return std::make_shared<FakeScript>(*this, std::string(script), std::move(log));
}

}  // namespace corvane::lib::fake
