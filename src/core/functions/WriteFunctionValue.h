#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/functions/BaseTernaryFunctionValue.h"
#include "core/io/SeekableStream.h"

namespace corvane::module {
class DataFormat;
class Writer;
}  // namespace corvane::module
namespace corvane::model {
class ArraySeq;
class ObjectSeq;
}  // namespace corvane::model
namespace corvane::platform {
class Charset;
}

namespace corvane::core {

// Where the text of a rendered value goes. A bounded output takes a little more than its limit
// and then stops the rendering (it raises LimitReached), so that a value quoted in a message is
// read only as far as the message shows it.
class CvTextOutput {
 public:
  // The signal of a bounded output that has enough.
  struct LimitReached {};

  // limit: the UTF-16 units wanted; negative for no limit.
  explicit CvTextOutput(std::int32_t limit = -1) : limit_(limit) {}

  void append(std::string_view utf8);
  void append(char c) { append(std::string_view(&c, 1)); }
  // The UTF-16 units still wanted before the limit is passed; a large number without limit.
  std::int32_t remaining() const noexcept;
  const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
  std::int64_t units_ = 0;
  std::int32_t limit_;
};

// The built-in behind write (value, contentType = "application/cv", writerProperties = {}): the
// value written with the data format of a media type or a format name, as a string (text
// formats) or a binary value (binary formats) tagged with the media type.
//
// The process-wide instance is at UnknownLocation; a binding that needs a place of its own binds
// a copy made there (locatedCopy).
class WriteFunctionValue final : public BaseTernaryFunctionValue, public LocatedCopyCapable {
 public:
  explicit WriteFunctionValue(parser::LocationRef location = parser::UnknownLocation::ref());
  static const Ref<const WriteFunctionValue>& instance();

  TypeRef First() const override;
  TypeRef Second() const override;
  TypeRef Third() const override;
  DefaultValue secondDefaultValue() const override { return secondDefault_; }
  DefaultValue thirdDefaultValue() const override { return thirdDefault_; }
  parser::LocationRef location() const override { return location_; }
  FunctionValueRef locatedCopy(parser::LocationRef location) const override;

  // The value written with the format of contentType (a media type when it holds "/", else a
  // format name) and the writer options of writerProperties; the writer is closed at the end.
  ValueRef doExecute(const ValueRef& value, const ValueRef& contentType, const ValueRef& writerProperties,
                     EvaluationContext& ctx) const override;

  // What a write produced: a text, or bytes (binary formats, and texts the charset cannot read).
  using WriteResult = std::variant<std::u16string, Ref<SeekableStream>>;
  // Writes one document with a configured writer and reads back what it wrote; the location
  // holder is what the writer reports as the document's place.
  static WriteResult doWriteValue(const ValueRef& value, module::Writer& writer, const module::DataFormat& format,
                                  const parser::LocationCapable& locationHolder, EvaluationContext& ctx);
  // A binary format's stream as bytes; else the stream decoded whole in the charset, or its
  // bytes when they are malformed for it.
  static WriteResult processResult(Ref<InputStream> stream, const platform::Charset& charset,
                                   const module::DataFormat& format, EvaluationContext& ctx);

  // The text of a runtime value in the language's own literal notation, for messages and tools.
  // Never fails with an ordinary failure: a rendering that breaks is logged and replaced by a
  // placeholder ("[...]" for arrays, "{...}" for objects, else the value's own text). A read-once
  // array or object is never read: it shows as its placeholder.
  //
  // The printer of the language's own data format renders the text (installCvWriter, when the
  // built-in formats are registered) when the execution's formats have "application/cv"; else
  // simple values are rendered here: null, booleans, numbers, quoted and escaped strings, keys,
  // and arrays and objects of them.

  // The full text; ignoreSchema is the writer option of the same name.
  static std::string toCvString(const model::Value& value, bool ignoreSchema, EvaluationContext& ctx);
  // The text (schemas included) abbreviated to maxLength code units ("..." at the end). Only as
  // much of the value is read as the shortened text shows. Fails with std::invalid_argument for
  // a maxLength below 4.
  static std::string toCvString(const model::Value& value, std::int32_t maxLength, EvaluationContext& ctx);
  // The setting error_value_length (default 80), read once.
  static std::int32_t maxValueMessageLength();

  // Whether a value text may walk the sequence: it must be readable again afterwards, so a
  // read-once sequence (or one of a kind that does not say it can be read twice) is left unread.
  static bool readableAgain(model::ArraySeq& seq);
  static bool readableAgain(model::ObjectSeq& seq);

  // Writes the value to the output, stopping when a bounded output has enough.
  using CvWriter = void (*)(const model::Value& value, bool ignoreSchema, CvTextOutput& out, EvaluationContext& ctx);
  static void installCvWriter(CvWriter writer) noexcept;

 private:
  static void render(const model::Value& value, bool ignoreSchema, CvTextOutput& out, EvaluationContext& ctx);

  parser::LocationRef location_;
  DefaultValue secondDefault_;
  DefaultValue thirdDefault_;
};

}  // namespace corvane::core
