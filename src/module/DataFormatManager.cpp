/*
 * Finds the data format for a media type, a name or a file extension. The static lookups fetch the
 * execution's loader service and pass the question on; the loader searches a list of formats that
 * it replaces once the version it was loaded under differs from the current one. The built-in
 * loader takes its formats from the service list that registerDataFormats fills, and a composite
 * puts its members in order of precedence. Plain lookups answer null when no format fits, while
 * the lookups by value throw.
 */
#include "module/DataFormatManager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/Immortal.h"
#include "core/env/ServiceProvider.h"
#include "core/exception/DataFormatExceptions.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/Value.h"
#include "interpreted/module/CorvDataFormat.h"
#include "module/DataFormats.h"
#include "utils/SimpleCache.h"

namespace corvane::module {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which non-ASCII bytes can be where char is signed.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string textOf(const model::Value& value, model::EvaluationContext& ctx) { return value.evaluate(ctx).toString(); }

// Installed as the core's format listing by DataFormatManager::service. It asks the service of the
// given context, so the descriptions follow that execution's precedence.
std::vector<core::DataFormatDescription> listFormats(model::EvaluationContext& ctx) {
  std::vector<core::DataFormatDescription> descriptions;
  for (const DataFormat* format : DataFormatManager::modules(ctx)) {
    descriptions.push_back({format->name(), format->defaultMimeType().toStringWithoutParameters()});
  }
  return descriptions;
}

}  // namespace

// ---- DataFormatExtensionsLoaderService ----

// The list of one formats version and the media types found in it.
struct DataFormatExtensionsLoaderService::Loaded {
  // The formatsVersion() seen before the list was loaded; the list is current only while the two
  // are equal.
  std::uint64_t version;
  Formats formats;
  // Belongs to the list, so a reload starts with an empty cache and no media type keeps an answer
  // from older formats. Being behind a pointer, it can be filled through a const Loaded.
  std::unique_ptr<utils::SimpleCache<std::string, const DataFormat*>> hits =
      utils::CacheBuilder<std::string, const DataFormat*>().maximumSize(10000).evictionFactor(0.5).build();
};

// Constructor and destructor are defaulted here because the header only declares Loaded, and
// destroying lists_ needs the complete type.
DataFormatExtensionsLoaderService::DataFormatExtensionsLoaderService() = default;

DataFormatExtensionsLoaderService::~DataFormatExtensionsLoaderService() = default;

// Checks twice: a thread that finds a current list returns without the lock, the others wait for
// it and look again, so one load serves all that waited. With a list of version 0, formatsChanged
// moves the version to 1 and the next lookup loads. If loadModules throws, nothing has been stored
// yet and current_ is unchanged. loadModules runs under lock_, so it must not call back into a
// lookup that needs this service's own list.
const DataFormatExtensionsLoaderService::Loaded& DataFormatExtensionsLoaderService::loaded(
    model::EvaluationContext& ctx) {
  const Loaded* current = current_.load(std::memory_order_acquire);
  if (current && current->version == formatsVersion()) return *current;
  std::lock_guard guard(lock_);
  // Relaxed is enough here, as current_ is stored only while lock_ is held.
  current = current_.load(std::memory_order_relaxed);
  // Read before loading: a change announced meanwhile makes the next lookup load again.
  const std::uint64_t version = formatsVersion();
  if (current && current->version == version) return *current;
  // Earlier lists are kept because other threads may still hold references into them. Growth of
  // the vector moves the pointers, not the Loaded objects.
  lists_.push_back(std::make_unique<const Loaded>(Loaded{version, loadModules(ctx)}));
  current = lists_.back().get();
  // Pairs with the acquire load at the top: a thread that sees the pointer also sees the finished
  // list.
  current_.store(current, std::memory_order_release);
  return *current;
}

const DataFormat* DataFormatExtensionsLoaderService::byContentType(const std::string& mimeType,
                                                                  model::EvaluationContext& ctx) {
  const Loaded& list = loaded(ctx);
  // A hit saves both parsing the text and asking the formats.
  if (std::optional<const DataFormat*> hit = list.hits->getIfPresent(mimeType)) return *hit;
  const auto parsed = parser::MimeType::fromSimpleString(mimeType);
  for (const DataFormat* format : list.formats) {
    if (format->acceptsMimeType(parsed)) return list.hits->get(mimeType, [format](const std::string&) { return format; });
  }
  return nullptr;
}

const DataFormat* DataFormatExtensionsLoaderService::byName(const std::string& name, model::EvaluationContext& ctx) {
  const std::string wanted = lowerCase(name);
  for (const DataFormat* format : loaded(ctx).formats) {
    if (lowerCase(format->name()) == wanted) return format;
  }
  return nullptr;
}

// The dot counts: for a format listing ".json", the text ".JSON" finds it and "json" does not. A
// composite does not override this lookup, so it searches its merged list here.
const DataFormat* DataFormatExtensionsLoaderService::byExtension(const std::string& extension,
                                                                model::EvaluationContext& ctx) {
  const std::string wanted = lowerCase(extension);
  for (const DataFormat* format : loaded(ctx).formats) {
    for (const auto& own : format->fileExtensions()) {
      if (lowerCase(own) == wanted) return format;
    }
  }
  return nullptr;
}

const DataFormatExtensionsLoaderService::Formats& DataFormatExtensionsLoaderService::getModules(
    model::EvaluationContext& ctx) {
  return loaded(ctx).formats;
}

std::uint64_t DataFormatExtensionsLoaderService::formatsVersion() const noexcept {
  return version_.load(std::memory_order_acquire);
}

// Loads nothing itself; it only makes the version stored in the current list stale, so no context
// is needed.
void DataFormatExtensionsLoaderService::formatsChanged() noexcept { version_.fetch_add(1, std::memory_order_acq_rel); }

