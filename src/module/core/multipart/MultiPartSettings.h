#pragma once

#include <optional>
#include <string>

#include "module/option/SharedOptions.h"
#include "parser/module/MimeType.h"

namespace corvane::module {

// "boundary": the boundary of a body (the reader's when the input carries no media type).
template <class Base>
class WithBoundary : public Base {
 public:
  const std::optional<std::string>& boundary() const noexcept { return boundary_; }
  OptionMap loadSettingsOptions() const override {
    return Base::loadSettingsOptions().add(makeRef<OptionalStringModuleOption>(
        "boundary", std::nullopt, "", std::set<SettingValue>{}, false, 2, "data-format/multipart/boundary.asciidoc"));
  }
  void writeSettingsValue(const std::string& name, const SettingValue& value) override {
    if (name == "boundary") {
      boundary_ = std::get<std::optional<std::string>>(value);
      return;
    }
    Base::writeSettingsValue(name, value);
  }

 private:
  std::optional<std::string> boundary_;
};

// The reader's options, in this order: boundary, defaultContentType (the media type of parts
// without a Content-Type header; absent restores the runtime setting's).
class MultiPartReaderSettings final : public WithBoundary<Settings> {
 public:
  MultiPartReaderSettings();
  const parser::MimeType& defaultContentType() const noexcept { return defaultContentType_; }
  OptionMap loadSettingsOptions() const override;
  void writeSettingsValue(const std::string& name, const SettingValue& value) override;

 private:
  parser::MimeType defaultContentType_;
};

// The writer's options, in this order: boundary, bufferSize, deferred.
class MultiPartWriterSettings final : public WithDeferred<WithBufferSize<WithBoundary<Settings>>> {
 public:
  // "----=_Part_", a number below 10000, "_", a number from 1 to 2147483647, "." and the time
  // in milliseconds.
  static std::string getUniqueBoundaryValue();
};

}  // namespace corvane::module
