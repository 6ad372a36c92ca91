/*
 * Turns a module identifier into a resource by building a relative path and asking lookup sources
 * for it. The class loader resolver asks its providers in order at each lookup, so a source
 * installed for the current thread counts from the moment it is set. What a source finds is a
 * locator, which is then read at once for source text, read later for the source beside a binary,
 * or viewed in place for lasting bytes. The chained and two-level resolvers combine other
 * resolvers, with earlier ones taking precedence.
 */
#include "sdk/CorvResourceResolver.h"

#include "core/EngineResources.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::sdk {
namespace {

// Null until a Scope is opened on this thread; it does not own the source it points to.
thread_local const ResourceLookupSource* contextSource = nullptr;

std::string relative(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. With "a.b.c", "." and "/", the match at 1 gives "a/b.c", the search goes on at 2
// and finds 3, giving "a/b/c". `from` must not be empty.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

CorvResourceRef toCorvSourceResource(const ResourceLocator& locator) {
  return DefaultCorvResource::make(locator.url, locator.read());
}

CorvResourceRef toLazyCorvSourceResource(ResourceLocator locator) {
  // Copied before the locator moves into the provider, so the resource can tell its URL without
  // reading.
  std::string url = locator.url;
  return LazyCorvResource::make(std::move(url), [locator = std::move(locator)] { return toCorvSourceResource(locator); });
}

Ref<const BinaryCorvResource> toCorvBinaryResource(const ResourceLocator& locator, CorvResourceRef source) {
  // Lasting bytes are viewed without a copy. An empty span means there are none to view, so the
  // bytes are read and the resource owns them.
  if (!locator.lasting.empty()) return BinaryCorvResource::viewing(locator.lasting, std::move(source));
  const std::string bytes = locator.read();
  const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return BinaryCorvResource::make(std::make_shared<const std::vector<std::uint8_t>>(begin, begin + bytes.size()),
                                  std::move(source));
}

}  // namespace

bool CorvResourceResolver::canResolveResource(const parser::ResourceIdentifier& id) const {
  return resolve(id).has_value();
}

std::vector<CorvResourceRef> CorvResourceResolver::resolveAll(const parser::ResourceIdentifier& id) const {
  std::vector<CorvResourceRef> all;
  if (auto found = resolve(id)) all.push_back(std::move(*found));
  return all;
}

std::optional<Ref<const BinaryCorvResource>> CorvResourceResolver::resolveBinary(
    const parser::ResourceIdentifier& id) const {
  return resolveBinaryPath(NameIdentifierHelper::toCorvBinaryFilePath(id, NameIdentifierHelper::fileSeparator()));
}

std::optional<Ref<const BinaryCorvResource>> CorvResourceResolver::resolveBinaryPath(std::string_view) const {
  return std::nullopt;
}

EmbeddedResourceSource::EmbeddedResourceSource() : find_([](std::string_view path) { return core::EngineResources::find(path); }) {}

// The lambda copies the span, not the entries, so the table must outlive this source. The first
// entry whose path matches exactly wins.
EmbeddedResourceSource::EmbeddedResourceSource(std::span<const core::EmbeddedResource> table)
    : find_([table](std::string_view path) -> std::optional<std::span<const std::uint8_t>> {
        for (const core::EmbeddedResource& entry : table)
          if (entry.path == path) return entry.bytes;
        return std::nullopt;
      }) {}

std::vector<ResourceLocator> EmbeddedResourceSource::locate(std::string_view relativePath) const {
  std::optional<std::span<const std::uint8_t>> bytes = find_(relativePath);
  // Tests whether an entry exists, not its size: an empty resource still yields a locator.
  if (!bytes) return {};
  std::span<const std::uint8_t> data = *bytes;
  return {ResourceLocator{"resource:/" + std::string(relativePath),
                          [data] { return std::string(reinterpret_cast<const char*>(data.data()), data.size()); },
                          data}};
}

const ResourceLookupSource* ThreadContextResources::current() noexcept { return contextSource; }

// Scopes nest: each remembers the source it replaced and its destructor puts that back. They must
// therefore end in reverse order, on the thread that opened them, and the source must live as long
// as its scope.
ThreadContextResources::Scope::Scope(const ResourceLookupSource& source) noexcept : previous_(contextSource) {
  contextSource = &source;
}

ThreadContextResources::Scope::~Scope() { contextSource = previous_; }

ClassLoaderCorvResourceResolver::ClassLoaderCorvResourceResolver(std::vector<SourceProvider> classloaders)
    : classloaders_(std::move(classloaders)) {}

// The engine's own resources come first, so they win over a context source that has the same path.
std::shared_ptr<ClassLoaderCorvResourceResolver> ClassLoaderCorvResourceResolver::apply() {
  static const EmbeddedResourceSource* engine = new EmbeddedResourceSource();  // never destroyed
  return std::make_shared<ClassLoaderCorvResourceResolver>(std::vector<SourceProvider>{
      [] { return static_cast<const ResourceLookupSource*>(engine); }, [] { return ThreadContextResources::current(); }});
}

std::shared_ptr<ClassLoaderCorvResourceResolver> ClassLoaderCorvResourceResolver::contextClassloaderOnly() {
  return std::make_shared<ClassLoaderCorvResourceResolver>(
      std::vector<SourceProvider>{[] { return ThreadContextResources::current(); }});
}

std::shared_ptr<ClassLoaderCorvResourceResolver> ClassLoaderCorvResourceResolver::over(
    std::shared_ptr<const ResourceLookupSource> source) {
  // The provider holds a bare pointer; keepAlive_ below is what keeps the source alive for as long
  // as the resolver.
  const ResourceLookupSource* raw = source.get();
  auto resolver = std::make_shared<ClassLoaderCorvResourceResolver>(std::vector<SourceProvider>{[raw] { return raw; }});
  resolver->keepAlive_ = std::move(source);
  return resolver;
}

std::optional<ResourceLocator> ClassLoaderCorvResourceResolver::resolveUrl(std::string_view path) const {
  // Separators are converted before relative() runs, because that strips a leading '/' and no
  // other character. Where the file separator is a backslash and PATH_SEPARATOR a slash, "\a\b"
  // becomes "/a/b" and then "a/b".
  std::string normalised = NameIdentifierHelper::fileSeparator() == PATH_SEPARATOR
                               ? std::string(path)
                               : replaceAll(std::string(path), NameIdentifierHelper::fileSeparator(), PATH_SEPARATOR);
  const std::string name = relative(normalised);
  for (const SourceProvider& provider : classloaders_) {
    const ResourceLookupSource* source = provider();
    if (!source) continue;
    std::vector<ResourceLocator> found = source->locate(name);
    if (!found.empty()) return std::move(found.front());
  }
  return std::nullopt;
}

std::optional<CorvResourceRef> ClassLoaderCorvResourceResolver::resolvePath(std::string_view path) const {
  std::optional<ResourceLocator> locator = resolveUrl(path);
  if (!locator) return std::nullopt;
  return toCorvSourceResource(*locator);
}

// Gathers the matches of all sources in provider order, keeping duplicates and reading each text
// at once. Unlike resolveUrl it converts no separators, so the path must already use
// PATH_SEPARATOR.
std::vector<CorvResourceRef> ClassLoaderCorvResourceResolver::lookupResources(std::string_view path) const {
  const std::string name = relative(path);
  std::vector<CorvResourceRef> all;
  for (const SourceProvider& provider : classloaders_) {
    const ResourceLookupSource* source = provider();
    if (!source) continue;
    for (const ResourceLocator& locator : source->locate(name)) all.push_back(toCorvSourceResource(locator));
  }
  return all;
}

// Stops at the locator, so the text is not read just to answer yes or no.
bool ClassLoaderCorvResourceResolver::canResolveResource(const parser::ResourceIdentifier& id) const {
  return resolveUrl(NameIdentifierHelper::toCorvFilePath(id, PATH_SEPARATOR)).has_value();
}

std::optional<CorvResourceRef> ClassLoaderCorvResourceResolver::resolve(const parser::ResourceIdentifier& id) const {
  return resolvePath(NameIdentifierHelper::toCorvFilePath(id, PATH_SEPARATOR));
}

std::vector<CorvResourceRef> ClassLoaderCorvResourceResolver::resolveAll(const parser::ResourceIdentifier& id) const {
  return lookupResources(NameIdentifierHelper::toCorvFilePath(id, PATH_SEPARATOR));
}

std::optional<Ref<const BinaryCorvResource>> ClassLoaderCorvResourceResolver::resolveBinary(
    const parser::ResourceIdentifier& id) const {
  return resolveBinaryPath(NameIdentifierHelper::toCorvBinaryFilePath(id, PATH_SEPARATOR));
}

// A binary counts only when its source is found too, since the resource takes its name and text
// from there. The source is looked up first but wrapped lazily, so its text stays unread until
// content() is called.
std::optional<Ref<const BinaryCorvResource>> ClassLoaderCorvResourceResolver::resolveBinaryPath(
    std::string_view path) const {
  std::optional<ResourceLocator> source =
      resolveUrl(replaceAll(std::string(path), NameIdentifierHelper::BINARY_EXTENSION, NameIdentifierHelper::CORV_EXTENSION));
  if (!source) return std::nullopt;
  std::optional<ResourceLocator> binary = resolveUrl(path);
  if (!binary) return std::nullopt;
  return toCorvBinaryResource(*binary, toLazyCorvSourceResource(std::move(*source)));
}

bool ChainedCorvResourceResolver::canResolveResource(const parser::ResourceIdentifier& id) const {
  for (const ResolverRef& member : chain_)
    if (member->canResolveResource(id)) return true;
  return false;
}

std::optional<CorvResourceRef> ChainedCorvResourceResolver::resolve(const parser::ResourceIdentifier& id) const {
  for (const ResolverRef& member : chain_)
    if (auto found = member->resolve(id)) return found;
  return std::nullopt;
}

std::vector<CorvResourceRef> ChainedCorvResourceResolver::resolveAll(const parser::ResourceIdentifier& id) const {
  std::vector<CorvResourceRef> all;
  for (const ResolverRef& member : chain_) {
    std::vector<CorvResourceRef> found = member->resolveAll(id);
    all.insert(all.end(), found.begin(), found.end());
  }
  return all;
}

// The first member with a binary wins, which may be a later one than the member whose source
// resolve() returns.
std::optional<Ref<const BinaryCorvResource>> ChainedCorvResourceResolver::resolveBinary(
    const parser::ResourceIdentifier& id) const {
  for (const ResolverRef& member : chain_)
    if (auto found = member->resolveBinary(id)) return found;
  return std::nullopt;
}

// The child is fetched through child_() at each call, and here only if the parent says no. resolve
// and resolveBinary follow the same order, while resolveAll asks both and lists the parent's
// results first.
bool TwoLevelCorvResourceResolver::canResolveResource(const parser::ResourceIdentifier& id) const {
  return parent_->canResolveResource(id) || child_()->canResolveResource(id);
}

std::optional<CorvResourceRef> TwoLevelCorvResourceResolver::resolve(const parser::ResourceIdentifier& id) const {
  if (auto found = parent_->resolve(id)) return found;
  return child_()->resolve(id);
}

std::vector<CorvResourceRef> TwoLevelCorvResourceResolver::resolveAll(const parser::ResourceIdentifier& id) const {
  std::vector<CorvResourceRef> all = parent_->resolveAll(id);
  std::vector<CorvResourceRef> more = child_()->resolveAll(id);
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

std::optional<Ref<const BinaryCorvResource>> TwoLevelCorvResourceResolver::resolveBinary(
    const parser::ResourceIdentifier& id) const {
  if (auto found = parent_->resolveBinary(id)) return found;
  return child_()->resolveBinary(id);
}

const ResolverRef& EmptyCorvResourceResolver::instance() {
  // Allocated once and never destroyed, so the reference stays valid while other statics are torn
  // down at exit.
  static const auto* resolver = new ResolverRef(std::make_shared<EmptyCorvResourceResolver>());
  return *resolver;
}

}  // namespace corvane::sdk
