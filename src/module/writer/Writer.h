#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/Closeable.h"
#include "core/io/InputStream.h"
#include "model/structure/KeyValuePair.h"
#include "model/values/ValueFwd.h"
#include "module/DataFormat.h"
#include "parser/location/Location.h"

namespace corvane::module {

// What a writer produced: nothing, the byte stream it wrote to, or a stream of the output.
using WriterResult = std::variant<std::monostate, Ref<core::OutputStream>, Ref<core::InputStream>>;

class ConfigurableEncoding;

// What follows a document's value once it is written (see WriterHelper).
using WrittenAction = std::function<void(model::EvaluationContext&)>;

// A place given as a ready location.
class FixedLocationCapable final : public parser::LocationCapable {
 public:
  explicit FixedLocationCapable(parser::LocationRef location) : location_(std::move(location)) {}
  parser::LocationRef location() const override { return location_; }

 private:
  parser::LocationRef location_;
};

// A data format's writer of one output. Format writers call writeValue again for every nested
// value, so a failure is wrapped once, at the innermost level, and passes the outer ones.
class Writer : public core::Closeable, public ConfigurableReaderWriter {
 public:
  // The format that made the writer; null when none did.
  virtual const DataFormat* dataFormat() = 0;
  virtual void defineNamespace(const parser::LocationCapable& location, const std::string& prefix,
                               const std::string& uri) = 0;
  // The format's own end of the document: a flush.
  virtual void doEndDocument(const parser::LocationCapable& location) { (void)location, flush(); }
  // The format's own writing of one value.
  virtual void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) = 0;
  // doEndDocument, with failures other than writer and internal errors wrapped in a
  // WriterExecutionException.
  virtual void endDocument(const parser::LocationCapable& location);
  virtual void flush() = 0;
  // The writer's type name without its "Writer" ending ("JsonWriter" gives "Json").
  virtual std::string getName();
  virtual WriterResult result() = 0;
  virtual void startDocument(const parser::LocationCapable& location) = 0;
  // Whether a value can be written while it is still being produced.
  virtual bool supportsStreaming() = 0;
  // A writer that writes the next value later, on a task of its own, keeps the action to run once
  // that value is written and answers true; every other answers false and keeps nothing.
  virtual bool runWhenWritten(WrittenAction action) { return (void)action, false; }
  // The settings' "encoding" option; null when they have none.
  virtual const ConfigurableEncoding* encodingOption();
  // doWriteValue, with a failure that is not a runtime error or internal signal already (a
  // writer error, a located compile-time error, any other ordinary failure) wrapped in one
  // WriterExecutionException naming the writer.
  virtual void writeValue(const model::ValueRef& value, model::EvaluationContext& ctx);

 protected:
  // Called in a catch block: raises the failure in flight as writeValue reports a failure of
  // writing the value, for writers that write nested values without calling writeValue.
  [[noreturn]] void rethrowAsWriteFailure(const model::Value& value);
};

// A writer whose settings are the empty settings.
class WriterWithNoConfiguration : public Writer {
 public:
  Settings& settings() override { return *EmptySettings::instance(); }
};

// Accepts everything and writes nothing: for an execution that needs a writer but has no output.
class EmptyWriter final : public WriterWithNoConfiguration {
 public:
  static const Ref<EmptyWriter>& instance();

  void close() override {}
  const DataFormat* dataFormat() override { return nullptr; }
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doWriteValue(const model::ValueRef&, model::EvaluationContext&) override {}
  void endDocument(const parser::LocationCapable&) override {}
  void flush() override {}
  WriterResult result() override { return {}; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 private:
  EmptyWriter() = default;
};

// The mix-in through which a writer of a format without attributes shows the attributes of an
// entry's key: as entries named "@" and the attribute name, before the entry's value (an object's
// own entries, or any other value as the entry "__text").
class WriterWithAttributes : public Writer {
 public:
  void writeAttributesAndValue(const model::KeyValuePair& entry, bool writeAttributes, model::EvaluationContext& ctx) {
    writeValue(attributedValue(entry, writeAttributes, ctx), ctx);
  }
  // What writeAttributesAndValue writes: the entry's value, or with its key's attributes an
  // object of them and the value.
  static model::ValueRef attributedValue(const model::KeyValuePair& entry, bool writeAttributes, model::EvaluationContext& ctx);
};

// A namespace declaration of a document.
struct NamespaceDeclaration {
  parser::LocationRef location;
  std::string prefix;
  std::string uri;
};

// Writes whole documents with a writer.
class WriterHelper {
 public:
  using ValueProducer = std::function<model::ValueRef()>;
  // What follows the value's writing, before the document ends (the run reads on the inputs it
  // left unread); also what a failure to produce or write the value meets first (failAfter).
  using WrittenAction = module::WrittenAction;

  // startDocument, the namespaces in order, the value (produced only now), writeValue, the
  // written action (on the deferred writer's task when it writes later) and endDocument; the
  // writer is neither flushed beyond that nor closed. A failure of the value goes through
  // failAfter.
  static void writeValue(Writer& writer, const ValueProducer& value, const parser::LocationCapable& location,
                         const std::vector<NamespaceDeclaration>& namespaces, model::EvaluationContext& ctx,
                         const WrittenAction& written = nullptr);
  // The same, then the result (an auto-persisted output stream turned into a stream over what
  // was written) and its charset: the writer's encoding option, else its format's default
  // charset, else the execution's fallback.
  static std::pair<WriterResult, const platform::Charset*> writeAndGetResult(
      Writer& writer, const ValueProducer& value, const parser::LocationCapable& location,
      const std::vector<NamespaceDeclaration>& namespaces, model::EvaluationContext& ctx,
      const WrittenAction& written = nullptr);
  // Raises the failure in flight (in a catch block) of producing or writing the value; unless it
  // is a read's failure already, an internal signal (a time-out) or memory that ran out, the
  // written action runs first, and a read failure or a time-out it meets is raised instead: an
  // input the engine streams by its own choice, malformed past what the script read, fails the
  // run as its whole read would, whatever the script met meanwhile, and a run whose limit ends
  // that read fails by its limit.
  [[noreturn]] static void failAfter(const WrittenAction& written, model::EvaluationContext& ctx);
};

}  // namespace corvane::module
