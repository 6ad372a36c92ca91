#pragma once

#include <filesystem>
#include <variant>

#include "core/io/InputStream.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// Where a writer's bytes go: the byte stream a writer writes to, for an execution.
class TargetProvider : public RefCounted {
 public:
  // What a caller may name as the target: nothing, a file path or a byte stream.
  using Target = std::variant<std::monostate, std::filesystem::path, Ref<core::OutputStream>>;

  // A file path gives FileTargetProvider, a stream OutputStreamTargetProvider, anything else
  // (no target, a null stream) DefaultTargetProvider.
  static Ref<TargetProvider> apply(const Target& target);

  // Fails with std::runtime_error "Target can not be converted to a `OutputStream`." unless the
  // kind says otherwise.
  virtual Ref<core::OutputStream> asOutputStream(model::EvaluationContext& context);
};

// Opens the file for writing from its start on every call: created when missing, truncated when
// present. Failures to open are IOExceptions.
class FileTargetProvider final : public TargetProvider {
 public:
  explicit FileTargetProvider(std::filesystem::path file) : file_(std::move(file)) {}
  Ref<core::OutputStream> asOutputStream(model::EvaluationContext& context) override;
  const std::filesystem::path& file() const noexcept { return file_; }

 private:
  std::filesystem::path file_;
};

// The same stream on every call.
class OutputStreamTargetProvider final : public TargetProvider {
 public:
  explicit OutputStreamTargetProvider(Ref<core::OutputStream> stream) : stream_(std::move(stream)) {}
  Ref<core::OutputStream> asOutputStream(model::EvaluationContext&) override { return stream_; }
  const Ref<core::OutputStream>& stream() const noexcept { return stream_; }

 private:
  Ref<core::OutputStream> stream_;
};

// A new auto-persisted output stream on every call: the engine holds the output and hands it
// back as the result.
class DefaultTargetProvider final : public TargetProvider {
 public:
  Ref<core::OutputStream> asOutputStream(model::EvaluationContext& context) override;
};

}  // namespace corvane::module
