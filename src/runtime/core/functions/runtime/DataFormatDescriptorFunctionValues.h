#pragma once

// dataFormatsDescriptor() and findDataFormatDescriptorByMime(mime) of cv::Runtime: what the
// evaluation's data formats read and write, with their options.

#include "core/functions/EmptyFunctionValue.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::module {
class DataFormat;
class OptionMap;
}

namespace corvane::runtime {

// {name, binary, [defaultEncoding], extensions, defaultMimeType, acceptedMimeTypes,
// readerProperties, writerProperties}; each property {name, optional, defaultValue, description,
// possibleValues}, internal options left out.
struct DataFormatDescriptorConverter {
  static ValueRef toObjectValue(const module::DataFormat& format);
  static ValueRef buildDataFormatProperties(const module::OptionMap& options);
};

// One descriptor per format of the evaluation's data-format service, in its order, built anew on
// every call.
class DataFormatDescriptorsFunctionValue final : public UnlocatedBuiltIn<core::EmptyFunctionValue> {
 public:
  static const Ref<const DataFormatDescriptorsFunctionValue>& instance() {
    return sharedInstance<DataFormatDescriptorsFunctionValue>();
  }
  ValueRef doExecute(EvaluationContext& ctx) const override;
};

// The descriptor of the first format that accepts the media type (its parameters ignored; main type
// and subtype trimmed and lower-cased), or null.
class FindDataFormatDescriptorByMimeFunctionValue final
    : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Object>> {
 public:
  static const Ref<const FindDataFormatDescriptorByMimeFunctionValue>& instance() {
    return sharedInstance<FindDataFormatDescriptorByMimeFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& mime, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
