/*
 * Keeps one process-wide map from resource path to bytes, built on first use from the two embedded
 * tables and extended by add. Lookups share the lock and registrations take it alone; the map
 * holds only views, so the bytes themselves are never copied.
 */
#include "core/EngineResources.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/EmbeddedResourceTable.h"

namespace corvane::core {

namespace {

struct ResourceTable {
  std::shared_mutex lock;
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> resources;
};

// Seeded with the files embedded at build time.
ResourceTable& resourceTable() {
  static ResourceTable* instance = [] {
    auto* t = new ResourceTable();  // never destroyed: lookups may run during exit
    for (const EmbeddedResource& entry : embeddedResourceTable()) t->resources.emplace(entry.path, entry.bytes);
    for (const EmbeddedResource& entry : embeddedBinaryModuleTable()) t->resources.emplace(entry.path, entry.bytes);
    return t;
  }();
  return *instance;
}

}  // namespace

__attribute__((weak)) std::span<const EmbeddedResource> embeddedBinaryModuleTable() { return {}; }

void EngineResources::add(std::string path, std::span<const std::uint8_t> bytes) {
  ResourceTable& t = resourceTable();
  std::unique_lock guard(t.lock);
  // emplace leaves an existing entry untouched, and seeding runs before the first add gets the
  // table, so an embedded path cannot be replaced here.
  t.resources.emplace(std::move(path), bytes);
}

std::optional<std::span<const std::uint8_t>> EngineResources::find(std::string_view path) {
  ResourceTable& t = resourceTable();
  std::shared_lock guard(t.lock);
  auto it = t.resources.find(path);
  if (it == t.resources.end()) return std::nullopt;
  return it->second;
}

}  // namespace corvane::core
