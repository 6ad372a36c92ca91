#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/Casting.h"
#include "core/exception/ExecutionException.h"
#include "core/exception/OutOfMemoryExceptions.h"
#include "model/values/ValueFwd.h"
#include "module/DataFormat.h"

namespace corvane::module {

class SourceProvider;

using core::OutOfMemoryText;

// The reader classes a test names (core::isa, cast and dynCast over a Reader), each stamped by its
// class in the TaggedRefCounted byte; every other reader is Other.
enum class ReaderKind : std::uint8_t {
  Other,
  MultiPart,
};

// A data format's reader of one input. It lives for the execution that made it.
class Reader : public core::TaggedRefCounted, public ConfigurableReaderWriter {
 public:
  virtual const DataFormat& dataFormat() const = 0;
  // The format's own reading: the root value of the input.
  virtual model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) = 0;
  // The reader's type name without its "Reader" ending ("JsonReader" gives "Json").
  virtual std::string getName() const;
  // doRead, with any failure of the format's parser turned into one ReaderParsingException that
  // names the input and the format (memory that ran out: ReaderOutOfMemoryException); runtime
  // errors and internal signals pass unchanged. Places in
  // the input are rendered here, while the input is still open.
  virtual model::ValueRef read(const std::string& name, model::EvaluationContext& ctx);
  // Once the script's output is written: a read that the engine streams by its own choice
  // (ConfigurableStreaming::streamedByChoice) reads on, to the input's end, what the script left
  // unread, so that a malformed input fails the run as a read without streaming fails it; its
  // failures are read's. Nothing for any other read, or one not read.
  void readRest(const std::string& name, model::EvaluationContext& ctx);
  // What memory running out says as this reader reads the input `name` (and as its values are
  // made later): the text it was told to say, else "Memory ran out while reading `name` as Reader.".
  OutOfMemoryText outOfMemoryText(const std::string& name) const;
  // The text memory running out says instead of the input's name (the `read` built-in: its call
  // and the format, located in the script); before the read.
  void sayWhenMemoryRunsOut(OutOfMemoryText text) { outOfMemory_ = std::move(text); }
  // A reader that hands the read to another: that one says what this one was told to.
  void passOutOfMemoryTextTo(Reader& delegate) const { delegate.outOfMemory_ = outOfMemory_; }

 protected:
  virtual void doReadRest(const std::string&, model::EvaluationContext&) {}

 private:
  OutOfMemoryText outOfMemory_;
};

// Raises the failure in flight (in a catch block) as Reader::read reports a failure of its
// format's parser: one ReaderParsingException naming the reader and the input, memory that ran
// out a ReaderOutOfMemoryException saying `memory` (null: naming the reader and the input);
// runtime errors and internal signals pass unchanged.
[[noreturn]] void rethrowAsReadFailure(const std::string& readerName, const std::string& inputName,
                                       const OutOfMemoryText& memory);
// The failures of a read's values made after the read reach the evaluation as they are, but memory
// that ran out says what Reader::outOfMemoryText says (core::rethrowNamingMemory).
using core::rethrowNamingMemory;

// A reader of an input source.
class SourceProviderAwareReader : public Reader {
 public:
  virtual const Ref<SourceProvider>& sourceProvider() const = 0;
  // Writes the raw bytes of the source into a new file; an existing file is not replaced (the
  // copy fails with IOException instead). A source that can be read again is copied whole through
  // a second reader of its stream, which is left as it was; a one-shot stream is read on and closed.
  virtual void copyContent(const std::filesystem::path& file, model::EvaluationContext& ctx);
};

// The failure of reading an input: the reader, the input, the message of what failed and where.
class ReaderParsingException final : public core::ExecutionException {
 public:
  // A reader location is resolved at once, while the reader is open.
  ReaderParsingException(std::string readerName, std::string inputName, std::optional<std::string> innerMessage,
                         parser::LocationRef location);

  parser::LocationRef location() const override { return location_; }
  // The inner message without trailing full stops and line feeds, ", while reading `input` as
  // Reader", and the place: "." alone at the unknown location, ".\n " and the excerpt for the
  // indexed readers' locations, else " at ", the excerpt and ".". ("Error while" stands for an
  // absent or empty inner message.)
  std::string message() const override;

  const std::string& readerName() const noexcept { return readerName_; }
  const std::string& inputName() const noexcept { return inputName_; }
  const std::optional<std::string>& innerMessage() const noexcept { return innerMessage_; }

 private:
  std::string readerName_;
  std::string inputName_;
  std::optional<std::string> innerMessage_;
  parser::LocationRef location_;
};

// Memory ran out while an input was read: "Memory ran out while reading `input` as Reader.", or what
// its reader was told to say (Reader::sayWhenMemoryRunsOut). It is a std::bad_alloc, so it passes
// every handler that lets running out of memory through.
class ReaderOutOfMemoryException final : public core::NamedOutOfMemory {
 public:
  explicit ReaderOutOfMemoryException(OutOfMemoryText text) noexcept : NamedOutOfMemory(std::move(text)) {}
  // "Memory ran out while reading `input` as Reader."
  static OutOfMemoryText textFor(const std::string& readerName, const std::string& inputName);
};

// The type name of a reader or writer without the given ending.
std::string nameWithout(const std::type_info& type, std::string_view ending);
// What a translated failure says: its message and, at a known source place, the excerpt; the
// script call stack stays with the failure.
std::string failureText(const parser::LocatableException& failure);

}  // namespace corvane::module
