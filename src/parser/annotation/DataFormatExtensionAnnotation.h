#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "parser/annotation/AstNodeAnnotation.h"

namespace corvane::parser {

// One reader or writer setting of a data format written in the language.
struct StringSetting {
  std::string name;
  std::optional<std::string> defaultValue;
  std::vector<std::string> possibleValues;  // empty: any text
  bool operator==(const StringSetting&) const = default;
};

struct BooleanSetting {
  std::string name;
  bool defaultValue = true;
  bool operator==(const BooleanSetting&) const = default;
};

struct IntSetting {
  std::string name;
  std::int32_t defaultValue = 0;
  bool operator==(const IntSetting&) const = default;
};

using DataFormatSetting = std::variant<StringSetting, BooleanSetting, IntSetting>;

const std::string& settingName(const DataFormatSetting& setting);
std::size_t hashValue(const DataFormatSetting& setting);
void appendValueText(std::string& out, const DataFormatSetting& setting);

// The reader and writer settings of a data format, in the order of the settings types' fields.
struct DataFormatSettings {
  std::vector<DataFormatSetting> readerSettings;
  std::vector<DataFormatSetting> writerSettings;

  bool operator==(const DataFormatSettings&) const = default;
  std::size_t hashCode() const { return mixHash(hashValue(readerSettings), hashValue(writerSettings)); }
  std::string toString() const {
    std::string out = "DataFormatSettings(";
    appendValueText(out, readerSettings);
    out += ",";
    appendValueText(out, writerSettings);
    return out + ")";
  }
};

// A variable declaration that defines a data format in the language.
class DataFormatExtensionAnnotation final : public AnnotationImpl<DataFormatExtensionAnnotation>,
                                            public WithValueAstNodeAnnotation<DataFormatSettings> {
 public:
  explicit DataFormatExtensionAnnotation(DataFormatSettings dataFormatSetting)
      : dataFormatSetting_(std::move(dataFormatSetting)) {}
  const DataFormatSettings& dataFormatSetting() const noexcept { return dataFormatSetting_; }
  DataFormatSettings value() const override { return dataFormatSetting_; }
  static constexpr auto fields() {
    return std::tuple{field("dataFormatSetting", &DataFormatExtensionAnnotation::dataFormatSetting_)};
  }

 private:
  DataFormatSettings dataFormatSetting_;
};

}  // namespace corvane::parser
