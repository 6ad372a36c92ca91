#pragma once

// read(content, contentType = "application/cv", readerProperties = {}) and readUrl(url, ...) of
// cv::Core: a text, a binary or the content of a URL parsed with the data format of a media type
// or a format name, the properties applied as reader options.

#include "core/functions/BaseTernaryFunctionValue.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::module {
class SourceProvider;
}
namespace corvane::platform {
class Charset;
}

namespace corvane::runtime {

// The root value the reader gives, as lazy as the format makes it; the streams of a binary
// content are closed with the execution. A text is decoded from the charset of the content's
// schema ("encoding"; UTF-8 without one). Only failures of the reading itself become
// ReadExecutionException (the content shown as its first characters, "Binary Content" for a
// binary); an unknown format, charset or option, and what the value raises later, pass as they
// are. The registry makes one instance of its own; the instance keeps nothing of a call.
class ReadFunctionValue : public core::BaseTernaryFunctionValue, public core::LocatedCopyCapable {
 public:
  explicit ReadFunctionValue(parser::LocationRef location = parser::UnknownLocation::ref());

  TypeRef First() const override { return first_; }
  TypeRef Second() const override { return model::RuntimeTypes::ref(TypeKind::String); }
  TypeRef Third() const override { return model::RuntimeTypes::ref(TypeKind::Object); }
  core::DefaultValue secondDefaultValue() const override { return secondDefault_; }
  core::DefaultValue thirdDefaultValue() const override { return thirdDefault_; }
  parser::LocationRef location() const override { return location_; }
  FunctionValueRef locatedCopy(parser::LocationRef location) const override;

  ValueRef doExecute(const ValueRef& content, const ValueRef& contentType, const ValueRef& readerProperties,
                     EvaluationContext& ctx) const override;

 protected:
  // The source a text content is read from: the text itself.
  virtual Ref<module::SourceProvider> createSourceProvider(const model::TextRef& text, const model::Value& content,
                                                           const platform::Charset& charset,
                                                           EvaluationContext& ctx) const;

 private:
  parser::LocationRef location_;
  TypeRef first_;
  core::DefaultValue secondDefault_;
  core::DefaultValue thirdDefault_;
};

// read of the content of a URL, resolved by the execution's resource resolver ("classpath://"
// for the engine's resources, "file:" for local files). Needs the "Resource" privilege whatever
// the URL, asked before anything is resolved (SecurityPrivilegeViolation at the built-in).
class ReadUrlFunctionValue final : public ReadFunctionValue {
 public:
  using ReadFunctionValue::ReadFunctionValue;
  static const Ref<const ReadUrlFunctionValue>& instance() { return sharedInstance<ReadUrlFunctionValue>(); }
  FunctionValueRef locatedCopy(parser::LocationRef location) const override;

  ValueRef doExecute(const ValueRef& url, const ValueRef& contentType, const ValueRef& readerProperties,
                     EvaluationContext& ctx) const override;

 protected:
  Ref<module::SourceProvider> createSourceProvider(const model::TextRef& text, const model::Value& content,
                                                   const platform::Charset& charset,
                                                   EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
