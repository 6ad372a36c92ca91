#pragma once

// Resolvers answer, for a module name, where its source (".cvl") or pre-compiled (".bcvl") text
// is. Finding nothing gives an empty answer, never a failure; a failure to read reaches the caller.
// Resolvers are immutable and shared by all threads of an engine.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/EmbeddedResourceTable.h"
#include "parser/location/ResourceIdentifier.h"
#include "sdk/CorvResource.h"

namespace corvane::sdk {

class CorvResourceResolver {
 public:
  virtual ~CorvResourceResolver() = default;

  // A source resource exists (default: resolve finds one).
  virtual bool canResolveResource(const parser::ResourceIdentifier& id) const;
  virtual std::optional<CorvResourceRef> resolve(const parser::ResourceIdentifier& id) const = 0;
  // Every source resource of the name (default: resolve's answer as zero or one element).
  virtual std::vector<CorvResourceRef> resolveAll(const parser::ResourceIdentifier& id) const;
  // The pre-compiled form (default: resolveBinaryPath of the id's binary path).
  virtual std::optional<Ref<const BinaryCorvResource>> resolveBinary(const parser::ResourceIdentifier& id) const;
  virtual std::optional<Ref<const BinaryCorvResource>> resolveBinaryPath(std::string_view path) const;
};

using ResolverRef = std::shared_ptr<const CorvResourceResolver>;

// One resource a lookup source lists for a path: its URL text and how to read its bytes.
struct ResourceLocator {
  std::string url;
  std::function<std::string()> read;
  // The bytes themselves, where they last as long as the process (the embedded table), so that a
  // pre-compiled form is read in place; empty otherwise.
  std::span<const std::uint8_t> lasting{};
};

// A place resources are looked up in, by relative path ("cv/core/Strings.cvl", no leading "/").
class ResourceLookupSource {
 public:
  virtual ~ResourceLookupSource() = default;
  // Every resource of the path, in the source's own order.
  virtual std::vector<ResourceLocator> locate(std::string_view relativePath) const = 0;
};

// The resources compiled into the engine (or a table of them): at most one per path, named
// "resource:/" and the path.
class EmbeddedResourceSource final : public ResourceLookupSource {
 public:
  using Finder = std::function<std::optional<std::span<const std::uint8_t>>(std::string_view)>;
  // Over the engine's resources (core::EngineResources).
  EmbeddedResourceSource();
  // Over a generated table.
  explicit EmbeddedResourceSource(std::span<const core::EmbeddedResource> table);
  std::vector<ResourceLocator> locate(std::string_view relativePath) const override;

 private:
  Finder find_;
};

// The lookup source of the calling thread's context: none unless a scope installs one. It stands
// for the resources a host makes visible to the thread that compiles.
class ThreadContextResources final {
 public:
  static const ResourceLookupSource* current() noexcept;

  class Scope {
   public:
    explicit Scope(const ResourceLookupSource& source) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const ResourceLookupSource* previous_;
  };
};

// Looks module resources up in an ordered list of lookup sources, each asked anew (through its
// provider) on every look-up.
class ClassLoaderCorvResourceResolver final : public CorvResourceResolver {
 public:
  using SourceProvider = std::function<const ResourceLookupSource*()>;
  static constexpr std::string_view PATH_SEPARATOR = "/";

  explicit ClassLoaderCorvResourceResolver(std::vector<SourceProvider> classloaders);
  // The engine's resources, then the calling thread's context resources.
  static std::shared_ptr<ClassLoaderCorvResourceResolver> apply();
  static std::shared_ptr<ClassLoaderCorvResourceResolver> contextClassloaderOnly();
  static std::shared_ptr<ClassLoaderCorvResourceResolver> over(std::shared_ptr<const ResourceLookupSource> source);

  bool canResolveResource(const parser::ResourceIdentifier& id) const override;
  std::optional<CorvResourceRef> resolve(const parser::ResourceIdentifier& id) const override;
  std::vector<CorvResourceRef> resolveAll(const parser::ResourceIdentifier& id) const override;
  std::optional<Ref<const BinaryCorvResource>> resolveBinary(const parser::ResourceIdentifier& id) const override;
  // Found only together with the source beside it (".bcvl" turned into ".cvl"), whose URL it
  // reports; the source text is read on first use.
  std::optional<Ref<const BinaryCorvResource>> resolveBinaryPath(std::string_view path) const override;

  std::optional<CorvResourceRef> resolvePath(std::string_view path) const;
  // The first locator of the first source that lists one.
  std::optional<ResourceLocator> resolveUrl(std::string_view path) const;
  std::vector<CorvResourceRef> lookupResources(std::string_view path) const;

 private:
  std::vector<SourceProvider> classloaders_;
  std::shared_ptr<const void> keepAlive_;
};

// Asks its members in order.
class ChainedCorvResourceResolver final : public CorvResourceResolver {
 public:
  explicit ChainedCorvResourceResolver(std::vector<ResolverRef> chain) : chain_(std::move(chain)) {}
  bool canResolveResource(const parser::ResourceIdentifier& id) const override;
  std::optional<CorvResourceRef> resolve(const parser::ResourceIdentifier& id) const override;
  std::vector<CorvResourceRef> resolveAll(const parser::ResourceIdentifier& id) const override;
  std::optional<Ref<const BinaryCorvResource>> resolveBinary(const parser::ResourceIdentifier& id) const override;

 private:
  std::vector<ResolverRef> chain_;
};

// A fixed first level, then a second level obtained anew for every request that needs it.
class TwoLevelCorvResourceResolver final : public CorvResourceResolver {
 public:
  TwoLevelCorvResourceResolver(ResolverRef parent, std::function<ResolverRef()> child)
      : parent_(std::move(parent)), child_(std::move(child)) {}
  bool canResolveResource(const parser::ResourceIdentifier& id) const override;
  std::optional<CorvResourceRef> resolve(const parser::ResourceIdentifier& id) const override;
  std::vector<CorvResourceRef> resolveAll(const parser::ResourceIdentifier& id) const override;
  std::optional<Ref<const BinaryCorvResource>> resolveBinary(const parser::ResourceIdentifier& id) const override;

 private:
  ResolverRef parent_;
  std::function<ResolverRef()> child_;
};

// Resolves nothing.
class EmptyCorvResourceResolver final : public CorvResourceResolver {
 public:
  static const ResolverRef& instance();
  std::optional<CorvResourceRef> resolve(const parser::ResourceIdentifier&) const override { return std::nullopt; }
  std::vector<CorvResourceRef> resolveAll(const parser::ResourceIdentifier&) const override { return {}; }
};

}  // namespace corvane::sdk
