/*
 * Holds the data format switches, one class per settings view. A constructor sets up the members,
 * typed getters read them, and settings() hands out the configurable ones as declarations. A new
 * setting therefore needs a member, a getter and an entry in settings(); without the entry its
 * getter still answers, but the group does not declare it.
 */
#pragma once

#include <mutex>
#include <vector>

#include "core/OnceValue.h"
#include "core/versioning/CompatibilityFlag.h"
#include "core/versioning/Setting.h"
#include "model/service/SettingsGroup.h"

namespace corvane::model {

// The engine-wide switches of the data formats: runtime settings shared by every execution, not
// options of one input or output.

// View "com.ostrandel.cv.csv_reader".
class CSVReaderSettings final : public CVSettings {
 public:
  explicit CSVReaderSettings(const FlagContext& context);
  bool retainStringValueInMemoryOnIndexedReader() const { return retainStringValueInMemory_.get(); }
  // The pointers lead to members of this object: the caller does not own them, and they last only
  // as long as the object does.
  std::vector<const core::SettingDeclaration*> settings() const override { return {&retainStringValueInMemory_}; }

 private:
  core::CompatibilityFlag retainStringValueInMemory_;
};

// View "com.ostrandel.cv.csv_writer".
class CSVWriterSettings final : public CVSettings {
 public:
  explicit CSVWriterSettings(const FlagContext& context);
  bool alwaysEscapeQuotesInCSV() const { return alwaysEscapeQuotes_.get(); }
  std::vector<const core::SettingDeclaration*> settings() const override { return {&alwaysEscapeQuotes_}; }

 private:
  core::CompatibilityFlag alwaysEscapeQuotes_;
};

// View "com.ostrandel.cv".
class JsonWriterSettings final : public CVSettings {
 public:
  explicit JsonWriterSettings(const Ref<RuntimeSettings>& view);
  bool decodeBinariesWithWriterEncoding() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&decodeBinaries_}; }

 private:
  // A plain setting that involves no versions, so the constructor takes the settings view itself
  // instead of a FlagContext.
  core::SystemSetting<bool> decodeBinaries_;
  // Mutable, like the cached value, because the const getter passes both to cachedValue. The mutex
  // also makes the class non-copyable.
  mutable std::mutex lock_;
  mutable core::OnceValue<bool> decodeBinariesValue_;
};

// View "com.ostrandel.cv.xml_reader".
class XmlReaderSettings final : public CVSettings {
 public:
  explicit XmlReaderSettings(const FlagContext& context);
  bool honourMixedContentStructure() const { return honourMixedContentStructure_.get(); }
  bool honourXmlDeclarationEncoding() const { return honourXmlDeclarationEncoding_.get(); }
  bool allowIndexedLatin1() const { return allowIndexedLatin1_.get(); }
  // Fixed by the language level.
  bool parseDtd() const { return parseDtd_.get(); }
  // Names the three flags that have a setting behind them; parseDtd_ is left out because the
  // language level alone decides it.
  std::vector<const core::SettingDeclaration*> settings() const override {
    return {&honourMixedContentStructure_, &honourXmlDeclarationEncoding_, &allowIndexedLatin1_};
  }

 private:
  core::CompatibilityFlag honourMixedContentStructure_;
  core::CompatibilityFlag honourXmlDeclarationEncoding_;
  core::CompatibilityFlag allowIndexedLatin1_;
  core::VersionedBehavior parseDtd_;
};

// View "com.ostrandel.cv.xml_writer".
class XmlWriterSettings final : public CVSettings {
 public:
  explicit XmlWriterSettings(const FlagContext& context);
  bool declareXmlNamespace() const { return declareXmlNamespace_.get(); }
  std::vector<const core::SettingDeclaration*> settings() const override { return {&declareXmlNamespace_}; }

 private:
  core::CompatibilityFlag declareXmlNamespace_;
};

}  // namespace corvane::model
