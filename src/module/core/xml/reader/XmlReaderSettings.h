#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "module/option/SharedOptions.h"

namespace corvane::module {

// "indexedReader": whether an input that is not held in memory may be read through the token
// index.
class ConfigurableIndexedReader {
 public:
  virtual ~ConfigurableIndexedReader() = default;
  virtual bool indexedReader() const = 0;
};

// "nullValueOn": which element texts read as null ("blank", "empty", anything else none).
class ConfigurableNullValueOn {
 public:
  virtual ~ConfigurableNullValueOn() = default;
  virtual const std::optional<std::string>& nullValueOn() const = 0;
};

namespace xmloptions {
// The documentation resource of an XML option: "data-format/xml/<option>.asciidoc".
std::string docResource(const char* option);
// A Boolean option of kind 2 documented there.
ModuleOptionRef boolean(const char* name, bool defaultValue);
ModuleOptionRef indexedReader();
ModuleOptionRef nullValueOn();
}  // namespace xmloptions

CORVANE_OPTION_MIXIN(WithIndexedReader, ConfigurableIndexedReader, bool, indexedReader, "indexedReader",
                     xmloptions::indexedReader(), true)
CORVANE_OPTION_MIXIN(WithNullValueOn, ConfigurableNullValueOn, const std::optional<std::string>&, nullValueOn,
                     "nullValueOn", xmloptions::nullValueOn(), std::string("blank"))

// Which element texts read as null: "blank" those empty after trimming (every character up to
// U+0020 removed at both ends), "empty" only empty ones; any other value, or none, no text.
enum class XmlNullRule : std::uint8_t { Blank, Empty, None };

// The options of one XML read, declared in this order: maxAttributeSize, nullValueOn, streaming,
// indexedReader, maxEntityCount (needs "Root"), optimizeFor, collectionPath, externalEntities and
// supportDtd (both need "Root"). The readers look at them from their first read on.
class XmlReaderSettings final
    : public WithMaxEntityCount<WithIndexedReader<WithStreaming<WithNullValueOn<WithMaxAttributeSize<Settings>>>>> {
 public:
  XmlReaderSettings();

  OptionMap loadSettingsOptions() const override;
  void writeSettingsValue(const std::string& name, const SettingValue& value) override;

  const std::optional<std::string>& optimizeFor() const noexcept { return optimizeFor_; }
  const std::optional<std::string>& collectionPath() const noexcept { return collectionPath_; }
  bool externalEntities() const noexcept { return externalEntities_; }
  bool supportDtd() const noexcept { return supportDtd_; }
  // collectionPath is present and not blank.
  bool hasCollectionPath() const;
  // "memory" exactly: the parser tuned for small buffers.
  bool optimizeForMemory() const { return optimizeFor_ && *optimizeFor_ == "memory"; }
  XmlNullRule nullRule() const;
  // maxAttributeSize, with -1 standing for the parser's own limit of 524288 characters.
  std::int64_t attributeSizeLimit() const;

  // The process's default of supportDtd: the runtime setting com.ostrandel.cv.xml.supportDTD.
  static bool supportDtdDefault();

 private:
  std::optional<std::string> optimizeFor_;
  std::optional<std::string> collectionPath_;
  bool externalEntities_ = false;
  bool supportDtd_;
};

}  // namespace corvane::module
