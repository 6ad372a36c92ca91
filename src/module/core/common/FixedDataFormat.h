#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/values/ValueFwd.h"
#include "module/DataFormat.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

// A format whose descriptor is constants: its name, media types, one file extension, bytes or
// text; no default charset and, unless it says otherwise, no reader options.
class FixedDataFormat : public DataFormat {
 public:
  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return accepted_; }
  bool binaryFormat() const override { return binary_; }
  const platform::Charset* defaultCharset() const override { return nullptr; }
  parser::MimeType defaultMimeType() const override { return defaultMimeType_; }
  std::vector<std::string> fileExtensions() const override { return {extension_}; }
  std::string name() const override { return name_; }
  Ref<Settings> readerSettings() const override { return EmptySettings::instance(); }

 protected:
  FixedDataFormat(std::string name, parser::MimeType defaultMimeType, std::vector<parser::MimeType> accepted,
                  std::string extension, bool binary)
      : name_(std::move(name)),
        defaultMimeType_(std::move(defaultMimeType)),
        accepted_(std::move(accepted)),
        extension_(std::move(extension)),
        binary_(binary) {}

 private:
  std::string name_;
  parser::MimeType defaultMimeType_;
  std::vector<parser::MimeType> accepted_;
  std::string extension_;
  bool binary_;
};

// The base of the readers without options that read their source as a whole; those that read it
// once keep the value read.
class WholeInputReader : public SourceProviderAwareReader {
 public:
  explicit WholeInputReader(Ref<SourceProvider> source) : source_(std::move(source)) {}
  Settings& settings() override { return *EmptySettings::instance(); }
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }

 protected:
  Ref<SourceProvider> source_;
  model::ValueRef value_;
};

}  // namespace corvane::module
