#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "module/DataFormat.h"

namespace corvane::core {
class ServiceSource;
}
namespace corvane::model {
class EvaluationContext;
class Value;
}  // namespace corvane::model

namespace corvane::module {

// A list of data formats with the lookups by media type (the formats found cached per media-type
// text), name and file extension. The list is loaded by the first lookup that needs it, with that
// lookup's context, and loaded again by the first lookup after the service announced a change of
// its formats (formatsChanged), so that formats added later are found; a failed load is tried
// again by the next lookup. A media type no format accepts is not cached. Once a list is loaded,
// lookups from several threads read it with one atomic load; an earlier list stays readable
// until the service goes (changes are rare: a format added with a module).
class DataFormatExtensionsLoaderService : public RefCounted {
 public:
  using Formats = std::vector<const DataFormat*>;

  DataFormatExtensionsLoaderService();
  ~DataFormatExtensionsLoaderService() override;

  // The first format accepting the parsed media type; the text is the cache key as given. A text
  // that is no media type fails with InvalidMimeTypeExpression and is not cached.
  virtual const DataFormat* byContentType(const std::string& mimeType, model::EvaluationContext& ctx);
  // The first format with one of its extensions equal to the text ignoring case (".json").
  virtual const DataFormat* byExtension(const std::string& extension, model::EvaluationContext& ctx);
  // The first format whose name equals the text ignoring case.
  virtual const DataFormat* byName(const std::string& name, model::EvaluationContext& ctx);
  // Every format, in precedence order, as loaded for the current formats version; valid while the
  // service lives.
  virtual const Formats& getModules(model::EvaluationContext& ctx);
  virtual Formats loadModules(model::EvaluationContext& ctx) = 0;
  // Grows with every change of the formats the service offers; a composite adds its members'.
  virtual std::uint64_t formatsVersion() const noexcept;

  // The media types cached for the current list.
  std::size_t cachedMimeTypes() const;

 protected:
  // Announces that loadModules would now answer other formats: the next lookup loads them.
  void formatsChanged() noexcept;

 private:
  struct Loaded;
  const Loaded& loaded(model::EvaluationContext& ctx);

  std::mutex lock_;
  std::atomic<const Loaded*> current_{nullptr};
  // Every list loaded, the current one last (guarded by lock_).
  std::vector<std::unique_ptr<const Loaded>> lists_;
  std::atomic<std::uint64_t> version_{0};
};

// The built-in formats of the service lists, one instance of each, shared by the whole process.
class DefaultDataFormatExtensionsLoaderService final : public DataFormatExtensionsLoaderService {
 public:
  static const Ref<DefaultDataFormatExtensionsLoaderService>& instance();
  Formats loadModules(model::EvaluationContext& ctx) override;

 private:
  DefaultDataFormatExtensionsLoaderService() = default;
  std::mutex lock_;
  core::OnceValue<std::vector<std::unique_ptr<DataFormat>>> builtIns_;
};

// Several loaders, the formats of each taking precedence over those of the next.
class CompositeDataFormatExtensionsLoaderService final : public DataFormatExtensionsLoaderService {
 public:
  explicit CompositeDataFormatExtensionsLoaderService(std::vector<Ref<DataFormatExtensionsLoaderService>> members)
      : members_(std::move(members)) {}

  // The first member's answer, each from its own cache and list.
  const DataFormat* byContentType(const std::string& mimeType, model::EvaluationContext& ctx) override;
  const DataFormat* byName(const std::string& name, model::EvaluationContext& ctx) override;
  // The members' formats, in member order.
  Formats loadModules(model::EvaluationContext& ctx) override;
  // The composite's own version plus its members'.
  std::uint64_t formatsVersion() const noexcept override;

 private:
  const std::vector<Ref<DataFormatExtensionsLoaderService>> members_;
};

// The lookups of the rest of the engine, in the data-format service of the execution: the one the
// embedding registered, else the built-in loader.
class DataFormatManager {
 public:
  static DataFormatExtensionsLoaderService& service(model::EvaluationContext& ctx);

  static const DataFormat* byContentType(const std::string& mimeType, model::EvaluationContext& ctx);
  // The media type without its parameters.
  static const DataFormat* byContentType(const parser::MimeType& mimeType, model::EvaluationContext& ctx);
  static const DataFormat* byName(const std::string& name, model::EvaluationContext& ctx);
  static const DataFormat* byExtension(const std::string& extension, model::EvaluationContext& ctx);
  static const DataFormatExtensionsLoaderService::Formats& modules(model::EvaluationContext& ctx);

  // The format of the value's text as a media type; UnknownContentTypeException at the value's
  // location when none accepts it or the text is no media type.
  static const DataFormat& byContentTypeValue(const model::Value& value, model::EvaluationContext& ctx);
  // The format of the value's text as a name; UnknownDataFormatException when none has it.
  static const DataFormat& byNameValue(const model::Value& value, model::EvaluationContext& ctx);
  // A text with "/" as a media type, any other as a name.
  static const DataFormat& byContentTypeOrNameValue(const model::Value& value, model::EvaluationContext& ctx);
};

// Fills the service list of DataFormat with the built-in formats, the rows of DataFormats.def in
// their order.
void registerDataFormats(core::ServiceSource& source);

}  // namespace corvane::module
