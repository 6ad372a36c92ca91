#include "module/DataFormatManager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/Immortal.h"
#include "core/env/ServiceProvider.h"
#include "core/exception/DataFormatExceptions.h"
#include "model/EvaluationContext.h"
#include "model/values/Value.h"
#include "module/core/json/JsonDataFormat.h"

namespace corvane::module {

namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string textOf(const model::Value& value, model::EvaluationContext& ctx) { return value.evaluate(ctx).toString(); }

std::vector<core::DataFormatDescription> listFormats(model::EvaluationContext& ctx) {
  std::vector<core::DataFormatDescription> descriptions;
  for (const DataFormat* format : DataFormatManager::modules(ctx)) {
    descriptions.push_back({format->name(), format->defaultMimeType().toStringWithoutParameters()});
  }
  return descriptions;
}

}  // namespace

// ---- DataFormatExtensionsLoaderService ----

DataFormatExtensionsLoaderService::DataFormatExtensionsLoaderService()
    : byContentTypeStringCache_(
          utils::CacheBuilder<std::string, const DataFormat*>().maximumSize(10000).evictionFactor(0.5).build()) {}

DataFormatExtensionsLoaderService::~DataFormatExtensionsLoaderService() = default;

const DataFormat* DataFormatExtensionsLoaderService::byContentType(const std::string& mimeType,
                                                                  model::EvaluationContext& ctx) {
  return byContentTypeStringCache_->get(mimeType, [&](const std::string& text) -> const DataFormat* {
    const auto parsed = parser::MimeType::fromSimpleString(text);
    for (const DataFormat* format : getModules(ctx)) {
      if (format->acceptsMimeType(parsed)) return format;
    }
    return nullptr;
  });
}

const DataFormat* DataFormatExtensionsLoaderService::byName(const std::string& name, model::EvaluationContext& ctx) {
  const std::string wanted = lowerCase(name);
  for (const DataFormat* format : getModules(ctx)) {
    if (lowerCase(format->name()) == wanted) return format;
  }
  return nullptr;
}

const DataFormat* DataFormatExtensionsLoaderService::byExtension(const std::string& extension,
                                                                model::EvaluationContext& ctx) {
  const std::string wanted = lowerCase(extension);
  for (const DataFormat* format : getModules(ctx)) {
    for (const auto& own : format->fileExtensions()) {
      if (lowerCase(own) == wanted) return format;
    }
  }
  return nullptr;
}

const std::vector<const DataFormat*>& DataFormatExtensionsLoaderService::getModules(model::EvaluationContext& ctx) {
  return modules_.get(lock_, [&] { return loadModules(ctx); });
}

std::size_t DataFormatExtensionsLoaderService::cachedMimeTypes() const { return byContentTypeStringCache_->size(); }

// ---- DefaultDataFormatExtensionsLoaderService ----

const Ref<DefaultDataFormatExtensionsLoaderService>& DefaultDataFormatExtensionsLoaderService::instance() {
  static const Ref<DefaultDataFormatExtensionsLoaderService> service =
      core::immortal(new DefaultDataFormatExtensionsLoaderService());
  return service;
}

std::vector<const DataFormat*> DefaultDataFormatExtensionsLoaderService::loadModules(model::EvaluationContext&) {
  const auto& formats =
      builtIns_.get(lock_, [] { return core::CorvRuntime::serviceProvider().serviceImplementations<DataFormat>(); });
  std::vector<const DataFormat*> result;
  for (const auto& format : formats) result.push_back(format.get());
  return result;
}

// ---- CompositeDataFormatExtensionsLoaderService ----

const DataFormat* CompositeDataFormatExtensionsLoaderService::byContentType(const std::string& mimeType,
                                                                           model::EvaluationContext& ctx) {
  for (const auto& member : members_) {
    if (const DataFormat* format = member->byContentType(mimeType, ctx)) return format;
  }
  return nullptr;
}

const DataFormat* CompositeDataFormatExtensionsLoaderService::byName(const std::string& name,
                                                                    model::EvaluationContext& ctx) {
  for (const auto& member : members_) {
    if (const DataFormat* format = member->byName(name, ctx)) return format;
  }
  return nullptr;
}

std::vector<const DataFormat*> CompositeDataFormatExtensionsLoaderService::loadModules(model::EvaluationContext& ctx) {
  std::vector<const DataFormat*> formats;
  for (const auto& member : members_) {
    const auto& own = member->getModules(ctx);
    formats.insert(formats.end(), own.begin(), own.end());
  }
  return formats;
}

// ---- DataFormatManager ----

DataFormatExtensionsLoaderService& DataFormatManager::service(model::EvaluationContext& ctx) {
  static std::once_flag listing;
  std::call_once(listing, [] { core::DataFormatListing::install(listFormats); });
  return *ctx.serviceManager().dataFormatService();
}

const DataFormat* DataFormatManager::byContentType(const std::string& mimeType, model::EvaluationContext& ctx) {
  return service(ctx).byContentType(mimeType, ctx);
}

const DataFormat* DataFormatManager::byContentType(const parser::MimeType& mimeType, model::EvaluationContext& ctx) {
  return byContentType(mimeType.toStringWithoutParameters(), ctx);
}

const DataFormat* DataFormatManager::byName(const std::string& name, model::EvaluationContext& ctx) {
  return service(ctx).byName(name, ctx);
}

const DataFormat* DataFormatManager::byExtension(const std::string& extension, model::EvaluationContext& ctx) {
  return service(ctx).byExtension(extension, ctx);
}

const std::vector<const DataFormat*>& DataFormatManager::modules(model::EvaluationContext& ctx) {
  return service(ctx).getModules(ctx);
}

namespace {

const DataFormat& byContentTypeText(const std::string& text, const model::Value& value, model::EvaluationContext& ctx) {
  const DataFormat* format = nullptr;
  try {
    format = DataFormatManager::byContentType(text, ctx);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // An unparsable media type is an unknown one.
  }
  if (!format) throw core::UnknownContentTypeException(core::orUnknown(value.location()), text, ctx);
  return *format;
}

const DataFormat& byNameText(const std::string& text, const model::Value& value, model::EvaluationContext& ctx) {
  if (const DataFormat* format = DataFormatManager::byName(text, ctx)) return *format;
  throw core::UnknownDataFormatException(core::orUnknown(value.location()), text, ctx);
}

}  // namespace

const DataFormat& DataFormatManager::byContentTypeValue(const model::Value& value, model::EvaluationContext& ctx) {
  return byContentTypeText(textOf(value, ctx), value, ctx);
}

const DataFormat& DataFormatManager::byNameValue(const model::Value& value, model::EvaluationContext& ctx) {
  return byNameText(textOf(value, ctx), value, ctx);
}

const DataFormat& DataFormatManager::byContentTypeOrNameValue(const model::Value& value, model::EvaluationContext& ctx) {
  const std::string text = textOf(value, ctx);
  return text.find('/') != std::string::npos ? byContentTypeText(text, value, ctx) : byNameText(text, value, ctx);
}

void registerDataFormats(core::ServiceSource& source) {
  // Each built-in format adds its factory here, in this order of precedence: the language's own
  // notation, JSON, XML, CSV, octet stream, plain text, URL-encoded forms, multipart, properties.
  source.add<DataFormat>("JsonDataFormat", [] { return std::make_unique<JsonDataFormat>(); });
}

}  // namespace corvane::module
