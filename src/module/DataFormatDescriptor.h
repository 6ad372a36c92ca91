#pragma once

// A data format as one value, and the DataFormat made from it. A built-in format is a constant
// descriptor defined in its own folder and named by its row of DataFormats.def; a format written
// as a module is described by its module's record (CorvBasedDataFormatProxy).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/DataFormat.h"

namespace corvane::module {

// What a format is: its name, media types, file extensions, bytes or text, charset, the makers of
// its readers and writers, and the settings classes that declare its options (each settings
// class's loadSettingsOptions, read once per format). The texts need only live while a
// DescribedDataFormat is made from the descriptor; the factories receive that format object.
struct DataFormatDescriptor {
  using ReaderFactory = Ref<Reader> (*)(const DataFormat& format, Ref<SourceProvider> source,
                                        model::EvaluationContext& ctx);
  using WriterFactory = Ref<Writer> (*)(const DataFormat& format, const TargetProvider::Target& target,
                                        std::optional<parser::MimeType> mimeType, model::EvaluationContext& ctx);
  // A new, uninitialised settings object of the format's own class.
  using SettingsFactory = Ref<Settings> (*)(const DataFormat& format);

  std::string_view name{};                                // "json"
  std::string_view defaultMimeType{};                     // "application/json"
  std::span<const std::string_view> acceptedMimeTypes{};  // the patterns, in the order they are tried
  std::span<const std::string_view> fileExtensions{};     // with their dot (".json")
  bool binaryFormat = false;
  std::string_view defaultCharset{};                      // a charset name; empty when it has none
  ReaderFactory reader = nullptr;
  SettingsFactory readerSettings = nullptr;
  WriterFactory writer = nullptr;
  SettingsFactory writerSettings = nullptr;
};

// The DataFormat of a descriptor: its texts copied, its media types parsed and its charset resolved
// once, at construction; readers, writers and settings come from the descriptor's factories. A
// format written as a module derives to keep its module's record beside the description.
class DescribedDataFormat : public DataFormat {
 public:
  // Fails with std::invalid_argument when the descriptor accepts no media type or names a charset
  // that does not resolve; with InvalidMimeTypeExpression on a media type without a subtype.
  explicit DescribedDataFormat(const DataFormatDescriptor& descriptor);

  const std::vector<parser::MimeType>& acceptedMimeTypes() const final { return accepted_; }
  bool binaryFormat() const final { return binaryFormat_; }
  const platform::Charset* defaultCharset() const final { return defaultCharset_; }
  parser::MimeType defaultMimeType() const final { return defaultMimeType_; }
  std::vector<std::string> fileExtensions() const final { return fileExtensions_; }
  std::string name() const final { return name_; }
  Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const final;
  Ref<Settings> readerSettings() const final { return readerSettings_(*this); }
  Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                     model::EvaluationContext& ctx) const final;
  Ref<Settings> writerSettings() const final { return writerSettings_(*this); }

 private:
  std::string name_;
  parser::MimeType defaultMimeType_;
  std::vector<parser::MimeType> accepted_;
  std::vector<std::string> fileExtensions_;
  bool binaryFormat_;
  const platform::Charset* defaultCharset_;
  DataFormatDescriptor::ReaderFactory reader_;
  DataFormatDescriptor::SettingsFactory readerSettings_;
  DataFormatDescriptor::WriterFactory writer_;
  DataFormatDescriptor::SettingsFactory writerSettings_;
};

}  // namespace corvane::module
