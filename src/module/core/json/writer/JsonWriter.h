#pragma once

// The JSON writer: values as JSON text on a byte stream. Objects and arrays are written while
// they are iterated (a streamed input is never held), with an explicit stack of open containers
// instead of recursion, so nesting costs no native stack; nesting deeper than 4094 levels fails.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/exception/ReaderException.h"
#include "core/io/SeekableStream.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/MemberSink.h"
#include "model/values/Value.h"
#include "model/structure/ObjectSeq.h"
#include "module/core/json/writer/JsonWriterSettings.h"
#include "module/writer/BufferedOutput.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

class StreamedCSVObjectSeq;

// A failure of the JSON writer itself (a value nested too deeply, a binary's unknown charset);
// writeValue reports it as a WriterExecutionException.
class JsonWriterException final : public core::LocatedExecutionException, public core::WriterException {
 public:
  JsonWriterException(std::string message, parser::LocationRef location)
      : core::LocatedExecutionException(core::orUnknown(std::move(location))), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

// Strings are escaped by a table of the 65536 code units (control characters, U+007F to U+009F,
// U+00AD, U+0600 to U+0604, U+070F, U+17B4, U+17B5, U+200C to U+200F, U+2060 to U+206F, U+FEFF
// and U+FFF0 to U+FFFF as \u%04x; \b \t \n \f \r \" \\ short; everything else, "/" and U+2028
// included, as it is). Keys are followed by ": "; with "indent" (on by default) every item
// stands on its own line, two spaces per level. Every value is written in its own form, whatever
// text it was read from (the indexed read's plain texts and integers are copied from a UTF-8
// input only where that text is that form), so the output does not depend on how its input was read.
class JsonWriter final : public WriterWithAttributes {
 public:
  JsonWriter(Ref<core::OutputStream> out, Ref<JsonWriterSettings> settings);
  static Ref<JsonWriter> apply(const Ref<TargetProvider>& target, Ref<JsonWriterSettings> settings, model::EvaluationContext& ctx) {
    return makeRef<JsonWriter>(target->asOutputStream(ctx), std::move(settings));
  }
  ~JsonWriter() override;

  void close() override;
  Settings& settings() override { return *settings_; }
  const DataFormat* dataFormat() override;
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  void flush() override;
  WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 private:
  struct Frame;
  class Output;
  // What a value's representation needs before it is written: a table over the value kinds.
  // FieldText: a field value read from CSV, written from its units.
  enum class Kind : std::uint8_t { Plain, String, Number, Boolean, Object, Array, Key, Attributed, FieldText, IndexedText, IndexedNumber };
  Kind kindOf(const model::Value& value) noexcept;
  // The kind of a value of a class outside the list of value kinds (by its class tests, made once
  // for a run of values of one such class).
  Kind unlistedKind(const model::Value& value) noexcept;

