/*
 * Turns the data formats known to an evaluation into plain script objects. Both built-ins get
 * their formats from DataFormatManager under the calling context, one taking the whole list and
 * the other searching by media type, and pass them to
 * DataFormatDescriptorConverter::toObjectValue. That method describes the format itself and hands
 * the reader and writer settings to buildDataFormatProperties, where asValue maps the typed
 * defaults and possible values to language values.
 */
#include "runtime/core/functions/runtime/DataFormatDescriptorFunctionValues.h"

#include "core/Utf.h"
#include "model/values/ArrayValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormat.h"
#include "module/DataFormatManager.h"
#include "module/option/Settings.h"
#include "platform/charset/Charset.h"
#include "runtime/core/functions/mime/MimeFunctionValues.h"

namespace corvane::runtime {

namespace {

// An option's value as a language value: an absent optional is the text "None".
ValueRef asValue(const module::SettingValue& value) {
  // The branch is chosen at compile time from the held type, with const and reference stripped so
  // that the comparisons match. A new alternative of the variant needs its own branch, or it lands
  // in the last one, which expects a single character.
  return std::visit(
      [](const auto& held) -> ValueRef {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return model::StringValue::fromUtf8(held);
        } else if constexpr (std::is_same_v<T, bool>) {
          return model::BooleanValue::of(held);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          return model::NumberValue::apply(std::int64_t{held});
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          // A present but empty text stays an empty String, so it can be told from an absent one.
          return model::StringValue::fromUtf8(held ? *held : "None");
        } else {
          // The remaining alternative is one character, which becomes a String of length 1.
          return model::StringValue::apply(std::u16string(1, held));
        }
      },
      value);
}

ValueRef texts(const std::vector<std::string>& items) {
  std::vector<ValueRef> values;
  for (const std::string& item : items) values.push_back(model::StringValue::fromUtf8(item));
  return model::ArrayValues::of(std::move(values));
}

ValueRef optionsOf(const Ref<module::Settings>& settings) {
  return DataFormatDescriptorConverter::buildDataFormatProperties(settings->settingsOptions().options());
}

}  // namespace

// Keeps the order of the options. An option without possible values still gets the member, as an
// empty array, and "optional" is the negation of required(): a required option shows optional:
// false.
ValueRef DataFormatDescriptorConverter::buildDataFormatProperties(const module::OptionMap& options) {
  std::vector<ValueRef> properties;
  for (const module::ModuleOptionRef& option : options) {
    if (option->internal()) continue;
    std::vector<ValueRef> possible;
    for (const module::SettingValue& value : option->possibleValues()) possible.push_back(asValue(value));
    properties.push_back(model::ObjectValueBuilder()
                             .addPair("name", model::StringValue::fromUtf8(option->name()))
                             .addPair("optional", model::BooleanValue::of(!option->required()))
                             .addPair("defaultValue", asValue(option->defaultValue()))
                             .addPair("description", model::StringValue::fromUtf8(option->description()))
                             .addPair("possibleValues", model::ArrayValues::of(std::move(possible)))
                             .build());
  }
  return model::ArrayValues::of(std::move(properties));
}

ValueRef DataFormatDescriptorConverter::toObjectValue(const module::DataFormat& format) {
  model::ObjectValueBuilder descriptor;
  descriptor.addPair("name", model::StringValue::fromUtf8(format.name()))
      .addPair("binary", model::BooleanValue::of(format.binaryFormat()));
  // A format without a default charset has no "defaultEncoding" member at all, rather than a null
  // one, so readers of the descriptor must expect it to be missing.
  if (const platform::Charset* charset = format.defaultCharset()) {
    descriptor.addPair("defaultEncoding", model::StringValue::fromUtf8(charset->name()));
  }
  std::vector<std::string> accepted;
  for (const parser::MimeType& mimeType : format.acceptedMimeTypes()) accepted.push_back(mimeType.toString());
  return descriptor.addPair("extensions", texts(format.fileExtensions()))
      .addPair("defaultMimeType", model::StringValue::fromUtf8(format.defaultMimeType().toString()))
      .addPair("acceptedMimeTypes", texts(accepted))
      .addPair("readerProperties", optionsOf(format.readerSettings()))
      .addPair("writerProperties", optionsOf(format.writerSettings()))
      .build();
}

ValueRef DataFormatDescriptorsFunctionValue::doExecute(EvaluationContext& ctx) const {
  std::vector<ValueRef> descriptors;
  for (const module::DataFormat* format : module::DataFormatManager::modules(ctx)) {
    descriptors.push_back(DataFormatDescriptorConverter::toObjectValue(*format));
  }
  return model::ArrayValues::of(std::move(descriptors));
}

ValueRef FindDataFormatDescriptorByMimeFunctionValue::doExecute(const ValueRef& mime, EvaluationContext& ctx) const {
  // Only type and subtype take part in the search: a type "Application" with subtype "JSON" and a
  // charset parameter is looked up as application/json.
  const parser::MimeType searched = MimeTypeConverter::fromArgument(mime, ctx);
  // Read back from its text: main type and subtype are trimmed and lower-cased.
  const module::DataFormat* format = module::DataFormatManager::byContentType(
      parser::MimeType::fromSimpleString(searched.toStringWithoutParameters()), ctx);
  // An unknown media type is an ordinary outcome and answers the null value, while an argument
  // that cannot be read as a media type fails in fromArgument before the search.
  return format ? DataFormatDescriptorConverter::toObjectValue(*format) : model::NullValue::instance();
}

}  // namespace corvane::runtime
