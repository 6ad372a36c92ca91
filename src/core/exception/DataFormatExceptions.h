#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/exception/ExecutionException.h"
#include "core/exception/OutputFileSizeExceeded.h"
#include "model/CapturedContext.h"

namespace corvane::model {
class EvaluationContext;
class SettingsService;
}  // namespace corvane::model

namespace corvane::core {

// What the two listing errors show of a data format: its name and its default media type in
// text form.
struct DataFormatDescription {
  std::string name;
  std::string defaultMimeType;
};

// The data formats available to an execution, in the registry's order. The data-format registry
// installs its lister when the engine starts; until then no format is listed.
class DataFormatListing {
 public:
  using Lister = std::vector<DataFormatDescription> (*)(model::EvaluationContext& ctx);
  // Answers the lister installed before.
  static Lister install(Lister lister) noexcept;
  static std::vector<DataFormatDescription> formats(model::EvaluationContext& ctx);
};

// No data format of that name. The supported list is read from the registry when the message is
// composed (or by renderMessage, which then releases the context); none once the context is closed.
class UnknownDataFormatException final : public LocatedExecutionException {
 public:
  UnknownDataFormatException(parser::LocationRef location, std::string name, model::EvaluationContext& ctx)
      : LocatedExecutionException(std::move(location)), name_(std::move(name)), context_(std::in_place, ctx) {}
  std::string message() const override;
  void renderMessage() override;

 private:
  std::string name_;
  std::optional<model::CapturedContext> context_;
  std::optional<std::string> rendered_;
};

// No data format for that media type; the supported list as for UnknownDataFormatException.
class UnknownContentTypeException final : public LocatedExecutionException {
 public:
  UnknownContentTypeException(parser::LocationRef location, std::string contentType, model::EvaluationContext& ctx)
      : LocatedExecutionException(std::move(location)), contentType_(std::move(contentType)), context_(std::in_place, ctx) {}
  std::string message() const override;
  void renderMessage() override;

 private:
  std::string contentType_;
  std::optional<model::CapturedContext> context_;
  std::optional<std::string> rendered_;
};

// What an input's host content is, as the embedding names it.
struct HostContentDescription {
  std::string text;
  std::string typeName;
};

// An input whose host content cannot be read as a stream; always at the unknown location.
class InvalidDataSourceForMimeType final : public ExecutionException {
 public:
  InvalidDataSourceForMimeType(std::string mimeType, std::optional<HostContentDescription> content)
      : mimeType_(std::move(mimeType)), content_(std::move(content)) {}
  parser::LocationRef location() const override;
  std::string message() const override;

 private:
  std::string mimeType_;
  std::optional<HostContentDescription> content_;
};

// A writer interrupted by a failure, or given content it cannot write.
class WriterExecutionException final : public LocatedExecutionException {
 public:
  WriterExecutionException(parser::LocationRef location, std::string writerName, std::optional<std::string> causeMessage)
      : LocatedExecutionException(std::move(location)), writerName_(std::move(writerName)), causeMessage_(std::move(causeMessage)) {}
  std::string message() const override;
  // The text without its trailing characters that belong to the set.
  static std::string removeTail(std::string text, std::string_view characters);

 private:
  std::string writerName_;
  std::optional<std::string> causeMessage_;
};

class ReadProtocolException final : public LocatedExecutionException {
 public:
  ReadProtocolException(std::string url, std::string cause, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), url_(std::move(url)), cause_(std::move(cause)) {}
  std::string message() const override {
    return "Exception while trying to access content at `" + url_ + "`. Caused by: " + cause_;
  }

 private:
  std::string url_;
  std::string cause_;
};

class InvalidUrlException final : public LocatedExecutionException {
 public:
  // The location is required (std::invalid_argument otherwise).
  InvalidUrlException(parser::LocationRef location, std::string url);
  std::string message() const override { return "Invalid url `" + url_ + "`."; }

 private:
  std::string url_;
};

class InvalidLocationException final : public LocatedExecutionException {
 public:
  InvalidLocationException(parser::LocationRef location, std::string resource)
      : LocatedExecutionException(std::move(location)), resource_(std::move(resource)) {}
  std::string message() const override { return "Unable to find resource '" + resource_ + "'."; }

 private:
  std::string resource_;
};

// The failure a script raises with fail: its text, unchanged.
class UserException final : public LocatedExecutionException {
 public:
  UserException(parser::LocationRef location, std::string message)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane::core
