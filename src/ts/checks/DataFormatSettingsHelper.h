#pragma once

// The reader and writer settings of a data format written in the language, read from the type
// inferred for the variable marked `DataFormatExtension`: the third parameter of its `reader`, the
// second of its `writer`, each an object type (through references, resolved intersections and
// union members) whose properties are the settings. A property's value type gives the kind
// (String, Boolean, Number; anything else a plain text setting) and its "defaultValue" and
// "possibleValues" constraints the rest. Nothing is reported: a declaration of another shape
// yields fewer settings.

#include <functional>
#include <string>
#include <vector>

#include "parser/annotation/DataFormatExtensionAnnotation.h"
#include "parser/phase/AnnotationProcessor.h"
#include "ts/CorvType.h"

namespace corvane::ts {

class TypeHelper;
class TypeNode;

class DataFormatSettingsHelper {
 public:
  using Conversion = std::function<parser::DataFormatSetting(const std::string& name, const CorvType& valueType)>;

  explicit DataFormatSettingsHelper(const TypeHelper& helper) : helper_(helper) {}

  std::vector<parser::DataFormatSetting> collectReaderSettings(const TypeNode* node, const Conversion& convert) const;
  std::vector<parser::DataFormatSetting> collectWriterSettings(const TypeNode* node, const Conversion& convert) const;
  std::vector<parser::DataFormatSetting> toSettings(const CorvType& settingsType, const Conversion& convert) const;
  static parser::DataFormatSetting toDataFormatSetting(const std::string& name, const CorvType& valueType);

 private:
  std::vector<parser::DataFormatSetting> collect(const TypeNode* node, const char* property, std::size_t arity,
                                                 const Conversion& convert) const;
  void addSettings(const CorvType& settingsType, const Conversion& convert,
                   std::vector<parser::DataFormatSetting>& settings, std::size_t depth) const;

  const TypeHelper& helper_;
};

// The type-phase processor of cv::extension::DataFormat::DataFormatExtension: attaches the
// settings to the annotated `var` directive.
class DataFormatExtensionAnnotationProcessor final : public parser::AbstractTypeAnnotationProcessor {
 public:
  void process(parser::AstNode& node, parser::AnnotationNode& annotation,
               const parser::TypePhaseAnnotationContext& context) const override;
};

}  // namespace corvane::ts
