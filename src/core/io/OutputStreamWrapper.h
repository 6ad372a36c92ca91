#pragma once

#include <cstdint>

#include "core/io/InputStream.h"
#include "model/service/SettingsService.h"

namespace corvane::core {

// Chooses the stream written output goes through.
class OutputStreamWrapper : public RefCounted {
 public:
  virtual Ref<OutputStream> wrap(Ref<OutputStream> stream) const = 0;
};

// Passes the stream through.
class DefaultOutputStreamWrapper final : public OutputStreamWrapper {
 public:
  Ref<OutputStream> wrap(Ref<OutputStream> stream) const override { return stream; }
};

// Puts the configured maximum size on the stream: a LimitedOutputStream over it.
class LimitedOutputStreamWrapper final : public OutputStreamWrapper {
 public:
  LimitedOutputStreamWrapper(Ref<model::SettingsService> settings, std::int64_t maxSize)
      : settings_(std::move(settings)), maxSize_(maxSize) {}
  Ref<OutputStream> wrap(Ref<OutputStream> stream) const override;
  std::int64_t maxSize() const noexcept { return maxSize_; }

 private:
  Ref<model::SettingsService> settings_;
  std::int64_t maxSize_;
};

}  // namespace corvane::core
