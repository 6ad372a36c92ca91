#pragma once

#include <cstdint>
#include <string>

namespace corvane::model {
class EvaluationContext;
class Value;
}  // namespace corvane::model

namespace corvane::core {

// The text of a runtime value in the language's own literal notation, for messages. Never fails
// with an ordinary failure: a rendering that breaks is logged and replaced by a placeholder
// ("[...]" for arrays, "{...}" for objects, else the value's own text).
//
// The writer of the language's own data format renders the text once it is installed
// (installCvWriter, at engine start); until then simple values are rendered here: null, booleans,
// numbers, quoted and escaped strings, keys, and arrays and objects of them.
class WriteFunctionValue {
 public:
  // The full text; ignoreSchema is the writer option of the same name.
  static std::string toCvString(const model::Value& value, bool ignoreSchema, model::EvaluationContext& ctx);
  // The full text (schemas included) abbreviated to maxLength code units ("..." at the end).
  // Fails with std::invalid_argument for a maxLength below 4.
  static std::string toCvString(const model::Value& value, std::int32_t maxLength, model::EvaluationContext& ctx);
  // The setting error_value_length (default 80).
  static std::int32_t maxValueMessageLength();

  using CvWriter = std::string (*)(const model::Value& value, bool ignoreSchema, model::EvaluationContext& ctx);
  static void installCvWriter(CvWriter writer) noexcept;
};

}  // namespace corvane::core