  // Writes the value, or opens its container (pushing a frame).
  void writeOne(const model::Value& value, model::EvaluationContext& ctx);
  // Writes the items of the innermost open container up to the next that is not a plain string,
  // number or Boolean, and answers it; null at the container's end (which is written) and when a
  // plain object or array was opened.
  const model::Value* step(Frame& frame, model::EvaluationContext& ctx);
  // Writes a plain string, number or Boolean in the step of its container, or opens a plain
  // object or array; No for any other item.
  enum class Plain : std::uint8_t { No, Written, Opened };
  Plain writePlain(const model::Value& item, const Frame& frame, model::EvaluationContext& ctx);
  // Writes the members of an in-place object from its next one on while they are plain (a kept
  // key; a number, a Boolean or a short text that needs no escape) straight at the output's
  // cursor; stops before the first that is not, which the step writes.
  void plainMembers(Frame& frame, model::EvaluationContext& ctx);
  bool plainScalarAt(const model::Value& value, Kind kind, std::uint8_t*& q);
  static constexpr std::size_t kPlainArrayMost = 6;
  bool plainArrayAt(const model::Value& value, std::uint8_t*& q);
  enum class MemberAt : std::uint8_t { No, Written, KeyOnly };
  MemberAt plainMemberAt(const model::KeyValuePair& pair, std::size_t position, bool first, std::size_t line,
                         std::uint8_t*& q);
  // plainMemberAt for a member whose value is a number value of `number` (no schema), not made.
  MemberAt plainNumberMemberAt(const model::KeyValuePair& pair, const model::Number& number, std::size_t position,
                               bool first, std::size_t line, std::uint8_t*& q);
  // Writes an in-memory object at the output's cursor: whole (Written) while its members are
  // plain, else up to the first that is not, from which it goes on in its frame (Opened); No,
  // nothing written, for any other value.
  Plain plainObjectAt(const model::Value& value);
  // The members of an array element that its maker hands over (ElementSink) written as
  // plainObjectAt writes an object of them whole, after the element's separator; false, nothing
  // written, where plainObjectAt would not write them whole. A pair without a value is a number
  // value of its unmade number.
  bool plainPairsAt(std::span<const model::KeyValuePair> pairs, bool first, const model::UnmadeValue* unmade);
  class ElementSink;
  // Room for a member at the cursor: a separator, a line (64 bytes copied), a key (32) and a value
  // (34), or with no line a small array (its brackets and up to six elements with their commas,
  // 35 bytes each).
  static constexpr std::size_t kMemberRoom = 1 + 32 + 2 + 35 * kPlainArrayMost + 8;
  // The next element to write; with a sink, an element its cursor hands to the sink and the sink
  // writes is skipped.
  const model::Value* nextElement(Frame& frame, model::EvaluationContext& ctx, model::MemberSink* sink = nullptr);
  const model::KeyValuePair* nextMember(Frame& frame, model::EvaluationContext& ctx);
  const model::Value* memberValue(Frame& frame, const model::KeyValuePair& pair, model::EvaluationContext& ctx);
  const model::QualifiedName& keyName(const model::Value& key, model::EvaluationContext& ctx);
  // A member's key, its name followed by ": ".
  void writeKey(const model::Value& key, model::EvaluationContext& ctx);
  // Open a container; `owner`, when given, is moved into its frame and keeps the value when
  // nothing else does.
  void openObject(const model::ObjectSeqRef& members, const model::Value& value, model::ValueRef* owner, model::EvaluationContext& ctx);
  void openArray(const model::ArraySeqRef& elements, const model::Value& value, model::ValueRef* owner, model::EvaluationContext& ctx);
  Frame& pushFrame(bool object, const model::Value& value, model::ValueRef* owner);
  void addFrame();
  // Writes the opening bracket of the frame just pushed and makes it the innermost.
  void opened(bool object);
  // duplicateKeyAsArray: reads the object's members into groups by name.
  void groupMembers(Frame& frame, model::EvaluationContext& ctx);
  Output& output(model::EvaluationContext& ctx);
  // A streamed CSV record's members written whole at the cursor, each field after the bytes kept
  // for its position (separator, line and key); false, nothing written, where the record's keys
  // are not the kept ones and cannot be, or its texts are too long.
  bool streamedRecordAt(StreamedCSVObjectSeq& record, model::EvaluationContext& ctx);
  // An element of the array being written, an object of plain strings given as a line of bytes
  // (MemberSink::takeTextLine), written whole at the cursor as openObject, the steps and the close
  // would write it; false, nothing written, where its keys cannot be kept, a field needs an escape
  // or the line is too long.
  bool textLineAt(std::span<const model::ValueRef> keys, const std::uint8_t* line, std::span<const std::uint32_t> ends, bool first);
  // Lines one after another (MemberSink::takeTextLines), their keys' leads looked up once; the
  // count written.
  std::size_t textLinesAt(std::span<const model::ValueRef> keys, const std::uint8_t* bytes, const std::uint32_t* starts,
                          const std::uint32_t* ends, std::size_t count, bool first);
  struct RecordLeads;
  // textLineAt's line once its keys' leads are found.
  bool leadLineAt(const RecordLeads& leads, const std::uint8_t* line, std::span<const std::uint32_t> ends, bool first);
  // The leads of the first n keys for members at the depth, kept or made again; null where one
  // cannot be kept (past the keys, not a key value, too long).
  const RecordLeads* recordLeads(std::span<const model::ValueRef> keys, std::size_t n, std::int32_t depth);
  // recordLeads past the kept ones: made for these keys.
  const RecordLeads* madeRecordLeads(std::span<const model::ValueRef> keys, std::size_t n, std::int32_t depth);
  std::unique_ptr<RecordLeads> recordLeads_;
  void writeText(const model::CharSequence& text);
  // Units held in memory, between quotes.
  void writeUnits(std::u16string_view units);
  void writeNumber(const model::Number& number, model::EvaluationContext& ctx);
  // A number that is not a 64-bit integer.
  void writeDecimal(const model::Number& number, model::EvaluationContext& ctx);
  void writeBinary(core::SeekableStream& stream, const model::Value& value, model::EvaluationContext& ctx);

  Ref<core::OutputStream> out_;
  Ref<JsonWriterSettings> settings_;
  std::unique_ptr<Output> output_;
  std::vector<std::unique_ptr<Frame>> frames_;  // the open containers are the first active_, the rest kept for reuse
  std::size_t active_ = 0;
  // The value being written, whose place a failure is given.
  const model::Value* writing_ = nullptr;
  std::int32_t depth_ = 0;
  std::optional<model::QualifiedName> scratchName_;
  std::optional<bool> stripTrailingZeroes_;
  // The class unlistedKind answered last, and its answer.
  const std::type_info* unlistedType_ = nullptr;
  Kind unlistedTypeKind_ = Kind::Plain;
  // The options the walk asks per item, read when a write starts.
  struct Options {
    bool skipNullOnArrays = false;
    bool skipNullOnObjects = false;
    bool writeAttributes = false;
    bool duplicateKeyAsArray = false;
  } options_;
  // Whether plain members may be written straight at the output's cursor (UTF-8 output, no
  // member left out or changed by an option).
  bool plainMembers_ = false;
  // Whether small arrays of plain items may be written whole among plain members (compact
  // output, no null left out).
  bool plainArrays_ = false;
};

}  // namespace corvane::module