// Answers 0 before the first load. A composite's byContentType asks its members and does not fill
// the composite's own cache.
std::size_t DataFormatExtensionsLoaderService::cachedMimeTypes() const {
  const Loaded* list = current_.load(std::memory_order_acquire);
  return list ? list->hits->size() : 0;
}

// ---- DefaultDataFormatExtensionsLoaderService ----

const Ref<DefaultDataFormatExtensionsLoaderService>& DefaultDataFormatExtensionsLoaderService::instance() {
  static const Ref<DefaultDataFormatExtensionsLoaderService> service =
      core::immortal(new DefaultDataFormatExtensionsLoaderService());
  return service;
}

DataFormatExtensionsLoaderService::Formats DefaultDataFormatExtensionsLoaderService::loadModules(
    model::EvaluationContext&) {
  // This lock_ is the class's own mutex, not the base's, which loaded() holds during this call and
  // which could not be locked again.
  const auto& formats =
      builtIns_.get(lock_, [] { return core::CorvRuntime::serviceProvider().serviceImplementations<DataFormat>(); });
  Formats result;
  // The list gets plain pointers; builtIns_ keeps the ownership.
  for (const auto& format : formats) result.push_back(format.get());
  return result;
}

// ---- CompositeDataFormatExtensionsLoaderService ----

const DataFormat* CompositeDataFormatExtensionsLoaderService::byContentType(const std::string& mimeType,
                                                                           model::EvaluationContext& ctx) {
  // Only a null answer moves the search to the next member; an exception from a member ends it.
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

DataFormatExtensionsLoaderService::Formats CompositeDataFormatExtensionsLoaderService::loadModules(
    model::EvaluationContext& ctx) {
  // Formats are appended without comparing, so one offered by two members appears twice. The
  // pointers stay valid because members_ holds the members.
  Formats formats;
  for (const auto& member : members_) {
    const Formats& own = member->getModules(ctx);
    formats.insert(formats.end(), own.begin(), own.end());
  }
  return formats;
}

std::uint64_t CompositeDataFormatExtensionsLoaderService::formatsVersion() const noexcept {
  // The sum makes the composite's list stale when a member changes: own 1 with members 2 and 0
  // gives 3, and a change in the second member gives 4. This relies on versions only growing,
  // since a fall in one could hide a rise in another.
  std::uint64_t version = DataFormatExtensionsLoaderService::formatsVersion();
  for (const auto& member : members_) version += member->formatsVersion();
  return version;
}

// ---- DataFormatManager ----

DataFormatExtensionsLoaderService& DataFormatManager::service(model::EvaluationContext& ctx) {
  // Every static lookup passes through here, so the first one installs the listing and later ones
  // only pass the flag.
  static std::once_flag listing;
  std::call_once(listing, [] { core::DataFormatListing::install(listFormats); });
  return *ctx.serviceManager().dataFormatService();
}

const DataFormat* DataFormatManager::byContentType(const std::string& mimeType, model::EvaluationContext& ctx) {
  return service(ctx).byContentType(mimeType, ctx);
}

const DataFormat* DataFormatManager::byContentType(const parser::MimeType& mimeType, model::EvaluationContext& ctx) {
  // Without parameters, media types that differ only in their charset, for instance, share one
  // cache entry.
  return byContentType(mimeType.toStringWithoutParameters(), ctx);
}

const DataFormat* DataFormatManager::byName(const std::string& name, model::EvaluationContext& ctx) {
  return service(ctx).byName(name, ctx);
}

const DataFormat* DataFormatManager::byExtension(const std::string& extension, model::EvaluationContext& ctx) {
  return service(ctx).byExtension(extension, ctx);
}

const DataFormatExtensionsLoaderService::Formats& DataFormatManager::modules(model::EvaluationContext& ctx) {
  return service(ctx).getModules(ctx);
}

namespace {

const DataFormat& byContentTypeText(const std::string& text, const model::Value& value, model::EvaluationContext& ctx) {
  const DataFormat* format = nullptr;
  // Running out of memory says nothing about the media type, so bad_alloc is passed on; its
  // handler must stay before the one for std::exception, its base class.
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
  // Evaluated once, with the text handed on: "application/json" goes to the media types, "json" to
  // the names.
  const std::string text = textOf(value, ctx);
  return text.find('/') != std::string::npos ? byContentTypeText(text, value, ctx) : byNameText(text, value, ctx);
}

// Each descriptor is its own template argument and so has its own static object. As it is never
// destroyed, the reference also holds during static destruction.
template <const DataFormatDescriptor& Descriptor>
const DataFormat& builtInFormat() {
  static const DataFormat* const format = new DescribedDataFormat(Descriptor);
  return *format;
}

// Supplies the definitions that the extern template declarations in DataFormats.h promise; without
// them, uses in other sources would not link.
#define CORVANE_DATA_FORMAT(NAMESPACE, DESCRIPTOR, SERVICE) \
  template const DataFormat& builtInFormat<NAMESPACE::DESCRIPTOR>();
#include "module/DataFormats.def"
#undef CORVANE_DATA_FORMAT

// Expands the same rows as factories. Each makes a new object, so a format from the built-in
// loader has another address than the one builtInFormat answers.
void registerDataFormats(core::ServiceSource& source) {
#define CORVANE_DATA_FORMAT(NAMESPACE, DESCRIPTOR, SERVICE) \
  source.add<DataFormat>(SERVICE, [] { return std::make_unique<DescribedDataFormat>(NAMESPACE::DESCRIPTOR); });
#include "module/DataFormats.def"
#undef CORVANE_DATA_FORMAT
  interpreted::installCorvValueTexts();
}

}  // namespace corvane::module
