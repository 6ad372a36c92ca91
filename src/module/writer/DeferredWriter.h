#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "module/option/SharedOptions.h"
#include "module/writer/BytePipe.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

// The writer every data format hands out: it makes the format's real writer on first use. With
// the "deferred" option off it is a transparent lazy wrapper. With it on, writing a value starts
// a background task that runs the real writer into a pipe of "bufferSize" bytes, and the result
// is the pipe's reading end, ready at once: the output is produced while the caller reads it. A
// failure of the task ends that stream with the failure (it is also logged), never with a shorter
// output that looks complete.
class DeferredWriter final : public Writer {
 public:
  using WriterFactory = std::function<Ref<Writer>(const Ref<TargetProvider>& target, const Ref<Settings>& settings)>;

  // The settings' options a writer of this kind reads (null: the settings have none).
  struct Options {
    const ConfigurableDeferred* deferred;
    const ConfigurableEncoding* encoding;
  };

  static Ref<DeferredWriter> apply(WriterFactory factory, Ref<TargetProvider> target, Ref<Settings> settings) {
    return makeRef<DeferredWriter>(std::move(factory), std::move(target), std::move(settings));
  }
  // With the options found by a caller that knows the settings' class: no cross cast.
  static Ref<DeferredWriter> apply(WriterFactory factory, Ref<TargetProvider> target, Ref<Settings> settings,
                                   Options options) {
    return makeRef<DeferredWriter>(std::move(factory), std::move(target), std::move(settings), options);
  }
  // The options cast across from the settings.
  DeferredWriter(WriterFactory factory, Ref<TargetProvider> target, Ref<Settings> settings);
  DeferredWriter(WriterFactory factory, Ref<TargetProvider> target, Ref<Settings> settings, Options options);

  // Deferred: nothing (the real writer is closed with the execution's resources).
  void close() override;
  Settings& settings() override { return *settings_; }
  const DataFormat* dataFormat() override { return delegate().dataFormat(); }
  // Deferred: kept for the task, which declares them after its startDocument.
  void defineNamespace(const parser::LocationCapable& location, const std::string& prefix,
                       const std::string& uri) override;
  void doEndDocument(const parser::LocationCapable& location) override;
  // Deferred: checks the "Deferred" privilege (refused: SecurityPrivilegeViolation, nothing
  // started), then starts the writing task and returns.
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  // Not to be called while a deferred task runs.
  void flush() override { delegate().flush(); }
  std::string getName() override { return delegate().getName(); }
  // Deferred: the pipe's reading end.
  WriterResult result() override;
  void startDocument(const parser::LocationCapable& location) override;
  bool supportsStreaming() override { return delegate().supportsStreaming(); }

  // Whether the "deferred" option is on now.
  bool deferred() const;
  // In deferred mode: the task that writes the next value runs the action once it is written,
  // before the document ends; true then. False (nothing kept) otherwise.
  bool runWhenWritten(WrittenAction action) override;
  // Found when the writer was made, without a cross cast.
  const ConfigurableEncoding* encodingOption() override { return options_.encoding; }

 private:
  // The real writer, made on first need (with the pipe, in deferred mode).
  Writer& delegate();
  void init();

  WriterFactory writerFactory_;
  Ref<TargetProvider> targetProvider_;
  Ref<Settings> settings_;
  Options options_;
  Ref<PipeInputStream> inputStream_;
  Ref<PipeOutputStream> pipeSink_;
  Ref<Writer> delegateValue_;
  std::vector<NamespaceDeclaration> pendingNamespaces_;
  WrittenAction whenWritten_;
};

// The deferred writer of a format whose real writer is made by W::apply(target provider, settings
// of class S, context), over the format's new writer settings.
// The options S declares are found without a cross cast; any other is looked for on the settings'
// own class.
template <class W, class S>
Ref<Writer> deferredWriterOf(const DataFormat& format, const TargetProvider::Target& target,
                             model::EvaluationContext& ctx) {
  Ref<model::EvaluationContext> context(&ctx);
  Ref<Settings> settings = format.createWriterSettings();
  const S& typed = static_cast<const S&>(*settings);
  DeferredWriter::Options options;
  if constexpr (std::is_base_of_v<ConfigurableDeferred, S>) {
    options.deferred = &typed;
  } else {
    options.deferred = dynamic_cast<const ConfigurableDeferred*>(&typed);
  }
  if constexpr (std::is_base_of_v<ConfigurableEncoding, S>) {
    options.encoding = &typed;
  } else {
    options.encoding = dynamic_cast<const ConfigurableEncoding*>(&typed);
  }
  return DeferredWriter::apply(
      [context](const Ref<TargetProvider>& provider, const Ref<Settings>& settings) -> Ref<Writer> {
        return W::apply(provider, staticRefCast<S>(settings), *context);
      },
      TargetProvider::apply(target), std::move(settings), options);
}

}  // namespace corvane::module
