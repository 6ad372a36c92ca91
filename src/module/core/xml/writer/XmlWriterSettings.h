#pragma once

#include <optional>
#include <set>
#include <string>

#include "module/option/SharedOptions.h"

namespace corvane::module {

// "inlineCloseOn": when an element without content is written as one empty-element tag ("empty",
// the default); any other value writes a start tag directly followed by its end tag.
class ConfigurableInlineCloseTagWriter {
 public:
  virtual ~ConfigurableInlineCloseTagWriter() = default;
  virtual const std::optional<std::string>& inlineCloseOn() const = 0;
};

namespace xmloptions {
ModuleOptionRef inlineCloseOn();
}

CORVANE_OPTION_MIXIN(WithInlineCloseOn, ConfigurableInlineCloseTagWriter, const std::optional<std::string>&,
                     inlineCloseOn, "inlineCloseOn", xmloptions::inlineCloseOn(), std::string("empty"))

// The options of one XML write, declared in this order: encoding, bufferSize, deferred, indent,
// skipNullOn ("elements", "attributes" or "everywhere"), inlineCloseOn, escapeGT, escapeCR,
// writeDeclaration, doubleQuoteInDeclaration, writeNilOnNull, onInvalidChar ("base64", "ignore",
// "none"), writeDeclaredNamespaces, defaultNamespace.
class XmlWriterSettings final
    : public WithInlineCloseOn<WithSkipNull<WithIndent<WithDeferred<WithBufferSize<WithEncoding<Settings>>>>>> {
 public:
  explicit XmlWriterSettings(const DataFormat& format) : format_(format) {}

  const DataFormat& dataFormat() const override { return format_; }
  std::set<SettingValue> possibleToSkipNullsOn() const override {
    return {std::string("elements"), std::string("attributes"), std::string("everywhere")};
  }
  std::string skipOnNullDescriptionUrl() const override { return "data-format/xml/skipNullOn.asciidoc"; }
  OptionMap loadSettingsOptions() const override;
  void writeSettingsValue(const std::string& name, const SettingValue& value) override;

  bool escapeGT() const noexcept { return escapeGT_; }
  bool escapeCR() const noexcept { return escapeCR_; }
  bool writeDeclaration() const noexcept { return writeDeclaration_; }
  bool doubleQuoteInDeclaration() const noexcept { return doubleQuoteInDeclaration_; }
  bool writeNilOnNull() const noexcept { return writeNilOnNull_; }
  const std::optional<std::string>& onInvalidChar() const noexcept { return onInvalidChar_; }
  const std::optional<std::string>& writeDeclaredNamespaces() const noexcept { return writeDeclaredNamespaces_; }
  const std::optional<std::string>& defaultNamespace() const noexcept { return defaultNamespace_; }
  bool inlineCloseOnEmpty() const { return inlineCloseOn() && *inlineCloseOn() == "empty"; }

 private:
  const DataFormat& format_;
  bool escapeGT_ = false;
  bool escapeCR_ = false;
  bool writeDeclaration_ = true;
  bool doubleQuoteInDeclaration_ = false;
  bool writeNilOnNull_ = false;
  std::optional<std::string> onInvalidChar_;
  std::optional<std::string> writeDeclaredNamespaces_;
  std::optional<std::string> defaultNamespace_;
};

}  // namespace corvane::module
